#pragma once
// The program's one wall clock. Every date or time that goes into a file, a
// log or a document is read here, so tests can fix it.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

namespace wallclock {

// The current local date and time (or the test clock's).
QDateTime Now();
QDate Date();
QTime Time();

// Replaces the clock; an empty function restores the real one.
void SetClock(std::function<QDateTime()> clock);

// Fixes the clock for the lifetime of the object (tests).
class ScopedFixedClock {
public:
    explicit ScopedFixedClock(const QDateTime& at);
    ~ScopedFixedClock();
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

private:
    std::function<QDateTime()> previous_;
};

} // namespace wallclock

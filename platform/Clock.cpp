/*
 * A process-wide function slot overrides the clock: Now calls it when set, else takes the local
 * system time, and Date and Time derive from Now; ScopedFixedClock saves and later restores the
 * slot.
 */
#include "platform/Clock.h"

namespace wallclock {

namespace {
std::function<QDateTime()>& slot()
{
    static std::function<QDateTime()> f;
    return f;
}
} // namespace

QDateTime Now()
{
    return slot() ? slot()() : QDateTime::currentDateTime();
}

QDate Date()
{
    return Now().date();
}

QTime Time()
{
    return Now().time();
}

void SetClock(std::function<QDateTime()> clock)
{
    slot() = std::move(clock);
}

ScopedFixedClock::ScopedFixedClock(const QDateTime& at) : previous_(slot())
{
    slot() = [at] { return at; };
}

ScopedFixedClock::~ScopedFixedClock()
{
    slot() = std::move(previous_);
}

} // namespace wallclock

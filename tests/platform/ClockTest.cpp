/*
 * Checks the program's wall clock: Now, Date and Time follow the real clock unless a
 * ScopedFixedClock is alive or SetClock has set a function. Nested fixed clocks restore the outer
 * one when they leave scope, and SetClock({}) gives back the real clock.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(WallClock, FixedClocksNestAndGiveWayToTheRealOne)
{
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(wallclock::Now().secsTo(before)), 5);

    const QDateTime outer(QDate(2026, 2, 28), QTime(23, 59, 58));
    const QDateTime inner(QDate(2024, 2, 29), QTime(6, 7, 8));
    {
        wallclock::ScopedFixedClock a(outer);
        EXPECT_EQ(wallclock::Now(), outer);
        {
            wallclock::ScopedFixedClock b(inner);
            EXPECT_EQ(wallclock::Now(), inner);
            EXPECT_EQ(wallclock::Date(), QDate(2024, 2, 29));
            EXPECT_EQ(wallclock::Time(), QTime(6, 7, 8));
        }
        EXPECT_EQ(wallclock::Now(), outer);
    }
    EXPECT_LE(std::abs(wallclock::Now().secsTo(QDateTime::currentDateTime())), 5);

    // A running clock set by hand, then the real one again.
    QDateTime t = outer;
    wallclock::SetClock([&t] { return t = t.addSecs(1); });
    EXPECT_EQ(wallclock::Now(), outer.addSecs(1));
    // Each call advances the clock by one second: Now gave 23:59:59 on 28 February, so this call
    // lands on 00:00:00 on 1 March.
    EXPECT_EQ(wallclock::Date(), QDate(2026, 3, 1));
    wallclock::SetClock({});
    EXPECT_GE(wallclock::Now(), before);
}

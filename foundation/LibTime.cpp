/*
 * ElapsedMs reads a monotonic millisecond count, which tests can replace through SetElapsedClock;
 * both share the override kept in a function-local static.
 */
#include "foundation/LibTime.h"

#include <chrono>

namespace {

std::function<int64_t()>& clockOverride()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t nowMs()
{
    if (clockOverride())
        return clockOverride()();
    using namespace std::chrono;
    // Never 0, so that a count taken at any time can serve as a Start.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

} // namespace

int64_t ElapsedMs(int64_t Start)
{
    const int64_t now = nowMs();
    // Take t = ElapsedMs() and later ElapsedMs(t) gives the span; a raw count of 0 is excluded by
    // the +1.
    return Start == 0 ? now : now - Start;
}

double SecondsToDateTime(double Seconds)
{
    // 86400 seconds give 1.0 day.
    return Seconds / 24.0 / 3600.0;
}

std::function<int64_t()> SetElapsedClock(std::function<int64_t()> clock)
{
    std::function<int64_t()> old = std::move(clockOverride());
    clockOverride() = std::move(clock);
    return old;
}

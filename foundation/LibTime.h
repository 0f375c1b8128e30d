#pragma once
// Time helpers of the routine library.

#include <cstdint>
#include <functional>

// Milliseconds of the monotonic clock: Start = 0 gives the current count,
// otherwise the milliseconds since Start. 64-bit, so it never wraps.
int64_t ElapsedMs(int64_t Start = 0);
// A span of seconds as a date-time span in days.
double SecondsToDateTime(double Seconds);

// Replaces the clock behind ElapsedMs (tests); an empty function restores the
// monotonic clock. Returns the previous one.
std::function<int64_t()> SetElapsedClock(std::function<int64_t()> clock);

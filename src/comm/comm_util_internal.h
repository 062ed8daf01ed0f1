// Small helpers that every communication module shares, each defined once:
// the controller- and robot-number checks, the millisecond sleep, the monotonic clock and
// the pacer of poll loops.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <time.h>

#include "mivo.h"

namespace commutil
{

inline bool cont_in_range(int cont_no)
{
    return cont_no >= 0 && cont_no < MIVO_MAX_CONTROLLER;
}

inline bool robot_in_range(int robot_no)
{
    return robot_no >= 0 && robot_no < MIVO_MAX_ROBOT;
}

// A NaN or an infinity means nothing to a controller: such a number is
// refused before it is formatted into anything sent.
inline bool all_finite(const float* v, int n)
{
    for (int k = 0; k < n; ++k) {
        if (!isfinite(v[k]))
            return false;
    }
    return true;
}

// Sleeps ms milliseconds (nothing for ms <= 0), resuming after a signal.
inline void sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The monotonic clock, in milliseconds and in microseconds.
inline int64_t now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline int64_t now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Paces a poll loop: each sleep ends at the next deadline a fixed step after
// the one before, counted from the pacer's start, so that the overshoot of
// one sleep does not add to the next.
class Pacer
{
public:
    explicit Pacer(int step_ms) : step_ns_(step_ms * 1000000L)
    {
        clock_gettime(CLOCK_MONOTONIC, &next_);
    }

    void sleep()
    {
        next_.tv_nsec += step_ns_;
        while (next_.tv_nsec >= 1000000000L) {
            next_.tv_nsec -= 1000000000L;
            ++next_.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) == EINTR) {
        }
    }

private:
    timespec next_;
    long step_ns_;
};

}  // namespace commutil

// The clock and the summary that every benchmark program prints from. It
// needs nothing of the library, so the host comparison programs use it too.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench
{

inline double now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

inline double now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Stats {
    double median, p99;
};

inline Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {0, 0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// The value below which the share q of the samples lie (q in 0..1); 1 gives
// the largest.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(static_cast<double>(v.size()) * q);
    return v[std::min(v.size() - 1, i)];
}

inline double median(const std::vector<double>& v)
{
    return stats(v).median;
}

}  // namespace bench

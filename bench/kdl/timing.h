// The clock and the summary that the comparison programs share.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace kdlbench
{

inline double now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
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

inline double median(const std::vector<double>& v)
{
    return stats(v).median;
}

}  // namespace kdlbench

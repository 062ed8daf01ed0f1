// Timing helpers shared by the benchmark programs.
#pragma once

#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace bench
{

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

// Times `samples` calls of call(), which returns 0 on success, and prints the
// median and p99; false (after saying why) at the first failing call.
template <typename F>
bool run_samples(const char* name, int samples, F call)
{
    std::vector<double> us;
    for (int i = 0; i < samples; ++i) {
        const double t0 = now_us();
        const int r = call();
        us.push_back(now_us() - t0);
        if (r != 0) {
            fprintf(stderr, "%s: result %d\n", name, r);
            return false;
        }
    }
    const Stats s = stats(us);
    printf("%-28s median %10.1f us   p99 %10.1f us   (%d samples, %d-bit)\n", name, s.median, s.p99,
           samples, int(sizeof(void*) * 8));
    return true;
}

}  // namespace bench

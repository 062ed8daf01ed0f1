// Time of mivo_Open (every channel, one robot) and mivo_Close against the
// simulated controller on 127.0.0.2, beside mivo_OpenNortc/mivo_CloseNortc,
// which leave out the real-time channel. Beside each open stands the total of
// the waits its protocol prescribes against this simulator, which no open can
// go below; the rest is the library's own time. Goal: within 4 ms of it.
//
//   bench_open_close [ROUNDS]
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_util.h"
#include "comm/dll_low_internal.h"
#include "comm/dll_mapf_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"

namespace
{

using Clock = std::chrono::steady_clock;

const int kCont = 1;

// Clock is monotonic, so setting the system time during a round cannot distort the result;
// fractions of a millisecond are kept.
double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The waits prescribed for an open, in ms, with the polls each takes against
// this simulator: it answers a kick at most once per 100 ms, so the drain
// after the receive thread's kick takes that answer and a second pass finds
// the rings empty; the first reply then comes to the kick after the 20th
// poll and is found at the 22nd; each start command's reply is found at the
// second poll; the first cyclic reply, held back until the link is marked
// connected, at the second check.
struct Wait {
    const char* what;
    double ms;
};
const Wait kLogin[] = {{"login: 100 ms of silence after \"login: \"", 100}};
const Wait kRealTime[] = {
    {"drain after the kick: 2 passes of 10 ms", 20},
    {"first reply: 21 polls of 10 ms", 210},
    {"start codes 1 and 3: 1 poll of 10 ms each", 20},
    {"first cyclic reply: 1 check of 10 ms", 10},
};

template <size_t N>
double total(const Wait (&w)[N])
{
    double t = 0;
    for (const Wait& x : w)
        t += x.ms;
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Sorts its own copy, leaving the caller's rounds in order. It needs at least one value, since
// size() - 1 would wrap on an empty vector. Up to 100 rounds the p99 is the maximum: for 50, index
// 50 * 99 / 100 = 49 is the last.
void report(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t p99 = std::min(v.size() - 1, v.size() * 99 / 100);
    printf("%-16s median %8.2f ms   p99 %8.2f ms   max %8.2f ms   (%zu rounds)\n", what,
           v[v.size() / 2], v[p99], v.back(), v.size());
}

void report_open(const char* what, const std::vector<double>& v, double prescribed)
{
    report(what, v);
    const double m = median(v);
    printf("%-16s prescribed waits %8.2f ms   open above them %6.2f ms (goal <= 4)\n", "",
           prescribed, m - prescribed);
}

// Index i in both vectors belongs to the same round.
struct Times {
    std::vector<double> opens, closes;
};

// The opens print a note that no port tables are there; it goes to
// /dev/null while the rounds run.
template <class Open, class Close>
bool run(const char* name, int rounds, Open open, Close close, Times* t)
{
    std::vector<double>& opens = t->opens;
    std::vector<double>& closes = t->closes;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point t0 = Clock::now();
        const int r = open();
        // The time is stored before the result is checked, so a failing round is recorded too;
        // main() prints the tables only when both runs succeed.
        opens.push_back(ms_since(t0));
        // An open succeeds by returning the controller number, a close by returning 0.
        if (r != kCont) {
            fprintf(stderr, "%s open failed: %d\n", name, r);
            return false;
        }
        // Restarted here so that checking the open's result is not charged to the close.
        t0 = Clock::now();
        const int c = close();
        closes.push_back(ms_since(t0));
        if (c != 0) {
            fprintf(stderr, "%s close failed: %d\n", name, c);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 50;
    if (rounds < 1)
        return 2;

    bench::RunDir dir(true);
    if (!dir.ok())
        return 1;
    dir.keyed("127.0.0.2");

    mivosim::Controller sim("127.0.0.2");
    mivosim::Model model(sim);
    model.edit([](mivosim::ModelState& s) { s.robots = {mivosim::sixAxisRobot("DOV006")}; });
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }
    mivotest::point_ports(kCont, sim);

    char host[] = "127.0.0.2";
    fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, 1) < 0)
        return 1;
    Times full, nortc;
    const bool ok = run(
                        "full", rounds, [&] { return mivo_Open(kCont, host); },
                        [] { return mivo_Close(kCont); }, &full) &&
                    run(
                        "nortc", rounds, [&] { return mivo_OpenNortc(kCont, host); },
                        [] { return mivo_CloseNortc(kCont); }, &nortc);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (ok) {
        printf("mivo_Open / mivo_Close against the simulator on 127.0.0.2, %zu-bit build\n",
               sizeof(void*) * 8);
        printf("prescribed waits of an open:\n");
        for (const Wait& w : kLogin)
            printf("  %-46s %6.0f ms\n", w.what, w.ms);
        for (const Wait& w : kRealTime)
            printf("  %-46s %6.0f ms\n", w.what, w.ms);
        report_open("Open", full.opens, total(kLogin) + total(kRealTime));
        report("Close", full.closes);
        report_open("OpenNortc", nortc.opens, total(kLogin));
        report("CloseNortc", nortc.closes);
    }
    sim.stop();
    return ok ? 0 : 1;
}

// Round trip of terminal commands against the simulated controller on
// loopback: a simple command (drain, prompt request, line, prompt) and a
// listing of 100 lines read character by character into the caller's buffer.
// Prints the median and the 99th percentile in microseconds.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "comm/auxapi_internal.h"
#include "sim.h"
#include "support/sim_ports.h"

namespace
{

using bench::now_us;

const int kCont = 2;
const int kSamples = 300;

template <typename F>
bool run(const char* name, F call)
{
    return bench::run_samples(name, kSamples, call);
}

}  // namespace

int main()
{
    mivosim::Controller sim("127.0.0.1");
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }
    std::string listing;
    for (int i = 0; i < 100; ++i)
        listing += "element " + std::to_string(i) + " with some text of forty\r\n";
    sim.onLine("LIST /N/P").replyRaw(listing);

    mivotest::point_ports(kCont, sim);
    char host[] = "127.0.0.1";
    if (mivo_AuxapiOpen(kCont, host, AUXAPI_PORT[kCont]) != kCont) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    static char buf[8192];
    const bool ok = run("simple command (ABORT)", [] { return mivo_Abort(kCont, 0, nullptr); }) &&
                    run("listing of 100 lines",
                        [] { return mivo_List(kCont, nullptr, 1, buf, (int)sizeof buf, nullptr); });
    mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]);
    sim.stop();
    return ok ? 0 : 1;
}

// Controller-driven file transfers against the simulated controller on
// loopback, the controller pacing each frame by the library's reply: a load of
// 64 KiB (128 read requests of 512 bytes) and a save of 64 KiB (16 write
// frames of 4 KiB), with a simple terminal command as the baseline round trip.
// Prints the median and the 99th percentile in microseconds.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "comm/auxapi_internal.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using bench::now_us;

const int kCont = 2;
const int kSamples = 30;
const int kFileSize = 64 * 1024;

template <typename F>
bool run(const char* name, F call)
{
    return bench::run_samples(name, kSamples, call);
}

mivosim::TransferScript loadScript()
{
    mivosim::TransferScript t;
    t.frame('A');
    for (int i = 0; i <= kFileSize / 512; ++i)
        t.frame('C');
    t.frame('E').send("done>");
    return t;
}

mivosim::TransferScript saveScript()
{
    mivosim::TransferScript t;
    t.frame('B');
    for (int i = 0; i < kFileSize / 4096; ++i)
        t.frame('D', std::string(4095, 'a' + i % 26));
    t.frame('E').send("done>");
    return t;
}

}  // namespace

int main()
{
    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim("127.0.0.1");
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }
    std::ofstream("src.pg", std::ios::binary) << std::string(kFileSize, 'x');

    mivotest::point_ports(kCont, sim);
    char host[] = "127.0.0.1";
    if (mivo_AuxapiOpen(kCont, host, AUXAPI_PORT[kCont]) != kCont) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    const bool ok = run("simple command (ABORT)", [] { return mivo_Abort(kCont, 0, nullptr); }) &&
                    run("load of 64 KiB",
                        [&] {
                            sim.onNextLine("LOAD/Z dummy.xxx").takeOver(loadScript().hook());
                            return mivo_Load(kCont, "src.pg");
                        }) &&
                    run("save of 64 KiB", [&] {
                        sim.onNextLine("SAVE  dummy.xxx").takeOver(saveScript().hook());
                        return mivo_Save(kCont, "dst.pg", nullptr, 0);
                    });
    mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]);
    sim.stop();
    return ok ? 0 : 1;
}

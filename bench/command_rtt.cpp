// Round trip of one command exchange through the library, beside a raw UDP
// ping-pong that sends the same packet bytes to the same simulated controller
// port and blocks for its answer. The two are interleaved in one run so that
// both see the same machine load. Prints medians and p99 in microseconds.
//
// Usage: bench_command_rtt [iterations]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "comm/crc_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "sim.h"
#include "support/sim_ports.h"

namespace
{

using bench::now_us;
using bench::Stats;
using bench::stats;

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? atoi(argv[1]) : 5000;
    const int cont = 1;

    mivosim::Controller sim("127.0.0.2");
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }
    mivotest::point_ports(cont, sim);
    if (mivo_YonapiOpen(cont, const_cast<char*>("127.0.0.2")) != cont) {
        fprintf(stderr, "open failed\n");
        return 1;
    }

    // The raw client: its own socket, the same packet, a blocking receive.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(sim.cmdRoPort()));
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    if (connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        perror("connect");
        return 1;
    }

    char snd[] = "enq";
    char rcv[1024];
    std::vector<double> lib, udp;
    lib.reserve(static_cast<size_t>(n));
    udp.reserve(static_cast<size_t>(n));
    int failures = 0;
    for (int i = -200; i < n; ++i) {  // the first 200 warm up
        double t0 = now_us();
        if (mivo_YonapiSendCommand(cont, snd, rcv, sizeof rcv, 1000) != 0)
            ++failures;
        const double t_lib = now_us() - t0;

        char pkt[64];
        make_yonapi_packet(snd, pkt, sizeof pkt, 0x40000000 + i);
        const size_t len = strlen(pkt);
        t0 = now_us();
        if (send(raw, pkt, len, 0) != static_cast<ssize_t>(len) ||
            recv(raw, rcv, sizeof rcv, 0) <= 0)
            ++failures;
        const double t_udp = now_us() - t0;

        if (i >= 0) {
            lib.push_back(t_lib);
            udp.push_back(t_udp);
        }
    }
    mivo_YonapiClose(cont);
    close(raw);

    const Stats a = stats(lib), b = stats(udp);
    printf("command round trip, %d exchanges each, %d-bit build, %d failures\n", n,
           static_cast<int>(sizeof(void*) * 8), failures);
    printf("  mivo_YonapiSendCommand  median %8.1f us  p99 %8.1f us\n", a.median, a.p99);
    printf("  raw UDP ping-pong       median %8.1f us  p99 %8.1f us\n", b.median, b.p99);
    printf("  ratio of medians        %.2f (goal <= 1.5)\n", a.median / b.median);
    return failures == 0 ? 0 : 1;
}

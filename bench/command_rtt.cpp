// Round trip of one command exchange through the library, beside two raw
// exchanges that send the same packet bytes to the same simulated controller
// port: one over a connected, blocking socket that blocks for its answer (the
// floor of any exchange), and one with the library's own socket options and
// waits (an unconnected, non-blocking socket: a send to the address, a peek,
// a 2 ms readiness poll while nothing waits, the peek again, then the read
// that takes the answer), which is the floor of this design. The three are
// interleaved in one run so that all see the same machine load. Prints
// medians and p99 in microseconds and the ratio of the library to each.
//
// Usage: bench_command_rtt [iterations]
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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

const int kPollMsec = 2;      // the library's poll period
const int kPeekBytes = 1023;  // what the library looks at

// One exchange as the library makes it, on an unconnected non-blocking
// socket; false when the send fails or no answer comes within a second.
bool exchange_as_library(int sd, const sockaddr_in& to, const char* pkt, size_t len, char* rcv,
                         size_t rcvlen)
{
    if (sendto(sd, pkt, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(len))
        return false;
    char buf[kPeekBytes + 1];
    for (int polls = 0; polls < 500; ++polls) {
        memset(buf, 0, sizeof buf);
        sockaddr_in from;
        socklen_t fl = sizeof from;
        const ssize_t n = recvfrom(sd, buf, kPeekBytes, MSG_PEEK | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fl);
        if (n > 0) {
            fl = sizeof from;
            return recvfrom(sd, rcv, rcvlen, 0, reinterpret_cast<sockaddr*>(&from), &fl) > 0;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd p = {sd, POLLIN, 0};
        poll(&p, 1, kPollMsec);
    }
    return false;
}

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

    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(sim.cmdRoPort()));
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    // The plain client: connected, blocking.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    if (connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        perror("connect");
        return 1;
    }
    // The client with the library's options: unconnected, non-blocking.
    const int like = socket(AF_INET, SOCK_DGRAM, 0);
    if (like < 0 || fcntl(like, F_SETFL, fcntl(like, F_GETFL, 0) | O_NONBLOCK) != 0) {
        perror("socket");
        return 1;
    }

    char snd[] = "enq";
    char rcv[1024];
    std::vector<double> lib, udp, opt;
    lib.reserve(static_cast<size_t>(n));
    udp.reserve(static_cast<size_t>(n));
    opt.reserve(static_cast<size_t>(n));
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

        make_yonapi_packet(snd, pkt, sizeof pkt, 0x50000000 + i);
        t0 = now_us();
        if (!exchange_as_library(like, to, pkt, len, rcv, sizeof rcv))
            ++failures;
        const double t_opt = now_us() - t0;

        if (i >= 0) {
            lib.push_back(t_lib);
            udp.push_back(t_udp);
            opt.push_back(t_opt);
        }
    }
    mivo_YonapiClose(cont);
    close(raw);
    close(like);

    const Stats a = stats(lib), b = stats(udp), c = stats(opt);
    printf("command round trip, %d exchanges each, %d-bit build, %d failures\n", n,
           static_cast<int>(sizeof(void*) * 8), failures);
    bench::print_stats("  mivo_YonapiSendCommand", a, 38);
    bench::print_stats("  raw, connected and blocking", b, 38);
    bench::print_stats("  raw, the library's socket and waits", c, 38);
    printf("  ratio of medians to connected blocking     %.2f (goal <= 1.5)\n",
           a.median / b.median);
    printf("  ratio of medians to the library's waits    %.2f\n", a.median / c.median);
    return failures == 0 ? 0 : 1;
}

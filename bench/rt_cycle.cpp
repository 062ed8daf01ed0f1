// One real-time cycle through the library: a cyclic request sent with
// mivo_SendCycData until its reply has been parsed into the shared block by
// the receive thread. Beside it, interleaved so that all see the same load,
// raw baselines over plain sockets, each against a simulated controller of
// its own: the four datagrams of a cycle (the request and its 10-byte
// acknowledge, the reply and the acknowledge returned for it) in one thread,
// and the same four handed off to a receiving thread as the library does it
// (rt_raw.h), the floor of this design. Also a two-datagram UDP ping-pong of
// the same sizes (22 bytes out, the reply's length back) with an echo thread
// on loopback, which is half the cycle's wire work and shown only as the
// cost of one loopback round trip; the cost of filing and parsing one reply
// (intake and parse, no socket); and the lock-free calls an application makes
// between cycles: a shared-block getter and a raw receive from an empty ring.
// Medians and p99 in us (the lock-free calls in ns, per call of a batch); the
// ratios of the library's median to the two four-datagram baselines.
//
// Usage: bench_rt_cycle [iterations]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "comm/dll_low_internal.h"
#include "comm/dll_mapf_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "mivosys.h"
#include "rt_raw.h"
#include "sim.h"
#include "support/sim_ports.h"

namespace
{

using bench::now_us;
using bench::Stats;
using bench::stats;

int udp_socket()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

sockaddr_in local_addr(int fd)
{
    sockaddr_in a;
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    return a;
}

// Waits until the reply with `seq` has been parsed: its number is in the low
// half of the angle after the sixth, which the receive thread writes. The
// read is atomic, so that the wait cannot be compiled away; the wait yields,
// so that on a busy machine it does not keep the receive thread off a CPU.
bool wait_parsed(const TShMemIF* b, unsigned short seq)
{
    const unsigned short* low = reinterpret_cast<const unsigned short*>(&b->dll_mtninfo[0].ang[6]);
    const double end = now_us() + 2e6;
    while (__atomic_load_n(low, __ATOMIC_ACQUIRE) != seq) {
        if (now_us() > end)
            return false;
        sched_yield();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? atoi(argv[1]) : 3000;
    const int cont = 2;
    bench::RunDir dir(true);
    if (!dir.ok())
        return 1;
    dir.keyed("127.0.0.1");

    mivosim::Controller sim("127.0.0.1");
    mivosim::Controller four_sim("127.0.0.3");
    mivosim::Controller hand_sim("127.0.0.4");
    std::string why;
    if (!sim.start(&why) || !four_sim.start(&why) || !hand_sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }
    mivotest::point_ports(cont, sim);
    char host[] = "127.0.0.1";
    if (allapi_open(cont, host) != cont || set_blocking(cont, RTAPI_RO_PORT[cont]) != 0 ||
        mivo_eth_init(host) != 0 || rtapi_connect(cont) != 0 || mivo_eth_open(cont) != 0) {
        fprintf(stderr, "link did not come up\n");
        return 1;
    }
    TEtherComIF* link = get_eth_com_if(cont);
    TShMemIF* b = link->shmem;
    const int slot = static_cast<int>(link - eth_com_if);
    const std::string reply = sim.rtCyclicReply(1);
    bench::FourDatagrams four, handed(bench::FourDatagrams::kHandedOff);
    if (!four.start(four_sim, dll_RtCyclicDataMivo[cont]) ||
        !handed.start(hand_sim, dll_RtCyclicDataMivo[cont])) {
        fprintf(stderr, "raw four-datagram peer did not start\n");
        return 1;
    }

    // The raw baseline: an echo thread answering each 22-byte datagram with
    // a datagram of the reply's size.
    int echo = udp_socket();
    int client = udp_socket();
    sockaddr_in echo_addr = local_addr(echo);
    std::atomic<bool> stop{false};
    std::thread echoer([&] {
        char buf[2048];
        while (!stop) {
            sockaddr_in from;
            socklen_t fl = sizeof from;
            ssize_t k = recvfrom(echo, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (k <= 0)
                continue;
            sendto(echo, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
        }
    });

    std::vector<double> lib, raw, raw4, hand;
    char req[22] = {};
    char in[2048];
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned short seq = static_cast<unsigned short>(i + 100);
        double t0 = now_us();
        mivo_SendCycData(cont, seq, 0);
        if (!wait_parsed(b, seq))
            ++failures;
        lib.push_back(now_us() - t0);

        // The same request the library just sent.
        char frame[ETH_CYC_FRAME_MAX];
        const int len = eth_make_cyc_frame(slot, frame, seq, 0);
        t0 = now_us();
        if (!four.cycle(frame, len, seq))
            ++failures;
        raw4.push_back(now_us() - t0);

        t0 = now_us();
        if (!handed.cycle(frame, len, seq))
            ++failures;
        hand.push_back(now_us() - t0);

        t0 = now_us();
        sendto(client, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&echo_addr),
               sizeof echo_addr);
        recv(client, in, sizeof in, 0);
        raw.push_back(now_us() - t0);
    }

    // The lock-free calls, on the live link.
    const int kBatch = 100;
    mivo_Controller[cont].cont_no = cont;
    mivo_Controller[cont].robot_num = 1;
    std::vector<double> getter, recv_empty;
    for (int i = 0; i < n; ++i) {
        TMivoCurMotionDataEx ex;
        double t0 = now_us();
        for (int k = 0; k < kBatch; ++k)
            if (mivo_GetCurMotionDataEx(cont, 0, &ex) != 0)
                ++failures;
        getter.push_back((now_us() - t0) * 1000.0 / kBatch);
        t0 = now_us();
        for (int k = 0; k < kBatch; ++k)
            if (mivo_Recv(cont, 1, in) < 0)
                ++failures;
        recv_empty.push_back((now_us() - t0) * 1000.0 / kBatch);
    }

    stop = true;
    sendto(client, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&echo_addr), sizeof echo_addr);
    echoer.join();
    close(echo);
    close(client);

    mivo_eth_close(cont);
    allapi_close(cont);

    // Intake and parse of one reply, in a slot of its own.
    if (mivo_eth_init(host) != 0)
        return 1;
    TEtherComIF& s = eth_com_if[0];
    s.user_sd = 0;
    s.shmem->is_connect = 1;
    std::vector<double> parse;
    for (int i = 0; i < n; ++i) {
        memcpy(s.buffer, reply.data(), reply.size());
        s.recv_byte = static_cast<int>(reply.size());
        const double t0 = now_us();
        int_rx(0);
        cyc_recv(0);
        parse.push_back(now_us() - t0);
    }
    s.user_sd = -1;
    mivo_eth_close(0);

    const Stats l = stats(lib), r = stats(raw), f = stats(raw4), h = stats(hand);
    const Stats p = stats(parse), g = stats(getter), e = stats(recv_empty);
    printf("word size %zu bits, %d cycles, reply %zu bytes, %d failures\n", sizeof(void*) * 8, n,
           reply.size(), failures);
    const auto line = [](const char* name, const Stats& s) { bench::print_stats(name, s, 40); };
    line("library cycle (4 datagrams)", l);
    line("raw 4 datagrams, one thread", f);
    line("raw 4 datagrams, handed off", h);
    line("raw 2-datagram ping-pong (not a cycle)", r);
    line("intake + parse", p);
    printf("%-40s median %8.1f ns  p99 %8.1f ns\n", "GetCurMotionDataEx", g.median, g.p99);
    printf("%-40s median %8.1f ns  p99 %8.1f ns\n", "Recv, empty ring", e.median, e.p99);
    printf("ratio of medians to the handed-off four datagrams %.2f (the design's floor)\n",
           l.median / h.median);
    printf("ratio of medians to the one-thread four datagrams %.2f\n", l.median / f.median);
    return failures == 0 ? 0 : 1;
}

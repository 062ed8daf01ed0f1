// Real-time compensation cycle against the simulated controller.
//
// 1. Round trip: one cycle is mivo_SetRtcCompData (limit check, store, one
//    cyclic request) until the reply's sequence number is in the shared
//    block, where the receive thread puts it. Beside it, in the same run and
//    interleaved, two raw baselines over plain sockets, each against a
//    simulated controller of its own: the four datagrams of a cycle (the
//    request and its 10-byte acknowledge, the reply and the acknowledge
//    returned for it), and a ping-pong of the request and its acknowledge
//    alone, the simulator's cheapest answer.
// 2. Load: sixteen controllers, each cycled at 1 kHz by its own thread for a
//    while; every reply must arrive, and every drop counter must stay 0.
//
// Usage: bench_rtc_cycle [cycles] [load seconds]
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
#include <memory>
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
#include "rt_raw.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"

namespace
{

using bench::now_us;
using bench::Stats;
using bench::stats;

std::string address(int i)
{
    return "127.0.0." + std::to_string(2 + i);
}

struct Sim {
    explicit Sim(const std::string& addr) : sim(addr), model(sim)
    {
        model.edit([](mivosim::ModelState& s) { s.robots = {mivosim::sixAxisRobot("DOV006")}; });
    }
    mivosim::Controller sim;
    mivosim::Model model;
};

bool start_and_open(Sim& s, int cont)
{
    std::string why;
    if (!s.sim.start(&why)) {
        fprintf(stderr, "simulator %d: %s\n", cont, why.c_str());
        return false;
    }
    mivotest::point_ports(cont, s.sim);
    std::string host = s.sim.address();
    const int r = mivo_Open(cont, &host[0]);
    if (r != cont) {
        fprintf(stderr, "open %d: %d\n", cont, r);
        return false;
    }
    return true;
}

TShMemIF* block(int cont)
{
    TEtherComIF* s = get_eth_com_if(cont);
    return s ? s->shmem : nullptr;
}

// The reply's sequence number sits in the low half of the angle after the
// sixth.
uint16_t last_seq(const TShMemIF* b)
{
    uint16_t low;
    memcpy(&low, reinterpret_cast<const char*>(&b->dll_mtninfo[0].ang[6]), 2);
    return low;
}

bool wait_seq(const TShMemIF* b, uint16_t seq, double deadline_us)
{
    const double end = now_us() + deadline_us;
    while (__atomic_load_n(reinterpret_cast<const uint16_t*>(&b->dll_mtninfo[0].ang[6]),
                           __ATOMIC_ACQUIRE) != seq) {
        if (now_us() > end)
            return false;
        sched_yield();  // the machine may be shared; let the receive thread run
    }
    return true;
}

void add_ns(timespec& t, long ns)
{
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

int round_trip(int n)
{
    const int cont = 0;
    Sim lib_sim(address(0));
    Sim raw_sim(address(1));
    Sim four_sim(address(2));
    std::string why;
    if (!start_and_open(lib_sim, cont) || !raw_sim.sim.start(&why) || !four_sim.sim.start(&why))
        return 1;
    TShMemIF* b = block(cont);
    if (!b || b->is_connect != 1) {
        fprintf(stderr, "link not connected\n");
        return 1;
    }
    bench::FourDatagrams four;
    if (!four.start(four_sim.sim, dll_RtCyclicDataMivo[cont])) {
        fprintf(stderr, "raw four-datagram peer did not start\n");
        return 1;
    }

    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(raw_sim.sim.rtWoPort()));
    inet_pton(AF_INET, raw_sim.sim.address().c_str(), &to.sin_addr);
    if (connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        perror("connect");
        return 1;
    }

    std::vector<double> lib, send_only, udp, raw4;
    lib.reserve(static_cast<size_t>(n));
    send_only.reserve(static_cast<size_t>(n));
    udp.reserve(static_cast<size_t>(n));
    raw4.reserve(static_cast<size_t>(n));
    int failures = 0;
    float comp[18] = {};
    int status[18];
    uint16_t seq = 1000;
    for (int i = -500; i < n; ++i) {  // the first 500 warm up
        ++seq;
        comp[0] = (i & 1) ? 0.0001f : 0.0f;
        double t0 = now_us();
        if (mivo_SetRtcCompData(cont, 0, comp, status, seq) != 0)
            ++failures;
        const double t_send = now_us() - t0;
        if (!wait_seq(b, seq, 1e6))
            ++failures;
        const double t_lib = now_us() - t0;

        // The same request the library just sent, and the simulator's answer.
        char frame[ETH_CYC_FRAME_MAX];
        const int len = eth_make_cyc_frame(static_cast<int>(get_eth_com_if(cont) - eth_com_if),
                                           frame, seq, 0x1);
        char ack[64];
        t0 = now_us();
        if (send(raw, frame, static_cast<size_t>(len), 0) != len ||
            recv(raw, ack, sizeof ack, 0) <= 0)
            ++failures;
        const double t_udp = now_us() - t0;

        t0 = now_us();
        if (!four.cycle(frame, len, seq))
            ++failures;
        const double t_four = now_us() - t0;

        if (i >= 0) {
            lib.push_back(t_lib);
            send_only.push_back(t_send);
            udp.push_back(t_udp);
            raw4.push_back(t_four);
        }
    }
    close(raw);
    mivo_Close(cont);

    const Stats a = stats(lib), s = stats(send_only), r = stats(udp), f = stats(raw4);
    printf("compensation cycle, %d cycles each, %d-bit build, %d failures\n", n,
           static_cast<int>(sizeof(void*) * 8), failures);
    printf("  prime+send until reply parsed  median %8.1f us  p99 %8.1f us\n", a.median, a.p99);
    printf("    of which the send call     median %8.1f us  p99 %8.1f us\n", s.median, s.p99);
    printf("  raw four datagrams             median %8.1f us  p99 %8.1f us\n", f.median, f.p99);
    printf("  raw UDP ping-pong              median %8.1f us  p99 %8.1f us\n", r.median, r.p99);
    printf("  ratio of medians to the four datagrams  %.2f (goal <= 1.0)\n", a.median / f.median);
    printf("  ratio of medians to the ping-pong       %.2f\n", a.median / r.median);
    return failures == 0 ? 0 : 1;
}

int load(int seconds)
{
    const int kConts = MIVO_MAX_CONTROLLER;
    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 0; i < kConts; ++i) {
        sims.emplace_back(new Sim(address(i)));
        if (!start_and_open(*sims.back(), i))
            return 1;
    }
    const int cycles = seconds * 1000;
    mivo_GetCycleCount(0, 0, 0);  // the first read starts the count
    std::vector<int> sent(kConts, 0), failed(kConts, 0), late(kConts, 0);
    std::vector<double> worst(kConts, 0.0);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConts; ++c) {
        threads.emplace_back([&, c] {
            TShMemIF* b = block(c);
            float comp[18] = {};
            int status[18];
            timespec next;
            clock_gettime(CLOCK_MONOTONIC, &next);
            uint16_t seq = 0;
            for (int i = 0; i < cycles; ++i) {
                add_ns(next, 1000000L);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                // The reply to the previous cycle is due by now.
                if (i > 0 && last_seq(b) != seq)
                    ++late[size_t(c)];
                ++seq;
                const double t0 = now_us();
                if (mivo_SetRtcCompData(c, 0, comp, status, seq) != 0)
                    ++failed[size_t(c)];
                worst[size_t(c)] = std::max(worst[size_t(c)], now_us() - t0);
                ++sent[size_t(c)];
            }
            if (!wait_seq(b, seq, 2e6))
                ++late[size_t(c)];
        });
    }
    for (std::thread& t : threads)
        t.join();

    int bad = 0;
    printf("sixteen controllers at 1 kHz for %d s\n", seconds);
    printf("  cont  sent  received  replied  late  failed  checksum  ring-full  slowest send\n");
    for (int c = 0; c < kConts; ++c) {
        const int slot = static_cast<int>(get_eth_com_if(c) - eth_com_if);
        const size_t got = sims[size_t(c)]->sim.rtRequests().size();
        size_t replies = 0;
        for (const mivosim::Record& r : sims[size_t(c)]->sim.sent(mivosim::Channel::RtRo)) {
            auto f = mivosim::Controller::decodeRt(r.bytes);
            replies += f && f->type == 2;
        }
        const int cs = dbg_checksum_err_count[slot], full = dbg_bufferfull_count[slot];
        printf("  %4d %5d %9zu %8zu %5d %7d %9d %10d %10.0f us\n", c, sent[size_t(c)], got, replies,
               late[size_t(c)], failed[size_t(c)], cs, full, worst[size_t(c)]);
        bad += (got != size_t(sent[size_t(c)])) + (replies < size_t(sent[size_t(c)])) +
               (failed[size_t(c)] != 0) + (cs != 0) + (full != 0);
    }
    int late_total = 0;
    for (int l : late)
        late_total += l;
    // The process's cycle counter is one plain counter that all receive
    // threads advance, so it may lose counts under load; it is shown only.
    const int parsed = mivo_GetCycleCount(0, 0, 0);
    printf("  replies not yet parsed when the next cycle began: %d\n", late_total);
    printf("  process cycle counter: %d of %d replies\n", parsed, kConts * cycles);
    for (int c = 0; c < kConts; ++c)
        mivo_Close(c);
    return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? atoi(argv[1]) : 10000;
    const int seconds = argc > 2 ? atoi(argv[2]) : 10;
    bench::RunDir dir(true);
    if (!dir.ok()) {
        perror("work directory");
        return 1;
    }
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
        dir.keyed(address(i));
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        dll_YonApiTmoMsec[c] = 2000;
        dll_AuxApiTmoMsec[c] = 2000;
    }

    int rc = round_trip(n);
    if (seconds > 0)
        rc |= load(seconds);
    return rc;
}

// Real-time compensation cycle against the simulated controller.
//
// 1. Round trip: one cycle is mivo_SetRtcCompData (limit check, store, one
//    cyclic request) until the reply's sequence number is in the shared
//    block, where the receive thread puts it. Beside it, in the same run and
//    interleaved, raw baselines over plain sockets, each against a simulated
//    controller of its own: the four datagrams of a cycle (the request and its
//    10-byte acknowledge, the reply and the acknowledge returned for it) in
//    one thread, and the same four handed off to a receiving thread as the
//    library does it (rt_raw.h), the floor of this design; and a ping-pong of
//    the request and its acknowledge alone (two datagrams, half a cycle's wire
//    work), shown only as the cost of one loopback round trip.
// 2. Load: sixteen controllers, each cycled at 1 kHz by its own thread for a
//    while; every reply must arrive, and every drop counter must stay 0. In
//    turns of a second with it, the same load of raw handed-off exchanges
//    (rt_raw.h) with the library's frames. The simulators of the load run
//    in a child process, so that the process's CPU time per cycle is that of
//    the library (or the baseline) and its callers alone. Latency: the send
//    call as the caller sees it (the request and its acknowledge), and the
//    time from the controller's receipt of a request to its receipt of the
//    acknowledge of the reply, which the receiver sends once the reply is
//    parsed (published, in the baseline).
//
// Usage: bench_rtc_cycle [cycles] [load seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
    Sim hand_sim(address(3));
    std::string why;
    if (!start_and_open(lib_sim, cont) || !raw_sim.sim.start(&why) || !four_sim.sim.start(&why) ||
        !hand_sim.sim.start(&why))
        return 1;
    TShMemIF* b = block(cont);
    if (!b || b->is_connect != 1) {
        fprintf(stderr, "link not connected\n");
        return 1;
    }
    bench::FourDatagrams four, handed(bench::FourDatagrams::kHandedOff);
    if (!four.start(four_sim.sim, dll_RtCyclicDataMivo[cont]) ||
        !handed.start(hand_sim.sim, dll_RtCyclicDataMivo[cont])) {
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

    std::vector<double> lib, send_only, udp, raw4, hand;
    for (std::vector<double>* v : {&lib, &send_only, &udp, &raw4, &hand})
        v->reserve(static_cast<size_t>(n));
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

        t0 = now_us();
        if (!handed.cycle(frame, len, seq))
            ++failures;
        const double t_hand = now_us() - t0;

        if (i >= 0) {
            lib.push_back(t_lib);
            send_only.push_back(t_send);
            udp.push_back(t_udp);
            raw4.push_back(t_four);
            hand.push_back(t_hand);
        }
    }
    close(raw);
    mivo_Close(cont);

    const Stats a = stats(lib), s = stats(send_only), r = stats(udp), f = stats(raw4);
    const Stats h = stats(hand);
    printf("compensation cycle, %d cycles each, %d-bit build, %d failures\n", n,
           static_cast<int>(sizeof(void*) * 8), failures);
    bench::print_stats("  prime+send until reply parsed", a, 40);
    bench::print_stats("    of which the send call", s, 40);
    bench::print_stats("  raw 4 datagrams, one thread", f, 40);
    bench::print_stats("  raw 4 datagrams, handed off", h, 40);
    bench::print_stats("  raw 2-datagram ping-pong (not a cycle)", r, 40);
    printf("  ratio of medians to the handed-off four datagrams  %.2f (the design's floor)\n",
           a.median / h.median);
    printf("  ratio of medians to the one-thread four datagrams  %.2f (goal <= 1.0)\n",
           a.median / f.median);
    return failures == 0 ? 0 : 1;
}

// ---- the load ----------------------------------------------------------------

const int kConts = MIVO_MAX_CONTROLLER;
const int kLoadSims = 2 * kConts;  // the library's controllers, then the baseline's

std::string load_address(int i)
{
    return "127.0.0." + std::to_string(40 + i);
}

// Moves all n bytes through io (read or write); false at an error or the end.
template <typename Byte, typename Io>
bool all_bytes(Io io, int fd, Byte* c, size_t n)
{
    while (n > 0) {
        const ssize_t k = io(fd, c, n);
        if (k <= 0)
            return false;
        c += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool write_all(int fd, const void* p, size_t n)
{
    return all_bytes(::write, fd, static_cast<const char*>(p), n);
}

bool read_all(int fd, void* p, size_t n)
{
    return all_bytes(::read, fd, static_cast<char*>(p), n);
}

// What one simulator of the load saw.
struct SimCounts {
    uint32_t requests;   // cyclic requests received
    uint32_t replies;    // cyclic replies sent
    uint32_t latencies;  // followed by that many doubles, in us
};

double us_of(mivosim::Clock::time_point t)
{
    return std::chrono::duration<double, std::micro>(t.time_since_epoch()).count();
}

// Each cyclic request paired with the first acknowledge that came after it
// and before the next request.
std::vector<double> reply_latencies(const mivosim::Controller& sim)
{
    std::vector<double> req, ack;
    for (const mivosim::Record& r : sim.records()) {
        if (r.channel == mivosim::Channel::RtWo) {
            auto f = mivosim::Controller::decodeRt(r.bytes);
            if (f && f->type == 2)
                req.push_back(us_of(r.at));
        } else if (r.channel == mivosim::Channel::RtRo && r.bytes.size() == 10) {
            ack.push_back(us_of(r.at));
        }
    }
    std::vector<double> out;
    size_t j = 0;
    for (size_t k = 0; k < req.size(); ++k) {
        while (j < ack.size() && ack[j] <= req[k])
            ++j;
        if (j < ack.size() && (k + 1 == req.size() || ack[j] <= req[k + 1]))
            out.push_back(ack[j++] - req[k]);
    }
    return out;
}

// The child: starts the load's simulators, hands their ports up, and on a
// byte from the parent reports what each saw; ends when the parent does.
[[noreturn]] void serve_load_sims(int in, int out)
{
    std::vector<std::unique_ptr<Sim>> sims;
    std::vector<mivosim::Ports> ports(kLoadSims);
    int ok = 1;
    for (int i = 0; i < kLoadSims; ++i) {
        sims.emplace_back(new Sim(load_address(i)));
        std::string why;
        if (!sims.back()->sim.start(&why)) {
            fprintf(stderr, "simulator %d: %s\n", i, why.c_str());
            ok = 0;
        }
        ports[size_t(i)] = sims.back()->sim.ports();
    }
    char go;
    if (write_all(out, &ok, sizeof ok) &&
        write_all(out, ports.data(), ports.size() * sizeof(mivosim::Ports)) &&
        read_all(in, &go, 1)) {
        for (const std::unique_ptr<Sim>& s : sims) {
            const std::vector<double> lat = reply_latencies(s->sim);
            SimCounts c = {static_cast<uint32_t>(s->sim.rtRequests().size()), 0,
                           static_cast<uint32_t>(lat.size())};
            for (const mivosim::Record& r : s->sim.sent(mivosim::Channel::RtRo)) {
                auto f = mivosim::Controller::decodeRt(r.bytes);
                c.replies += f && f->type == 2;
            }
            if (!write_all(out, &c, sizeof c) ||
                !write_all(out, lat.data(), lat.size() * sizeof(double)))
                break;
        }
    }
    sims.clear();
    _exit(0);
}

// The parent's end of the child.
struct LoadSims {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    std::vector<mivosim::Ports> ports;
    std::vector<SimCounts> counts;
    std::vector<std::vector<double>> latencies;

    // Forked before this process has any thread of its own.
    bool start()
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return false;
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            serve_load_sims(down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        to_child = down[1];
        from_child = up[0];
        return true;
    }
    bool ready()
    {
        int ok = 0;
        ports.resize(kLoadSims);
        return read_all(from_child, &ok, sizeof ok) && ok == 1 &&
               read_all(from_child, ports.data(), ports.size() * sizeof(mivosim::Ports));
    }
    bool report()
    {
        const char go = 1;
        if (!write_all(to_child, &go, 1))
            return false;
        counts.resize(kLoadSims);
        latencies.resize(kLoadSims);
        for (int i = 0; i < kLoadSims; ++i) {
            SimCounts& c = counts[size_t(i)];
            if (!read_all(from_child, &c, sizeof c))
                return false;
            latencies[size_t(i)].resize(c.latencies);
            if (!read_all(from_child, latencies[size_t(i)].data(), c.latencies * sizeof(double)))
                return false;
        }
        return true;
    }
    ~LoadSims()
    {
        if (pid <= 0)
            return;
        close(to_child);
        close(from_child);
        int st;
        waitpid(pid, &st, 0);
    }
};

double cpu_us()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// What one run of the load measured.
struct LoadRun {
    std::vector<int> sent = std::vector<int>(kConts), failed = sent, late = sent;
    std::vector<double> worst = std::vector<double>(kConts);  // the slowest send call
    std::vector<double> send_us;                              // every send call
    double cpu_us = 0;
};

// Runs `cycle`(controller, seq) for every controller at 1 kHz, each in its
// own thread, and adds what it measured to *run; `replied`(controller, seq,
// wait) says whether the reply to seq has been taken in, waiting up to `wait`
// us. The process's CPU time is taken around the threads.
template <typename Cycle, typename Replied>
void run_load(int cycles, Cycle cycle, Replied replied, LoadRun* run_out)
{
    LoadRun& run = *run_out;
    std::vector<std::vector<double>> us(kConts);
    const double cpu0 = cpu_us();
    std::vector<std::thread> threads;
    for (int c = 0; c < kConts; ++c) {
        threads.emplace_back([&, c] {
            std::vector<double>& t = us[size_t(c)];
            t.reserve(size_t(cycles));
            timespec next;
            clock_gettime(CLOCK_MONOTONIC, &next);
            uint16_t seq = 0;
            for (int i = 0; i < cycles; ++i) {
                add_ns(next, 1000000L);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                // The reply to the previous cycle is due by now.
                if (i > 0 && !replied(c, seq, 0))
                    ++run.late[size_t(c)];
                ++seq;
                const double t0 = now_us();
                if (!cycle(c, seq))
                    ++run.failed[size_t(c)];
                t.push_back(now_us() - t0);
                ++run.sent[size_t(c)];
            }
            if (!replied(c, seq, 2e6))
                ++run.late[size_t(c)];
        });
    }
    for (std::thread& t : threads)
        t.join();
    run.cpu_us += cpu_us() - cpu0;
    for (int c = 0; c < kConts; ++c) {
        const std::vector<double>& t = us[size_t(c)];
        run.send_us.insert(run.send_us.end(), t.begin(), t.end());
        run.worst[size_t(c)] =
            std::max(run.worst[size_t(c)], *std::max_element(t.begin(), t.end()));
    }
}

int total(const std::vector<int>& v)
{
    int n = 0;
    for (int x : v)
        n += x;
    return n;
}

void percentiles(const char* name, const std::vector<double>& v)
{
    printf("    %-34s %8.1f %8.1f %8.1f %8.1f us  (%zu)\n", name, bench::quantile(v, 0.5),
           bench::quantile(v, 0.99), bench::quantile(v, 0.999), bench::quantile(v, 1.0), v.size());
}

int load(LoadSims& child, int seconds)
{
    if (!child.ready()) {
        fprintf(stderr, "the load's simulators did not start\n");
        return 1;
    }
    const int cycles = seconds * 1000;
    std::vector<std::string> frames(kConts);
    std::vector<uint16_t> kinds(kConts);
    for (int c = 0; c < kConts; ++c) {
        mivotest::point_ports(c, mivosim::Controller(load_address(c), child.ports[size_t(c)]));
        std::string host = load_address(c);
        const int r = mivo_Open(c, &host[0]);
        if (r != c) {
            fprintf(stderr, "open %d: %d\n", c, r);
            return 1;
        }
        // The request the library sends, for the baseline.
        char frame[ETH_CYC_FRAME_MAX];
        const int slot = static_cast<int>(get_eth_com_if(c) - eth_com_if);
        frames[size_t(c)].assign(frame, size_t(eth_make_cyc_frame(slot, frame, 0, 0x1)));
        kinds[size_t(c)] = static_cast<uint16_t>(dll_RtCyclicDataMivo[c]);
    }

    // The baseline, with the library's frames.
    std::vector<std::unique_ptr<bench::FourDatagrams>> raw;
    for (int c = 0; c < kConts; ++c) {
        raw.emplace_back(new bench::FourDatagrams(bench::FourDatagrams::kHandedOff));
        const mivosim::Controller peer(load_address(kConts + c), child.ports[size_t(kConts + c)]);
        if (!raw.back()->start(peer, kinds[size_t(c)])) {
            fprintf(stderr, "raw peer %d did not start\n", c);
            return 1;
        }
    }

    // A second of each in turn, so that both see the same machine load; the
    // receivers of the side at rest only wake from their idle polls.
    mivo_GetCycleCount(0, 0, 0);  // the first read starts the count
    LoadRun lib, base;
    for (int round = 0; round < seconds; ++round) {
        run_load(
            1000,
            [](int c, uint16_t seq) {
                float comp[18] = {};
                int status[18];
                return mivo_SetRtcCompData(c, 0, comp, status, seq) == 0;
            },
            [](int c, uint16_t seq, double wait_us) {
                const TShMemIF* b = block(c);
                return wait_us > 0 ? wait_seq(b, seq, wait_us) : last_seq(b) == seq;
            },
            &lib);
        run_load(
            1000,
            [&](int c, uint16_t seq) {
                alignas(2) char f[ETH_CYC_FRAME_MAX];
                const std::string& t = frames[size_t(c)];
                const int len = static_cast<int>(t.size());
                memcpy(f, t.data(), t.size());
                memcpy(f + 16, &seq, 2);
                const unsigned short sum =
                    compute_checksum(reinterpret_cast<unsigned short*>(f), len - 2);
                memcpy(f + len - 2, &sum, 2);
                return raw[size_t(c)]->request(f, len);
            },
            [&](int c, uint16_t seq, double wait_us) {
                return wait_us > 0 ? raw[size_t(c)]->wait_seq(seq, wait_us)
                                   : raw[size_t(c)]->last_seq() == seq;
            },
            &base);
    }
    std::vector<int> checksum(kConts), full(kConts);
    for (int c = 0; c < kConts; ++c) {
        const int slot = static_cast<int>(get_eth_com_if(c) - eth_com_if);
        checksum[size_t(c)] = dbg_checksum_err_count[slot];
        full[size_t(c)] = dbg_bufferfull_count[slot];
    }
    // The process's cycle counter is one plain counter that all receive
    // threads advance, so it may lose counts under load; it is shown only.
    const int parsed = mivo_GetCycleCount(0, 0, 0);
    for (int c = 0; c < kConts; ++c)
        mivo_Close(c);
    raw.clear();
    if (!child.report()) {
        fprintf(stderr, "the load's simulators did not report\n");
        return 1;
    }

    int bad = 0;
    printf(
        "sixteen controllers at 1 kHz, %d s through the library and %d s of the baseline in "
        "turns of 1 s, the simulators in a child process\n",
        seconds, seconds);
    printf("  cont  sent  received  replied  late  failed  checksum  ring-full  slowest send\n");
    std::vector<double> lib_reply, base_reply;
    for (int c = 0; c < kConts; ++c) {
        const SimCounts& k = child.counts[size_t(c)];
        const size_t sent = size_t(lib.sent[size_t(c)]);
        printf("  %4d %5zu %9u %8u %5d %7d %9d %10d %10.0f us\n", c, sent, k.requests, k.replies,
               lib.late[size_t(c)], lib.failed[size_t(c)], checksum[size_t(c)], full[size_t(c)],
               lib.worst[size_t(c)]);
        bad += (k.requests != sent) + (k.replies < sent) + (lib.failed[size_t(c)] != 0) +
               (checksum[size_t(c)] != 0) + (full[size_t(c)] != 0);
        const SimCounts& b = child.counts[size_t(kConts + c)];
        bad += (b.requests != size_t(base.sent[size_t(c)])) +
               (b.replies < size_t(base.sent[size_t(c)])) + (base.failed[size_t(c)] != 0);
        lib_reply.insert(lib_reply.end(), child.latencies[size_t(c)].begin(),
                         child.latencies[size_t(c)].end());
        base_reply.insert(base_reply.end(), child.latencies[size_t(kConts + c)].begin(),
                          child.latencies[size_t(kConts + c)].end());
    }
    printf("  replies not yet parsed when the next cycle began: %d (baseline %d)\n",
           total(lib.late), total(base.late));
    printf("  baseline: %d failed sends\n", total(base.failed));
    printf("  process cycle counter: %d of %d replies\n", parsed, kConts * cycles);
    const double n = double(kConts) * cycles;
    printf(
        "  process CPU time per cycle: library %.1f us, raw handed-off exchanges %.1f us, "
        "ratio %.2f\n",
        lib.cpu_us / n, base.cpu_us / n, lib.cpu_us / base.cpu_us);
    printf("  latency                             median      p99    p99.9      max\n");
    percentiles("send call, library", lib.send_us);
    percentiles("send call, baseline", base.send_us);
    percentiles("request to reply's ack, library", lib_reply);
    percentiles("request to reply's ack, baseline", base_reply);
    return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? atoi(argv[1]) : 10000;
    const int seconds = argc > 2 ? atoi(argv[2]) : 10;
    LoadSims child;
    if (seconds > 0 && !child.start()) {
        perror("simulator process");
        return 1;
    }
    bench::RunDir dir(true);
    if (!dir.ok()) {
        perror("work directory");
        return 1;
    }
    for (int i = 0; i < 4; ++i)
        dir.keyed(address(i));
    for (int i = 0; i < kConts; ++i)
        dir.keyed(load_address(i));
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        dll_YonApiTmoMsec[c] = 2000;
        dll_AuxApiTmoMsec[c] = 2000;
    }

    int rc = round_trip(n);
    if (seconds > 0)
        rc |= load(child, seconds);
    return rc;
}

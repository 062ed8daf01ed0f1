// Faults from the network, channel by channel, against the simulated
// controller: each call returns its code within its time-out plus a margin,
// no thread of the library is left behind, and the next call on a healthy
// controller works.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/auxapi_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "open_fixture.h"
#include "rt_fixture.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

using mivosim::Channel;
using mivotest::wait_until;

namespace
{

char kHost[] = "127.0.0.1";

// Slack on top of a call's own time-out: scheduling, and qemu.
const int kMarginMs = 3000;

int threads()
{
    return mivotest::thread_count();
}

// Runs f and returns its result; *ms gets its duration.
int timed(const std::function<int()>& f, long* ms)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int r = f();
    *ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    return r;
}

// ---- command channel

const int kCmdTmo = 400;

class CommandFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_YonapiOpen(kCont, kHost), kCont);
        sim.onCommand("good").answer("fine");
    }
    void TearDown() override { mivo_YonapiClose(kCont); }

    int ask(const char* cmd, std::string* ans, int rcvlen = 1024, int tmo = kCmdTmo)
    {
        std::vector<char> snd(cmd, cmd + strlen(cmd) + 1);
        std::vector<char> rcv(static_cast<size_t>(rcvlen), '\0');
        const int r = mivo_YonapiSendCommand(kCont, snd.data(), rcv.data(), rcvlen, tmo);
        *ans = r == 0 ? std::string(rcv.data()) : std::string();
        return r;
    }

    static constexpr int kCont = 5;
    mivotest::ScopedWorkDir wd;
    mivosim::Controller sim{"127.0.0.1"};
};

TEST_F(CommandFaults, EachFaultEndsInItsCodeAndTheNextQueryWorks)
{
    mivosim::Controller& s = sim;
    struct Case {
        const char* fault;
        std::function<void()> script;
        int rcvlen;
        int want;
        const char* answer;  // expected text when want is 0
    } cases[] = {
        {"drop", [&] { s.onCommand("q").never(); }, 1024, MIVO_E_TIMEOUT, nullptr},
        {"delay beyond the time-out", [&] { s.onCommand("q").answer("slow").late(kCmdTmo * 3); },
         1024, MIVO_E_TIMEOUT, nullptr},
        {"duplicate", [&] { s.onCommand("q").answer("once").twice(); }, 1024, 0, "once"},
        {"reorder: an older number first",
         [&] {
             s.onCommand("q").answerRaw([&s](uint32_t seq) {
                 s.sendRaw(Channel::CmdRo, mivosim::encodePacket(seq - 1, "stale"));
                 return mivosim::encodePacket(seq, "current");
             });
         },
         1024, 0, "current"},
        {"corrupt checksum", [&] { s.onCommand("q").answer("bad").badChecksum(); }, 1024,
         MIVO_E_INTERNAL, nullptr},
        {"truncate",
         [&] {
             s.onCommand("q").answerRaw([](uint32_t seq) {
                 return mivosim::encodePacket(seq, "cut short").substr(0, 20);
             });
         },
         1024, MIVO_E_INTERNAL, nullptr},
        {"oversize for the buffer", [&] { s.onCommand("q").answer(std::string(200, 'x')); }, 64,
         MIVO_E_INTERNAL, nullptr},
        {"oversize datagram", [&] { s.onCommand("q").answer(std::string(8000, 'y')); }, 1024,
         MIVO_E_INTERNAL, nullptr},
        {"foreign address", [&] { s.onCommand("q").answer("forged").fromAddress("127.0.0.77"); },
         1024, MIVO_E_TIMEOUT, nullptr},
    };
    const int base = threads();
    for (const Case& c : cases) {
        sim.clearRules();
        sim.onCommand("good").answer("fine");
        c.script();
        std::string ans;
        long ms = 0;
        const int r = timed([&] { return ask("q", &ans, c.rcvlen); }, &ms);
        EXPECT_EQ(r, c.want) << c.fault;
        if (c.want == 0) {
            EXPECT_EQ(ans, c.answer) << c.fault;
        }
        EXPECT_LE(ms, kCmdTmo + kMarginMs) << c.fault;
        // Whatever the fault left on the socket does not reach the next query.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ask("good", &ans, 1024, 20000), 0) << c.fault;
            EXPECT_EQ(ans, "fine") << c.fault;
        }
        EXPECT_TRUE(wait_until([&] { return threads() == base; })) << c.fault;
    }
}

// The controller's answers stop altogether and come back: the calls meanwhile
// each end in their time-out, none of them waits for another.
TEST_F(CommandFaults, CallsDuringAnOutageEachTimeOutOnTheirOwn)
{
    sim.onCommand("q").never();
    std::vector<std::thread> callers;
    std::vector<int> results(4, 1);
    std::vector<long> times(4, 0);
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            std::string ans;
            results[i] = timed([&] { return ask("q", &ans); }, &times[i]);
        });
    }
    for (auto& t : callers)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], MIVO_E_TIMEOUT) << i;
        // They share one lock, so the last one waited for three others.
        EXPECT_LE(times[i], 4 * kCmdTmo + kMarginMs) << i;
    }
    std::string ans;
    EXPECT_EQ(ask("good", &ans, 1024, 20000), 0);
    EXPECT_EQ(ans, "fine");
}

// ---- terminal channel

const int kTermTmo = 1000;

class TerminalFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivosim::TermConfig cfg = sim.termConfig();
        cfg.lineEnd = "\n";
        sim.setTermConfig(cfg);
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_AuxapiOpen(kCont, kHost, AUXAPI_PORT[kCont]), kCont);
        dll_AuxApiTmoMsec[kCont] = kTermTmo;
        sim.onLine("good").reply("fine\n");
    }
    void TearDown() override { mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]); }

    int exec(const char* cmd, std::string* out, int size = 4096)
    {
        std::vector<char> buf(static_cast<size_t>(size), '\0');
        int err = 0;
        const int r = mivo_ExecMon(kCont, cmd, buf.data(), size, &err);
        *out = buf.data();
        return r;
    }

    size_t prompts_sent() const
    {
        size_t n = 0;
        for (const auto& rec : sim.sent(Channel::Term))
            n += static_cast<size_t>(std::count(rec.bytes.begin(), rec.bytes.end(), '>'));
        return n;
    }

    static constexpr int kCont = 6;
    mivotest::ScopedWorkDir wd;
    mivosim::Controller sim{"127.0.0.1"};
};

// The prompt wait gives up after its read limit (about 2 s of 1 ms polls)
// whatever the stored time-out; the listing readers after the time-out.
const int kPromptLimitMs = 2002;

TEST_F(TerminalFaults, EachFaultEndsInItsCodeAndTheNextCommandWorks)
{
    mivosim::Controller& s = sim;
    struct Case {
        const char* fault;
        std::function<void()> script;
        int size;
        int want;
        const char* out;  // expected listing when want is 0
        bool settles;     // the controller ends its reply with a prompt
    } cases[] = {
        {"drop", [&] { s.onLine("q").noPrompt(); }, 4096, MIVO_E_TIMEOUT, nullptr, false},
        {"delay beyond the time-out", [&] { s.onLine("q").reply("slow\n").late(kTermTmo * 4); },
         4096, MIVO_E_TIMEOUT, nullptr, true},
        // In one write, so that the copy stands in the socket when the next command drains it.
        {"duplicate", [&] { s.onLine("q").replyRaw("twice\n>twice\n>").noPrompt(); }, 4096, 0,
         "twice\n", true},
        {"corrupt bytes", [&] { s.onLine("q").replyRaw(std::string("a\0b\xff\x1b[2J\n", 9)); },
         4096, 0, "ab\xff\x1b[2J\n", true},
        {"truncate: no line end before the prompt", [&] { s.onLine("q").replyRaw("cut"); }, 4096, 0,
         "cut\n", true},
        // The rest of a line too long for the prompt wait's own buffer.
        {"oversize listing", [&] { s.onLine("q").reply(std::string(3000, 'z') + "\n"); }, 256,
         MIVO_E_INTERNAL, nullptr, true},
        {"close mid-reply", [&] { s.onLine("q").replyRaw("half a li").closeAfter(); }, 4096,
         MIVO_E_TIMEOUT, nullptr, false},
    };
    const int base = threads();
    for (const Case& c : cases) {
        sim.clearTermRules();
        sim.onLine("good").reply("fine\n");
        c.script();
        std::string out;
        long ms = 0;
        const size_t prompts_before = prompts_sent();
        const int r = timed([&] { return exec("q", &out, c.size); }, &ms);
        EXPECT_EQ(r, c.want) << c.fault;
        if (c.want == 0 && c.out[0]) {
            EXPECT_EQ(out, c.out) << c.fault;
        }
        if (c.want == 0) {
            EXPECT_LT(out.size(), static_cast<size_t>(c.size)) << c.fault;
        }
        EXPECT_LE(ms, kPromptLimitMs + kTermTmo + kMarginMs) << c.fault;
        // The controller is healthy again once it has finished its reply (the
        // prompt after the readiness prompt); until then that may be on the way.
        if (c.settles) {
            EXPECT_TRUE(wait_until([&] { return prompts_sent() >= prompts_before + 2; }))
                << c.fault;
            EXPECT_TRUE(sim.waitDelivered()) << c.fault;
        }
        if (sim.termSessionsEnded() > 0) {
            // The connection is gone: reopen, as an application would.
            mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]);
            ASSERT_EQ(mivo_AuxapiOpen(kCont, kHost, AUXAPI_PORT[kCont]), kCont) << c.fault;
            dll_AuxApiTmoMsec[kCont] = kTermTmo;
        }
        // The healthy exchange gets a time-out no loaded machine reaches.
        dll_AuxApiTmoMsec[kCont] = 10000;
        EXPECT_EQ(exec("good", &out), 0) << c.fault;
        EXPECT_EQ(out, "fine\n") << c.fault;
        dll_AuxApiTmoMsec[kCont] = kTermTmo;
        EXPECT_TRUE(wait_until([&] { return threads() == base; })) << c.fault;
    }
}

// ---- synchronous queries

class SyncFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(yonapi_open(kCont, kHost, SYNC_PORT[kCont]), kCont);
        image.assign(sizeof(TMivoMotionInfo), '\x42');
    }
    void TearDown() override { yonapi_close(kCont, SYNC_PORT[kCont]); }

    static constexpr int kCont = 7;

    std::string image;
    mivotest::ScopedWorkDir wd;
    mivosim::Controller sim{"127.0.0.1"};
};

std::string le32(int32_t v)
{
    std::string s(4, '\0');
    memcpy(&s[0], &v, 4);
    return s;
}

// The sync port waits 2 s for each of its two datagrams.
const int kSyncWaitMs = 2 * 2000;

TEST_F(SyncFaults, EachFaultEndsInItsCodeAndTheNextQueryWorks)
{
    mivosim::Controller& s = sim;
    const std::string img = image;
    struct Case {
        const char* fault;
        std::vector<std::string> datagrams;  // sent once the request is there
        std::string from;                    // another local address, or ""
        int want;
    } cases[] = {
        {"drop", {}, "", MIVO_E_RECV},
        {"count without records", {le32(1)}, "", MIVO_E_RECV},
        {"negative count", {le32(-5)}, "", MIVO_E_RECV},
        {"truncate: short count", {std::string("\x01", 1), img}, "", 1},
        {"truncate: short record", {le32(1), img.substr(0, 100)}, "", 1},
        {"oversize record datagram", {le32(1), img + img + img}, "", 1},
        {"foreign address", {le32(1), img}, "127.0.0.66", MIVO_E_RECV},
    };
    s.setSyncSilent(true);
    const int base = threads();
    for (const Case& c : cases) {
        const size_t before = sim.records(Channel::Sync).size();
        std::thread peer([&] {
            if (!sim.waitForCount(Channel::Sync, before + 1))
                return;
            auto to = sim.lastPeer(Channel::Sync);
            mivosim::SendFrom src;
            src.address = c.from;
            for (const std::string& d : c.datagrams)
                sim.sendRaw(Channel::Sync, d, *to, src);
        });
        TMivoMotionInfo rec[1];
        long ms = 0;
        const int r = timed([&] { return mivo_GetMotionInfoSync(kCont, 0, rec, 1); }, &ms);
        peer.join();
        EXPECT_EQ(r, c.want) << c.fault;
        EXPECT_LE(ms, kSyncWaitMs + kMarginMs) << c.fault;
        EXPECT_TRUE(wait_until([&] { return threads() == base; })) << c.fault;
    }
    // A healthy controller again: stale datagrams of the faults are drained.
    s.setSyncSilent(false);
    s.setSyncRecords(mivosim::Controller::SyncKind::Motion, 0, {image});
    TMivoMotionInfo rec[1];
    EXPECT_EQ(mivo_GetMotionInfoSync(kCont, 0, rec, 1), 1);
    EXPECT_EQ(memcmp(rec, image.data(), sizeof rec[0]), 0);
}

// ---- real-time channel

class RealTimeFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point(kCont, sim);
    }
    void TearDown() override { close_link(); }

    int open_link()
    {
        if (allapi_open(kCont, kHost) != kCont)
            return MIVO_E_SOCKET;
        set_blocking(kCont, RTAPI_RO_PORT[kCont]);
        open_ = true;
        int rc = mivo_eth_init(kHost);
        if (rc == 0)
            rc = rtapi_connect(kCont);
        if (rc == 0)
            rc = mivo_eth_open(kCont);
        return rc;
    }
    void close_link()
    {
        if (!open_)
            return;
        open_ = false;
        mivo_eth_close(kCont);
        allapi_close(kCont);
    }
    TShMemIF* block() { return get_eth_com_if(kCont)->shmem; }
    int slot() { return static_cast<int>(get_eth_com_if(kCont) - eth_com_if); }
    unsigned short last_seq()
    {
        unsigned short low;
        memcpy(&low, &block()->dll_mtninfo[0].ang[6], 2);
        return low;
    }
    bool round_trip(unsigned short seq)
    {
        return mivo_SendCycData(kCont, seq, 0) == 0 &&
               wait_until([&] { return last_seq() == seq; });
    }

    static constexpr int kCont = 4;
    rttest::ScopedKeyDir keys;
    mivosim::Controller sim{"127.0.0.1"};
    bool open_ = false;
};

TEST_F(RealTimeFaults, BadRepliesChangeNothingAndTheNextCycleIsParsed)
{
    ASSERT_EQ(open_link(), 0);
    ASSERT_TRUE(round_trip(10));
    const auto library = sim.lastPeer(Channel::RtRo);
    ASSERT_TRUE(library);
    mivosim::Controller::RtRobot bad;
    bad.ang[0] = 77.0f;
    sim.setRtRobots({bad});
    const std::string reply = sim.rtCyclicReply(500);
    sim.setRtRobots({mivosim::Controller::RtRobot()});

    std::string corrupt = reply;
    corrupt[corrupt.size() - 1] ^= 0x5A;
    // A reply cut before its robot section, with a checksum that fits the cut.
    std::string cut = reply.substr(0, 34);
    const uint16_t c = mivosim::Controller::rtChecksum(cut, cut.size());
    cut.append(reinterpret_cast<const char*>(&c), 2);
    std::string oversize = reply + std::string(3000, '\x33');
    struct Case {
        const char* fault;
        std::string bytes;
        mivosim::SendFrom from;
    } cases[] = {
        {"corrupt checksum", corrupt, {}},
        {"truncate", cut, {}},
        {"truncate: header only", reply.substr(0, 20), {}},
        {"oversize", oversize, {}},
        {"foreign address", reply, {false, "127.0.0.55"}},
        {"foreign port", reply, {true, ""}},
    };
    const int checksum_errors = dbg_checksum_err_count[slot()];
    unsigned short seq = 11;
    for (const Case& k : cases) {
        ASSERT_TRUE(sim.sendRaw(Channel::RtRo, k.bytes, *library, k.from)) << k.fault;
        // A genuine cycle after the fault: everything before it was taken in.
        ASSERT_TRUE(round_trip(seq)) << k.fault;
        EXPECT_EQ(block()->dll_mtninfo[0].ang[0], 0.0f) << k.fault;
        ++seq;
    }
    EXPECT_GE(dbg_checksum_err_count[slot()], checksum_errors + 1);
}

TEST_F(RealTimeFaults, DuplicateAndReorderedRepliesAreTakenAsTheyCome)
{
    ASSERT_EQ(open_link(), 0);
    ASSERT_TRUE(round_trip(10));
    const auto library = sim.lastPeer(Channel::RtRo);
    ASSERT_TRUE(library);
    const std::string newer = sim.rtCyclicReply(31);
    const std::string older = sim.rtCyclicReply(30);
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, newer, *library));
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, newer, *library));
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, older, *library));
    // The block shows the last reply that arrived: the controller numbers
    // its cycles, the library keeps no order of its own.
    EXPECT_TRUE(wait_until([&] { return last_seq() == 30; }));
    ASSERT_TRUE(round_trip(32));
}

TEST_F(RealTimeFaults, DroppedAndLateRepliesLeaveTheLastCycleAndNoThreadBehind)
{
    const int base = threads();
    ASSERT_EQ(open_link(), 0);
    ASSERT_TRUE(round_trip(10));
    sim.setRtSilent(true);
    // A send is one datagram: with no reply it returns at once and the
    // getters keep the last cycle.
    long ms = 0;
    EXPECT_EQ(timed([&] { return mivo_SendCycData(kCont, 11, 0); }, &ms), 0);
    EXPECT_LE(ms, kMarginMs);
    EXPECT_EQ(last_seq(), 10);
    // The reply that comes late is still taken.
    const auto library = sim.lastPeer(Channel::RtRo);
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, sim.rtCyclicReply(11), *library));
    EXPECT_TRUE(wait_until([&] { return last_seq() == 11; }));
    sim.setRtSilent(false);
    ASSERT_TRUE(round_trip(12));
    close_link();
    EXPECT_TRUE(wait_until([&] { return threads() == base; }));
}

// The controller vanishes during the real-time part of an open: the open ends
// in its time-out and the close leaves no receive thread behind.
TEST_F(RealTimeFaults, VanishedControllerTimesTheLinkStartOutAndLeavesNoThread)
{
    const int base = threads();
    sim.setRtSilent(true);
    long ms = 0;
    EXPECT_EQ(timed([&] { return open_link(); }, &ms), MIVO_E_RT_TIMEOUT);
    EXPECT_LE(ms, 10000 + kMarginMs);
    close_link();
    EXPECT_TRUE(wait_until([&] { return threads() == base; }));
    sim.setRtSilent(false);
    ASSERT_EQ(open_link(), 0);
    ASSERT_TRUE(round_trip(5));
}

}  // namespace

// ---- opens

namespace
{

class OpenFaults : public opentest::OpenTest
{
};

// The controller stops answering on one channel while it is being opened.
TEST_F(OpenFaults, ChannelFallingSilentDuringAnOpenGivesItsResultAndLeavesNothing)
{
    mivosim::Controller& s = c.sim;
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        dll_YonApiTmoMsec[i] = 500;
        dll_AuxApiTmoMsec[i] = 500;
    }
    struct Case {
        const char* fault;
        std::function<void()> script;
        std::function<void()> heal;
        int want;  // a failed login and a failed link start are reported, not fatal
    } cases[] = {
        {"command channel silent", [&] { s.onAnyCommand().never(); }, [&] { s.clearRules(); },
         MIVO_E_TIMEOUT},
        {"terminal closes at the login",
         [&] {
             mivosim::TermConfig cfg = s.termConfig();
             cfg.closeAfterLogin = true;
             s.setTermConfig(cfg);
         },
         [&] {
             mivosim::TermConfig cfg = s.termConfig();
             cfg.closeAfterLogin = false;
             s.setTermConfig(cfg);
         },
         kCont},
        {"real-time channel silent", [&] { s.setRtSilent(true); }, [&] { s.setRtSilent(false); },
         kCont},
    };
    // The keep-alive thread starts with the first open and stays; the
    // simulator's session threads and descriptors count until they end.
    auto settled = [&] {
        return wait_until([&] { return s.termSessionsEnded() == s.termSessions(); });
    };
    ASSERT_EQ(open(), kCont);
    ASSERT_EQ(mivo_Close(kCont), 0);
    ASSERT_TRUE(settled());
    const int fds = opentest::open_fds();
    const int base = threads();
    for (const Case& k : cases) {
        k.script();
        long ms = 0;
        const int r = timed([&] { return open(); }, &ms);
        EXPECT_EQ(r, k.want) << k.fault;
        EXPECT_LE(ms, 10000 + kMarginMs) << k.fault;
        if (r == kCont) {
            EXPECT_EQ(mivo_Close(kCont), 0) << k.fault;
        }
        EXPECT_TRUE(dll_SockCtrl.is_empty(kCont)) << k.fault;
        EXPECT_TRUE(opentest::rt_released(kCont)) << k.fault;
        EXPECT_TRUE(settled()) << k.fault;
        // No more than before: a simulator thread may have been ending at the baseline.
        EXPECT_TRUE(wait_until([&] { return threads() <= base; })) << k.fault << " " << threads();
        EXPECT_TRUE(wait_until([&] { return opentest::open_fds() <= fds; })) << k.fault;
        k.heal();
        ASSERT_EQ(open(), kCont) << k.fault;
        ASSERT_EQ(mivo_Close(kCont), 0) << k.fault;
    }
    // The controller gone altogether: nothing listens at its ports.
    s.stop();
    const int fds_stopped = opentest::open_fds();
    long ms = 0;
    const int r = timed([&] { return open(); }, &ms);
    EXPECT_EQ(r, MIVO_E_SOCKET);
    EXPECT_LE(ms, kMarginMs);
    EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));
    EXPECT_TRUE(wait_until([&] { return opentest::open_fds() <= fds_stopped; }));
}

}  // namespace

// The command channel against the simulated controller.
#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/crc_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yonapi_internal.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

using mivosim::Channel;

namespace
{

const int kLong = 20000;  // an answer time-out no healthy exchange reaches, even under qemu

// A simulated controller whose command ports are controller c's.
struct Sim {
    // Starts the simulated controller, then points the port entries of controller c at it, which
    // must happen before c is opened. A failed start is only recorded, since an ASSERT cannot be
    // used in a constructor.
    Sim(int c, const std::string& address) : cont(c), sim(address)
    {
        std::string why;
        EXPECT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(c, sim);
    }
    char* host() { return const_cast<char*>(sim.address().c_str()); }
    int cont;
    mivosim::Controller sim;
};

// Runs one exchange and returns the library's result unchanged. The command is copied into a
// writable buffer with its closing zero, and the receive buffer keeps at least one byte, so that
// even rcvlen 0 goes with a valid pointer. On failure ans is emptied, so an empty ans may be an
// empty answer or an error; only the result tells which.
int ask(int cont, const std::string& cmd, std::string* ans, int tmo = kLong, int rcvlen = 1024,
        bool rw = false)
{
    std::vector<char> snd(cmd.begin(), cmd.end());
    snd.push_back('\0');
    std::vector<char> rcv(static_cast<size_t>(rcvlen > 0 ? rcvlen : 1), '\0');
    const int ret = rw ? mivo_YonapiSendCommandEx(cont, snd.data(), rcv.data(), rcvlen, tmo)
                       : mivo_YonapiSendCommand(cont, snd.data(), rcv.data(), rcvlen, tmo);
    if (ans)
        *ans = ret == 0 ? std::string(rcv.data()) : std::string();
    return ret;
}

// Waits until a datagram stands in the library's queue for the port.
bool queued(int cont, int port)
{
    // A peek leaves the datagram where it is, so the exchange under test still finds it in the
    // queue.
    return mivotest::wait_until([&] {
        char buf[64];
        return yonapi_peek(cont, buf, sizeof buf, port) > 0;
    });
}

}  // namespace

TEST(Yonapi, QueryGetsItsAnswerAndSendsAnExactPacket)
{
    Sim s(1, "127.0.0.2");
    s.sim.onCommand("curmtn 1").answer("&1&2&");
    ASSERT_EQ(mivo_YonapiOpen(1, s.host()), 1);
    // The request number is part of the packet, so it must be known for a comparison byte for
    // byte. The counter then rises by one: the second command carries 1.
    SEQ_NO = 0;
    std::string ans;
    EXPECT_EQ(ask(1, "enq", &ans), 0);
    EXPECT_EQ(ans, "ok");
    const unsigned char enq0[] = {0x02, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x65, 0x6E,
                                  0x71, 0x66, 0x66, 0x38, 0x36, 0x34, 0x39, 0x34, 0x36, 0x03};
    auto rec = s.sim.waitForCommand("enq");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->bytes, std::string(reinterpret_cast<const char*>(enq0), sizeof enq0));
    EXPECT_EQ(rec->channel, Channel::CmdRo);

    EXPECT_EQ(ask(1, "curmtn 1", &ans), 0);
    EXPECT_EQ(ans, "&1&2&");
    rec = s.sim.waitForCommand("curmtn 1");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->seqno, 1u);
    EXPECT_TRUE(rec->checksumOk);
    EXPECT_EQ(mivo_YonapiClose(1), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(1));
}

TEST(Yonapi, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    Sim s(2, "127.0.0.3");
    s.sim.onAnyCommand().answer("ok");
    ASSERT_EQ(mivo_YonapiOpen(2, s.host()), 2);
    char rcv[64];
    char enq[] = "enq";
    EXPECT_EQ(mivo_YonapiSendCommand(16, enq, rcv, 64, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiSendCommand(-1, enq, rcv, 64, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiSendCommandEx(16, enq, rcv, 64, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiSendCommand(2, enq, rcv, 0, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiSendCommand(2, nullptr, rcv, 64, 0), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_YonapiSendCommand(2, enq, nullptr, 64, 0), MIVO_E_INTERNAL);
    // 1004 characters are the longest text that can be framed; a text of that length goes out
    // complete below.
    const std::string t1005(1005, 'a');
    EXPECT_EQ(ask(2, t1005, nullptr), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_YonapiOpen(16, s.host()), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiOpenEx(-1, s.host()), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiClose(16), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonapiCloseEx(16), MIVO_E_BADARGS);

    EXPECT_EQ(mivo_SetYonApiTimeoutPeriod(16, 100), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetYonApiTimeoutPeriod(0, -1), MIVO_E_BADARGS);
    // 0 is accepted as a time-out here and a negative value is not, while in the send calls -1
    // means waiting without end.
    EXPECT_EQ(mivo_SetYonApiTimeoutPeriod(3, 0), 0);
    EXPECT_EQ(dll_YonApiTmoMsec[3], 0);

    // Only the 1005-character text passed the checks, and it could not be
    // framed: nothing reached the controller.
    std::string ans;
    EXPECT_EQ(ask(2, std::string(1004, 'a'), &ans), 0);
    EXPECT_TRUE(s.sim.waitForCount(Channel::CmdRo, 1));
    // The refused calls came first, so a count of one after this request has arrived shows that
    // none of them was sent.
    EXPECT_EQ(s.sim.records(Channel::CmdRo).size(), 1u);
    EXPECT_EQ(s.sim.records(Channel::CmdRo)[0].text, std::string(1004, 'a'));
}

TEST(Yonapi, AnswerMustFitTheBufferWithItsFrame)
{
    Sim s(3, "127.0.0.4");
    s.sim.onCommand("two").answer("ok");
    s.sim.onCommand("three").answer("abc");
    ASSERT_EQ(mivo_YonapiOpen(3, s.host()), 3);
    std::string ans;
    // The frame adds 18 bytes, and one more byte must be free: the answer ok takes 20 and fits
    // into 21, while abc takes 21 and does not.
    EXPECT_EQ(ask(3, "two", &ans, kLong, 21), 0);
    EXPECT_EQ(ans, "ok");
    EXPECT_EQ(ask(3, "three", &ans, kLong, 21), MIVO_E_INTERNAL);
    // The cut answer was taken off the socket.
    EXPECT_EQ(ask(3, "two", &ans, kLong, 21), 0);
}

TEST(Yonapi, LateAnswerOfAbandonedRequestIsDropped)
{
    Sim s(4, "127.0.0.5");
    s.sim.onCommand("slow").answer("late").late(300);
    s.sim.onCommand("next").answer("fresh");
    ASSERT_EQ(mivo_YonapiOpen(4, s.host()), 4);
    // A time-out of 0 gives up at once. The number goes on the list of abandoned ones, by which
    // the late answer is recognised.
    EXPECT_EQ(ask(4, "slow", nullptr, 0), MIVO_E_TIMEOUT);
    auto rec = s.sim.waitForCommand("slow");
    ASSERT_TRUE(rec);
    const int abandoned = static_cast<int>(rec->seqno);
    EXPECT_EQ(SeqnoList.chk_node(abandoned), 1);

    // Waits until the late answer stands in the queue, so that the next exchange surely meets it
    // first. Without this the test could pass with that answer still on its way.
    ASSERT_TRUE(s.sim.waitForSent(Channel::CmdRo, 1));
    ASSERT_TRUE(queued(4, YONAPI_RO_PORT[4]));
    std::string ans;
    EXPECT_EQ(ask(4, "next", &ans), 0);
    EXPECT_EQ(ans, "fresh");
    EXPECT_EQ(SeqnoList.chk_node(abandoned), 0);
}

TEST(Yonapi, UnawaitedAnswerDoesNotWedgeTheSocket)
{
    Sim s(5, "127.0.0.6");
    s.sim.onCommand("q").answer("mine");
    ASSERT_EQ(mivo_YonapiOpen(5, s.host()), 5);
    std::string ans;
    ASSERT_EQ(ask(5, "q", &ans), 0);
    // Two answers nobody asked for stand at the head of the queue.
    ASSERT_TRUE(s.sim.sendRaw(Channel::CmdRo, mivosim::encodePacket(0x12345678, "stray")));
    // These numbers were not put on the abandoned list, unlike that of a late answer. Such packets
    // have to be taken off the queue too, or each later wait would meet them first.
    ASSERT_TRUE(s.sim.sendRaw(Channel::CmdRo, mivosim::encodePacket(0x7777, "stray too")));
    ASSERT_TRUE(queued(5, YONAPI_RO_PORT[5]));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ask(5, "q", &ans), 0) << i;
        EXPECT_EQ(ans, "mine");
    }
}

// Answers that carry the request's number but come from elsewhere are not
// the controller's; one from the controller's address and another port is.
TEST(Yonapi, AnswerFromAnotherAddressIsIgnored)
{
    Sim s(6, "127.0.0.7");
    mivosim::Controller& sim = s.sim;
    // The forged answer leaves first and carries the right number, so only its source address sets
    // it apart. A match by number alone would return the wrong text.
    s.sim.onCommand("who").answerRaw([&sim](uint32_t seq) {
        mivosim::SendFrom forged;
        forged.address = "127.0.0.99";
        sim.sendRaw(Channel::CmdRo, mivosim::encodePacket(seq, "forged"),
                    *sim.lastPeer(Channel::CmdRo), forged);
        return mivosim::encodePacket(seq, "real");
    });
    // Only the address has to match, not the port, so an answer from another port of the same
    // controller counts.
    s.sim.onCommand("port").answer("other port").fromOtherPort();
    ASSERT_EQ(mivo_YonapiOpen(6, s.host()), 6);
    std::string ans;
    EXPECT_EQ(ask(6, "who", &ans), 0);
    EXPECT_EQ(ans, "real");
    EXPECT_EQ(ask(6, "port", &ans), 0);
    EXPECT_EQ(ans, "other port");
}

// Bad input from the peer gives MIVO_E_INTERNAL, and the next exchange works.
TEST(Yonapi, MalformedAnswersAreRefused)
{
    Sim s(7, "127.0.0.8");
    // A correct packet, in which the cases built on it break one thing each. It is 4 + 18 = 22
    // bytes long; the first case keeps 15 of them.
    auto good = [](uint32_t seq) { return mivosim::encodePacket(seq, "fine"); };
    struct Case {
        const char* what;
        std::function<std::string(uint32_t)> make;
    } cases[] = {
        {"truncated", [good](uint32_t q) { return good(q).substr(0, 15); }},
        {"no STX", [good](uint32_t q) { return good(q).substr(1); }},
        {"no ETX",
         [good](uint32_t q) {
             std::string p = good(q);
             p.pop_back();
             return p;
         }},
        {"bad hex checksum",
         [good](uint32_t q) {
             std::string p = good(q);
             // The last byte is the ETX, so the third from the end is one of the checksum digits,
             // and x is no hex digit.
             p[p.size() - 3] = 'x';
             return p;
         }},
        {"wrong checksum", nullptr},
    };
    ASSERT_EQ(mivo_YonapiOpen(7, s.host()), 7);
    s.sim.onCommand("good").answer("fine").upperCaseHex();
    for (const Case& c : cases) {
        // The rules are dropped and set anew in each round, so the bad answer of one case cannot
        // serve the next. The case without a make function uses the simulator's own wrong
        // checksum.
        s.sim.clearRules();
        s.sim.onCommand("good").answer("fine").upperCaseHex();
        if (c.make)
            s.sim.onCommand("bad").answerRaw(c.make);
        else
            s.sim.onCommand("bad").answer("fine").badChecksum();
        std::string ans;
        EXPECT_EQ(ask(7, "bad", &ans), MIVO_E_INTERNAL) << c.what;
        // Shows that the bad packet has left the queue and that upper-case hex digits are
        // understood.
        EXPECT_EQ(ask(7, "good", &ans), 0) << c.what;
        EXPECT_EQ(ans, "fine") << c.what;
    }
}

TEST(Yonapi, UnboundedWaitEndsWithTheAnswer)
{
    Sim s(8, "127.0.0.9");
    s.sim.onCommand("slow").answer("done").late(200);
    ASSERT_EQ(mivo_YonapiOpen(8, s.host()), 8);
    std::string ans;
    EXPECT_EQ(ask(8, "slow", &ans, -1), 0);
    EXPECT_EQ(ans, "done");
}

// A locked exchange and a handshake share the read/write socket; whichever
// answer comes first, each waiter gets its own.
TEST(Yonapi, WaitersSharingTheReadWriteSocketEachGetTheirOwnAnswer)
{
    for (bool exchange_first : {true, false}) {
        Sim s(9, "127.0.0.10");
        ASSERT_EQ(mivo_YonapiOpenEx(9, s.host()), 9);
        if (exchange_first) {
            // Here the handshake's answer arrives while the exchange is still waiting for its own,
            // so either waiter may find a packet on the socket that belongs to the other. The
            // second round delays the handshake's answer instead.
            s.sim.onCommand("work").answer("worked").late(300);
        } else {
            s.sim.onCommand("work").answer("worked");
            s.sim.onCommand("app").answer("ok").late(300);
        }
        std::string ans;
        int ex = 1;
        std::thread t([&] { ex = ask(9, "work", &ans, kLong, 1024, true); });
        if (exchange_first) {
            ASSERT_TRUE(s.sim.waitForCommand("work"));
        }
        EXPECT_EQ(yonapi_send_type(9), 0) << exchange_first;
        t.join();
        EXPECT_EQ(ex, 0) << exchange_first;
        EXPECT_EQ(ans, "worked") << exchange_first;
        EXPECT_EQ(mivo_YonapiCloseEx(9), 0);
        // The next round starts another simulator on the same address, so this one should have
        // seen its disconnect before it goes.
        ASSERT_TRUE(s.sim.waitForCommand("disconnect"));
    }
}

// A waiter whose buffer is too small for another waiter's answer leaves that
// answer to its owner instead of taking it for a cut answer of its own.
TEST(Yonapi, SmallBufferDoesNotTakeAnotherWaitersAnswer)
{
    Sim s(9, "127.0.0.10");
    ASSERT_EQ(mivo_YonapiOpenEx(9, s.host()), 9);
    s.sim.onCommand("work").answer("").late(300);
    std::string ans = "unset";
    int ex = 1;
    // 19 bytes just hold this waiter's own answer, an empty text in 18 bytes of frame. The
    // handshake's ok arrives first with 20 bytes, which for this buffer looks like a cut packet.
    std::thread t([&] { ex = ask(9, "work", &ans, kLong, 19, true); });
    ASSERT_TRUE(s.sim.waitForCommand("work"));
    EXPECT_EQ(yonapi_send_type(9), 0);  // its 20-byte answer does not fit 19
    t.join();
    // ask empties ans on failure too, so this result, not the empty text, shows that the answer
    // came.
    EXPECT_EQ(ex, 0);
    EXPECT_EQ(ans, "");
}

TEST(Yonapi, ReadWriteChannelConnectsAndDisconnects)
{
    Sim s(10, "127.0.0.11");
    s.sim.onCommand("hold").answer("held");
    ASSERT_EQ(mivo_YonapiOpenEx(10, s.host()), 10);
    EXPECT_EQ(s.sim.connectedPeers(), 1u);
    std::string ans;
    EXPECT_EQ(ask(10, "hold", &ans, kLong, 1024, true), 0);
    EXPECT_EQ(ans, "held");
    // The read-only port is not part of this channel.
    EXPECT_EQ(ask(10, "hold", &ans), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_YonapiOpen(10, s.host()), MIVO_E_ALREADY_OPEN);
    // Both kinds of open use the same row, so a row taken by one is refused to the other as well.
    EXPECT_EQ(mivo_YonapiOpenEx(10, s.host()), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(mivo_YonapiCloseEx(10), 0);
    ASSERT_TRUE(s.sim.waitForCommand("disconnect"));
    EXPECT_TRUE(dll_SockCtrl.is_empty(10));
    EXPECT_EQ(mivo_YonapiCloseEx(10), MIVO_E_SOCKET);
}

TEST(Yonapi, RefusedConnectLeavesTheRowFree)
{
    struct Case {
        const char* answer;
        int want;
    } cases[] = {{"disable", MIVO_E_OPTION}, {"busy", MIVO_E_CONNECT}};
    // A row left taken after a refused connect would make the next open fail with
    // MIVO_E_ALREADY_OPEN. Each round and the time-out case below therefore rely on number 11
    // being free again.
    for (const Case& c : cases) {
        Sim s(11, "127.0.0.12");
        s.sim.setConnectAnswer(c.answer);
        EXPECT_EQ(mivo_YonapiOpenEx(11, s.host()), c.want) << c.answer;
        EXPECT_TRUE(dll_SockCtrl.is_empty(11)) << c.answer;
    }
    // No controller there at all: the handshake times out.
    Sim s(11, "127.0.0.12");
    s.sim.onCommand("connect").never();
    EXPECT_EQ(mivo_YonapiOpenEx(11, s.host()), MIVO_E_TIMEOUT);
    EXPECT_TRUE(dll_SockCtrl.is_empty(11));
}

TEST(Yonapi, ApplicationHandshakesSendTypeAndParameter)
{
    Sim s(12, "127.0.0.13");
    ASSERT_EQ(mivo_YonapiOpenEx(12, s.host()), 12);
    EXPECT_EQ(yonapi_send_type(12), 0);
    EXPECT_EQ(yonapi_send_param(12, "robot-cell-7"), 0);
    EXPECT_EQ(s.sim.appParam(), std::optional<std::string>("robot-cell-7"));
    EXPECT_EQ(yonapi_send_param(12, nullptr), MIVO_E_NOVALUE);

    // Refusal of the type gives MIVO_E_CONNECT, refusal of the parameter MIVO_E_OPTION. The type's
    // answer is set back to ok first, so that the second error can come only from the parameter.
    s.sim.setAppAnswer("no");
    EXPECT_EQ(yonapi_send_type(12), MIVO_E_CONNECT);
    s.sim.setAppAnswer("ok");
    s.sim.setParamAnswer("no");
    EXPECT_EQ(yonapi_send_type(12), 0);
    EXPECT_EQ(yonapi_send_param(12, "x"), MIVO_E_OPTION);
    EXPECT_EQ(yonapi_connect(16), MIVO_E_BADARGS);
    EXPECT_EQ(yonapi_disconnect(16), MIVO_E_BADARGS);
}

TEST(Yonapi, LoopBackTestLeavesRowZeroFree)
{
    Sim s(0, "127.0.0.14");
    s.sim.onCommand("ping").answer("pong");
    char ping[] = "ping";
    char rcv[64];
    // The port given picks the channel, and the read/write one ends with a disconnect, which is
    // awaited after the loop. Both borrow row 0 for the exchange and must give it back.
    for (int port : {YONAPI_RO_PORT[0], YONAPI_RW_PORT[0]}) {
        // Cleared so that the answer of the first round cannot pass for that of the second.
        memset(rcv, 0, sizeof rcv);
        EXPECT_EQ(mivo_YonapiTest(s.host(), port, ping, rcv, sizeof rcv, kLong), 0);
        EXPECT_STREQ(rcv, "pong");
        EXPECT_TRUE(dll_SockCtrl.is_empty(0));
    }
    ASSERT_TRUE(s.sim.waitForCommand("disconnect"));
    EXPECT_EQ(mivo_YonapiTest(s.host(), 1, ping, rcv, sizeof rcv, kLong), MIVO_E_INTERNAL);
    EXPECT_TRUE(dll_SockCtrl.is_empty(0));

    // Because the test call borrows row 0, it is refused while controller 0 is open. The open
    // connection is left alone, and its close still succeeds.
    ASSERT_EQ(mivo_YonapiOpen(0, s.host()), 0);
    EXPECT_EQ(mivo_YonapiTest(s.host(), YONAPI_RO_PORT[0], ping, rcv, sizeof rcv, kLong),
              MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(mivo_YonapiClose(0), 0);
}

// Sixteen controllers, each on its own address with its own standalone
// channel, queried at the same time.
TEST(Yonapi, SixteenControllersAnswerAtOnce)
{
    std::vector<std::unique_ptr<Sim>> sims;
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        sims.emplace_back(new Sim(c, "127.0.0." + std::to_string(c + 1)));
        sims.back()->sim.onCommand("who").answer("controller " + std::to_string(c));
    }
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c)
        ASSERT_EQ(mivo_YonapiOpen(c, sims[c]->host()), c);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        // c is copied, since the loop changes it while the threads run. Each answer names its
        // controller, so one delivered to the wrong waiter is not counted; with all of them right
        // the count is 5 * 16 = 80.
        threads.emplace_back([c, &good] {
            for (int i = 0; i < 5; ++i) {
                std::string ans;
                if (ask(c, "who", &ans) == 0 && ans == "controller " + std::to_string(c))
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 5 * MIVO_MAX_CONTROLLER);
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c)
        EXPECT_EQ(mivo_YonapiClose(c), 0);
}

TEST(Yonapi, KeepAliveSendsEnqToEveryOpenControllerOnceASecond)
{
    Sim a(1, "127.0.0.21");
    Sim b(2, "127.0.0.22");
    Sim ro(3, "127.0.0.23");
    ASSERT_EQ(mivo_YonapiOpenEx(1, a.host()), 1);
    ASSERT_EQ(mivo_YonapiOpenEx(2, b.host()), 2);
    ASSERT_EQ(mivo_YonapiOpen(3, ro.host()), 3);  // no read/write socket: visited in vain
    b.sim.onCommand("enq").never();               // a silent controller costs only its pass
    yonapi_watchdog_start();
    yonapi_watchdog_start();  // one thread only
    // b never answers, so each visit to it runs into its time-out. That a and b both reach three
    // shows that the passes go on regardless.
    ASSERT_TRUE(a.sim.waitForCommandCount("enq", 3));
    ASSERT_TRUE(b.sim.waitForCommandCount("enq", 3));
    // Stopped before the records are read, so that no further enq slips in between them and the
    // count expected after the restart.
    yonapi_watchdog_stop();

    const auto recs = a.sim.records(Channel::CmdRw);
    std::vector<mivosim::Clock::time_point> at;
    for (const auto& r : recs)
        if (r.text == "enq")
            at.push_back(r.at);
    ASSERT_GE(at.size(), 3u);
    // 900 instead of 1000 ms leaves room for small shifts in the recorded times. There is only a
    // lower bound, because b's time-outs and a slow machine may stretch the gap, while a second
    // watchdog thread would show as gaps well under a second.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], std::chrono::milliseconds(900)) << i;
    EXPECT_EQ(ro.sim.records(Channel::CmdRw).size(), 0u);
    EXPECT_EQ(ro.sim.records(Channel::CmdRo).size(), 0u);

    // Stopped between exchanges: no kind-6 lock is left held.
    for (int c : {1, 2}) {
        // A separate thread tries the lock: if the mutex were recursive and held by the test's own
        // thread, trying it there would succeed and hide that.
        std::thread t([c] {
            EXPECT_EQ(pthread_mutex_trylock(&dll_ApiMutex[c][API_KIND_RW]), 0);
            pthread_mutex_unlock(&dll_ApiMutex[c][API_KIND_RW]);
        });
        t.join();
    }
    yonapi_watchdog_stop();   // stopping twice is harmless
    yonapi_watchdog_start();  // and it can run again
    ASSERT_TRUE(a.sim.waitForCommandCount("enq", at.size() + 1));
}

TEST(AbandonedNumbers, EachAddIsFoundUntilItsRemoval)
{
    CSeqnoList list;
    EXPECT_EQ(list.chk_node(5), 0);
    EXPECT_EQ(list.add_node(5), 5);
    // The list holds one entry for each add, so a number added twice has to be removed twice;
    // chk_node says only whether at least one is there.
    EXPECT_EQ(list.add_node(5), 5);
    EXPECT_EQ(list.add_node(-9), -9);
    EXPECT_EQ(list.chk_node(5), 1);
    EXPECT_EQ(list.del_node(5), 1);
    EXPECT_EQ(list.chk_node(5), 1);  // the second entry
    EXPECT_EQ(list.del_node(5), 1);
    EXPECT_EQ(list.del_node(5), 0);
    EXPECT_EQ(list.del_node(-9), 1);
    for (int i = 0; i < SEQNO_LIST_MAX; ++i)
        ASSERT_EQ(list.add_node(i), i);
    // add_node returns its argument also when it records nothing, so the return value does not
    // tell a caller that the list is full.
    EXPECT_EQ(list.add_node(-1), -1);  // full: nothing recorded
    EXPECT_EQ(list.chk_node(SEQNO_LIST_MAX - 1), 1);
}

// Many waiters race for one late answer: exactly one takes it off the list.
TEST(AbandonedNumbers, OnlyOneWaiterRemovesANumber)
{
    CSeqnoList list;
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(list.add_node(round), round);
        std::atomic<int> taken{0};
        std::vector<std::thread> ts;
        // del_node returns 1 to the caller that removed the entry and 0 to the others, so the sum
        // must be 1. If looking up and removing were separate steps, two waiters could both claim
        // the same answer.
        for (int i = 0; i < 4; ++i)
            ts.emplace_back([&] { taken += list.del_node(round); });
        for (auto& t : ts)
            t.join();
        EXPECT_EQ(taken.load(), 1);
    }
}

// An abandoned number is forgotten once it is more than ten seconds old.
TEST(AbandonedNumbers, ExpireAfterTenSeconds)
{
    CSeqnoList list;
    ASSERT_EQ(list.add_node(77), 77);
    // Read after the add, so the span measured is slightly shorter than the entry's age; the bound
    // of 9 seconds leaves room for that.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(mivotest::wait_until(
        [&] {
            list.add_node(-2);  // expiry runs inside add_node
            // Takes the helper entry away again, as ten seconds of polling could otherwise fill
            // the list.
            list.del_node(-2);
            return list.chk_node(77) == 0;
        },
        std::chrono::milliseconds(30000)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
}

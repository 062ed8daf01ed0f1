// Data buffers against the simulated controller on the read/write port:
// request texts, busy and empty repetitions, time-outs, refusals and the
// bounds on what the controller announces.
#include <limits.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "vocab_sim.h"

namespace
{

using vocabtest::kCont;
using vocabtest::VocabSimRw;
using Clock = std::chrono::steady_clock;

// Runs the buffer calls against a model whose buffers the tests edit: fromApp holds what was sent
// and keeps the buffer busy while set, forApp holds what a receive takes. Other answers are
// scripted, with onNextCommand for one request and onCommand as a standing answer.
class Buffers : public VocabSimRw
{
protected:
    size_t sends(const std::string& text) const { return sim.commandCount(text); }

    // Sends one request that is answered, so that once it is recorded nothing
    // sent before it can still be on its way; true when it is the only one.
    bool onlyRequestAfterRefusals()
    {
        if (mivo_BufferEmpty(kCont, 0) != 1 || !sim.waitForCommand("empty 0"))
            return false;
        size_t requests = 0;
        // The connect and enq records are left out; the "empty 0" request is the one allowed. Use
        // this before the test makes other calls that send, since theirs would be counted too.
        for (const mivosim::Record& r : sim.records(mivosim::Channel::CmdRw))
            requests += r.decoded && r.text != "connect" && r.text != "enq";
        return requests == 1;
    }
};

TEST_F(Buffers, EachSendWritesItsValuesIntoOneCommand)
{
    const float f[] = {1.5f, -2.0f};
    // The text is verb, buffer, code, count, the values and a closing 16. Each send below takes
    // another buffer, because one with fromApp still set answers busy.
    ASSERT_EQ(mivo_BufferSendF(kCont, 1, 7, f, 2, 1000), 0);
    EXPECT_EQ(lastCommand(), "sendf 1 7 2 1.500000 -2.000000 16");
    EXPECT_EQ(*model.snapshot().buffers[1].fromApp, "7 2 1.500000 -2.000000");

    const short w[] = {-3, 32767};
    ASSERT_EQ(mivo_BufferSendW(kCont, 2, -1, w, 2, 1000), 0);
    EXPECT_EQ(lastCommand(), "sendw 2 -1 2 -3 32767 16");

    ASSERT_EQ(mivo_BufferSendB(kCont, 0, 5, "abc", 3, 1000), 0);
    EXPECT_EQ(lastCommand(), "sendb 0 5 3 abc 16");

    // A null array is accepted with a count of 0; with a count of 1 it is refused as a bad
    // argument.
    ASSERT_EQ(mivo_BufferSendW(kCont, 3, 9, nullptr, 0, 1000), 0);
    EXPECT_EQ(lastCommand(), "sendw 3 9 0 16");
}

// Numbers whose 2 x n + 1 does not fit an int are refused like 8; a negative
// one passes and is sent unchanged.
TEST_F(Buffers, LargeBufferNumbersAreRefusedWithoutOverflow)
{
    const float f[] = {1.0f};
    short code;
    float out[32];
    int num;
    // 2 x 1073741823 + 1 is 2147483647, the largest 32-bit int; the next number up would overflow.
    for (int n : {8, 1073741823, 1073741824, INT_MAX}) {
        EXPECT_EQ(mivo_BufferSendF(kCont, n, 0, f, 1, 0), MIVO_E_BUFNO) << n;
        EXPECT_EQ(mivo_BufferRecvF(kCont, n, &code, out, &num, 0), MIVO_E_BUFNO) << n;
        EXPECT_EQ(mivo_BufferBusy(kCont, n), MIVO_E_BUFNO) << n;
    }
    EXPECT_TRUE(onlyRequestAfterRefusals());
    EXPECT_EQ(mivo_BufferBusy(kCont, INT_MIN), 0);
    EXPECT_TRUE(sim.waitForCommand("busy -2147483648"));
}

TEST_F(Buffers, RefusedBeforeAnythingIsSent)
{
    // Both arrays are longer than the limits of 32 and 256, so the counts 33 and 257 still
    // describe real memory.
    const float f[33] = {0};
    const char bytes[258] = {0};
    const char with_zero[] = {'a', '\0', 'c'};
    EXPECT_EQ(mivo_BufferSendF(kCont, 8, 0, f, 1, 0), MIVO_E_BUFNO);
    EXPECT_EQ(mivo_BufferSendF(kCont, 0, 0, f, 33, 0), MIVO_E_BUFCOUNT);
    EXPECT_EQ(mivo_BufferSendF(kCont, 0, 0, f, -1, 0), MIVO_E_BUFCOUNT);
    EXPECT_EQ(mivo_BufferSendB(kCont, 0, 0, bytes, 257, 0), MIVO_E_BUFCOUNT);
    // A zero byte cannot travel in the text; the array is refused, not cut.
    EXPECT_EQ(mivo_BufferSendB(kCont, 0, 5, with_zero, 3, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_BufferSendF(kCont, 0, 0, nullptr, 1, 0), MIVO_E_BADARGS);
    // 32 floats of large magnitude do not fit one packet.
    float big[32];
    // Printed with six decimals, -3.0e37 takes 46 characters: the sign, 38 digits, the point and
    // the decimals. With a blank each, 32 of them make 1504, so the call is refused although a
    // count of 32 is allowed.
    for (float& v : big)
        v = -3.0e37f;
    EXPECT_EQ(mivo_BufferSendF(kCont, 0, 0, big, 32, 0), MIVO_E_BUFCOUNT);
    short code;
    float out[32];
    int num;
    EXPECT_EQ(mivo_BufferRecvF(kCont, 8, &code, out, &num, 0), MIVO_E_BUFNO);
    EXPECT_EQ(mivo_BufferBusy(kCont, 8), MIVO_E_BUFNO);
    EXPECT_EQ(mivo_BufferEmpty(16, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_BufferSendF(16, 0, 0, f, 1, 0), MIVO_E_BADARGS);
    EXPECT_TRUE(onlyRequestAfterRefusals());
}

TEST_F(Buffers, BusyAnswersAreRetriedUntilAccepted)
{
    // Two busy answers, then acceptance: three sends, with a pause after each of the first two.
    // The time is checked as a lower bound, since a slow machine may take longer.
    edit([](mivosim::ModelState& s) { s.buffers[4].busyAnswers = 2; });
    const float f[] = {0.25f};
    const auto start = Clock::now();
    ASSERT_EQ(mivo_BufferSendF(kCont, 4, 1, f, 1, 5000), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));  // two pauses of 50 ms
    EXPECT_EQ(sends("sendf 4 1 1 0.250000 16"), 3u);
}

TEST_F(Buffers, TimeOutOfZeroGivesUpAtFirstBusyAnswer)
{
    edit([](mivosim::ModelState& s) { s.buffers[0].busyAnswers = 1; });
    EXPECT_EQ(mivo_BufferSendB(kCont, 0, 1, "x", 1, 0), MIVO_E_BUF_TIMEOUT);
    EXPECT_EQ(sends("sendb 0 1 1 x 16"), 1u);

    // Nothing is waiting in buffer 0, and an empty receive follows the same rule as a busy send:
    // one request, then the time-out, with num left at -1.
    short code = 0;
    short w[32];
    int num = -1;
    EXPECT_EQ(mivo_BufferRecvW(kCont, 0, &code, w, &num, 0), MIVO_E_BUF_TIMEOUT);
    EXPECT_EQ(sends("recvw 0 16"), 1u);
    EXPECT_EQ(num, -1);
}

TEST_F(Buffers, StaysBusyUntilTheCallersTimeOut)
{
    // Nothing clears fromApp here, so the time-out has to end the call. With pauses of 50 ms, 120
    // ms leave room for a second send; the exact number depends on timing.
    edit([](mivosim::ModelState& s) { s.buffers[2].fromApp = "held"; });
    const short w[] = {1};
    EXPECT_EQ(mivo_BufferSendW(kCont, 2, 1, w, 1, 120), MIVO_E_BUF_TIMEOUT);
    EXPECT_GE(sends("sendw 2 1 1 1 16"), 2u);
}

TEST_F(Buffers, RefusalsAndMalformedAnswersGiveTheirCodes)
{
    edit([](mivosim::ModelState& s) {
        s.buffers[1].refuseSend = true;
        s.buffers[1].refuseRecv = true;
    });
    const float f[] = {1};
    // Under a time-out of -1 a busy or empty answer is repeated, so returning after this one shows
    // that a refusal is final.
    EXPECT_EQ(mivo_BufferSendF(kCont, 1, 0, f, 1, -1), MIVO_E_BUFSEND_REFUSED);
    char b[256];
    short code;
    int num;
    EXPECT_EQ(mivo_BufferRecvB(kCont, 1, &code, b, &num, -1), MIVO_E_BUFRECV_REFUSED);

    sim.onNextCommand("sendf 0 0 1 1.000000 16").answer("&SENDW=0&");
    EXPECT_EQ(mivo_BufferSendF(kCont, 0, 0, f, 1, -1), MIVO_E_INTERNAL);
    sim.onNextCommand("peekb 0 16").answer("no equals sign");
    EXPECT_EQ(mivo_BufferPeekB(kCont, 0, &code, b, &num, -1), MIVO_E_INTERNAL);
    sim.onNextCommand("peekb 0 16").answer("&PEEKB=x&");
    EXPECT_EQ(mivo_BufferPeekB(kCont, 0, &code, b, &num, -1), MIVO_E_INTERNAL);
    // Code and count with no value after them are malformed; a code alone, as in "&RECVW=3&",
    // means that nothing is there.
    sim.onNextCommand("peekb 0 16").answer("&PEEKB=3,1&");
    EXPECT_EQ(mivo_BufferPeekB(kCont, 0, &code, b, &num, -1), MIVO_E_INTERNAL);
}

TEST_F(Buffers, PeekLeavesTheValuesAndReceiveTakesThem)
{
    edit([](mivosim::ModelState& s) { s.buffers[5].forApp = "3,2,0.5,1.25"; });
    short code = 0;
    float f[32] = {0};
    int num = 0;
    ASSERT_EQ(mivo_BufferPeekF(kCont, 5, &code, f, &num, 1000), 0);
    EXPECT_EQ(lastCommand(), "peekf 5 16");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(num, 2);
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    EXPECT_FLOAT_EQ(f[1], 1.25f);
    EXPECT_TRUE(model.snapshot().buffers[5].forApp.has_value());
    // Cleared so the second read cannot pass on what the peek left.
    memset(f, 0, sizeof f);
    ASSERT_EQ(mivo_BufferRecvF(kCont, 5, &code, f, &num, 1000), 0);
    EXPECT_FLOAT_EQ(f[1], 1.25f);
    EXPECT_FALSE(model.snapshot().buffers[5].forApp.has_value());

    // A count of 0 is a successful receive, unlike a missing count.
    sim.onNextCommand("recvw 0 16").answer("&RECVW=3,0&");
    short w[32];
    num = -1;
    ASSERT_EQ(mivo_BufferRecvW(kCont, 0, &code, w, &num, 1000), 0);
    EXPECT_EQ(num, 0);

    sim.onNextCommand("recvw 0 16").answer("&RECVW=-4,3,1,-2,70000&");
    ASSERT_EQ(mivo_BufferRecvW(kCont, 0, &code, w, &num, 1000), 0);
    EXPECT_EQ(code, -4);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(w[1], -2);
    // With a 16-bit short, 70000 is cut to 70000 - 65536 = 4464.
    EXPECT_EQ(w[2], static_cast<short>(70000));

    char b[256];
    memset(b, 'z', sizeof b);
    // The count, not a delimiter, ends the bytes: the four after "1,4," are "a,b&", comma and
    // delimiter included.
    sim.onNextCommand("recvb 0 16").answer("&RECVB=1,4,a,b&&");
    ASSERT_EQ(mivo_BufferRecvB(kCont, 0, &code, b, &num, 1000), 0);
    EXPECT_EQ(std::string(b, 4), "a,b&");
    EXPECT_EQ(b[4], 'z');
    // Five bytes are announced and three follow, the closing delimiter among them; the rest is
    // filled with zeros. A short byte list is thus no error, while a short list of floats is.
    sim.onNextCommand("recvb 0 16").answer("&RECVB=1,5,ab&");
    ASSERT_EQ(mivo_BufferRecvB(kCont, 0, &code, b, &num, 1000), 0);
    EXPECT_EQ(std::string(b, 5), std::string("ab&\0\0", 5));
}

TEST_F(Buffers, ReceiveBoundsWhatTheControllerAnnounces)
{
    short code = 0;
    float f[33];
    // Guard behind the 32 floats a receive may write; an announced count of 33 must not reach it.
    f[32] = 42.0f;
    int num = 0;
    // A list shorter than announced is an error; *num says what was read.
    sim.onNextCommand("recvf 0 16").answer("&RECVF=3,3,0.5,1.25&");
    EXPECT_EQ(mivo_BufferRecvF(kCont, 0, &code, f, &num, 1000), MIVO_E_INTERNAL);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(num, 2);
    EXPECT_FLOAT_EQ(f[1], 1.25f);

    std::string many = "&RECVF=1,33";
    for (int k = 0; k < 33; ++k)
        many += ",1";
    sim.onNextCommand("recvf 0 16").answer(many + "&");
    EXPECT_EQ(mivo_BufferRecvF(kCont, 0, &code, f, &num, 1000), MIVO_E_BUFCOUNT);
    EXPECT_EQ(f[32], 42.0f);

    char b[257];
    b[256] = 'k';
    sim.onNextCommand("recvb 0 16").answer("&RECVB=1,257," + std::string(257, 'q') + "&");
    EXPECT_EQ(mivo_BufferRecvB(kCont, 0, &code, b, &num, 1000), MIVO_E_BUFCOUNT);
    EXPECT_EQ(b[256], 'k');
    sim.onNextCommand("recvb 0 16").answer("&RECVB=1,-2,&");
    EXPECT_EQ(mivo_BufferRecvB(kCont, 0, &code, b, &num, 1000), MIVO_E_BUFCOUNT);
}

TEST_F(Buffers, NothingThereIsRepeatedUntilTheTimeOut)
{
    // A standing answer with a code and no count, which the receive takes for an empty buffer and
    // asks again.
    sim.onCommand("recvw 1 16").answer("&RECVW=3&");
    short code;
    short w[32];
    int num;
    EXPECT_EQ(mivo_BufferRecvW(kCont, 1, &code, w, &num, 120), MIVO_E_BUF_TIMEOUT);
    EXPECT_GE(sends("recvw 1 16"), 2u);
}

TEST_F(Buffers, WaitingReceiveLeavesThePortFreeBetweenExchanges)
{
    // Starts at 1, so the final 0 must come from the call. The other outputs are plain variables
    // and are read only after the join.
    std::atomic<int> result{1};
    short code = 0;
    float f[32];
    int num = 0;
    std::thread waiter([&] { result = mivo_BufferRecvF(kCont, 6, &code, f, &num, -1); });
    // EXPECT and not ASSERT while the thread runs: a failed ASSERT would leave the function, and
    // destroying a joinable thread ends the process.
    EXPECT_TRUE(mivotest::wait_until([&] { return sends("recvf 6 16") >= 2; }));
    // Other requests on the read/write port go through while it waits.
    EXPECT_EQ(mivo_BufferEmpty(kCont, 6), 1);
    EXPECT_EQ(mivo_BufferBusy(kCont, 6), 0);
    // These values end the wait, so they must be set before the join, which would otherwise block
    // on the repeating receive.
    edit([](mivosim::ModelState& s) { s.buffers[6].forApp = "8,1,2.5"; });
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(num, 1);
    EXPECT_FLOAT_EQ(f[0], 2.5f);
}

TEST_F(Buffers, TransportFailureEndsTheRepetitions)
{
    dll_YonApiTmoMsec[kCont] = 1000;
    // The first request gets a busy answer, the repeat none. That exchange then runs into
    // dll_YonApiTmoMsec, and the caller's -1 does not keep the call going: two sends in all.
    sim.onCommand("sendw 0 1 0 16").never();
    sim.onNextCommand("sendw 0 1 0 16").answer("&SENDW=1&");
    EXPECT_EQ(mivo_BufferSendW(kCont, 0, 1, nullptr, 0, -1), MIVO_E_TIMEOUT);
    EXPECT_EQ(sends("sendw 0 1 0 16"), 2u);
}

TEST_F(Buffers, BusyAndEmptyCompareTheWholeAnswer)
{
    sim.onNextCommand("busy 3").answer("&BUSY&");
    EXPECT_EQ(mivo_BufferBusy(kCont, 3), 1);
    // One delimiter more is no longer the busy answer, so it counts as not busy.
    sim.onNextCommand("busy 3").answer("&BUSY&&");
    EXPECT_EQ(mivo_BufferBusy(kCont, 3), 0);
    EXPECT_EQ(mivo_BufferEmpty(kCont, 3), 1);
    // Announcing zero values still makes the buffer not empty.
    edit([](mivosim::ModelState& s) { s.buffers[3].forApp = "1,0"; });
    EXPECT_EQ(mivo_BufferEmpty(kCont, 3), 0);
    EXPECT_EQ(mivo_BufferBusy(kCont, -1), 0);  // a negative number passes and is sent
    EXPECT_EQ(lastCommand(), "busy -1");
}

}  // namespace

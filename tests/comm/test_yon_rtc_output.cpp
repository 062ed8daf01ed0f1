// Compensation and control output against the simulated controller: what
// priming stores, the exact cyclic request each send call puts on the wire,
// and every refusal that must keep the wire quiet.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "comm/yon_rtc_internal.h"
#include "rtout_fixture.h"

using rtouttest::le16;
using rtouttest::lef;
using rtouttest::RtOut;

namespace
{

// Builds one robot's section: four 16-bit words, with the error flag second and the axis count
// fourth, then one float per axis. For six axes that is 8 + 24 = 32 bytes; after the 22-byte head
// the flag stands at offset 24 and the first value at 30.
std::string rtc_section(int16_t err_flag, int axes, const float* comp)
{
    std::string s = le16(0) + le16(uint16_t(err_flag)) + le16(0) + le16(uint16_t(axes));
    for (int k = 0; k < axes; ++k)
        s += lef(comp[k]);
    return s;
}

// Fills enable and data with different runs, so swapped or shifted bytes show up: seed 5 starts
// them at 5 and 15. Two 16-bit words and twice 120 bytes make 244 bytes.
TMivoRtIoCtlDO io_block(uint16_t sync, uint16_t command, char seed)
{
    TMivoRtIoCtlDO b;
    b.sync = sync;
    b.command = command;
    for (int i = 0; i < 120; ++i) {
        b.enable[i] = char(seed + i);
        b.data[i] = char(seed * 3 + i);
    }
    return b;
}

// Takes the block's memory as it stands for the expected wire bytes, so the structure's layout is
// itself part of what the tests pin.
std::string bytes_of(const TMivoRtIoCtlDO& b)
{
    return std::string(reinterpret_cast<const char*>(&b), sizeof b);
}

TEST_F(RtOut, CompensationVectorGoesOnTheWireByteForByte)
{
    open_rt();
    float comp[18] = {};
    // Six different values with alternating signs, from 0.0005 to -0.003, so an exchanged axis or
    // a lost sign changes the bytes.
    for (int k = 0; k < 6; ++k)
        comp[k] = 0.0005f * float(k + 1) * (k % 2 ? -1.0f : 1.0f);
    int status[18];
    memset(status, 0x55, sizeof status);

    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, comp, status, 0x1234), 0);

    // 54 = 22 bytes of head + 32 bytes for one robot with six axes.
    const std::string expect = head(54, 0x1234, 0x1) + rtc_section(0, 6, comp);
    EXPECT_EQ(request(1), expect);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(status[k], 0) << k;
    float back[18] = {};
    ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
    EXPECT_EQ(memcmp(back, comp, 6 * sizeof(float)), 0);

    // Each send call is one request, carrying what was primed last.
    ASSERT_EQ(mivo_SendRtcCompData(kCont, 0x1235), 0);
    EXPECT_EQ(request(2), head(54, 0x1235, 0x1) + rtc_section(0, 6, comp));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(RtOut, LimitCheckRefusesAStepLargerThanOneCycleAllows)
{
    open_rt();
    float limit[18];
    ASSERT_EQ(mivo_GetRtcCompLimit(kCont, 0, limit), 0);
    ASSERT_GT(limit[0], 0.0f);

    float big[18] = {};
    // Counted from the stored vector, here zero, the step is 1.5 times the limit; no joint bound
    // is reached, so bit 4 stands alone.
    big[0] = limit[0] * 1.5f;
    int status[18];
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, big, status), MIVO_E_RTC_LIMIT);
    EXPECT_EQ(status[0], 4);
    for (int k = 1; k < 6; ++k)
        EXPECT_EQ(status[k], 0) << k;
    // Refused: nothing stored and nothing sent.
    EXPECT_EQ(mivo_SetRtcCompData(kCont, 0, big, status, 1), MIVO_E_RTC_LIMIT);
    float back[18];
    ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(block()->dll_send_rtc[0].comp[0], 0.0f);

    // Mode 1 checks and fills status only.
    float half[18] = {};
    half[0] = limit[0] * 0.5f;
    EXPECT_EQ(mivo_PrimeRtcCompDataCommon(kCont, 0, half, status, 1), 0);
    ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
    EXPECT_EQ(back[0], 0.0f);

    // Two steps of one cycle each reach what one step may not.
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, half, status, 2), 0);
    // The stored vector is now half the limit, so going on to the full limit is again a step of
    // one half.
    half[0] = limit[0] * 1.0f;
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, half, status, 3), 0);
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(request(2).substr(30, 4), lef(limit[0]));
}

// A non-finite value is refused: nothing stored, nothing sent, and the
// vector before it stays the reference of the step check.
TEST_F(RtOut, NonFiniteVectorIsRefusedAndLeavesTheStepCheckInPlace)
{
    open_rt();
    float limit[18];
    ASSERT_EQ(mivo_GetRtcCompLimit(kCont, 0, limit), 0);
    float good[18] = {};
    good[2] = limit[2] * 0.5f;
    int status[18];
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, good, status, 1), 0);
    for (float v : {NAN, INFINITY, -INFINITY}) {
        for (int axis : {0, 2, 5}) {
            float comp[18];
            memcpy(comp, good, sizeof comp);
            comp[axis] = v;
            EXPECT_EQ(mivo_SetRtcCompData(kCont, 0, comp, status, 2), MIVO_E_BADARGS)
                << v << " on axis " << axis;
        }
    }
    float back[18];
    ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
    EXPECT_EQ(memcmp(back, good, 6 * sizeof(float)), 0);
    EXPECT_EQ(memcmp(block()->dll_send_rtc[0].comp, good, 6 * sizeof(float)), 0);

    // The step check still holds against the last good vector.
    float jump[18];
    memcpy(jump, good, sizeof jump);
    // A NaN in the stored vector would turn each later difference on that axis into NaN, for which
    // a greater-than test is false. The refusal of 100.0 shows that the step is still counted from
    // the good vector.
    jump[2] = 100.0f;
    EXPECT_EQ(mivo_SetRtcCompData(kCont, 0, jump, status, 3), MIVO_E_RTC_LIMIT);
    // Only bit 4 is tested, because 100.0 may break a joint bound on the same axis as well.
    EXPECT_NE(status[2] & 4, 0);
    // Only the first and the next good vector reach the wire.
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, good, status, 4), 0);
    ASSERT_FALSE(request(2).empty());
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].seq, 1);
    EXPECT_EQ(reqs[1].seq, 4);
}

TEST_F(RtOut, ControlKindsTheControllerDoesNotAcceptAreRefused)
{
    // The controller does not answer the question: it accepts compensation only.
    open_rt();
    TMivoRtIoCtlDO blk = io_block(0, 1, 1);
    struct Case {
        unsigned short kind;
        int result;
    };
    // Each bit of kind asks for one part, such as 0x1 for the compensation, 0x2 for the DO block
    // and 0x4 for the DI block. 0x3 includes the accepted compensation and is refused all the
    // same: one bit the controller does not take is enough.
    const Case cases[] = {{0x2, MIVO_E_RT_CTL_KIND},
                          {0x4, MIVO_E_RT_CTL_KIND},
                          {0x8, MIVO_E_RT_CTL_KIND},
                          {0x3, MIVO_E_RT_CTL_KIND},
                          {0x10, MIVO_E_RT_CTL_KIND}};
    for (const Case& cs : cases)
        EXPECT_EQ(mivo_SendRtCtlData(kCont, 9, cs.kind), cs.result) << cs.kind;
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, &blk, nullptr, nullptr), MIVO_E_RT_CTL_KIND);
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, nullptr, &blk, nullptr), MIVO_E_RT_CTL_KIND);
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, nullptr, nullptr, &blk), MIVO_E_RT_CTL_KIND);

    // Nor compensation, once the controller's accepted kinds say so.
    const unsigned short accepted = dll_RtCyclicCtlYon[kCont];
    // Written straight into the library's table and put back afterwards, as the send further down
    // needs compensation accepted again.
    dll_RtCyclicCtlYon[kCont] = 0;
    float comp[18] = {};
    int status[18];
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), MIVO_E_RT_CTL_KIND);
    EXPECT_EQ(mivo_SetRtcCompData(kCont, 0, comp, status, 9), MIVO_E_RT_CTL_KIND);
    dll_RtCyclicCtlYon[kCont] = accepted;

    // A good request serves as a marker: once it has arrived and is the only one, the refused
    // calls before it have sent nothing.
    ASSERT_EQ(mivo_SendRtcCompData(kCont, 10), 0);
    ASSERT_TRUE(c.sim.waitForRtRequests(1));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].seq, 10);
}

TEST_F(RtOut, SignalBlocksGoOutAsPrimedAndSyncNeedsCompensation)
{
    // 15 has the four lowest bits set, which covers the 0x7 used below. It has to be given before
    // open_rt(), because the library asks for the accepted kinds during the open.
    accept_control("15");
    open_rt();
    const TMivoRtIoCtlDO dout = io_block(1, 0x11, 5);
    const TMivoRtIoCtlDO din = io_block(0, 0x22, 9);
    TMivoRtIoCtlDO in[2] = {dout, din};
    ASSERT_EQ(mivo_PrimeRtIoData(kCont, &in[0], &in[1], nullptr), 0);

    // The DO block is meant to act with the compensation.
    EXPECT_EQ(mivo_SendRtCtlData(kCont, 20, 0x2), MIVO_E_RT_IO_SYNC);
    // The DI block has sync 0, but the primed DO block with sync 1 is enough to refuse a request
    // without compensation, even one that does not ask for DO.
    EXPECT_EQ(mivo_SendRtCtlData(kCont, 20, 0x4), MIVO_E_RT_IO_SYNC);
    ASSERT_EQ(mivo_SendRtCtlData(kCont, 21, 0x7), 0);
    const float zero[18] = {};
    // 22 + 32 + 2 * 244 = 542 bytes: compensation first, then DO, then DI. No vector was primed,
    // so the compensation is all zero.
    EXPECT_EQ(request(1), head(22 + 32 + 2 * 244, 21, 0x7) + rtc_section(0, 6, zero) +
                              bytes_of(dout) + bytes_of(din));

    const TMivoRtIoCtlDO plain = io_block(0, 0x33, 7);
    in[0] = plain;
    // The new DO block has sync 0 and replaces the one before, so signals may now go without
    // compensation.
    ASSERT_EQ(mivo_PrimeRtIoData(kCont, &in[0], nullptr, nullptr), 0);
    ASSERT_EQ(mivo_SendRtCtlData(kCont, 22, 0x2), 0);
    EXPECT_EQ(request(2), head(22 + 244, 22, 0x2) + bytes_of(plain));

    TMivoRtIoCtlDO bad = io_block(2, 0, 1);
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, &in[0], nullptr, &bad), MIVO_E_BADARGS);
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(RtOut, RefusedSignalBlockLeavesTheEarlierOnesCopied)
{
    accept_control("3");  // compensation and DO, no DI
    open_rt();
    TMivoRtIoCtlDO dout = io_block(0, 0x44, 3);
    TMivoRtIoCtlDO din = io_block(0, 0x55, 4);
    // The blocks are handled in the order DO, DI, and the call stops at the refusal without taking
    // back what it copied. After an error a caller has to reckon with an earlier block being
    // primed already.
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, &dout, &din, nullptr), MIVO_E_RT_CTL_KIND);
    EXPECT_EQ(memcmp(&block()->dll_send_io_do, &dout, sizeof dout), 0);
    EXPECT_NE(memcmp(&block()->dll_send_io_di, &din, sizeof din), 0);
}

TEST_F(RtOut, ErrorFlagIsSentUntilAReplyReportsIt)
{
    open_rt();
    // A flag of 0 goes out as 0xFFFF, because a 0 on the wire stands for no flag, as in the last
    // request of this test.
    ASSERT_EQ(mivo_SetRtcErrorFlag(kCont, 0, 0, 30), 0);
    const float zero[18] = {};
    EXPECT_EQ(request(1), head(54, 30, 0x1) + rtc_section(int16_t(0xFFFF), 6, zero));

    ASSERT_EQ(mivo_SetRtcErrorFlag(kCont, 0, 5, 31), 0);
    EXPECT_EQ(request(2), head(54, 31, 0x1) + rtc_section(5, 6, zero));
    // Still set: the replies so far report no flag.
    ASSERT_TRUE(mivotest::wait_until([&] { return parsed(31); }));
    ASSERT_EQ(mivo_SendRtcCompData(kCont, 32), 0);
    EXPECT_EQ(request(3).substr(24, 2), le16(5));
    // The reply has to be parsed before the next send, since the replies decide whether that send
    // still carries the flag.
    ASSERT_TRUE(mivotest::wait_until([&] { return parsed(32); }));

    // The controller reports the flag: the next request goes without it.
    mivosim::Controller::RtRobot r;
    // The flag is the second word of the robot's data in the reply too, as it is in the request.
    r.rtc[1] = 5;
    c.sim.setRtRobots({r});
    ASSERT_EQ(mivo_SendRtcCompData(kCont, 33), 0);
    ASSERT_TRUE(mivotest::wait_until([&] { return parsed(33); }));
    int flag = 0;
    ASSERT_EQ(mivo_GetRtcErrorFlag(kCont, 0, &flag), 0);
    EXPECT_EQ(flag, 5);
    ASSERT_EQ(mivo_SendRtcCompData(kCont, 34), 0);
    EXPECT_EQ(request(5), head(54, 34, 0x1) + rtc_section(0, 6, zero));

    EXPECT_EQ(mivo_SetRtcErrorFlag(kCont, 1, 1, 35), MIVO_E_BADARGS);  // one robot
    EXPECT_EQ(mivo_SetRtcErrorFlag(kCont + 1, 0, 1, 35), MIVO_E_INTERNAL);
    EXPECT_EQ(requests().size(), 5u);
}

TEST_F(RtOut, JointMaskSelectsTheAxesStored)
{
    open_rt();
    float first[18] = {};
    for (int k = 0; k < 6; ++k)
        first[k] = 0.001f;
    int status[18];
    ASSERT_EQ(mivo_PrimeRtcCompData(kCont, 0, first, status), 0);

    ASSERT_EQ(mivo_SetRtcCompMask(kCont, 7, 0x0F), 0);
    EXPECT_EQ(rtc_JointMask, 0x0F);
    float second[18] = {};
    for (int k = 0; k < 6; ++k)
        second[k] = 0.002f;
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, second, status, 40), 0);
    // 0x0F covers axes 0 to 3, which take the new 0.002. Axes 4 and 5 keep 0.001 from the first
    // prime: a masked axis holds its old value and is not zeroed.
    const float expect[6] = {0.002f, 0.002f, 0.002f, 0.002f, 0.001f, 0.001f};
    EXPECT_EQ(request(1), head(54, 40, 0x1) + rtc_section(0, 6, expect));
    float back[18];
    ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
    EXPECT_EQ(memcmp(back, expect, sizeof expect), 0);
}

TEST_F(RtOut, OldVectorIsClearedOnlyWhileTheSwitchIsOff)
{
    open_rt();
    float comp[18] = {};
    comp[2] = 0.001f;
    int status[18];
    ASSERT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), 0);

    struct Case {
        uint16_t sw;
        int result;
        float kept;  // comp[2] afterwards
    };
    // The case that clears comes last, since the two before it expect 0.001 to be there still. A
    // switch word that is neither 0xAAAA nor 0x5555 counts as neither on nor off and has its own
    // result.
    const Case cases[] = {{0xAAAA, MIVO_E_RTC_SWITCH_ON, 0.001f},
                          {0x0000, MIVO_E_NOTSUPPORT, 0.001f},
                          {0x5555, 0, 0.0f}};
    uint16_t seq = 50;
    for (const Case& cs : cases) {
        mivosim::Controller::RtRobot r;
        r.rtc[0] = int16_t(cs.sw);
        c.sim.setRtRobots({r});
        // The library learns the switch word from a reply, so each case needs a fresh exchange
        // before the call.
        ASSERT_TRUE(refresh(seq++));
        EXPECT_EQ(mivo_OldCompClear(kCont, 0), cs.result) << std::hex << cs.sw;
        float back[18];
        ASSERT_EQ(mivo_GetRtcCompData(kCont, 0, back), 0);
        EXPECT_EQ(back[2], cs.kept) << std::hex << cs.sw;
    }
    EXPECT_EQ(mivo_OldCompClear(kCont, 8), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_OldCompClear(kCont + 1, 0), MIVO_E_INTERNAL);
}

TEST_F(RtOut, PrimingChecksItsArgumentsInOrder)
{
    float comp[18] = {};
    int status[18];
    // Before the open: no slot.
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_SendRtcCompData(kCont, 1), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_PrimeRtIoData(kCont, nullptr, nullptr, nullptr), MIVO_E_INTERNAL);
    open_rt();
    EXPECT_EQ(mivo_PrimeRtcCompData(16, 0, comp, status), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 8, comp, status), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 1, comp, status), MIVO_E_BADARGS);  // one robot
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, nullptr, status), 0);
    EXPECT_EQ(mivo_SetRtcCompDataEx(kCont, 0, nullptr, status, nullptr, nullptr, 1), 0);
    EXPECT_EQ(mivo_SendRtCtlData(16, 1, 0x1), MIVO_E_BADARGS);

    // A robot whose axis count in the block is out of range.
    block()->dll_send_rtc[0].axis_no = 19;
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), MIVO_E_INTERNAL);
    block()->dll_send_rtc[0].axis_no = 6;
    // Priming alone sends nothing, and the mivo_SetRtcCompDataEx call above, given no vector,
    // returned 0 without sending either. mivo_SetRtcCompData with a null vector differs: it does
    // send, which makes number 2 the first request.
    EXPECT_TRUE(requests().empty());

    // A NULL vector stores nothing, and the send still carries the old one.
    comp[0] = 0.001f;
    ASSERT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), 0);
    ASSERT_EQ(mivo_SetRtcCompData(kCont, 0, nullptr, status, 2), 0);
    EXPECT_EQ(request(1), head(54, 2, 0x1) + rtc_section(0, 6, comp));
}

}  // namespace

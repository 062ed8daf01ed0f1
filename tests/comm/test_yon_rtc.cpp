// Compensation set-up and limit check against the simulator: the limits
// derived from the arm information, the model table and the cycle time; the
// check of vectors against the reference angles of the last cyclic reply;
// the exempt series; the wrist coupling; and changing the settings.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "comm/yon_rtc_internal.h"
#include "open_fixture.h"

using mivotest::wait_until;
using opentest::OpenTest;

namespace
{

// Radians per degree; rotary limits and steps are expected in radians, so 180 degrees per second
// becomes 3.14159.
const float kDeg = 0.017453292f;

// Pins joint 0 at -3 to 3. The references 3.01 and 3.05 used further down lie just inside and just
// outside the widened bound of 3.0174533.
mivosim::ModelRobot robot(const std::string& name)
{
    mivosim::ModelRobot r = mivosim::sixAxisRobot(name);
    r.joints[0] = {0, -3.0f, 3.0f};
    return r;
}

// The model holds one DOV006 robot by default. A test that needs other robots calls set_robots()
// before open(), because the limits are worked out from the arm information at set-up; a later
// edit shows only after another mivo_RtcInit or mivo_SetRtcInfo.
class RtcTest : public OpenTest
{
protected:
    void SetUp() override
    {
        set_robots({robot("DOV006")});
        OpenTest::SetUp();
    }

    void set_robots(std::vector<mivosim::ModelRobot> robots)
    {
        c.model.edit([&](mivosim::ModelState& s) { s.robots = robots; });
    }

    // Looks the interface up on each call and gives null when the controller has none. Its callers
    // dereference the result at once, so they need a successful open() first.
    TShMemIF* block() const
    {
        TEtherComIF* s = get_eth_com_if(kCont);
        return s ? s->shmem : nullptr;
    }

    // The controller reports these reference angles of robot 0, axis 0 and 1,
    // in its next cyclic reply; returns once the block holds them.
    bool report_ref(float ref0, float ref1)
    {
        // New angles reach the block with the reply to a cyclic request, hence the send and the
        // polling. Exact equality works for finite values but never for NaN, so the NaN test has
        // its own wait. When the block already holds both values, as with 0.0 twice running, the
        // wait ends at once, possibly before the new reply.
        mivosim::Controller::RtRobot r;
        r.angRef[0] = ref0;
        r.angRef[1] = ref1;
        c.sim.setRtRobots({r});
        mivo_SendCycData(kCont, ++seq_, 0x1);
        return wait_until([&] {
            const float* got = block()->dll_mtninfo[0].ang_ref;
            return got[0] == ref0 && got[1] == ref1;
        });
    }

    unsigned short seq_ = 0;
};

TEST_F(RtcTest, LimitsAreWidenedAndStepsFollowSpeedAndCycle)
{
    mivosim::ModelRobot scara = robot("GIX001");
    scara.axes = 4;
    // Joint 2 gives the linear case: its bounds 0 and 500 are widened by 2.0 on either side, where
    // a rotary joint gets one degree.
    scara.joints[2] = {255, 0.0f, 500.0f};
    set_robots({robot("DOV006"), scara});
    ASSERT_EQ(open(), kCont);

    const TRtcData& rot = RtcData[kCont][0];
    ASSERT_EQ(rot.enable, 1);
    EXPECT_TRUE(rot.chk_limit);
    EXPECT_FLOAT_EQ(rot.limitP[0], 3.0f);
    EXPECT_FLOAT_EQ(rot.limitM[0], -3.0f);
    EXPECT_FLOAT_EQ(rot.limitP1[0], 3.0174533f);
    EXPECT_FLOAT_EQ(rot.limitM1[0], -3.0174533f);
    ASSERT_EQ(rot.max_sp[0], 180.0f);
    // 180 degrees per second over a 4 ms cycle: 180 * 0.0174533 * 0.004 = 0.0125664 rad. The
    // assertion before it pins the table's speed, on which this product rests.
    EXPECT_NEAR(rot.comp_limit[0], 180 * kDeg * 0.004, 1e-7);
    EXPECT_EQ(rot.comp_limit[6], 0.0f);
    // DOV006 is expected to match row 0 of the table, so putting another row in front of it
    // changes this expectation.
    EXPECT_EQ(memcmp(rot.coupfa, RtcArmDataTable[0].coupfa, sizeof rot.coupfa), 0);

    const TRtcData& lin = RtcData[kCont][1];
    ASSERT_EQ(lin.enable, 1);
    EXPECT_FLOAT_EQ(lin.limitM1[2], -2.0f);
    EXPECT_FLOAT_EQ(lin.limitP1[2], 502.0f);
    ASSERT_EQ(lin.max_sp[2], 1000.0f);
    EXPECT_FLOAT_EQ(lin.comp_limit[2], 4.0f);

    EXPECT_EQ(block()->numrobot, 2);
    EXPECT_EQ(block()->dll_send_rtc[0].axis_no, 6);
    EXPECT_EQ(block()->dll_send_rtc[1].axis_no, 4);

    // A shorter cycle allows a smaller step.
    c.model.edit([](mivosim::ModelState& s) { s.cyc = 2; });
    // The set-up asks for the cycle time again: 1000 * 0.002 = 2.0, half of the 4.0 above.
    ASSERT_EQ(mivo_RtcInit(kCont), 0);
    EXPECT_FLOAT_EQ(RtcData[kCont][1].comp_limit[2], 2.0f);
}

TEST_F(RtcTest, VectorIsCheckedAgainstWidenedLimitsAndTheStepOfOneCycle)
{
    ASSERT_EQ(open(), kCont);
    // Status bits add up: 1 for reference plus compensation above the upper widened limit, 2 for
    // below the lower one, 4 for too large a step. In the fourth case -3.01 - 0.01 = -3.02 lies
    // under -3.0174533 and gives 2; in the last, 3.03 is over the limit and 0.02 over the step of
    // 0.0125664, so 1 + 4 = 5.
    struct Case {
        float ref0, comp0, comp1;
        int status0, status1;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0, 0},
        // No change: only a reference outside the widened limits fails.
        {3.01f, 0.0f, 0.0f, 0, 0},
        {3.05f, 0.0f, 0.0f, 1, 0},
        {-3.01f, -0.01f, 0.0f, 2, 0},
        {0.0f, 0.0f, 0.012f, 0, 0},
        {0.0f, 0.0f, 0.013f, 0, 4},
        {0.0f, 0.0f, -0.013f, 0, 4},
        {3.01f, 0.02f, 0.0f, 5, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ref " << k.ref0 << " comp " << k.comp0 << ", " << k.comp1);
        ASSERT_TRUE(report_ref(k.ref0, 0.0f));
        float comp[MIVO_MAX_AXIS] = {k.comp0, k.comp1};
        int status[MIVO_MAX_AXIS];
        // A pattern that no result uses, so an entry the check skips can be told from one it sets
        // to 0.
        memset(status, 0x55, sizeof status);
        const int want = k.status0 || k.status1 ? MIVO_E_RTC_LIMIT : 0;
        // The check stores nothing, so the cases do not build on one another: were 0.012 kept from
        // one case, 0.013 in the next would be a step of only 0.001 and pass.
        EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), want);
        EXPECT_EQ(status[0], k.status0);
        EXPECT_EQ(status[1], k.status1);
        for (int a = 2; a < 6; ++a)
            EXPECT_EQ(status[a], 0);
        EXPECT_EQ(status[6], 0x55555555);  // beyond `axes`
    }
}

TEST_F(RtcTest, AxisOutsideTheJointMaskIsNotChecked)
{
    ASSERT_EQ(open(), kCont);
    float comp[MIVO_MAX_AXIS] = {0, 0, 100.0f};
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), MIVO_E_RTC_LIMIT);
    EXPECT_NE(status[2], 0);
    // One bit for each of the 18 axes; clearing bit 2 gives 0x3FFFB. The axis left out still gets
    // a status of 0 rather than keeping its old value.
    rtc_JointMask = 0x3FFFF & ~(1 << 2);
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), 0);
    EXPECT_EQ(status[2], 0);
}

// The exemption belongs to a robot, not to the controller: robot 0 passes 1000.0 on its axes while
// robot 1 beside it is refused for the same vector.
TEST_F(RtcTest, ExemptSeriesPassesAnyVector)
{
    set_robots({robot("QEL001"), robot("DOV006")});
    ASSERT_EQ(open(), kCont);
    ASSERT_EQ(RtcData[kCont][0].enable, 1);
    EXPECT_FALSE(RtcData[kCont][0].chk_limit);
    EXPECT_TRUE(RtcData[kCont][1].chk_limit);

    float comp[MIVO_MAX_AXIS];
    for (float& v : comp)
        v = 1000.0f;
    int status[MIVO_MAX_AXIS];
    memset(status, 0x77, sizeof status);
    EXPECT_EQ(rtc_limit_check(kCont, 0, MIVO_MAX_AXIS, comp, status, 0), 0);
    // For an exempt robot the call returns 0 without writing status, so the caller's array keeps
    // whatever it held before.
    EXPECT_EQ(status[0], 0x77777777);
    EXPECT_EQ(rtc_limit_check(kCont, 1, 6, comp, status, 0), MIVO_E_RTC_LIMIT);
}

TEST_F(RtcTest, CheckRefusesBadNumbersAndRobotsWithoutLimits)
{
    float comp[MIVO_MAX_AXIS] = {};
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), MIVO_E_NOTSUPPORT);  // not set up
    ASSERT_EQ(open(), kCont);
    EXPECT_EQ(rtc_limit_check(16, 0, 6, comp, status, 0), MIVO_E_BADARGS);
    // Robot numbers run from 0 to 7. A number in that range for which no robot was set up, such as
    // 1 here, gives MIVO_E_NOTSUPPORT instead.
    EXPECT_EQ(rtc_limit_check(kCont, 8, 6, comp, status, 0), MIVO_E_BADARGS);
    EXPECT_EQ(rtc_limit_check(kCont, -1, 6, comp, status, 0), MIVO_E_BADARGS);
    EXPECT_EQ(rtc_limit_check(kCont, 1, 6, comp, status, 0), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), 0);
    // More axes than a vector has are cut to 18.
    EXPECT_EQ(rtc_limit_check(kCont, 0, 40, comp, status, 0), 0);
}

TEST_F(RtcTest, CheckWithoutARealTimeSlotIsAnInternalError)
{
    // The set-up works without the real-time block. The check does not, because the reference
    // angles are kept there, so it fails although the limits have been derived.
    ASSERT_EQ(open_nortc(), kCont);
    ASSERT_EQ(mivo_RtcInit(kCont), 0);
    float comp[MIVO_MAX_AXIS] = {};
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_CloseNortc(kCont), 0);
}

TEST_F(RtcTest, NineRobotsAreRefusedAndTheSlotKeepsItsRobotCount)
{
    ASSERT_EQ(open(), kCont);
    ASSERT_EQ(block()->numrobot, 1);
    // One more than the eight robots a controller can have. The failed set-up takes the earlier
    // limits away, hence MIVO_E_NOTSUPPORT below, but leaves the robot count in the block alone.
    c.model.edit([](mivosim::ModelState& s) { s.armNum = 9; });
    EXPECT_EQ(mivo_RtcInit(kCont), MIVO_E_INTERNAL);
    EXPECT_EQ(block()->numrobot, 1);
    float comp[MIVO_MAX_AXIS] = {};
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(mivo_RtcInit(16), MIVO_E_BADARGS);
}

TEST_F(RtcTest, ModelWithoutATableRowLeavesTheControllerRefused)
{
    set_robots({robot("DOV006"), robot("ZZZ9")});
    ASSERT_EQ(open(), kCont);
    // Robot 0 is already enabled when ZZZ9 finds no row, yet the check refuses robot 0 as well. An
    // incomplete set-up counts for the whole controller, so enable alone does not tell whether
    // vectors can be checked.
    EXPECT_EQ(RtcData[kCont][0].enable, 1);
    EXPECT_EQ(RtcData[kCont][1].enable, 0);
    float comp[MIVO_MAX_AXIS] = {};
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(rtc_limit_check(kCont, 0, 6, comp, status, 0), MIVO_E_NOTSUPPORT);
}

TEST_F(RtcTest, FailedNegotiationsAreRetriedAndIgnoredButArmInformationIsNeeded)
{
    ASSERT_EQ(open(), kCont);
    dll_YonApiTmoMsec[kCont] = 50;
    c.sim.onCommand("getrtcyclickind").never();
    c.sim.onCommand("getrtcyclicctlkind").never();
    c.sim.onCommand("rtc").never();
    // The controller now runs at 2 ms but does not answer the question about it. A step limit of
    // 0.0062832 instead of the default 0.0125664 would mean that the new cycle had been taken over
    // after all.
    c.model.edit([](mivosim::ModelState& s) { s.cyc = 2; });
    const size_t before = c.sim.commandCount("getrtcyclickind");

    EXPECT_EQ(mivo_RtcInit(kCont), 0);
    EXPECT_EQ(c.sim.commandCount("getrtcyclickind"), before + 5);
    // The settings stay at their defaults: a cycle of 4 ms.
    EXPECT_NEAR(RtcData[kCont][0].comp_limit[0], 180 * kDeg * 0.004, 1e-7);

    const size_t arm = c.sim.commandCount("arm");
    // Without arm information there is nothing to derive limits from, so here the five tries end
    // in an error instead of defaults.
    c.sim.onCommand("arm").never();
    EXPECT_EQ(mivo_RtcInit(kCont), MIVO_E_TIMEOUT);
    EXPECT_EQ(c.sim.commandCount("arm"), arm + 5);
}

TEST_F(RtcTest, WristCouplingIsUndoneExactly)
{
    ASSERT_EQ(open(), kCont);
    const float* f = RtcData[kCont][0].coupfa;
    // With three zero factors the coupling would change nothing and the test would pass without
    // showing anything.
    ASSERT_TRUE(f[0] != 0 || f[1] != 0 || f[2] != 0);
    float a[MIVO_MAX_AXIS], b[MIVO_MAX_AXIS], back[MIVO_MAX_AXIS];
    for (int k = 0; k < MIVO_MAX_AXIS; ++k)
        a[k] = 0.25f * static_cast<float>(k + 1);

    ASSERT_EQ(rtc_coupfa_on(kCont, 0, a, b), 0);
    EXPECT_FLOAT_EQ(b[4], a[4] - f[0] * a[3]);
    // Axis 5 uses b[4], already coupled, not a[4]. With a[3] = 1, a[4] = 1.25 and a[5] = 1.5 this
    // gives b[4] = 1.25 - f[0] and b[5] = 1.5 - f[1] * b[4] - f[2]. The way back therefore needs
    // the coupled b[4] for axis 5, also when it works in place.
    EXPECT_FLOAT_EQ(b[5], a[5] - f[1] * b[4] - f[2] * a[3]);
    ASSERT_EQ(rtc_coupfa_off(kCont, 0, b, back), 0);
    for (int k = 0; k < MIVO_MAX_AXIS; ++k) {
        // Axes 4 and 5 go through arithmetic both ways and may differ in the last bits; the others
        // are plain copies and must be equal.
        if (k == 4 || k == 5) {
            EXPECT_FLOAT_EQ(back[k], a[k]) << k;
        } else {
            EXPECT_EQ(b[k], a[k]) << k;
            EXPECT_EQ(back[k], a[k]) << k;
        }
    }
    // In place gives the same.
    float c5[MIVO_MAX_AXIS];
    memcpy(c5, a, sizeof c5);
    ASSERT_EQ(rtc_coupfa_on(kCont, 0, c5, c5), 0);
    EXPECT_EQ(memcmp(c5, b, sizeof b), 0);

    EXPECT_EQ(rtc_coupfa_on(kCont, 1, a, b), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(rtc_coupfa_off(kCont, 1, b, a), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(rtc_coupfa_on(16, 0, a, b), MIVO_E_BADARGS);
    EXPECT_EQ(rtc_coupfa_off(kCont, 8, b, a), MIVO_E_BADARGS);
}

TEST_F(RtcTest, NewSettingsGoAsMonitorCommandAndSetTheLimitsUpAgain)
{
    ASSERT_EQ(open(), kCont);
    TMivoRtcInfo info = {2, 1, 0};
    c.model.edit([](mivosim::ModelState& s) { s.cyc = 2; });
    const size_t arm = c.sim.commandCount("arm");

    // The call sends the settings as a monitor line and then runs the set-up again, so the arm
    // question is counted anew and the step becomes 180 * 0.0174533 * 0.002 = 0.0062832.
    EXPECT_EQ(mivo_SetRtcInfo(kCont, &info), 0);
    EXPECT_TRUE(c.sim.waitForTermLine("MIVO_RTC/N 2, 1, 0\n"));
    EXPECT_GT(c.sim.commandCount("arm"), arm);
    EXPECT_NEAR(RtcData[kCont][0].comp_limit[0], 180 * kDeg * 0.002, 1e-7);

    c.sim.onLine("MIVO_RTC/N 2, 1, 0").reply("NOT ACCEPTED");
    EXPECT_EQ(mivo_SetRtcInfo(kCont, &info), MIVO_E_RT_CTL_KIND);
    EXPECT_EQ(mivo_SetRtcInfo(kCont, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetRtcInfo(16, &info), MIVO_E_BADARGS);
}

// A prime that comes while new settings set the limits up again waits for
// them; it never sees the limits half cleared (a step limit of 0 is none).
TEST_F(RtcTest, PrimeDuringASettingsChangeWaitsForTheNewLimits)
{
    ASSERT_EQ(open(), kCont);
    c.model.edit([](mivosim::ModelState& s) { s.cyc = 2; });
    const size_t arm = c.sim.commandCount("arm");
    // The late answer holds the set-up open for 500 ms, so that the prime below arrives in the
    // middle of it.
    c.sim.onNextCommand("arm").late(500);
    TMivoRtcInfo info = {2, 1, 0};
    std::atomic<int> set{1};
    std::thread changer([&] { set = mivo_SetRtcInfo(kCont, &info); });
    // The set-up is under way: it has asked for the arm information.
    EXPECT_TRUE(c.sim.waitForCommandCount("arm", arm + 1));
    float comp[MIVO_MAX_AXIS] = {};
    // Half the new step, 0.0031416, so the prime has to succeed once the new limits stand.
    comp[0] = 0.5f * 180 * kDeg * 0.002f;
    int status[MIVO_MAX_AXIS];
    EXPECT_EQ(mivo_PrimeRtcCompData(kCont, 0, comp, status), 0);
    // Read before the join: the new limit is in place as soon as the prime returns, which shows
    // that the prime itself waited for the set-up.
    EXPECT_NEAR(RtcData[kCont][0].comp_limit[0], 180 * kDeg * 0.002, 1e-7);
    changer.join();
    EXPECT_EQ(set, 0);
}

// NaN and infinities are refused before any check, also for a robot whose
// vectors are not checked; a reference the controller reports as NaN or
// infinite fails every test on its axis.
TEST_F(RtcTest, NonFiniteValuesNeverPass)
{
    set_robots({robot("QEL001"), robot("DOV006")});
    ASSERT_EQ(open(), kCont);
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (float v : bad) {
        for (int robot_no : {0, 1}) {
            float comp[MIVO_MAX_AXIS] = {};
            comp[3] = v;
            int status[MIVO_MAX_AXIS];
            EXPECT_EQ(mivo_PrimeRtcCompData(kCont, robot_no, comp, status), MIVO_E_BADARGS)
                << v << " robot " << robot_no;
            EXPECT_EQ(mivo_PrimeRtcCompDataCommon(kCont, robot_no, comp, status, 1),
                      MIVO_E_BADARGS);
        }
        float comp[MIVO_MAX_AXIS] = {};
        comp[1] = v;
        int status[MIVO_MAX_AXIS];
        EXPECT_EQ(rtc_limit_check(kCont, 1, 6, comp, status, 0), MIVO_E_BADARGS) << v;
    }

    for (float v : bad) {
        mivosim::Controller::RtRobot r;
        r.angRef[0] = v;
        // Both robots get the bad reference, because robot 1, the one whose vectors are checked,
        // is the second entry.
        c.sim.setRtRobots({r, r});
        mivo_SendCycData(kCont, ++seq_, 0x1);
        ASSERT_TRUE(wait_until([&] {
            const float got = block()->dll_mtninfo[1].ang_ref[0];
            return std::isnan(v) ? std::isnan(got) : got == v;
        }));
        float comp[MIVO_MAX_AXIS] = {};
        int status[MIVO_MAX_AXIS];
        EXPECT_EQ(rtc_limit_check(kCont, 1, 6, comp, status, 0), MIVO_E_RTC_LIMIT) << v;
        // All three bits, 1 + 2 + 4. A comparison with NaN is false, so a test that only asks
        // whether the value is greater than a limit would let it through.
        EXPECT_EQ(status[0], 7) << v;
        EXPECT_EQ(status[1], 0) << v;
    }
}

TEST(RtcArmDataTable, KeysAreShortDistinctAndNoneIsAPrefixOfAnother)
{
    std::vector<std::string> keys;
    const TRtcArmData* row = RtcArmDataTable;
    for (; row->name[0]; ++row) {
        const std::string k(row->name, strnlen(row->name, sizeof row->name));
        EXPECT_LE(k.size(), 14u) << k;
        EXPECT_NE(row->max_sp, nullptr) << k;
        ASSERT_NE(row->coupfa, nullptr) << k;
        EXPECT_EQ(row->coupfa[3], 0.0f) << k;
        keys.push_back(k);
    }
    // The table ends at a row with an empty name, which RTC_ARM_DATA_ROWS counts. The loop stops
    // on that row, so the distance is one less than the number of rows.
    EXPECT_EQ(row - RtcArmDataTable, RTC_ARM_DATA_ROWS - 1);
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < keys.size(); ++j)
            if (i != j) {
                // compare gives 0 when key i is the beginning of key j, which covers equal keys
                // too. Were AB and ABC both keys, a name starting with ABC would start with both
                // and the choice of row would not be clear.
                EXPECT_NE(keys[j].compare(0, keys[i].size(), keys[i]), 0)
                    << keys[i] << " begins " << keys[j];
            }
    size_t exempt = 0;
    for (const std::string& k : keys)
        exempt += k.compare(0, 3, RTC_EXEMPT_SERIES) == 0;
    EXPECT_GT(exempt, 0u);
}

}  // namespace

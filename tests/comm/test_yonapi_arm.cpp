// The controller description through the simulated controller: "arm" with
// its single-field getters, and "rtc".
#include <string.h>

#include <string>

#include "vocab_sim.h"

namespace
{

using vocabtest::kCont;

// Seeds the simulator's model with two robots that the tests read back through the query
// functions. Robot 0 is the plain six-axis one; robot 1 has its own name, limits and links, so a
// value taken from the wrong robot shows up.
class ArmFromController : public vocabtest::VocabSim
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called explicitly.
        VocabSim::SetUp();
        edit([](mivosim::ModelState& s) {
            s.robots.push_back(mivosim::sixAxisRobot("DOV006A", 11));
            mivosim::ModelRobot gantry = mivosim::sixAxisRobot(std::string(26, 'G'), 12);
            gantry.axes = 7;
            gantry.joints[6] = {255, 0.0f, 1500.0f};
            // Lower and upper limit differ in size as well as sign, so a mix-up of the two would
            // be noticed.
            gantry.joints[1] = {0, -1.5f, 2.25f};
            gantry.links = {10, 20, 30, 40, 50, 60};
            s.robots.push_back(gantry);
        });
    }
};

TEST_F(ArmFromController, ArmAnswerFillsTheWholeRecord)
{
    TMivoArmInfo info;
    memset(&info, 0x77, sizeof info);
    ASSERT_EQ(mivo_GetArmInfo(kCont, &info), 0);
    EXPECT_EQ(lastCommand(), "arm");
    EXPECT_EQ(info.arm_num, 2);
    EXPECT_EQ(info.arm[0].code, 11);
    EXPECT_STREQ(info.arm[0].name, "DOV006A");
    EXPECT_EQ(info.arm[0].axes, 6);
    EXPECT_FLOAT_EQ(info.arm[0].link[5], 600.0f);
    const TMivoArmInfoEnt& g = info.arm[1];
    EXPECT_EQ(g.code, 12);
    EXPECT_EQ(std::string(g.name, 26), std::string(26, 'G'));
    EXPECT_EQ(g.axes, 7);
    EXPECT_EQ(static_cast<unsigned char>(g.kind[6]), 0xFF);
    EXPECT_EQ(g.kind[5], 0);
    EXPECT_FLOAT_EQ(g.limit_m[6], 0.0f);
    EXPECT_FLOAT_EQ(g.limit_p[6], 1500.0f);
    EXPECT_FLOAT_EQ(g.limit_m[1], -1.5f);
    EXPECT_FLOAT_EQ(g.limit_p[1], 2.25f);
    EXPECT_FLOAT_EQ(g.limit_p[0], 3.14f);
    // The gantry ends at joint 6, so joint 7 has to be zero in spite of the 0x77 filler.
    EXPECT_EQ(g.limit_p[7], 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(g.link[k], 10.0f * (k + 1));
    for (int r = 2; r < 8; ++r)
        EXPECT_EQ(info.arm[r].code, 0);
}

TEST_F(ArmFromController, SingleFieldGettersCopyOnlyTheirField)
{
    // One byte more than the getter may write; the last one is the guard.
    char name[27];
    memset(name, 0x5A, sizeof name);
    ASSERT_EQ(mivo_GetRobotName(kCont, 1, name), 0);
    EXPECT_EQ(std::string(name, 26), std::string(26, 'G'));
    EXPECT_EQ(name[26], 0x5A);  // 26 bytes, no terminator added
    // Filled again, so the zeros behind the seven characters of the name must come from the
    // getter, which copies the whole 26-byte field.
    memset(name, 0x5A, sizeof name);
    ASSERT_EQ(mivo_GetRobotName(kCont, 0, name), 0);
    EXPECT_STREQ(name, "DOV006A");
    for (int k = 7; k < 26; ++k)
        EXPECT_EQ(name[k], 0);

    char kind[18];
    ASSERT_EQ(mivo_GetJointKind(kCont, 1, kind), 0);
    EXPECT_EQ(static_cast<unsigned char>(kind[6]), 0xFF);
    float lim[19];
    lim[18] = 9.0f;
    ASSERT_EQ(mivo_GetLimitM(kCont, 1, lim), 0);
    EXPECT_FLOAT_EQ(lim[1], -1.5f);
    EXPECT_EQ(lim[18], 9.0f);
    ASSERT_EQ(mivo_GetLimitP(kCont, 1, lim), 0);
    EXPECT_FLOAT_EQ(lim[6], 1500.0f);
    // Two name reads, one kind, one lower and one upper limit.
    EXPECT_EQ(sim.commandCount("arm"), 5u);  // one full exchange each, nothing cached
}

TEST_F(ArmFromController, FailuresKeepTheCallersFields)
{
    // What came before the bad segment reaches the caller's record in spite of the error, whereas
    // mivo_GetRobotName below leaves the caller's array alone when the answer fails.
    sim.onNextCommand("arm").answer("&ARM_NUM=1&&LINK[0]=100,200,300,400,500&");
    TMivoArmInfo info;
    EXPECT_EQ(mivo_GetArmInfo(kCont, &info), MIVO_E_INTERNAL);
    EXPECT_EQ(info.arm_num, 1);

    sim.onNextCommand("arm").answer("&NAME[0]=&");
    char name[26] = "untouched";
    EXPECT_EQ(mivo_GetRobotName(kCont, 0, name), MIVO_E_INTERNAL);
    EXPECT_STREQ(name, "untouched");

    // Set only after the answered exchanges, which would otherwise run under it as well. Without
    // an answer nothing is parsed, so the record keeps its filler.
    dll_YonApiTmoMsec[kCont] = 0;
    sim.onNextCommand("arm").never();
    memset(&info, 0x33, sizeof info);
    EXPECT_EQ(mivo_GetArmInfo(kCont, &info), MIVO_E_TIMEOUT);
    EXPECT_EQ(info.arm_num, 0x33333333);
}

TEST_F(ArmFromController, RtcInfoFollowsTheControllersSettings)
{
    TMivoRtcInfo r;
    ASSERT_EQ(mivo_GetRtcInfo(kCont, &r), 0);
    EXPECT_EQ(lastCommand(), "rtc");
    EXPECT_EQ(r.cyc, 4);
    EXPECT_EQ(r.buf, 1);
    EXPECT_EQ(r.interpolation, 1);
    // Changed between two calls: the second has to ask again rather than repeat the first answer.
    edit([](mivosim::ModelState& s) {
        s.cyc = 2;
        s.buf = 5;
        s.interpolation = 0;
    });
    ASSERT_EQ(mivo_GetRtcInfo(kCont, &r), 0);
    EXPECT_EQ(r.cyc, 2);
    EXPECT_EQ(r.buf, 5);
    EXPECT_EQ(r.interpolation, 0);
    // CYCLE passes the prefix match for CYC but does not scan as its value, so it is an error and
    // not a skipped tag.
    sim.onNextCommand("rtc").answer("&CYCLE=2&");
    EXPECT_EQ(mivo_GetRtcInfo(kCont, &r), MIVO_E_INTERNAL);
}

}  // namespace

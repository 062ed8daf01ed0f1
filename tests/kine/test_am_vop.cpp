// The vop and dovpara families: the rows against their chains, the caller's
// word selecting each branch, the hand offsets chosen by the model in the
// name, and, bound from the simulated controller, a dovpara robot without a
// known model and a gop robot's "SW" mode.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "comm/socklib_internal.h"
#include "kine/am_vop_internal.h"
#include "kine/am_yam_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_vop.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using asinsuite::pose_of;
using kchain::kPi;

}  // namespace

// Every word selects its own branch: the joints it gives reach the pose and
// carry that word (where the branch exists).
TEST(VopInverse, EachWordSelectsItsBranch)
{
    const float link[6] = {400, 100, 600, 700, 0, 0};
    for (const char* model : {"VOP001", "DOVPARA003-H"}) {
        SCOPED_TRACE(model);
        asinsuite::bind_model(model, link);
        // One target serves all eight words, and the inverse gets a null reference, so the word
        // alone has to pick the branch.
        const float j[18] = {0.3f, -0.5f, -1.0f, 0.4f, 0.8f, -0.2f};
        const TMatrix want = pose_of(j);
        float first[18] = {};
        for (int word = 0; word < 8; ++word) {
            float back[18] = {};
            ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &want, back, nullptr, word), 0) << word;
            // Starting from -1, which is no valid word here, makes a GetConfig call that writes
            // nothing fail the comparison below.
            int got = -1;
            GetConfig(0, 0, back, &got);
            EXPECT_EQ(got, word);
            TMatrix m = pose_of(back);
            EXPECT_NEAR(m.p.x, want.p.x, 1e-2);
            EXPECT_NEAR(m.p.y, want.p.y, 1e-2);
            EXPECT_NEAR(m.p.z, want.p.z, 1e-2);
            EXPECT_NEAR(m.a.x, want.a.x, 1e-4);
            EXPECT_NEAR(m.n.y, want.n.y, 1e-4);
            // Word 0 runs first, so its joints are stored before word 1 is compared with them.
            if (word == 0)
                memcpy(first, back, sizeof first);
            if (word == 1) {  // joint 1 turned by a half turn
                // The half turn may come out as +pi or -pi, so only its size is compared.
                EXPECT_NEAR(fabs(kchain::angle_diff(back[0], first[0])), kPi, 1e-4);
            }
        }
    }
}

// The model counts as a substring: XVOP001-H7 matches despite the extra characters on both sides,
// while VOP001 without -H gets zero offsets.
TEST(VopHand, OffsetsFollowTheModelAnywhereInTheName)
{
    struct {
        const char* name;
        float lhx, lhy;
    } vop[] = {
        {"VOP001-H", 0.13f, 0.15f},
        {"XVOP001-H7", 0.13f, 0.15f},
        {"VOP001", 0, 0},
        {"DOVPARA001-H", 0, 0},
    };
    for (const auto& c : vop) {
        // The -1 values show that both outputs are written even when no model matches; they must
        // then be 0.
        float x = -1, y = -1;
        get_armp(c.name, &x, &y);
        EXPECT_EQ(x, c.lhx) << c.name;
        EXPECT_EQ(y, c.lhy) << c.name;
    }
    struct {
        const char* name;
        int status;
    } dovpara[] = {
        {"DOVPARA001-H", 0},
        {"DOVPARA002-H", 0},
        {"AB-DOVPARA003-H-2", 0},
        {"DOVPARA001", MIVO_E_KINE_NOT_INIT},
        {"VOP001-H", MIVO_E_KINE_NOT_INIT},
    };
    // Unlike get_armp, this lookup also returns a status. On a miss it still clears both offsets,
    // so a caller has to test the status to tell a miss from a real zero.
    for (const auto& c : dovpara) {
        float x = -1, y = -1;
        EXPECT_EQ(get_armp_dovpara(c.name, &x, &y), c.status) << c.name;
        EXPECT_EQ(x, c.status == 0 ? 0.27f : 0.0f);
        EXPECT_EQ(y, c.status == 0 ? 0.185f : 0.0f);
    }
    // A name that fills its 26 bytes without a terminating NUL is read no
    // further than that.
    char full[2 * MAT_NAME_LEN];
    memset(full, 'A', sizeof full);
    // The model starts at byte 22 of 26, so only VOP0 lies inside the name and 01-H lies beyond
    // it. A lookup reading on would find the whole model and return 0.13 instead of 0.
    memcpy(full + MAT_NAME_LEN - 4, "VOP001-H", 8);
    float x = -1, y = -1;
    get_armp(full, &x, &y);
    EXPECT_EQ(x, 0.0f);
}

TEST(VopHand, ZeroJointWristCentreMovesUpAndOut)
{
    const float link[6] = {400, 100, 600, 700, 0, 0};
    const float zero[18] = {};
    asinsuite::bind_model("VOP001", link);
    const TMatrix plain = pose_of(zero);
    asinsuite::bind_model("VOP001-H", link);
    const TMatrix hand = pose_of(zero);
    // The offsets are in metres and the pose in millimetres: 0.13 raises z by 130 and 0.15 moves y
    // by 150.
    EXPECT_NEAR(hand.p.z - plain.p.z, 130, 1e-3);
    EXPECT_NEAR(hand.p.y - plain.p.y, 150, 1e-3);
    EXPECT_NEAR(hand.p.x - plain.p.x, 0, 1e-3);
}

// Forward, inverse and configuration each look up the hand offsets themselves, so each has to
// leave its output untouched when the name holds no known model. The markers 5 and 8 reveal a
// partial write.
TEST(DovparaHand, UnknownModelWritesNothing)
{
    const float link[6] = {400, 100, 600, 700, 0, 0};
    asinsuite::bind_model("DOVPARA001", link);
    const float j[18] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    TMatrix m = {};
    m.p.x = 5;
    EXPECT_EQ(jatot6_dovpara(0, 0, j, &m), MIVO_E_KINE_NOT_INIT);
    EXPECT_EQ(m.p.x, 5);
    float out[18];
    for (float& v : out)
        v = 8;
    m.n = {1, 0, 0};
    m.o = {0, 1, 0};
    m.a = {0, 0, 1};
    m.p = {0, 800, 600};
    EXPECT_EQ(t6toja_dovpara(0, 0, &m, out, nullptr, 0), MIVO_E_KINE_NOT_INIT);
    for (float v : out)
        EXPECT_EQ(v, 8);
    int word = 5;
    config_dovpara(0, 0, j, MatArmData[0][0].link, &word);
    EXPECT_EQ(word, 5);
}

namespace
{

// Serves both as the controller number in the library calls and as the first index into
// MatArmData.
const int kCont = 2;

// Robots reported by the simulated controller and bound through the
// library's own binding.
class AsinBinding : public ::testing::Test
{
protected:
    // The simulator has to be running before the ports are pointed at it, and both must be done
    // before the connection opens.
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_YonapiOpen(kCont, const_cast<char*>("127.0.0.1")), kCont);
    }
    // Runs before the fixture's members are destroyed, so the connection closes while the
    // simulator still exists.
    void TearDown() override { mivo_YonapiClose(kCont); }

    // Replaces the whole robot list; a robot's position in it becomes its robot number. Call it
    // before mivo_InitializeKinematics, which binds what is reported at that moment.
    void report(const std::vector<mivosim::ModelRobot>& robots)
    {
        model.edit([&](mivosim::ModelState& s) { s.robots = robots; });
    }

    static mivosim::ModelRobot robot(const char* name, std::optional<int> sw = std::nullopt)
    {
        mivosim::ModelRobot r = mivosim::sixAxisRobot(name);
        const float links[6] = {400, 100, 600, 100, 650, 0};
        for (int j = 0; j < 6; ++j) {
            r.joints[j].lower = -3.0f;
            r.joints[j].upper = 3.0f;
            r.links[j] = links[j];
        }
        r.sw = sw;
        return r;
    }

    // Declaration order matters: model is built on sim, so sim comes first and is destroyed after
    // it.
    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};
};

}  // namespace

TEST_F(AsinBinding, DovparaWithoutAKnownModelAnswersNotInitialised)
{
    report({robot("DOVPARA001"), robot("DOVPARA001-H")});
    // Binding succeeds even for the robot without a known model; the refusal comes later, from the
    // individual calls.
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(MatArmData[kCont][0].fp_jatot6, &jatot6_dovpara);
    EXPECT_EQ(MatArmData[kCont][0].fp_negjnt, nullptr);

    float j[18] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    float xyz[6];
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, j, xyz), MIVO_E_KINE_NOT_INIT);
    // Robot 1 supplies the pose for the inverse calls below, since robot 0 cannot compute one.
    ASSERT_EQ(mivo_JointToXyzoat(kCont, 1, j, xyz), 0);
    float out[18];
    EXPECT_EQ(mivo_XyzoatToJoint(kCont, 0, xyz, out, nullptr), MIVO_E_KINE_NOT_INIT);
    int word = 7;
    // The exported call succeeds and turns 7 into 0, whereas config_dovpara called directly leaves
    // the word as it was. A zero word from this path therefore does not prove that the model is
    // known.
    EXPECT_EQ(mivo_GetConfig(kCont, 0, j, &word), 0);
    EXPECT_EQ(word, 0);
    // The known model is solved.
    EXPECT_EQ(mivo_XyzoatToJoint(kCont, 1, xyz, out, j), 0);
}

TEST_F(AsinBinding, GopModeComesFromTheReportedSw)
{
    report({robot("GOP001-A", 0), robot("GOP001-B", 5)});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(MatArmData[kCont][0].swdata_jt5mtn, 0);
    EXPECT_EQ(MatArmData[kCont][1].swdata_jt5mtn, 5);
    EXPECT_EQ(MatArmData[kCont][0].fp_config, &config_gop);

    // A flange tilted 0.01 degree from straight down.
    const float xyz[6] = {100, 900, 300, 0.3f, static_cast<float>(179.99 * kPi / 180), 0.5f};
    float out[18];
    // The tilt is about 0.00017 rad, close enough to JT5 zero for mode 0 to refuse the pose. Mode
    // 5 accepts the same pose and sets JT6 to exactly 0.
    EXPECT_EQ(mivo_XyzoatToJoint(kCont, 0, xyz, out, nullptr), MIVO_E_5AXIS_POSE_JT5ZERO);
    EXPECT_EQ(mivo_XyzoatToJoint(kCont, 1, xyz, out, nullptr), 0);
    EXPECT_EQ(out[5], 0.0f);
}

// The hux solvers against the simulated controller, which answers "arm" at
// every inverse and configuration call: the inverse against a forward built
// here from the arm's pose expressions, the robot being solved looked up by
// its own number, the configuration asked of the calling controller, and
// the messages and codes of a controller that does not answer.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "kine/am_zeb_internal.h"
#include "kine/chain.h"
#include "kine/kineapi_internal.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using kchain::H;
using kchain::kDeg;
using kchain::kPi;

#if defined(__arm__)
const int kSamples = 8;
#else
const int kSamples = 40;
#endif

const int kCont = 4;
const int kCont2 = 6;
const float kLinks[6] = {450, 150, 600, 120, 650, 100};
const double kL2y = 269.0;  // the lateral offset of the upper arm, mm

// Joint 2 counts from the horizontal, the upper arm carries l2y across its
// length, and the wrist is z-x-z behind a quarter turn.
H hux_flange(const float* j)
{
    const double t1 = -j[0], t2 = j[1], t3 = -j[2], t4 = j[3], t5 = -j[4], t6 = j[5];
    const double l1 = kLinks[1], l2 = kLinks[2], l3 = kLinks[3], l4 = kLinks[4];
    const double s2 = sin(t2), c2 = cos(t2), s23 = sin(t2 + t3), c23 = cos(t2 + t3);
    const double w = l1 + l2 * c2 + kL2y * s2 + l4 * c23 + l3 * s23;
    const double z = kLinks[0] - l2 * s2 + kL2y * c2 - l4 * s23 + l3 * c23;
    H t = kchain::mul(kchain::rz(t1), kchain::tr(0, w, z));
    t = kchain::mul(t, kchain::rx(-(t2 + t3) - kPi / 2));
    t = kchain::mul(t, kchain::rz(t4));
    t = kchain::mul(t, kchain::rx(-t5));
    t = kchain::mul(t, kchain::rz(t6));
    return kchain::mul(t, kchain::tr(0, 0, kLinks[5]));
}

// Clear of the wrist singularity, a straight or folded elbow and the joint-1
// axis.
bool usable(const float* j)
{
    const double t2 = j[1], t3 = -j[2];
    const double alpha = atan2(kLinks[3], kLinks[4]) - atan2(kL2y, kLinks[2]);
    const double w = kLinks[1] + kLinks[2] * cos(t2) + kL2y * sin(t2) + kLinks[4] * cos(t2 + t3) +
                     kLinks[3] * sin(t2 + t3);
    return fabs(sin(j[4])) >= 0.05 && fabs(sin(t3 - alpha)) >= 0.1 && fabs(w) >= 50;
}

// The word the arm's geometry gives, in double.
int word_of(const float* j)
{
    const double t2 = j[1], t3 = -j[2];
    const double alpha = atan2(kLinks[3], kLinks[4]) - atan2(kL2y, kLinks[2]);
    const double w = kLinks[1] + kLinks[2] * cos(t2) + kL2y * sin(t2) + kLinks[4] * cos(t2 + t3) +
                     kLinks[3] * sin(t2 + t3);
    const bool behind = w < 0;
    int word = behind ? 1 : 0;
    if (behind != (t3 - alpha <= 0))
        word |= 2;
    if (-j[4] < 0)
        word |= 4;
    return word;
}

void xyzoat_of(const H& h, float* xyz)
{
    const TMatrix m = kchain::to_matrix(h);
    ASSERT_EQ(mat_to_fpxyz(&m, xyz), 0);
}

void expect_joints(const float* got, const float* want, const char* what)
{
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(kchain::angle_diff(got[k], want[k]), 0.0, 2e-3) << what << " joint " << k;
}

mivosim::ModelRobot robot(const std::string& name)
{
    mivosim::ModelRobot m = mivosim::sixAxisRobot(name);
    for (int j = 0; j < 6; ++j) {
        m.joints[j].lower = -165 * kDeg;
        m.joints[j].upper = 165 * kDeg;
        m.links[j] = kLinks[j];
    }
    return m;
}

class Hux : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_YonapiOpen(kCont, const_cast<char*>("127.0.0.1")), kCont);
    }
    void TearDown() override { mivo_YonapiClose(kCont); }

    void report(mivosim::Model& m, const std::vector<std::string>& names)
    {
        m.edit([&](mivosim::ModelState& s) {
            s.robots.clear();
            for (const std::string& n : names)
                s.robots.push_back(robot(n));
        });
    }

    void draw(std::mt19937& rng, float* j)
    {
        std::uniform_real_distribution<float> u(-165 * kDeg, 165 * kDeg);
        do {
            memset(j, 0, 18 * sizeof(float));
            for (int k = 0; k < 6; ++k)
                j[k] = u(rng);
        } while (!usable(j));
    }

    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};
};

}  // namespace

// Every configuration comes back whatever the caller's word, two "arm"
// queries per inverse.
TEST_F(Hux, InverseGivesBackTheJointsOfItsOwnPoseExpressions)
{
    report(model, {kHuxModel + std::string("-A")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    ASSERT_EQ(MatArmData[kCont][0].fp_t6toja, &t6toja_hux);
    std::mt19937 rng(3);
    int words = 0;
    for (int i = 0; i < kSamples; ++i) {
        float j[18];
        draw(rng, j);
        words |= 1 << word_of(j);
        float xyz[6];
        xyzoat_of(hux_flange(j), xyz);
        const size_t before = sim.commandCount("arm");
        float back[18] = {};
        ASSERT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, back, j, word_of(j) ^ (i & 7)), 0);
        EXPECT_EQ(sim.commandCount("arm"), before + 2);
        expect_joints(back, j, "sample");
    }
    EXPECT_GT(__builtin_popcount(words), 4) << "most words were exercised";
    EXPECT_EQ(hux_cont_no, kCont);

    // The frame has no forward for hux.
    float xyz[6];
    const float zero[18] = {};
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), MIVO_E_NOTSUPPORT);
}

// The name looked up is that of the robot being solved: robot 1 is the hux
// arm, robot 0 another model.
TEST_F(Hux, RobotOneIsSolvedWithItsOffset)
{
    report(model, {"DOV003-S", kHuxModel + std::string("-B")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    ASSERT_EQ(MatArmData[kCont][1].fp_t6toja, &t6toja_hux);

    // Robot 0 of this controller is not the hux model.
    float lv = 5.0f;
    EXPECT_EQ(initialize_hux_arm(kCont, &lv), 0);
    EXPECT_EQ(lv, 0.0f);
    EXPECT_EQ(hux_cont_no, -1);

    std::mt19937 rng(5);
    for (int i = 0; i < kSamples / 2; ++i) {
        float j[18];
        draw(rng, j);
        float xyz[6];
        xyzoat_of(hux_flange(j), xyz);
        float back[18] = {};
        ASSERT_EQ(mivo_XyzoatToJoint2(kCont, 1, xyz, back, j, 0), 0);
        expect_joints(back, j, "robot 1");
        int conf = -1;
        ASSERT_EQ(mivo_GetConfig(kCont, 1, j, &conf), 0);
        EXPECT_EQ(conf, word_of(j));
    }
    EXPECT_EQ(hux_cont_no, kCont);
}

// Before any inverse has found the model, the configuration is asked of the
// calling controller; afterwards too, even when the controller that last
// had the model is closed.
TEST_F(Hux, ConfigurationAsksTheCallingController)
{
    report(model, {kHuxModel + std::string("-A")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    ASSERT_EQ(hux_cont_no, -1);
    const float j[18] = {0.4f, -0.3f, 0.9f, 0.2f, 0.7f, -0.5f};
    ASSERT_NE(word_of(j), 0);
    int conf = -1;
    const size_t before = sim.commandCount("arm");
    ASSERT_EQ(mivo_GetConfig(kCont, 0, const_cast<float*>(j), &conf), 0);
    EXPECT_EQ(conf, word_of(j));
    EXPECT_EQ(sim.commandCount("arm"), before + 1);
    EXPECT_EQ(hux_cont_no, kCont);

    mivosim::Controller sim2{"127.0.0.1"};
    mivosim::Model model2{sim2};
    ASSERT_TRUE(sim2.start());
    mivotest::point_ports(kCont2, sim2);
    ASSERT_EQ(mivo_YonapiOpen(kCont2, const_cast<char*>("127.0.0.1")), kCont2);
    report(model2, {kHuxModel + std::string("-C")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont2), 0);
    mivo_YonapiClose(kCont);

    testing::internal::CaptureStdout();
    conf = -1;
    ASSERT_EQ(mivo_GetConfig(kCont2, 0, const_cast<float*>(j), &conf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(conf, word_of(j));
    EXPECT_EQ(hux_cont_no, kCont2);
    mivo_YonapiClose(kCont2);
}

// A controller that does not answer, then one that is closed: the inverse
// refuses with its message, the configuration prints its own and the frame
// reports word 0.
TEST_F(Hux, UnreadableArmInformationIsReported)
{
    report(model, {kHuxModel + std::string("-A")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    float j[18];
    std::mt19937 rng(9);
    draw(rng, j);
    float xyz[6];
    xyzoat_of(hux_flange(j), xyz);

    dll_YonApiTmoMsec[kCont] = 50;
    sim.onCommand("arm").never();
    float back[18];
    testing::internal::CaptureStdout();
    EXPECT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, back, j, 0), MIVO_E_BADMATRIX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "critical error in t6toja_hux. not support arm.\n");
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(back[k], 0.0f);

    int conf = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(mivo_GetConfig(kCont, 0, j, &conf), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "critical error in config_hux. not support arm.\n");
    EXPECT_EQ(conf, 0);

    mivo_YonapiClose(kCont);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, back, j, 0), MIVO_E_BADMATRIX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "critical error in t6toja_hux. not support arm.\n");
    EXPECT_EQ(hux_cont_no, -1);
}

// The inverse's own query answered, its configuration query not: the
// caller's word chooses the branch.
TEST_F(Hux, UnansweredConfigurationQueryLeavesTheCallersWord)
{
    report(model, {kHuxModel + std::string("-A")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const std::string arm = *model.answer("arm");
    dll_YonApiTmoMsec[kCont] = 50;
    sim.onCommand("arm").never();

    const float j[18] = {0.4f, 0.3f, 0.9f, 0.2f, -0.7f, -0.5f};
    ASSERT_TRUE(usable(j));
    float xyz[6];
    xyzoat_of(hux_flange(j), xyz);
    const float old[18] = {};
    for (int flip = 0; flip < 2; ++flip) {
        const int word = word_of(j) ^ (flip ? CONF_WRIST_FLIP : 0);
        sim.onNextCommand("arm").answer(arm);
        float back[18] = {};
        testing::internal::CaptureStdout();
        ASSERT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, back, old, word), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "critical error in config_hux. not support arm.\n");
        // The flipped wrist is the other solution of the same pose.
        EXPECT_EQ(back[4] > 0, (word & CONF_WRIST_FLIP) != 0) << "word " << word;
        double rot_err, pos_err;
        kchain::matrix_error(kchain::to_matrix(hux_flange(back)), hux_flange(j), &rot_err,
                             &pos_err);
        EXPECT_LT(rot_err, 1e-3);
        EXPECT_LT(pos_err, 5e-2);
    }
}

// Inside the wrist's singular band, near a half turn included, the result
// reaches the pose with and without old joints.
TEST_F(Hux, SingularWristReachesThePose)
{
    report(model, {kHuxModel + std::string("-A")});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const float near_pi = static_cast<float>(kPi) - 0.0005f;
    const float j5s[] = {0.001f, -0.001f, near_pi, -near_pi};
    for (float j5 : j5s) {
        const float target[18] = {0.4f, 0.3f, 0.9f, 0.7f, j5, -1.1f};
        float xyz[6];
        xyzoat_of(hux_flange(target), xyz);
        const float old[18] = {0.4f, 0.3f, 0.9f, 0.5f, j5, -0.9f};
        const float* olds[] = {nullptr, old};
        for (const float* o : olds) {
            float j[18] = {};
            // Without old joints the zero joints' word must be the target's.
            ASSERT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, j, o ? o : nullptr, 0), 0) << j5;
            double rot_err, pos_err;
            kchain::matrix_error(kchain::to_matrix(hux_flange(j)), hux_flange(target), &rot_err,
                                 &pos_err);
            EXPECT_LE(rot_err, 3e-3) << j5 << (o ? " with old joints" : "");
            EXPECT_LE(pos_err, 5e-2) << j5;
        }
    }
}

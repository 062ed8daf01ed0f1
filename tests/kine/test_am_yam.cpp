// The yam family and its five-axis gop variant: the rows against their
// chains, the elbow kept along a path, the five-axis modes and their codes,
// the wrist solved the other way round, the singular six-axis wrist, and gop
// chosen by the name.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_wix_internal.h"
#include "kine/am_yam_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_yam.h"

namespace
{

using asinsuite::expect_reaches;
using asinsuite::pose_of;
using kchain::kPi;

const float kYam[6] = {450, 150, 600, 100, 650, 0};
const float kDeg = static_cast<float>(kPi / 180);

TMatArmData& bind_gop(int sw, const float* link = kYam)
{
    TMatArmData& arm = asinsuite::bind_model("GOP001", link);
    arm.swdata_jt5mtn = sw;
    return arm;
}

// A wrist-centre frame whose flange axis has the Euler angle A (degrees).
TMatrix pose_with_a(float a_deg)
{
    const float xyz[6] = {100, 900, 200, 0.3f, a_deg * kDeg, 0.5f};
    TMatrix m = {};
    fpxyz_to_mat(xyz, &m);
    return m;
}

}  // namespace

// A flipped elbow comes back in the range that the configuration word reads
// as flipped, so the returned joints, passed back as the old joints, keep
// the elbow along a path.
TEST(YamInverse, FlippedElbowIsKeptAlongAPath)
{
    asinsuite::bind_model("YAM001", kYam);
    // theta3 - theta2 = -2.0, below alpha - pi/2: the flipped elbow.
    float old[18] = {0.3f, 1.2f, 0.8f, 0.4f, -0.9f, 0.2f};
    int word = 0;
    GetConfig(0, 0, old, &word);
    ASSERT_EQ(word & (CONF_REACH_BEHIND | CONF_ELBOW), CONF_ELBOW);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        float target[18];
        memcpy(target, old, sizeof target);
        for (int i = 0; i < 6; ++i)
            target[i] += 0.01f * step;
        const TMatrix want = pose_of(target);
        float got[18] = {};
        ASSERT_EQ(t6toja_yam(0, 0, &want, got, old, 0), 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], target[i], 1e-3) << "joint " << i + 1;
        memcpy(old, got, sizeof old);
    }
}

// Without the forearm offset yam is wix: the same joints for the same pose
// and the same old joints, flipped elbows included.
TEST(YamInverse, WithoutOffsetGivesWixJoints)
{
    const float link[6] = {450, 150, 600, 0, 650, 0};
    const float samples[][6] = {
        {0.3f, 0.2f, -0.4f, 0.5f, 0.7f, -0.2f},
        {0.3f, -0.6f, 3.0f, 0.4f, -0.9f, 0.2f},   // flipped elbow
        {-1.0f, -1.4f, -1.2f, 0.3f, 0.6f, 1.0f},  // reaching behind
    };
    for (const auto& s : samples) {
        float j[18] = {};
        memcpy(j, s, sizeof s);
        asinsuite::bind_model("WIX001", link);
        const TMatrix want = pose_of(j);
        float wix[18] = {};
        ASSERT_EQ(t6toja_wix(0, 0, &want, wix, j, 0), 0);
        asinsuite::bind_model("YAM001", link);
        float yam[18] = {};
        ASSERT_EQ(t6toja_yam(0, 0, &want, yam, j, 0), 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(yam[i], wix[i], 1e-4) << "joint " << i + 1 << " of " << s[2];
    }
}

TEST(GopModes, PointDownModeRefusesATiltedFlange)
{
    bind_gop(0);
    const float tilted_old[18] = {0, 0, 0, 0, 0.3f, 0};
    const float zero[18] = {};
    struct {
        float a_deg;
        const float* old;
        int status;
    } cases[] = {
        {179.99f, tilted_old, MIVO_E_5AXIS_POSE},
        {179.99f, zero, MIVO_E_5AXIS_POSE_JT5ZERO},
        {179.99f, nullptr, MIVO_E_5AXIS_POSE_JT5ZERO},
        {179.997f, tilted_old, 0},
        {179.997f, nullptr, 0},
    };
    for (const auto& c : cases) {
        const TMatrix m = pose_with_a(c.a_deg);
        float j[18];
        for (float& v : j)
            v = 6.0f;
        EXPECT_EQ(t6toja_yam(0, 0, &m, j, c.old, 0), c.status) << c.a_deg;
        if (c.status != 0)
            for (float v : j)
                EXPECT_EQ(v, 6.0f);
        else
            EXPECT_EQ(j[5], 0.0f);
    }
}

TEST(GopModes, NoJoint4ModeRefusesASixAxisWrist)
{
    // Six-axis poses from a yam robot of the same links.
    const float sixaxis[18] = {0.2f, 0.3f, -0.2f, 0.01f * kDeg, -0.8f, 0.4f};
    float level[18];
    memcpy(level, sixaxis, sizeof level);
    level[3] = 0;
    asinsuite::bind_model("YAM001", kYam);
    const TMatrix bent = pose_of(sixaxis);
    const TMatrix plain = pose_of(level);

    for (int sw : {-1, 5}) {
        SCOPED_TRACE(sw);
        bind_gop(sw);
        float j[18] = {};
        EXPECT_EQ(t6toja_yam(0, 0, &bent, j, nullptr, 0), sw == -1 ? MIVO_E_5AXIS_JT4 : 0);
        ASSERT_EQ(t6toja_yam(0, 0, &plain, j, nullptr, 0), 0);
        // The five-axis joints: joint 4 turns the flange, joint 6 is 0.
        EXPECT_NEAR(j[3], 0.4, 1e-4);
        EXPECT_EQ(j[5], 0.0f);
        expect_reaches(plain, j);
    }
}

// Old joints whose six-axis wrist is flipped against the target's make the
// six-axis solution turn joint 4 by a half turn; the equivalent wrist keeps
// it near 0, so the five-axis joints still reach the pose in every mode.
TEST(GopModes, OppositeWristOfTheOldJointsStillReachesThePose)
{
    const float g[18] = {0.2f, 0.3f, -0.2f, 0.7f, 0.5f, 0};
    // Joint 5 at 0 points the flange straight down.
    const float down[18] = {0.2f, 0.3f, -0.2f, 0.7f, 0, 0};
    // The six-axis theta5 is theta5 - theta3 + pi/2: 0.87 for g, 1.37 for
    // down, -0.63 for the old joints.
    const float flipped_old[18] = {0.2f, 0.3f, -0.2f, 0.7f, 2.0f, 0};
    struct {
        int sw;
        const float* target;
    } cases[] = {{0, down}, {5, g}, {-1, g}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        bind_gop(c.sw);
        const TMatrix want = pose_of(c.target);
        int old_word = 0, word = 0;
        GetConfig(0, 0, const_cast<float*>(flipped_old), &old_word);
        GetConfig(0, 0, const_cast<float*>(c.target), &word);
        ASSERT_NE(old_word & CONF_WRIST_FLIP, word & CONF_WRIST_FLIP);
        float j[18] = {};
        ASSERT_EQ(t6toja_yam(0, 0, &want, j, flipped_old, 0), 0);
        expect_reaches(want, j);
        EXPECT_EQ(j[5], 0.0f);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(kchain::angle_diff(j[i], c.target[i]), 0, 1e-3) << "joint " << i + 1;
    }
    // A tilted flange is still refused in the point-down mode.
    bind_gop(0);
    const TMatrix tilted = pose_of(g);
    float j[18] = {};
    EXPECT_EQ(t6toja_yam(0, 0, &tilted, j, flipped_old, 0), MIVO_E_5AXIS_POSE);
}

// The gop behaviour follows the name, not the bound configuration function.
TEST(GopModes, FiveAxisByNameAlone)
{
    const float a[18] = {0.2f, 0.3f, -0.2f, 0.7f, 0.5f, 0};
    const float b[18] = {0.2f, 0.3f, -0.2f, 0.7f, 0.5f, 1.1f};
    TMatArmData& arm = asinsuite::bind_model("GOP001", kYam);
    arm.fp_config = config_yam;
    TMatrix ma = pose_of(a), mb = pose_of(b);
    EXPECT_EQ(memcmp(&ma, &mb, sizeof ma), 0);  // joint 6 ignored

    TMatArmData& six = asinsuite::bind_model("YAM001", kYam);
    six.fp_config = config_gop;
    ma = pose_of(a);
    mb = pose_of(b);
    EXPECT_GT(fabs(ma.n.x - mb.n.x) + fabs(ma.n.y - mb.n.y) + fabs(ma.n.z - mb.n.z), 0.1);
}

// A flange axis along the forearm leaves the six-axis wrist singular, where
// only the six-axis joint 4 + joint 6 is fixed. Without old joints that sum
// was split in halves and the half on the joint 4 that gop lacks dropped; the
// whole sum goes to gop's joint 4 (the six-axis joint 6), so the pose is
// reached in every mode and mode -1 accepts it.
TEST(GopModes, SingularSixAxisWristWithoutOldJointsReachesThePose)
{
    // The six-axis theta5 = theta5 - theta3 + pi/2 is 0.001 rad.
    const float g[18] = {0.2f, 0.3f, -0.2f, 0.7f, -0.2f + MAT_PI_2 - 0.001f, 0};
    for (int sw : {5, -1}) {
        SCOPED_TRACE(sw);
        bind_gop(sw);
        const TMatrix want = pose_of(g);
        for (const float* old : {static_cast<const float*>(nullptr), g}) {
            float j[18] = {};
            ASSERT_EQ(t6toja_yam(0, 0, &want, j, old, 0), 0) << (old ? "old" : "null");
            EXPECT_EQ(j[5], 0.0f);
            EXPECT_NEAR(kchain::angle_diff(j[3], g[3]), 0, 1e-3);
            expect_reaches(want, j, 5e-3);
        }
    }
}

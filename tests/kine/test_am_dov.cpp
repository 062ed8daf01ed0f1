// The dov solvers on a robot record filled by the test, checked against a
// chain of elementary rotations and translations written here.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kine/am_dov_internal.h"
#include "kine/dov_chain.h"

namespace
{

using dovchain::chain;
using dovchain::H;
using dovchain::ident;
using dovchain::kDeg;
using dovchain::kPi;
using dovchain::Links;

void set_robot(const Links& k, const float* lo = nullptr, const float* hi = nullptr)
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    const float link6[6] = {k.l0, k.l1, k.l2, k.l3, k.l4, 0};
    arm_link_from(link6, &arm.link);
    for (int i = 0; i < 6; ++i) {
        arm.limitM[i] = lo ? lo[i] : -170 * kDeg;
        arm.limitP[i] = hi ? hi[i] : 170 * kDeg;
    }
}

const Links kSquare = {0, 0, 1000, 0, 1000};
const Links kArm = {400, 150, 600, 120, 650};

}  // namespace

TEST(DovForward, ZeroJointsStandUpright)
{
    set_robot(kSquare);
    const float zero[18] = {};
    TMatrix m = {};
    ASSERT_EQ(jatot6_dov(0, 0, zero, &m), 0);
    H expect = ident();
    const double cols[4][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 1000, 1000}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            expect.m[r][c] = cols[c][r];
    expect_matrix_near(m, expect, 1e-6, 1e-3);

    int conf = -1;
    config_dov(0, 0, zero, MatArmData[0][0].link, &conf);
    EXPECT_EQ(conf, 0);
}

TEST(DovForward, MatchesTheChainOnRandomJoints)
{
    set_robot(kArm);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 100; ++i) {
        float j[18] = {};
        for (int k = 0; k < 6; ++k)
            j[k] = u(rng);
        TMatrix m = {};
        ASSERT_EQ(jatot6_dov(0, 0, j, &m), 0);
        expect_matrix_near(m, chain(kArm, j), 1e-5, 5e-3);
    }
}

TEST(DovInverse, ZeroPoseComesBackNearZeroWithASplitWrist)
{
    set_robot(kSquare);
    const float zero[18] = {};
    TMatrix m = {};
    jatot6_dov(0, 0, zero, &m);
    float j[18];
    for (float& v : j)
        v = 99.0f;
    ASSERT_EQ(t6toja_dov(0, 0, &m, j, nullptr, 0), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(j[k], 0.0f, 1e-5) << k;
    EXPECT_FLOAT_EQ(j[3], j[5]);
    // Only the six joints are written.
    EXPECT_EQ(j[6], 99.0f);
    EXPECT_EQ(j[17], 99.0f);
}

TEST(DovInverse, ReachBehindReachesTheSamePose)
{
    set_robot(kSquare);
    const float zero[18] = {};
    TMatrix m = {};
    jatot6_dov(0, 0, zero, &m);
    float j[18] = {};
    ASSERT_EQ(t6toja_dov(0, 0, &m, j, nullptr, CONF_REACH_BEHIND), 0);
    // Joint 1 turned half a turn; the arm folds over its back.
    EXPECT_NEAR(fabs(j[0]), kPi, 1e-4);
    TMatrix back = {};
    jatot6_dov(0, 0, j, &back);
    expect_matrix_near(back, chain(kSquare, zero), 1e-4, 1e-2);
    int conf = -1;
    config_dov(0, 0, j, MatArmData[0][0].link, &conf);
    EXPECT_EQ(conf & CONF_REACH_BEHIND, CONF_REACH_BEHIND);
}

TEST(DovInverse, BeyondReachIsRefusedAndJointsUntouched)
{
    set_robot(kSquare);
    TMatrix m = {};
    m.n = {1, 0, 0};
    m.o = {0, 1, 0};
    m.a = {0, 0, 1};
    m.p = {0, 0, 2001};  // straight up from the shoulder, 1 mm past l2 + l4
    float j[18];
    for (float& v : j)
        v = 5.0f;
    EXPECT_EQ(t6toja_dov(0, 0, &m, j, nullptr, 0), MIVO_E_NOSOLUTION);
    for (float v : j)
        EXPECT_EQ(v, 5.0f);

    m.p = {0, 0, 1999};
    EXPECT_EQ(t6toja_dov(0, 0, &m, j, nullptr, 0), 0);
}

TEST(DovInverse, SingularWristKeepsOldJoint4)
{
    set_robot(kSquare);
    const float zero[18] = {};
    TMatrix m = {};
    jatot6_dov(0, 0, zero, &m);
    const float old[18] = {0, 0, 0, 3.0f, 0, 0};
    float j[18] = {};
    ASSERT_EQ(t6toja_dov(0, 0, &m, j, old, 0), 0);
    EXPECT_FLOAT_EQ(j[3], 3.0f);
    // phi is 0 here, so joint 6 takes -3.0, already within half a turn of 0.
    EXPECT_NEAR(j[5], -3.0f, 1e-5);

    const float old6[18] = {0, 0, 0, 3.0f, 0, 4.0f};
    ASSERT_EQ(t6toja_dov(0, 0, &m, j, old6, 0), 0);
    EXPECT_NEAR(j[5], -3.0f + 2 * kPi, 1e-5);
}

TEST(DovInverse, NullOldJointsWrapJoint1AgainstTheReportedLimits)
{
    float lo[6], hi[6];
    for (int i = 0; i < 6; ++i) {
        lo[i] = -170 * kDeg;
        hi[i] = 170 * kDeg;
    }
    lo[0] = -100 * kDeg;
    hi[0] = 200 * kDeg;
    set_robot(kArm, lo, hi);
    const float target[18] = {170 * kDeg, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f};
    TMatrix m = {};
    jatot6_dov(0, 0, target, &m);
    int conf = 0;
    config_dov(0, 0, target, MatArmData[0][0].link, &conf);
    float j[18] = {};
    ASSERT_EQ(t6toja_dov(0, 0, &m, j, nullptr, conf), 0);
    // The internal angle -170 degrees is below the lower limit as reported
    // and is moved up a turn: joint 1 comes out at -190 degrees.
    EXPECT_NEAR(j[0], -190 * kDeg, 1e-4);
    for (int k = 1; k < 6; ++k)
        EXPECT_NEAR(j[k], target[k], 1e-4) << k;
}

TEST(DovConfig, WristFlipFollowsTheSignOfJoint5)
{
    set_robot(kArm);
    struct Case {
        float j5;
        int bit4;
    } cases[] = {{-0.5f, 0}, {0.5f, CONF_WRIST_FLIP}};
    for (const Case& c : cases) {
        const float j[18] = {0.1f, 0.2f, 0.3f, 0.4f, c.j5, 0.6f};
        int conf = -1;
        config_dov(0, 0, j, MatArmData[0][0].link, &conf);
        EXPECT_EQ(conf & CONF_WRIST_FLIP, c.bit4) << c.j5;
    }
}

// Random joints inside the limits, away from the wrist, elbow and shoulder
// singularities: forward, the word of config_dov, inverse. Joint 3 is never
// wrapped, so its range is the one the inverse can give back: the elbow angle
// theta3 - atan2(l3, l4) within half a turn, as on a real arm.
TEST(DovRoundTrip, EveryConfigurationComesBack)
{
    set_robot(kArm);
    const TArmLink& link = MatArmData[0][0].link;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-165 * kDeg, 165 * kDeg);
    std::uniform_real_distribution<float> u3(-95 * kDeg, 165 * kDeg);
    int words_seen = 0;
    int tried = 0;
    while (tried < 200) {
        float j[18] = {};
        for (int k = 0; k < 6; ++k)
            j[k] = k == 2 ? u3(rng) : u(rng);
        if (!dovchain::well_conditioned(kArm, j))
            continue;
        ++tried;

        TMatrix m = {};
        ASSERT_EQ(jatot6_dov(0, 0, j, &m), 0);
        int conf = -1;
        config_dov(0, 0, j, link, &conf);
        ASSERT_GE(conf, 0);
        ASSERT_LE(conf, 7);
        words_seen |= 1 << conf;

        float back[18] = {};
        ASSERT_EQ(t6toja_dov(0, 0, &m, back, nullptr, conf), 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(dovchain::angle_diff(back[k], j[k]), 0.0, 2e-3)
                << "joint " << k << " conf " << conf;
        expect_matrix_near(m, chain(kArm, back), 1e-4, 5e-2);
    }
    EXPECT_EQ(words_seen, 0xFF) << "every configuration word was exercised";
}

// Near theta5 = +-pi the pose fixes theta6 - theta4, not their sum; the
// result must reach the pose whether or not old joints are given.
TEST(DovInverse, SingularWristNearAHalfTurnReachesThePose)
{
    set_robot(kArm);
    const float near_pi = static_cast<float>(kPi) - 0.0005f;
    const float j5s[] = {near_pi, -near_pi};
    for (float j5 : j5s) {
        const float target[18] = {0.3f, 0.2f, -0.4f, 0.7f, j5, -1.1f};
        TMatrix m = {};
        jatot6_dov(0, 0, target, &m);
        int conf = 0;
        config_dov(0, 0, target, MatArmData[0][0].link, &conf);
        const float old[18] = {0.3f, 0.2f, -0.4f, 0.5f, j5, -0.9f};
        const float* olds[] = {nullptr, old};
        for (const float* o : olds) {
            float j[18] = {};
            ASSERT_EQ(t6toja_dov(0, 0, &m, j, o, conf), 0);
            TMatrix back = {};
            jatot6_dov(0, 0, j, &back);
            expect_matrix_near(back, chain(kArm, target), 2e-3, 5e-2);
            if (o)
                EXPECT_FLOAT_EQ(j[3], o[3]) << "joint 4 keeps the old joint";
            else
                EXPECT_NEAR(j[3], -j[5], 1e-5) << "an even split of the difference";
        }
    }
}

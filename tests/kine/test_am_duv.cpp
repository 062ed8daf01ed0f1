// What is special about duv beside the family suite: the straight forearm,
// the five-axis model's joint-4 test and its mended wrist choices, and the
// offset models' configuration geometry.
#include <gtest/gtest.h>
#include <string.h>

#include "kine/am_duv_internal.h"
#include "kine/fam_sixaxis.h"

namespace
{

using kchain::kDeg;
using kchain::kPi;

const float kLink[6] = {0, 150, 600, 120, 650, 0};

void set_robot(const char* model, const float* link6, float j6_lo = -3.0f, float j6_hi = 3.0f)
{
    famtab::TFamilyCase fc = {};
    fc.model = model;
    memcpy(fc.link, link6, sizeof fc.link);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = -3.0f;
        fc.hi[i] = 3.0f;
    }
    fc.lo[5] = j6_lo;
    fc.hi[5] = j6_hi;
    ASSERT_TRUE(famtab::bind(fc));
}

// The five-axis chain of the joints reaches the target.
void expect_reaches(const float* j, const TMatrix& target)
{
    double rot_err, pos_err;
    kchain::matrix_error(target, famtab::sixaxis::duv5(kLink, j), &rot_err, &pos_err);
    EXPECT_LE(rot_err, 2e-3);
    EXPECT_LE(pos_err, 5e-2);
}

TEST(DuvForward, StraightForearmStandsUp)
{
    const float link[6] = {0, 0, 1000, 200, 800, 0};
    set_robot("DUV001", link);
    const float zero[18] = {};
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, zero, &m), 0);
    EXPECT_NEAR(m.p.x, 0, 1e-3);
    EXPECT_NEAR(m.p.y, 0, 1e-3);
    EXPECT_NEAR(m.p.z, 2000, 1e-3);
}

TEST(DuvFiveAxis, JointSixComesBackZeroAndJointFourMustStayOnTheArm)
{
    set_robot(kDuvFiveAxisModel, kLink);
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.7f, 0.9f, 2.5f};  // joint 6 is not the arm's
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, j, &m), 0);
    int conf = 0;
    config_duv(0, 0, j, MatArmData[0][0].link, &conf);
    float back[18];
    for (float& v : back)
        v = 9.0f;
    ASSERT_EQ(t6toja_duv(0, 0, &m, back, j, conf), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(back[k], j[k], 2e-3) << k;
    EXPECT_EQ(back[5], 0.0f);

    // A pose that needs a joint between elbow and wrist bend, which the arm
    // does not have, is refused.
    // joint 4 rolls the flange about its approach axis; a tilt about n by
    // 1 degree needs the chain's joint 4.
    const float c = cosf(kDeg), s = sinf(kDeg);
    TMatrix turned = m;
    turned.o = {c * m.o.x + s * m.a.x, c * m.o.y + s * m.a.y, c * m.o.z + s * m.a.z};
    turned.a = {-s * m.o.x + c * m.a.x, -s * m.o.y + c * m.a.y, -s * m.o.z + c * m.a.z};
    for (float& v : back)
        v = 9.0f;
    EXPECT_EQ(t6toja_duv(0, 0, &turned, back, j, conf), MIVO_E_NOSOLUTION);
    EXPECT_EQ(back[0], 9.0f) << "nothing written";
}

// A singular wrist without old joints: all of the summed turn goes to the
// arm's joint 4, instead of half of it to a joint the arm lacks.
TEST(DuvFiveAxis, SingularWristWithoutOldJointsIsSolved)
{
    set_robot(kDuvFiveAxisModel, kLink);
    // theta5m = 0: joint 5 = joint 3 + pi/2 in the arm's absolute angles.
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.8f, -0.4f + static_cast<float>(kPi / 2), 0};
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, j, &m), 0);
    float back[18] = {};
    ASSERT_EQ(t6toja_duv(0, 0, &m, back, nullptr, 0), 0);
    expect_reaches(back, m);
    EXPECT_NEAR(back[3], 0.8f, 2e-3);
}

// The caller's word may name the other wrist: the chain's solution then has
// joint 4 a half turn off, which is the same pose as the one the arm takes.
TEST(DuvFiveAxis, OppositeWristFlipBitGivesTheSamePose)
{
    set_robot(kDuvFiveAxisModel, kLink);
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.7f, 0.9f, 0};
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, j, &m), 0);
    int conf = 0;
    config_duv(0, 0, j, MatArmData[0][0].link, &conf);
    float back[18] = {};
    ASSERT_EQ(t6toja_duv(0, 0, &m, back, j, conf ^ CONF_WRIST_FLIP), 0);
    expect_reaches(back, m);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(kchain::angle_diff(back[k], j[k]), 0, 2e-3) << k;
}

// Without old joints the arm's joint 4 (the chain's theta6) is wrapped into
// joint 4's limits, not into those of a joint 6 the arm does not have.
TEST(DuvFiveAxis, JointFourKeepsItsOwnLimitsWithoutOldJoints)
{
    set_robot(kDuvFiveAxisModel, kLink, 0.0f, 0.0f);
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.5f, 0.9f, 0};
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, j, &m), 0);
    int conf = 0;
    config_duv(0, 0, j, MatArmData[0][0].link, &conf);
    float back[18] = {};
    ASSERT_EQ(t6toja_duv(0, 0, &m, back, nullptr, conf), 0);
    EXPECT_NEAR(back[3], 0.5f, 2e-3);
}

// Joint 5 minus joint 3 beyond a quarter turn puts the chain's theta5 past a
// half turn, which the chain solves a whole turn around: joint 5 still comes
// back as the pose's own.
TEST(DuvFiveAxis, Joint5ComesBackWhenTheChainsTheta5PassesAHalfTurn)
{
    set_robot(kDuvFiveAxisModel, kLink);
    const float j[18] = {0.2f, 0.1f, 70 * kDeg, 1.0f, -40 * kDeg, 0};
    TMatrix m = {};
    ASSERT_EQ(jatot6_duv(0, 0, j, &m), 0);
    int conf = 0;
    config_duv(0, 0, j, MatArmData[0][0].link, &conf);
    const float* olds[] = {j, nullptr};
    for (const float* old : olds) {
        float back[18] = {};
        ASSERT_EQ(t6toja_duv(0, 0, &m, back, old, conf), 0);
        const char* what = old ? "old = target" : "null old";
        expect_reaches(back, m);
        EXPECT_NEAR(back[4], j[4], 2e-3) << what << ": not a whole turn away";
    }
}

// The offset models measure the elbow with l3 as an offset in the word, so
// a joint 3 between the straight and the offset elbow angle reads as the
// other elbow there, and only there.
TEST(DuvConfig, OffsetModelsMeasureTheElbowWithTheOffset)
{
    const float alpha = atan2f(kLink[3], kLink[4]);
    const float j[18] = {0, 0.3f, -0.5f * alpha, 0, 0.5f, 0};  // theta3 = alpha / 2
    set_robot("DUV001", kLink);
    int plain = -1;
    config_duv(0, 0, j, MatArmData[0][0].link, &plain);
    set_robot(kDuvOffsetModels[1], kLink);
    int offset = -1;
    config_duv(0, 0, j, MatArmData[0][0].link, &offset);
    EXPECT_EQ(plain & CONF_ELBOW, 0);
    EXPECT_EQ(offset & CONF_ELBOW, CONF_ELBOW);
}

}  // namespace

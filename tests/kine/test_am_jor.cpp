// What is special about the jor solvers: five joints through the six-axis
// chain, joint 4 of the arm as the chain's theta6 (followed to the old
// joint 4, wrapped with joint 4's limits), the singular and flipped wrists
// that the arm can take, joint 5 past the chain's half turn, and the chain's
// theta4 that it cannot.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_jor_internal.h"
#include "kine/am_zeb_internal.h"
#include "kine/family_rows.h"

namespace
{

using famtab::TFamilyCase;
using kchain::angle_diff;
using kchain::kDeg;
using kchain::kPi;

void bind(float lo4 = -165 * kDeg, float hi4 = 165 * kDeg, float lo6 = 0, float hi6 = 0)
{
    TFamilyCase fc = famtab::kJorRows[0];
    fc.lo[3] = lo4;
    fc.hi[3] = hi4;
    fc.lo[5] = lo6;
    fc.hi[5] = hi6;
    ASSERT_TRUE(famtab::bind(fc));
}

TMatrix pose_of(const float* j)
{
    TMatrix m = {};
    EXPECT_EQ(jatot6_jor(0, 0, j, &m), 0);
    return m;
}

void expect_five(const float* got, const float* want, const char* what)
{
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(angle_diff(got[k], want[k]), 0.0, 2e-3) << what << " joint " << k;
    EXPECT_EQ(got[5], 0.0f) << what << ": joint 6 is written as 0";
}

}  // namespace

// Old joint 4 at 3.0 and a target at 3.2: joint 4 stays near 3.2, and the
// caller's joint 6 plays no part.
TEST(JorInverse, Joint4FollowsTheOldJoint4)
{
    bind();
    const float target[18] = {0.2f, 0.1f, 0.3f, 3.2f, 0.4f, 1.0f};
    const TMatrix m = pose_of(target);
    const float old[18] = {0.2f, 0.1f, 0.3f, 3.0f, 0.4f, -2.0f};
    float j[18];
    for (float& v : j)
        v = 9.0f;
    ASSERT_EQ(t6toja_jor(0, 0, &m, j, old, 0), 0);
    EXPECT_NEAR(j[3], 3.2f, 2e-3);
    expect_five(j, target, "near a half turn");
    EXPECT_EQ(j[6], 9.0f);
}

// Without old joints the arm's joint 4 is wrapped into joint 4's limits,
// whatever joint 6's are; in the singular wrist it takes the whole turn.
TEST(JorInverse, NullOldJointsWrapJoint4IntoItsOwnLimits)
{
    bind(0, 330 * kDeg, -180 * kDeg, 180 * kDeg);
    const float regular[18] = {0.2f, 0.1f, 0.3f, 200 * kDeg, 0.4f, 0};
    float j[18] = {};
    TMatrix m = pose_of(regular);
    ASSERT_EQ(t6toja_jor(0, 0, &m, j, nullptr, 0), 0);
    expect_five(j, regular, "regular wrist");
    EXPECT_NEAR(j[3], 200 * kDeg, 2e-3);

    // J5 = J3 + pi/2: the chain's theta5 is 0.
    const float singular[18] = {0.2f, 0.1f, 0.3f, 1.0f, 0.3f + MAT_PI_2, 0};
    m = pose_of(singular);
    ASSERT_EQ(t6toja_jor(0, 0, &m, j, nullptr, 0), 0);
    expect_five(j, singular, "singular wrist");
    const float beyond[18] = {0.2f, 0.1f, 0.3f, 300 * kDeg, 0.3f + MAT_PI_2, 0};
    m = pose_of(beyond);
    ASSERT_EQ(t6toja_jor(0, 0, &m, j, nullptr, 0), 0);
    expect_five(j, beyond, "singular wrist past a half turn");
}

// Old joints whose wrist is flipped against the pose's: the chain's wrist
// comes out turned by a half turn, and the arm takes the same pose with
// theta4 near 0.
TEST(JorInverse, FlippedOldWristGivesTheArmsOwnWrist)
{
    bind();
    const float target[18] = {0.2f, 0.1f, 0.3f, 1.0f, 0.4f, 0};
    const TMatrix m = pose_of(target);
    // The chain's theta5 is J3 - J5 + pi/2: 1.47 for the target, -0.5 here.
    const float old[18] = {0.2f, 0.1f, 0.3f, 1.0f, 0.3f + MAT_PI_2 + 0.5f, 0};
    float j[18] = {};
    ASSERT_EQ(t6toja_jor(0, 0, &m, j, old, 0), 0);
    expect_five(j, target, "flipped old wrist");
}

// J3 - J5 above a quarter turn puts the chain's theta5 beyond a half turn,
// which the chain solves a whole turn around: joint 5 still comes back as
// the pose's own, not a turn away from the old joint 5 or out of its limits.
TEST(JorInverse, Joint5ComesBackWhenTheChainsTheta5PassesAHalfTurn)
{
    bind();
    const float target[18] = {0.2f, 0.1f, 70 * kDeg, 1.0f, -40 * kDeg, 0};  // theta5m 200 degrees
    const TMatrix m = pose_of(target);
    const float* olds[] = {target, nullptr};
    for (const float* old : olds) {
        float j[18] = {};
        ASSERT_EQ(t6toja_jor(0, 0, &m, j, old, 0), 0);
        const char* what = old ? "old = target" : "null old";
        expect_five(j, target, what);
        EXPECT_NEAR(j[4], target[4], 2e-3) << what << ": not a whole turn away";
    }
}

// A pose whose six-axis solution needs theta4 beyond 0.05 degree is refused
// and the joints stay as they were.
TEST(JorInverse, APoseThatNeedsJoint4IsRefused)
{
    bind();
    const float target[18] = {0.2f, 0.1f, 0.3f, 1.0f, 0.4f, 0};
    // The six-axis chain's angles of the target, in zeb's caller joints.
    const double t3m = -target[2] - (target[1] - kPi / 2);
    const double t5m = -target[4] - (-target[2] - kPi / 2);
    const struct {
        float th4;
        int status;
    } cases[] = {{0, 0}, {0.04f * kDeg, 0}, {1.0f * kDeg, MIVO_E_NOSOLUTION}};
    for (const auto& c : cases) {
        const float z[6] = {
            -(-target[0]), target[1], static_cast<float>(-t3m), c.th4, static_cast<float>(-t5m),
            target[3]};
        const TMatrix m = kchain::to_matrix(zebchain::zeb(famtab::kJorRows[0].link, z));
        float j[18];
        for (float& v : j)
            v = 9.0f;
        ASSERT_EQ(t6toja_jor(0, 0, &m, j, target, 0), c.status) << c.th4;
        if (c.status == 0) {
            expect_five(j, target, "theta4 near 0");
        } else {
            for (float v : j)
                EXPECT_EQ(v, 9.0f);
        }
    }
}

// GetConfig of the zero joints is the word of the chain's angles (0, 0,
// pi/2, 0, pi/2, 0), not that of six zero angles.
TEST(JorConfig, ZeroJointsGiveTheWordOfTheChainsAngles)
{
    bind();
    float zero[18] = {};
    int conf = -1;
    ASSERT_EQ(GetConfig(0, 0, zero, &conf), 0);
    const float chain[6] = {0, 0, MAT_PI_2, 0, MAT_PI_2, 0};
    int want = -1, plain = -1;
    config_zeb(0, 0, chain, MatArmData[0][0].link, &want);
    config_zeb(0, 0, zero, MatArmData[0][0].link, &plain);
    EXPECT_EQ(conf, want);
    EXPECT_NE(want, plain) << "the case tells the two apart";
}

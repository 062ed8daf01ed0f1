// What is special about the wal solvers: the inverse Jacobian against the
// Jacobian from both sides, the wrist axes' linear rows with the tool at the
// wrist centre, the three singularities of the inverse Jacobian, and the
// singular wrist that leaves joint 6 unwrapped.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_wal_internal.h"
#include "kine/family_rows.h"

namespace
{

using famtab::TFamilyCase;

const TFamilyCase& row()
{
    return famtab::kWalRows[0];
}

TMatrix tool_at(float x, float y, float z)
{
    TMatrix t = {};
    t.n = {1, 0, 0};
    t.o = {0, 1, 0};
    t.a = {0, 0, 1};
    t.p = {x, y, z};
    return t;
}

// Joints 2 and 3 that put the wrist centre on the joint-1 axis.
void on_the_axis(float* j)
{
    const float* l = row().link;
    // l1 + l2 sin(t2) + l4 sin(t2 + t3) = 0 with t2 = J2 = -0.3, t3 = -J3.
    const double t2 = -0.3;
    const double t23 = asin(-(l[1] + l[2] * sin(t2)) / l[4]);
    j[1] = static_cast<float>(t2);
    j[2] = static_cast<float>(-(t23 - t2));
}

}  // namespace

// J * Jinv and Jinv * J are the identity, with a tool offset.
TEST(WalJacobian, InverseIsTheInverseFromBothSides)
{
    ASSERT_TRUE(famtab::bind(row()));
    const TMatrix tool = tool_at(40, -30, 120);
    const float poses[][18] = {{0.3f, 0.4f, -0.8f, 0.5f, -0.9f, 0.7f},
                               {-2.0f, -0.6f, 1.9f, -2.5f, 1.4f, 3.0f}};
    for (const float* j : poses) {
        float jac[36], inv[36];
        TMatrix tip = {};
        ASSERT_EQ(Jacobi(0, 0, j, &tool, jac, &tip), 0);
        ASSERT_EQ(Ja_inv(0, 0, j, &tool, inv, &tip), 0);
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) {
                double left = 0, right = 0;  // components, and joints
                for (int k = 0; k < 6; ++k) {
                    left += jac[a * 6 + k] * inv[k * 6 + b];
                    right += inv[a * 6 + k] * jac[k * 6 + b];
                }
                EXPECT_NEAR(left, a == b ? 1 : 0, 1e-4) << a << "," << b;
                EXPECT_NEAR(right, a == b ? 1 : 0, 1e-4) << a << "," << b;
            }
    }
}

// With the tool at the wrist centre the wrist joints move no point of it.
TEST(WalJacobian, WristJointsMoveNotTheWristCentre)
{
    ASSERT_TRUE(famtab::bind(row()));
    const float j[18] = {0.3f, 0.4f, -0.8f, 0.5f, -0.9f, 0.7f};
    const TVector v = {0, 0, 0};
    float jac[36];
    ASSERT_EQ(jacobi_wal(0, 0, j, &v, jac), 0);
    for (int i = 0; i < 3; ++i)
        for (int k = 3; k < 6; ++k)
            EXPECT_EQ(jac[i * 6 + k], 0.0f) << i << "," << k;
    // Joint 1's axis is the base z axis, negated with the sign map.
    EXPECT_EQ(jac[5 * 6 + 0], -1.0f);
}

// J5 = 0, a straight elbow and the wrist centre on the joint-1 axis: the
// inverse Jacobian is refused with 36 zeros, the Jacobian is still given.
TEST(WalJacobian, SingularitiesGiveZerosAndSingular)
{
    ASSERT_TRUE(famtab::bind(row()));
    const TMatrix tool = tool_at(40, -30, 120);
    float wrist[18] = {0.3f, 0.4f, -0.8f, 0.5f, 0.0f, 0.7f};
    float elbow[18] = {0.3f, 0.4f, 0.0f, 0.5f, -0.9f, 0.7f};
    float axis[18] = {0.3f, 0, 0, 0.5f, -0.9f, 0.7f};
    on_the_axis(axis);
    const struct {
        const char* what;
        const float* j;
    } cases[] = {{"wrist", wrist}, {"elbow", elbow}, {"joint-1 axis", axis}};
    for (const auto& c : cases) {
        float inv[36], jac[36];
        TMatrix tip = {};
        for (float& v : inv)
            v = 7.0f;
        EXPECT_EQ(Ja_inv(0, 0, c.j, &tool, inv, &tip), MIVO_E_SINGULAR) << c.what;
        for (float v : inv)
            EXPECT_EQ(v, 0.0f) << c.what;
        EXPECT_EQ(Jacobi(0, 0, c.j, &tool, jac, &tip), 0) << c.what;
        EXPECT_NE(jac[0 * 6 + 1], 0.0f) << c.what;
    }
}

// A tool position or joint 6 that is not a number has no usable inverse:
// refused as the singular cases are, with the 36 zeros.
TEST(WalJacobian, NonFiniteInputsGiveZerosAndSingular)
{
    ASSERT_TRUE(famtab::bind(row()));
    const float nan = NAN;
    const float regular[18] = {0.3f, 0.4f, -0.8f, 0.5f, -0.9f, 0.7f};
    float j6[18] = {0.3f, 0.4f, -0.8f, 0.5f, -0.9f, nan};
    const struct {
        const char* what;
        const float* j;
        TVector tool;
    } cases[] = {
        {"tool x", regular, {nan, -30, 120}},
        {"tool z", regular, {40, -30, nan}},
        {"joint 6", j6, {40, -30, 120}},
    };
    for (const auto& c : cases) {
        float inv[36];
        for (float& v : inv)
            v = 7.0f;
        EXPECT_EQ(ja_inv_wal(0, 0, c.j, &c.tool, inv), MIVO_E_SINGULAR) << c.what;
        for (float v : inv)
            EXPECT_EQ(v, 0.0f) << c.what;
    }
    const TMatrix tool = tool_at(nan, -30, 120);
    float inv[36];
    TMatrix tip = {};
    EXPECT_EQ(Ja_inv(0, 0, regular, &tool, inv, &tip), MIVO_E_SINGULAR);
    for (float v : inv)
        EXPECT_EQ(v, 0.0f);
}

// J5 = 0 with old joints 4 and 6 at 1.0 and 3.0, the target's J4 + J6 at
// -1.5: joint 4 stays and joint 6 takes -2.5, not moved toward the old one.
TEST(WalInverse, SingularWristLeavesJoint6Unwrapped)
{
    ASSERT_TRUE(famtab::bind(row()));
    const float target[18] = {0.3f, 0.4f, -0.8f, -0.75f, 0.0f, -0.75f};
    TMatrix m = {};
    ASSERT_EQ(jatot6_wal(0, 0, target, &m), 0);
    const float old[18] = {0.3f, 0.4f, -0.8f, 1.0f, 0.0f, 3.0f};
    float j[18] = {};
    ASSERT_EQ(t6toja_wal(0, 0, &m, j, old, 0), 0);
    EXPECT_FLOAT_EQ(j[3], 1.0f);
    EXPECT_NEAR(j[5], -2.5f, 1e-4);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(j[k], target[k], 2e-3) << k;
}

// Inside the band, near a half turn included, the result reaches the pose
// with and without old joints.
TEST(WalInverse, SingularWristReachesThePose)
{
    const TFamilyCase& fc = row();
    ASSERT_TRUE(famtab::bind(fc));
    const float near_pi = static_cast<float>(kchain::kPi) - 0.0005f;
    const float j5s[] = {0.001f, -0.001f, near_pi, -near_pi};
    for (float j5 : j5s) {
        const float target[18] = {0.3f, 0.4f, -0.8f, 0.7f, j5, -1.1f};
        TMatrix m = {};
        ASSERT_EQ(jatot6_wal(0, 0, target, &m), 0);
        const float old[18] = {0.3f, 0.4f, -0.8f, 0.5f, j5, -0.9f};
        const float* olds[] = {nullptr, old};
        for (const float* o : olds) {
            float j[18] = {};
            ASSERT_EQ(t6toja_wal(0, 0, &m, j, o, 0), 0) << j5;
            TMatrix back = {};
            ASSERT_EQ(jatot6_wal(0, 0, j, &back), 0);
            double rot_err, pos_err;
            kchain::matrix_error(back, fc.chain(fc.link, target), &rot_err, &pos_err);
            EXPECT_LE(rot_err, 3e-3) << j5 << (o ? " with old joints" : "");
            EXPECT_LE(pos_err, 5e-2) << j5;
        }
    }
}

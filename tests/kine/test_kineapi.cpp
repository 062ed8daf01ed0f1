// The exported kinematics functions: the pose arithmetic on its own, and the
// robot table.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include "kine/am_dov_internal.h"
#include "kine/dov_chain.h"
#include "kine/kineapi_internal.h"
#include "mivosys.h"

namespace
{

void expect_floats(const float* got, std::initializer_list<float> want, float tol)
{
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tol) << "element " << i;
        ++i;
    }
}

const float kIdentity12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

void fill(float* v, int n, float x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

}  // namespace

// ---- pose arithmetic ------------------------------------------------------

TEST(PoseArithmetic, InverseOfATranslation)
{
    const float a[6] = {100, 0, 0, 0, 0, 0};
    float b[6];
    fill(b, 6, 9);
    ASSERT_EQ(mivo_InverseXyzoat(a, b), 0);
    expect_floats(b, {-100, 0, 0, 0, 0, 0}, 1e-5f);
}

TEST(PoseArithmetic, PoseTimesItsInverseIsTheIdentity)
{
    const float a[6] = {120, -40, 300, 0.7f, 0.4f, -1.1f};
    float inv[6], c[6];
    ASSERT_EQ(mivo_InverseXyzoat(a, inv), 0);
    ASSERT_EQ(mivo_MultiplyXyzoat(a, inv, c), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i], 0, 1e-3) << i;
    // A = 0: O carries O + T of the product, which is zero.
    EXPECT_NEAR(c[4], 0, 1e-3);
    EXPECT_NEAR(remainder(c[3] + c[5], 2 * dovchain::kPi), 0, 1e-3);

    float ma[12], minv[12], mc[12];
    ASSERT_EQ(mivo_XyzoatToMatrix(a, ma), 0);
    ASSERT_EQ(mivo_InverseMatrix(ma, minv), 0);
    ASSERT_EQ(mivo_MultiplyMatrix(ma, minv, mc), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(mc[i], kIdentity12[i], 1e-3) << i;
}

TEST(PoseArithmetic, MatrixAndXyzoatFormsRoundTrip)
{
    const float a[6] = {1, 2, 3, 1.0f, 0.5f, -2.0f};
    float m[12], back[6];
    ASSERT_EQ(mivo_XyzoatToMatrix(a, m), 0);
    ASSERT_EQ(mivo_MatrixToXyzoat(m, back), 0);
    expect_floats(back, {1, 2, 3, 1.0f, 0.5f, -2.0f}, 1e-5f);
}

// A matrix whose first column is 1.1 long is refused wherever a matrix enters,
// and the output keeps what the function cleared it to.
TEST(PoseArithmetic, MatrixNotOfUnitLengthIsRefused)
{
    float bad[12];
    memcpy(bad, kIdentity12, sizeof bad);
    bad[0] = 1.1f;
    float out[12];

    fill(out, 12, 7);
    EXPECT_EQ(mivo_MultiplyMatrix(bad, kIdentity12, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    EXPECT_EQ(mivo_MultiplyMatrix(kIdentity12, bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    EXPECT_EQ(mivo_InverseMatrix(bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    EXPECT_EQ(mivo_FrameMatrix(kIdentity12, kIdentity12, kIdentity12, bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);

    float xyz[6];
    fill(xyz, 6, 7);
    EXPECT_EQ(mivo_MatrixToXyzoat(bad, xyz), MIVO_E_BADMATRIX);
    for (float v : xyz)
        EXPECT_EQ(v, 0.0f);
}

TEST(PoseArithmetic, FrameFromThreePointsUsesPositionsOnly)
{
    const float a[6] = {0, 0, 0, 0.3f, 0.2f, 0.1f};
    const float b[6] = {10, 0, 0, 1.0f, 1.0f, 1.0f};
    const float c[6] = {0, 10, 0, -1.0f, 2.0f, 0.5f};
    const float d[6] = {1, 2, 3, 0.9f, 0.8f, 0.7f};
    float p[6];
    ASSERT_EQ(mivo_FrameXyzoat(a, b, c, d, p), 0);
    expect_floats(p, {1, 2, 3, 0, 0, 0}, 1e-5f);

    // Points on one line span no plane.
    const float e[6] = {20, 0, 0, 0, 0, 0};
    fill(p, 6, 7);
    EXPECT_EQ(mivo_FrameXyzoat(a, b, e, d, p), MIVO_E_BADMATRIX);
    for (float v : p)
        EXPECT_EQ(v, 0.0f);

    float ma[12], mb[12], mc[12], md[12], mp[12];
    mivo_XyzoatToMatrix(a, ma);
    mivo_XyzoatToMatrix(b, mb);
    mivo_XyzoatToMatrix(c, mc);
    mivo_XyzoatToMatrix(d, md);
    ASSERT_EQ(mivo_FrameMatrix(ma, mb, mc, md, mp), 0);
    expect_floats(mp, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}, 1e-5f);
}

// ---- robot-dependent functions without a binding --------------------------

// Every robot-dependent function refuses an unbound controller, and one
// outside 0..15, with its output cleared.
TEST(KineUnbound, EveryRobotFunctionGivesNotInitialisedWithClearedOutput)
{
    const float joint[18] = {0.1f, 0.2f};
    const float pose[6] = {500, 0, 500, 0, 1, 0};
    for (int cont : {0, 15, -1, 16}) {
        float xyz[6], mat[12], jnt[18], j66[36];
        int conf = 77;

        fill(xyz, 6, 7);
        EXPECT_EQ(mivo_JointToXyzoat(cont, 0, joint, xyz), MIVO_E_KINE_NOT_INIT);
        for (float v : xyz)
            EXPECT_EQ(v, 0.0f);
        fill(mat, 12, 7);
        EXPECT_EQ(mivo_JointToMatrix(cont, 0, joint, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(memcmp(mat, kIdentity12, sizeof mat), 0);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_XyzoatToJoint(cont, 0, pose, jnt, nullptr), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_XyzoatToJoint2(cont, 0, pose, jnt, nullptr, 3), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_MatrixToJoint(cont, 0, kIdentity12, jnt, nullptr), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_Xyz456ToJoint(cont, 0, pose, jnt, joint, pose), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);

        float jcopy[18];
        memcpy(jcopy, joint, sizeof jcopy);
        EXPECT_EQ(mivo_GetConfig(cont, 0, jcopy, &conf), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(conf, 77);

        // The Jacobian functions clear nothing.
        fill(j66, 36, 7);
        fill(mat, 12, 7);
        EXPECT_EQ(mivo_JacobiMatrix(cont, 0, joint, kIdentity12, j66, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JaInvMatrix(cont, 0, joint, kIdentity12, j66, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JacobiXyzoat(cont, 0, joint, pose, j66, xyz), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JaInvXyzoat(cont, 0, joint, pose, j66, xyz), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(j66[0], 7.0f);
        EXPECT_EQ(mat[0], 7.0f);
    }
}

TEST(KineUnbound, BindingRefusesAControllerOutsideTheTable)
{
    EXPECT_EQ(mivo_InitializeKinematics(-1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_InitializeKinematics(16), MIVO_E_BADARGS);
    EXPECT_EQ(IsKineApiInitialized(-1), 0);
    EXPECT_EQ(IsKineApiInitialized(16), 0);
}

// ---- the robot table ------------------------------------------------------

TEST(RobotTable, PrefixesAreUniqueAndTheTableEndsWithAnEmptyName)
{
    const int rows = MAT_ROBOT_TABLE_ROWS;
    EXPECT_EQ(MatRobotTable[rows - 1].name[0], '\0');
    int duplicates = 0;
    for (int i = 0; i < rows - 1; ++i) {
        const char* a = MatRobotTable[i].name;
        ASSERT_NE(a[0], '\0') << "row " << i;
        ASSERT_LT(strnlen(a, 26), 15u) << a;
        EXPECT_NE(strncmp(a, "NOT", 3), 0) << a;
        for (int k = i + 1; k < rows - 1; ++k) {
            const char* b = MatRobotTable[k].name;
            if (strcmp(a, b) == 0) {
                ++duplicates;
                continue;
            }
            EXPECT_NE(strncmp(a, b, strlen(a)), 0) << a << " is a prefix of " << b;
            EXPECT_NE(strncmp(b, a, strlen(b)), 0) << b << " is a prefix of " << a;
        }
    }
    EXPECT_EQ(duplicates, 1);
}

// The oku family: its rows' own forward, the reach tolerance of the
// arccosine elbow, the wrist bent by a half turn, and the l3 offset.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_oku_internal.h"
#include "kine/am_wix_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_oku.h"

namespace
{

using asinsuite::expect_reaches;
using asinsuite::pose_of;
using kchain::kPi;

}  // namespace

TEST(OkuFamily, RowsBindTheirOwnForward)
{
    const float link[6] = {420, 160, 600, 0, 700, 90};
    const TMatArmData& arm = asinsuite::bind_model("OKU001", link);
    EXPECT_EQ(arm.fp_jatot6, &jatot6_oku);
    EXPECT_EQ(arm.fp_t6toja, &t6toja_oku);
    EXPECT_EQ(arm.fp_config, &config_oku);
    EXPECT_EQ(arm.fp_negjnt, &negjnt_oku);
}

// Without l3 the forward is tuv's, bit for bit.
TEST(OkuFamily, ForwardWithoutOffsetIsTuvs)
{
    const float link[6] = {420, 160, 600, 0, 700, 90};
    asinsuite::bind_model("OKU001", link);
    const float js[][6] = {{0.3f, 0.2f, -0.4f, 0.5f, 0.6f, 0.7f},
                           {-2.1f, 1.1f, 1.7f, -2.9f, -0.02f, 2.5f},
                           {0, 0, 0, 0, 0, 0}};
    for (const auto& j : js) {
        TMatrix a = {}, b = {};
        ASSERT_EQ(jatot6_oku(0, 0, j, &a), 0);
        ASSERT_EQ(jatot6_tuv(0, 0, j, &b), 0);
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    }
}

TEST(OkuInverse, ElbowCosineToleranceAtFullStretch)
{
    const float link[6] = {0, 0, 1000, 0, 1000, 0};
    asinsuite::bind_model("OKU001", link);
    struct {
        float reach;  // along +y at the shoulder's height
        int status;
    } cases[] = {
        {2000.0f, 0},
        {2000.00025f, 0},                // cosine 1.0000005: a straight elbow
        {2000.001f, MIVO_E_NOSOLUTION},  // cosine 1.000002
    };
    for (const auto& c : cases) {
        TMatrix m = {};
        m.n = {0, 1, 0};
        m.o = {-1, 0, 0};
        m.a = {0, 0, 1};
        m.p = {0, c.reach, 0};
        float j[18];
        for (float& v : j)
            v = 3.0f;
        EXPECT_EQ(t6toja_oku(0, 0, &m, j, nullptr, 0), c.status) << c.reach;
        if (c.status == 0) {
            EXPECT_NEAR(j[1], kPi / 2, 1e-3);
            EXPECT_NEAR(j[2], kPi / 2, 2e-3);  // forearm along the upper arm
        } else {
            for (float v : j)
                EXPECT_EQ(v, 3.0f);
        }
    }
}

// Near theta5 = +-pi the pose fixes theta6 - theta4; the inverse splits that
// difference and reaches the pose, with and without old joints.
TEST(OkuInverse, HalfTurnWristReachesThePose)
{
    const float link[6] = {420, 160, 600, 0, 700, 0};
    asinsuite::bind_model("OKU001", link);
    struct {
        float j5;
        double rot_tol;
    } cases[] = {
        {static_cast<float>(kPi), 1e-4},
        {-static_cast<float>(kPi), 1e-4},
        {static_cast<float>(kPi) - 0.002f, 5e-3},  // inside the singular band
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.j5);
        const float j[18] = {0.4f, 0.3f, 0.5f, 0.9f, c.j5, -0.6f};
        const TMatrix want = pose_of(j);
        float old[18] = {0.4f, 0.3f, 0.5f, 0.2f, c.j5, 1.0f};
        for (const float* o :
             {static_cast<const float*>(nullptr), static_cast<const float*>(old)}) {
            float back[18] = {};
            ASSERT_EQ(t6toja_oku(0, 0, &want, back, o, 0), 0);
            expect_reaches(want, back, c.rot_tol);
            if (o) {
                EXPECT_FLOAT_EQ(back[3], 0.2f);
            }
        }
    }
}

// The forward and the inverse describe one arm for every l3: the forward
// puts the wrist centre l3 across the forearm, and the inverse's joints
// reach the forward's pose (they missed it by l3 when the rows had tuv's).
TEST(OkuInverse, ForearmOffsetIsOneArm)
{
    const float link[6] = {420, 160, 600, 100, 700, 90};
    asinsuite::bind_model("OKU002", link);
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.5f, 0.6f, 0.7f};
    const TMatrix want = pose_of(j);
    double rot_err, pos_err;
    kchain::matrix_error(want, fam_oku::chain_oku(link, j), &rot_err, &pos_err);
    EXPECT_LE(rot_err, 1e-5);
    EXPECT_LE(pos_err, 1e-2);
    for (const float* o : {static_cast<const float*>(nullptr), static_cast<const float*>(j)}) {
        float back[18] = {};
        ASSERT_EQ(t6toja_oku(0, 0, &want, back, o, 0), 0);
        expect_reaches(want, back, 1e-4, 1e-2);
        if (o) {
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(back[i], j[i], 2e-3) << "joint " << i + 1;
        }
    }
}

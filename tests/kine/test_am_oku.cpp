// The oku family: its rows against tuv's chain, the reach tolerance of the
// arccosine elbow, the wrist bent by a half turn, and the inverse's l3 term.
#include <gtest/gtest.h>
#include <math.h>

#include "kine/am_oku_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_oku.h"

namespace
{

using asinsuite::expect_reaches;
using asinsuite::pose_of;
using kchain::kPi;

}  // namespace

TEST(OkuFamily, RowsBindTuvsForward)
{
    const float link[6] = {420, 160, 600, 0, 700, 90};
    const TMatArmData& arm = asinsuite::bind_model("OKU001", link);
    EXPECT_EQ(arm.fp_jatot6, &jatot6_tuv);
    EXPECT_EQ(arm.fp_t6toja, &t6toja_oku);
    EXPECT_EQ(arm.fp_config, &config_oku);
    EXPECT_EQ(arm.fp_negjnt, &negjnt_oku);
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

// The inverse places the wrist centre l3 across the forearm, which tuv's
// forward does not: with l3 it reproduces the poses of a forward with that
// term (tuv's chain with the offset), not those of jatot6_tuv.
TEST(OkuInverse, ForearmOffsetBelongsToTheInverseOnly)
{
    const float link[6] = {420, 160, 600, 110, 700, 0};
    asinsuite::bind_model("OKU001", link);
    const float j[18] = {0.4f, 0.3f, 0.5f, 0.9f, 0.7f, -0.6f};
    using namespace kchain;
    H h = mul(rz(-j[0]), tr(0, link[1], link[0]));
    h = mul(mul(h, rx(-j[1])), tr(0, 0, link[2]));
    h = mul(mul(h, rx(j[2])), tr(0, link[4], link[3]));
    h = mul(h, fam_wix::wrist(j));
    const TMatrix with_offset = kchain::to_matrix(h);
    float back[18] = {};
    ASSERT_EQ(t6toja_oku(0, 0, &with_offset, back, j, 0), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back[i], j[i], 1e-3) << "joint " << i + 1;

    const TMatrix plain = pose_of(j);
    ASSERT_EQ(t6toja_oku(0, 0, &plain, back, j, 0), 0);
    EXPECT_GT(fabs(back[1] - j[1]) + fabs(back[2] - j[2]), 1e-2);
}

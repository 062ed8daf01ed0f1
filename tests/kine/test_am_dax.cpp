// What is special about dax beside the family suite: it never fails, a
// target out of reach gives the stretched arm aimed at it, and a target on
// the joint-1 axis keeps the old joint 1.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_dax_internal.h"
#include "kine/fam_gix.h"

namespace
{

void bind_dax(float l2, float l4)
{
    famtab::TFamilyCase fc = {};
    fc.model = "DAX001";
    const float link[6] = {0, 0, l2, 0, l4, 0};
    memcpy(fc.link, link, sizeof link);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = -3.2f;
        fc.hi[i] = 3.2f;
    }
    ASSERT_TRUE(famtab::bind(fc));
}

// Out of reach by any amount, up to targets whose squares leave the float
// range (beyond about 1.8e19 mm, where the arm was once aimed away).
TEST(DaxInverse, TargetOutOfReachGivesTheStretchedArmAimedAtIt)
{
    bind_dax(400, 300);
    const float big = 3.4e38f;
    const struct {
        float x, y;
    } cases[] = {
        {1400 * sinf(0.5f), 1400 * cosf(0.5f)},
        {3e19f, 0},
        {-2e19f, 1e19f},
        {1e30f, -1e30f},
        {big, big},
        {-big, 5.0f},
        {0, -big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        TMatrix target = {};
        target.p = {c.x, c.y, 20};
        const double aim = atan2(static_cast<double>(c.x), static_cast<double>(c.y));
        for (int conf : {0, 1}) {
            float j[18] = {};
            ASSERT_EQ(t6toja_dax(0, 0, &target, j, nullptr, conf), 0) << conf;
            EXPECT_NEAR(remainder(j[0] - aim, 2 * M_PI), 0.0, 1e-5) << conf;
            EXPECT_EQ(j[1], 0.0f) << conf;
            EXPECT_EQ(j[2], 20.0f) << conf;
        }
    }
    // Through the exported pose form too.
    const float xyzoat[6] = {3e19f, 0, 20, 0, 0, 0};
    float j[18] = {};
    ASSERT_EQ(XyzoatToJoint(0, 0, xyzoat, j, nullptr), 0);
    EXPECT_NEAR(remainder(j[0] - M_PI / 2, 2 * M_PI), 0.0, 1e-5);
    EXPECT_EQ(j[1], 0.0f);
}

// Every joint 1 reaches a target on the axis: the old one is kept (0 without
// old joints) and joint 2 folds; among the links, equal arms make the
// shoulder's cosine 0/0 and unequal ones make it infinite.
TEST(DaxInverse, TargetOnTheJointOneAxisKeepsTheOldJointOne)
{
    const float old[18] = {0.7f, 2.0f, 0, 0, 0, 0};
    const struct {
        float l2, l4;
        const float* old;
        float j1;
    } cases[] = {
        {400, 300, old, 0.7f},
        {300, 400, old, 0.7f},
        {400, 400, old, 0.7f},
        {400, 400, nullptr, 0.0f},
    };
    TMatrix target = {};
    target.p = {0, 0, 30};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l2 << " " << c.l4 << (c.old ? " old" : " null"));
        bind_dax(c.l2, c.l4);
        float j[18] = {};
        ASSERT_EQ(t6toja_dax(0, 0, &target, j, c.old, 1), 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(isfinite(j[k])) << k;
        EXPECT_EQ(j[0], c.j1);
        EXPECT_NEAR(fabs(j[1]), kchain::kPi, 1e-6);
        EXPECT_EQ(j[2], 30.0f);
    }
}

// Inside the band that the family suite avoids: the elbow nearly stretched
// or folded. The joints reached must give the target, to the tenth of a
// millimetre that the float arccosine allows there.
TEST(DaxInverse, NearlyStretchedOrFoldedElbowReachesTheTarget)
{
    bind_dax(400, 300);
    const float link[6] = {0, 0, 400, 0, 300, 0};
    for (float j2 : {0.003f, -0.003f, 3.1386f, -3.1386f}) {
        SCOPED_TRACE(j2);
        const float j[18] = {0.4f, j2, 25};
        TMatrix pose = {};
        ASSERT_EQ(jatot6_dax(0, 0, j, &pose), 0);
        int conf = 0;
        config_dax(0, 0, j, MatArmData[0][0].link, &conf);
        float back[18] = {};
        ASSERT_EQ(t6toja_dax(0, 0, &pose, back, j, conf), 0);
        const kchain::H want = famtab::scara::dax(link, j);
        EXPECT_NEAR(back[2], 25.0f, 1e-6);
        const kchain::H got = famtab::scara::dax(link, back);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(got.m[r][3], want.m[r][3], 0.1) << r;
    }
}

// Every finite target gives joints, even on the joint-1 axis with an old
// joint 1 that is not a number (joint 1 is then 0); a target holding a NaN
// or an infinity, which the clamping arccosines would turn into finite
// joints of no meaning, is refused with nothing written.
TEST(DaxInverse, NonFiniteTargetIsRefused)
{
    bind_dax(400, 300);
    const float nan_old[18] = {NAN, 1.0f, 0, 0, 0, 0};
    TMatrix axis = {};
    axis.p = {0, 0, 30};
    float j[18];
    ASSERT_EQ(t6toja_dax(0, 0, &axis, j, nan_old, 1), 0);
    EXPECT_EQ(j[0], 0.0f);
    EXPECT_NEAR(j[1], kchain::kPi, 1e-6);

    const float old[18] = {0.3f, 1.0f, 0, 0, 0, 0};
    for (float b : {NAN, INFINITY}) {
        for (int where = 0; where < 3; ++where) {
            SCOPED_TRACE(testing::Message() << b << " at " << where);
            TMatrix target = {};
            target.p = {100, 500, 30};
            (where == 0 ? target.p.x : where == 1 ? target.p.y : target.p.z) = b;
            for (float& v : j)
                v = 9.0f;
            EXPECT_EQ(t6toja_dax(0, 0, &target, j, old, 1), MIVO_E_NOSOLUTION);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(j[k], 9.0f) << k;
        }
    }
}

}  // namespace

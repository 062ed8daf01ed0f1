// What is special about gep, wum and rul beside the family suite: their zero
// poses, rul's failure write, and the precision of each family's reach bound.
#include <gtest/gtest.h>
#include <string.h>

#include "kine/am_dov_internal.h"
#include "kine/am_duv_internal.h"
#include "kine/am_gep_internal.h"
#include "kine/family_table.h"

namespace
{

void set_robot(const char* model, const float* link6)
{
    famtab::TFamilyCase fc = {};
    fc.model = model;
    memcpy(fc.link, link6, sizeof fc.link);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = -3.0f;
        fc.hi[i] = 3.0f;
    }
    ASSERT_TRUE(famtab::bind(fc));
}

TMatrix pose_at(float x, float y, float z)
{
    TMatrix m = {};
    m.n = {1, 0, 0};
    m.o = {0, 1, 0};
    m.a = {0, 0, 1};
    m.p = {x, y, z};
    return m;
}

TEST(GepForward, QuarterTurnOfJoint2IsDovsZeroPose)
{
    const float link[6] = {400, 150, 600, 120, 650, 0};
    set_robot("DOV001", link);
    const float zero[18] = {};
    TMatrix dov = {};
    jatot6_dov(0, 0, zero, &dov);
    set_robot("GEP001", link);
    const float j[18] = {0, -static_cast<float>(kchain::kPi / 2), 0, 0, 0, 0};
    TMatrix gep = {};
    jatot6_gep(0, 0, j, &gep);
    EXPECT_NEAR(gep.p.x, dov.p.x, 1e-3);
    EXPECT_NEAR(gep.p.y, dov.p.y, 1e-3);
    EXPECT_NEAR(gep.p.z, dov.p.z, 1e-3);
}

TEST(WumAndRulForward, ZeroJointsStandStraightUp)
{
    const float link[6] = {0, 0, 1000, 0, 1000, 0};
    const struct {
        const char* model;
        FP_JATOT6 fwd;
    } cases[] = {{"WUM001", jatot6_wum}, {"RUL001", jatot6_Rul}};
    for (const auto& c : cases) {
        set_robot(c.model, link);
        const float zero[18] = {};
        TMatrix m = {};
        ASSERT_EQ(c.fwd(0, 0, zero, &m), 0);
        EXPECT_NEAR(m.p.x, 0, 1e-3) << c.model;
        EXPECT_NEAR(m.p.y, 0, 1e-3) << c.model;
        EXPECT_NEAR(m.p.z, 2000, 1e-3) << c.model;
    }
}

TEST(RulInverse, OutOfReachWritesTheOldJointsOrZeros)
{
    const float link[6] = {0, 0, 1000, 0, 1000, 0};
    set_robot("RUL001", link);
    const TMatrix far = pose_at(0, 0, 2100);
    const float old[18] = {1, 2, 3, 4, 5, 6};
    float j[18];
    for (float& v : j)
        v = 9.0f;
    EXPECT_EQ(t6toja_Rul(0, 0, &far, j, old, 0), MIVO_E_NOSOLUTION);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(j[i], old[i]) << i;
    EXPECT_EQ(j[6], 9.0f) << "only six joints are written";
    EXPECT_EQ(t6toja_Rul(0, 0, &far, j, nullptr, 0), MIVO_E_NOSOLUTION);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(j[i], 0.0f) << i;
}

// A stretched arm whose elbow cosine is the float just above 1: the families
// whose bound is 1 + 1e-6 in double take it, those with the float bound
// 1.00000095 refuse it.
TEST(ReachBound, ElbowCosineJustAboveOneSplitsTheFamilies)
{
    const float link[6] = {0, 0, 1000, 0, 1000, 0};
    const float target = 1.00000095f;
    // The cosine of a wrist centre straight out along y at distance r, as
    // every one of these families computes it for these links.
    float r = 2000.0f;
    volatile float d = 0;
    for (int i = 0; i < 100000; ++i) {
        volatile float rr = r * r;
        d = (rr - 1e6f - 1e6f) / (2000.0f * 1000.0f);
        if (d >= target)
            break;
        r = nextafterf(r, 3000.0f);
    }
    ASSERT_EQ(d, target) << "no distance gives that cosine";

    const struct {
        const char* model;
        FP_T6TOJA inv;
        int expect;
    } cases[] = {
        {"DOV001", t6toja_dov, 0},
        {"GEP001", t6toja_gep, 0},
        {"RUL001", t6toja_Rul, 0},
        {"WUM001", t6toja_wum, MIVO_E_NOSOLUTION},
        {"DUV001", t6toja_duv, MIVO_E_NOSOLUTION},
    };
    for (const auto& c : cases) {
        set_robot(c.model, link);
        // dov and gep hold the shoulder a quarter turn elsewhere; the pose is
        // the wrist centre, so only its position matters to the elbow.
        const TMatrix m = pose_at(0, r, 0);
        float j[18] = {};
        EXPECT_EQ(c.inv(0, 0, &m, j, nullptr, 0), c.expect) << c.model;
    }
}

}  // namespace

// What is special about the palletizers lok and ibe beside the family suite:
// the tool-down test and its tolerance, the reach without tolerance, and
// lok's word taken from old joints whose wrist lies between the joint-1 axis
// and the shoulder.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_lok_internal.h"
#include "kine/fam_lok.h"

namespace
{

using kchain::angle_diff;
using kchain::kDeg;
using kchain::kPi;

const char* const kModels[] = {"LOK003", "IBE001"};

void bind_pallet(const char* model, const float* link6)
{
    famtab::TFamilyCase fc = {};
    fc.model = model;
    memcpy(fc.link, link6, sizeof fc.link);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = -3.2f;
        fc.hi[i] = 3.2f;
    }
    ASSERT_TRUE(famtab::bind(fc));
}

void expect_reaches(const float* j, const TVector& p)
{
    TMatrix m = {};
    ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, j, &m), 0);
    EXPECT_NEAR(m.p.x, p.x, 1e-2);
    EXPECT_NEAR(m.p.y, p.y, 1e-2);
    EXPECT_NEAR(m.p.z, p.z, 1e-2);
    EXPECT_NEAR(m.a.z, -1, 1e-6);
}

const float kLink[6] = {400, 150, 600, 77, 700, 0};
const float kJoint[18] = {0.3f, 0.2f, -0.4f, 1.0f, 0.5f, 0.6f};

// |A| is pi (the guarded arctangent gives -pi when a.x = a.y = 0 exactly);
// ibe's product carries the first two ext values of its quarter turn.
TEST(PalletForward, ToolPointsDownAndOnlyIbeWritesTheFirstExtValues)
{
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        bind_pallet(model, kLink);
        float xyz[6] = {};
        ASSERT_EQ(JointToXyzoat(0, 0, kJoint, xyz), 0);
        EXPECT_NEAR(fabsf(xyz[4]), kPi, 1e-6);

        TMatrix m = {};
        for (float& v : m.ext)
            v = 9.0f;
        ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, kJoint, &m), 0);
        EXPECT_EQ(fabsf(m.a.z), 1.0f);
        const float first = strcmp(model, "IBE001") == 0 ? 0.0f : 9.0f;
        EXPECT_EQ(m.ext[0], first);
        EXPECT_EQ(m.ext[1], first);
        EXPECT_EQ(m.ext[2], 9.0f);
    }
}

// Within 0.1 degree of straight down the pose is solved as if it were
// straight down, with joints 5 and 6 written as 0.
TEST(PalletInverse, ApproachWithinATenthOfADegree)
{
    const struct {
        double a_deg;
        int status;
    } cases[] = {{179.95, 0}, {180.05, 0}, {179.8, MIVO_E_NOSOLUTION}, {-179.8, MIVO_E_NOSOLUTION}};
    for (const char* model : kModels) {
        bind_pallet(model, kLink);
        float xyz[6] = {};
        ASSERT_EQ(JointToXyzoat(0, 0, kJoint, xyz), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " A = " << c.a_deg);
            float pose[6];
            memcpy(pose, xyz, sizeof pose);
            pose[4] = static_cast<float>(c.a_deg * kDeg);
            float j[18];
            for (float& v : j)
                v = 9.0f;
            ASSERT_EQ(XyzoatToJoint(0, 0, pose, j, kJoint), c.status);
            if (c.status != 0)
                continue;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(angle_diff(j[k], kJoint[k]), 0, 1e-4) << k;
            EXPECT_EQ(j[4], 0.0f);
            EXPECT_EQ(j[5], 0.0f);
            EXPECT_EQ(j[6], 9.0f);
        }
    }
}

// The sine of the elbow at exactly +-1 is solved; the next float beyond is
// refused, with nothing written.
TEST(PalletInverse, ReachHasNoTolerance)
{
    const float link[6] = {300, 100, 500, 0, 500, 0};
    const struct {
        const char* what;
        TVector p;
        int status;
    } cases[] = {
        {"stretched", {0, 1100, 300}, 0},
        {"folded onto the shoulder", {0, 100, 300}, 0},
        {"just beyond stretched", {0, 1100, 300.25f}, MIVO_E_NOSOLUTION},
    };
    for (const char* model : kModels) {
        bind_pallet(model, link);
        TMatrix pose = {};
        ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, kJoint, &pose), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.what);
            pose.p = c.p;
            float j[18];
            for (float& v : j)
                v = 9.0f;
            ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &pose, j, nullptr, 0), c.status);
            if (c.status == 0)
                expect_reaches(j, c.p);
            else
                EXPECT_EQ(j[0], 9.0f);
        }
    }
}

// Inside the band that the family suite avoids: the elbow a little short of
// folded (theta3 - theta2 near pi/2 or -3pi/2) or stretched (near -pi/2),
// the wrist in front of the shoulder. The joints reached must give the pose.
TEST(PalletInverse, NearlyStretchedOrFoldedElbowReachesThePose)
{
    const struct {
        double th2, e;
    } cases[] = {
        {-1.0, 0.5 * kPi - 1e-3}, {-1.0, 0.5 * kPi - 1e-2},  {0.3, -0.5 * kPi + 1e-3},
        {0.3, -0.5 * kPi - 1e-3}, {-1.0, -1.5 * kPi + 1e-3},
    };
    for (const char* model : kModels) {
        bind_pallet(model, kLink);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " theta2 " << c.th2 << " e " << c.e);
            float j[18] = {0.3f, static_cast<float>(c.th2), static_cast<float>(-(c.th2 + c.e)),
                           0.5f};
            TMatrix pose = {};
            ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, j, &pose), 0);
            int word = 0;
            ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
            float back[18] = {};
            ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &pose, back, j, word), 0);
            expect_reaches(back, pose.p);
        }
    }
}

// Kept as the word is defined: the reach-behind test leaves l1 out, so old
// joints whose wrist lies between the joint-1 axis and the shoulder make
// lok reach backward over the axis to the same point, or fail where that is
// out of reach.
TEST(LokInverse, WristBetweenAxisAndShoulderReachesBackward)
{
    const float link[6] = {400, 200, 500, 0, 500, 0};
    bind_pallet("LOK003", link);
    TMatrix pose = {};
    ASSERT_EQ(jatot6_Lok(0, 0, kJoint, &pose), 0);

    // 100 mm in front of the axis, the shoulder 200 mm in front of it.
    pose.p = {0, 100, 700};
    float band[18] = {};
    ASSERT_EQ(t6toja_Lok(0, 0, &pose, band, nullptr, 0), 0);
    expect_reaches(band, pose.p);
    float th[6];
    negjnt_lok(band, th);
    int word = 0;
    config_Lok(0, 0, th, MatArmData[0][0].link, &word);
    EXPECT_EQ(word & CONF_REACH_BEHIND, CONF_REACH_BEHIND);

    float back[18] = {};
    ASSERT_EQ(t6toja_Lok(0, 0, &pose, back, band, 0), 0);
    expect_reaches(back, pose.p);
    EXPECT_NEAR(fabs(angle_diff(back[0], band[0])), kPi, 1e-4);
    EXPECT_GT(fabs(angle_diff(back[1], band[1])), 0.1);

    // Reachable in front, out of reach over the back.
    pose.p = {0, 100, 1390};
    ASSERT_EQ(t6toja_Lok(0, 0, &pose, band, nullptr, 0), 0);
    expect_reaches(band, pose.p);
    for (float& v : back)
        v = 9.0f;
    EXPECT_EQ(t6toja_Lok(0, 0, &pose, back, band, 0), MIVO_E_NOSOLUTION);
    EXPECT_EQ(back[0], 9.0f);
}

// A pose holding a NaN or an infinity is refused with nothing written. A
// NaN in n or o leaves the approach reading as straight down and reaches
// only joint 4 (through the frame the tool offset spreads it into p).
TEST(PalletInverse, NonFinitePoseIsRefused)
{
    for (const char* model : kModels) {
        bind_pallet(model, kLink);
        TMatrix pose = {};
        ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, kJoint, &pose), 0);
        float flat[12];
        memcpy(flat, &pose, sizeof flat);
        for (float b : {NAN, INFINITY}) {
            for (int where : {0, 4, 9}) {  // n.x, o.y, p.x
                SCOPED_TRACE(testing::Message() << model << " " << b << " at " << where);
                float f[12];
                memcpy(f, flat, sizeof f);
                f[where] = b;
                TMatrix m = {};
                memcpy(&m, f, sizeof f);
                float j[18];
                for (float& v : j)
                    v = 9.0f;
                EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, j, kJoint, 0), MIVO_E_NOSOLUTION);
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(j[k], 9.0f) << k;
            }
        }
    }
}

}  // namespace

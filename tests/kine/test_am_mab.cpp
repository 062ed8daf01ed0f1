// The mab and MabX families: the rows against their chains, mab's rule of
// never reaching behind (and what it costs near the shoulder), the reach
// limit and the singular wrist.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "kine/am_mab_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_mab.h"

namespace
{

using asinsuite::expect_reaches;
using asinsuite::pose_of;
using kchain::kPi;

// mab joints (joint 1 at 0) whose wrist centre lies at reach w (negative:
// behind the joint-1 axis) and at the shoulder's height.
void joints_at_reach(const float* k, double w, float* j)
{
    // Upper arm u (length l2) and forearm v (length l4) with u + v = (w - l1, 0)
    // in (reach, height).
    const double dx = w - k[1];
    const double dist = fabs(dx);
    const double beta = acos((dist * dist + k[2] * k[2] - k[4] * k[4]) / (2 * dist * k[2]));
    const double ang = atan2(0.0, dx) - beta;
    const double ux = k[2] * cos(ang), uy = k[2] * sin(ang);
    const double vx = dx - ux, vy = -uy;
    // Reach l2 cos th2 and height -l2 sin th2; the forearm -l4 sin th3, -l4 cos th3.
    const double th2 = atan2(-uy, ux);
    const double th3 = atan2(-vx, -vy);
    const float th[6] = {0, static_cast<float>(th2), static_cast<float>(th3), 0.3f, -0.7f, 0.2f};
    negjnt_Mab(th, j);
}

}  // namespace

TEST(MabConfig, NeverReachesBehind)
{
    const float link[6] = {500, 200, 650, 0, 700, 0};
    asinsuite::bind_model("MAB001", link);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3, 3);
    int flipped = 0;
    for (int n = 0; n < 500; ++n) {
        float j[18] = {u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        int word = -1;
        ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        EXPECT_EQ(word & CONF_REACH_BEHIND, 0);
        // Value 2 alone marks theta3 - theta2 below -pi/2.
        EXPECT_EQ((word & CONF_ELBOW) != 0, -j[2] - j[1] < -MAT_PI_2) << n;
        flipped += (word & CONF_ELBOW) != 0;
    }
    EXPECT_GT(flipped, 0);
}

// A pose whose wrist centre lies behind the joint-1 axis is solved with the
// wrist centre in front (joint 1 turned by a half turn), which moves the
// shoulder: the turned arm's shoulder distance is ||w| - l1|, not |w| + l1.
TEST(MabInverse, ReachBehindPoseIsSolvedInFrontOrRefusedNearTheShoulder)
{
    const float link[6] = {500, 300, 600, 0, 650, 0};
    asinsuite::bind_model("MAB001", link);
    struct {
        double w;
        int status;
    } cases[] = {
        {-100, 0},                  // turned: 200 mm from the shoulder, reachable
        {-300, MIVO_E_NOSOLUTION},  // turned: on the shoulder, nearer than |l2 - l4|
    };
    for (const auto& c : cases) {
        float j[18] = {};
        joints_at_reach(link, c.w, j);
        const TMatrix want = pose_of(j);
        ASSERT_NEAR(want.p.y, c.w, 1e-2);  // behind the joint-1 axis
        float back[18] = {};
        EXPECT_EQ(t6toja_Mab(0, 0, &want, back, j, CONF_REACH_BEHIND), c.status) << c.w;
        if (c.status == 0) {
            EXPECT_NEAR(fabs(kchain::angle_diff(back[0], j[0])), kPi, 1e-4);
            expect_reaches(want, back);
        }
    }
}

TEST(MabInverse, BeyondReachIsRefusedAndJointsUntouched)
{
    const float link[6] = {500, 200, 650, 0, 700, 0};
    for (const char* model : {"MAB001", "MABX001"}) {
        SCOPED_TRACE(model);
        asinsuite::bind_model(model, link);
        TMatrix m = {};
        m.n = {-1, 0, 0};
        m.o = {0, -1, 0};
        m.a = {0, 0, 1};
        // Straight out along +y at the shoulder's height.
        m.p = {0, 200 + 1350, 500};
        float j[18] = {};
        EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, j, nullptr, 0), 0);
        expect_reaches(m, j);
        m.p.y += 1;
        float k[18];
        for (float& v : k)
            v = 4.0f;
        EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, k, nullptr, 0), MIVO_E_NOSOLUTION);
        for (float v : k)
            EXPECT_EQ(v, 4.0f);
    }
}

TEST(MabInverse, SingularWristWrapsJoint6TowardTheOldJoint6)
{
    const float link[6] = {500, 200, 650, 0, 700, 0};
    for (const char* model : {"MAB001", "MABX001"}) {
        SCOPED_TRACE(model);
        asinsuite::bind_model(model, link);
        const float j[18] = {0.3f, 0.4f, 0.2f, 0.8f, 0.001f, 1.5f};
        const TMatrix want = pose_of(j);
        const float old[18] = {0.3f, 0.4f, 0.2f, -0.5f, 0, 8.0f};
        float back[18] = {};
        ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &want, back, old, 0), 0);
        EXPECT_FLOAT_EQ(back[3], -0.5f);
        EXPECT_LE(fabs(back[5] - 8.0f), kPi);
        EXPECT_NEAR(kchain::angle_diff(back[3] + back[5], 2.3), 0, 1e-3);
        expect_reaches(want, back, 5e-3);
    }
}

// What is special about the gantries nilo and vemo beside the family suite:
// the stated joints of one pose, the plain arctangent's signed zero, and the
// missing configuration function.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_nilo_internal.h"
#include "kine/fam_nilo.h"

namespace
{

using kchain::kPi;

void bind_gantry(const char* model, float lo = -3.2f, float hi = 3.2f)
{
    famtab::TFamilyCase fc = {};
    fc.model = model;
    const float link[6] = {50, 20, 0, 0, 0, 0};
    memcpy(fc.link, link, sizeof link);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = lo;
        fc.hi[i] = hi;
    }
    ASSERT_TRUE(famtab::bind(fc));
}

TEST(GantryInverse, ToolDownPoseGivesTheStatedJoints)
{
    const float pose[12] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 100, 200, 300};
    const struct {
        const char* model;
        float joint[6];
    } cases[] = {
        {"NILO001", {0, 250, 180, 100, 0, 100}},
        {"VEMO001", {250, -100, 180, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        bind_gantry(c.model);
        float joint[18];
        for (float& v : joint)
            v = 7.0f;
        ASSERT_EQ(MatrixToJoint(0, 0, pose, joint, nullptr), 0);
        for (int k = 0; k < 6; ++k) {
            if (k == 4)
                EXPECT_NEAR(kchain::angle_diff(joint[k], c.joint[k]), 0, 1e-6) << k;
            else
                EXPECT_NEAR(joint[k], c.joint[k], 1e-4) << k;
        }
        EXPECT_EQ(joint[6], 7.0f) << "only six joints are written";
    }
}

// Turn and tilt of a half turn: the sign of a zero element picks +pi or -pi,
// as the plain arctangent does (the guarded one gives -pi for both).
TEST(GantryInverse, SignedZeroPicksTheHalfTurn)
{
    const float z = 0.0f, mz = -0.0f;
    const struct {
        const char* what;
        float pose[12];
        int joint;  // nilo: J5 turn, J1 tilt
        float expected;
    } cases[] = {
        {"turn, o.x = +0", {-1, 0, 0, z, 1, 0, 0, 0, -1, 0, 0, 0}, 4, static_cast<float>(-kPi)},
        {"turn, o.x = -0", {-1, 0, 0, mz, 1, 0, 0, 0, -1, 0, 0, 0}, 4, static_cast<float>(kPi)},
        {"tilt, n.z = +0", {-1, 0, z, 0, -1, 0, 0, 0, 1, 0, 0, 0}, 0, static_cast<float>(kPi)},
        {"tilt, n.z = -0", {-1, 0, mz, 0, -1, 0, 0, 0, 1, 0, 0, 0}, 0, static_cast<float>(-kPi)},
    };
    bind_gantry("NILO001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMatrix m = {};
        memcpy(&m, c.pose, sizeof c.pose);
        float joint[18] = {};
        ASSERT_EQ(t6toja_nilo(0, 0, &m, joint, nullptr, 0), 0);
        EXPECT_FLOAT_EQ(joint[c.joint], c.expected);
    }
}

TEST(GantryConfig, NoConfigurationFunction)
{
    for (const char* model : {"NILO001", "VEMO001"}) {
        bind_gantry(model);
        float joint[18] = {};
        int conf = 5;
        EXPECT_EQ(GetConfig(0, 0, joint, &conf), MIVO_E_NOTSUPPORT) << model;
        EXPECT_EQ(conf, 5) << model;
    }
}

// The inverses give joints for every finite pose; a NaN where they read the
// pose, or an infinity in its position, would reach a joint and is refused
// with nothing written.
TEST(GantryInverse, NonFinitePoseIsRefused)
{
    const float pose[12] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 100, 200, 300};
    const struct {
        float value;
        int where;
    } cases[] = {
        {NAN, 2},  {NAN, 3},  {NAN, 4},      {NAN, 8},        {NAN, 9},
        {NAN, 10}, {NAN, 11}, {INFINITY, 9}, {-INFINITY, 10}, {INFINITY, 11},
    };
    for (const char* model : {"NILO001", "VEMO001"}) {
        bind_gantry(model);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.value << " at " << c.where);
            float f[12];
            memcpy(f, pose, sizeof f);
            f[c.where] = c.value;
            TMatrix m = {};
            memcpy(&m, f, sizeof f);
            float joint[18];
            for (float& v : joint)
                v = 7.0f;
            const float old[18] = {};
            EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, joint, old, 0), MIVO_E_NOSOLUTION);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(joint[k], 7.0f) << k;
        }
    }
}

}  // namespace

// The wix family and its members qir and tuv: the shared rows against their
// chains, the configuration word's stated values, the singular wrist, the
// reach limits, and the refused half-turn wrist.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kine/am_wix_internal.h"
#include "kine/asin_suite.h"
#include "kine/fam_mab.h"
#include "kine/fam_vop.h"
#include "kine/fam_wix.h"
#include "kine/fam_yam.h"

namespace
{

using asinsuite::expect_reaches;
using asinsuite::pose_of;
using kchain::kPi;

const float kSquare[6] = {0, 0, 1000, 0, 1000, 0};

}  // namespace

TEST(WixConfig, StatedJointsGiveTheirWords)
{
    const float link[6] = {0, 100, 500, 0, 600, 0};
    asinsuite::bind_model("WIX001", link);
    struct {
        float j3, j5;
        int word;
    } cases[] = {
        // theta3 - theta2 = -pi/2 - 0.01: the flipped elbow, w about 94.
        {MAT_PI_2 + 0.01f, 0.1f, 6},
        // Exactly on the boundary the elbow is not flipped.
        {MAT_PI_2, 0.1f, 4},
        {0.3f, -0.1f, 0},
    };
    for (const auto& c : cases) {
        float j[18] = {0, 0, c.j3, 0, c.j5, 0};
        int word = -1;
        ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        EXPECT_EQ(word, c.word) << c.j3;
    }
    // Behind the joint-1 axis: reach-behind, and the elbow read against it.
    float behind[18] = {0, -1.4f, -1.2f, 0, -0.5f, 0};
    int word = -1;
    GetConfig(0, 0, behind, &word);
    EXPECT_EQ(word, 1 | 2);
}

TEST(WixInverse, NullOldJointsSolveWordZero)
{
    const float link[6] = {400, 150, 600, 0, 650, 0};
    asinsuite::bind_model("WIX001", link);
    // A flipped elbow reaching behind, with the wrist flipped too.
    const float j[18] = {0.4f, -1.3f, 2.2f, 0.5f, 0.8f, -0.3f};
    int word = 0;
    GetConfig(0, 0, const_cast<float*>(j), &word);
    ASSERT_NE(word, 0);
    const TMatrix want = pose_of(j);
    float back[18] = {};
    ASSERT_EQ(t6toja_wix(0, 0, &want, back, nullptr, 7), 0);
    expect_reaches(want, back);
    int got = -1;
    GetConfig(0, 0, back, &got);
    EXPECT_EQ(got, 0);
}

TEST(WixInverse, FullStretchIsSolvedAndOneMillimetreBeyondIsNot)
{
    asinsuite::bind_model("WIX001", kSquare);
    TMatrix m = {};
    m.n = {1, 0, 0};
    m.o = {0, 1, 0};
    m.a = {0, 0, 1};
    m.p = {0, 2000, 0};
    float j[18] = {};
    ASSERT_EQ(t6toja_wix(0, 0, &m, j, nullptr, 0), 0);
    // Upper arm and forearm horizontal: the elbow angle is -pi/2.
    EXPECT_NEAR(j[1], kPi / 2, 1e-3);
    EXPECT_NEAR(-j[2] - j[1], -kPi / 2, 1e-6);
    expect_reaches(m, j);

    m.p = {0, 2001, 0};
    float k[18];
    for (float& v : k)
        v = 7.0f;
    EXPECT_EQ(t6toja_wix(0, 0, &m, k, nullptr, 0), MIVO_E_NOSOLUTION);
    for (float v : k)
        EXPECT_EQ(v, 7.0f);
}

TEST(WixInverse, SingularWristSplitsOrKeepsJoint4)
{
    const float link[6] = {400, 150, 600, 0, 650, 0};
    // qir alone wraps joint 6 of a singular wrist; tuv keeps wix's rule.
    for (const char* model : {"WIX001", "QIR001", "TUV001"}) {
        SCOPED_TRACE(model);
        asinsuite::bind_model(model, link);
        const float j[18] = {0.2f, 0.3f, -0.4f, 1.0f, 0.1f * static_cast<float>(kPi / 180), 2.0f};
        const TMatrix want = pose_of(j);

        float half[18] = {};
        ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &want, half, nullptr, 0), 0);
        EXPECT_FLOAT_EQ(half[3], half[5]);
        EXPECT_NEAR(half[3] + half[5], 3.0, 1e-3);
        // Joint 5 stays 0.1 degree, so a split other than the pose's own is
        // off by about that angle.
        expect_reaches(want, half, 1e-2);

        // Joint 6 of 6.0 before: the pose fixes joint 4 + joint 6 = 3.0.
        const float old[18] = {0.2f, 0.3f, -0.4f, 2.5f, 0, 6.0f};
        float kept[18] = {};
        ASSERT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &want, kept, old, 0), 0);
        EXPECT_FLOAT_EQ(kept[3], 2.5f);
        if (strcmp(model, "QIR001") != 0)
            EXPECT_NEAR(kept[5], 0.5, 1e-3);  // the rest of the sum, not wrapped
        else
            EXPECT_NEAR(kept[5], 0.5 + 2 * kPi, 1e-3);  // within pi of 6.0
        expect_reaches(want, kept, 1e-2);
    }
}

TEST(WixInverse, RegularWristJustAboveTheThresholdWrapsTowardTheOldJoints)
{
    const float link[6] = {400, 150, 600, 0, 650, 0};
    asinsuite::bind_model("WIX001", link);
    const float j[18] = {0.2f, 0.3f, -0.4f, 1.0f, 0.3f * static_cast<float>(kPi / 180), 2.0f};
    const TMatrix want = pose_of(j);
    const float old[18] = {0.2f,   0.3f,
                           -0.4f,  1.0f + 2 * static_cast<float>(kPi),
                           0.005f, 2.0f - 2 * static_cast<float>(kPi)};
    float back[18] = {};
    ASSERT_EQ(t6toja_wix(0, 0, &want, back, old, 0), 0);
    EXPECT_NEAR(back[3], old[3], 1e-2);
    EXPECT_NEAR(back[5], old[5], 1e-2);
    expect_reaches(want, back, 1e-3);
}

// A wrist bent by a half turn fixes only joint 6 - joint 4: the arcsine
// members refuse it rather than divide by sin theta5 = 0 or, with c5 rounded
// below -1, answer the straight wrist's orientation.
TEST(WixInverse, HalfTurnWristIsRefused)
{
    asinsuite::bind_model("WIX001", kSquare);
    // Full stretch along +y: joint 3 comes out level, so c5 is a.y; the
    // flange rotation turns about a and leaves it as it is.
    struct {
        float ay;
        int status;
    } cases[] = {{-1.0f, MIVO_E_NOSOLUTION}, {1.0f, 0}};
    for (const auto& c : cases) {
        TMatrix m = {};
        m.n = {c.ay, 0, 0};
        m.o = {0, 0, -1};
        m.a = {0, c.ay, 0};
        m.p = {0, 2000, 0};
        float j[18];
        for (float& v : j)
            v = 9.0f;
        const int st = t6toja_wix(0, 0, &m, j, nullptr, 0);
        EXPECT_EQ(st, c.status) << c.ay;
        for (int i = 0; i < 18; ++i) {
            if (c.status != 0 || i >= 6)
                EXPECT_EQ(j[i], 9.0f);
            else
                EXPECT_TRUE(isfinite(j[i]));
        }
    }
}

// Poses of a half-turn wrist from every family of the template: c5 lands on
// -1, or just below or above it by rounding. Each is refused, or solved with
// finite joints, the wrist centre reached and the wrist still bent by about
// a half turn; never the straight wrist with status 0.
TEST(AsinWrist, HalfTurnPosesAreRefusedOrKeepTheBentWrist)
{
    struct {
        const char* model;
        float link[6];
        bool (*usable)(const float*, const float*);
    } arms[] = {{"WIX001", {400, 150, 600, 0, 650, 0}, fam_wix::usable_wix},
                {"QIR001", {400, 0, 600, 0, 650, 0}, fam_wix::usable_wix},
                {"TUV001", {400, 150, 600, 0, 650, 0}, fam_wix::usable_tuv},
                {"MAB001", {500, 200, 650, 0, 700, 0}, fam_mab::usable_mab},
                {"MABX001", {450, 150, 600, 0, 640, 0}, fam_mab::usable_mabx},
                {"YAM001", {450, 150, 600, 120, 650, 0}, fam_yam::usable_yam},
                {"VOP001-H", {400, 100, 600, 700, 0, 0}, fam_vop::usable_vop_hand},
                {"DOVPARA001-H", {350, 0, 550, 600, 0, 0}, fam_vop::usable_dovpara}};
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    for (const auto& arm : arms) {
        SCOPED_TRACE(arm.model);
        asinsuite::bind_model(arm.model, arm.link);
        int refused = 0;
        for (int n = 0; n < 200; ++n) {
            float j[18] = {u(rng), u(rng), u(rng), u(rng), 1.0f, u(rng)};
            if (!arm.usable(arm.link, j))
                continue;
            j[4] = (n % 2 ? 1 : -1) * MAT_PI;
            const TMatrix want = pose_of(j);
            // The old joints (or, for vop and dovpara, their word) give the
            // pose's own arm configuration.
            {
                int word = 0;
                GetConfig(0, 0, j, &word);
                float back[18] = {};
                const int st = MatArmData[0][0].fp_t6toja(0, 0, &want, back, j, word);
                if (st == MIVO_E_NOSOLUTION) {
                    ++refused;
                    continue;
                }
                ASSERT_EQ(st, 0);
                for (int i = 0; i < 6; ++i)
                    ASSERT_TRUE(isfinite(back[i])) << "sample " << n;
                EXPECT_GT(fabs(back[4]), 3.1) << "sample " << n;
                const TMatrix got = pose_of(back);
                EXPECT_NEAR(got.p.x, want.p.x, 1e-1);
                EXPECT_NEAR(got.p.y, want.p.y, 1e-1);
                EXPECT_NEAR(got.p.z, want.p.z, 1e-1);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        EXPECT_GT(refused, 0);
    }
}

// No member returns status 0 with a non-finite joint: poses holding a NaN or
// an infinity are refused with the joints untouched, and old joints that are
// not finite or huge still give finite joints (or a refusal).
TEST(AsinFamilies, NonFiniteInputsGiveNoNonFiniteJoints)
{
    const char* models[] = {"WIX001", "QIR001", "TUV001", "MAB001",   "MABX001",
                            "YAM001", "GOP001", "OKU001", "VOP001-H", "DOVPARA001-H"};
    const float link[6] = {450, 150, 600, 0, 650, 0};
    const float j[18] = {0.3f, 0.2f, -0.4f, 0.5f, 0.7f, -0.2f};
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (const char* model : models) {
        SCOPED_TRACE(model);
        TMatArmData& arm = asinsuite::bind_model(model, link);
        arm.swdata_jt5mtn = 5;
        const TMatrix good = pose_of(j);
        for (float b : bad) {
            for (int where = 0; where < 3; ++where) {
                TMatrix m = good;
                (where == 0 ? m.p.x : where == 1 ? m.n.y : m.a.z) = b;
                float out[18];
                for (float& v : out)
                    v = 2.0f;
                EXPECT_NE(arm.fp_t6toja(0, 0, &m, out, j, 0), 0) << b << " at " << where;
                for (float v : out)
                    EXPECT_EQ(v, 2.0f);
            }
            const float odd_old[18] = {b, 1e30f, b, -1e30f, b, b};
            float out[18] = {};
            if (arm.fp_t6toja(0, 0, &good, out, odd_old, 0) == 0) {
                for (int i = 0; i < 6; ++i)
                    EXPECT_TRUE(isfinite(out[i])) << "joint " << i + 1 << " with " << b;
            }
        }
    }
}

// Inside the bands the round trips keep away from: a wrist within 0.06
// degree of straight, and an elbow 0.001 rad from full stretch. The joints
// returned for the old joints' own configuration reach the pose.
TEST(AsinFamilies, SingularBandPosesAreReached)
{
    struct {
        const char* model;
        bool relative3;   // joint 3 measured from the upper arm
        bool l3_forearm;  // the forearm is l3
    } arms[] = {{"WIX001", false, false},     {"QIR001", false, false}, {"TUV001", true, false},
                {"MAB001", false, false},     {"MABX001", true, false}, {"YAM001", false, false},
                {"GOP001", false, false},     {"OKU001", true, false},  {"VOP001-H", false, true},
                {"DOVPARA001-H", false, true}};
    const float link[6] = {450, 150, 600, 0, 650, 0};
    const float para[6] = {450, 150, 600, 650, 0, 0};
    for (const auto& arm : arms) {
        SCOPED_TRACE(arm.model);
        TMatArmData& bound = asinsuite::bind_model(arm.model, arm.l3_forearm ? para : link);
        bound.swdata_jt5mtn = 5;
        const float j2 = 0.3f;
        const float stretched3 = arm.relative3 ? MAT_PI_2 + 0.001f : MAT_PI_2 - j2 + 0.001f;
        const float cases[][6] = {
            {0.4f, j2, -0.3f, 0.7f, 0.001f, -0.5f},       // straight wrist
            {0.4f, j2, -0.3f, 0.7f, -0.001f, -0.5f},      // the other side of it
            {0.4f, j2, stretched3, 0.7f, 0.9f, -0.5f},    // stretched elbow
            {0.4f, j2, stretched3, 0.7f, 0.001f, -0.5f},  // both
        };
        for (const auto& c : cases) {
            float j[18] = {};
            memcpy(j, c, sizeof c);
            const TMatrix want = pose_of(j);
            int word = 0;  // vop and dovpara follow the caller's word
            GetConfig(0, 0, j, &word);
            float back[18] = {};
            ASSERT_EQ(bound.fp_t6toja(0, 0, &want, back, j, word), 0) << c[2] << " " << c[4];
            expect_reaches(want, back, 1e-3, 5e-2);
        }
    }
}

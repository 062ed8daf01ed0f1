// The wix family and its members qir and tuv: the shared rows against their
// chains, the configuration word's stated values, the singular wrist, the
// reach limits, and the half-turn wrist.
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

// A wrist bent by a half turn fixes only joint 6 - joint 4: c5 exactly -1
// is solved as the straight wrist is, by splitting what the pose fixes.
TEST(WixInverse, HalfTurnWristIsSolved)
{
    asinsuite::bind_model("WIX001", kSquare);
    // Full stretch along +y: joint 3 comes out level, so c5 is a.y; the
    // flange rotation turns about a and leaves it as it is.
    for (float ay : {-1.0f, 1.0f}) {
        SCOPED_TRACE(ay);
        TMatrix m = {};
        m.n = {ay, 0, 0};
        m.o = {0, 0, -1};
        m.a = {0, ay, 0};
        m.p = {0, 2000, 0};
        float j[18];
        for (float& v : j)
            v = 9.0f;
        ASSERT_EQ(t6toja_wix(0, 0, &m, j, nullptr, 0), 0);
        for (int i = 0; i < 18; ++i) {
            if (i >= 6)
                EXPECT_EQ(j[i], 9.0f);
            else
                EXPECT_TRUE(isfinite(j[i]));
        }
        EXPECT_NEAR(fabs(j[4]), ay < 0 ? kPi : 0.0, 1e-6);
        expect_reaches(m, j, 1e-4, 1e-2);
    }
}

// Poses of a half-turn wrist from every family of the template: c5 lands on
// -1, or a float or two above or below it. Each is solved with finite
// joints, the wrist still bent by about a half turn, and the pose reached
// (joint 4 kept from the old joints, or the difference split without them);
// the split once divided rounding noise by sin theta5 and missed by up to
// 1.3 rad with status 0.
TEST(AsinWrist, HalfTurnPosesAreReached)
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
                {"GOP001", {450, 150, 600, 120, 650, 0}, nullptr},
                {"VOP001-H", {400, 100, 600, 700, 0, 0}, fam_vop::usable_vop_hand},
                {"DOVPARA001-H", {350, 0, 550, 600, 0, 0}, fam_vop::usable_dovpara}};
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    const float turns[] = {MAT_PI, -MAT_PI, MAT_PI - 1e-6f, -MAT_PI + 1e-6f, MAT_PI - 2e-3f};
    for (const auto& arm : arms) {
        SCOPED_TRACE(arm.model);
        TMatArmData& bound = asinsuite::bind_model(arm.model, arm.link);
        bound.swdata_jt5mtn = 5;  // gop: no five-axis check
        const bool gop = strncmp(arm.model, "GOP", 3) == 0;
        int solved = 0;
        for (int n = 0; n < 400; ++n) {
            float j[18] = {u(rng), u(rng), u(rng), u(rng), 1.0f, u(rng)};
            if (gop) {
                // Five axes: joint 4 is the six-axis joint 6, and the six-axis
                // joint 5 is joint 5 + theta3 - pi/2.
                j[0] = 0.3f * j[0];
                j[1] = 0.2f * j[1];
                j[2] = -0.5f;
                j[5] = 0.0f;
            } else if (!arm.usable(arm.link, j)) {
                continue;
            }
            const float bend = turns[n % 5];
            j[4] = gop ? bend + MAT_PI_2 + j[2] : bend;
            const TMatrix want = pose_of(j);
            // Orientation is reached to what the float c5 fixes of theta5
            // (3.5e-4 rad) plus what the split leaves at the drawn bend.
            const double rot_tol = 1e-3 + 2 * fabs(kPi - fabs(bend));
            int word = 0;  // vop and dovpara follow the caller's word
            GetConfig(0, 0, j, &word);
            const float old[18] = {j[0], j[1], j[2], j[3] + 0.5f, j[4], j[5] - 0.5f};
            for (const float* o : {static_cast<const float*>(nullptr), static_cast<const float*>(j),
                                   static_cast<const float*>(old)}) {
                if (!o && arm.usable && word != 0)
                    continue;  // without old joints the word is 0: another arm
                float back[18] = {};
                ASSERT_EQ(bound.fp_t6toja(0, 0, &want, back, o, word), 0) << "sample " << n;
                for (int i = 0; i < 6; ++i)
                    ASSERT_TRUE(isfinite(back[i])) << "sample " << n;
                expect_reaches(want, back, rot_tol, 1e-1);
                ++solved;
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        EXPECT_GT(solved, 100);
    }
}

// The measured cases, through the exported functions with the flange
// length: old joints equal to the target's joints, or none.
TEST(AsinWrist, HalfTurnCasesOfTheExportedCalls)
{
    const struct {
        const char* model;
        float link[6];
        float j[6];
    } cases[] = {
        {"WIX001", {450, 150, 600, 0, 650, 100}, {-0.72f, 0.62f, -0.83f, -0.32f, MAT_PI, 0.78f}},
        {"MAB001", {500, 200, 650, 0, 700, 120}, {-0.03f, -0.07f, 0.4f, 0.63f, MAT_PI, 0.65f}},
        {"YAM001", {450, 150, 600, 120, 650, 100}, {0.4f, 0.3f, -0.5f, 1.1f, -MAT_PI, -0.9f}},
        {"VOP001-H", {400, 100, 600, 700, 0, 100}, {-0.5f, 0.2f, -0.3f, 2.0f, MAT_PI, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        asinsuite::bind_model(c.model, c.link);
        float j[18] = {};
        memcpy(j, c.j, sizeof c.j);
        float xyzoat[6];
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyzoat), 0);
        TMatrix want = {};
        ASSERT_EQ(jatotl(0, 0, j, &want), 0);
        for (const float* o : {static_cast<const float*>(nullptr), static_cast<const float*>(j)}) {
            float back[18] = {};
            ASSERT_EQ(XyzoatToJoint(0, 0, xyzoat, back, o), 0);
            TMatrix got = {};
            ASSERT_EQ(jatotl(0, 0, back, &got), 0);
            const TVector* a[4] = {&got.n, &got.o, &got.a, &got.p};
            const TVector* b[4] = {&want.n, &want.o, &want.a, &want.p};
            for (int k = 0; k < 4; ++k) {
                const double tol = k < 3 ? 2e-3 : 1e-1;
                EXPECT_NEAR(a[k]->x, b[k]->x, tol) << "column " << k;
                EXPECT_NEAR(a[k]->y, b[k]->y, tol) << "column " << k;
                EXPECT_NEAR(a[k]->z, b[k]->z, tol) << "column " << k;
            }
        }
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

// The lumo family: forward against an independent chain, the inverse's
// words, failure marker, joint-1 modes, retry sweep, wrist bands and
// diagnostics.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "kine/am_lumo_internal.h"
#include "kine/fam_lumo.h"
#include "kine/kineapi_internal.h"

namespace
{

using famlumo::kLink6;
using kchain::H;

#if defined(__arm__)
const int kSamples = 40;
#else
const int kSamples = 600;
#endif

const float kDeg = kchain::kDeg;

// A lumo robot in binding 0/0.
void set_lumo(const float* link6 = kLink6, const char* name = "LUMO001")
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    strncpy(arm.name, name, MAT_NAME_LEN - 1);
    mat_copy_solvers(arm, kSolversLumo);
    arm_link_from(link6, &arm.link);
    for (int i = 0; i < 7; ++i) {
        arm.limitM[i] = -3.1f;
        arm.limitP[i] = 3.1f;
    }
}

// The process-wide settings of the family, restored after each test.
class Lumo : public ::testing::Test
{
protected:
    void SetUp() override { set_lumo(); }
    void TearDown() override
    {
        mivo_SetJT1Mode(1);
        sw_retry = 0;
        Rstep_buf = 1;
        max_Rec = 3600;
        sw_h_disp = 0;
        sw_chklumo = 0;
        thhold_buf = 1;
    }
};

TMatrix forward(const float* j)
{
    TMatrix m = {};
    EXPECT_EQ(jatot7_lumo(0, 0, j, &m), 0);
    return m;
}

void random_joints(std::mt19937& rng, float* j)
{
    std::uniform_real_distribution<float> u(-2.8f, 2.8f);
    for (int k = 0; k < 7; ++k)
        j[k] = u(rng);
}

// Joints 1 to 7 equal, up to whole turns.
void expect_joints(const float* got, const float* want, double tol = 2e-3)
{
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(kchain::angle_diff(got[k], want[k]), 0.0, tol) << "joint " << k + 1;
}

// The forward pose of j reaches the target.
void expect_reaches(const float* j, const TMatrix& target, double rot_tol = 1e-3,
                    double pos_tol = 2e-2)
{
    const TMatrix m = forward(j);
    const float* a = &m.n.x;
    const float* b = &target.n.x;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a[i], b[i], i < 9 ? rot_tol : pos_tol) << "element " << i;
}

bool has_marker(const float* j)
{
    for (int k = 0; k < 7; ++k)
        if (j[k] == LUMO_MARKER)
            return true;
    return false;
}

int solve(const TMatrix& target, const float* old, int conf, float* out)
{
    for (int k = 0; k < 18; ++k)
        out[k] = -40.0f - k;
    return t7toja_lumo(0, 0, &target, out, old, conf);
}

// The failure write: the marker in joint k, the reference elsewhere, the
// joints after 7 untouched.
void expect_failure(const float* out, int k, const float* old)
{
    for (int i = 0; i < 7; ++i)
        if (i == k - 1)
            EXPECT_EQ(out[i], LUMO_MARKER) << "joint " << k;
        else
            EXPECT_EQ(out[i], old[i]) << "joint " << i + 1;
    for (int i = 7; i < 18; ++i)
        EXPECT_EQ(out[i], -40.0f - i);
}

}  // namespace

TEST_F(Lumo, ForwardMatchesTheTiltedAxisChain)
{
    std::mt19937 rng(1);
    for (int s = 0; s < kSamples; ++s) {
        float j[18] = {};
        random_joints(rng, j);
        const H h = famlumo::chain(kLink6, j);
        if (fabs(h.m[2][2]) > 0.99999)
            continue;  // the snap, tested below
        TMatrix m;
        memset(&m, 0x7f, sizeof m);
        ASSERT_EQ(jatot7_lumo(0, 0, j, &m), 0);
        kchain::expect_matrix_near(m, h, 2e-5, 5e-3);
        for (float e : m.ext)
            EXPECT_EQ(e, 0.0f);
    }
    const float zero[18] = {};
    kchain::expect_matrix_near(forward(zero), kchain::tr(0, 0, 310 + 230 + 250 + 270 + 110), 0.0,
                               1e-3);
}

// An approach axis within 0.08 degree of vertical is snapped onto it.
TEST_F(Lumo, ForwardSnapsANearlyVerticalApproachAxis)
{
    float j[18] = {0.3f, 0.001f, 0, 0, 0, 0, 0.5f};
    const TMatrix m = forward(j);
    EXPECT_EQ(m.a.x, 0.0f);
    EXPECT_EQ(m.a.y, 0.0f);
    EXPECT_EQ(m.a.z, 1.0f);
    kchain::expect_matrix_near(m, famlumo::chain(kLink6, j), 2e-3, 5e-3);

    // 0.11 degree: kept, as closely as float angles near vertical allow.
    j[1] = 0.002f;
    const TMatrix k = forward(j);
    EXPECT_GT(fabs(k.a.x) + fabs(k.a.y), 1e-3);
    kchain::expect_matrix_near(k, famlumo::chain(kLink6, j), 5e-4, 5e-3);
}

// Forward then inverse with the keep rule, the reference equal to the joints
// and the word of the joints gives the joints back; the other elbow word
// gives another solution of the same pose, or a marker.
TEST_F(Lumo, RoundTripWithTheWordOfTheJoints)
{
    std::mt19937 rng(2);
    int done = 0;
    while (done < kSamples) {
        float j[18] = {};
        random_joints(rng, j);
        if (!famlumo::usable(kLink6, j))
            continue;
        ++done;
        const TMatrix target = forward(j);
        const int conf = famlumo::word_of(kLink6, j);
        float out[18];
        ASSERT_EQ(solve(target, j, conf, out), 0);
        expect_joints(out, j);

        ASSERT_EQ(solve(target, j, conf ^ 2, out), 0);
        if (!has_marker(out)) {
            expect_reaches(out, target);
            EXPECT_EQ(out[0], j[0]);
        }
    }
}

// conf 0 takes joint 4 and sin q6 non-negative, conf 7 both non-positive and
// the other elbow; a word outside 0..7 uses its three low bits.
TEST_F(Lumo, WordSelectsTheSignsByItsLowBits)
{
    std::mt19937 rng(3);
    int done = 0;
    while (done < kSamples / 4) {
        float j[18] = {};
        random_joints(rng, j);
        if (!famlumo::usable(kLink6, j))
            continue;
        const TMatrix target = forward(j);
        float a[18], b[18];
        for (int conf : {0, 7}) {
            ASSERT_EQ(solve(target, j, conf, a), 0);
            if (has_marker(a))
                continue;
            ++done;
            expect_reaches(a, target);
            // Joint 4 up to the whole turn that brings it near the reference.
            const double q4 = remainder(a[3], 2 * kchain::kPi);
            if (conf == 0) {
                EXPECT_GE(q4, 0.0);
                EXPECT_GE(sin(a[5]), 0.0);
            } else {
                EXPECT_LE(q4, 0.0);
                EXPECT_LE(sin(a[5]), 0.0);
            }
            for (int alias : {conf + 8, conf - 16}) {
                ASSERT_EQ(solve(target, j, alias, b), 0);
                EXPECT_EQ(memcmp(a, b, 7 * sizeof(float)), 0) << "word " << alias;
            }
        }
    }
}

// Every failure returns 0 with the marker in the failing joint and the
// reference in the other six, joint 1 included.
TEST_F(Lumo, FailuresWriteTheMarkerAndTheReference)
{
    const float j[18] = {0.4f, -0.7f, 1.1f, 0.9f, -0.6f, 0.5f, 0.8f};
    const TMatrix reach = forward(j);
    float out[18];

    // Beyond the reach: |c4| > 1.01.
    TMatrix far = reach;
    far.p = TVector{3000.0f, 1000.0f, 2000.0f};
    ASSERT_EQ(solve(far, j, 0, out), 0);
    expect_failure(out, 4, j);

    // The wrist flipped about its centre: w33 < 0 whatever the wrist sign.
    TMatrix flip = reach;
    flip.o = TVector{-reach.o.x, -reach.o.y, -reach.o.z};
    flip.a = TVector{-reach.a.x, -reach.a.y, -reach.a.z};
    const float l4 = kLink6[4];
    flip.p = TVector{reach.p.x - 2 * l4 * reach.a.x, reach.p.y - 2 * l4 * reach.a.y,
                     reach.p.z - 2 * l4 * reach.a.z};
    const int conf = famlumo::word_of(kLink6, j);
    for (int c : {conf, conf ^ 1}) {
        ASSERT_EQ(solve(flip, j, c, out), 0);
        expect_failure(out, 6, j);
    }

    // Joint 4 reachable, the arm plane's point out of joint 2's circle.
    TMatrix side = {};
    side.n.x = side.o.y = side.a.z = 1.0f;
    side.p = TVector{1000.0f, 240.0f, 240.0f + 310.0f + l4};
    const float zero[18] = {};
    ASSERT_EQ(solve(side, zero, 0, out), 0);
    expect_failure(out, 2, zero);
}

// With l1 = l2 + l3 and the wrist centre on joint 2's tilted axis (c4 = 1),
// the joint-2 angle is 0/0: that is a joint-2 failure, not NaN joints.
TEST_F(Lumo, WristCentreOnTheJointTwoAxisIsAJointTwoFailure)
{
    const float link6[6] = {400, 500, 200, 300, 100, 0};
    set_lumo(link6);
    TMatrix m = {};
    m.n.x = m.o.y = m.a.z = 1.0f;
    m.p = TVector{0.0f, 500.0f, 1000.0f};
    const float zero[18] = {};
    float out[18];
    ASSERT_EQ(solve(m, zero, 0, out), 0);
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(isfinite(out[k])) << "joint " << k + 1;
    expect_failure(out, 2, zero);
}

// A cosine that is not a number fails its tolerance test as one beyond the
// band does: a wrist centre so far out that w1 squared overflows (inf / inf
// in joint 2's cosine), and a target that is not a number.
TEST_F(Lumo, NonFiniteCosineIsAFailureNotNaNJoints)
{
    const struct {
        TVector p;
        int joint;
    } cases[] = {
        {{1e20f, 0.0f, 310.0f + 230.0f + 250.0f + 110.0f}, 2},
        {{NAN, 0.0f, 900.0f}, 4},
    };
    const float zero[18] = {};
    for (const auto& c : cases) {
        TMatrix m = {};
        m.n.x = m.o.y = m.a.z = 1.0f;
        m.p = c.p;
        float out[18];
        ASSERT_EQ(solve(m, zero, 0, out), 0);
        for (int k = 0; k < 7; ++k)
            EXPECT_TRUE(isfinite(out[k])) << "joint " << k + 1;
        expect_failure(out, c.joint, zero);
    }
}

// A null reference reads as zeros.
TEST_F(Lumo, NullReferenceIsZero)
{
    const float j[18] = {0.0f, -0.7f, 1.1f, 0.9f, -0.6f, 0.5f, 0.8f};
    const float zero[18] = {};
    const TMatrix target = forward(j);
    float a[18], b[18];
    for (int mode : {1, 0}) {
        mivo_SetJT1Mode(mode);
        ASSERT_EQ(solve(target, nullptr, 1, a), 0);
        ASSERT_EQ(solve(target, zero, 1, b), 0);
        EXPECT_EQ(memcmp(a, b, sizeof a), 0) << "mode " << mode;
    }
    mivo_SetJT1Mode(1);
    ASSERT_EQ(solve(target, nullptr, famlumo::word_of(kLink6, j), a), 0);
    expect_joints(a, j);
}

// Mode 1 keeps the reference's joint 1; every other value means the cubic
// rule, whose joint 1 also reaches the pose.
TEST_F(Lumo, JointOneModeKeepsOrSolves)
{
    std::mt19937 rng(4);
    int cubic_moved = 0, done = 0;
    while (done < kSamples / 4) {
        float j[18] = {};
        random_joints(rng, j);
        if (!famlumo::usable(kLink6, j))
            continue;
        ++done;
        const TMatrix target = forward(j);
        const int conf = famlumo::word_of(kLink6, j);
        float old[18];
        memcpy(old, j, sizeof old);
        old[0] = j[0] + 0.2f;

        float keep[18], a[18], b[18];
        EXPECT_EQ(mivo_SetJT1Mode(1), 0);
        ASSERT_EQ(solve(target, old, conf, keep), 0);
        if (!has_marker(keep)) {
            EXPECT_EQ(keep[0], old[0]);
        }
        EXPECT_EQ(mivo_SetJT1Mode(0), 0);
        ASSERT_EQ(solve(target, old, conf, a), 0);
        for (int mode : {2, -5}) {
            EXPECT_EQ(mivo_SetJT1Mode(mode), 0);
            ASSERT_EQ(solve(target, old, conf, b), 0);
            EXPECT_EQ(memcmp(a, b, sizeof a), 0) << "mode " << mode;
        }
        if (has_marker(a))
            continue;
        expect_reaches(a, target);
        if (fabs(kchain::angle_diff(a[0], old[0])) > 1e-3)
            ++cubic_moved;
    }
    EXPECT_GT(cubic_moved, 0);
}

// Joint 1 kept from a reference other than the target's own joints: the
// elbow's tolerance bands would take the target in at the boundary angle,
// 0.17 to 1.3 mm off (joint 2's cosine 0.0018 beyond -1, joint 4's 0.0093
// beyond 1 and 0.0013 beyond -1). That is a failure of the joint whose band
// it is; the sweep then moves joint 1 on to one that reaches.
TEST_F(Lumo, TargetOnlyNearlyReachedIsAFailure)
{
    const struct {
        float j[7], old[7];
        int conf, joint;
    } cases[] = {
        {{-0.497646809f, -1.31438732f, -0.754144907f, -0.751739264f, -2.19301343f, 0.000361148821f,
          1.57901788f},
         {-0.547646821f, -1.36438727f, -0.804144919f, -0.701739252f, -2.24301338f, 0.050361149f,
          1.62901783f},
         6,
         2},
        {{2.49379754f, 1.64916205f, 1.32233882f, -0.209955454f, -2.24495482f, -3.15078759f,
          2.14745402f},
         {2.44379759f, 1.5991621f, 1.37233877f, -0.159955457f, -2.29495478f, -3.20078754f,
          2.19745398f},
         4,
         4},
        {{-1.50669062f, -1.91708302f, 1.03503013f, -2.76239347f, -0.225728273f, 2.14587235f,
          -0.868375659f},
         {-1.55669057f, -1.86708307f, 0.985030115f, -2.81239343f, -0.275728285f, 2.19587231f,
          -0.918375671f},
         4,
         4},
    };
    for (const auto& c : cases) {
        float j[18] = {}, old[18] = {};
        memcpy(j, c.j, sizeof c.j);
        memcpy(old, c.old, sizeof c.old);
        const TMatrix target = forward(j);
        float out[18];
        sw_retry = 0;
        ASSERT_EQ(solve(target, old, c.conf, out), 0);
        expect_failure(out, c.joint, old);

        // The first case's wrist is within the stretched snap (q6 3.6e-4):
        // its flange may miss by that turn over l4.
        sw_retry = 1;
        ASSERT_EQ(solve(target, old, c.conf, out), 0);
        ASSERT_FALSE(has_marker(out)) << "joint " << c.joint;
        expect_reaches(out, target, 1e-3, 0.05);
    }
}

// A wrist centre for which the cubic has a single real root: joint 1 gets the
// marker and joints 2 to 7 the reference, also with the sweep on (joint 1 is
// never swept).
TEST_F(Lumo, CubicWithoutThreeRealRootsMarksJointOne)
{
    const float j[18] = {1.1927f, -2.5984f, 0.3344f, 0.8642f, -2.7297f, -2.0733f, -2.3969f};
    TMatrix target = forward(j);
    target.p.x *= 1.3f;
    mivo_SetJT1Mode(0);
    float out[18];
    for (char retry : {0, 1}) {
        sw_retry = retry;
        ASSERT_EQ(solve(target, j, 0, out), 0);
        expect_failure(out, 1, j);
    }
}

namespace
{

// A reachable target and a sweep origin below the band of joint 1 that
// reaches it, such that q1r, q1r + 0.1 and q1r + 0.2 degree fail and q1r +
// 0.3 degree succeeds; joint 1 at step n is computed as the sweep does.
struct Band {
    TMatrix target;
    float old[18];
    int conf;
};

float sweep_q1(float q1r, int n, long step)
{
    float q = q1r + static_cast<float>(n) * (static_cast<float>(step) / 10.0f) * 0.017453292f;
    if (q > MAT_PI)
        q -= MAT_2PI;
    else if (q < -MAT_PI)
        q += MAT_2PI;
    return q;
}

bool single_solve_succeeds(const Band& b, float q1)
{
    float old[18], out[18];
    memcpy(old, b.old, sizeof old);
    old[0] = q1;
    EXPECT_EQ(solve(b.target, old, b.conf, out), 0);
    return !has_marker(out);
}

Band find_band()
{
    const float j[18] = {-2.0232f, -0.0154f, 1.5604f, 0.1065f, -1.8029f, -1.8216f, 0.4673f};
    Band b;
    b.target = forward(j);
    memcpy(b.old, j, sizeof b.old);
    b.conf = famlumo::word_of(kLink6, j);
    // The lowest joint 1 of the band, scanning down in 0.01 degree.
    float lowest = j[0];
    for (int d = 1; d < 1000; ++d) {
        const float q = j[0] - static_cast<float>(d) * 0.01f * kDeg;
        if (!single_solve_succeeds(b, q))
            break;
        lowest = q;
    }
    b.old[0] = lowest - 0.3f * kDeg + 0.02f * kDeg;
    return b;
}

}  // namespace

TEST_F(Lumo, SweepStepsJointOneInTenthsOfADegree)
{
    const Band b = find_band();
    const float q1r = b.old[0];
    for (int n = 0; n < 3; ++n)
        ASSERT_FALSE(single_solve_succeeds(b, sweep_q1(q1r, n, 1))) << n;
    ASSERT_TRUE(single_solve_succeeds(b, sweep_q1(q1r, 3, 1)));

    sw_retry = 1;
    const struct {
        long step, max;
        int found;  // the step that succeeds, or -1 for the marker
    } cases[] = {
        {1, 3600, 3},   // the third retry
        {1, 3, 3},      // the last try is the third
        {1, 2, -1},     // gives up after two
        {1, 1, -1},     // one retry, which is the last
        {3, 1, 1},      // 0.3 degree at the first step
        {0, 3600, -1},  // every retry repeats q1r
    };
    for (const auto& c : cases) {
        Rstep_buf = c.step;
        max_Rec = c.max;
        float out[18];
        ASSERT_EQ(solve(b.target, b.old, b.conf, out), 0);
        if (c.found < 0) {
            EXPECT_TRUE(has_marker(out)) << "step " << c.step << " max " << c.max;
            for (int k = 0; k < 7; ++k) {
                if (out[k] != LUMO_MARKER) {
                    EXPECT_EQ(out[k], b.old[k]);
                }
            }
        } else {
            EXPECT_EQ(out[0], sweep_q1(q1r, c.found, c.step))
                << "step " << c.step << " max " << c.max;
            ASSERT_FALSE(has_marker(out));
            expect_reaches(out, b.target);
        }
    }
}

// The messages print only with sw_h_disp; a run of failures of one joint
// prints its message once.
TEST_F(Lumo, DiagnosticsPrintOncePerRunOfOneJoint)
{
    const float j[18] = {0.4f, -0.7f, 1.1f, 0.9f, -0.6f, 0.5f, 0.8f};
    TMatrix far = forward(j);
    far.p = TVector{3000.0f, 1000.0f, 2000.0f};
    float out[18];
    sw_retry = 1;

    testing::internal::CaptureStdout();
    ASSERT_EQ(solve(far, j, 0, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_failure(out, 4, j);

    // Above the joint-1 axis out of reach: joint 4 fails at every step of the
    // sweep, and its message is printed once.
    sw_h_disp = 1;
    TMatrix up = {};
    up.n.x = up.o.y = up.a.z = 1.0f;
    up.p = TVector{0.0f, 0.0f, 3000.0f};
    testing::internal::CaptureStdout();
    ASSERT_EQ(solve(up, j, 0, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "lumo: axis 4 is at a singular point\n");
    expect_failure(out, 4, j);

    // Off to the side the sweep passes through runs of joint-4 and joint-2
    // failures: one message per run.
    testing::internal::CaptureStdout();
    ASSERT_EQ(solve(far, j, 0, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "lumo: axis 4 is at a singular point\nlumo: axis 2 is at a singular point\n"
              "lumo: axis 4 is at a singular point\nlumo: axis 2 is at a singular point\n"
              "lumo: axis 4 is at a singular point\n");
    expect_failure(out, 4, j);

    sw_retry = 0;
    mivo_SetJT1Mode(0);
    const float d[18] = {1.1927f, -2.5984f, 0.3344f, 0.8642f, -2.7297f, -2.0733f, -2.3969f};
    TMatrix cubic = forward(d);
    cubic.p.x *= 1.3f;
    testing::internal::CaptureStdout();
    ASSERT_EQ(solve(cubic, d, 0, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error No.1\n");
}

// Folded back (|s6'| < 0.01, c6 < -0.99) the tilted wrist still separates
// joints 5 and 7: the solution reaches the pose, whatever the old joint 5.
// (At q6 = pi itself w33 is 0 and rounds to either side of the w33 < 0 test.)
TEST_F(Lumo, FoldedBackWristReachesItsPose)
{
    sw_h_disp = 1;
    const float q6s[] = {MAT_PI - 0.003f, MAT_PI - 0.008f, -MAT_PI + 0.005f};
    for (float q6 : q6s) {
        const float j[18] = {0.3f, -0.8f, 1.2f, 0.7f, 1.3f, q6, -0.9f};
        const TMatrix target = forward(j);
        for (float old5 : {j[4], j[4] + 0.7f, -2.0f}) {
            float old[18];
            memcpy(old, j, sizeof old);
            old[4] = old5;
            float out[18];
            testing::internal::CaptureStdout();
            ASSERT_EQ(solve(target, old, famlumo::word_of(kLink6, j), out), 0);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      "lumo: axis 6 is at a singular point 180deg \n");
            ASSERT_FALSE(has_marker(out));
            expect_reaches(out, target, 1e-3, 2e-2);
        }
    }
}

// Nearly stretched (w33 >= 0.999999) joint 6 is 0, joint 5 keeps the old
// value and joint 7 takes the remaining roll.
TEST_F(Lumo, StretchedWristKeepsJointFive)
{
    sw_h_disp = 1;
    const float j[18] = {0.3f, -0.8f, 1.2f, 0.7f, 1.3f, 0.001f, -0.9f};
    const TMatrix target = forward(j);
    float old[18];
    memcpy(old, j, sizeof old);
    old[4] = 0.4f;
    float out[18];
    testing::internal::CaptureStdout();
    ASSERT_EQ(solve(target, old, 0, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "lumo: axis 6 is at a singular point 0deg\n");
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(out[4], 0.4f);
    expect_reaches(out, target, 2e-3, 0.2);
}

// Joint 4 at or near 0 (the arm stretched from joint 3 to the wrist, c4 at
// its band edge): the round trip's word still gives a solution that reaches
// the pose.
TEST_F(Lumo, StretchedElbowReachesItsPose)
{
    std::mt19937 rng(11);
    const float q4s[] = {0.0f, 1e-3f, -2e-2f};
    int done = 0;
    while (done < kSamples / 4) {
        float j[18] = {};
        random_joints(rng, j);
        j[3] = q4s[done % 3];
        if (fabs(famlumo::chain(kLink6, j).m[2][2]) > 0.9999 || fabs(sin(j[5])) < 0.05)
            continue;
        ++done;
        const TMatrix target = forward(j);
        float out[18];
        ASSERT_EQ(solve(target, j, famlumo::word_of(kLink6, j), out), 0);
        ASSERT_FALSE(has_marker(out)) << "joint 4 " << j[3];
        expect_reaches(out, target);
    }
}

// The distance index reports only for robots of the two model groups; a
// robot in neither has no factor and gets no index.
TEST_F(Lumo, DistanceIndexOnlyForTheModelGroups)
{
    const float j[18] = {0.4f, -0.7f, 1.1f, 0.9f, -0.6f, 0.5f, 0.8f};
    const TMatrix target = forward(j);
    const int conf = famlumo::word_of(kLink6, j);
    sw_h_disp = 1;
    sw_chklumo = 1;
    thhold_buf = 1000000;  // every index is below
    const struct {
        const char* name;
        bool reported;
    } robots[] = {{"LUMO003", true}, {"LUMO005-B", true}, {"LUMO005", false}};
    for (const auto& r : robots) {
        set_lumo(kLink6, r.name);
        float out[18];
        testing::internal::CaptureStdout();
        ASSERT_EQ(solve(target, j, conf, out), 0);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text.find("close to a singular point") != std::string::npos, r.reported)
            << r.name << ": " << text;
        expect_joints(out, j);
    }
}

TEST(LumoRows, CarryForwardAndInverseOnly)
{
    int rows = 0;
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS - 1; ++k) {
        const TMatRobotTable& row = MatRobotTable[k];
        if (strncmp(row.name, "LUMO", 4) != 0)
            continue;
        ++rows;
        EXPECT_EQ(row.fp_jatot6, &jatot7_lumo);
        EXPECT_EQ(row.fp_t6toja, &t7toja_lumo);
        EXPECT_EQ(row.fp_jacobi, nullptr);
        EXPECT_EQ(row.fp_ja_inv, nullptr);
        EXPECT_EQ(row.fp_config, nullptr);
        EXPECT_EQ(row.fp_negjnt, nullptr);
        EXPECT_EQ(row.fp_hytoja, nullptr);
    }
    EXPECT_EQ(rows, 5);
    set_lumo();
    float zero[18] = {};
    int conf = -1;
    EXPECT_EQ(GetConfig(0, 0, zero, &conf), MIVO_E_NOTSUPPORT);
}

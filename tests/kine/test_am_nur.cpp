// What is special about the painting arms of the iterative core (nur, yat,
// rul3R) and nur's hybrid inverse; the round trip against the chain runs in
// test_families.cpp.
#include <fenv.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "comm/socklib_internal.h"
#include "kine/am_inclined_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/am_rul3r_internal.h"
#include "kine/am_yat_internal.h"
#include "kine/fam_nur.h"
#include "kine/family_rows.h"
#include "kine/kineapi_internal.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using kchain::angle_diff;
using kchain::kDeg;

const float kUnwritten = 1234.5f;
const float kMarker = -174.5329132080078f;

// Binds the nur, yat or rul3R row of the family table.
const famtab::TFamilyCase& row(const char* family)
{
    for (const famtab::TFamilyCase& fc : famtab::kNurRows)
        if (strcmp(fc.family, family) == 0)
            return fc;
    ADD_FAILURE() << family;
    return famtab::kNurRows[0];
}

void bind(const char* family)
{
    ASSERT_TRUE(famtab::bind(row(family)));
}

constexpr auto joints = famtab::paint_joints;

// The pose of j as the frame gives it; returns the word of j.
int pose_of(const float* j, float* xyz)
{
    EXPECT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
    int word = 0;
    EXPECT_EQ(GetConfig(0, 0, const_cast<float*>(j), &word), 0);
    return word;
}

// The frame's round trip: the pose of j, its word, old = j (or `old`).
int round_trip(const float* j, float* out, const float* old = nullptr)
{
    float xyz[6] = {};
    const int word = pose_of(j, xyz);
    for (int k = 0; k < 18; ++k)
        out[k] = kUnwritten;
    return XyzoatToJoint2(0, 0, xyz, out, old ? old : j, word);
}

void expect_joints(const float* got, const float* want, double tol)
{
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(angle_diff(got[k], want[k]), 0.0, tol) << "joint " << k;
}

void expect_unwritten(const float* out, int from, int to)
{
    for (int k = from; k < to; ++k)
        EXPECT_EQ(out[k], kUnwritten) << "element " << k;
}

// Distance of the flange of `got` from the flange of `want`, mm.
double position_error(const float* got, const float* want)
{
    TMatrix a = {}, b = {};
    jatotl(0, 0, got, &a);
    jatotl(0, 0, want, &b);
    const double dx = a.p.x - b.p.x, dy = a.p.y - b.p.y, dz = a.p.z - b.p.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// The wrist bands of the three families, with old = the joints.
TEST(PaintWrist, EachFamilyAnswersItsOwnCodePerBand)
{
    const struct {
        float j5;
        int nur, yat, rul3r;
    } cases[] = {
        {5.5f, MIVO_E_WRIST_NEAR_SINGULAR, 0, 0},
        {-5.5f, MIVO_E_WRIST_NEAR_SINGULAR, 0, 0},
        {4.0f, MIVO_E_WRIST_SINGULAR, MIVO_E_NOSOLUTION, MIVO_E_WRIST_SINGULAR},
        {176.0f, MIVO_E_WRIST_LIMIT, MIVO_E_NOSOLUTION, MIVO_E_WRIST_LIMIT},
        {-176.0f, MIVO_E_WRIST_LIMIT, MIVO_E_NOSOLUTION, MIVO_E_WRIST_LIMIT},
        {30.0f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::pair<const char*, int> fams[] = {
            {"nur", c.nur}, {"yat", c.yat}, {"rul3R", c.rul3r}};
        for (const auto& [fam, code] : fams) {
            SCOPED_TRACE(std::string(fam) + " J5 " + std::to_string(c.j5));
            bind(fam);
            float j[18], out[18];
            joints(j, {20, -10, 20, 30, c.j5, 40});
            ASSERT_EQ(round_trip(j, out), code);
            // The warning writes the joints; every other failure leaves them.
            if (code == 0 || code == MIVO_E_WRIST_NEAR_SINGULAR)
                expect_joints(out, j, 2e-3);
            else
                expect_unwritten(out, 0, 6);
            expect_unwritten(out, 6, 18);
        }
    }
}

// The stretched elbow, the JT1 axis and a target out of reach, for all three.
TEST(PaintArm, ArmBandsAreRefusedWithJointsUntouched)
{
    const float delta = atan2f(150, 1200) / kDeg;
    const struct {
        const char* what;
        std::initializer_list<float> deg;
        float scale;  // of the target position
    } cases[] = {
        {"elbow at 88 degrees", {10, -20, 88 - delta, 20, 40, 0}, 1},
        {"elbow at 93 degrees", {10, -20, 93 - delta, 20, 40, 0}, 1},
        // x = l1 - l2 sin 40 + L34 cos 60 puts the wrist centre 50 mm out.
        {"wrist centre by the JT1 axis", {10, -40, 20 - delta, 20, 40, 0}, 1},
        {"beyond reach", {10, -20, 20, 20, 40, 0}, 1.5f},
    };
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        bind(fam);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fam) + ": " + c.what);
            float j[18], out[18];
            joints(j, c.deg);
            float xyz[6] = {};
            const int word = pose_of(j, xyz);
            for (int k = 0; k < 3; ++k)
                xyz[k] *= c.scale;
            for (float& v : out)
                v = kUnwritten;
            EXPECT_EQ(XyzoatToJoint2(0, 0, xyz, out, j, word), MIVO_E_NOSOLUTION);
            expect_unwritten(out, 0, 18);
        }
    }
}

// A distance that divides is checked before the division: a wrist centre on
// the JT2 axis (the upper arm as long as the forearm, so the elbow sine is
// -1 and passes) divided the shoulder cosine by zero on its way to the same
// refusal. Soft-float armel keeps no exception flags; there only the code is
// checked.
TEST(PaintArm, WristCentreOnTheShoulderAxisIsRefusedBeforeItDivides)
{
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        SCOPED_TRACE(fam);
        famtab::TFamilyCase fc = row(fam);
        const float link[6] = {0, 250, 1000, 0, 1000, 0};
        memcpy(fc.link, link, sizeof link);
        ASSERT_TRUE(famtab::bind(fc));
        TMatrix m = {};
        m.n = {1, 0, 0};
        m.o = {0, 1, 0};
        m.a = {0, 0, 1};
        m.p = {0, 250, 0};  // the JT2 axis at JT1 = 0
        float out[18];
        for (float& v : out)
            v = kUnwritten;
        feclearexcept(FE_ALL_EXCEPT);
        const int st = MatArmData[0][0].fp_t6toja(0, 0, &m, out, nullptr, 0);
        const int raised = fetestexcept(FE_DIVBYZERO | FE_INVALID);
        EXPECT_EQ(st, MIVO_E_NOSOLUTION);
        EXPECT_EQ(raised, 0);
        expect_unwritten(out, 0, 18);
    }
}

// A pose or old joints that are not numbers pass every band test; they must
// not come back as joints with status 0. The frame refuses such old joints as
// bad input before the family runs.
TEST(PaintArm, NonFiniteInputsAreRefused)
{
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        bind(fam);
        for (int k : {0, 3, 6, 7}) {
            SCOPED_TRACE(std::string(fam) + " input " + std::to_string(k));
            float j[18], out[18];
            joints(j, {10, -20, 20, 20, 40, 0});
            float xyz[6] = {}, old[18];
            ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
            memcpy(old, j, sizeof old);
            if (k < 6)
                xyz[k] = k == 0 ? NAN : INFINITY;
            else
                old[k - 6 + 4] = NAN;  // old J5, J6
            for (float& v : out)
                v = kUnwritten;
            EXPECT_EQ(XyzoatToJoint2(0, 0, xyz, out, old, 0),
                      k < 6 ? MIVO_E_NOSOLUTION : MIVO_E_BADARGS);
            expect_unwritten(out, 0, 18);
        }
    }
}

// A pose (into j) whose iterations close in on it by about half each from
// the old joints (into old), off in JT4 and JT6: ten iterations leave the
// flange 0.14 mm off, eleven 0.07 mm.
void slow_pose(float* j, float* old)
{
    joints(j, {141.0f, 49.6f, -60.3f, -112.0f, 13.8f, 28.8f});
    memcpy(old, j, 18 * sizeof(float));
    old[3] -= 0.1f;
    old[5] += 0.3f;
}

double largest_move(const float* a, const float* b)
{
    double moved = 0;
    for (int k = 0; k < 6; ++k)
        moved = fmax(moved, fabs(angle_diff(a[k], b[k])));
    return moved;
}

// Each family reads only its own count: on the slow pose ten iterations are
// refused and eleven reach it, whichever family's count is set.
TEST(PaintLoopCount, EachFamilyRunsItsOwnCount)
{
    float j[18], old[18], n11[18], out[18];
    slow_pose(j, old);
    auto solve = [&](float* o) { return round_trip(j, o, old); };

    bind("nur");
    ASSERT_EQ(solve(out), MIVO_E_NOSOLUTION);
    expect_unwritten(out, 0, 18);
    NUR_loop_count = 11;
    ASSERT_EQ(solve(n11), 0);
    EXPECT_LT(position_error(n11, j), inclined::kReachTolerance);

    const std::pair<const char*, int*> others[] = {{"yat", &YAT_loop_count},
                                                   {"rul3R", &RUL_loop_count}};
    for (const auto& [fam, count] : others) {
        SCOPED_TRACE(fam);
        bind(fam);
        EXPECT_EQ(solve(out), MIVO_E_NOSOLUTION) << "NUR_loop_count changed " << fam;
        *count = 11;
        NUR_loop_count = 10;
        ASSERT_EQ(solve(out), 0);
        EXPECT_EQ(memcmp(out, n11, sizeof out), 0) << fam << " differs from nur at eleven";
        *count = 10;
    }
    bind("nur");
    YAT_loop_count = RUL_loop_count = 11;
    EXPECT_EQ(solve(out), MIVO_E_NOSOLUTION) << "another family's count changed nur";
    YAT_loop_count = RUL_loop_count = 10;
}

// A count runs exactly that many iterations, and only then is the position
// checked: on the slow pose every count up to ten is refused and eleven
// reaches it; beyond, one iteration started from the joints of n - 1 ends
// where n do while each count still moves the joints. A count below one runs
// one.
TEST(PaintLoopCount, ACountRunsExactlyThatManyIterations)
{
    bind("nur");
    float j[18], old[18], out[18];
    slow_pose(j, old);
    for (int n = 1; n <= 10; ++n) {
        NUR_loop_count = n;
        EXPECT_EQ(round_trip(j, out, old), MIVO_E_NOSOLUTION) << n;
        expect_unwritten(out, 0, 6);
    }

    float direct[16][18];
    for (int n = 11; n <= 15; ++n) {
        SCOPED_TRACE(n);
        NUR_loop_count = n;
        ASSERT_EQ(round_trip(j, direct[n], old), 0);
        EXPECT_LT(position_error(direct[n], j), inclined::kReachTolerance);
        if (n == 11)
            continue;
        float from[18] = {};
        memcpy(from, direct[n - 1], 6 * sizeof(float));
        NUR_loop_count = 1;
        ASSERT_EQ(round_trip(j, out, from), 0);
        expect_joints(out, direct[n], 1e-6);
        EXPECT_GT(largest_move(direct[n], direct[n - 1]), 5e-6);
    }

    float from[18] = {}, one[18];
    memcpy(from, direct[11], 6 * sizeof(float));
    NUR_loop_count = 1;
    ASSERT_EQ(round_trip(j, one, from), 0);
    for (int n : {0, -3}) {
        NUR_loop_count = n;
        ASSERT_EQ(round_trip(j, out, from), 0) << n;
        EXPECT_EQ(memcmp(out, one, sizeof out), 0) << n;
    }
    NUR_loop_count = 10;
}

// The warning of an early iteration stays when the later ones leave the
// band: the pose at JT5 = 7.5 degrees is outside it, and from old joints at
// the pose no iteration warns.
TEST(PaintWrist, NearSingularWarningOfAnEarlyIterationStays)
{
    bind("nur");
    float j[18], old[18], out[18];
    joints(j, {20, -10, 20, 30, 7.5f, 40});
    EXPECT_EQ(round_trip(j, out), 0);
    memcpy(old, j, sizeof old);
    old[3] -= 0.3f;
    old[5] -= 0.4f;
    ASSERT_EQ(round_trip(j, out, old), MIVO_E_WRIST_NEAR_SINGULAR);
    expect_joints(out, j, 2e-3);
    EXPECT_LT(position_error(out, j), inclined::kReachTolerance);
}

// J6 is the coupling undone and then turned toward the old J6; J4 and J1
// follow their old joints by whole turns.
TEST(PaintInverse, JointsFollowTheirOldJointsByWholeTurns)
{
    bind("nur");
    float j[18], old[18], out[18];
    joints(j, {20, -10, 20, 30, 40, 50});
    memcpy(old, j, sizeof old);
    old[0] -= 2 * kchain::kPi;
    old[3] += 2 * kchain::kPi;
    old[5] += 4 * kchain::kPi;
    ASSERT_EQ(round_trip(j, out, old), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(out[k], old[k], 2e-3) << "joint " << k;
}

// Poses inside the bands the shared round trip avoids, and a conversion
// without old joints: the forward of the result reaches the pose.
TEST(PaintInverse, PosesNearTheBandsReachThePose)
{
    const float delta = atan2f(150, 1200) / kDeg;
    const struct {
        const char* what;
        std::initializer_list<float> deg;
        bool old;
    } cases[] = {
        {"JT5 at 5.5 degrees, warned", {20, -10, 20, 30, 5.5f, 40}, true},
        {"JT5 at 7 degrees", {20, -10, 20, 30, 7, 40}, true},
        {"JT5 at -172 degrees", {20, -10, 20, 30, -172, 40}, true},
        {"elbow at 102 degrees", {20, 20, 102 - delta, 30, 40, 40}, true},
        {"elbow at 78 degrees", {20, 20, 78 - delta, 30, 40, 40}, true},
        {"no old joints", {10, -10, 20, 5, 30, 10}, false},
    };
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        bind(fam);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fam) + ": " + c.what);
            float j[18], out[18];
            joints(j, c.deg);
            float xyz[6] = {};
            const int word = pose_of(j, xyz);
            const int st = XyzoatToJoint2(0, 0, xyz, out, c.old ? j : nullptr, word);
            ASSERT_TRUE(st == 0 || (st == MIVO_E_WRIST_NEAR_SINGULAR && !strcmp(fam, "nur"))) << st;
            TMatrix got = {};
            ASSERT_EQ(jatotl(0, 0, out, &got), 0);
            kchain::H want = paintchain::nur(row(fam).link, j);
            want = kchain::mul(want, kchain::tr(0, 0, row(fam).link[5]));
            kchain::expect_matrix_near(got, want, 1e-3, 0.1);
        }
    }
}

TEST(PaintConfig, WristBitFollowsTheWrappedJoint5)
{
    bind("nur");
    const struct {
        float j5;
        bool flip;
    } cases[] = {
        {0.0f, false},
        {MAT_PI, false},
        {-MAT_PI, false},
        {2 * MAT_PI + 0.1f, true},
        {-2 * MAT_PI + 0.1f, true},
        {0.3f, true},
        {-0.3f, false},
        // Far beyond a float's whole-turn spacing: the wrap still ends.
        {1e9f, remainder(1e9, static_cast<double>(MAT_2PI)) > 0},
        {-3e12f, remainder(static_cast<double>(-3e12f), static_cast<double>(MAT_2PI)) > 0},
    };
    for (const auto& c : cases) {
        float j[18];
        joints(j, {10, -10, 20, 30, 0, 0});
        j[4] = c.j5;
        int word = -1;
        config_Nur(0, 0, j, MatArmData[0][0].link, &word);
        EXPECT_EQ((word & CONF_WRIST_FLIP) != 0, c.flip) << "J5 " << c.j5;
    }
}

// The exported helpers: at most one turn, the tie to the second candidate,
// the sign steps in place and over their axes only.
TEST(PaintHelpers, AreaRangeCandidateChoiceAndSignSteps)
{
    using Area = float (*)(float, float, float);
    for (Area cnv : {cnv_area_nur, cnv_area_yat, cnv_area_rul3R}) {
        EXPECT_EQ(cnv(5.0f, 4.712389f, -MAT_PI_2), 5.0f - MAT_2PI);
        EXPECT_EQ(cnv(-2.0f, 4.712389f, -MAT_PI_2), -2.0f + MAT_2PI);
        EXPECT_EQ(cnv(20.0f, MAT_PI, -MAT_PI), 20.0f - MAT_2PI);  // one step only
        EXPECT_EQ(cnv(MAT_PI, MAT_PI, -MAT_PI), MAT_PI);
        EXPECT_EQ(cnv(-MAT_PI, MAT_PI, -MAT_PI), -MAT_PI);
    }
    const struct {
        float ref, want;
        int sel;
    } picks[] = {{2.0f, 3.0f, 1}, {1.5f, 1.0f, 0}, {2.5f, 3.0f, 1}, {-9.0f, 1.0f, 0}};
    for (const auto& p : picks) {
        int sel = -1;
        EXPECT_EQ(cmp_old_nur(1.0f, 3.0f, p.ref, &sel), p.want) << p.ref;
        EXPECT_EQ(sel, p.sel) << p.ref;
    }

    const float j[6] = {1, 2, 3, 4, 5, 6};
    const float negated[6] = {-1, 2, -3, 4, 5, 6};
    for (FP_NEGJNT neg : {negjnt_Nur, negjnt_Yat, negjnt_Rul3R}) {
        float v[6];
        memcpy(v, j, sizeof v);
        neg(v, v);
        EXPECT_EQ(memcmp(v, negated, sizeof v), 0);
        neg(nullptr, v);
        for (float x : v)
            EXPECT_EQ(x, 0.0f);
    }
    float h[6] = {9, 9, 9, 9, 9, 9};
    hybrid_negjnt_Nur(j, h, 2, 4);
    hybrid_negjnt_Nur(nullptr, h, 5, 6);
    const float want[6] = {9, 9, -3, 4, 9, 0};
    EXPECT_EQ(memcmp(h, want, sizeof h), 0);
}

// ---- every result reaches its target ---------------------------------------

#if defined(__arm__)
const int kDraws = 800;
#else
const int kDraws = 4000;
#endif

// Where the iterations converge slowest or not at all: a wrist bent in or
// nearly folded, and the wrist centre near the JT1 axis.
enum TBand { kAnywhere, kWristBentIn, kWristFolded, kNearTheAxis, kBands };
const char* const kBandNames[kBands] = {"anywhere", "|JT5| 5..30", "|JT5| 150..175",
                                        "wrist centre near the JT1 axis"};
// How far each old joint lies from the pose, at most, rad.
const float kOldOff[] = {0.0f, 0.01f, 0.05f, 0.5f};
const int kOlds = sizeof kOldOff / sizeof kOldOff[0];

class Draw
{
public:
    explicit Draw(unsigned seed) : rng_(seed) {}

    float in(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    // Joints inside the row's limits and the band.
    void joints(const famtab::TFamilyCase& fc, int band, float* j)
    {
        do {
            for (int k = 0; k < 18; ++k)
                j[k] = k < 6 ? in(fc.lo[k], fc.hi[k]) : 0.0f;
            if (band == kWristBentIn || band == kWristFolded) {
                const float lo = band == kWristBentIn ? 5 : 150;
                j[4] = (in(0, 1) < 0.5f ? -1 : 1) * in(lo, lo + 25) * kDeg;
            }
        } while (band == kNearTheAxis && fabs(paintchain::arm_plane(fc.link, j).x) > 500);
    }

    // Old joints within +-off of the joints.
    void old(const float* j, float off, float* o)
    {
        for (int k = 0; k < 18; ++k)
            o[k] = j[k] + (k < 6 && off > 0 ? in(-off, off) : 0.0f);
    }

private:
    std::mt19937 rng_;
};

// Distance of the point `at` of the flange frame in two poses, mm.
double distance(const kchain::H& a, const kchain::H& b, const TVector& at)
{
    const kchain::H t = kchain::tr(at.x, at.y, at.z);
    const kchain::H p = kchain::mul(a, t), q = kchain::mul(b, t);
    return sqrt(pow(p.m[0][3] - q.m[0][3], 2) + pow(p.m[1][3] - q.m[1][3], 2) +
                pow(p.m[2][3] - q.m[2][3], 2));
}

// How far the point `at` of the flange of `got` lies from that of the
// target, by the library's forward and by the chain, mm.
void expect_reaches(const float* link, const float* got, const TMatrix& target, const TVector& at)
{
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(isfinite(got[k])) << "joint " << k;
    TMatrix lib = {};
    ASSERT_EQ(jatotl(0, 0, got, &lib), 0);
    const kchain::H chain = kchain::mul(paintchain::nur(link, got), kchain::tr(0, 0, link[5]));
    EXPECT_LE(distance(kchain::from_matrix(lib), kchain::from_matrix(target), at),
              inclined::kReachTolerance);
    EXPECT_LE(distance(chain, kchain::from_matrix(target), at), inclined::kReachTolerance);
}

// kDraws joints of the family's row, spread over the bands and the old-joint
// distances; each(draw, j, old) tells whether the conversion answered. Stops
// at the first failure.
template <typename Each>
void over_draws(const char* fam, unsigned seed, Each each)
{
    const famtab::TFamilyCase& fc = row(fam);
    bind(fam);
    Draw draw(seed);
    int answered = 0;
    for (int s = 0; s < kDraws && !::testing::Test::HasFailure(); ++s) {
        const int band = s % kBands;
        const float off = kOldOff[(s / kBands) % kOlds];
        SCOPED_TRACE(std::string(fam) + ", " + kBandNames[band] + ", old joints off " +
                     std::to_string(off) + ", draw " + std::to_string(s));
        float j[18], old[18];
        draw.joints(fc, band, j);
        draw.old(j, off, old);
        answered += each(draw, j, old);
    }
    if (!::testing::Test::HasFailure()) {
        EXPECT_GT(answered, kDraws / 2) << fam;
    }
}

// Joints inside the limits and in the bands, old joints at the pose and off
// it: whatever is not refused reaches the target, the warned included.
// Without the reach check 0.1 to 4% of the answers anywhere missed it, up to
// 16% in the bands with old joints off.
TEST(PaintReach, EveryResultReachesItsTarget)
{
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        over_draws(fam, 11, [fam](Draw&, const float* j, const float* old) {
            float out[18], xyz[6];
            const int word = pose_of(j, xyz);
            TMatrix target = {};
            fpxyz_to_mat(xyz, &target);
            const int st = XyzoatToJoint2(0, 0, xyz, out, old, word);
            if (st != 0 && st != MIVO_E_WRIST_NEAR_SINGULAR)
                return false;
            expect_reaches(row(fam).link, out, target, TVector{0, 0, 0});
            return true;
        });
    }
}

// Poses that the iterations leave millimetres off (7 to 15 mm) with old
// joints at the pose: refused, the joints untouched, in all three families;
// nur's warning path included.
TEST(PaintReach, PosesTheIterationsMissAreRefused)
{
    const struct {
        const char* what;
        std::initializer_list<float> deg;
        int word;  // -1: the pose's own word
    } cases[] = {
        {"JT5 -11 degrees, wrist centre 164 mm before the JT1 axis",
         {-91.3034f, -64.2888f, -37.6276f, 58.4392f, -11.1069f, 45.9175f},
         -1},
        {"JT5 5.8 degrees, wrist centre 177 mm behind the JT1 axis, word 7",
         {107.5342f, -46.822f, 12.928f, -129.8087f, 5.8074f, -18.2235f},
         7},
    };
    for (const char* fam : {"nur", "yat", "rul3R"}) {
        bind(fam);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fam) + ": " + c.what);
            float j[18], out[18], xyz[6];
            joints(j, c.deg);
            const int own = pose_of(j, xyz);
            for (float& v : out)
                v = kUnwritten;
            EXPECT_EQ(XyzoatToJoint2(0, 0, xyz, out, j, c.word < 0 ? own : c.word),
                      MIVO_E_NOSOLUTION);
            expect_unwritten(out, 0, 18);
        }
    }
}

// ---- the hybrid inverse, through the frame's hybrid entry ----------------

// No conversion history: the predicted wrist is the old wrist.
void clear_history()
{
    memset(&base_xyzoat_prev, 0, sizeof base_xyzoat_prev);
    memset(&base_xyzoat_prev_prev, 0, sizeof base_xyzoat_prev_prev);
    memset(&xyzoat_old, 0, sizeof xyzoat_old);
    memset(base_joint_prev, 0, sizeof base_joint_prev);
    memset(base_joint_prev_prev, 0, sizeof base_joint_prev_prev);
}

class Hybrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bind("nur");
        clear_history();
    }

    // The flange pose of j, and the hybrid result for it with old = `old`.
    int solve(const float* j, const float* tool, float* out, const float* old = nullptr)
    {
        float xyz[6] = {};
        EXPECT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
        for (int k = 0; k < 18; ++k)
            out[k] = kUnwritten;
        return HybridToJoint(0, 0, xyz, out, old ? old : j, tool);
    }
};

TEST_F(Hybrid, ReproducesJoints1To3WithAndWithoutATool)
{
    const float none[6] = {};
    const float tool[6] = {40, -60, 250, 0.3f, 0.8f, -0.5f};
    const float turned[6] = {40, -60, 250, -1.2f, 2.0f, 0.7f};
    const std::initializer_list<float> poses[] = {
        {20, -10, 20, 30, 40, 50},
        {-120, 25, 60, -80, -60, 10},
        {160, -30, 110, 45, 100, -150},
    };
    for (const auto& deg : poses) {
        float j[18], out[18], rot[18];
        joints(j, deg);
        for (const float* t : {none, tool}) {
            ASSERT_EQ(solve(j, t, out), 0);
            expect_joints(out, j, 2e-3);
            expect_unwritten(out, 6, 18);
        }
        // The tool's rotation does not act.
        ASSERT_EQ(solve(j, turned, rot), 0);
        EXPECT_EQ(memcmp(out, rot, sizeof out), 0);
    }
}

TEST_F(Hybrid, FollowsTheReachBehindArmOfTheOldJoints)
{
    // The wrist centre well behind the JT1 axis.
    float j[18], out[18];
    joints(j, {30, -50, 60, 20, 40, 10});
    paintchain::ArmPlane a = paintchain::arm_plane(row("nur").link, j);
    ASSERT_LT(a.x, -300);
    const float none[6] = {};
    ASSERT_EQ(solve(j, none, out), 0);
    expect_joints(out, j, 2e-3);
}

// Candidates compared before they are turned toward the reference pick the
// arm on the other side once the reference passes pi - |gamma| (JT1) or the
// tool point lies behind the elbow (JT3).
TEST_F(Hybrid, CandidatesAreComparedAfterTheyAreTurnedTowardTheOldJoints)
{
    const float none[6] = {};
    const float back[6] = {0, 0, -2000, 0, 0, 0};
    const struct {
        std::initializer_list<float> deg;
        const float* tool;
    } cases[] = {
        {{171.9f, -20, 10, -90, 30, 20}, none},  // JT1 3.0 rad, gamma below zero
        {{-171.9f, -20, 10, 90, 30, 20}, none},
        {{28.6f, -20, 10, 0, 10, 10}, back},
        {{28.6f, -20, 40, 0, 10, 10}, back},
    };
    for (const auto& c : cases) {
        float j[18], out[18];
        joints(j, c.deg);
        SCOPED_TRACE(j[0]);
        ASSERT_EQ(solve(j, c.tool, out), 0);
        expect_joints(out, j, 2e-3);
    }
}

// A tool point on the JT3 axis divided the elbow sine by its zero distance
// before that distance was checked (armel: see above).
TEST_F(Hybrid, ToolPointOnTheElbowAxisIsRefusedBeforeItDivides)
{
    famtab::TFamilyCase fc = row("nur");
    const float link[6] = {0, 250, 1100, 150, 1200, 0};
    memcpy(fc.link, link, sizeof link);
    ASSERT_TRUE(famtab::bind(fc));
    TMatrix m = {}, tool = {};
    m.n = tool.n = {1, 0, 0};
    m.o = tool.o = {0, 1, 0};
    m.a = tool.a = {0, 0, 1};
    // At zero wrist joints the tool point lies (tz, -tx, -ty) from the wrist
    // centre in the forearm frame: here (-l4, 0, -l3), on the JT3 axis.
    tool.p = {0, 150, -1200};
    m.p = {0, 1000 - 150, 500 + 1200};
    float out[18];
    for (float& v : out)
        v = kUnwritten;
    out[3] = out[4] = out[5] = 0.0f;
    feclearexcept(FE_ALL_EXCEPT);
    const int st = hytoja_Nur(0, 0, &m, out, nullptr, &tool);
    const int raised = fetestexcept(FE_DIVBYZERO | FE_INVALID);
    EXPECT_EQ(st, MIVO_E_NOSOLUTION);
    EXPECT_EQ(raised, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], kMarker) << "joint " << k;
    expect_unwritten(out, 6, 18);
}

TEST_F(Hybrid, FailureLeavesTheMarkerInJoints1To3)
{
    float j[18], out[18];
    joints(j, {20, -10, 20, 30, 40, 50});
    float xyz[6] = {};
    ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
    const struct {
        const char* what;
        float x, y, z;
    } targets[] = {
        {"within 150 mm of the JT1 axis", 60, -80, xyz[2]},
        {"beyond reach", 3 * xyz[0], 3 * xyz[1], xyz[2]},
        {"too near the shoulder", 260, 0, 0},
        {"not a number", NAN, xyz[1], xyz[2]},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.what);
        float target[6] = {t.x, t.y, t.z, xyz[3], xyz[4], xyz[5]};
        for (float& v : out)
            v = kUnwritten;
        const float none[6] = {};
        ASSERT_EQ(HybridToJoint(0, 0, target, out, j, none), MIVO_E_NOSOLUTION);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[k], kMarker) << "joint " << k;
        for (int k = 3; k < 6; ++k)
            EXPECT_EQ(out[k], j[k]) << "the predicted wrist, joint " << k;
        expect_unwritten(out, 6, 18);
    }
}

// The wrist kept as predicted (here the old wrist), the tool point reaches
// the target's, over the draws of PaintReach with and without a tool; the
// nur and rul3R rows share the hybrid inverse.
TEST_F(Hybrid, EveryResultPlacesTheToolPointOnTheTarget)
{
    for (const char* fam : {"nur", "rul3R"}) {
        int s = 0;
        over_draws(fam, 12, [fam, &s](Draw& draw, const float* j, const float* old) {
            float tool[6] = {}, out[18], xyz[6];
            if (s++ % 2) {
                tool[0] = draw.in(-200, 200);
                tool[1] = draw.in(-200, 200);
                tool[2] = draw.in(0, 400);
            }
            EXPECT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
            TMatrix target = {};
            fpxyz_to_mat(xyz, &target);
            if (HybridToJoint(0, 0, xyz, out, old, tool) != 0)
                return false;
            for (int k = 3; k < 6; ++k)
                EXPECT_EQ(out[k], old[k]) << "the predicted wrist, joint " << k;
            expect_reaches(row(fam).link, out, target, TVector{tool[0], tool[1], tool[2]});
            return true;
        });
    }
}

// ---- through the exported functions of a bound controller -------------

const int kCont = 5;

class PaintBound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_YonapiOpen(kCont, const_cast<char*>("127.0.0.1")), kCont);
        const famtab::TFamilyCase& fc = row("nur");
        model.edit([&](mivosim::ModelState& st) {
            st.robots.clear();
            for (const char* name : {"NUR001-A", "RUL3R002-B", "NUR017-C"}) {
                mivosim::ModelRobot m = mivosim::sixAxisRobot(name);
                for (int k = 0; k < 6; ++k) {
                    m.joints[k].lower = fc.lo[k];
                    m.joints[k].upper = fc.hi[k];
                    m.links[k] = fc.link[k];
                }
                st.robots.push_back(m);
            }
        });
        ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    }
    void TearDown() override { mivo_YonapiClose(kCont); }

    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};
};

// The hybrid inverse of the nur and rul3R rows; the nur rows without it
// answer MIVO_E_NOTSUPPORT. Then the wrist warning, nur's alone.
TEST_F(PaintBound, HybridAndWristWarningThroughTheExportedFunctions)
{
    const float tool[6] = {20, -30, 200, 0, 0, 0};
    float j[18], out[18];
    joints(j, {20, -10, 20, 30, 40, 50});
    for (int robot : {0, 1}) {
        SCOPED_TRACE(robot);
        EXPECT_EQ(MatArmData[kCont][robot].fp_hytoja, &hytoja_Nur);
        float xyz[6] = {};
        ASSERT_EQ(mivo_JointToXyzoat(kCont, robot, j, xyz), 0);
        ASSERT_EQ(mivo_Xyz456ToJoint(kCont, robot, xyz, out, j, tool), 0);
        expect_joints(out, j, 2e-3);
        const float near_axis[6] = {50, 50, xyz[2], xyz[3], xyz[4], xyz[5]};
        const float none[6] = {};
        ASSERT_EQ(mivo_Xyz456ToJoint(kCont, robot, near_axis, out, j, none), MIVO_E_NOSOLUTION);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[k], kMarker);
    }
    float xyz[6] = {};
    ASSERT_EQ(mivo_JointToXyzoat(kCont, 2, j, xyz), 0);
    EXPECT_EQ(mivo_Xyz456ToJoint(kCont, 2, xyz, out, j, tool), MIVO_E_NOTSUPPORT);

    j[4] = 5.5f * kDeg;
    const int want[3] = {MIVO_E_WRIST_NEAR_SINGULAR, 0, MIVO_E_WRIST_NEAR_SINGULAR};
    for (int robot : {0, 1, 2}) {
        SCOPED_TRACE(robot);
        ASSERT_EQ(mivo_JointToXyzoat(kCont, robot, j, xyz), 0);
        int word = 0;
        ASSERT_EQ(mivo_GetConfig(kCont, robot, j, &word), 0);
        ASSERT_EQ(mivo_XyzoatToJoint2(kCont, robot, xyz, out, j, word), want[robot]);
        expect_joints(out, j, 2e-3);
    }
}

// As measured on NUR001 through the exported functions: the iterations'
// miss with the pose's own word, and a hybrid target nearer the JT1 axis
// than the tool point's sideways offset from the arm plane (82 mm off before).
TEST_F(PaintBound, MissedPosesAreRefusedThroughTheExportedFunctions)
{
    float j[18], out[18], xyz[6];
    joints(j, {-91.3034f, -64.2888f, -37.6276f, 58.4392f, -11.1069f, 45.9175f});
    int word = 0;
    ASSERT_EQ(mivo_JointToXyzoat(kCont, 0, j, xyz), 0);
    ASSERT_EQ(mivo_GetConfig(kCont, 0, j, &word), 0);
    for (float& v : out)
        v = kUnwritten;
    EXPECT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, out, j, word), MIVO_E_NOSOLUTION);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(out[k], 0.0f) << "cleared, element " << k;

    clear_history();
    float old[18];
    joints(old, {-89.3843f, 27.6225f, 154.8699f, 38.1687f, -131.4875f, 120.1498f});
    const float target[6] = {14.519f, -165.849f, 2064.350f, -2.37394f, 1.53438f, -0.70698f};
    const float none[6] = {};
    EXPECT_EQ(mivo_Xyz456ToJoint(kCont, 0, target, out, old, none), MIVO_E_NOSOLUTION);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], kMarker) << "joint " << k;
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(out[k], old[k]) << "the predicted wrist, joint " << k;
}

}  // namespace

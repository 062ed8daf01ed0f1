// The hova solvers: the family's own builders and product, the arm and the
// coupled wrist, checked against the arm chain and the closed linkage of
// fam_hova.h; the inverse's refusals of what its closed forms cannot reach.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>

#include "kine/am_hova_internal.h"
#include "kine/fam_hova.h"
#include "kine/family_rows.h"

namespace
{

using famhova::chain;
using famhova::wrist_chain;
using kchain::angle_diff;
using kchain::expect_matrix_near;
using kchain::H;
using kchain::ident;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::ry;
using kchain::rz;
using kchain::to_matrix;

#if defined(__arm__)
const int kSamples = 300;
#else
const int kSamples = 5000;
#endif

const double kDeg = kPi / 180;

H rot_of(const TMatrix& m)
{
    H h = ident();
    const TVector* col[3] = {&m.n, &m.o, &m.a};
    for (int c = 0; c < 3; ++c) {
        h.m[0][c] = col[c]->x;
        h.m[1][c] = col[c]->y;
        h.m[2][c] = col[c]->z;
    }
    return h;
}

// Inside the family's sampling box.
void random_joints(std::mt19937& rng, float* j)
{
    const famtab::TFamilyCase& row = famtab::kHovaRows[0];
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int k = 0; k < 6; ++k)
        j[k] = row.lo[k] + (row.hi[k] - row.lo[k]) * u(rng);
}

bool all_finite6(const float* j)
{
    for (int k = 0; k < 6; ++k)
        if (!isfinite(j[k]))
            return false;
    return true;
}

// The forward of the joints is the pose, by the independent model.
void expect_reaches(const float* j, const TMatrix& target, double rot_tol, double pos_tol)
{
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(isfinite(j[k])) << k;
    expect_matrix_near(target, chain(nullptr, j), rot_tol, pos_tol);
}

}  // namespace

TEST(HovaArm, ZeroJointsReachBelowTheShoulderAndComeBack)
{
    TMatrix m = {};
    ASSERT_TRUE(forwardKinematicsImpl_arm(0, 0, 0, m));
    H expect = kchain::tr(-410, -165, -410);
    expect_matrix_near(m, expect, 0, 1e-4);

    float j[3] = {9, 9, 9};
    ASSERT_TRUE(inverseKinematicsImpl_arm(m, &j[0], &j[1], &j[2]));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(j[k], 0.0f, 1e-6) << k;
}

TEST(HovaArm, JointOneFoldsIntoAQuarterTurn)
{
    // atan2(PY, PX) - off at 100 degrees: the arm plane faces away from it.
    const double R = 300, off = atan2(165.0, R), dist = hypot(R, 165.0);
    TMatrix m = {};
    m.p = TVector{static_cast<float>(dist * cos(100 * kDeg + off)),
                  static_cast<float>(dist * sin(100 * kDeg + off)), -300};
    float j[3];
    inverseKinematicsImpl_arm(m, &j[0], &j[1], &j[2]);
    EXPECT_NEAR(j[0], -80 * kDeg, 1e-5);
    TMatrix back = {};
    forwardKinematicsImpl_arm(j[0], j[1], j[2], back);
    EXPECT_NEAR(back.p.x, m.p.x, 1e-3);
    EXPECT_NEAR(back.p.y, m.p.y, 1e-3);
    EXPECT_NEAR(back.p.z, m.p.z, 1e-3);
}

// The wrist point on the shoulder: the arm folds with the upper arm straight
// backward, where the sine of joint 2 is exactly 0 and gives no sign.
TEST(HovaArm, UpperArmStraightBackwardIsHalfATurn)
{
    TMatrix m = {};
    m.p = TVector{0, -165, 0};
    float j[3];
    inverseKinematicsImpl_arm(m, &j[0], &j[1], &j[2]);
    EXPECT_EQ(j[0], 0.0f);
    EXPECT_NEAR(j[1], kPi, 1e-6);
    EXPECT_NEAR(j[2], -kPi / 2, 1e-5);
    TMatrix back = {};
    forwardKinematicsImpl_arm(j[0], j[1], j[2], back);
    EXPECT_NEAR(back.p.x, 0, 1e-2);
    EXPECT_NEAR(back.p.y, -165, 1e-2);
    EXPECT_NEAR(back.p.z, 0, 1e-2);
}

// The angles come back where joint 1 faces the target, the upper arm points
// forward, the elbow sum is within a quarter turn and the wrist point is in
// front of the arm plane; elsewhere the other elbow or no point comes back.
TEST(HovaArm, InverseGivesTheAnglesBackInsideItsDomain)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u0(-1.5f, 1.5f), u1(-1.5f, 1.5f), u2(-1.5f, 1.5f);
    int tried = 0;
    while (tried < kSamples) {
        const float a[3] = {u0(rng), u1(rng), u2(rng)};
        const double R = 410 * cos(a[1]) - 410 * sin(a[2]);
        if (fabs(a[1] + a[2]) > kPi / 2 - 0.05 || R < 10 || cos(a[1]) < 0.05)
            continue;
        ++tried;
        TMatrix m = {};
        forwardKinematicsImpl_arm(a[0], a[1], a[2], m);
        float j[3];
        inverseKinematicsImpl_arm(m, &j[0], &j[1], &j[2]);
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(j[k], a[k], 2e-3) << k << ": " << a[0] << " " << a[1] << " " << a[2];
    }

    struct Case {
        float a[3];
        bool point_reached;
    } cases[] = {
        {{0.2f, -0.5f, 2.3f}, true},   // elbow sum past a quarter turn: the other elbow
        {{-0.4f, 0.5f, -2.3f}, true},  // the same below
        {{0.3f, -1.0f, 2.55f}, true},  // just behind the arm plane: joint 1 turns further
        {{0.3f, -1.0f, 2.0f}, false},  // far behind it: the mirrored point
    };
    for (const Case& c : cases) {
        TMatrix m = {};
        forwardKinematicsImpl_arm(c.a[0], c.a[1], c.a[2], m);
        float j[3];
        inverseKinematicsImpl_arm(m, &j[0], &j[1], &j[2]);
        EXPECT_GT(fabs(j[0] - c.a[0]) + fabs(j[1] - c.a[1]) + fabs(j[2] - c.a[2]), 0.1) << c.a[1];
        TMatrix back = {};
        forwardKinematicsImpl_arm(j[0], j[1], j[2], back);
        const double miss = hypot(hypot(back.p.x - m.p.x, back.p.y - m.p.y), back.p.z - m.p.z);
        EXPECT_EQ(miss < 1e-2, c.point_reached) << c.a[1] << " misses by " << miss;
    }
}

TEST(HovaArm, WristBaseTurnsWithJoints1And3Only)
{
    TMatrix m = {};
    ASSERT_TRUE(forwardKinematicsImpl_modifyWrist(0, 5, 0, m));
    expect_matrix_near(m, ry(-kPi / 2), 1e-6, 0);
    for (float j1 : {-3.0f, 0.0f, 2.0f}) {
        forwardKinematicsImpl_modifyWrist(0.4f, j1, -0.7f, m);
        expect_matrix_near(m, mul(rz(0.4), ry(0.7 - kPi / 2)), 1e-6, 0);
    }
}

TEST(HovaEuler, BuildersFollowTheirAxisOrder)
{
    const float O = 0.3f, A = -0.4f, T = 1.1f;
    TEur e = {};
    e.P = TVector{1, 2, 3};
    e.O = O;
    e.A = A;
    e.T = T;
    struct Case {
        void (*build)(TEur*, TMatrix*);
        H expect;
    } cases[] = {
        {qom_xyzTEur2TMat, mul(mul(rx(O), ry(A)), rz(T))},
        {qom_yxzTEur2TMat, mul(mul(ry(A), rx(O)), rz(T))},
        {qom_zyxTEur2TMat, mul(mul(rz(T), ry(A)), rx(O))},
    };
    for (const Case& c : cases) {
        TMatrix m = {};
        m.ext[0] = 7;
        c.build(&e, &m);
        H want = c.expect;
        want.m[0][3] = 1;
        want.m[1][3] = 2;
        want.m[2][3] = 3;
        expect_matrix_near(m, want, 1e-6, 0);
        EXPECT_EQ(m.ext[0], 7.0f);
    }
}

TEST(HovaEuler, YxzAnglesComeBackAndTheDegenerateCaseGoesToA)
{
    TEur e = {};
    e.O = 0.3f;
    e.A = -0.4f;
    e.T = 1.1f;
    TMatrix m = {};
    qom_yxzTEur2TMat(&e, &m);
    TEur back = {};
    back.ext[0] = 7;
    yxzMattoeur(&m, &back);
    EXPECT_NEAR(back.O, 0.3f, 1e-6);
    EXPECT_NEAR(back.A, -0.4f, 1e-6);
    EXPECT_NEAR(back.T, 1.1f, 1e-6);
    EXPECT_EQ(back.ext[0], 7.0f);

    e.O = static_cast<float>(kPi / 2);
    qom_yxzTEur2TMat(&e, &m);
    yxzMattoeur(&m, &back);
    EXPECT_NEAR(back.O, kPi / 2, 1e-6);
    EXPECT_EQ(back.T, 0.0f);
    EXPECT_NEAR(back.A, -0.4 - 1.1, 1e-5);
}

// The approach is the cross product of the products' n and o as they come,
// the translation is a's plus a turned b's, and the extra data are b's.
TEST(HovaMatmul, CrossesTheApproachAndTakesTheSecondOperandsExt)
{
    TMatrix a = {}, b = {}, c = {};
    a.n = TVector{0, 1, 0};
    a.o = TVector{-1, 0, 0};
    a.a = TVector{0, 0, 1};
    a.p = TVector{10, 20, 30};
    a.ext[0] = 5;
    b.n = TVector{2, 0, 0};  // not unit: the product keeps the scale
    b.o = TVector{0, 3, 0};
    b.a = TVector{9, 9, 9};  // not read
    b.p = TVector{1, 2, 3};
    for (int i = 0; i < 12; ++i)
        b.ext[i] = static_cast<float>(i + 1);
    EXPECT_EQ(hova::matmul(&a, &b, &c), 0);
    const float want[4][3] = {{0, 2, 0}, {-3, 0, 0}, {0, 0, 6}, {8, 21, 33}};
    const TVector* col[4] = {&c.n, &c.o, &c.a, &c.p};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(col[k]->x, want[k][0]) << k;
        EXPECT_EQ(col[k]->y, want[k][1]) << k;
        EXPECT_EQ(col[k]->z, want[k][2]) << k;
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(c.ext[i], b.ext[i]) << i;
}

TEST(HovaWrist, ForwardFollowsTheClosedLinkage)
{
    // Zero bending drives: the linkage stands square (the larger closure),
    // and the wrist only rolls, against the third drive.
    TMatrix m = {};
    ASSERT_TRUE(forwardKinematicsImpl_wrist(0, 0, 0.7f, m));
    expect_matrix_near(m, rz(-0.7), 2e-6, 0);

    struct Case {
        float jt3, jt4, jt5;
    } cases[] = {
        {-0.5f, -0.5f, 0.2f},  // HDB obtuse: the smaller closure
        {0.5f, 0.5f, -0.3f},  {0.9f, -0.2f, 1.5f},
        {-1.3f, 0.4f, -2.0f}, {2.0f, 1.5f, 0.0f},  // nearly flat
        {-2.5f, -1.8f, 0.0f},
    };
    for (const Case& c : cases) {
        forwardKinematicsImpl_wrist(c.jt3, c.jt4, c.jt5, m);
        expect_matrix_near(m, wrist_chain(c.jt3, c.jt4, c.jt5), 2e-5, 0);
    }
}

// Where HDB is a right angle both closures meet and the discriminant is zero;
// rounding makes it negative over a band of drive sums, which must not turn
// the rotation into NaNs.
TEST(HovaWrist, ForwardIsFiniteWhereTheTwoClosuresMeet)
{
    const double meet = 1.34212708 - kPi / 2;  // each drive, for HDB = pi/2
    for (int k = -2000; k <= 2000; ++k) {
        const float jt3 = static_cast<float>(meet + k * 1e-6), jt4 = jt3 + 0.3f;
        const float jt3b = jt3 - 0.3f;
        TMatrix m = {};
        forwardKinematicsImpl_wrist(jt3b, jt4, 0.1f, m);
        ASSERT_TRUE(isfinite(m.n.x) && isfinite(m.n.y) && isfinite(m.o.y) && isfinite(m.a.x)) << k;
        expect_matrix_near(m, wrist_chain(jt3b, jt4, 0.1), 2e-3, 0);
        if (testing::Test::HasFailure())
            return;
    }
}

// Either side of HDB = pi/2 the inverse must take the closure the forward
// took (obtuse against over): a side mistaken mirrors HDB about the right
// angle. The round trips elsewhere stay 0.05 rad away from it.
TEST(HovaWrist, InverseTellsTheTwoClosuresApartNearTheirMeeting)
{
    const double meet = 2 * (1.34212708 - kPi / 2);  // the drive sum at HDB = pi/2
    for (double off : {0.003, 0.005, 0.01, 0.02, 0.05, 0.2, 0.6}) {
        for (int side : {-1, 1}) {
            const float sum = static_cast<float>(meet - 2 * side * off);
            const float jt3 = sum / 2 + 0.2f, jt4 = sum - jt3;
            TMatrix m = {};
            forwardKinematicsImpl_wrist(jt3, jt4, 0.3f, m);
            float j[3];
            inverseKinematicsImpl_wrist(m, &j[0], &j[1], &j[2]);
            EXPECT_NEAR(j[0], jt3, 2e-3) << side * off;
            EXPECT_NEAR(j[1], jt4, 2e-3) << side * off;
            EXPECT_NEAR(j[2], 0.3f, 2e-3) << side * off;
        }
    }
}

// The raw drives are wrapped: joint 4 above 40 degrees a turn down, then
// joint 5 a turn up below -120 degrees, or below 150 degrees once joint 4
// is beyond -232.3 degrees. Both turned together give the same rotation;
// where the chain turns one drive alone (flat or strongly bent linkages,
// outside the arm's working box) the rotation is another one, which the
// entry point refuses.
TEST(HovaWrist, InverseWrapsTheDrives)
{
    const double turn = 2 * kPi;
    struct Case {
        float jt3, jt4, jt5;
        double want3, want4;
        bool same_rotation;
    } cases[] = {
        {0.3f, -0.2f, 0.1f, 0.3, -0.2, true},
        {0.8f, 1.0f, 0.3f, 0.8 - turn, 1.0 + turn, true},
        {2.5f, -2.5f, 0.0f, 2.5 - turn, -2.5 + turn, true},
        {-0.6f, -1.9f, 2.0f, -0.6, -1.9, true},
        {2.5f, 0.0f, 0.3f, 2.5 - turn, 0.0, false},
        {0.5f, -2.3f, -1.0f, 0.5, -2.3 + turn, false},
    };
    for (const Case& c : cases) {
        TMatrix m = {};
        forwardKinematicsImpl_wrist(c.jt3, c.jt4, c.jt5, m);
        float j[3];
        ASSERT_TRUE(inverseKinematicsImpl_wrist(m, &j[0], &j[1], &j[2]));
        EXPECT_NEAR(j[0], c.want3, 1e-4) << c.jt3 << " " << c.jt4;
        EXPECT_NEAR(j[1], c.want4, 1e-4) << c.jt3 << " " << c.jt4;
        EXPECT_NEAR(j[2], c.jt5, 1e-4) << c.jt3 << " " << c.jt4;
        TMatrix back = {};
        forwardKinematicsImpl_wrist(j[0], j[1], j[2], back);
        if (c.same_rotation) {
            expect_matrix_near(back, rot_of(m), 1e-4, 0);
        } else {
            const double off = fabs(back.n.x - m.n.x) + fabs(back.o.y - m.o.y) +
                               fabs(back.a.z - m.a.z) + fabs(back.a.y - m.a.y);
            EXPECT_GT(off, 0.1) << c.jt3 << " " << c.jt4;
        }
    }
}

TEST(HovaConfig, WordIsOneWithTheUpperArmBelowTheHorizontal)
{
    struct Case {
        float j2;
        int word;
    } cases[] = {{-0.1f, 1}, {0.1f, 0}, {0.0f, 0}, {-1.5f, 1}};
    const TArmLink link = {};
    for (const Case& c : cases) {
        const float j[18] = {0.5f, c.j2, -0.7f, 1.0f, -1.0f, 2.0f};
        int conf = -1;
        config_hova(0, 0, j, link, &conf);
        EXPECT_EQ(conf, c.word) << c.j2;
    }
}

TEST(HovaForward, MatchesTheChainAtRandomJoints)
{
    std::mt19937 rng(7);
    for (int i = 0; i < kSamples; ++i) {
        float j[18] = {};
        random_joints(rng, j);
        TMatrix m = {};
        ASSERT_EQ(jatot6_hova(0, 0, j, &m), 0);
        // Where the closures meet the forward rounds to about 1e-3.
        const bool near_meet = fabs(famhova::hdb_of(j) - kPi / 2) < 0.05;
        expect_matrix_near(m, chain(nullptr, j), near_meet ? 2e-3 : 5e-5, 2e-3);
        for (float v : m.ext)
            ASSERT_EQ(v, 0.0f);
        if (testing::Test::HasFailure())
            return;
    }
}

// Random joints in the box, away from the bands: the pose comes back, the
// joints come back modulo a turn (joints 4 and 5 are turned together by the
// wrap in about a fifth of the box), and neither the old joints nor the word
// changes anything.
TEST(HovaInverse, PosesComeBackWhateverTheOldJointsAndWord)
{
    std::mt19937 rng(11);
    int tried = 0, turned = 0;
    while (tried < kSamples) {
        float j[18] = {};
        random_joints(rng, j);
        if (!famhova::usable(nullptr, j))
            continue;
        ++tried;
        TMatrix m = {};
        jatot6_hova(0, 0, j, &m);
        float back[18] = {};
        ASSERT_EQ(t6toja_hova(0, 0, &m, back, nullptr, 0), 0);
        expect_reaches(back, m, 1e-4, 1e-2);
        for (int k = 0; k < 6; ++k)
            ASSERT_NEAR(angle_diff(back[k], j[k]), 0.0, 1e-3) << k;
        if (fabs(back[3] - j[3]) > 1)
            ++turned;

        const float old[18] = {3, -3, 3, -3, 3, -3};
        float other[18] = {};
        ASSERT_EQ(t6toja_hova(0, 0, &m, other, old, 7), 0);
        ASSERT_EQ(memcmp(back, other, sizeof back), 0);
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(turned, tried / 10);
    EXPECT_LT(turned, tried / 3);
}

// Targets the closed forms answer with joints that miss: each is refused and
// the joints are left as they were.
TEST(HovaInverse, RefusesWhatItsJointsDoNotReach)
{
    auto pose = [](const float* arm, const H& wrist_rot, const TVector* at) {
        TMatrix base = {}, w = {}, out = {};
        forwardKinematicsImpl_modifyWrist(arm[0], arm[1], arm[2], base);
        w = to_matrix(wrist_rot);
        hova::matmul(&base, &w, &out);
        if (at) {
            out.p = *at;
        } else {
            TMatrix p = {};
            forwardKinematicsImpl_arm(arm[0], arm[1], arm[2], p);
            out.p = p.p;
        }
        return out;
    };
    const float arm0[3] = {0.2f, 0.3f, -0.2f};
    const TVector far = {-900, -165, -300};   // beyond the two arms' 820 mm
    const TVector axis = {40, -60, -300};     // within 165 mm of the joint-1 axis
    const TVector behind = {300, 165, -300};  // mirrored through the joint-1 axis
    TMatrix not_a_number = pose(arm0, rz(0.3), nullptr);
    not_a_number.p.x = NAN;
    struct Case {
        const char* what;
        TMatrix target;
    } cases[] = {
        {"out of reach", pose(arm0, rz(0.3), &far)},
        {"near the joint-1 axis", pose(arm0, rz(0.3), &axis)},
        {"behind the joint-1 axis", pose(arm0, rz(0.3), &behind)},
        {"tilt beyond the linkage", pose(arm0, rx(70 * kDeg), nullptr)},
        {"tilt beyond the other way", pose(arm0, rx(-45 * kDeg), nullptr)},
        // Wrist drives that the wrap turns one at a time: another rotation.
        {"joint 4 wrapped alone", pose(arm0, wrist_chain(2.5, 0, 0.3), nullptr)},
        {"joint 5 wrapped alone", pose(arm0, wrist_chain(0.5, -2.3, -1.0), nullptr)},
        {"not a number", not_a_number},
    };
    for (const Case& c : cases) {
        float j[18];
        for (float& v : j)
            v = 5.0f;
        EXPECT_EQ(t6toja_hova(0, 0, &c.target, j, nullptr, 0), MIVO_E_NOSOLUTION) << c.what;
        for (float v : j)
            EXPECT_EQ(v, 5.0f) << c.what;
    }
}

// Targets anywhere: what comes back with status 0 reaches its target.
TEST(HovaInverse, RandomTargetsAreReachedOrRefused)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(-900.0f, 900.0f), ang(-3.1f, 3.1f);
    int reached = 0, refused = 0;
    for (int i = 0; i < kSamples; ++i) {
        float xyzoat[6] = {pos(rng), pos(rng), pos(rng), ang(rng), ang(rng), ang(rng)};
        TMatrix m = {};
        fpxyz_to_mat(xyzoat, &m);
        float j[18] = {};
        const int st = t6toja_hova(0, 0, &m, j, nullptr, 0);
        if (st != 0) {
            ASSERT_EQ(st, MIVO_E_NOSOLUTION);
            ++refused;
            continue;
        }
        ++reached;
        expect_reaches(j, m, 2e-3, 6e-2);
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(reached, 0);
    EXPECT_GT(refused, 0);
}

// Every pose of the round trip's box, the bands included (the closures'
// meeting, the wrist point near the 165 mm circle), is solved: the forward
// check allows what the float closed forms deliver there (it refused 85 of
// 20,000 before). And what any target is answered with reaches it by the
// independent model: the looser check accepts nothing wrong.
TEST(HovaInverse, EveryPoseOfTheBoxIsSolvedAndNothingWrongAccepted)
{
#if defined(__arm__)
    const int n = 1000;
#else
    const int n = 20000;
#endif
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-900.0f, 900.0f), ang(-3.1f, 3.1f);
    double worst_rot = 0, worst_pos = 0;
    auto wrong = [&](const float* j, const TMatrix& target) {
        double rot_err, pos_err;
        kchain::matrix_error(target, chain(nullptr, j), &rot_err, &pos_err);
        worst_rot = fmax(worst_rot, rot_err);
        worst_pos = fmax(worst_pos, pos_err);
        return !all_finite6(j) || rot_err > 3e-3 || pos_err > 0.1;
    };
    // Measured: radHDB 0.0007 rad from pi/2, and the wrist point near the
    // 165 mm circle (missed by 1.1e-5 mm and 1.5e-4, and by 0.026 mm).
    const float named[][6] = {
        {0.8530698f, 0.008843541f, 0.5213636f, 0.1391755f, -0.5979073f, 1.399149f},
        {-0.4497689f, 0.7873878f, 0.7833188f, 0.02825475f, 0.4399035f, -2.233301f},
    };
    for (const auto& c : named) {
        float j[18] = {};
        memcpy(j, c, sizeof c);
        TMatrix m = {};
        jatot6_hova(0, 0, j, &m);
        float back[18] = {};
        ASSERT_EQ(t6toja_hova(0, 0, &m, back, nullptr, 0), 0) << c[0];
        EXPECT_FALSE(wrong(back, m)) << c[0];
    }
    int refused = 0, wrong_box = 0, wrong_random = 0, reached_random = 0;
    for (int i = 0; i < n; ++i) {
        float j[18] = {};
        random_joints(rng, j);
        TMatrix m = {};
        jatot6_hova(0, 0, j, &m);
        float back[18] = {};
        if (t6toja_hova(0, 0, &m, back, nullptr, 0) != 0)
            ++refused;
        else if (wrong(back, m))
            ++wrong_box;

        float xyzoat[6] = {pos(rng), pos(rng), pos(rng), ang(rng), ang(rng), ang(rng)};
        TMatrix t = {};
        fpxyz_to_mat(xyzoat, &t);
        if (t6toja_hova(0, 0, &t, back, nullptr, 0) == 0) {
            ++reached_random;
            if (wrong(back, t))
                ++wrong_random;
        }
    }
    printf(
        "hova: %d of %d poses of the box refused, %d solved wrong; %d random targets "
        "answered, %d wrong; worst %.2g rad, %.2g mm\n",
        refused, n, wrong_box, reached_random, wrong_random, worst_rot, worst_pos);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(wrong_box, 0);
    EXPECT_EQ(wrong_random, 0);
    EXPECT_GT(reached_random, 0);
}

// The frame adds lt along the flange axis; hova's links are built in, so the
// reported ones change nothing.
TEST(HovaFrame, ReportedLinksChangeNothingButTheToolLength)
{
    famtab::TFamilyCase other = famtab::kHovaRows[0];
    const float link6[6] = {350, 0, 600, 90, 720, 120};
    memcpy(other.link, link6, sizeof link6);
    std::mt19937 rng(17);
    for (int i = 0; i < kSamples / 10; ++i) {
        float j[18] = {};
        random_joints(rng, j);
        float xyzoat[6], xyzoat_other[6];
        ASSERT_TRUE(famtab::bind(famtab::kHovaRows[0]));
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyzoat), 0);
        ASSERT_TRUE(famtab::bind(other));
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyzoat_other), 0);
        ASSERT_EQ(memcmp(xyzoat, xyzoat_other, sizeof xyzoat), 0);
        TMatrix flange = {};
        fpxyz_to_mat(xyzoat, &flange);
        const bool near_meet = fabs(famhova::hdb_of(j) - kPi / 2) < 0.05;
        expect_matrix_near(flange, mul(chain(nullptr, j), kchain::tr(0, 0, 120)),
                           near_meet ? 2e-3 : 1e-4, 1e-2);
        if (testing::Test::HasFailure())
            return;
    }
}

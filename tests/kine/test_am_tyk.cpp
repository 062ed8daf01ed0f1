// The tyk family: its transform toolkit, forward chain and iterative inverse.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kine/am_tyk_internal.h"
#include "kine/fam_tyk.h"
#include "kine/kineapi_internal.h"

namespace
{

// A transform with every float distinct and ext filled with markers.
TMatrix marked(float base)
{
    TMatrix m;
    float* f = &m.n.x;
    for (int i = 0; i < 12; ++i)
        f[i] = base + 0.25f * static_cast<float>(i);
    for (int i = 0; i < 12; ++i)
        m.ext[i] = 100.0f + base + static_cast<float>(i);
    return m;
}

// Rotation about z by t then x by u, origin p.
TMatrix rot_zx(float t, float u, TVector p)
{
    const double ct = cos(t), st = sin(t), cu = cos(u), su = sin(u);
    TMatrix m = marked(0.0f);
    // Rx(u) * Rz(t), columns.
    m.n = TVector{static_cast<float>(ct), static_cast<float>(cu * st), static_cast<float>(su * st)};
    m.o =
        TVector{static_cast<float>(-st), static_cast<float>(cu * ct), static_cast<float>(su * ct)};
    m.a = TVector{0.0f, static_cast<float>(-su), static_cast<float>(cu)};
    m.p = p;
    return m;
}

// Column c (0..3 = n, o, a, p) of m as doubles.
void col(const TMatrix& m, int c, double v[3])
{
    const TVector& x = (&m.n)[c];
    v[0] = x.x;
    v[1] = x.y;
    v[2] = x.z;
}

// a * b in double for the columns n, o, a (rotation only) and p (with a's origin).
void product(const TMatrix& a, const TMatrix& b, double out[4][3])
{
    double ca[4][3], cb[4][3];
    for (int c = 0; c < 4; ++c) {
        col(a, c, ca[c]);
        col(b, c, cb[c]);
    }
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out[c][r] = ca[0][r] * cb[c][0] + ca[1][r] * cb[c][1] + ca[2][r] * cb[c][2] +
                        (c == 3 ? ca[3][r] : 0.0);
}

void expect_col(const TMatrix& m, int c, const double v[3], double tol)
{
    double x[3];
    col(m, c, x);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(x[r], v[r], tol) << "column " << c << " row " << r;
}

}  // namespace

// Both products multiply n, o and p; matmul rebuilds a from n x o while
// mat_tyk multiplies it, which differs for a derivative whose a is not n x o.
// ext[0..1] come from the right factor and the rest of c's ext is untouched.
TEST(TykToolkit, ProductsDifferOnlyInTheApproachColumn)
{
    TMatrix a = rot_zx(0.4f, -0.7f, TVector{10.0f, -20.0f, 30.0f});
    TMatrix b = rot_zx(-1.1f, 0.3f, TVector{5.0f, 6.0f, -7.0f});
    b.a = TVector{0.2f, -0.5f, 0.1f};  // not n x o
    b.ext[0] = 7.5f;
    b.ext[1] = -3.25f;
    double expect[4][3];
    product(a, b, expect);

    TMatrix c1 = marked(50.0f), c2 = marked(50.0f);
    EXPECT_EQ(matmul(&a, &b, &c1), 0);
    mat_tyk(&a, &b, &c2);
    for (int c : {0, 1, 3}) {
        expect_col(c1, c, expect[c], 1e-4);
        expect_col(c2, c, expect[c], 1e-4);
    }
    expect_col(c2, 2, expect[2], 1e-5);
    const double n_x_o[3] = {expect[0][1] * expect[1][2] - expect[0][2] * expect[1][1],
                             expect[0][2] * expect[1][0] - expect[0][0] * expect[1][2],
                             expect[0][0] * expect[1][1] - expect[0][1] * expect[1][0]};
    expect_col(c1, 2, n_x_o, 1e-5);
    for (const TMatrix* c : {&c1, &c2}) {
        EXPECT_EQ(c->ext[0], 7.5f);
        EXPECT_EQ(c->ext[1], -3.25f);
        for (int i = 2; i < 12; ++i)
            EXPECT_EQ(c->ext[i], marked(50.0f).ext[i]) << i;
    }
}

// The identity, Rz and the 14-float copy write n, o, a, p and ext[0..1] only.
TEST(TykToolkit, NullRzAndCopyKeepTheUpperExtValues)
{
    const TMatrix before = marked(1.0f);
    TMatrix m = before;
    mat_null_tyk(&m);
    const double id[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    for (int c = 0; c < 4; ++c)
        expect_col(m, c, id[c], 0.0);
    EXPECT_EQ(m.ext[0], 0.0f);
    EXPECT_EQ(m.ext[1], 0.0f);
    EXPECT_EQ(memcmp(&m.ext[2], &before.ext[2], 10 * sizeof(float)), 0);

    TMatrix r = before;
    mat_rz(0.5f, &r);
    const double rz[4][3] = {{cos(0.5), sin(0.5), 0}, {-sin(0.5), cos(0.5), 0}, {0, 0, 1}, {}};
    for (int c = 0; c < 4; ++c)
        expect_col(r, c, rz[c], 1e-7);
    EXPECT_EQ(r.ext[0], 0.0f);
    EXPECT_EQ(memcmp(&r.ext[2], &before.ext[2], 10 * sizeof(float)), 0);

    TMatrix src = marked(2.0f), dst = marked(3.0f);
    const TMatrix dst0 = dst;
    tyk::mat_cpy(&src, &dst);
    EXPECT_EQ(memcmp(&dst, &src, 14 * sizeof(float)), 0);
    EXPECT_EQ(memcmp(&dst.ext[2], &dst0.ext[2], 10 * sizeof(float)), 0);

    TMatrix e = marked(4.0f);
    mat_cpyext(&src, &e);
    EXPECT_EQ(e.ext[0], src.ext[0]);
    EXPECT_EQ(e.ext[1], src.ext[1]);
    EXPECT_EQ(e.n.x, marked(4.0f).n.x);
    EXPECT_EQ(e.ext[2], marked(4.0f).ext[2]);
}

TEST(TykToolkit, VectorsAndRotationOnly)
{
    TVector a{4.0f, 13.0f, 3.0f}, b{1.0f, 1.0f, -1.0f}, z{9.0f, 9.0f, 9.0f};
    TVector d{3.0f, 4.0f, 12.0f};
    EXPECT_EQ(vec_len(&d), 13.0f);
    EXPECT_EQ(vec_dist(&a, &b), 13.0f);
    EXPECT_EQ(dot(&a, &b), 14.0f);
    vec_null2(&z);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);

    TMatrix m = rot_zx(0.9f, 0.2f, TVector{100.0f, 200.0f, 300.0f});
    TVector out;
    matxvec(&m, &d, &out);
    TMatrix v = marked(0.0f);
    v.n = TVector{0, 0, 0};
    v.o = TVector{0, 0, 0};
    v.a = TVector{0, 0, 0};
    v.p = d;
    double expect[4][3];
    product(m, v, expect);
    const double rot_only[3] = {expect[3][0] - 100.0, expect[3][1] - 200.0, expect[3][2] - 300.0};
    EXPECT_NEAR(out.x, rot_only[0], 1e-5);
    EXPECT_NEAR(out.y, rot_only[1], 1e-5);
    EXPECT_NEAR(out.z, rot_only[2], 1e-5);
}

// ---- forward and inverse ----------------------------------------------------

namespace
{

using kchain::H;

#if defined(__arm__)
const int kSamples = 30;
#else
const int kSamples = 400;
#endif

// A tyk robot in binding 0/0, with the flange length lt.
void set_tyk(float lt = 0.0f)
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    mat_copy_solvers(arm, kSolversTyk);
    float link6[6] = {0, 0, 0, 0, 0, lt};
    arm_link_from(link6, &arm.link);
    for (int i = 0; i < 7; ++i) {
        arm.limitM[i] = -3.0f;
        arm.limitP[i] = 3.0f;
    }
}

TMatrix forward(const float* j)
{
    TMatrix m = {};
    EXPECT_EQ(jatot7_tyk(0, 0, j, &m), 0);
    return m;
}

void random_joints(std::mt19937& rng, float lim, float* j)
{
    std::uniform_real_distribution<float> u(-lim, lim);
    for (int k = 0; k < 7; ++k)
        j[k] = u(rng);
}

// The forward pose of j reaches the target: rotation elements and position.
void expect_reaches(const float* j, const TMatrix& target, double rot_tol = 1e-4,
                    double pos_tol = 1e-2)
{
    const TMatrix m = forward(j);
    const float* fa = &m.n.x;
    const float* fb = &target.n.x;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(fa[i], fb[i], i < 9 ? rot_tol : pos_tol) << "element " << i;
}

}  // namespace

TEST(TykForward, ZeroJointsStandStraightUp)
{
    const float zero[18] = {};
    TMatrix m = marked(9.0f);
    EXPECT_EQ(jatot7_tyk(0, 0, zero, &m), 0);
    H expect = kchain::tr(0, 0, 1543);
    kchain::expect_matrix_near(m, expect, 0.0, 1e-3);
    EXPECT_EQ(m.ext[0], 0.0f);
    EXPECT_EQ(m.ext[1], 0.0f);
    EXPECT_EQ(m.ext[2], marked(9.0f).ext[2]);

    // lt is the frame's: through the exported path the flange moves up by it.
    set_tyk(100.0f);
    float xyz[6];
    ASSERT_EQ(JointToXyzoat(0, 0, zero, xyz), 0);
    EXPECT_NEAR(xyz[0], 0.0, 1e-3);
    EXPECT_NEAR(xyz[1], 0.0, 1e-3);
    EXPECT_NEAR(xyz[2], 1643.0, 1e-3);
    int conf = -1;
    EXPECT_EQ(GetConfig(0, 0, const_cast<float*>(zero), &conf), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(conf, -1);
}

// The tyk row binds forward and inverse only.
TEST(TykForward, RowCarriesForwardAndInverseOnly)
{
    int rows = 0;
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS - 1; ++k) {
        const TMatRobotTable& row = MatRobotTable[k];
        if (strncmp(row.name, "TYK", 3) != 0)
            continue;
        ++rows;
        EXPECT_EQ(row.fp_jatot6, &jatot7_tyk);
        EXPECT_EQ(row.fp_t6toja, &t7toja_tyk);
        EXPECT_EQ(row.fp_jacobi, nullptr);
        EXPECT_EQ(row.fp_ja_inv, nullptr);
        EXPECT_EQ(row.fp_config, nullptr);
        EXPECT_EQ(row.fp_negjnt, nullptr);
        EXPECT_EQ(row.fp_hytoja, nullptr);
    }
    EXPECT_EQ(rows, 1);
}

TEST(TykForward, MatchesTheTiltedAxisChain)
{
    std::mt19937 rng(22);
    for (int s = 0; s < kSamples; ++s) {
        float j[18] = {};
        random_joints(rng, 3.0f, j);
        TMatrix m = marked(1.0f);
        ASSERT_EQ(jatot7_tyk(0, 0, j, &m), 0);
        kchain::expect_matrix_near(m, famtyk::chain(famtyk::kLink6, j), 2e-6, 2e-3);
        EXPECT_EQ(m.ext[0], j[6]);
        EXPECT_EQ(m.ext[1], 0.0f);

        // Without joint 7 the position is the same and only the roll differs.
        TMatrix r = {};
        ASSERT_EQ(jatot7_tyk_sub(0, 0, j, &r, -1), 0);
        float j6[18];
        memcpy(j6, j, sizeof j6);
        j6[6] = 0.0f;
        kchain::expect_matrix_near(r, famtyk::chain(famtyk::kLink6, j6), 2e-6, 2e-3);
        EXPECT_EQ(r.ext[0], j[6]);
    }
}

namespace
{

// A bent reference posture and targets around it.
const float kRef[18] = {0.3f, 0.6f, -0.4f, 1.1f, 0.5f, -0.7f, 0.2f};

// One step of the iteration assembled from the exported pieces, from q:
// the new joints and the flange pose they reach.
void one_step(const TMatrix& target, float* q, TMatrix* cur)
{
    TMatrix at = {};
    jatot7_tyk_sub(0, 0, q, &at, 0);
    TVector lambda{283.0f * target.a.x, 283.0f * target.a.y, 283.0f * target.a.z};
    float J[6][6] = {}, B[6][6] = {};
    TMatrix RF0 = {};
    tyk_jacobi(0, 0, q, J, &RF0);
    TVector lf;
    matxvec(&RF0, &lambda, &lf);
    int damp = -1;
    pseudoInverse56(0, 0, J, B, 283.0f - dot(&lambda, &at.a), &damp);
    const float e[5] = {target.p.x - at.p.x, target.p.y - at.p.y, target.p.z - at.p.z, lf.x, lf.y};
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 5; ++k)
            q[j] += B[j][k] * e[k];
    TMatrix r06 = {};
    jatot7_tyk_sub(0, 0, q, &r06, -1);
    TVector tn = target.n;
    q[6] = static_cast<float>(atan2(dot(&r06.o, &tn), dot(&r06.n, &tn)));
    jatot7_tyk_sub(0, 0, q, cur, 0);
}

struct Tuning {
    int max, exit;
    Tuning(int m, int e) : max(st_tyk_max), exit(st_tyk_exit)
    {
        st_tyk_max = m;
        st_tyk_exit = e;
    }
    ~Tuning()
    {
        st_tyk_max = max;
        st_tyk_exit = exit;
    }
};

}  // namespace

// The target is the pose of the reference: every step is (nearly) zero, and
// joint 7, recomputed from the target, is turned to within pi of the old one.
TEST(TykInverse, PoseOfTheReferenceGivesTheReference)
{
    float ref[18];
    memcpy(ref, kRef, sizeof ref);
    ref[6] += 2 * static_cast<float>(kchain::kPi);
    const TMatrix target = forward(ref);
    float out[18];
    for (int k = 0; k < 18; ++k)
        out[k] = -50.0f - k;
    ASSERT_EQ(t7toja_tyk(0, 0, &target, out, ref, 0), 0);
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(out[k], ref[k], 1e-4) << "joint " << k + 1;
    for (int k = 7; k < 18; ++k)
        EXPECT_EQ(out[k], -50.0f - k);
}

// Targets a few degrees of every joint away from the reference: solved, the
// pose reached, and the configuration word changes nothing.
TEST(TykInverse, NearbyTargetsAreReachedWhateverTheWord)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> off(-3.0f * kchain::kDeg, 3.0f * kchain::kDeg);
    for (int s = 0; s < kSamples; ++s) {
        float j[18] = {}, old[18] = {};
        random_joints(rng, 2.5f, j);
        for (int k = 0; k < 7; ++k)
            old[k] = j[k] + off(rng);
        const TMatrix target = forward(j);
        float a[18] = {}, b[18] = {};
        ASSERT_EQ(t7toja_tyk(0, 0, &target, a, old, 0), 0) << "sample " << s;
        ASSERT_EQ(t7toja_tyk(0, 0, &target, b, old, 7), 0);
        EXPECT_EQ(memcmp(a, b, sizeof a), 0);
        expect_reaches(a, target);
        EXPECT_LE(fabs(a[6] - old[6]), kchain::kPi);
    }
}

// The steps run, and the test applies after steps beyond st_tyk_exit only.
TEST(TykInverse, TuningDecidesWhetherTheTestIsReached)
{
    const TMatrix target = forward(kRef);
    const struct {
        int max, exit, status;
    } cases[] = {
        {10, 8, 0},                  // as shipped: ten steps, tested after the tenth
        {9, 8, MIVO_E_NOSOLUTION},   // the test is never reached
        {0, 8, MIVO_E_NOSOLUTION},   // no step at all
        {-4, 8, MIVO_E_NOSOLUTION},  //
        {1, -1, 0},                  // tested after every step
        {1, 0, MIVO_E_NOSOLUTION},   //
        {100, -1, 0},                // returns at the first step that passes
    };
    for (const auto& c : cases) {
        Tuning t(c.max, c.exit);
        float out[18] = {};
        EXPECT_EQ(t7toja_tyk(0, 0, &target, out, kRef, 0), c.status)
            << "max " << c.max << " exit " << c.exit;
    }
}

// After one step toward a target 5 mm away the approach axis agrees but the
// position is 0.1 mm off: that alone is not a solution. A second step brings
// both within the tolerance.
TEST(TykInverse, AcceptsOnlyWhenPositionAndApproachBothAgree)
{
    TMatrix target = forward(kRef);
    target.p.x += 5.0f;
    float q[7];
    memcpy(q, kRef, sizeof q);
    TMatrix cur = {};
    one_step(target, q, &cur);
    TVector lambda{283.0f * target.a.x, 283.0f * target.a.y, 283.0f * target.a.z};
    ASSERT_LE(283.0f - dot(&lambda, &cur.a), 0.003f);
    ASSERT_GT(vec_dist(&cur.p, &target.p), 0.05f);

    float out[18] = {};
    {
        Tuning t(1, -1);
        EXPECT_EQ(t7toja_tyk(0, 0, &target, out, kRef, 0), MIVO_E_NOSOLUTION);
    }
    {
        Tuning t(2, -1);
        ASSERT_EQ(t7toja_tyk(0, 0, &target, out, kRef, 0), 0);
        expect_reaches(out, target, 1e-4, 3e-3);
    }
    // Testing after every step, the solver returns at that second step.
    float more[18] = {};
    {
        Tuning t(100, -1);
        ASSERT_EQ(t7toja_tyk(0, 0, &target, more, kRef, 0), 0);
    }
    EXPECT_EQ(memcmp(out, more, sizeof out), 0);
}

TEST(TykInverse, UnreachableTargetWritesNoJoints)
{
    TMatrix target = forward(kRef);
    target.p = TVector{2500.0f, 0.0f, 380.0f};
    float out[18];
    for (int k = 0; k < 18; ++k)
        out[k] = 9.0f;
    EXPECT_EQ(t7toja_tyk(0, 0, &target, out, kRef, 0), MIVO_E_NOSOLUTION);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(out[k], 9.0f);
}

// Without reference joints the iteration starts from the bent posture of the
// header (all zeros is singular: its step is zero and every call would fail),
// and joint 7 is not turned.
TEST(TykInverse, NullReferenceStartsFromTheBentPosture)
{
    float near[18] = {};
    for (int k = 0; k < 7; ++k)
        near[k] = tyk::kNullStart[k] + ((k % 2) ? 0.05f : -0.04f);
    const TMatrix target = forward(near);
    float out[18] = {};
    ASSERT_EQ(t7toja_tyk(0, 0, &target, out, nullptr, 0), 0);
    expect_reaches(out, target);
    EXPECT_LE(fabs(out[6]), kchain::kPi);

    // Through the frame, which hands the solver a null reference.
    set_tyk(50.0f);
    float xyz[6], back[18] = {};
    ASSERT_EQ(JointToXyzoat(0, 0, near, xyz), 0);
    ASSERT_EQ(XyzoatToJoint(0, 0, xyz, back, nullptr), 0);
    float again[6];
    ASSERT_EQ(JointToXyzoat(0, 0, back, again), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(again[k], xyz[k], 1e-2);
}

// The analytic Jacobian against central differences of the double chain.
TEST(TykJacobian, MatchesFiniteDifferences)
{
    std::mt19937 rng(3);
    for (int s = 0; s < kSamples / 4; ++s) {
        float j[18] = {};
        random_joints(rng, 2.5f, j);
        j[6] = 0.0f;  // the chain up to joint 6
        float J[6][6];
        for (auto& row : J)
            for (float& v : row)
                v = 77.0f;
        TMatrix RF0 = {};
        tyk_jacobi(0, 0, j, J, &RF0);
        const H at = famtyk::chain(famtyk::kLink6, j);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((&RF0.n.x)[3 * c + r], at.m[c][r], 1e-5);
        const double h = 1e-6;
        for (int k = 0; k < 6; ++k) {
            float jp[18], jm[18];
            memcpy(jp, j, sizeof jp);
            memcpy(jm, j, sizeof jm);
            jp[k] += static_cast<float>(h);
            jm[k] -= static_cast<float>(h);
            const double step = static_cast<double>(jp[k]) - jm[k];
            const H p = famtyk::chain(famtyk::kLink6, jp), m = famtyk::chain(famtyk::kLink6, jm);
            double da[3];
            for (int r = 0; r < 3; ++r) {
                EXPECT_NEAR(J[r][k], (p.m[r][3] - m.m[r][3]) / step, 2e-2) << "joint " << k + 1;
                da[r] = (p.m[r][2] - m.m[r][2]) / step;
            }
            // The approach axis's derivative in the joint-6 frame: R06^T da.
            for (int r = 0; r < 2; ++r) {
                const double local = at.m[0][r] * da[0] + at.m[1][r] * da[1] + at.m[2][r] * da[2];
                EXPECT_NEAR(J[3 + r][k], 283.0 * local, 2e-2) << "joint " << k + 1;
            }
            EXPECT_EQ(J[5][k], 77.0f);
        }
    }
}

// bb is a right inverse of the five rows; the damping is applied once, when
// the flag is set and the approach measure small; a zero matrix gives a zero
// step rather than a division by zero.
TEST(TykPseudoInverse, RightInverseDampedOnceZeroStepWhenSingular)
{
    float J[6][6] = {};
    TMatrix RF0 = {};
    float q[7];
    memcpy(q, kRef, sizeof q);
    tyk_jacobi(0, 0, q, J, &RF0);

    auto product_error = [&](float bb[6][6]) {
        double worst = 0;
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 5; ++c) {
                double s = 0;
                for (int k = 0; k < 6; ++k)
                    s += static_cast<double>(J[i][k]) * bb[k][c];
                worst = fmax(worst, fabs(s - (i == c ? 1.0 : 0.0)));
            }
        return worst;
    };
    float B[6][6];
    for (auto& row : B)
        for (float& v : row)
            v = 5.0f;
    int flag = -1;
    pseudoInverse56(0, 0, J, B, 1.0f, &flag);
    EXPECT_LT(product_error(B), 1e-3);
    EXPECT_EQ(flag, -1);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(B[j][5], 5.0f);

    // The damping shows on a small matrix: M = 0.01 I, damped 0.012 I.
    float S[6][6] = {};
    for (int i = 0; i < 5; ++i)
        S[i][i] = 0.1f;
    flag = -1;
    pseudoInverse56(0, 0, S, B, 5e-5f, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_NEAR(B[2][2], 0.1 / 0.012, 1e-3);
    pseudoInverse56(0, 0, S, B, 5e-5f, &flag);
    EXPECT_NEAR(B[2][2], 10.0, 1e-3);
    flag = -1;
    pseudoInverse56(0, 0, S, B, 2e-4f, &flag);
    EXPECT_EQ(flag, -1);
    EXPECT_NEAR(B[2][2], 10.0, 1e-3);

    float Z[6][6] = {};
    flag = -1;
    pseudoInverse56(0, 0, Z, B, 1.0f, &flag);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(B[j][i], 0.0f);
}

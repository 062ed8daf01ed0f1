#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "kine/matrix_internal.h"

namespace
{

const float kPi = 3.14159274f;

// A 3x3 rotation plus translation in double, built here without the library.
struct Ref {
    // Indexed r[row][column]; columns 0, 1 and 2 are compared with n, o and a.
    double r[3][3];
    double p[3];
};

Ref rz(double t)
{
    Ref m = {{{cos(t), -sin(t), 0}, {sin(t), cos(t), 0}, {0, 0, 1}}, {0, 0, 0}};
    return m;
}

Ref ry(double t)
{
    Ref m = {{{cos(t), 0, sin(t)}, {0, 1, 0}, {-sin(t), 0, cos(t)}}, {0, 0, 0}};
    return m;
}

// Composes two rigid transforms so that b is applied first: the rotation is Ra * Rb and the
// translation Ra * pb + pa. The result is built in its own object, so the outcome can serve as an
// operand of a further call, as in pose.
Ref mul(const Ref& a, const Ref& b)
{
    Ref c;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.r[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                c.r[i][j] += a.r[i][k] * b.r[k][j];
        }
        c.p[i] = a.p[i];
        for (int k = 0; k < 3; ++k)
            c.p[i] += a.r[i][k] * b.p[k];
    }
    return c;
}

Ref pose(double x, double y, double z, double O, double A, double T)
{
    // Z-Y-Z Euler order: T turns first, then A about y, then O about z. The three factors have no
    // translation, so the position can simply be written in afterwards.
    Ref m = mul(mul(rz(O), ry(A)), rz(T));
    m.p[0] = x;
    m.p[1] = y;
    m.p[2] = z;
    return m;
}

// Compares the twelve pose numbers only; ext is not looked at. One tolerance serves both rotation
// and translation, so callers choose it for the larger of the two errors.
void expect_near(const TMatrix& m, const Ref& r, double tol, const char* what)
{
    const TVector* cols[4] = {&m.n, &m.o, &m.a, &m.p};
    for (int j = 0; j < 4; ++j) {
        // Columns 0 to 2 come from the rotation, column 3 from the translation.
        const double want[3] = {j < 3 ? r.r[0][j] : r.p[0], j < 3 ? r.r[1][j] : r.p[1],
                                j < 3 ? r.r[2][j] : r.p[2]};
        EXPECT_NEAR(cols[j]->x, want[0], tol) << what << " column " << j;
        EXPECT_NEAR(cols[j]->y, want[1], tol) << what << " column " << j;
        EXPECT_NEAR(cols[j]->z, want[2], tol) << what << " column " << j;
    }
}

TMatrix from_xyzoat(float x, float y, float z, float O, float A, float T)
{
    const float v[6] = {x, y, z, O, A, T};
    TMatrix m;
    // The conversion does not write ext, so without this the returned copy would carry
    // indeterminate values there.
    memset(&m, 0, sizeof m);
    fpxyz_to_mat(v, &m);
    return m;
}

// Small deterministic generator: the same cases on both targets.
struct Lcg {
    unsigned s = 12345u;
    float next(float lo, float hi)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        s = s * 1103515245u + 12345u;
        // Takes bits 8 to 23, because the lowest bits of such a generator repeat after a few
        // steps. Dividing by 65535 makes both lo and hi reachable. The first draw from seed 12345
        // gives 56342, so next(-900, 900) starts at about 647.5.
        return lo + (hi - lo) * static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
    }
};

// Squared length, left without a root so that the checks can compare it with powers of the scale
// factor.
float len2(const TVector& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The same float, bit for bit (any NaN matches any NaN).
bool same_float(float a, float b)
{
    if (a != a && b != b)
        return true;
    uint32_t ua, ub;
    memcpy(&ua, &a, 4);
    memcpy(&ub, &b, 4);
    return ua == ub;
}

// Floats spread evenly across all bit patterns, for the scalar functions.
void add_bit_pattern_sweep(std::vector<float>* xs)
{
#if defined(__arm__)
    const uint32_t stride = 1048573;  // soft-float under emulation is slow
#else
    const uint32_t stride = 65521;
#endif
    for (uint64_t u = 0; u < (uint64_t{1} << 32); u += stride) {
        const uint32_t bits = static_cast<uint32_t>(u);
        float x;
        memcpy(&x, &bits, 4);
        xs->push_back(x);
    }
}

}  // namespace

// kmath::sin, cos and sincos compute their own result; it must be exactly the
// double library function's rounded to float, for every float. Checked at
// the arguments where a reduction or a polynomial goes wrong first: zeros of
// either sign, tiny and subnormal values, the floats nearest to multiples of
// pi/2 (results near 0 and 1), the edges of the own range, values beyond it;
// and a sweep across all bit patterns. (Every float was compared once, on
// both targets' C libraries; this keeps the cases that fail first.)
TEST(ScalarMaths, SinAndCosAreTheLibraryResultsRoundedToFloat)
{
    std::vector<float> xs = {0.0f,      -0.0f, 1e-45f, -1e-45f,  1e-38f,     1e-30f,   1e-8f,
                             0.785398f, 1.0f,  kPi,    kPi / 2,  65535.996f, 65536.0f, -65536.0f,
                             65537.0f,  1e6f,  3e38f,  INFINITY, -INFINITY,  NAN};
    // The floats in [1, 65536) nearest to a multiple of pi/2.
    for (float x : {0x1.f9cbe2p+7f, 0x1.f9cbe2p+8f, 0x1.2d97c8p+2f, 0x1.9a48dep+15f, 0x1.c463acp+3f,
                    0x1.17cc5p+11f, 0x1.78fdbap+4f})
        xs.insert(xs.end(), {x, -x});
    for (int k = -64; k <= 64; ++k)
        xs.push_back(static_cast<float>(k * M_PI_2));
    for (int k = 41000; k < 41720; k += 7)
        xs.push_back(static_cast<float>(k * M_PI_2));
    for (size_t i = 0, n = xs.size(); i < n; ++i) {
        xs.push_back(nextafterf(xs[i], INFINITY));
        xs.push_back(nextafterf(xs[i], -INFINITY));
    }
    add_bit_pattern_sweep(&xs);
    int bad = 0;
    for (float x : xs) {
        const double d = x;
        float s, c;
        kmath::sincos(x, &s, &c);
        const float want_s = static_cast<float>(::sin(d)), want_c = static_cast<float>(::cos(d));
        if (!same_float(kmath::sin(x), want_s) || !same_float(kmath::cos(x), want_c) ||
            !same_float(s, want_s) || !same_float(c, want_c)) {
            if (++bad <= 10)
                ADD_FAILURE() << "x = " << x << " (" << std::hexfloat << x << ")";
        }
    }
    EXPECT_EQ(bad, 0) << "of " << xs.size();
}

// kmath::atan steps from a table of the floats with six significant bits,
// found by rounding x in arithmetic, and kmath::sqrt is the float root: both
// must give exactly the double library function's result rounded to float.
// Checked where the table and the rounding go wrong first: both ends of the
// table's range, floats that round up into the next binade, ties and exact
// hits of the rounding, the extremes of the float range, and a sweep across
// all bit patterns. (Every float was compared once, on both targets.)
TEST(ScalarMaths, AtanAndSqrtAreTheLibraryResultsRoundedToFloat)
{
    std::vector<float> xs = {0.0f, -0.0f, 1e-45f, 1e-38f, 1e-8f, 1.0f, 3e38f, INFINITY, NAN};
    for (int e = -8; e <= 27; ++e) {
        const float p = ldexpf(1.0f, e);
        xs.insert(xs.end(), {p, nextafterf(p, 0.0f), nextafterf(p, INFINITY)});
        for (int j = 0; j < 32; j += 5) {
            xs.push_back(p * (1.0f + j / 32.0f));           // on a table point
            xs.push_back(p * (1.0f + (j + 0.5f) / 32.0f));  // halfway between two
        }
    }
    add_bit_pattern_sweep(&xs);
    for (size_t i = 0, n = xs.size(); i < n; ++i)
        xs.insert(xs.end(), {-xs[i], nextafterf(xs[i], INFINITY), nextafterf(xs[i], -INFINITY)});
    int bad = 0;
    for (float x : xs) {
        const double d = x;
        if (!same_float(kmath::atan(x), static_cast<float>(::atan(d))) ||
            !same_float(kmath::sqrt(x), static_cast<float>(::sqrt(d)))) {
            if (++bad <= 10)
                ADD_FAILURE() << "x = " << x << " (" << std::hexfloat << x << ")";
        }
    }
    EXPECT_EQ(bad, 0) << "of " << xs.size();
}

TEST(GuardedScalars, ReturnTheirStatedValuesAtTheEdges)
{
    struct Case {
        const char* what;
        float got;
        float want;
    } cases[] = {
        {"ATAN2(0,-1)", ATAN2(0, -1), -kPi},
        {"ATAN2(0,1)", ATAN2(0, 1), 0},
        {"ATAN2(2,0)", ATAN2(2, 0), kPi / 2},
        {"ATAN2(-2,0)", ATAN2(-2, 0), -kPi / 2},
        {"ATAN2(0,0)", ATAN2(0, 0), 0},
        {"ATAN2(1,-1)", ATAN2(1, -1), 3 * kPi / 4},
        {"ATAN2(-1,-1)", ATAN2(-1, -1), -3 * kPi / 4},
        {"ATAN2(-1,1)", ATAN2(-1, 1), -kPi / 4},
        {"ACOS(1.5)", ACOS(1.5f), 0},
        {"ACOS(-1)", ACOS(-1), kPi},
        {"ACOS(0)", ACOS(0), kPi / 2},
        {"ACOS(0.5)", ACOS(0.5f), static_cast<float>(acos(0.5))},
        {"ACOS(-0.5)", ACOS(-0.5f), static_cast<float>(acos(-0.5))},
        {"ASIN(-2)", ASIN(-2), -kPi / 2},
        {"ASIN(1)", ASIN(1), kPi / 2},
        {"ASIN(0)", ASIN(0), 0},
        {"ASIN(-0.5)", ASIN(-0.5f), static_cast<float>(asin(-0.5))},
        {"SQRT(-4)", SQRT(-4), 0},
        {"SQRT(0)", SQRT(0), 0},
        {"SQRT(NaN)", SQRT(NAN), 0},
        {"SQRT(2.25)", SQRT(2.25f), 1.5f},
        {"fsign(0)", fsign(0), 1},
        {"fsign(-3)", fsign(-3), -1},
        {"fsign(0.25)", fsign(0.25f), 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 2e-7f) << c.what;
    // The exact float constants, not whatever the library's atan2 rounds to.
    EXPECT_EQ(ATAN2(0, -1), -3.14159274f);
    EXPECT_EQ(ATAN2(5, 0), 1.57079637f);
    EXPECT_EQ(ACOS(-2), 3.14159274f);
}

TEST(Vectors, NormaliseCrossAndUnitCheck)
{
    // Length 5, so normalising in place gives 0.6, 0, 0.8.
    TVector v = {3, 0, 4};
    ASSERT_EQ(vecnorm(&v), 0);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_EQ(check_vec_norm(&v), 0);

    TVector tiny = {5e-4f, 5e-4f, 5e-4f};  // squared length 7.5e-7
    EXPECT_EQ(vecnorm(&tiny), MIVO_E_BADMATRIX);
    // A refused vector keeps its old components; nothing is divided before the length test.
    EXPECT_EQ(tiny.x, 5e-4f);

    // Collinear: the failed normalisation leaves the raw product.
    const TVector a = {1, 0, 0}, b = {2, 0, 1e-4f};
    TVector c;
    EXPECT_EQ(n_cross(&a, &b, &c), MIVO_E_BADMATRIX);
    // y is a.z * b.x - a.x * b.z = 0 * 2 - 1 * 1e-4.
    EXPECT_FLOAT_EQ(c.y, -1e-4f);
    const TVector x = {2, 0, 0}, y = {0, 3, 0};
    EXPECT_EQ(n_cross(&x, &y, &c), 0);
    EXPECT_FLOAT_EQ(c.z, 1);

    // The check has a bound on each side of 1: the squared lengths are about 1.0002 and 0.99998,
    // and both are refused.
    const TVector long_v = {1.0001f, 0, 0}, short_v = {0.99999f, 0, 0}, zero = {0, 0, 0};
    EXPECT_EQ(check_vec_norm(&long_v), MIVO_E_BADMATRIX);
    EXPECT_EQ(check_vec_norm(&short_v), MIVO_E_BADMATRIX);
    EXPECT_EQ(check_vec_norm(&zero), MIVO_E_BADMATRIX);
}

// The squared length of this vector is 1.0000100017 exactly, below the bound
// 1.00001f; rounded to float at each step it is the bound itself. With x87
// excess precision the check would pass on i686 and fail on ARM.
TEST(Vectors, UnitThresholdIsDecidedInFloatOnEveryTarget)
{
    const TVector v = {0.6f, 0.8f, 0x1.9d87f8p-9f};
    EXPECT_EQ(check_vec_norm(&v), MIVO_E_BADMATRIX);
    // One float step closer to zero in z brings the rounded sum below the bound. The pair
    // therefore pins both the bound and that a sum equal to it is refused.
    const TVector w = {0.6f, 0.8f, nextafterf(0x1.9d87f8p-9f, 0)};
    EXPECT_EQ(check_vec_norm(&w), 0);
}

TEST(PoseForms, EulerMatrixMatchesIndependentComposition)
{
    Lcg g;
    for (int i = 0; i < 16; ++i) {
        const float x = g.next(-900, 900), y = g.next(-900, 900), z = g.next(-900, 900);
        const float O = g.next(-3.1f, 3.1f), A = g.next(-3.1f, 3.1f), T = g.next(-3.1f, 3.1f);
        // The tolerance is far below the float spacing of 6e-5 near 900, so the translation has to
        // arrive unchanged, without any arithmetic on it.
        expect_near(from_xyzoat(x, y, z, O, A, T), pose(x, y, z, O, A, T), 2e-6, "pose");
    }
}

TEST(PoseForms, XyzoatGivesItsMatrixBack)
{
    Lcg g;
    struct P {
        float v[6];
    } poses[24] = {{{10, -20, 30, 1.0f, 0.5f, -2.0f}}};
    for (int i = 1; i < 24; ++i) {
        poses[i] = {{g.next(-900, 900), g.next(-900, 900), g.next(-900, 900), g.next(-3.1f, 3.1f),
                     g.next(0.05f, 3.09f), g.next(-3.1f, 3.1f)}};
    }
    for (const P& p : poses) {
        TMatrix m = from_xyzoat(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5]);
        float back[6];
        ASSERT_EQ(mat_to_fpxyz(&m, back), 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(back[k], p.v[k], k < 3 ? 1e-4 : 2e-5) << "element " << k;
    }
}

TEST(PoseForms, DegenerateEulerFoldsTIntoO)
{
    // At A = 0 the matrix depends only on O + T, at A = pi only on O - T, so the split is
    // arbitrary and T is returned as exactly 0. In the last case the sum -3.5 lies below -pi and
    // comes back as -3.5 + 2 pi = 2.783.
    struct Case {
        float O, A, T;
        float wantO, wantA;
    } cases[] = {
        {0.3f, 0, 0.2f, 0.5f, 0},      // A = 0: O + T
        {0.3f, kPi, 0.2f, 0.1f, kPi},  // A = pi: O - T
        {-2.5f, 0, -1.0f, -3.5f + 2 * kPi, 0},
    };
    for (const Case& c : cases) {
        TMatrix m = from_xyzoat(0, 0, 0, c.O, c.A, c.T);
        float v[6];
        mat_to_fpxyz(&m, v);
        EXPECT_NEAR(v[3], c.wantO, 2e-6) << c.O << " " << c.A << " " << c.T;
        EXPECT_NEAR(v[4], c.wantA, 2e-6);
        EXPECT_EQ(v[5], 0);
        // The folded angles describe the same rotation.
        expect_near(from_xyzoat(0, 0, 0, v[3], v[4], v[5]), pose(0, 0, 0, c.O, c.A, c.T), 2e-6,
                    "folded");
    }
}

TEST(PoseForms, MatrixFormsAndEulerRecordCarryTheirData)
{
    // The flat form lists n, o, a, p in turn: n = (0, 1, 0), o = (-1, 0, 0), a = (0, 0, 1), p =
    // (5, 6, 7), a quarter turn about z.
    const float flat[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    TMatrix m;
    for (float& e : m.ext)
        e = 9;
    ASSERT_EQ(fpmat_to_mat(flat, &m), 0);
    EXPECT_EQ(m.n.y, 1);
    EXPECT_EQ(m.o.x, -1);
    EXPECT_EQ(m.p.z, 7);
    EXPECT_EQ(m.ext[0], 9);
    float out[12];
    mat_to_fpmat(&m, out);
    // A byte comparison, so even the sign of a zero has to survive the round trip.
    EXPECT_EQ(memcmp(out, flat, sizeof flat), 0);

    TEur e;
    // A different value in each slot shows a shifted or shortened copy of ext, which the Euler
    // record does carry in both directions.
    for (int i = 0; i < 12; ++i)
        m.ext[i] = static_cast<float>(i);
    mattoeur(&m, &e);
    EXPECT_EQ(e.P.x, 5);
    EXPECT_NEAR(e.O, kPi / 2, 1e-6);
    EXPECT_EQ(e.ext[11], 11);
    TMatrix back;
    memset(&back, 0, sizeof back);
    eurtomat(&e, &back);
    expect_near(back, pose(5, 6, 7, kPi / 2, 0, 0), 1e-6, "eurtomat");
    EXPECT_EQ(back.ext[7], 7);
    eurtomat(&e, nullptr);  // a null output is ignored

    // Producers of a transform leave ext alone.
    TMatrix t;
    for (float& x : t.ext)
        x = -1;
    mat_null(&t);
    // Reads just the first six floats of flat, as a pose; the outcome is overwritten below and
    // only ext matters.
    fpxyz_to_mat(flat, &t);
    mat_transpose(&m, &t);
    transpose(&m, &t);
    mat_cpy(&m, &t);
    // m.ext[3] is 3 by now, so a producer that copied ext along with the pose would show up here.
    EXPECT_EQ(t.ext[3], -1);
    EXPECT_EQ(t.p.z, 7);
}

TEST(PoseForms, UnitLengthCheckOnMatrixInput)
{
    float m12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    TMatrix m;
    ASSERT_EQ(fpmat_to_mat(m12, &m), 0);

    m12[4] = 1.0001f;  // o of length 1.0001: still filled in, but refused
    EXPECT_EQ(fpmat_to_mat(m12, &m), MIVO_E_BADMATRIX);
    EXPECT_EQ(m.o.y, 1.0001f);

    // Unit columns, not orthogonal: the rows decide.
    const float skew_rows_long[12] = {1, 0, 0, 0.6f, 0.8f, 0, 0, 0, 1, 0, 0, 0};
    // The x row is (1, 0.6, 0) with squared length 1.36, although each column has length 1.
    EXPECT_EQ(fpmat_to_mat(skew_rows_long, &m), MIVO_E_BADMATRIX);
    const float skew_rows_unit[12] = {0.6f, 0.8f, 0, 0.8f, 0.6f, 0, 0, 0, 1, 0, 0, 0};
    // Rows and columns all have length 1, yet n and o have a dot product of 0.96. A return of 0
    // therefore does not prove that the matrix is a rotation.
    EXPECT_EQ(fpmat_to_mat(skew_rows_unit, &m), 0);
}

TEST(PoseForms, NullFormsFillOnlyTheirOwnElements)
{
    float buf[40];
    const float ident[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    memset(buf, 0x55, sizeof buf);
    fpmat_null(buf);
    EXPECT_EQ(memcmp(buf, ident, sizeof ident), 0);
    EXPECT_NE(buf[12], 0);
    struct {
        void (*fn)(float*);
        int count;
    } cases[] = {{fpxyz_null, 6}, {fpjnt_null, 18}, {fpmat66_null, 36}};
    for (const auto& c : cases) {
        memset(buf, 0x55, sizeof buf);
        c.fn(buf);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(buf[i], 0) << c.count << " " << i;
        EXPECT_NE(buf[c.count], 0) << c.count;
    }
}

TEST(Products, ProductAndInverseMatchIndependentComposition)
{
    Lcg g;
    for (int i = 0; i < 12; ++i) {
        float a[6], b[6];
        for (int k = 0; k < 3; ++k) {
            a[k] = g.next(-500, 500);
            b[k] = g.next(-500, 500);
        }
        for (int k = 3; k < 6; ++k) {
            a[k] = g.next(-3, 3);
            b[k] = g.next(-3, 3);
        }
        const TMatrix ma = from_xyzoat(a[0], a[1], a[2], a[3], a[4], a[5]);
        const TMatrix mb = from_xyzoat(b[0], b[1], b[2], b[3], b[4], b[5]);
        const Ref ra = pose(a[0], a[1], a[2], a[3], a[4], a[5]);
        const Ref rb = pose(b[0], b[1], b[2], b[3], b[4], b[5]);

        TMatrix c, d;
        n_mat_mul(&ma, &mb, &c);
        // Coordinates can reach 500 + 500 * sqrt(3), about 1366, where floats lie 1.2e-4 apart;
        // that sets the tolerance.
        expect_near(c, mul(ra, rb), 2e-4, "n_mat_mul");
        mat_mul(&ma, &mb, &d);
        expect_near(d, mul(ra, rb), 2e-4, "mat_mul");

        // The inverse undoes the pose from both sides.
        TMatrix inv, id1, id2;
        ASSERT_EQ(mat_inverse(&ma, &inv), 0);
        n_mat_mul(&inv, &ma, &id1);
        n_mat_mul(&ma, &inv, &id2);
        const Ref ident = pose(0, 0, 0, 0, 0, 0);
        expect_near(id1, ident, 2e-4, "inverse * m");
        expect_near(id2, ident, 2e-4, "m * inverse");
    }
}

TEST(Products, ReorthonormalisingProductRepairsDrift)
{
    TMatrix a = from_xyzoat(0, 0, 0, 0.4f, 0.9f, -0.3f);
    TMatrix b = from_xyzoat(1, 2, 3, -1.2f, 0.2f, 0.7f);
    // Stretches the three axes by one percent, as accumulated rounding might, and leaves the
    // translation alone.
    for (TVector* v : {&a.n, &a.o, &a.a}) {
        v->x *= 1.01f;
        v->y *= 1.01f;
        v->z *= 1.01f;
    }
    TMatrix c;
    n_mat_mul(&a, &b, &c);
    EXPECT_NEAR(len2(c.n), 1, 1e-6);
    EXPECT_NEAR(len2(c.o), 1, 1e-6);
    // The third column must be the unit cross product of the first two, which makes the result
    // orthogonal and right-handed.
    TVector nxo;
    n_cross(&c.n, &c.o, &nxo);
    EXPECT_NEAR(c.a.x, nxo.x, 1e-6);
    EXPECT_NEAR(c.a.y, nxo.y, 1e-6);
    EXPECT_NEAR(c.a.z, nxo.z, 1e-6);
    // The translation is taken from the drifted operands, not the repaired rotation.
    EXPECT_NEAR(c.p.x, a.n.x * 1 + a.o.x * 2 + a.a.x * 3 + a.p.x, 1e-5);
    EXPECT_NEAR(c.p.z, a.n.z * 1 + a.o.z * 2 + a.a.z * 3 + a.p.z, 1e-5);

    // The plain product keeps the drift: a = n x o, not normalised.
    TMatrix d;
    mat_mul(&a, &b, &d);
    EXPECT_NEAR(len2(d.n), 1.01f * 1.01f, 1e-4);
    // n and o each have length 1.01, so their cross product has length 1.0201 and squared length
    // 1.0406. A third column multiplied out like the others would give 1.0201 instead.
    EXPECT_NEAR(len2(d.a), 1.01f * 1.01f * 1.01f * 1.01f, 1e-4);
}

TEST(Products, FrameFromThreePoints)
{
    // The points carry an arbitrary orientation to show that only their positions enter the frame.
    auto at = [](float x, float y, float z) { return from_xyzoat(x, y, z, 0.7f, 1.1f, -0.4f); };
    // a is the corner, b gives the x direction, c the side of the plane, and d the origin of the
    // result. The refused cases are b equal to a, three points on one line, and c equal to a;
    // their output is not examined.
    struct Case {
        TMatrix a, b, c, d;
        int st;
        Ref want;
    } cases[] = {
        {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(5, 6, 7), 0, pose(5, 6, 7, 0, 0, 0)},
        // Tilted plane: x toward b, z normal to the plane by the right-hand rule.
        {at(0, 0, 0),
         at(0, 10, 0),
         at(0, 0, 10),
         at(1, 2, 3),
         0,
         {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3}}},
        {at(1, 1, 1), at(1, 1, 1), at(0, 1, 0), at(0, 0, 0), MIVO_E_BADMATRIX, {}},
        {at(0, 0, 0), at(1, 1, 1), at(3, 3, 3), at(0, 0, 0), MIVO_E_BADMATRIX, {}},
        {at(0, 0, 0), at(1, 0, 0), at(0, 0, 0), at(0, 0, 0), MIVO_E_BADMATRIX, {}},
    };
    for (const Case& c : cases) {
        TMatrix p;
        ASSERT_EQ(mat_frame(&c.a, &c.b, &c.c, &c.d, &p), c.st);
        if (c.st == 0)
            expect_near(p, c.want, 1e-6, "frame");
    }
}

TEST(RowConvention, RotationsAndProducts)
{
    TMatrix rx, ryy, rzz, prod;
    const float q = kPi / 2;
    set_rotx(&rx, q);
    set_roty(&ryy, q);
    set_rotz(&rzz, q);
    // Each quarter turn must carry one axis onto the next: y to z, z to x, x to y. Reading the
    // matrix transposed would flip the sign, for example y to -z.
    struct Case {
        const TMatrix* m;
        TVector in, want;
    } cases[] = {
        {&rx, {0, 1, 0}, {0, 0, 1}},
        {&ryy, {0, 0, 1}, {1, 0, 0}},
        {&rzz, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        TVector out;
        mat3xvec(c.m, &c.in, &out);
        EXPECT_NEAR(out.x, c.want.x, 1e-6);
        EXPECT_NEAR(out.y, c.want.y, 1e-6);
        EXPECT_NEAR(out.z, c.want.z, 1e-6);
    }
    // Rz(0.3) * Rz(0.4) = Rz(0.7) in the row reading; then Rx * Ry applied to
    // z must equal Rx applied to (Ry z).
    TMatrix a, b, want;
    set_rotz(&a, 0.3f);
    set_rotz(&b, 0.4f);
    set_rotz(&want, 0.7f);
    mat3x3(&a, &b, &prod);
    // Turns about one axis commute, so these checks cannot reveal swapped operands; the Rx * Ry
    // case below does.
    EXPECT_NEAR(prod.n.y, want.n.y, 1e-6);
    EXPECT_NEAR(prod.o.x, want.o.x, 1e-6);
    EXPECT_NEAR(prod.n.x, want.n.x, 1e-6);
    mat3x3(&rx, &ryy, &prod);
    const TVector z = {0, 0, 1};
    TVector viaProd, step, viaSteps;
    // Ry takes z to x and Rx leaves x alone, giving (1, 0, 0). With the operands swapped the
    // result would be (0, -1, 0).
    mat3xvec(&prod, &z, &viaProd);
    mat3xvec(&ryy, &z, &step);
    mat3xvec(&rx, &step, &viaSteps);
    EXPECT_NEAR(viaProd.x, viaSteps.x, 1e-6);
    EXPECT_NEAR(viaProd.y, viaSteps.y, 1e-6);
    EXPECT_NEAR(viaProd.z, viaSteps.z, 1e-6);
}

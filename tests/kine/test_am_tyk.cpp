// The tyk family: its transform toolkit, forward chain and iterative inverse.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_tyk_internal.h"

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

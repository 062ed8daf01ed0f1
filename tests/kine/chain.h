// Independent models of the arms for the tests and the benchmarks: products
// of elementary rotations and translations in double precision, written from
// each arm's geometry rather than from its solver's formulas.
#pragma once

#include <math.h>

#include "kine/matrix_internal.h"

#ifndef CHAIN_NO_GTEST
#include <gtest/gtest.h>
#endif

namespace kchain
{

const double kPi = 3.14159265358979323846;
const float kDeg = static_cast<float>(kPi / 180.0);

// 4x4 homogeneous transforms in double, row-major.
struct H {
    double m[4][4];
};

inline H ident()
{
    H h = {};
    for (int i = 0; i < 4; ++i)
        h.m[i][i] = 1;
    return h;
}

inline H mul(const H& a, const H& b)
{
    H c = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                c.m[i][j] += a.m[i][k] * b.m[k][j];
    return c;
}

// Rotation by t about the unit axis (ux, uy, uz), right-handed.
inline H rot(double ux, double uy, double uz, double t)
{
    const double c = cos(t), s = sin(t), v = 1 - c;
    H h = ident();
    h.m[0][0] = ux * ux * v + c;
    h.m[0][1] = ux * uy * v - uz * s;
    h.m[0][2] = ux * uz * v + uy * s;
    h.m[1][0] = uy * ux * v + uz * s;
    h.m[1][1] = uy * uy * v + c;
    h.m[1][2] = uy * uz * v - ux * s;
    h.m[2][0] = uz * ux * v - uy * s;
    h.m[2][1] = uz * uy * v + ux * s;
    h.m[2][2] = uz * uz * v + c;
    return h;
}

inline H rx(double t)
{
    return rot(1, 0, 0, t);
}
inline H ry(double t)
{
    return rot(0, 1, 0, t);
}
inline H rz(double t)
{
    return rot(0, 0, 1, t);
}

inline H tr(double x, double y, double z)
{
    H h = ident();
    h.m[0][3] = x;
    h.m[1][3] = y;
    h.m[2][3] = z;
    return h;
}

inline double angle_diff(double a, double b)
{
    return remainder(a - b, 2 * kPi);
}

// The transform as the library holds it.
inline TMatrix to_matrix(const H& h)
{
    TMatrix m = {};
    TVector* col[4] = {&m.n, &m.o, &m.a, &m.p};
    for (int c = 0; c < 4; ++c) {
        col[c]->x = static_cast<float>(h.m[0][c]);
        col[c]->y = static_cast<float>(h.m[1][c]);
        col[c]->z = static_cast<float>(h.m[2][c]);
    }
    return m;
}

// The library's transform as a chain's.
inline H from_matrix(const TMatrix& m)
{
    H h = ident();
    const TVector* col[4] = {&m.n, &m.o, &m.a, &m.p};
    for (int c = 0; c < 4; ++c) {
        h.m[0][c] = col[c]->x;
        h.m[1][c] = col[c]->y;
        h.m[2][c] = col[c]->z;
    }
    return h;
}

// Largest difference of the rotation elements and of the position.
inline void matrix_error(const TMatrix& m, const H& h, double* rot_err, double* pos_err)
{
    const TVector* col[4] = {&m.n, &m.o, &m.a, &m.p};
    *rot_err = *pos_err = 0;
    for (int c = 0; c < 4; ++c) {
        double& e = c < 3 ? *rot_err : *pos_err;
        e = fmax(e, fabs(col[c]->x - h.m[0][c]));
        e = fmax(e, fabs(col[c]->y - h.m[1][c]));
        e = fmax(e, fabs(col[c]->z - h.m[2][c]));
    }
}

#ifndef CHAIN_NO_GTEST
inline void expect_matrix_near(const TMatrix& m, const H& h, double rot_tol, double pos_tol)
{
    const TVector* col[4] = {&m.n, &m.o, &m.a, &m.p};
    for (int c = 0; c < 4; ++c) {
        const double tol = c < 3 ? rot_tol : pos_tol;
        EXPECT_NEAR(col[c]->x, h.m[0][c], tol) << "column " << c;
        EXPECT_NEAR(col[c]->y, h.m[1][c], tol) << "column " << c;
        EXPECT_NEAR(col[c]->z, h.m[2][c], tol) << "column " << c;
    }
}
#endif

}  // namespace kchain

// Independent models of the arm families for the tests: chains of elementary
// rotations and translations in double precision, written from each arm's
// geometry rather than from a solver's closed form.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include "kine/matrix_internal.h"

namespace chain
{

const double kPi = 3.14159265358979323846;

// 4x4 homogeneous transforms, row-major.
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

// Rotation by t about the unit axis (ux, uy, uz).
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

// a - b as the nearest equivalent angle, in (-pi, pi].
inline double angle_diff(double a, double b)
{
    return remainder(a - b, 2 * kPi);
}

}  // namespace chain

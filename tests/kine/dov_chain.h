// An independent model of the dov arm for the tests: a chain of elementary
// rotations and translations in double precision, written from the arm's
// geometry rather than from the solver's formulas.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include "kine/matrix_internal.h"

namespace dovchain
{

const double kPi = 3.14159265358979323846;
const float kDeg = static_cast<float>(kPi / 180.0);

struct Links {
    float l0, l1, l2, l3, l4;
};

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

inline H rx(double t)
{
    H h = ident();
    h.m[1][1] = cos(t);
    h.m[1][2] = -sin(t);
    h.m[2][1] = sin(t);
    h.m[2][2] = cos(t);
    return h;
}

inline H rz(double t)
{
    H h = ident();
    h.m[0][0] = cos(t);
    h.m[0][1] = -sin(t);
    h.m[1][0] = sin(t);
    h.m[1][1] = cos(t);
    return h;
}

inline H tr(double x, double y, double z)
{
    H h = ident();
    h.m[0][3] = x;
    h.m[1][3] = y;
    h.m[2][3] = z;
    return h;
}

// The arm as a chain: joint 1 turns about -z, the shoulder sits l1 out and
// l0 up, joints 2 and 3 turn about -x and +x, the forearm has the offset l3
// and runs l4 along the wrist axis, and the wrist is z-x-z.
inline H chain(const Links& k, const float* j)
{
    H t = rz(-j[0]);
    t = mul(t, tr(0, k.l1, k.l0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, k.l2));
    t = mul(t, rx(j[2] - kPi / 2));
    t = mul(t, tr(0, -k.l3, k.l4));
    t = mul(t, rz(j[3]));
    t = mul(t, rx(j[4]));
    t = mul(t, rz(j[5]));
    return t;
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

// The flange: lt further along the wrist axis.
inline H chain(const Links& k, float lt, const float* j)
{
    return mul(chain(k, j), tr(0, 0, lt));
}

// Joints clear of the wrist singularity (sin JT5 small), the stretched or
// folded elbow, and the wrist centre on the joint-1 axis; there the inverse
// is well conditioned and a round trip agrees to float rounding.
inline bool well_conditioned(const Links& k, const float* j)
{
    const double alpha = atan2(k.l3, k.l4);
    const double th23 = j[1] + kPi / 2 - j[2];
    const double reach = k.l1 + k.l2 * sin(j[1]) + k.l4 * sin(th23) - k.l3 * cos(th23);
    return fabs(sin(j[4])) >= 0.05 && fabs(sin(kPi / 2 - j[2] - alpha)) >= 0.1 && fabs(reach) >= 50;
}

inline double angle_diff(double a, double b)
{
    return remainder(a - b, 2 * kPi);
}

}  // namespace dovchain

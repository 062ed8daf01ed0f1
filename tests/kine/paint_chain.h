// The painting arms as independent chains (see chain.h): nur's arm with the
// inclined wrist (yat and rul3R share it) and rulBBR's bend-bend-roll wrist.
#pragma once

#include <math.h>

#include "kine/chain.h"

namespace paintchain
{

using kchain::H;
using kchain::kDeg;
using kchain::kPi;
using kchain::mul;
using kchain::rot;
using kchain::rx;
using kchain::ry;
using kchain::rz;
using kchain::tr;

const double kS60 = 0.86602540378443865;

// The flange axes on the last link: the approach along the link's x.
inline H flange()
{
    H m = kchain::ident();
    m.m[0][0] = 0, m.m[0][1] = 0, m.m[0][2] = 1;
    m.m[1][0] = -1, m.m[1][1] = 0, m.m[1][2] = 0;
    m.m[2][0] = 0, m.m[2][1] = -1, m.m[2][2] = 0;
    return m;
}

// Joint 1 about -z with the arm along +y at zero, the shoulder l1 out, the
// upper arm l2 up, the forearm l3 up and l4 along the JT4 axis (x), JT4 about
// x, JT5 about u5 at 60 degrees to it, and the flange turning about the JT6
// axis by the coupled angle J6 - J5 - J4, l0 from the wrist centre along u5.
inline H nur(const float* link, const float* j)
{
    const double l0 = link[0], l1 = link[1], l2 = link[2], l3 = link[3], l4 = link[4];
    H h = rz(kPi / 2 - j[0]);
    h = mul(h, tr(l1, 0, 0));
    h = mul(h, ry(j[1]));
    h = mul(h, tr(0, 0, l2));
    h = mul(h, ry(-j[2]));
    h = mul(h, tr(l4, 0, l3));
    h = mul(h, rx(j[3]));
    h = mul(h, tr(0.5 * l0, 0, -kS60 * l0));
    h = mul(h, rot(0.5, 0, -kS60, j[4]));
    h = mul(h, rx(static_cast<double>(j[5]) - j[4] - j[3]));
    return mul(h, flange());
}

// nur's arm standing l5 aside, JT4 bending the wrist link l0 (hanging down at
// zero) about the arm's y, JT5 about the link (-z), JT6 rolling the flange.
inline H bbr(double l5, const float* link, const float* j)
{
    const double l0 = link[0], l1 = link[1], l2 = link[2], l3 = link[3], l4 = link[4];
    H h = rz(kPi / 2 - j[0]);
    h = mul(h, tr(l1, -l5, 0));
    h = mul(h, ry(j[1]));
    h = mul(h, tr(0, 0, l2));
    h = mul(h, ry(-j[2]));
    h = mul(h, tr(l4, 0, l3));
    h = mul(h, ry(-j[3]));
    h = mul(h, tr(0, 0, -l0));
    h = mul(h, rz(-j[4]));
    h = mul(h, rx(j[5]));
    return mul(h, flange());
}

// The arm plane of nur's geometry: internal elbow t3, radial distance of the
// wrist point from the JT1 axis and its distance from the JT2 axis.
struct ArmPlane {
    double t3, x, d, beta;
};

inline ArmPlane arm_plane(const float* link, const float* j)
{
    const double l1 = link[1], l2 = link[2], l3 = link[3], l4 = link[4];
    const double L34 = sqrt(l3 * l3 + l4 * l4);
    const double t2 = -j[1], t3 = j[2] + atan2(l3, l4);
    const double r = -l2 * sin(t2) + L34 * cos(t2 + t3), z = l2 * cos(t2) + L34 * sin(t2 + t3);
    const double d = sqrt(r * r + z * z);
    const double cb = (l2 * l2 + d * d - L34 * L34) / (2 * l2 * d);
    return ArmPlane{t3, l1 + r, d, acos(fmax(-1.0, fmin(1.0, cb)))};
}

inline bool near(double a, double centre, double margin)
{
    return fabs(a - centre) < margin;
}

// Away from the stretched elbow, the shoulder's extreme angles, the JT1 and
// JT2 axes, the side change between them and the wrist bands.
inline bool usable_nur(const float* link, const float* j)
{
    const ArmPlane a = arm_plane(link, j);
    const double x2 = a.x - link[1];
    const double j5 = fabs(static_cast<double>(j[4]));
    return !near(a.t3, kPi / 2, 10 * kDeg) && a.beta > 10 * kDeg && a.beta < 170 * kDeg &&
           fabs(a.x) > 300 && fabs(x2) > 300 && (a.x > 0) == (x2 > 0) && a.d > 300 &&
           j5 > 12 * kDeg && j5 < 170 * kDeg;
}

// The wrist link's angle in the arm plane and the flange's radial distance.
inline bool usable_bbr(const float* link, const float* j)
{
    const ArmPlane a = arm_plane(link, j);
    const double t234 = -j[1] + j[2] + j[3];
    const double flange_r = a.x + link[0] * sin(t234);
    const double j5 = fabs(static_cast<double>(j[4]));
    return !near(a.t3, kPi / 2, 10 * kDeg) && fabs(a.x) > 300 && fabs(flange_r) > 300 &&
           (a.x > 0) == (flange_r > 0) && a.d > 300 && !near(j5, kPi / 2, 10 * kDeg) &&
           j5 < 170 * kDeg;
}

}  // namespace paintchain

// The independent chains and bands of the yam family and its five-axis gop
// variant for the family suite.
#pragma once

#include <math.h>

#include "kine/fam_wix.h"
#include "kine/family_table.h"

namespace fam_yam
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// Joint 1 about -z, the shoulder l1 out and l0 up, the upper arm l2 turned
// by joint 2 about -x, the parallel-link forearm at its own angle (joint 3
// about +x) carrying the wrist centre l4 along it and l3 across it.
inline H arm(const float* k, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(mul(t, rx(-j[1])), tr(0, 0, k[2])), rx(j[1]));
    return mul(mul(t, rx(j[2])), tr(0, k[4], k[3]));
}

inline H chain_yam(const float* k, const float* j)
{
    return mul(mul(mul(mul(arm(k, j), rx(-kPi / 2)), rz(j[3])), rx(j[4])), rz(j[5]));
}

// gop: no six-axis joint 4; its wrist pitch (joint 5) is held against the
// base by the parallel link (the flange points straight down at 0), and
// joint 4 turns the flange. Joint 6 does not exist.
inline H chain_gop(const float* k, const float* j)
{
    return mul(mul(mul(arm(k, j), rx(-j[2])), rx(j[4] - kPi)), rz(j[3]));
}

// Internal angles theta = (-J1, J2, -J3, J4, -J5, J6); the elbow angle
// theta3 - theta2 lies in (alpha - 3pi/2, alpha + pi/2), alpha the angle of
// the virtual forearm, away from its stretched and folded ends.
inline bool usable_arm(const float* k, const float* j)
{
    const double alpha = atan2(k[3], k[4]);
    const double th2 = j[1], th3 = -j[2];
    const double d = th3 - th2 - alpha;
    const double reach = k[1] + k[2] * sin(th2) + k[4] * cos(th3) + k[3] * sin(th3);
    return d > -1.5 * kPi + 0.1 && d < kPi / 2 - 0.1 && fabs(cos(d)) >= 0.1 && fabs(reach) >= 50;
}

inline bool usable_yam(const float* k, const float* j)
{
    return usable_arm(k, j) && fabs(sin(j[4])) >= 0.05;
}

// The six-axis theta5 of gop joints is theta5 - theta3 + pi/2; the inverse
// solves it in (-pi, pi] and maps it back unwrapped, so joint 5 comes back
// as it went in only when that value stays inside.
inline bool usable_gop(const float* k, const float* j)
{
    const double th5 = -j[4] + j[2] + kPi / 2;
    return usable_arm(k, j) && fabs(sin(th5)) >= 0.05 && fabs(th5) < kPi - 0.05;
}

// The six-axis wrist's bend, where its singular poses lie.
inline double bend_gop(const float* j)
{
    return -j[4] + j[2] + kPi / 2;
}

inline void sw_no_joint4(TMatArmData& arm)
{
    arm.swdata_jt5mtn = -1;
}
inline void sw_no_check(TMatArmData& arm)
{
    arm.swdata_jt5mtn = 5;
}

}  // namespace fam_yam

// The independent chains and bands of the wix family and its members qir and
// tuv for the family suite.
#pragma once

#include <math.h>

#include "kine/family_table.h"

namespace fam_wix
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// The spherical wrist at the end of the forearm, its axis along the forearm.
inline H wrist(const float* j)
{
    return mul(mul(mul(rx(-kPi / 2), rz(j[3])), rx(j[4])), rz(j[5]));
}

// Joint 1 about -z, the shoulder l1 out and l0 up, the upper arm l2 turned
// by joint 2 about -x; the parallel link gives the forearm its own angle
// (joint 3 about +x against the horizontal), so joint 2 is undone first.
inline H chain_wix(const float* k, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(mul(t, rx(-j[1])), tr(0, 0, k[2])), rx(j[1]));
    t = mul(mul(t, rx(j[2])), tr(0, k[4], 0));
    return mul(t, wrist(j));
}

// Joint 3 turns the forearm against the upper arm; its end lies l4 along
// it and across it by across (oku's l3).
inline H chain_relative(const float* k, const float* j, double across)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(t, rx(-j[1])), tr(0, 0, k[2]));
    t = mul(mul(t, rx(j[2])), tr(0, k[4], across));
    return mul(t, wrist(j));
}

// tuv: no offset across the forearm.
inline H chain_tuv(const float* k, const float* j)
{
    return chain_relative(k, j, 0);
}

// Internal angles: theta = (-J1, J2, -J3, J4, -J5, J6). The elbow angle d of
// the arcsine lies in (-3pi/2, pi/2); away from its stretched and folded
// ends, from a wrist centre on the joint-1 axis and from sin theta5 = 0.
inline bool usable_elbow(double d, double reach, double th5)
{
    return d > -1.5 * kPi + 0.1 && d < kPi / 2 - 0.1 && fabs(cos(d)) >= 0.1 && fabs(reach) >= 50 &&
           fabs(sin(th5)) >= 0.05;
}

inline bool usable_wix(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return usable_elbow(th3 - th2, k[1] + k[2] * sin(th2) + k[4] * cos(th3), -j[4]);
}

inline bool usable_tuv(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return usable_elbow(th3, k[1] + k[2] * sin(th2) + k[4] * cos(th2 + th3), -j[4]);
}

}  // namespace fam_wix

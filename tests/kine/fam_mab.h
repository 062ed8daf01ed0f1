// The independent chains and bands of the mab and MabX families for the
// family suite.
#pragma once

#include <math.h>

#include "kine/fam_wix.h"
#include "kine/family_table.h"

namespace fam_mab
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// The forearm hangs down from the elbow; the wrist axis points along it.
inline H wrist(const float* j)
{
    return mul(mul(mul(rx(kPi), rz(j[3])), rx(j[4])), rz(j[5]));
}

// Joint 1 about -z, the shoulder l1 out and l0 up; joint 2 lifts the upper
// arm (l2 along +y) about -x; the parallel link gives the forearm (l4 along
// -z) its own angle, so joint 2 is undone before joint 3 turns it.
inline H chain_mab(const float* k, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(mul(t, rx(-j[1])), tr(0, k[2], 0)), rx(j[1]));
    t = mul(mul(t, rx(j[2])), tr(0, 0, -k[4]));
    return mul(t, wrist(j));
}

// MabX: joint 3 turns the forearm against the upper arm.
inline H chain_mabx(const float* k, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(t, rx(-j[1])), tr(0, k[2], 0));
    t = mul(mul(t, rx(j[2])), tr(0, 0, -k[4]));
    return mul(t, wrist(j));
}

// Internal angles theta = (-J1, J2, -J3, J4, -J5, J6); the elbow angle d
// lies in (-3pi/2, pi/2), away from its stretched and folded ends.
inline bool usable_elbow(double d, double th5)
{
    return d > -1.5 * kPi + 0.1 && d < kPi / 2 - 0.1 && fabs(cos(d)) >= 0.1 &&
           fabs(sin(th5)) >= 0.05;
}

// mab never reaches behind: only wrist centres in front of the joint-1 axis
// come back as the same joints.
inline bool usable_mab(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double reach = k[1] + k[2] * cos(th2) - k[4] * sin(th3);
    return usable_elbow(th3 - th2, -j[4]) && reach >= 50;
}

inline bool usable_mabx(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double reach = k[1] + k[2] * cos(th2) - k[4] * sin(th2 + th3);
    return usable_elbow(th3, -j[4]) && fabs(reach) >= 50;
}

}  // namespace fam_mab

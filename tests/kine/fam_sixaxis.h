// The family suite's chains and bands for gep, wum, rul and duv: the ordinary six-axis
// arm with its terms changed, each as its own chain.
#pragma once

#include "kine/am_duv_internal.h"
#include "kine/family_table.h"

namespace famtab
{
namespace sixaxis
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// The wrist z-x-z on top of whatever carries it.
inline H wrist(H t, const float* j)
{
    t = mul(t, rz(j[3]));
    t = mul(t, rx(j[4]));
    return mul(t, rz(j[5]));
}

// gep: joint 2 counted a quarter turn further than dov's.
inline H gep(const float* l, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, l[1], l[0]));
    t = mul(t, rx(-j[1] - kPi / 2));
    t = mul(t, tr(0, 0, l[2]));
    t = mul(t, rx(j[2] - kPi / 2));
    return wrist(mul(t, tr(0, -l[3], l[4])), j);
}

// wum: no base height, the forearm continues the upper arm at zero joints.
inline H wum(const float* l, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, l[1], 0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, l[2]));
    t = mul(t, rx(j[2]));
    return wrist(mul(t, tr(0, -l[3], l[4])), j);
}

// rul: wum without a forearm offset (a reported l3 is not part of the arm).
inline H rul(const float* l, const float* j)
{
    const float no_l3[6] = {l[0], l[1], l[2], 0, l[4], l[5]};
    return wum(no_l3, j);
}

// duv: the forearm straight from elbow to wrist centre, l3 + l4 long.
inline H duv(const float* l, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, l[1], 0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, l[2]));
    t = mul(t, rx(j[2]));
    return wrist(mul(t, tr(0, 0, l[3] + l[4])), j);
}

// The five-axis duv: joints 3 and 5 are absolute (the forearm and the wrist
// bend are measured from the base, a quarter turn off), joint 4 rolls the
// flange, and there is no joint between elbow and wrist bend.
inline H duv5(const float* l, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, l[1], 0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, l[2]));
    t = mul(t, rx(j[1]));  // undo joint 2: the forearm angle is absolute
    t = mul(t, rx(j[2] - kPi / 2));
    t = mul(t, tr(0, 0, l[3] + l[4]));
    t = mul(t, rx(kPi / 2 - j[2]));  // undo joint 3: the wrist bend is absolute
    t = mul(t, rx(j[4] - kPi));
    return mul(t, rz(j[3]));
}

// Away from the singular wrist, a straight or folded elbow, the wrist centre
// on the joint-1 axis, and elbow angles the inverse cannot give back (it
// never wraps them): th2, th3 are the chain's internal angles and reach the
// wrist centre's distance from the joint-1 axis.
inline bool regular(double th3, double alpha, double s5, double reach)
{
    const double elbow = th3 - alpha;
    return fabs(s5) >= 0.05 && fabs(sin(elbow)) >= 0.1 && fabs(elbow) < kPi - 0.1 &&
           fabs(reach) >= 50;
}

inline bool gep_usable(const float* l, const float* j)
{
    const double th2 = j[1] + kPi / 2, th3 = kPi / 2 - j[2];
    const double reach = l[1] + l[2] * sin(th2) + l[4] * sin(th2 + th3) - l[3] * cos(th2 + th3);
    return regular(th3, atan2(l[3], l[4]), sin(j[4]), reach);
}

inline bool wum_usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double reach = l[1] + l[2] * sin(th2) + l[4] * sin(th2 + th3) - l[3] * cos(th2 + th3);
    return regular(th3, atan2(l[3], l[4]), sin(j[4]), reach);
}

inline bool rul_usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return regular(th3, 0, sin(j[4]), l[1] + l[2] * sin(th2) + l[4] * sin(th2 + th3));
}

inline bool duv_usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return regular(th3, 0, sin(j[4]), l[1] + l[2] * sin(th2) + (l[3] + l[4]) * sin(th2 + th3));
}

// The offset models' configuration measures the reach with l3 as an offset:
// joints where that reach and the straight one differ in sign are the band
// where their round trip takes the other reach.
inline bool duv_offset_usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double offset_reach =
        l[1] + l[2] * sin(th2) + l[4] * sin(th2 + th3) - l[3] * cos(th2 + th3);
    const double straight_reach = l[1] + l[2] * sin(th2) + (l[3] + l[4]) * sin(th2 + th3);
    return duv_usable(l, j) && fabs(offset_reach) >= 50 &&
           (offset_reach < 0) == (straight_reach < 0);
}

// The five-axis model's chain angles: theta3m and theta5m within a half turn
// (the inverse never wraps them) and away from their singular values.
inline bool duv5_usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double th3m = th3 - (th2 - kPi / 2);
    const double th5m = -j[4] - (th3 - kPi / 2);
    return fabs(th3m) < kPi - 0.1 && fabs(th5m) < kPi - 0.1 &&
           regular(th3m, 0, sin(th5m), l[1] + l[2] * sin(th2) + (l[3] + l[4]) * sin(th2 + th3m));
}

}  // namespace sixaxis

}  // namespace famtab

// The zeb arm and its relatives as independent chains (see chain.h), over
// the six link values as reported (l0..l4, lt; lt unused).
#pragma once

#include "kine/chain.h"

namespace zebchain
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// Joint 1 turns about -z, the shoulder sits l1 out at the height h, joints
// 2 and 3 turn about -x and +x with the upper arm upright at zero, the
// forearm has the offset l3 and runs l4 along the wrist axis, and the wrist
// is z-x-z.
inline H arm(double h, const float* link, double l3, const float* j)
{
    H t = rz(-j[0]);
    t = mul(t, tr(0, link[1], h));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, link[2]));
    t = mul(t, rx(j[2]));
    t = mul(t, tr(0, -l3, link[4]));
    t = mul(t, rz(j[3]));
    t = mul(t, rx(j[4]));
    t = mul(t, rz(j[5]));
    return t;
}

inline H zeb(const float* link, const float* j)
{
    return arm(0, link, link[3], j);
}

inline H jiv(const float* link, const float* j)
{
    return arm(link[0], link, link[3], j);
}

// No forearm offset, whatever l3 is reported.
inline H wal(const float* link, const float* j)
{
    return arm(0, link, 0, j);
}

// Five axes: the forearm and the wrist bend keep their angles to the base
// (joints 3 and 5 are absolute, each a quarter turn off), and joint 4 turns
// the flange about the wrist axis.
inline H jor(const float* link, const float* j)
{
    H t = rz(-j[0]);
    t = mul(t, tr(0, link[1], 0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, link[2]));
    t = mul(t, rx(j[1]));
    t = mul(t, rx(j[2] - kPi / 2));
    t = mul(t, tr(0, -link[3], link[4]));
    t = mul(t, rx(-(j[2] - kPi / 2)));
    t = mul(t, rx(j[4] - kPi));
    t = mul(t, rz(j[3]));
    return t;
}

// Away from a straight or folded elbow (the elbow angle measured from the
// forearm's own line), the wrist singularity and the joint-1 axis.
inline bool clear(const float* link, double l3, double th2, double th3, double th5)
{
    const double alpha = atan2(l3, link[4]);
    const double reach =
        link[1] + link[2] * sin(th2) + link[4] * sin(th2 + th3) - l3 * cos(th2 + th3);
    return fabs(sin(th5)) >= 0.05 && fabs(sin(th3 - alpha)) >= 0.1 && fabs(reach) >= 50;
}

inline bool usable(const float* link, const float* j)
{
    return clear(link, link[3], j[1], -j[2], -j[4]);
}

inline bool usable_wal(const float* link, const float* j)
{
    return clear(link, 0, j[1], -j[2], -j[4]);
}

// jor's six-axis angles must also stay within half a turn, where the
// closed form gives them back.
inline bool usable_jor(const float* link, const float* j)
{
    const double th3m = -j[2] - (j[1] - kPi / 2);
    const double th5m = -j[4] + j[2] + kPi / 2;
    return fabs(th3m) < kPi && fabs(th5m) < kPi && clear(link, link[3], j[1], th3m, th5m);
}

}  // namespace zebchain

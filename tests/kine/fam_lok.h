// The family suite's chain and bands for the palletizers lok and ibe: a parallel-link
// arm whose forearm angle is absolute, with the tool always pointing down.
#pragma once

#include "kine/family_table.h"

namespace famtab
{
namespace pallet
{

using kchain::H;
using kchain::kDeg;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::tr;

// The parallel links undo each arm's turn, so the forearm keeps its own
// angle and the tool stays vertical; the tool turns with joint 4.
inline H chain(const float* l, const float* j)
{
    H t = mul(kchain::rz(-j[0]), tr(0, l[1], l[0]));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, l[2]));
    t = mul(t, rx(j[1]));
    t = mul(t, rx(j[2]));
    t = mul(t, tr(0, l[4], 0));
    t = mul(t, rx(-j[2]));
    return mul(mul(t, kchain::rz(-j[3])), rx(kPi));
}

// The elbow angle theta3 - theta2 within the range the inverse gives back
// and away from the stretched and folded arm; the wrist not near the joint-1
// axis, nor between it and the shoulder (where the word reads it as behind).
inline bool usable(const float* l, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double e = th3 - th2;
    const double x = l[2] * sin(th2) + l[4] * cos(th3);
    return e > -1.5 * kPi && e < 0.5 * kPi && fabs(cos(e)) >= 0.1 && (x >= 50 || x < -l[1] - 50);
}

const float kTurn = 165 * kDeg;

}  // namespace pallet

}  // namespace famtab

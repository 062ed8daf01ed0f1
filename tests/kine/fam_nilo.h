// The family suite's chains for the gantries nilo and vemo: three linear axes
// carrying a tilting and turning wrist.
#pragma once

#include "kine/family_table.h"

namespace famtab
{
namespace gantry
{

using kchain::H;
using kchain::kDeg;
using kchain::mul;

// The wrist: straight down at zero (a half turn about x), tilted about y and
// turned about the vertical.
inline H wrist(double x, double y, double z, double tilt, double turn)
{
    return mul(kchain::tr(x, y, z),
               mul(kchain::rz(-turn), mul(kchain::ry(-tilt), kchain::rx(kchain::kPi))));
}

// nilo: J4 x, J3 y (from l1), J2 z (from l0), J1 tilt, J5 turn.
inline H nilo(const float* l, const float* j)
{
    return wrist(j[3], j[2] + l[1], j[1] + l[0], j[0], j[4]);
}

// vemo: J2 moves against x, J3 y, J1 z, J4 tilt, J5 turn.
inline H vemo(const float* l, const float* j)
{
    return wrist(-j[1], j[2] + l[1], j[0] + l[0], j[3], j[4]);
}

const float kTurn = 165 * kDeg;

}  // namespace gantry

}  // namespace famtab

// tyk's box for the family suite, and the arm as an independent chain:
// elementary rotations and translations in double, from the geometry (joints
// 2 to 6 about axes tilted by 45 degrees, alternately toward +y and -y), not
// from the solver's transforms. The reported links do not enter: the
// geometry is fixed.
#pragma once

#include "kine/am_tyk_internal.h"
#include "kine/family_table.h"

namespace famtyk
{

using kchain::H;

// Rotation by q about (0, 1, 1)/sqrt(2) (tilt > 0) or (0, -1, 1)/sqrt(2).
inline H tilted(double tilt, double q)
{
    return kchain::mul(kchain::mul(kchain::rx(-tilt), kchain::rz(q)), kchain::rx(tilt));
}

// What the forward solver returns: the flange frame without lt.
inline H chain(const float* /*link6*/, const float* j)
{
    using kchain::mul;
    using kchain::tr;
    const double q = kchain::kPi / 4;
    H t = mul(tr(0, 0, 380), kchain::rz(j[0]));
    const double tilt[5] = {q, -q, q, -q, q};
    const double len[5] = {220, 220, 220, 220, 283};
    for (int k = 0; k < 5; ++k)
        t = mul(mul(t, tilted(tilt[k], j[k + 1])), tr(0, 0, len[k]));
    return mul(t, kchain::rz(j[6]));
}

// Link values as a robot of this family might report them; only lt is used,
// by the frame.
const float kLink6[6] = {0, 0, 0, 0, 0, 100};

}  // namespace famtyk

namespace famtab
{

const float kTykLo = -2.5f, kTykUp = 2.5f;

}  // namespace famtab

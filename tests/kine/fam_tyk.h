// The tyk arm as an independent chain for the tests: elementary rotations and
// translations in double, from the geometry (joints 2 to 6 about axes tilted
// by 45 degrees, alternately toward +y and -y), not from the solver's
// transforms. The reported links do not enter: the geometry is fixed.
#pragma once

#include <math.h>

#include "kine/dov_chain.h"

namespace famtyk
{

using dovchain::H;

const double kQuarter = dovchain::kPi / 4;

// Rotation by q about (0, 1, 1)/sqrt(2) (tilt > 0) or (0, -1, 1)/sqrt(2).
inline H tilted(double tilt, double q)
{
    return dovchain::mul(dovchain::mul(dovchain::rx(-tilt), dovchain::rz(q)), dovchain::rx(tilt));
}

// What the forward solver returns: the flange frame without lt.
inline H chain(const float* /*link6*/, const float* j)
{
    using dovchain::mul;
    using dovchain::tr;
    H t = mul(tr(0, 0, 380), dovchain::rz(j[0]));
    const double tilt[5] = {kQuarter, -kQuarter, kQuarter, -kQuarter, kQuarter};
    const double len[5] = {220, 220, 220, 220, 283};
    for (int k = 0; k < 5; ++k)
        t = mul(mul(t, tilted(tilt[k], j[k + 1])), tr(0, 0, len[k]));
    return mul(t, dovchain::rz(j[6]));
}

// Link values as a robot of this family might report them; none is read.
const float kLink6[6] = {0, 0, 0, 0, 0, 0};

}  // namespace famtyk

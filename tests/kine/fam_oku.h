// The oku family's chain for the family suite: tuv's arm with the wrist
// centre moved by l3 across the forearm, with and without that offset.
#pragma once

#include <math.h>

#include "kine/fam_wix.h"
#include "kine/family_table.h"

namespace fam_oku
{

using kchain::kPi;

// tuv's chain with the forearm's end l3 across it.
inline kchain::H chain_oku(const float* k, const float* j)
{
    return fam_wix::chain_relative(k, j, k[3]);
}

// Internal angles theta = (-J1, J2, -J3, J4, -J5, J6), joint 3 relative;
// the arccosine elbow psi = theta3 + pi/2 - alpha (alpha the angle of l3
// against l4) lies in (-pi, pi), away from its stretched and folded ends
// (psi = 0, +-pi).
inline bool usable_oku(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double psi = th3 + kPi / 2 - atan2(k[3], k[4]);
    const double reach = k[1] + k[2] * sin(th2) + k[4] * cos(th2 + th3) + k[3] * sin(th2 + th3);
    return psi > -kPi + 0.1 && psi < kPi - 0.1 && fabs(sin(psi)) >= 0.1 && fabs(reach) >= 50 &&
           fabs(sin(j[4])) >= 0.05;
}

}  // namespace fam_oku

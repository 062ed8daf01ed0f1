// Rows of the oku family for the family suite. Its rows share tuv's forward,
// which has no l3 term, so the rows have l3 = 0 and tuv's chain.
#pragma once

#include <math.h>

#include "kine/fam_wix.h"
#include "kine/family_table.h"

namespace fam_oku
{

using kchain::kPi;

// Internal angles theta = (-J1, J2, -J3, J4, -J5, J6), joint 3 relative;
// the arccosine elbow psi = theta3 + pi/2 lies in (-pi, pi), away from its
// stretched and folded ends (psi = 0, +-pi).
inline bool usable_oku(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    const double psi = th3 + kPi / 2;
    const double reach = k[1] + k[2] * sin(th2) + k[4] * cos(th2 + th3);
    return psi > -kPi + 0.1 && psi < kPi - 0.1 && fabs(sin(psi)) >= 0.1 && fabs(reach) >= 50 &&
           fabs(sin(j[4])) >= 0.05;
}

}  // namespace fam_oku

namespace famtab
{

inline constexpr TFamilyCase kOkuRows[] = {
    fam_wix::asin_row("oku", "OKU001", 420, 160, 600, 0, 700, 90, fam_wix::chain_tuv,
                      kOldJointsWord, fam_oku::usable_oku),
};

}  // namespace famtab

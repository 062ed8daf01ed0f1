// hib's row of the family suite: dov's geometry with the caller's word.
#pragma once

#include "kine/dov_chain.h"
#include "kine/family_table.h"

namespace famtab
{

const float hib_lo = -165 * kchain::kDeg, hib_up = 165 * kchain::kDeg;

inline const TFamilyCase kRowsHib[] = {
    {"hib",
     "HIB002",
     {350, 100, 560, 90, 600, 80},
     {hib_lo, hib_lo, -95 * kchain::kDeg, hib_lo, hib_lo, hib_lo, 0},
     {hib_up, hib_up, hib_up, hib_up, hib_up, hib_up, 0},
     6,
     dovchain::chain6,
     kCallerWord,
     nullptr,
     dovchain::usable6,
     nullptr,
     1e-5,
     5e-3,
     2e-3,
     false,
     300,
     40,
     false,
     0},
};

}  // namespace famtab

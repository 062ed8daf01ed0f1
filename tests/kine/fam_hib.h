// hib's row of the family suite: dov's geometry with the caller's word.
#pragma once

#include "kine/dov_chain.h"
#include "kine/family_table.h"

namespace famtab
{

const float kHibLo = -165 * kchain::kDeg, kHibHi = 165 * kchain::kDeg;

inline const TFamilyCase kHibRows[] = {
    {"hib",
     "HIB002",
     {350, 100, 560, 90, 600, 80},
     {kHibLo, kHibLo, -95 * kchain::kDeg, kHibLo, kHibLo, kHibLo, 0},
     {kHibHi, kHibHi, kHibHi, kHibHi, kHibHi, kHibHi, 0},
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

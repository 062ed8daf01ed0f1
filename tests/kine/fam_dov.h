// dov's row of the family suite.
#pragma once

#include "kine/dov_chain.h"
#include "kine/family_table.h"

namespace famtab
{

const float kDovLo = -165 * kchain::kDeg, kDovHi = 165 * kchain::kDeg;

// Joint 3 is never wrapped: its range is what the inverse gives back, the
// elbow angle within half a turn.
inline const TFamilyCase kDovRows[] = {
    {"dov",
     "DOV006",
     {400, 150, 600, 120, 650, 100},
     {kDovLo, kDovLo, -95 * kchain::kDeg, kDovLo, kDovLo, kDovLo, 0},
     {kDovHi, kDovHi, kDovHi, kDovHi, kDovHi, kDovHi, 0},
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

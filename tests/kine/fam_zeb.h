// zeb's row of the family suite.
#pragma once

#include "kine/family_table.h"
#include "kine/zeb_chain.h"

namespace famtab
{

const float kZebLo = -165 * kchain::kDeg, kZebHi = 165 * kchain::kDeg;

// Joint 3 is never wrapped; its range keeps the elbow angle -J3 - atan2(l3,
// l4) within half a turn, where the inverse gives it back.
inline const TFamilyCase kZebRows[] = {
    {"zeb",
     "ZEB012",
     {0, 150, 600, 120, 650, 100},
     {kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, 0},
     {kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, 0},
     6,
     zebchain::zeb,
     kOldJointsWord,
     nullptr,
     zebchain::usable,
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

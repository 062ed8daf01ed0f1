// jor's row of the family suite: five axes, joint 6 written as 0.
#pragma once

#include "kine/family_table.h"
#include "kine/zeb_chain.h"

namespace famtab
{

inline const TFamilyCase kJorRows[] = {
    {"jor",
     "JOR001",
     {0, 100, 500, 80, 550, 90},
     {-165 * kchain::kDeg, -80 * kchain::kDeg, -80 * kchain::kDeg, -165 * kchain::kDeg,
      -130 * kchain::kDeg, 0, 0},
     {165 * kchain::kDeg, 80 * kchain::kDeg, 80 * kchain::kDeg, 165 * kchain::kDeg,
      130 * kchain::kDeg, 0, 0},
     5,
     zebchain::jor,
     kOldJointsWord,
     nullptr,
     zebchain::usable_jor,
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

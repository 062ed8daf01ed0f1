// wal's row of the family suite, with the Jacobians. l3 is reported but the
// arm has no forearm offset.
#pragma once

#include "kine/fam_zeb.h"

namespace famtab
{

inline const TFamilyCase kWalRows[] = {
    {"wal",
     "WAL002",
     {300, 150, 600, 120, 650, 100},
     {kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, 0},
     {kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, 0},
     6,
     zebchain::wal,
     kOldJointsWord,
     nullptr,
     zebchain::usable_wal,
     nullptr,
     1e-5,
     5e-3,
     2e-3,
     false,
     300,
     40,
     true,
     0},
};

}  // namespace famtab

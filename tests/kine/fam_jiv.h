// jiv's row of the family suite.
#pragma once

#include "kine/fam_zeb.h"

namespace famtab
{

// A single row that pairs jiv's own links and chain with the joint limits and the usability test
// taken from zeb's header.
inline const TFamilyCase kJivRows[] = {
    {"jiv",
     "JIV002",
     {450, 150, 600, 120, 650, 100},
     {kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, kZebLo, 0},
     {kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, kZebHi, 0},
     6,
     zebchain::jiv,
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

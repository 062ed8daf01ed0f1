// Every family's rows, for the family suite and the kinematics benchmark.
#pragma once

#include <vector>

#include "kine/fam_dov.h"
#include "kine/fam_mab.h"
#include "kine/fam_oku.h"
#include "kine/fam_sixaxis.h"
#include "kine/fam_vop.h"
#include "kine/fam_wix.h"
#include "kine/fam_yam.h"

namespace famtab
{

inline std::vector<TFamilyCase> all_families()
{
    std::vector<TFamilyCase> v;
    auto add = [&v](const auto& rows) {
        for (const TFamilyCase& r : rows)
            v.push_back(r);
    };
    add(kDovRows);
    add(kSixAxisRows);
    add(kWixRows);
    add(kMabRows);
    add(kYamRows);
    add(kOkuRows);
    add(kVopRows);
    return v;
}

}  // namespace famtab

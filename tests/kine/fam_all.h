// Every family's rows, for the family suite and the kinematics benchmark.
#pragma once

#include <vector>

#include "kine/fam_dov.h"
#include "kine/fam_lumo.h"
#include "kine/fam_sixaxis.h"
#include "kine/fam_tyk.h"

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
    add(kLumoRows);
    add(kTykRows);
    return v;
}

}  // namespace famtab

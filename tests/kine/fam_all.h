// Every family's rows, for the family suite and the kinematics benchmark.
#pragma once

#include <vector>

#include "kine/fam_dov.h"
#include "kine/fam_gix.h"
#include "kine/fam_hib.h"
#include "kine/fam_hova.h"
#include "kine/fam_jiv.h"
#include "kine/fam_jor.h"
#include "kine/fam_lok.h"
#include "kine/fam_lumo.h"
#include "kine/fam_mab.h"
#include "kine/fam_nilo.h"
#include "kine/fam_nur.h"
#include "kine/fam_oku.h"
#include "kine/fam_sixaxis.h"
#include "kine/fam_tyk.h"
#include "kine/fam_vop.h"
#include "kine/fam_wal.h"
#include "kine/fam_wix.h"
#include "kine/fam_yam.h"
#include "kine/fam_zeb.h"

namespace famtab
{

// Joins the row tables of the family headers into one list, in the order of the calls below. The
// rows are copied and the list is built anew on each call, so a caller may change its own.
// Including a family's header is not enough: its table needs a call here too.
inline std::vector<TFamilyCase> all_families()
{
    std::vector<TFamilyCase> v;
    // Taken by reference, an array keeps its length, which the range loop needs.
    auto add = [&v](const auto& rows) {
        for (const TFamilyCase& r : rows)
            v.push_back(r);
    };
    add(kDovRows);
    add(kSixAxisRows);
    add(kZebRows);
    add(kJivRows);
    add(kRowsHib);
    add(kJorRows);
    add(kWalRows);
    add(kGantryRows);
    add(kScaraRows);
    add(kPalletRows);
    add(kHovaRows);
    add(kNurRows);
    add(kLumoRows);
    add(kTykRows);
    add(kWixRows);
    add(kMabRows);
    add(kYamRows);
    add(kOkuRows);
    add(kVopRows);
    return v;
}

}  // namespace famtab

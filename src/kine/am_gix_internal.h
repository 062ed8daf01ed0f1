// The SCARA family gix, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
// The base offsets of the bound model, in metres (zeros for most models).
MIVO_EXPORT void get_armp_gix(const char* name, float* Lv_xyz, float* Lh_xyz);
MIVO_EXPORT int jatot6_gix(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// On failure the six joints are the old joints (or zeros), not left as they were.
MIVO_EXPORT int t6toja_gix(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_gix(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

// The models with base offsets, in the order of their offset entries;
// matched anywhere in the bound name.
extern MIVO_EXPORT const char* const kGixOffsetModels[4];
}

inline constexpr TMatSolvers kSolversGix = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_gix;
    s.fp_t6toja = t6toja_gix;
    s.fp_config = config_gix;
    return s;
}();

// The rul3r family's solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT int jatot6_Rul3R(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t6toja_Rul3R(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                             const float* old_joint, int config);
MIVO_EXPORT void config_Rul3R(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                              int* conf);
MIVO_EXPORT void negjnt_Rul3R(const float* joint, float* negjnt);
MIVO_EXPORT float cnv_area_rul3R(float th, float upper_lim, float lower_lim);
}

// rul3R's solver set: its rows carry nur's hybrid inverse.
inline constexpr TMatSolvers kSolversRul3R = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Rul3R;
    s.fp_t6toja = t6toja_Rul3R;
    s.fp_config = config_Rul3R;
    s.fp_hytoja = hytoja_Nur;
    return s;
}();

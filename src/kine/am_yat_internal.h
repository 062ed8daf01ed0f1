// The yat family's solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT int jatot6_Yat(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t6toja_Yat(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_Yat(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT void negjnt_Yat(const float* joint, float* negjnt);
MIVO_EXPORT float cnv_area_yat(float th, float upper_lim, float lower_lim);
}

// yat's solver set, for its rows of the robot table.
inline constexpr TMatSolvers kSolversYat = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Yat;
    s.fp_t6toja = t6toja_Yat;
    s.fp_config = config_Yat;
    return s;
}();

// The oku family's forward, inverse, configuration and sign map, for the
// robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT int jatot6_oku(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_oku(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_oku(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT void negjnt_oku(const float* joint, float* negjnt);
}

inline constexpr TMatSolvers kSolversOku = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_oku;
    s.fp_t6toja = t6toja_oku;
    s.fp_config = config_oku;
    s.fp_negjnt = negjnt_oku;
    return s;
}();

// The dov family's solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
// A null joint gives six zeros. Otherwise joints 1, 3 and 5 change sign, so applying it twice
// restores the input, and both arrays may be the same.
MIVO_EXPORT void negjnt_dov(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_dov(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_dov(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_dov(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
}

// dov's solver set, for its rows of the robot table.
inline constexpr TMatSolvers kSolversDov = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_dov;
    s.fp_t6toja = t6toja_dov;
    s.fp_config = config_dov;
    return s;
}();

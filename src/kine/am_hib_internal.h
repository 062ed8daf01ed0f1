// The hib family's solvers, for the robot table (its rows bind no sign map).
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_hib(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_hib(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Takes the caller's joints and maps them itself.
MIVO_EXPORT void config_hib(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_hib(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
}

inline constexpr TMatSolvers kSolversHib = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_hib;
    s.fp_t6toja = t6toja_hib;
    s.fp_config = config_hib;
    return s;
}();

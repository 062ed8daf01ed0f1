// The planar arm family dax, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
MIVO_EXPORT int jatot6_dax(int cont_no, int robot_no, const float* jatbl, TMatrix* t6tran);
// Fails only for a target that is not finite: one out of reach gives the arm
// stretched or folded toward it.
MIVO_EXPORT int t6toja_dax(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_dax(int cont_no, int robot_no, const float* jtang, const TArmLink& link,
                            int* conf);
}

inline constexpr TMatSolvers kSolversDax = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_dax;
    s.fp_t6toja = t6toja_dax;
    s.fp_config = config_dax;
    return s;
}();

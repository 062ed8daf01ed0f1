// The mab and MabX families, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_Mab(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_Mab(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
// The config argument is ignored: the configuration comes from old_joint, after the sign map.
MIVO_EXPORT int t6toja_Mab(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_Mab(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_MabX(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_MabX(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t6toja_MabX(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                            const float* old_joint, int config);
// A wrist distance below zero sets the reach-behind bit and reverses the elbow test; exactly zero
// counts as in front.
MIVO_EXPORT void config_MabX(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                             int* conf);
}

inline constexpr TMatSolvers kSolversMab = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Mab;
    s.fp_t6toja = t6toja_Mab;
    s.fp_config = config_Mab;
    s.fp_negjnt = negjnt_Mab;
    return s;
}();

inline constexpr TMatSolvers kSolversMabX = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_MabX;
    s.fp_t6toja = t6toja_MabX;
    s.fp_config = config_MabX;
    s.fp_negjnt = negjnt_MabX;
    return s;
}();

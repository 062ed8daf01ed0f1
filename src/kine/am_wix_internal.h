// The wix family and its members qir and tuv, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
// The config functions below read joints that have already been through this sign change, while
// the forward and inverse apply it to their joint inputs themselves.
MIVO_EXPORT void negjnt_wix(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_wix(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// The config argument is ignored; a different arm branch is reached only by passing different old
// joints.
MIVO_EXPORT int t6toja_wix(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_wix(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_qir(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_Qir(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_Qir(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_Qir(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_tuv(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_tuv(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_tuv(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
// Joint 3 is relative here: with internal joints 2 and 3 at 0.5 and 0.25, the forearm angle is
// 0.75 and the elbow value 0.25, where wix would use 0.25 and -0.25.
MIVO_EXPORT void config_tuv(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
}

// The Jacobian entries are not set and keep the value that s{} gives them.
inline constexpr TMatSolvers kSolversWix = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_wix;
    s.fp_t6toja = t6toja_wix;
    s.fp_config = config_wix;
    s.fp_negjnt = negjnt_wix;
    return s;
}();

// Forward and configuration compute exactly what wix's do; only the inverse differs.
inline constexpr TMatSolvers kSolversQir = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Qir;
    s.fp_t6toja = t6toja_Qir;
    s.fp_config = config_Qir;
    s.fp_negjnt = negjnt_qir;
    return s;
}();

inline constexpr TMatSolvers kSolversTuv = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_tuv;
    s.fp_t6toja = t6toja_tuv;
    s.fp_config = config_tuv;
    s.fp_negjnt = negjnt_tuv;
    return s;
}();

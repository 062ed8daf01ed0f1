// The wal family's solvers, for the robot table: the only family with a
// Jacobian and an inverse Jacobian.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_wal(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_wal(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT void config_wal(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_wal(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
// 36 floats, element (component i, joint j) at i * 6 + j; m/rad and rad/rad.
MIVO_EXPORT int jacobi_wal(int cont_no, int robot_no, const float* joint, const TVector* vec,
                           float* mat66);
// 36 floats, element (joint j, component i) at j * 6 + i; MIVO_E_SINGULAR
// with 36 zeros at a shoulder, elbow or wrist singularity.
MIVO_EXPORT int ja_inv_wal(int cont_no, int robot_no, const float* joint, const TVector* vec,
                           float* mat66);
}

inline constexpr TMatSolvers kSolversWal = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_wal;
    s.fp_t6toja = t6toja_wal;
    s.fp_jacobi = jacobi_wal;
    s.fp_ja_inv = ja_inv_wal;
    s.fp_config = config_wal;
    s.fp_negjnt = negjnt_wal;
    return s;
}();

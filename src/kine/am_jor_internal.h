// The jor family's solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
// Applying it twice gives the input back; config_jor relies on this to recover the caller's
// joints.
MIVO_EXPORT void negjnt_jor(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_jor(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Takes sign-mapped five-axis joints.
MIVO_EXPORT void config_jor(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
// The config argument is ignored: the arm configuration follows old_joint.
MIVO_EXPORT int t6toja_jor(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
}

inline constexpr TMatSolvers kSolversJor = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_jor;
    s.fp_t6toja = t6toja_jor;
    s.fp_config = config_jor;
    // Bound because config_jor undoes this map on its input; joints passed there unmapped would
    // reach the core with flipped signs.
    s.fp_negjnt = negjnt_jor;
    return s;
}();

// The nur family's solvers and its hybrid inverse, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT int jatot6_Nur(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t6toja_Nur(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT void config_Nur(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT void negjnt_Nur(const float* joint, float* negjnt);
MIVO_EXPORT float cnv_area_nur(float th, float upper_lim, float lower_lim);

// On entry joint[3..5] must hold the predicted wrist. joint[0..2] take the failure marker before
// old_joint is read, so old_joint must be a separate array. Only the tool's position is used, and
// tool may not be null.
MIVO_EXPORT int hytoja_Nur(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, TMatrix* tool);
// Handles indices from axis_min up to but not including axis_max: 3 and 6 write entries 3 to 5
// only.
MIVO_EXPORT void hybrid_negjnt_Nur(const float* joint, float* negjnt, int axis_min, int axis_max);
// A tie goes to th2: 1 and -1 against 0 return -1 with sel 1. The hybrid inverse uses joint 3's
// sel to choose joint 2's matching branch.
MIVO_EXPORT float cmp_old_nur(float th1, float th2, float cmp_th, int* sel);
}

// nur's solver sets: most rows carry the hybrid inverse, a few do not.
inline constexpr TMatSolvers kSolversNur = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Nur;
    s.fp_t6toja = t6toja_Nur;
    s.fp_config = config_Nur;
    s.fp_hytoja = hytoja_Nur;
    return s;
}();
inline constexpr TMatSolvers kSolversNurNoHybrid = [] {
    TMatSolvers s = kSolversNur;
    s.fp_hytoja = nullptr;
    return s;
}();

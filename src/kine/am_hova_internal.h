// The hova family: its solvers for the robot table, and the family's own
// Euler builders, product and arm and wrist pieces, which the tests reach.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {

// Below this length of the approach axis's xz part yxzMattoeur takes its
// degenerate branch (O at +-pi/2).
extern MIVO_EXPORT float min_vlen_float;

// t.p = p.P and the rotation named by the axis order; t.ext untouched.
MIVO_EXPORT void qom_xyzTEur2TMat(TEur* p, TMatrix* t);
MIVO_EXPORT void qom_yxzTEur2TMat(TEur* p, TMatrix* t);
MIVO_EXPORT void qom_zyxTEur2TMat(TEur* p, TMatrix* t);
// The inverse of qom_yxzTEur2TMat; euang.ext untouched.
MIVO_EXPORT void yxzMattoeur(TMatrix* tran, TEur* euang);

// The arm: joint 1, the upper arm's angle from the horizontal and the
// forearm's absolute angle; the wrist point with the identity rotation.
MIVO_EXPORT bool forwardKinematicsImpl_arm(float jt0, float jt1, float jt2, TMatrix& Trans);
// The wrist base rotation Rz(jt0) * Ry(-(jt2 + pi/2)).
MIVO_EXPORT bool forwardKinematicsImpl_modifyWrist(float jt0, float jt1, float jt2, TMatrix& Trans);
MIVO_EXPORT bool inverseKinematicsImpl_arm(TMatrix Rot, float* jt0, float* jt1, float* jt2);

// The coupled wrist: the rotation for the three drive angles, and back.
MIVO_EXPORT bool forwardKinematicsImpl_wrist(float jt3, float jt4, float jt5, TMatrix& Trans);
MIVO_EXPORT bool inverseKinematicsImpl_wrist(TMatrix Rot, float* jt3, float* jt4, float* jt5);

MIVO_EXPORT int jatot6_hova(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// MIVO_E_NOSOLUTION, joint untouched, when the joints found do not reach the pose.
MIVO_EXPORT int t6toja_hova(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                            const float* jaold, int conf);
MIVO_EXPORT void config_hova(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                             int* conf);
}

// hova's product and extra-data copy; the plain names belong to the
// seven-axis family's functions, whose rule differs.
namespace hova
{
// bb.ext = aa.ext (12 floats).
MIVO_EXPORT void mat_cpyext(TMatrix* aa, TMatrix* bb);
// c = a * b with c.a = c.n x c.o (not normalised) and b's ext; returns 0.
MIVO_EXPORT int matmul(TMatrix* a, TMatrix* b, TMatrix* c);
}  // namespace hova

// hova's solver set, for its row of the robot table.
inline constexpr TMatSolvers kSolversHova = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_hova;
    s.fp_t6toja = t6toja_hova;
    s.fp_config = config_hova;
    return s;
}();

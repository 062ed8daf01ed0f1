// The tyk family: a seven-axis arm of fixed geometry whose joints 2 to 6 turn
// about axes tilted by 45 degrees. What the robot table binds, and the
// module's small transform toolkit (column convention, carrying ext[0..1]
// along), which the ibe family also uses for its matmul.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {

// Toolkit. Outputs must not alias inputs.
MIVO_EXPORT void vec_null2(TVector* a);
MIVO_EXPORT float vec_len(TVector* c);
MIVO_EXPORT float vec_dist(TVector* a, const TVector* b);
MIVO_EXPORT float dot(TVector* a, TVector* b);
// The identity with ext[0] = ext[1] = 0; ext[2..11] untouched.
MIVO_EXPORT void mat_null_tyk(TMatrix* aa);
// bb.ext[0..1] = aa.ext[0..1].
MIVO_EXPORT void mat_cpyext(const TMatrix* aa, TMatrix* bb);
// c = a * b with c.a rebuilt as c.n x c.o (not normalised), ext[0..1] from b;
// returns 0.
MIVO_EXPORT int matmul(TMatrix* a, const TMatrix* b, TMatrix* c);
// c = a * b with all three columns multiplied, ext[0..1] from b.
MIVO_EXPORT void mat_tyk(TMatrix* a, TMatrix* b, TMatrix* c);
// c = rotation of aa times b.
MIVO_EXPORT void matxvec(TMatrix* aa, TVector* b, TVector* c);
// Rz(r) with mat_null_tyk's ext rule.
MIVO_EXPORT void mat_rz(float r, TMatrix* a);

// A tilted-axis link: rotation by q about (0, k, k) (rotm) or (0, -k, k)
// (rotp), k = 1/sqrt(2), then a move of l along the new a axis; vel* are the
// derivatives of the rotation with respect to q (p = 0).
MIVO_EXPORT void rotm(TMatrix* m, float q, float l);
MIVO_EXPORT void rotp(TMatrix* m, float q, float l);
MIVO_EXPORT void velm(TMatrix* m, float q);
MIVO_EXPORT void velp(TMatrix* m, float q);
// The six link transforms of joints 1 to 6, and their derivatives.
MIVO_EXPORT void rot_tyk(int cont_no, int robot_no, const float* jtang, TMatrix Rot[6]);
MIVO_EXPORT void vel_tyk(int cont_no, int robot_no, float* jtang, TMatrix Rv[6]);

// Forward: the flange pose without lt, ext[0] = joint 7, ext[1] = 0. With
// soltq7 = -1 joint 7's roll is left out.
MIVO_EXPORT int jatot7_tyk(int cont_no, int robot_no, const float* jatbl, TMatrix* t7tran);
MIVO_EXPORT int jatot7_tyk_sub(int cont_no, int robot_no, const float* jatbl, TMatrix* t7tran,
                               int soltq7);

// Inverse: a damped Newton iteration from the reference joints; 0, or
// MIVO_E_NOSOLUTION with the joints not written. The word is not used.
MIVO_EXPORT int t7toja_tyk(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
MIVO_EXPORT int t7toja_tyk_main(int cont_no, int robot_no, const TMatrix* t7tran,
                                const float* jaold, float* janew, int config);
// Rows 0-2: flange position per joint 1..6 (mm/rad); rows 3-4: 283 times the
// x, y of the approach axis's derivative in the joint-6 frame; row 5 is not
// written. RF0's rotation becomes the transpose of the joint-6 frame's.
MIVO_EXPORT void tyk_jacobi(int cont_no, int robot_no, float* jatbl, float jacobi[6][6],
                            TMatrix* RF0);
// bb = J5^T (J5 J5^T + damping)^-1 over the first five rows of aa; the
// damping is added when *ex_point is set and |dlh| < 1e-4, which clears it.
// Column 5 of bb is not written.
MIVO_EXPORT void pseudoInverse56(int cont_no, int robot_no, float aa[6][6], float bb[6][6],
                                 float dlh, int* ex_point);

// st_tyk_max and st_tyk_exit, the inverse's tuning, are declared in mivo.h.
}

namespace tyk
{
// n, o, a, p and ext[0..1] (14 floats); the arithmetic's mat_cpy copies 12.
MIVO_EXPORT void mat_cpy(TMatrix* aa, TMatrix* bb);

// Where the inverse starts without reference joints: a bent posture, since
// the straight one (all zeros) is singular and gives a zero step.
inline constexpr float kNullStart[7] = {0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.0f};
}  // namespace tyk

// tyk's solver set: forward and inverse only.
inline constexpr TMatSolvers kSolversTyk = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot7_tyk;
    s.fp_t6toja = t7toja_tyk;
    return s;
}();

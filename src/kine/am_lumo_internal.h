// The lumo family: seven-axis arms whose joints 2, 3, 4 and 6 turn about axes
// tilted by 45 degrees. Joint 1 is fixed first (the process-wide joint-1
// mode, and a retry sweep on failure), then joints 2 to 7 in closed form.
// The inverse never returns an error: a joint that has no solution carries
// LUMO_MARKER and the other six are the reference joints; a target that the
// elbow's tolerance bands would only nearly reach is such a failure.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

// The failure marker, radians (about 2000 degrees, outside every range).
#define LUMO_MARKER 34.906f
// How far (mm) a solution's wrist centre may lie from the target's; farther,
// and joint 4 fails when its band's boundary angle alone leaves it so far,
// else joint 2. Joints 5 to 7 take the orientation from the target itself,
// so the flange misses by no more (up to the stretched wrist's snap).
#define LUMO_REACH 0.01f

extern "C" {

MIVO_EXPORT int jatot7_lumo(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t7toja_lumo(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                            const float* old_joint, int config);
MIVO_EXPORT int sub_t7toja_lumo(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                                const float* old_joint, int config);
// 1: joint 1 keeps the reference's; any other value: the cubic rule.
MIVO_EXPORT int set_lumo_JT1_mode(int mode);

MIVO_EXPORT void vec_cpy(TVector* a, TVector* b);
MIVO_EXPORT void vec_null(TVector* a);
}

// lumo's solver set: forward and inverse only.
inline constexpr TMatSolvers kSolversLumo = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot7_lumo;
    s.fp_t6toja = t7toja_lumo;
    return s;
}();

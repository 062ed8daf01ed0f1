// The dov family: the ordinary six-axis arm with a vertical joint 1, a
// shoulder offset l1 at height l0, upper arm l2, an elbow with forearm offset
// l3 and forearm length l4, and a spherical wrist. Its internal angles are
// the sign-mapped joints with theta3 += pi/2; the solvers hand the
// wrist-centre frame to and from the kinematics frame, which owns lt.
#include "kine/am_articulated_internal.h"
#include "kine/am_dov_internal.h"

namespace
{

// |sin theta5| below which the wrist is singular.
constexpr float DOV_check_ja5 = 0.002f;
// Tolerance of the elbow cosine; also how far it is moved away from zero.
constexpr float DOV_check_out_of = 1e-6f;

constexpr articulated::TParams kDov = [] {
    articulated::TParams p;
    p.off3 = MAT_PI_2;
    p.base_height = true;
    p.r_l3_first = true;
    p.shift = DOV_check_out_of;
    p.bound = 1.0 + static_cast<double>(DOV_check_out_of);  // in double
    p.ja5 = DOV_check_ja5;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_dov(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_dov(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kDov, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_dov(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    return articulated::front_inverse(kDov, cont_no, robot_no, t6tran, joint, jaold, conf);
}

MIVO_EXPORT void config_dov(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::front_config(kDov, link, jatbl);
}

}  // extern "C"

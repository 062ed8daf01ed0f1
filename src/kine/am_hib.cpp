// The hib family: the zeb arm with its shoulder at the height l0 and joint 3
// counted a quarter turn away (theta3 = -J3 + pi/2, the forearm level at the
// zero joints). The caller's word selects the branch; the elbow cosine is
// not moved, so the exactly stretched or folded arm is out of reach.
#include "kine/am_articulated_internal.h"
#include "kine/am_hib_internal.h"

namespace
{

// |sin theta5| below which the wrist is singular.
const float HIB_check_ja5 = 0.002f;
// How close to +-1 the elbow cosine may come.
const float HIB_check_out_of = 1e-6f;

const articulated::TParams hib_params = [] {
    articulated::TParams p;
    p.off3 = MAT_PI_2;
    p.base_height = true;
    p.l0_last = true;
    p.elbow_bias = false;
    p.shift = 0.0f;
    p.bound = 1.0 - static_cast<double>(HIB_check_out_of);  // in double
    p.ja5 = HIB_check_ja5;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_hib(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_hib(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(hib_params, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT void config_hib(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::front_config(hib_params, link, jatbl);
}

MIVO_EXPORT int t6toja_hib(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config)
{
    return articulated::front_inverse(hib_params, cont_no, robot_no, mat, joint, old_joint, config);
}

}  // extern "C"

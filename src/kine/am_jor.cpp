// The jor family: a five-axis arm solved as the six-axis zeb chain. Its
// joints 3 and 5 are absolute angles (a quarter turn off) where the chain's
// are relative, it has no joint between the elbow and the wrist bend, and
// its joint 4 is the chain's theta6. Poses that need the chain's theta4 are
// out of reach; joint 6 is written as 0.
#include "kine/am_articulated_internal.h"
#include "kine/am_jor_internal.h"

namespace
{

// The largest chain theta4 the arm can take: 0.05 degree.
const float kJorJ4Tol = 8.726646e-4f;

const articulated::TParams kJor = [] {
    articulated::TParams p;
    p.five_axis = true;
    p.j4_tol = kJorJ4Tol;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_jor(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_jor(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kJor, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT void config_jor(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    // The input is sign-mapped already; mapping it back (an exact negation)
    // lets the core apply the map and the remap in one step.
    float j[6];
    kfam::negate135(jatbl, j);
    *conf = articulated::front_config(kJor, link, j);
}

MIVO_EXPORT int t6toja_jor(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return articulated::front_inverse_old_word(kJor, cont_no, robot_no, mat, joint, old_joint);
}

}  // extern "C"

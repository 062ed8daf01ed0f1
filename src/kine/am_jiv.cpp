// The jiv family: the zeb arm with its shoulder at the height l0; the word
// comes from the old joints as in zeb.
#include "kine/am_articulated_internal.h"
#include "kine/am_jiv_internal.h"
#include "kine/am_zeb_internal.h"

namespace
{

// |sin theta5| below which the wrist is singular.
const float JIV_check_ja5 = 0.002f;
// Tolerance of the elbow cosine; also how far it is moved away from zero.
const float JIV_check_out_of = 1e-6f;

const articulated::TParams kJiv = [] {
    articulated::TParams p;
    p.base_height = true;
    p.l0_last = true;
    p.shift = JIV_check_out_of;
    p.bound = 1.0 + static_cast<double>(JIV_check_out_of);  // in double
    p.ja5 = JIV_check_ja5;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_jiv(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_jiv(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kJiv, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT void config_jiv(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    config_zeb(cont_no, robot_no, jatbl, link, conf);
}

MIVO_EXPORT int t6toja_jiv(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return articulated::front_inverse_old_word(kJiv, cont_no, robot_no, mat, joint, old_joint);
}

}  // extern "C"

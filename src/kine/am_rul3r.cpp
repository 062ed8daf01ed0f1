// The rul3R family: the painting arm of the iterative core with the wrist
// codes of nur but no near-singular warning. Its rows share nur's hybrid
// inverse.
#include "kine/am_inclined_internal.h"
#include "kine/am_rul3r_internal.h"

namespace
{

const float PEX_negjnt[6] = {0, -1, -1, 0, 0, 0};
// Smallest distance of the wrist centre from the JT1 and the JT2 axes.
const float RUL_check_arm4 = 150.0f;

const inclined::TParams kRul3R = [] {
    inclined::TParams p;
    p.negjnt = negjnt_Rul3R;
    p.pex = PEX_negjnt;
    p.check_arm4 = RUL_check_arm4;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT int RUL_loop_count = 10;

MIVO_EXPORT void negjnt_Rul3R(const float* joint, float* negjnt)
{
    negjnt_Nur(joint, negjnt);
}

MIVO_EXPORT float cnv_area_rul3R(float th, float upper_lim, float lower_lim)
{
    return inclined::cnv_area(th, upper_lim, lower_lim);
}

MIVO_EXPORT int jatot6_Rul3R(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    inclined::forward(kRul3R, kfam::arm_of(cont_no, robot_no).link, joint, t6tran);
    return 0;
}

MIVO_EXPORT int t6toja_Rul3R(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                             const float* old_joint, int config)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    return inclined::inverse(kRul3R, arm.link, kfam::limits_of(arm), RUL_loop_count, mat, old_joint,
                             config, joint);
}

MIVO_EXPORT void config_Rul3R(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = inclined::config_word(kRul3R, link, jatbl);
}

}  // extern "C"

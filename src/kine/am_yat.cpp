// The yat family: the painting arm of the iterative core whose wrist bands all
// answer MIVO_E_NOSOLUTION, with no near-singular warning.
#include "kine/am_inclined_internal.h"
#include "kine/am_yat_internal.h"

namespace
{

const float PEX_negjnt[6] = {0, -1, -1, 0, 0, 0};
// Smallest distance of the wrist centre from the JT1 and the JT2 axes.
const float YAT_check_arm4 = 150.0f;

const inclined::TParams kYat = [] {
    inclined::TParams p;
    p.negjnt = negjnt_Yat;
    p.pex = PEX_negjnt;
    p.singular_code = MIVO_E_NOSOLUTION;
    p.limit_code = MIVO_E_NOSOLUTION;
    p.check_arm4 = YAT_check_arm4;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT int YAT_loop_count = 10;

MIVO_EXPORT void negjnt_Yat(const float* joint, float* negjnt)
{
    negjnt_Nur(joint, negjnt);
}

MIVO_EXPORT float cnv_area_yat(float th, float upper_lim, float lower_lim)
{
    return inclined::cnv_area(th, upper_lim, lower_lim);
}

MIVO_EXPORT int jatot6_Yat(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    inclined::forward(kYat, kfam::arm_of(cont_no, robot_no).link, joint, t6tran);
    return 0;
}

MIVO_EXPORT int t6toja_Yat(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    return inclined::inverse(kYat, arm.link, kfam::limits_of(arm), YAT_loop_count, mat, old_joint,
                             config, joint);
}

MIVO_EXPORT void config_Yat(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = inclined::config_word(kYat, link, jatbl);
}

}  // extern "C"

// The duv family: the dov-like arm whose forearm runs straight from the elbow
// to the wrist centre (l3 + l4 as one length), without base height or joint-3
// offset. One model has five axes: its joints map onto the six-axis chain and
// back. For three models the configuration keeps l3 as an offset.
#include <string.h>

#include "kine/am_articulated_internal.h"
#include "kine/am_duv_internal.h"

// Product data: a product's own model identifiers replace these. Each begins
// with a duv row prefix, so that a robot reporting it binds to this family.
extern "C" {
extern MIVO_EXPORT const char kDuvFiveAxisModel[] = "DUV005FIVEA";
extern MIVO_EXPORT const char* const kDuvOffsetModels[3] = {"DUV010OFS01", "DUV011OFS02",
                                                            "DUV012OFS03"};
}

namespace
{

const int kModelLen = 11;

constexpr articulated::TParams kDuv = [] {
    articulated::TParams p;
    p.forearm = articulated::kForearmStraight;
    return p;
}();

// The five-axis model: its joint 4 must stay within 0.1 degree of the
// chain's joint 4 of zero.
constexpr articulated::TParams kDuvFive = [] {
    articulated::TParams p = kDuv;
    p.five_axis = true;
    p.j4_tol = 0.0017453292f;
    return p;
}();

bool is_model(const char* name, const char* model)
{
    return strncmp(name, model, kModelLen) == 0;
}

const articulated::TParams& params_of(int cont_no, int robot_no)
{
    return is_model(kfam::arm_of(cont_no, robot_no).name, kDuvFiveAxisModel) ? kDuvFive : kDuv;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_duv(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_duv(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(params_of(cont_no, robot_no), cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_duv(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    return articulated::front_inverse(params_of(cont_no, robot_no), cont_no, robot_no, t6tran,
                                      joint, jaold, conf);
}

MIVO_EXPORT void config_duv(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    const articulated::TParams& p = params_of(cont_no, robot_no);
    float th[6];
    articulated::to_internal(p, jatbl, th);
    articulated::TElbow e = articulated::elbow_of(p, link);
    const char* name = kfam::arm_of(cont_no, robot_no).name;
    for (const char* model : kDuvOffsetModels) {
        if (is_model(name, model))
            e = articulated::TElbow{link.l3, link.l4, kmath::guarded_atan2(link.l3, link.l4)};
    }
    *conf = articulated::config_word(link, e, th);
}

}  // extern "C"

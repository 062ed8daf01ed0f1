// Three ordinary six-axis families on the dov-like core: gep counts joint 2
// from a quarter turn further than dov, wum has no base height and no
// joint-3 offset, and rul has, besides, no forearm offset. rul writes the old
// joints (or zeros) when a pose is out of reach; the others leave the joints.
#include "kine/am_articulated_internal.h"
#include "kine/am_gep_internal.h"

namespace
{

// gep's thresholds are doubles holding the float values.
constexpr double GEP_check_ja5 = static_cast<double>(0.002f);
constexpr double GEP_check_out_of = static_cast<double>(1e-6f);

constexpr float RUL_check_rul = 0.002f;
constexpr float RUL_check_out_of = 1e-6f;

constexpr articulated::TParams kGep = [] {
    articulated::TParams p;
    p.off2 = MAT_PI_2;
    p.off3 = MAT_PI_2;
    p.base_height = true;
    p.r_l3_first = true;
    p.shift = static_cast<float>(GEP_check_out_of);
    p.bound = 1.0 + GEP_check_out_of;
    p.ja5 = static_cast<float>(GEP_check_ja5);
    return p;
}();

constexpr articulated::TParams kWum = [] {
    articulated::TParams p;
    p.r_l3_first = true;
    return p;
}();

constexpr articulated::TParams kRul = [] {
    articulated::TParams p;
    p.forearm = articulated::kForearmNone;
    p.shift = RUL_check_out_of;
    p.bound = 1.0 + static_cast<double>(RUL_check_out_of);  // in double
    p.ja5 = RUL_check_rul;
    return p;
}();

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_gep(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_gep(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kGep, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_gep(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    return articulated::front_inverse(kGep, cont_no, robot_no, t6tran, joint, jaold, conf);
}

MIVO_EXPORT void config_gep(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::front_config(kGep, link, jatbl);
}

MIVO_EXPORT void negjnt_wum(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_wum(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kWum, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_wum(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    return articulated::front_inverse(kWum, cont_no, robot_no, t6tran, joint, jaold, conf);
}

MIVO_EXPORT void config_wum(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::front_config(kWum, link, jatbl);
}

MIVO_EXPORT void negjnt_Rul(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_Rul(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kRul, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_Rul(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    const int st = articulated::front_inverse(kRul, cont_no, robot_no, t6tran, joint, jaold, conf);
    if (st == MIVO_E_NOSOLUTION) {
        // The caller gets the old joints back as given, or zeros.
        for (int i = 0; i < 6; ++i)
            joint[i] = jaold ? jaold[i] : 0.0f;
    }
    return st;
}

MIVO_EXPORT void config_Rul(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::front_config(kRul, link, jatbl);
}

}  // extern "C"

// The vop and dovpara families: parallel-link arms of the arcsine kind with
// an absolute joint 3, the forearm l3, and the shoulder moved by a pair of
// hand offsets that belong to the robot model. vop knows one model and gives
// every other robot no offsets; dovpara knows three and refuses any other
// robot. Both honour the caller's configuration word.
#include <string.h>

#include "kine/am_parallelogram_internal.h"
#include "kine/am_vop_internal.h"

namespace
{

const TMatrix zrot = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};
const TMatrix zrot_inv = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};

// 0.2 degree: |theta5| below which the wrist is singular.
const float th5_min = 0.00349065848f;

// Models with hand offsets, found anywhere in the robot's name. These are
// this project's placeholders; a product's own model data replaces them.
const char* const kVopHandModels[] = {"VOP001-H"};
const char* const kDovparaHandModels[] = {"DOVPARA001-H", "DOVPARA002-H", "DOVPARA003-H"};

const float kVopLhx = 0.13f, kVopLhy = 0.15f;
const float kDovparaLhx = 0.27f, kDovparaLhy = 0.185f;

// Whether the name (at most MAT_NAME_LEN bytes, perhaps without a NUL)
// holds id.
bool name_holds(const char* name, const char* id)
{
    const size_t len = strnlen(name, MAT_NAME_LEN);
    const size_t idlen = strlen(id);
    for (size_t i = 0; i + idlen <= len; ++i)
        if (memcmp(name + i, id, idlen) == 0)
            return true;
    return false;
}

// The effective links: the joint-2 axis raised by lhx and moved out by lhy.
struct TPara {
    float l0, l1;
};

TPara para_of(const TArmLink& L, float lhx, float lhy)
{
    return TPara{L.l0 + 1000.0f * lhx, L.l1 + 1000.0f * lhy};
}

int forward(const TMatArmData& arm, float lhx, float lhy, const float* joint, TMatrix* mat)
{
    const TArmLink& L = arm.link;
    const TPara q = para_of(L, lhx, lhy);
    float th[6];
    kfam::negate135(joint, th);
    parallelogram::TShape k = parallelogram::shape_of(L);
    k.l0 = q.l0;
    k.l1 = q.l1;
    k.lf = L.l3;
    parallelogram::forward(parallelogram::Geometry::wix, th, th[2], k, zrot, mat);
    return 0;
}

int inverse(const TMatArmData& arm, float lhx, float lhy, const TMatrix* t6tran, float* joint,
            const float* jaold, int conf)
{
    const TArmLink& L = arm.link;
    const TPara q = para_of(L, lhx, lhy);
    float old[6];
    kfam::negate135(jaold, old);
    parallelogram::TElbow e = parallelogram::plain_elbow(L);
    e.l0 = q.l0;
    e.l1 = q.l1;
    e.ll = L.l3l3;
    e.den = (L.l2 + L.l2) * L.l3;
    e.lf = L.l3;
    parallelogram::TRules r;
    r.th5_min = th5_min;
    return parallelogram::solve_joints(t6tran, zrot_inv, e, r, kfam::limits_of(arm),
                                       jaold ? old : nullptr, conf, joint);
}

int configuration(const TArmLink& L, float lhx, float lhy, const float* jatbl)
{
    const TPara q = para_of(L, lhx, lhy);
    float th[6];
    kfam::negate135(jatbl, th);
    const float w = L.l2 * kmath::sin(th[1]) + q.l1 + L.l3 * kmath::cos(th[2]);
    return parallelogram::word(w, th[2] - th[1], -MAT_PI_2, th[4]);
}

}  // namespace

extern "C" {

MIVO_EXPORT void get_armp(const char* name, float* lhx, float* lhy)
{
    *lhx = 0.0f;
    *lhy = 0.0f;
    for (const char* id : kVopHandModels)
        if (name_holds(name, id)) {
            *lhx = kVopLhx;
            *lhy = kVopLhy;
            return;
        }
}

MIVO_EXPORT int get_armp_dovpara(const char* name, float* lhx, float* lhy)
{
    *lhx = 0.0f;
    *lhy = 0.0f;
    for (const char* id : kDovparaHandModels)
        if (name_holds(name, id)) {
            *lhx = kDovparaLhx;
            *lhy = kDovparaLhy;
            return 0;
        }
    return MIVO_E_KINE_NOT_INIT;
}

MIVO_EXPORT void negjnt_vop(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_vop(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float lhx, lhy;
    get_armp(arm.name, &lhx, &lhy);
    return forward(arm, lhx, lhy, joint, mat);
}

MIVO_EXPORT int t6toja_vop(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float lhx, lhy;
    get_armp(arm.name, &lhx, &lhy);
    return inverse(arm, lhx, lhy, t6tran, joint, jaold, conf);
}

MIVO_EXPORT void config_vop(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    float lhx, lhy;
    get_armp(kfam::arm_of(cont_no, robot_no).name, &lhx, &lhy);
    *conf = configuration(link, lhx, lhy, jatbl);
}

MIVO_EXPORT void negjnt_dovpara(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_dovpara(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float lhx, lhy;
    const int st = get_armp_dovpara(arm.name, &lhx, &lhy);
    if (st != 0)
        return st;
    return forward(arm, lhx, lhy, joint, mat);
}

MIVO_EXPORT int t6toja_dovpara(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                               const float* jaold, int conf)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float lhx, lhy;
    const int st = get_armp_dovpara(arm.name, &lhx, &lhy);
    if (st != 0)
        return st;
    return inverse(arm, lhx, lhy, t6tran, joint, jaold, conf);
}

MIVO_EXPORT void config_dovpara(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                                int* conf)
{
    float lhx, lhy;
    if (get_armp_dovpara(kfam::arm_of(cont_no, robot_no).name, &lhx, &lhy) != 0)
        return;
    *conf = configuration(link, lhx, lhy, jatbl);
}

}  // extern "C"

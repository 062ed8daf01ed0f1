// The mab and MabX families: arcsine-elbow arms whose upper arm is measured
// from the horizontal and whose forearm angle is measured from the downward
// vertical, with a half turn as the fixed flange rotation. mab's joint 3 is
// absolute and it never reaches behind; MabX's joint 3 is relative to the
// upper arm and it does. Both take their configuration word from the old
// joints.
#include "kine/am_mab_internal.h"
#include "kine/am_parallelogram_internal.h"

namespace
{

// The fixed flange rotation: a half turn about z, its own inverse.
const TMatrix zrot = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}, {}};
const TMatrix zrot_inv = zrot;

// 0.2 degree: |theta5| below which the wrist is singular.
const float th5_min = 0.00349065848f;

int forward(bool x, int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    const TArmLink& L = kfam::arm_of(cont_no, robot_no).link;
    float th[6];
    kfam::negate135(joint, th);
    const float f = x ? th[1] + th[2] : th[2];
    parallelogram::forward(parallelogram::Geometry::mab, th, f, parallelogram::shape_of(L), zrot,
                           t6tran);
    return 0;
}

int configuration(bool x, const float* th, const TArmLink& L)
{
    int conf = 0;
    if (!x) {
        if (th[2] - th[1] < -MAT_PI_2)
            conf |= CONF_ELBOW;
    } else {
        const float d = L.l1 + L.l2 * kmath::cos(th[1]) - L.l4 * kmath::sin(th[1] + th[2]);
        if (d < 0.0f) {
            conf |= CONF_REACH_BEHIND;
            if (th[2] > -MAT_PI_2)
                conf |= CONF_ELBOW;
        } else if (th[2] < -MAT_PI_2) {
            conf |= CONF_ELBOW;
        }
    }
    if (th[4] < 0.0f)
        conf |= CONF_WRIST_FLIP;
    return conf;
}

int inverse(bool x, int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
            const float* old_joint)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const TArmLink& L = arm.link;
    float old[6];
    kfam::negate135(old_joint, old);
    const int conf = configuration(x, old, L);

    parallelogram::TRules r;
    r.geometry = parallelogram::Geometry::mab;
    r.turn_behind = x;
    r.flip_xor = x;
    r.relative3 = x;
    r.th5_min = th5_min;
    return parallelogram::solve_joints(t6tran, zrot_inv, parallelogram::plain_elbow(L), r,
                                       kfam::limits_of(arm), old_joint ? old : nullptr, conf,
                                       joint);
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_Mab(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_Mab(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    return forward(false, cont_no, robot_no, joint, t6tran);
}

MIVO_EXPORT int t6toja_Mab(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* old_joint, int)
{
    return inverse(false, cont_no, robot_no, t6tran, joint, old_joint);
}

MIVO_EXPORT void config_Mab(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = configuration(false, jatbl, link);
}

MIVO_EXPORT void negjnt_MabX(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_MabX(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    return forward(true, cont_no, robot_no, joint, t6tran);
}

MIVO_EXPORT int t6toja_MabX(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                            const float* old_joint, int)
{
    return inverse(true, cont_no, robot_no, t6tran, joint, old_joint);
}

MIVO_EXPORT void config_MabX(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = configuration(true, jatbl, link);
}

}  // extern "C"

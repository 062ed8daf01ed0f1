// The dax family: a planar two-link arm (l2, then l4) in the horizontal
// plane with a vertical travel as joint 3 and a fixed tool orientation.
// Joint 1 is measured from the y axis toward x. The caller's joints are the
// internal ones (no sign map).
#include "kine/am_dax_internal.h"
#include "kine/am_family_internal.h"

namespace
{

void forward(const TArmLink& l, const float* j, TMatrix* mat)
{
    mat->n = TVector{1.0f, 0.0f, 0.0f};
    mat->o = TVector{0.0f, 1.0f, 0.0f};
    mat->a = TVector{0.0f, 0.0f, 1.0f};
    mat->p = TVector{l.l2 * kmath::sin(j[0]) + l.l4 * kmath::sin(j[0] + j[1]),
                     l.l2 * kmath::cos(j[0]) + l.l4 * kmath::cos(j[0] + j[1]), j[2]};
}

// The guarded arccosines clamp: beyond reach the arm is stretched toward the
// target, inside the inner circle it is folded.
void inverse(const TArmLink& l, const kfam::TLimits& lim, const TMatrix* t6, const float* old,
             int conf, float* joint)
{
    const TVector& p = t6->p;
    // Value 1 of the word: joint 2 positive.
    const bool positive = kfam::conf_reach_behind(conf);
    joint[2] = p.z;
    const float e = kmath::guarded_sqrt(p.x * p.x + p.y * p.y);
    const float ee = e * e;
    // A target whose squares leave the float range (beyond about 1.8e19 mm)
    // is far out of reach: the stretched arm points at it.
    const bool far = !isfinite(ee);
    joint[1] = far ? 0.0f : kmath::guarded_acos((ee - l.l2l2 - l.l4l4) / (2.0f * l.l2 * l.l4));
    if (!positive)
        joint[1] = -joint[1];
    kfam::wrap_joint(&joint[1], old ? &old[1] : nullptr, lim, 1);
    if (e > 0.0f) {
        const float phi = kmath::guarded_atan2(p.x, p.y);
        const float g = far ? 0.0f
                            : kmath::guarded_acos((p.y * p.y + p.x * p.x + l.l2l2 - l.l4l4) /
                                                  (2.0f * e * l.l2));
        joint[0] = positive ? phi - g : phi + g;
        kfam::wrap_joint(&joint[0], old ? &old[0] : nullptr, lim, 0);
    } else {
        // On the joint-1 axis every joint 1 reaches the target: keep the old one.
        joint[0] = (old && isfinite(old[0])) ? old[0] : 0.0f;
    }
    joint[3] = joint[4] = joint[5] = 0.0f;
}

}  // namespace

extern "C" {

MIVO_EXPORT int jatot6_dax(int cont_no, int robot_no, const float* jatbl, TMatrix* t6tran)
{
    forward(kfam::arm_of(cont_no, robot_no).link, jatbl, t6tran);
    return 0;
}

MIVO_EXPORT int t6toja_dax(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    // The clamping arccosines would turn a target that is not finite into
    // finite joints of no meaning.
    const float p[3] = {t6tran->p.x, t6tran->p.y, t6tran->p.z};
    if (!kfam::all_finite(p, 3))
        return MIVO_E_NOSOLUTION;
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    for (int i = 0; i < 6; ++i)
        old[i] = jaold ? jaold[i] : 0.0f;
    inverse(arm.link, kfam::limits_of(arm), t6tran, jaold ? old : nullptr, conf, joint);
    return 0;
}

MIVO_EXPORT void config_dax(int, int, const float* jtang, const TArmLink&, int* conf)
{
    *conf = jtang[1] > 0.0f ? CONF_REACH_BEHIND : 0;
}

}  // extern "C"

// The zeb family: the ordinary six-axis arm with an offset forearm, its
// shoulder axis at the base height (no l0), solved by the dov-like core with
// the word taken from the old joints. Joints 1, 3 and 5 are negated into the
// internal angles; the forearm offset l3 gives the elbow its angle
// atan2(l3, l4).
//
// The hux variant carries a lateral offset on the upper arm that only the
// controller's arm information reveals, so its inverse and configuration ask
// the controller for it at every call. It has no forward.
#include <stdio.h>
#include <string.h>

#include "kine/am_articulated_internal.h"
#include "kine/am_zeb_internal.h"
#include "mivosys.h"

namespace
{

// How far the elbow cosine is moved away from zero, and the reach bound.
const float kZebShift = 1e-6f;
const float kZebBound = 1.000001f;
// |sin theta5| below which the wrist is singular.
const float kZebJa5 = 0.002f;

const articulated::TParams kZeb = [] {
    articulated::TParams p;
    p.shift = kZebShift;
    p.bound = static_cast<double>(kZebBound);  // a float
    p.ja5 = kZebJa5;
    return p;
}();

// hux: the lateral offset of the upper arm (metres) and metres to mm.
const float kHuxOffset = 0.269f;
const float kHuxMmPerM = 1000.0f;

// A model name (up to cap characters, not always terminated) that contains
// the hux identifier.
bool is_hux_name(const char* name, size_t cap)
{
    const size_t n = strnlen(name, cap);
    const size_t m = strlen(kHuxModel);
    for (size_t i = 0; i + m <= n; ++i)
        if (memcmp(name + i, kHuxModel, m) == 0)
            return true;
    return false;
}

// The configuration word of internal hux angles with the offset l2y (mm):
// joint 2 counts from the horizontal and the upper arm leans by l2y.
int hux_word(const TArmLink& l, float l2y, const float* th)
{
    const float s2 = kmath::sin(th[1]), c2 = kmath::cos(th[1]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float w = l.l1 + l.l2 * c2 + l2y * s2 + l.l4 * c23 + l.l3 * s23;
    const float alpha = kmath::guarded_atan2(l.l3, l.l4) - kmath::guarded_atan2(l2y, l.l2);
    const bool behind = w < 0.0f;
    int word = behind ? CONF_REACH_BEHIND : 0;
    const float e = th[2] - alpha;
    if (behind ? e > 0.0f : e <= 0.0f)
        word |= CONF_ELBOW;
    if (th[4] < 0.0f)
        word |= CONF_WRIST_FLIP;
    return word;
}

// Internal hux angles th of the pose mat for the word config with the
// upper arm's lateral offset l2y (mm); old holds the internal old angles, or
// is null.
int hux_solve(const TArmLink& l, const kfam::TLimits& lim, float l2y, const TMatrix* mat,
              const float* old, int config, float* th)
{
    const TVector& n = mat->n;
    const TVector& o = mat->o;
    const TVector& a = mat->a;
    const TVector& p = mat->p;
    auto wrap = [&](float* t, int i) { kfam::wrap_joint(t, old ? &old[i] : nullptr, lim, i); };

    th[0] = kmath::guarded_atan2(-p.x, p.y);
    if (kfam::conf_reach_behind(config))
        th[0] -= MAT_PI;
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    wrap(&th[0], 0);

    const float z = p.z - l.l0;
    const float L2 = kmath::guarded_sqrt(l2y * l2y + l.l2l2);
    const float L4 = kmath::guarded_sqrt(l.l4l4 + l.l3l3);
    const float alpha = kmath::guarded_atan2(l.l3, l.l4) - kmath::guarded_atan2(l2y, l.l2);
    const float r = (p.y * c1 - p.x * s1) - l.l1;
    const float d = (z * z + r * r - L2 * L2 - L4 * L4) / ((L2 + L2) * L4);
    // A degenerate arm (zero lengths) gives a non-finite cosine: no solution.
    if (!(d == d))
        return MIVO_E_NOSOLUTION;
    float dd = d;
    if (!kfam::elbow_cosine(d, kZebShift, static_cast<double>(kZebBound), &dd))
        return MIVO_E_NOSOLUTION;
    th[2] = kmath::guarded_acos(dd);
    if (kfam::conf_reach_behind(config) != kfam::conf_elbow(config))
        th[2] = -th[2];
    th[2] += alpha;

    const float B = L4 * kmath::sin(th[2] - alpha);
    const float A = L4 * kmath::cos(th[2] - alpha) + L2;
    th[1] = kmath::guarded_atan2(-r * B - z * A, r * A - z * B) + kmath::guarded_atan2(l2y, l.l2);

    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float ap = a.y * c1 - a.x * s1;
    const float c5 = c23 * ap - a.z * s23;
    const float X = -a.x * c1 - a.y * s1;
    const float Y = -s23 * ap - a.z * c23;
    float s5 = kmath::guarded_sqrt(Y * Y + X * X);
    if (kfam::conf_wrist_flip(config))
        s5 = -s5;
    th[4] = kmath::guarded_atan2(s5, c5);

    if (kmath::fabs(s5) >= kZebJa5) {
        th[3] = kmath::guarded_atan2(X / s5, Y / s5);
        wrap(&th[3], 3);
        th[5] = kmath::guarded_atan2((n.z * s23 + (n.x * s1 - n.y * c1) * c23) / s5,
                                     (o.z * s23 + (o.x * s1 - o.y * c1) * c23) / s5);
        wrap(&th[5], 5);
    } else {
        const float ang = kmath::guarded_atan2(-o.x * c1 - o.y * s1, n.y * s1 + n.x * c1);
        kfam::wrist_singular(ang, c5 > 0.0f, old ? &old[3] : nullptr, old ? &old[5] : nullptr,
                             &th[3], &th[5]);
    }
    return 0;
}

}  // namespace

// Product data: a product's own model identifier replaces this one. It
// begins with the hux row prefix, so that a robot reporting it binds to hux.
extern "C" {
extern MIVO_EXPORT const char kHuxModel[] = "HUX001";
}

namespace hux
{

int lookup(int cont_no, int robot_no, float* lv)
{
    *lv = 0.0f;
    TMivoArmInfo info = {};
    const int st = mivo_GetArmInfo(cont_no, &info);
    if (st != 0)
        return st;
    // Robot 0's entry is read whatever count the answer gives; any other
    // robot must be one the answer reports.
    if (robot_no < 0 || robot_no >= MIVO_MAX_ROBOT || (robot_no > 0 && robot_no >= info.arm_num))
        return 0;
    const TMivoArmInfoEnt& ent = info.arm[robot_no];
    if (is_hux_name(ent.name, sizeof ent.name)) {
        *lv = kHuxOffset;
        __atomic_store_n(&hux_cont_no, cont_no, __ATOMIC_RELAXED);
    }
    return 0;
}

}  // namespace hux

extern "C" {

MIVO_EXPORT int hux_cont_no = -1;

MIVO_EXPORT void negjnt_zeb(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_zeb(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kZeb, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT void config_zeb(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::config_word(link, articulated::elbow_of(kZeb, link), jatbl);
}

MIVO_EXPORT int t6toja_zeb(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return articulated::front_inverse_old_word(kZeb, cont_no, robot_no, mat, joint, old_joint);
}

MIVO_EXPORT int initialize_hux_arm(const int cont_no, float* lv)
{
    return hux::lookup(cont_no, 0, lv);
}

MIVO_EXPORT void negjnt_hux(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT void config_hux(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    float lv = 0.0f;
    if (hux::lookup(cont_no, robot_no, &lv) != 0) {
        puts("critical error in config_hux. not support arm.");
        return;
    }
    *conf = hux_word(link, kHuxMmPerM * lv, jatbl);
}

MIVO_EXPORT int t6toja_hux(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config)
{
    float lv = 0.0f;
    if (hux::lookup(cont_no, robot_no, &lv) != 0) {
        puts("critical error in t6toja_hux. not support arm.");
        return MIVO_E_BADMATRIX;
    }
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    kfam::negate135(old_joint, old);
    // A failed query keeps the caller's word.
    config_hux(cont_no, robot_no, old, arm.link, &config);
    float th[6];
    const int st = hux_solve(arm.link, kfam::limits_of(arm), kHuxMmPerM * lv, mat,
                             old_joint ? old : nullptr, config, th);
    if (st != 0)
        return st;
    kfam::negate135(th, joint);
    return 0;
}

}  // extern "C"

// The yam family: an arcsine-elbow arm with an absolute joint 3 whose
// forearm carries an offset l3 perpendicular to it; the inverse folds l3 and
// l4 into one virtual forearm. gop is the same arm without a six-axis joint
// 4: its joints 4 and 5 are the six-axis joints 6 and 5 through the remap
// below, and the robot's "SW" value selects what its inverse insists on.
// gop is recognised by the robot's name, not by its binding.
//
// A flipped elbow is reported with theta3 - theta2 below alpha - pi/2 (the
// same range as the other arcsine families, alpha the virtual forearm's
// angle), and the configuration word puts its elbow boundary there, so that
// the word of returned joints selects their own elbow again.
#include <string.h>

#include "kine/am_parallelogram_internal.h"
#include "kine/am_yam_internal.h"

namespace
{

const TMatrix zrot = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};
const TMatrix zrot_inv = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};

// 0.2 degree: |theta5| below which the wrist is singular.
const float th5_min = 0.00349065848f;
// 0.005 degree: the tolerance of both five-axis tests.
const float GOP_check_euA = 8.72664605e-05f;

// The five-axis modes ("SW"); any other value checks nothing.
const int kGopPointDown = 0;  // the flange axis must point straight down
const int kGopNoJoint4 = -1;  // the six-axis solution must have joint 4 at 0

bool is_gop(const TMatArmData& arm)
{
    return strncmp(arm.name, "GOP", 3) == 0;
}

// A gop robot's joints as the equivalent six-axis joints, and back.
void remap(float* th)
{
    th[5] = th[3];
    th[3] = 0.0f;
    th[4] = th[4] - th[2] + MAT_PI_2;
}
void remap_inv(float* th)
{
    th[3] = th[5];
    th[5] = 0.0f;
    th[4] = th[4] + th[2] - MAT_PI_2;
}

float alpha_of(const TArmLink& L)
{
    return kmath::guarded_atan2(L.l3, L.l4);
}

// alpha is alpha_of(L), which an inverse needs twice and works out once.
int word_of(const float* jatbl, const TArmLink& L, bool gop, float alpha)
{
    float th[6];
    memcpy(th, jatbl, sizeof th);
    if (gop)
        remap(th);
    const float s3 = kmath::sin(th[2]), c3 = kmath::cos(th[2]);
    const float w = L.l1 + L.l2 * kmath::sin(th[1]) + L.l4 * c3 + L.l3 * s3;
    return parallelogram::word(w, th[2] - th[1], alpha - MAT_PI_2, th[4]);
}

// The caller's joints of the pose mat for the word conf, alpha being
// alpha_of(L); old holds the internal old angles (remapped here for gop), or
// is null. gop_mode is the five-axis robot's "SW" value, null for yam. joint
// is written only on success.
int solve(const TArmLink& L, float alpha, const kfam::TLimits& lim, const TMatrix* mat, float* old,
          int conf, const int* gop_mode, float* joint)
{
    if (gop_mode) {
        if (*gop_mode == kGopPointDown) {
            float xyzoat[6];
            mat_to_fpxyz(mat, xyzoat);
            if (kmath::fabs(f_adjang(xyzoat[4] - MAT_PI, 0.0f)) > GOP_check_euA)
                return kmath::fabs(old ? old[4] : 0.0f) < GOP_check_euA ? MIVO_E_5AXIS_POSE_JT5ZERO
                                                                        : MIVO_E_5AXIS_POSE;
        }
        if (old)
            remap(old);
    }

    TMatrix t;
    n_mat_mul(mat, &zrot_inv, &t);
    const float lv = kmath::sqrt(L.l3l3 + L.l4l4);
    parallelogram::TElbow e = parallelogram::plain_elbow(L);
    e.ll = L.l3l3 + L.l4l4;
    e.den = (L.l2 + L.l2) * lv;
    e.lf = lv;
    e.alpha = alpha;
    parallelogram::TRules r;
    r.th5_min = th5_min;
    float th[6];
    const int st = parallelogram::solve(t, e, r, lim, old, conf, th);
    if (st != 0)
        return st;

    if (gop_mode) {
        // The six-axis joint 4 is dropped below; a wrist solved the other way
        // round (theta4 near a half turn) is the same pose as theta4 -+ pi,
        // -theta5, theta6 -+ pi, which keeps it near 0.
        if (kmath::fabs(th[3]) > MAT_PI_2) {
            const float turn = th[3] > 0.0f ? MAT_PI : -MAT_PI;
            th[3] -= turn;
            th[4] = -th[4];
            th[5] -= turn;
            kfam::wrap_joint(&th[5], old ? &old[5] : nullptr, lim, 5);
        }
        // A singular wrist turns joints 4 and 6 about one axis. Without old
        // joints the solver splits their sum (near theta5 = +-pi their
        // difference) in halves, and joint 4's half would be dropped with
        // joint 4: joint 6 takes the whole of it.
        const float bend = kmath::fabs(th[4]);
        if (bend < th5_min) {
            th[5] += th[3];
            th[3] = 0.0f;
        } else if (MAT_PI - bend < th5_min) {
            th[5] -= th[3];
            th[3] = 0.0f;
        }
        if (*gop_mode == kGopNoJoint4 && kmath::fabs(th[3]) > GOP_check_euA)
            return MIVO_E_5AXIS_JT4;
        remap_inv(th);
    }
    negjnt_yam(th, joint);
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_yam(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_yam(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const TArmLink& L = arm.link;
    float th[6];
    negjnt_yam(joint, th);
    if (is_gop(arm))
        remap(th);
    parallelogram::TShape k = parallelogram::shape_of(L);
    k.lo = L.l3;
    parallelogram::forward(parallelogram::Geometry::wix, th, th[2], k, zrot, mat);
    return 0;
}

MIVO_EXPORT void config_sub(int, int, const float* jatbl, const TArmLink& link, int* conf,
                            int is_gop)
{
    *conf = word_of(jatbl, link, is_gop != 0, alpha_of(link));
}

MIVO_EXPORT void config_yam(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    config_sub(cont_no, robot_no, jatbl, link, conf, 0);
}

MIVO_EXPORT void config_gop(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf)
{
    config_sub(cont_no, robot_no, jatbl, link, conf, 1);
}

MIVO_EXPORT int t6toja_yam(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const bool gop = is_gop(arm);
    float old[6];
    negjnt_yam(old_joint, old);
    const float alpha = alpha_of(arm.link);
    const int conf = word_of(old, arm.link, gop, alpha);
    return solve(arm.link, alpha, kfam::limits_of(arm), mat, old_joint ? old : nullptr, conf,
                 gop ? &arm.swdata_jt5mtn : nullptr, joint);
}

}  // extern "C"

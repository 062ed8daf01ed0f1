// The rulBBR family: the painting arm of nur's arm with a bend-bend-roll
// wrist and a model's lateral offset l5. JT4 bends the wrist link l0 in the
// arm plane, JT5 tilts the approach sideways about that link and JT6 rolls
// the flange; JT5 and JT6 meet in the flange centre, so the inverse is
// closed form. Internal angles: t1 = -J1, t2 = -J2, t3 = J3 + delta,
// t4 = J4, t5 = -J5, t6 = J6.
#include <string.h>

#include "kine/am_family_internal.h"
#include "kine/am_inclined_internal.h"
#include "kine/am_rulbbr_internal.h"

namespace
{

const float kDeg = 0.017453292f;
const float k3Pi2 = 4.712389f;
const float kWrapTol = 1e-7f;

const float PEX_negjnt[6] = {0, -1, -1, -1, -1, 0};
// Smallest distances of the target from the JT1 axis and of the wrist point
// from the JT2 axis, mm.
const float RUL_check_arm4 = 200.0f;
// Margins in degrees: [0] JT5 around +-90, [2] the elbow; [1] is not read.
const float SingularPnt_3S[3] = {5.0f, 5.0f, 5.0f};

void to_internal(const TArmLink& l, const float* joint, float* th)
{
    negjnt_RulBBR(joint, th);
    for (int i = 0; i < 6; ++i)
        if (PEX_negjnt[i] != 0.0f)
            th[i] = -th[i];
    th[2] += kmath::guarded_atan2(l.l3, l.l4);
}

float l34_of(const TArmLink& l)
{
    return kmath::guarded_sqrt(l.l3 * l.l3 + l.l4 * l.l4);
}

// Into [-pi, pi) by whole turns; a value within the tolerance of -pi stays.
// The angles come from atan2 sums, a few turns at most.
float wrap(float th)
{
    for (int i = 0; i < 8; ++i) {
        if (th < 0.0f) {
            if (!(th < -MAT_PI) || kmath::fabs(th + MAT_PI) < kWrapTol)
                break;
            th += MAT_2PI;
        } else {
            if (!(th >= MAT_PI))
                break;
            th -= MAT_2PI;
        }
    }
    return th;
}

float l5_of(const TMatArmData& arm)
{
    for (const TBBR_L5& row : bbr_l5) {
        const size_t n = strnlen(row.name, sizeof row.name);
        if (strncmp(row.name, arm.name, n) == 0)
            return row.l5;
    }
    return 0.0f;
}

// The caller's joints of the pose t6tran for the word config, the model's
// lateral offset taken as r5 = -l5; old holds the internal old angles, or is
// null. joint is written only on success.
int solve(const TArmLink& l, float r5, const kfam::TLimits& lim, const TMatrix* t6tran,
          const float* old, int config, float* joint)
{
    const float delta = kmath::guarded_atan2(l.l3, l.l4), L34 = l34_of(l);
    const float* o1 = old ? &old[0] : nullptr;
    const float* o4 = old ? &old[3] : nullptr;
    const float* o5 = old ? &old[4] : nullptr;
    const float* o6 = old ? &old[5] : nullptr;

    const float x = t6tran->p.y, y = -t6tran->p.x, z = t6tran->p.z;
    const TVector A = {t6tran->a.y, -t6tran->a.x, t6tran->a.z};
    const TVector N = {-t6tran->n.y, t6tran->n.x, -t6tran->n.z};

    const float f = x * x + y * y - r5 * r5;
    if (f < 0.0f)
        return MIVO_E_NOSOLUTION;
    const float rho = kmath::guarded_sqrt(f);
    if (kmath::guarded_sqrt(x * x + y * y) < RUL_check_arm4 ||
        kmath::guarded_sqrt(r5 * r5 + f) < RUL_check_arm4)
        return MIVO_E_NOSOLUTION;

    float t1 = kfam::conf_reach_behind(config)
                   ? (MAT_PI + kmath::atan2(-y, -x)) - kmath::atan2(r5, -rho)
                   : kmath::atan2(y, x) - kmath::atan2(r5, rho);
    t1 = wrap(t1);
    const float s1 = kmath::sin(t1), c1 = kmath::cos(t1);
    kfam::wrap_joint(&t1, o1, lim, 0);

    const float ar = A.y * s1 + A.x * c1;
    const float t234 =
        kfam::conf_wrist_flip(config) ? kmath::atan2(-A.z, -ar) : kmath::atan2(A.z, ar);
    const float st = kmath::sin(t234), ct = kmath::cos(t234);
    const float wr = (y * s1 + x * c1) - l.l1 - l.l0 * st;
    const float wz = z + l.l0 * ct;

    const float S =
        ((wz * wz + wr * wr) - (l.l3 * l.l3 + l.l4 * l.l4) - l.l2l2) / ((l.l2 + l.l2) * L34);
    if (kmath::fabs(S) > 1.0f)
        return MIVO_E_NOSOLUTION;
    const float a = kmath::asin(S);
    const bool same_bits = kfam::conf_reach_behind(config) == kfam::conf_elbow(config);
    const float t3 = cnv_area_rulBBR(same_bits ? a : MAT_PI - a, k3Pi2, -MAT_PI_2);
    if ((90.0f - SingularPnt_3S[2]) * kDeg < t3 && t3 < (90.0f + SingularPnt_3S[2]) * kDeg)
        return MIVO_E_NOSOLUTION;

    const float s3 = kmath::sin(t3), c3 = kmath::cos(t3);
    const float u = (l.l2 + L34 * s3) * wz + L34 * c3 * wr;
    const float v = L34 * c3 * wz - (l.l2 + L34 * s3) * wr;
    if (kmath::guarded_sqrt(u * u + v * v) < RUL_check_arm4)
        return MIVO_E_NOSOLUTION;
    const float t2 = kmath::atan2(v, u);

    float t5 = wrap(kmath::atan2(A.y * c1 - A.x * s1, A.z * st + (A.y * s1 + A.x * c1) * ct));
    const float a5 = kmath::fabs(t5);
    if ((90.0f - SingularPnt_3S[0]) * kDeg < a5 && a5 < (90.0f + SingularPnt_3S[0]) * kDeg)
        return MIVO_E_NOSOLUTION;
    const float s5 = kmath::sin(t5), c5 = kmath::cos(t5);
    kfam::wrap_joint(&t5, o5, lim, 4);

    float t4 = wrap((t234 - t2 - t3) + delta);
    kfam::wrap_joint(&t4, o4, lim, 3);

    const float f1 = N.y * s1 + N.x * c1;
    float t6 = wrap(kmath::atan2(N.z * ct - st * f1,
                                 (N.z * st + ct * f1) * (-s5) - c5 * (N.x * s1 - N.y * c1)));
    kfam::wrap_joint(&t6, o6, lim, 5);

    // A pose or old joints that are not numbers pass every test above.
    const float res[6] = {-t1, -t2, t3 - delta, t4, -t5, t6};
    if (!kfam::all_finite(res, 6))
        return MIVO_E_NOSOLUTION;
    for (int i = 0; i < 6; ++i)
        joint[i] = res[i];
    return 0;
}

}  // namespace

extern "C" {

// Product data: a product's own model identifiers and offsets replace these.
// "RULBBR002A" stands before "RULBBR002" so that the longer name decides.
MIVO_EXPORT TBBR_L5 bbr_l5[BBR_L5_ROWS] = {
    {"RULBBR001", 130.0f},
    {"RULBBR002A", -130.0f},
    {"RULBBR002", 130.0f},
    {"RULBBR003", -130.0f},
    {"RULBBR004", 130.0f},
    {"RULBBR005", -130.0f},
    {"", 0.0f},
};

MIVO_EXPORT TIntfer23 Intfer23_rulBBR[INTFER23_ROWS] = {{1, 0.8f}, {2, 0.8f}, {0, 0.0f}};

MIVO_EXPORT void negjnt_RulBBR(const float* joint, float* negjnt)
{
    if (!joint) {
        for (int i = 0; i < 6; ++i)
            negjnt[i] = 0.0f;
        return;
    }
    for (int i = 0; i < 6; ++i)
        negjnt[i] = (i == 0 || i == 2 || i == 3) ? -joint[i] : joint[i];
}

MIVO_EXPORT float cnv_area_rulBBR(float th, float upper_lim, float lower_lim)
{
    return inclined::cnv_area(th, upper_lim, lower_lim);
}

MIVO_EXPORT int jatot6_RulBBR(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const TArmLink& l = arm.link;
    const float l5 = l5_of(arm);
    float th[6];
    to_internal(l, joint, th);
    const float delta = kmath::guarded_atan2(l.l3, l.l4), L34 = l34_of(l);
    const float t234 = th[1] + th[2] - delta + th[3];
    const float b = MAT_PI_2 + th[0];
    const float sb = kmath::sin(b), cb = kmath::cos(b);
    const float s = kmath::sin(t234), c = kmath::cos(t234);
    const float s5 = kmath::sin(th[4]), c5 = kmath::cos(th[4]);
    const float s6 = kmath::sin(th[5]), c6 = kmath::cos(th[5]);
    // Rz(b) . Ry(-t234) . Rz(t5) . Rx(t6); the flange is (-col 1, -col 2, col 0).
    const inclined::M3 zb = {{{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}}};
    const inclined::M3 y = {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    const inclined::M3 z5 = {{{c5, -s5, 0}, {s5, c5, 0}, {0, 0, 1}}};
    const inclined::M3 x6 = {{{1, 0, 0}, {0, c6, -s6}, {0, s6, c6}}};
    const inclined::M3 R = inclined::mul(inclined::mul(zb, y), inclined::mul(z5, x6));
    inclined::set_flange(R, t6tran);
    const float r = l.l1 - l.l2 * kmath::sin(th[1]) + L34 * kmath::cos(th[1] + th[2]) + l.l0 * s;
    const float z = l.l2 * kmath::cos(th[1]) + L34 * kmath::sin(th[1] + th[2]) - l.l0 * c;
    t6tran->p = TVector{cb * r + sb * l5, sb * r - cb * l5, z};
    return 0;
}

MIVO_EXPORT void config_RulBBR(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    float th[6];
    to_internal(link, jatbl, th);
    const float L34 = l34_of(link);
    const float x = link.l1 + L34 * kmath::cos(th[1] + th[2]) - link.l2 * kmath::sin(th[1]);
    int word;
    if (x < 0.0f)
        word = th[2] > MAT_PI_2 ? CONF_REACH_BEHIND : CONF_REACH_BEHIND | CONF_ELBOW;
    else
        word = th[2] > MAT_PI_2 ? CONF_ELBOW : 0;
    if (kmath::fabs(inclined::wrap_config(th[4])) >= MAT_PI_2)
        word |= CONF_WRIST_FLIP;
    *conf = word;
}

MIVO_EXPORT int t6toja_RulBBR(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                              const float* old_joint, int config)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    to_internal(arm.link, old_joint, old);
    return solve(arm.link, -l5_of(arm), kfam::limits_of(arm), t6tran, old_joint ? old : nullptr,
                 config, joint);
}

}  // extern "C"

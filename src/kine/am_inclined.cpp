// The painting arms' core. Internal angles: t1 = -J1, t2 = -J2,
// t3 = J3 + delta (delta = atan2(l3, l4)), t4 = J4, t5 = J5 and the coupled
// t6c = J6 - J5 - J4, the angle that turns the flange on the JT5 body. The
// wrist centre lies on the JT4 axis, l0 before the flange along the
// inclined JT5 axis u5, so it moves with the wrist: the inverse guesses the
// wrist, places the arm, solves the wrist, and repeats.
#include <math.h>

#include "kine/am_inclined_internal.h"

namespace
{

const float kDeg = 0.017453292f;
const float k3Pi2 = 4.712389f;
// An angle above it is +pi in single precision, which the wrist gives as -pi.
const double kPiTest = 3.1415925664796496;

const float kCos60 = 0.5f;
const float kSin60 = 0.8660254f;

// Wrist cosine w = 0.25 + 0.75 cos t5 against these, in double.
const double kWristNear = 0.99452;
const double kWristSingular = 0.99999;
const double kWristBend = -0.49999;

// Margins in degrees: JT5 near 0, JT5 near +-180, elbow and shoulder.
const float SingularPnt_3S[3] = {5.0f, 5.0f, 5.0f};

// Room in the reach check for the rounding of the arm's angles, mm: the
// flange lies within 3 um of where the wrist offset's last move puts it in
// the tests' draws.
const float kArmRounding = 0.01f;

// Whole turns a config wrap steps one at a time; beyond, a remainder first.
const float kWrapStepped = 16 * MAT_2PI;
const int kWrapMaxSteps = 40;

using inclined::M3;
using inclined::mul;

TVector apply(const M3& a, const TVector& v)
{
    return TVector{a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
                   a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
                   a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

M3 rot_x(float t)
{
    const float c = kmath::cos(t), s = kmath::sin(t);
    return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

M3 rot_y(float t)
{
    const float c = kmath::cos(t), s = kmath::sin(t);
    return M3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

M3 rot_z(float t)
{
    const float c = kmath::cos(t), s = kmath::sin(t);
    return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// Rotation by t about the JT5 axis u5 = (0.5, 0, -sin 60).
M3 rot_u5(float t)
{
    const float c = kmath::cos(t), s = kmath::sin(t), v = 1.0f - c;
    const float ux = kCos60, uz = -kSin60;
    return M3{{{ux * ux * v + c, -uz * s, ux * uz * v},
               {uz * s, c, -ux * s},
               {uz * ux * v, ux * s, uz * uz * v + c}}};
}

float delta_of(const TArmLink& l)
{
    return kmath::guarded_atan2(l.l3, l.l4);
}

float l34_of(const TArmLink& l)
{
    return kmath::sqrt(l.l3l3 + l.l4l4);
}

// A base vector in arm coordinates (the base turned by -pi/2 about z).
TVector arm_xyz(const TVector& v)
{
    return TVector{v.y, -v.x, v.z};
}

}  // namespace

namespace inclined
{

M3 mul(const M3& a, const M3& b)
{
    M3 c = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return c;
}

void set_flange(const M3& R, TMatrix* mat)
{
    mat->n = TVector{-R.m[0][1], -R.m[1][1], -R.m[2][1]};
    mat->o = TVector{-R.m[0][2], -R.m[1][2], -R.m[2][2]};
    mat->a = TVector{R.m[0][0], R.m[1][0], R.m[2][0]};
}

float cnv_area(float th, float upper_lim, float lower_lim)
{
    if (th > upper_lim)
        return th - MAT_2PI;
    if (th < lower_lim)
        return th + MAT_2PI;
    return th;
}

float wrap_config(float th)
{
    if (!isfinite(th))
        return th;
    if (kmath::fabs(th) > kWrapStepped)
        th = static_cast<float>(remainder(static_cast<double>(th), static_cast<double>(MAT_2PI)));
    for (int i = 0; i < kWrapMaxSteps; ++i) {
        if (th >= 0.0f && th >= MAT_PI)
            th -= MAT_2PI;
        else if (th < 0.0f && th < -MAT_PI)
            th += MAT_2PI;
        else
            break;
    }
    return th;
}

void to_internal(const TParams& p, const TArmLink& l, const float* joint, float* th)
{
    p.negjnt(joint, th);
    for (int i = 0; i < 6; ++i)
        if (p.pex[i] != 0.0f)
            th[i] = -th[i];
    th[2] += delta_of(l);
    th[5] = th[5] - th[4] - th[3];
}

void forward(const TParams& p, const TArmLink& l, const float* joint, TMatrix* mat)
{
    float th[6];
    to_internal(p, l, joint, th);
    const float delta = delta_of(l), L34 = l34_of(l);
    const float phi = th[1] + th[2] - delta;
    const M3 base = rot_z(MAT_PI_2 + th[0]);
    const M3 arm = mul(base, rot_y(-phi));
    const M3 R = mul(arm, mul(rot_x(th[3]), mul(rot_u5(th[4]), rot_x(th[5]))));
    set_flange(R, mat);
    const float s2 = kmath::sin(th[1]), c2 = kmath::cos(th[1]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const TVector centre = {l.l1 - l.l2 * s2 + L34 * c23, 0.0f, l.l2 * c2 + L34 * s23};
    const float s4 = kmath::sin(th[3]), c4 = kmath::cos(th[3]);
    const TVector off = {l.l0 * kCos60, l.l0 * kSin60 * s4, -l.l0 * kSin60 * c4};
    const TVector c = apply(base, centre), o = apply(arm, off);
    mat->p = TVector{c.x + o.x, c.y + o.y, c.z + o.z};
}

int config_word(const TParams& p, const TArmLink& l, const float* joint)
{
    float th[6];
    to_internal(p, l, joint, th);
    const float L34 = l34_of(l);
    const float x = l.l1 - l.l2 * kmath::sin(th[1]) + L34 * kmath::cos(th[1] + th[2]);
    int conf;
    if (x < 0.0f)
        conf = th[2] > MAT_PI_2 ? CONF_REACH_BEHIND : CONF_REACH_BEHIND | CONF_ELBOW;
    else
        conf = th[2] > MAT_PI_2 ? CONF_ELBOW : 0;
    if (wrap_config(th[4]) > 0.0f)
        conf |= CONF_WRIST_FLIP;
    return conf;
}

int inverse(const TParams& p, const TArmLink& l, const kfam::TLimits& lim, int loops,
            const TMatrix* mat, const float* old_joint, int conf, float* joint)
{
    const int n_iter = loops < 1 ? 1 : loops;
    const float delta = delta_of(l), L34 = l34_of(l);
    const float elbow_lo = (90.0f - SingularPnt_3S[2]) * kDeg;
    const float elbow_hi = (90.0f + SingularPnt_3S[2]) * kDeg;
    const float beta_lo = SingularPnt_3S[2] * kDeg, beta_hi = (180.0f - SingularPnt_3S[2]) * kDeg;
    const float t5_near = (SingularPnt_3S[0] + 1.0f) * kDeg, t5_sing = SingularPnt_3S[0] * kDeg;
    const float t5_limit = (180.0f - SingularPnt_3S[1]) * kDeg;

    const bool has_old = old_joint != nullptr;
    float th[6];
    to_internal(p, l, old_joint, th);
    // Turn targets: the internal JT1, JT4, JT5 and the uncoupled old JT6.
    const float o1 = th[0], o4 = th[3], o5 = th[4], o6 = has_old ? old_joint[5] : 0.0f;
    const float* old1 = has_old ? &o1 : nullptr;
    const float* old4 = has_old ? &o4 : nullptr;
    const float* old5 = has_old ? &o5 : nullptr;
    const float* old6 = has_old ? &o6 : nullptr;

    const TVector P = arm_xyz(mat->p);
    const TVector ca = arm_xyz(mat->a), cn = arm_xyz(mat->n), co = arm_xyz(mat->o);
    const M3 B = {{{ca.x, -cn.x, -co.x}, {ca.y, -cn.y, -co.y}, {ca.z, -cn.z, -co.z}}};
    const bool behind_word = kfam::conf_reach_behind(conf);
    const bool same_bits = behind_word == kfam::conf_elbow(conf);

    int retcode = 0;
    float t1 = th[0], t2 = th[1], t3 = th[2], t4 = th[3], t5 = th[4], t6c = th[5];
    // The coupled angle the wrist centre was placed with, and the one solved.
    float s6 = 0.0f, c6 = 0.0f, s6_next, c6_next;
    kmath::sincos(t6c, &s6_next, &c6_next);
    for (int it = 0; it < n_iter; ++it) {
        // The wrist offset in arm coordinates depends on the coupled angle only.
        s6 = s6_next;
        c6 = c6_next;
        const TVector v = {l.l0 * kCos60, -l.l0 * kSin60 * s6, -l.l0 * kSin60 * c6};
        const TVector bv = apply(B, v);
        float cx = P.x - bv.x, cy = P.y - bv.y;
        const float cz = P.z - bv.z;
        if (kmath::sqrt(cx * cx + cy * cy) < p.check_arm4)
            return MIVO_E_NOSOLUTION;
        t1 = behind_word ? kmath::guarded_atan2(-cy, -cx) : kmath::guarded_atan2(cy, cx);
        const float s1 = kmath::sin(t1), c1 = kmath::cos(t1);
        cx -= l.l1 * c1;
        cy -= l.l1 * s1;
        kfam::wrap_joint(&t1, old1, lim, 0);

        const float D2 = cx * cx + cy * cy + cz * cz;
        const float D = kmath::guarded_sqrt(D2);
        const float S = (D2 - (l.l4l4 + l.l3l3) - l.l2l2) / (L34 * (l.l2 + l.l2));
        if (kmath::fabs(S) > 1.0f)
            return MIVO_E_NOSOLUTION;
        const float a = kmath::asin(S);
        t3 = cnv_area(same_bits ? a : MAT_PI - a, k3Pi2, -MAT_PI_2);
        if (elbow_lo < t3 && t3 < elbow_hi)
            return MIVO_E_NOSOLUTION;
        // The distance from the JT2 axis is checked before it divides.
        if (D < p.check_arm4)
            return MIVO_E_NOSOLUTION;
        const float cb = (l.l2l2 + D2 - (l.l4l4 + l.l3l3)) / ((l.l2 + l.l2) * D);
        if (kmath::fabs(cb) > 1.0f)
            return MIVO_E_NOSOLUTION;
        const float beta = kmath::guarded_acos(cb);
        if (beta < beta_lo || beta > beta_hi)
            return MIVO_E_NOSOLUTION;
        const bool behind = cy * s1 + cx * c1 < 0.0f;
        const bool e = behind ? t3 <= MAT_PI_2 : t3 > MAT_PI_2;
        const float rho = kmath::guarded_sqrt(cx * cx + cy * cy);
        float t2raw;
        if (!behind) {
            const float g = kmath::atan2(cz, rho);
            t2raw = e ? g - MAT_PI_2 - beta : g + beta - MAT_PI_2;
        } else {
            const float g = kmath::atan2(cz, -rho);
            if (cz < 0.0f)
                t2raw = e ? g + k3Pi2 + beta : g + k3Pi2 - beta;
            else
                t2raw = e ? g + beta - MAT_PI_2 : g - MAT_PI_2 - beta;
        }
        t2 = cnv_area(t2raw, MAT_PI, -MAT_PI);

        const float phi = t2 + t3 - delta;
        const float sp = kmath::sin(phi), cp = kmath::cos(phi);
        const M3 At = {{{c1 * cp, s1 * cp, sp}, {-s1, c1, 0.0f}, {-c1 * sp, -s1 * sp, cp}}};
        const M3 W = mul(At, B);
        const double w = W.m[0][0];
        if (p.near_warning && w > kWristNear)
            retcode = MIVO_E_WRIST_NEAR_SINGULAR;
        if (w > kWristSingular)
            return p.singular_code;
        if (w < kWristBend)
            return p.limit_code;

        float c5 = (W.m[0][0] - 0.25f) / 0.75f;
        float s5 = kmath::guarded_sqrt(1.0f - c5 * c5);
        t5 = kfam::conf_wrist_flip(conf) ? kmath::guarded_atan2(s5, c5)
                                         : kmath::guarded_atan2(-s5, c5);
        s5 = kmath::sin(t5);
        c5 = kmath::cos(t5);
        if (p.near_warning && -t5_near < t5 && t5 < t5_near)
            retcode = MIVO_E_WRIST_NEAR_SINGULAR;
        if (-t5_sing < t5 && t5 < t5_sing)
            return p.singular_code;
        if (t5 < -t5_limit || t5 > t5_limit)
            return p.limit_code;
        kfam::wrap_joint(&t5, old5, lim, 4);

        const float v5 = 0.5f * (1.0f - c5);
        t4 = kmath::guarded_atan2(-(W.m[2][0] * s5 - v5 * W.m[1][0]),
                                  -(W.m[1][0] * s5 + v5 * W.m[2][0]));
        if (static_cast<double>(t4) > kPiTest)
            t4 = -MAT_PI;
        kfam::wrap_joint(&t4, old4, lim, 3);
        t6c = kmath::guarded_atan2(-(W.m[0][2] * s5 + v5 * W.m[0][1]),
                                   -(v5 * W.m[0][2] - W.m[0][1] * s5));
        if (static_cast<double>(t6c) > kPiTest)
            t6c = -MAT_PI;
        kfam::wrap_joint(&t6c, old6, lim, 5);
        kmath::sincos(t6c, &s6_next, &c6_next);
    }

    float j6 = t4 + t5 + t6c;
    kfam::wrap_joint(&j6, old6, lim, 5);
    // A pose or old joints that are not numbers pass every test above.
    const float res[6] = {-t1, -t2, t3 - delta, t4, t5, j6};
    if (!kfam::all_finite(res, 6))
        return MIVO_E_NOSOLUTION;
    // The arm reaches the wrist centre placed with the last guess and the
    // wrist gives the target's rotation, so the flange misses by the move of
    // the wrist offset l0 u5 from that guess to the solved angle, and by the
    // arm's rounding.
    const float ds = s6_next - s6, dc = c6_next - c6;
    const float lever = l.l0 * kSin60, bound = kReachTolerance - kArmRounding;
    if (!(lever * lever * (ds * ds + dc * dc) <= bound * bound))
        return MIVO_E_NOSOLUTION;
    for (int i = 0; i < 6; ++i)
        joint[i] = res[i];
    return retcode;
}

}  // namespace inclined

// The articulated arms' core: forward, inverse and configuration of the ordinary
// six-axis arm over a parameter record. The float expressions keep the order
// in which each family writes them, so every family gets the results its own
// closed form gives, to the bit.
#include "kine/am_articulated_internal.h"

namespace articulated
{

namespace
{

// The five-axis arm's joints onto the six-axis chain, in internal angles:
// its joints 3 and 5 are absolute where the chain's are relative.
void remap_five(float* th)
{
    th[5] = th[3];
    th[3] = 0.0f;
    th[4] = th[4] - (th[2] - MAT_PI_2);
    th[2] = th[2] - (th[1] - MAT_PI_2);
}

void unmap_five(float* th)
{
    th[3] = th[5];
    th[5] = 0.0f;
    th[2] = (th[1] - MAT_PI_2) + th[2];
    th[4] = (th[2] - MAT_PI_2) + th[4];
}

}  // namespace

void to_internal(const TParams& p, const float* joint, float* th)
{
    kfam::negate135(joint, th);
    // Only families with an offset add one, so the others keep a -0 as given.
    if (p.off2 != 0.0f)
        th[1] += p.off2;
    if (p.off3 != 0.0f)
        th[2] += p.off3;
    if (p.five_axis)
        remap_five(th);
}

int to_joints(const TParams& p, const float* th_in, float* joint)
{
    float th[6];
    for (int i = 0; i < 6; ++i)
        th[i] = th_in[i];
    if (p.five_axis) {
        if (kmath::fabs(th[3]) > p.j4_tol)
            return MIVO_E_NOSOLUTION;
        unmap_five(th);
    }
    if (p.off2 != 0.0f)
        th[1] -= p.off2;
    if (p.off3 != 0.0f)
        th[2] -= p.off3;
    kfam::negate135(th, joint);
    return 0;
}

void forward(const TParams& p, const TArmLink& l, const float* th, TMatrix* mat)
{
    float s1, c1, s2, c2, s23, c23, s4, c4, s5, c5, s6, c6;
    kmath::sincos(th[0], &s1, &c1);
    kmath::sincos(th[1], &s2, &c2);
    kmath::sincos(th[1] + th[2], &s23, &c23);
    kmath::sincos(th[3], &s4, &c4);
    kmath::sincos(th[4], &s5, &c5);
    kmath::sincos(th[5], &s6, &c6);

    const float w = c4 * s6 + s4 * c5 * c6;
    const float v = s4 * s6 - c4 * c5 * c6;
    const float u = c23 * v + s23 * s5 * c6;
    TVector o = {s1 * u - c1 * w, -s1 * w - c1 * u, s23 * v - c23 * s5 * c6};

    const float t = s23 * c5 + c23 * c4 * s5;
    TVector a = {-c1 * s4 * s5 - s1 * t, c1 * t - s1 * s4 * s5, c23 * c5 - s23 * c4 * s5};

    TVector n;
    n_cross(&o, &a, &n);

    // l0 joins the height first or last, as each family sums it.
    const float h0 = (p.base_height && !p.l0_last) ? l.l0 : 0.0f;
    float r, z;
    switch (p.forearm) {
        case kForearmOffset:
            r = p.r_l3_first ? l.l1 + l.l2 * s2 - l.l3 * c23 + l.l4 * s23
                             : l.l1 + l.l2 * s2 + l.l4 * s23 - l.l3 * c23;
            z = h0 + l.l2 * c2 + l.l3 * s23 + l.l4 * c23;
            break;
        case kForearmNone:
            r = l.l1 + l.l2 * s2 + l.l4 * s23;
            z = h0 + l.l2 * c2 + l.l4 * c23;
            break;
        default: {
            const float len = l.l3 + l.l4;
            r = l.l1 + l.l2 * s2 + len * s23;
            z = h0 + l.l2 * c2 + len * c23;
            break;
        }
    }
    if (p.base_height && p.l0_last)
        z = z + l.l0;
    mat->n = n;
    mat->o = o;
    mat->a = a;
    mat->p.x = -s1 * r;
    mat->p.y = c1 * r;
    mat->p.z = z;
}

TElbow elbow_of(const TParams& p, const TArmLink& l)
{
    switch (p.forearm) {
        case kForearmOffset:
            return TElbow{l.l3, l.l4, kmath::guarded_atan2(l.l3, l.l4)};
        case kForearmNone:
            return TElbow{0.0f, l.l4, 0.0f};
        default:
            return TElbow{0.0f, l.l3 + l.l4, 0.0f};
    }
}

int inverse(const TParams& p, const TArmLink& l, const kfam::TLimits& lim, const TMatrix* t6,
            const float* old, int conf, float* th_out)
{
    const TVector& n = t6->n;
    const TVector& o = t6->o;
    const TVector& a = t6->a;
    const TVector& pos = t6->p;

    auto wrap = [&](float* th, int i) { kfam::wrap_joint(th, old ? &old[i] : nullptr, lim, i); };

    float th[6];
    const float z = p.base_height ? pos.z - l.l0 : pos.z;

    th[0] = kmath::guarded_atan2(-pos.x, pos.y);
    if (kfam::conf_reach_behind(conf))
        th[0] -= MAT_PI;
    float s1, c1;
    kmath::sincos(th[0], &s1, &c1);
    // The limits are applied to the internal angle as reported.
    wrap(&th[0], 0);

    const float r = pos.y * c1 - pos.x * s1 - l.l1;
    float l34, d, alpha;
    switch (p.forearm) {
        case kForearmOffset:
            l34 = kmath::guarded_sqrt(l.l3l3 + l.l4l4);
            d = (r * r + z * z - l.l2l2 - l34 * l34) / ((l.l2 + l.l2) * l34);
            alpha = kmath::guarded_atan2(l.l3, l.l4);
            break;
        case kForearmNone:
            l34 = l.l4;
            d = (r * r + z * z - l.l2l2 - l.l4l4) / l.dl2l4;
            alpha = 0.0f;
            break;
        default: {
            const float len = l.l3 + l.l4;
            l34 = kmath::guarded_sqrt(len * len);
            d = (r * r + z * z - l.l2l2 - l34 * l34) / ((l.l2 + l.l2) * l34);
            alpha = 0.0f;
            break;
        }
    }
    // A degenerate arm (zero lengths) gives a non-finite cosine: no solution.
    if (!(d == d))
        return MIVO_E_NOSOLUTION;

    float dd = d;
    if (p.elbow_bias) {
        if (!kfam::elbow_cosine(d, p.shift, p.bound, &dd))
            return MIVO_E_NOSOLUTION;
    } else if (static_cast<double>(kmath::fabs(d)) >= p.bound) {
        return MIVO_E_NOSOLUTION;
    }

    th[2] = kmath::guarded_acos(dd);
    if (kfam::conf_reach_behind(conf) != kfam::conf_elbow(conf))
        th[2] = -th[2];
    th[2] += alpha;

    float s3, c3;
    kmath::sincos(th[2] - alpha, &s3, &c3);
    const float k1 = l.l2 + l34 * c3;
    const float k2 = l34 * s3;
    th[1] = kmath::guarded_atan2(r * k1 - z * k2, z * k1 + r * k2);

    float s23, c23;
    kmath::sincos(th[1] + th[2], &s23, &c23);
    kfam::TWrist wr;
    th[4] = kfam::wrist_bend(a, s1, c1, s23, c23, conf, &wr);

    // A five-axis arm's joint 4 is the chain's theta6; its theta4 must stay
    // near zero, so it is turned toward zero and theta6 takes joint 4's limits.
    const int i6 = p.five_axis ? 3 : 5;
    const float zero = 0.0f;
    auto wrap4 = [&](float* th4) {
        if (p.five_axis)
            adjang(th4, &zero);
        else
            wrap(th4, 3);
    };
    auto wrap6 = [&](float* th6) { kfam::wrap_joint(th6, old ? &old[5] : nullptr, lim, i6); };

    if (kmath::fabs(wr.s5) >= p.ja5) {
        kfam::wrist_turns(n, o, s1, c1, s23, c23, wr, &th[3], &th[5]);
        if (p.five_axis && kmath::fabs(th[3]) > MAT_PI_2) {
            // The chain's wrist turned by a half turn is the same pose as the
            // one with theta4 near zero, which the arm can take.
            const float turn = (th[3] > 0.0f) ? MAT_PI : -MAT_PI;
            th[3] -= turn;
            th[4] = -th[4];
            th[5] -= turn;
        }
        wrap4(&th[3]);
        wrap6(&th[5]);
    } else {
        // Joints 4 and 6 turn about one axis: near theta5 = 0 the pose fixes
        // their sum, near +-pi their difference, by the same expression.
        const float ang = kfam::wrist_singular_angle(n, o, s1, c1);
        const bool c5_positive = wr.c5 > 0.0f;
        if (p.five_axis && !old) {
            // Without old joints all of the turn goes to the arm's joint 4.
            th[3] = 0.0f;
            th[5] = ang;
            wrap6(&th[5]);
        } else if (!old) {
            kfam::wrist_singular(ang, c5_positive, nullptr, nullptr, &th[3], &th[5]);
        } else if (p.singular_wrap6) {
            kfam::wrist_singular(ang, c5_positive, &old[3], &old[5], &th[3], &th[5]);
        } else {
            th[3] = old[3];
            th[5] = c5_positive ? ang - old[3] : ang + old[3];
        }
    }
    for (int i = 0; i < 6; ++i)
        th_out[i] = th[i];
    return 0;
}

int config_word(const TArmLink& l, const TElbow& e, const float* th)
{
    const float s2 = kmath::sin(th[1]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float r = l.l1 + l.l2 * s2 + e.len * s23 - e.d * c23;

    const bool behind = r < 0.0f;
    int word = behind ? CONF_REACH_BEHIND : 0;
    if ((th[2] < e.alpha) != behind)
        word |= CONF_ELBOW;
    if (th[4] < 0.0f)
        word |= CONF_WRIST_FLIP;
    return word;
}

int front_forward(const TParams& p, int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    to_internal(p, joint, th);
    forward(p, kfam::arm_of(cont_no, robot_no).link, th, mat);
    return 0;
}

namespace
{

// old: the internal old angles, zeros when jaold is null.
int solve_front(const TParams& p, const TMatArmData& arm, const TMatrix* t6, float* joint,
                const float* jaold, const float* old, int conf)
{
    float th[6];
    const int st = inverse(p, arm.link, kfam::limits_of(arm), t6, jaold ? old : nullptr, conf, th);
    if (st != 0)
        return st;
    const int back = to_joints(p, th, joint);
    // A five-axis arm's joint 5 is absolute and the chain's theta5 lies within
    // half a turn, so their sum can land a whole turn away from the pose's own
    // joint 5 (the chain's theta5 beyond a half turn).
    if (back == 0 && p.five_axis)
        kfam::wrap_joint(&joint[4], jaold ? &jaold[4] : nullptr, kfam::limits_of(arm), 4);
    return back;
}

}  // namespace

int front_inverse(const TParams& p, int cont_no, int robot_no, const TMatrix* t6, float* joint,
                  const float* jaold, int conf)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    to_internal(p, jaold, old);
    return solve_front(p, arm, t6, joint, jaold, old, conf);
}

int front_inverse_old_word(const TParams& p, int cont_no, int robot_no, const TMatrix* t6,
                           float* joint, const float* jaold)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    to_internal(p, jaold, old);
    const int conf = config_word(arm.link, elbow_of(p, arm.link), old);
    return solve_front(p, arm, t6, joint, jaold, old, conf);
}

int front_config(const TParams& p, const TArmLink& l, const float* joint)
{
    float th[6];
    to_internal(p, joint, th);
    return config_word(l, elbow_of(p, l), th);
}

}  // namespace articulated

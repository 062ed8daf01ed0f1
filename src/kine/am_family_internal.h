// What every arm family shares: the one accessor of a robot's binding, the
// sign map of joints 1, 3 and 5, the named tests of the configuration word,
// the wrap of a periodic joint, the shifted elbow cosine with its bound, and
// the singular split of a spherical wrist. A family's maths are free
// functions over its links, limits and internal angles; its exported solvers
// are thin adaptors that read the binding here and nowhere else.
#pragma once

#include <math.h>

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

namespace kfam
{

// The binding of one robot; cont_no and robot_no were checked by the frame.
inline const TMatArmData& arm_of(int cont_no, int robot_no)
{
    return MatArmData[cont_no][robot_no];
}

// The sign map of the families whose joints 1, 3 and 5 turn against the
// internal angles; a null input gives zeros.
inline void negate135(const float* joint, float* negjnt)
{
    for (int i = 0; i < 6; ++i)
        negjnt[i] = joint ? ((i % 2 == 0) ? -joint[i] : joint[i]) : 0.0f;
}

inline bool conf_reach_behind(int conf)
{
    return (conf & CONF_REACH_BEHIND) != 0;
}
inline bool conf_elbow(int conf)
{
    return (conf & CONF_ELBOW) != 0;
}
inline bool conf_wrist_flip(int conf)
{
    return (conf & CONF_WRIST_FLIP) != 0;
}

// A robot's joint limits as reported, in the caller's joint order.
struct TLimits {
    const float* hi;  // limitP
    const float* lo;  // limitM
};
inline TLimits limits_of(const TMatArmData& arm)
{
    return TLimits{arm.limitP, arm.limitM};
}

// A periodic joint: toward the old joint by whole turns, or, without old
// joints, into the reported limits of joint i.
inline void wrap_joint(float* th, const float* old_th, const TLimits& lim, int i)
{
    if (old_th)
        adjang(th, old_th);
    else
        angchk(th, lim.hi[i], lim.lo[i]);
}

// True when v[0..n-1] are all finite: a solver never reports a non-finite
// joint as a solution.
inline bool all_finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!isfinite(v[i]))
            return false;
    }
    return true;
}

// The elbow cosine d: refused (false) when |d| reaches the bound, which is
// compared in double so that a family whose bound is a double constant keeps
// it; a float bound converts exactly and decides as in float. Otherwise dd
// is d moved by shift away from zero, so that a stretched elbow does not sit
// on the edge of the arccosine.
inline bool elbow_cosine(float d, float shift, double bound, float* dd)
{
    if (static_cast<double>(kmath::fabs(d)) >= bound)
        return false;
    *dd = (d >= 0.0f) ? d + shift : d - shift;
    return true;
}

// The spherical wrist of an arm whose joint 1 (s1, c1) and joints 2 + 3
// (s23, c23) are solved, from the wrist-centre frame's columns n, o, a.
struct TWrist {
    float c5, s5;  // s5 signed by the wrist-flip bit
    float q2, q3;  // s5 times -sin theta4 and cos theta4
};
// Joint 5 and what joints 4 and 6 are read from.
inline float wrist_bend(const TVector& a, float s1, float c1, float s23, float c23, int conf,
                        TWrist* w)
{
    const float q1 = a.y * c1 - a.x * s1;
    w->c5 = a.z * c23 + s23 * q1;
    w->q2 = a.x * c1 + a.y * s1;
    w->q3 = c23 * q1 - a.z * s23;
    w->s5 = kmath::guarded_sqrt(w->q2 * w->q2 + w->q3 * w->q3);
    if (conf_wrist_flip(conf))
        w->s5 = -w->s5;
    return kmath::guarded_atan2(w->s5, w->c5);
}
// Joints 4 and 6 where |s5| is not small.
inline void wrist_turns(const TVector& n, const TVector& o, float s1, float c1, float s23,
                        float c23, const TWrist& w, float* th4, float* th6)
{
    const float s4 = -w.q2 / w.s5;
    const float c4 = w.q3 / w.s5;
    *th4 = kmath::guarded_atan2(s4, c4);
    *th6 = kmath::guarded_atan2(
        ((o.x * s1 - o.y * c1) * c23 + o.z * s23) * s4 - (o.x * c1 + o.y * s1) * c4,
        (n.x * c1 + n.y * s1) * c4 - ((n.x * s1 - n.y * c1) * c23 + n.z * s23) * s4);
}
// The angle that joints 4 and 6 share where joint 5 is singular (see
// wrist_singular).
inline float wrist_singular_angle(const TVector& n, const TVector& o, float s1, float c1)
{
    return kmath::guarded_atan2(-(o.x * c1 + o.y * s1), n.x * c1 + n.y * s1);
}

// Joints 4 and 6 of a spherical wrist whose joint 5 is singular. Near
// theta5 = 0 (c5 > 0) the pose fixes the sum theta4 + theta6 = ang; near
// theta5 = +-pi it fixes the difference theta6 - theta4 = ang. With old
// joints theta4 keeps the old joint 4 and theta6 is wrapped toward the old
// joint 6 (left as it is when old6 is null); without them the angle is split
// evenly.
inline void wrist_singular(float ang, bool c5_positive, const float* old4, const float* old6,
                           float* th4, float* th6)
{
    const float sign = c5_positive ? 1.0f : -1.0f;
    if (!old4) {
        *th4 = sign * 0.5f * ang;
        *th6 = 0.5f * ang;
        return;
    }
    *th4 = *old4;
    *th6 = ang - sign * *old4;
    if (old6)
        adjang(th6, old6);
}

}  // namespace kfam

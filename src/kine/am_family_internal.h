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

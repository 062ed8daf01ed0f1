// The arcsine-elbow template of the parallel-link arms (wix and its members
// qir and tuv, mab and MabX, yam with gop, vop and dovpara): the elbow angle
// comes from the arcsine of the upper-arm and forearm triangle, the wrist
// from the rotation left over. The families differ in how their angles are
// measured (wix-like: upper arm from the vertical, forearm below the
// horizontal; mab-like: upper arm from the horizontal, forearm from the
// downward vertical), whether joint 3 is absolute, how the configuration
// word turns joint 1 and picks the elbow, and whether the singular joint 6
// is wrapped. Those differences are the parameters below; each family's
// module holds its own flange rotation, thresholds and exported fronts.
#pragma once

#include <math.h>

#include "kine/am_family_internal.h"

namespace kasin
{

enum class Geometry {
    wix,  // upper arm from the vertical, forearm angle below the horizontal
    mab,  // upper arm from the horizontal, forearm angle from the downward vertical
};

// The arm in the plane of joint 1 (mm). lf is the forearm to the wrist
// centre; lo an offset of the wrist centre perpendicular to it (yam's l3).
struct TShape {
    float l0, l1, l2, lf, lo;
};

// Forward to the wrist-centre frame of internal angles th, whose forearm
// makes the absolute angle f; flange is the family's fixed last rotation.
inline void forward(Geometry g, const float* th, float f, const TShape& k, const TMatrix& flange,
                    TMatrix* mat)
{
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    const float s2 = kmath::sin(th[1]), c2 = kmath::cos(th[1]);
    const float s3 = kmath::sin(f), c3 = kmath::cos(f);
    const float s4 = kmath::sin(th[3]), c4 = kmath::cos(th[3]);
    const float s5 = kmath::sin(th[4]), c5 = kmath::cos(th[4]);
    const float s6 = kmath::sin(th[5]), c6 = kmath::cos(th[5]);

    TMatrix t = {};
    float w, z;
    if (g == Geometry::wix) {
        const float k1 = s1 * s3, k2 = s1 * c3, k3 = c1 * s3, k4 = c1 * c3;
        const float k5 = -k1 * c4 + c1 * s4, k6 = k3 * c4 + s1 * s4;
        t.o.x = -s6 * (c5 * k5 - k2 * s5) + (k1 * s4 + c1 * c4) * c6;
        t.o.y = -s6 * (c5 * k6 + k4 * s5) + (-k3 * s4 + s1 * c4) * c6;
        t.o.z = -s6 * (c3 * c4 * c5 - s3 * s5) - c3 * s4 * c6;
        t.a.x = -s5 * k5 - k2 * c5;
        t.a.y = -s5 * k6 + k4 * c5;
        t.a.z = -c3 * c4 * s5 - s3 * c5;
        w = k.l1 + k.l2 * s2 + k.lf * c3 + k.lo * s3;
        z = k.l0 + k.l2 * c2 - k.lf * s3 + k.lo * c3;
    } else {
        const float k1 = s1 * c3, k2 = s1 * s3, k3 = c1 * c3, k4 = c1 * s3;
        const float k5 = c1 * s4 - c4 * k1, k6 = s1 * s4 + c4 * k3;
        t.o.x = s6 * (c1 * c4 + s4 * k1) + (s5 * k2 + c5 * k5) * c6;
        t.o.y = s6 * (s1 * c4 - s4 * k3) + (-s5 * k4 + c5 * k6) * c6;
        t.o.z = s4 * s3 * s6 + (-s5 * c3 - c4 * c5 * s3) * c6;
        t.a.x = c5 * k2 - s5 * k5;
        t.a.y = -c5 * k4 - s5 * k6;
        t.a.z = -c5 * c3 + c4 * s5 * s3;
        w = k.l1 + k.l2 * c2 - k.lf * s3;
        z = k.l0 - k.l2 * s2 - k.lf * c3;
    }
    n_cross(&t.o, &t.a, &t.n);
    t.p.x = -s1 * w;
    t.p.y = c1 * w;
    t.p.z = z;
    n_mat_mul(&t, &flange, mat);
}

// The configuration word of a wix-like arm from its reach w, its elbow
// angle d and the d below which the elbow is the flipped one.
inline int word(float w, float d, float flipped_below, float th5)
{
    const bool behind = w < 0.0f;
    int conf = behind ? CONF_REACH_BEHIND : 0;
    if (behind != (d < flipped_below))
        conf |= CONF_ELBOW;
    if (th5 < 0.0f)
        conf |= CONF_WRIST_FLIP;
    return conf;
}

// How a member reads its word and reports its joints.
struct TRules {
    Geometry geometry;
    bool turn_behind;     // value 1 turns joint 1 by half a turn (mab never does)
    bool flip_xor;        // the elbow flips on exactly one of values 1, 2 (else value 2 alone)
    bool relative3;       // joint 3 is measured from the upper arm
    bool wrap_singular6;  // at a singular wrist joint 6 is wrapped toward the old joint 6
    float th5_min;        // |theta5| below which the wrist is singular
};

// The elbow triangle: S = (l2l2 + ll - r^2 - z^2) / den, the virtual
// forearm of length lf turned by alpha against the forearm line.
struct TElbow {
    float l0, l1, l2, l2l2;
    float ll, den, lf, alpha;
};

// The elbow of an arm whose forearm is l4 with no offset.
inline TElbow plain_elbow(const TArmLink& L)
{
    return TElbow{L.l0, L.l1, L.l2, L.l2l2, L.l4l4, L.dl2l4, L.l4, 0.0f};
}

// Internal angles th for the wrist-centre frame t (the family's flange
// rotation removed). old holds the previous joints in the internal
// convention, or is null; conf is the word the family decided on.
inline int solve(const TMatrix& t, const TElbow& e, const TRules& r, const kfam::TLimits& lim,
                 const float* old, int conf, float* th)
{
    const TVector& n = t.n;
    const TVector& o = t.o;
    const TVector& a = t.a;
    const float px = t.p.x, py = t.p.y;
    const float z = t.p.z - e.l0;
    const bool wix = r.geometry == Geometry::wix;
    auto wrap = [&](float* v, int i) { kfam::wrap_joint(v, old ? &old[i] : nullptr, lim, i); };

    th[0] = kmath::guarded_atan2(-px, py);
    if (r.turn_behind && kfam::conf_reach_behind(conf))
        th[0] -= MAT_PI;
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    wrap(&th[0], 0);

    const float rr = wix ? py * c1 - px * s1 - e.l1 : px * s1 - py * c1 + e.l1;
    const float S = (e.l2l2 + e.ll - rr * rr - z * z) / e.den;
    if (!(kmath::fabs(S) <= 1.0f))  // also a NaN of a degenerate arm
        return MIVO_E_NOSOLUTION;
    float phi = kmath::guarded_asin(S);
    const bool flip = r.flip_xor ? kfam::conf_reach_behind(conf) != kfam::conf_elbow(conf)
                                 : kfam::conf_elbow(conf);
    if (flip)
        phi = -MAT_PI - phi;

    const float sp = kmath::sin(phi), cp = kmath::cos(phi);
    float f;
    if (wix) {
        const float A = e.l2 - e.lf * sp, B = e.lf * cp;
        th[1] = kmath::guarded_atan2(rr * A - z * B, rr * B + z * A);
    } else {
        const float A = e.lf * sp - e.l2, B = e.lf * cp;
        th[1] = kmath::guarded_atan2(rr * B + z * A, rr * A - z * B);
    }
    if (r.relative3) {
        th[2] = phi;
        f = th[1] + th[2];
    } else {
        th[2] = th[1] + phi + e.alpha;
        f = th[2];
    }
    const float s3 = kmath::sin(f), c3 = kmath::cos(f);

    float c5 =
        wix ? -a.x * s1 * c3 + a.y * c1 * c3 - a.z * s3 : a.x * s1 * s3 - a.y * c1 * s3 - a.z * c3;
    float s5;
    const float q = 1.0f - c5 * c5;
    if (q < 0.0f) {
        // Rounding past either end: the wrist is straight or bent by a half
        // turn, not the other one.
        s5 = 0.0f;
        c5 = (c5 > 0.0f) ? 1.0f : -1.0f;
    } else {
        s5 = kmath::guarded_sqrt(q);
    }
    if (kfam::conf_wrist_flip(conf))
        s5 = -s5;
    th[4] = kmath::guarded_atan2(s5, c5);

    const float bend = kmath::fabs(th[4]);
    if (bend < r.th5_min || MAT_PI - bend < r.th5_min) {
        // Joints 4 and 6 turn about one axis: near theta5 = 0 the pose fixes
        // their sum, near +-pi their difference, by the same expression.
        const float ang = wix ? kmath::guarded_atan2(c1 * n.x + s1 * n.y, c1 * o.x + s1 * o.y)
                              : kmath::guarded_atan2(c1 * o.x + s1 * o.y, -c1 * n.x - s1 * n.y);
        kfam::wrist_singular(ang, c5 > 0.0f, old ? &old[3] : nullptr,
                             old && r.wrap_singular6 ? &old[5] : nullptr, &th[3], &th[5]);
    } else {
        const float k = 1.0f / s5;
        if (wix) {
            th[3] = kmath::guarded_atan2((-c1 * a.x - s1 * a.y) * k,
                                         ((s1 * a.x - c1 * a.y) * s3 - c3 * a.z) * k);
            wrap(&th[3], 3);
            th[5] = kmath::guarded_atan2((-s1 * c3 * o.x + c1 * c3 * o.y - s3 * o.z) * (-k),
                                         (-s1 * c3 * n.x + c1 * c3 * n.y - s3 * n.z) * k);
        } else {
            th[3] = kmath::guarded_atan2((-c1 * a.x - s1 * a.y) * k,
                                         ((s1 * a.x - c1 * a.y) * c3 + s3 * a.z) * k);
            wrap(&th[3], 3);
            th[5] = kmath::guarded_atan2((s1 * s3 * n.x - c1 * s3 * n.y - c3 * n.z) * k,
                                         (s1 * s3 * o.x - c1 * s3 * o.y - c3 * o.z) * k);
        }
        wrap(&th[5], 5);
    }
    return kfam::all_finite(th, 6) ? 0 : MIVO_E_NOSOLUTION;
}

// The caller's joints for the flange pose mat of an arm whose flange is
// turned by the fixed rotation whose inverse is zrot_inv: the rotation taken
// off, the template solved, the internal angles mapped back. old and conf as
// for solve; joint is written only on success.
inline int solve_joints(const TMatrix* mat, const TMatrix& zrot_inv, const TElbow& e,
                        const TRules& r, const kfam::TLimits& lim, const float* old, int conf,
                        float* joint)
{
    TMatrix t;
    n_mat_mul(mat, &zrot_inv, &t);
    float th[6];
    const int st = solve(t, e, r, lim, old, conf, th);
    if (st != 0)
        return st;
    kfam::negate135(th, joint);
    return 0;
}

}  // namespace kasin

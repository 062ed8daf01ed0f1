// The core of the parallelogram arms (wix and its members qir and tuv, mab
// and MabX, yam with gop, vop and dovpara; oku takes its forward and word):
// the elbow angle comes from the arcsine of the upper-arm and forearm
// triangle, the wrist from the rotation left over. The families differ in
// how their angles are measured (wix-like: upper arm from the vertical,
// forearm below the horizontal; mab-like: upper arm from the horizontal,
// forearm from the downward vertical), whether joint 3 is absolute, how the
// configuration word turns joint 1 and picks the elbow, and whether the
// singular joint 6 is wrapped. Those differences are the parameters below;
// each family's module holds its own flange rotation, thresholds and
// exported fronts. The inverse is am_parallelogram.cpp's; the forward and
// the word stay inline here, where each front's constant geometry folds away
// the other branch (out of line the forwards measured 3 to 5 per cent
// slower).
#pragma once

#include <math.h>

#include "kine/am_family_internal.h"

namespace parallelogram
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

// The shape of an arm whose forearm to the wrist centre is l4, with no
// offset; a family changes the fields that differ by name.
inline TShape shape_of(const TArmLink& L)
{
    TShape k;
    k.l0 = L.l0;
    k.l1 = L.l1;
    k.l2 = L.l2;
    k.lf = L.l4;
    k.lo = 0.0f;
    return k;
}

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
// A member starts from these values (wix's) and names what it changes.
struct TRules {
    Geometry geometry = Geometry::wix;
    bool turn_behind = true;  // value 1 turns joint 1 by half a turn (mab never does)
    bool flip_xor = true;     // the elbow flips on exactly one of values 1, 2 (else value 2 alone)
    bool relative3 = false;   // joint 3 is measured from the upper arm
    bool wrap_singular6 = true;  // at a singular wrist joint 6 is wrapped toward the old joint 6
    float th5_min = 0.0f;        // |theta5| below which the wrist is singular
};

// The elbow triangle: S = (l2l2 + ll - r^2 - z^2) / den, the virtual
// forearm of length lf turned by alpha against the forearm line.
struct TElbow {
    float l0, l1, l2, l2l2;
    float ll, den, lf, alpha;
};

// The elbow of an arm whose forearm is l4 with no offset; a family changes
// the fields that differ by name.
inline TElbow plain_elbow(const TArmLink& L)
{
    TElbow e;
    e.l0 = L.l0;
    e.l1 = L.l1;
    e.l2 = L.l2;
    e.l2l2 = L.l2l2;
    e.ll = L.l4l4;
    e.den = L.dl2l4;
    e.lf = L.l4;
    e.alpha = 0.0f;
    return e;
}

// Internal angles th for the wrist-centre frame t (the family's flange
// rotation removed). old holds the previous joints in the internal
// convention, or is null; conf is the word the family decided on.
int solve(const TMatrix& t, const TElbow& e, const TRules& r, const kfam::TLimits& lim,
          const float* old, int conf, float* th);

// The caller's joints for the flange pose mat of an arm whose flange is
// turned by the fixed rotation whose inverse is zrot_inv: the rotation taken
// off, the template solved, the internal angles mapped back. old and conf as
// for solve; joint is written only on success.
int solve_joints(const TMatrix* mat, const TMatrix& zrot_inv, const TElbow& e, const TRules& r,
                 const kfam::TLimits& lim, const float* old, int conf, float* joint);

}  // namespace parallelogram

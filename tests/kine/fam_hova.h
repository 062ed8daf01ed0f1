// An independent model of the hova arm for the tests, in double: the arm as a
// chain of elementary rotations and translations, and the wrist linkage built
// as a spatial tetrahedron that is closed numerically, not through the area
// formulas the solver uses.
#pragma once

#include <math.h>

#include "kine/chain.h"
#include "kine/family_table.h"

namespace famhova
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::ry;
using kchain::rz;
using kchain::tr;

const char* const kModel = "HOVA001";

struct V3 {
    double x, y, z;
};
inline double dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(const V3& a, const V3& b)
{
    return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 minus_along(const V3& v, const V3& u)  // v without its part along the unit u
{
    const double k = dot(v, u);
    return V3{v.x - k * u.x, v.y - k * u.y, v.z - k * u.z};
}

// The linkage: rigid triangles OAB and OCB, right-angled at B, with the
// angles AOB = 50 and COB = 80 degrees at O, hinged along OB. Only the
// directions from O matter. Given the dihedral angle along OA between the
// planes OAB and OAC, find the angle AOC at which B closes on both
// triangles, and the dihedral angle along OC between OCA and OCB.
struct Closure {
    double aoc, heb;
};

inline Closure close_linkage(double hdb)
{
    const double aob = 50 * kPi / 180, cob = 80 * kPi / 180;
    // OA along x, the plane OAC the xy plane, B turned hdb out of it about OA.
    const V3 a = {1, 0, 0};
    const V3 b = {cos(aob), sin(aob) * cos(hdb), sin(aob) * sin(hdb)};
    auto c_at = [](double r) { return V3{cos(r), sin(r), 0}; };
    // The angle BOC falls through COB exactly once as AOC opens from 0 to pi.
    double lo = 0, hi = kPi;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (dot(b, c_at(mid)) > cos(cob))
            lo = mid;
        else
            hi = mid;
    }
    Closure k;
    k.aoc = 0.5 * (lo + hi);
    const V3 c = c_at(k.aoc);
    const V3 pa = minus_along(a, c), pb = minus_along(b, c);
    k.heb = atan2(dot(cross(pb, pa), c), dot(pa, pb));
    return k;
}

// At zero drives the linkage stands with AOC a right angle.
inline double hdb_at_zero()
{
    return acos(cos(80 * kPi / 180) / sin(50 * kPi / 180));
}

// The wrist rotation for the drive angles: half the drives' difference tilts
// about y, half their sum closes the dihedral along OA, the angle AOC off
// square tilts about x, and the roll is the third drive less the linkage's
// own roll offset.
inline H wrist_chain(double jt3, double jt4, double jt5)
{
    const Closure k = close_linkage(hdb_at_zero() - 0.5 * (jt3 + jt4));
    const double heb0 = close_linkage(hdb_at_zero()).heb;
    return mul(mul(ry(0.5 * (jt4 - jt3)), rx(kPi / 2 - k.aoc)), rz(k.heb - heb0 - jt5));
}

const double kCoupling = 0.68;  // of the elbow sum into the wrist drives

// What jatot6 gives: the wrist frame, without lt. The links are built in;
// link6 is not read.
inline H chain(const float*, const float* j)
{
    const double d = static_cast<double>(j[1]) + j[2];
    H t = rz(j[0]);
    t = mul(t, tr(0, -165, 0));  // the arm plane beside the joint-1 axis
    t = mul(t, ry(j[1]));        // the upper arm, lifted from the horizontal
    t = mul(t, tr(-410, 0, 0));
    t = mul(t, ry(-d));  // the forearm at its absolute angle j[2]
    t = mul(t, tr(0, 0, -410));
    t = mul(t, ry(-kPi / 2));  // the wrist base across the forearm
    return mul(t, wrist_chain(j[3] - kCoupling * d, j[4] + kCoupling * d, j[5]));
}

// The dihedral angle along OA of the caller's joints.
inline double hdb_of(const float* j)
{
    return hdb_at_zero() - 0.5 * (static_cast<double>(j[3]) + j[4]);
}

// Away from the bands where the inverse is ill-conditioned or takes another
// branch: the wrist point near or behind the joint-1 axis, the elbow sum near
// a quarter turn (stretched or folded arm), and the linkage's dihedral near a
// right angle, where the two closures meet.
inline bool usable(const float*, const float* j)
{
    const double R = 410 * cos(j[1]) - 410 * sin(j[2]);
    const double e = static_cast<double>(j[1]) + j[2];
    return R >= 30 && fabs(e) <= kPi / 2 - 0.1 && fabs(hdb_of(j) - kPi / 2) >= 0.05;
}

}  // namespace famhova

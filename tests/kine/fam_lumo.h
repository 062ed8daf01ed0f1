// lumo's word and bands for the family suite, and the arm as an independent
// chain: rotations about unit axes and translations in double, from the
// geometry, not from the solver's products of elementary rotations.
#pragma once

#include <math.h>

#include "kine/am_lumo_internal.h"
#include "kine/family_table.h"

namespace famlumo
{

using kchain::H;
using kchain::rot;

// What the forward solver returns: the flange without lt. Joints 2 and 3 turn
// about (0, 1, 1)/sqrt 2, joints 4 and 6 about (0, -1, 1)/sqrt 2, joints 1, 5
// and 7 about z; l0 .. l4 run along the local z axis after joint 1, 2, 3, 5
// and 7.
inline H chain(const float* link6, const float* j)
{
    using kchain::mul;
    using kchain::tr;
    const double k = sqrt(0.5);
    H t = mul(tr(0, 0, link6[0]), kchain::rz(j[0]));
    t = mul(mul(t, rot(0, k, k, j[1])), tr(0, 0, link6[1]));
    t = mul(mul(t, rot(0, k, k, j[2])), tr(0, 0, link6[2]));
    t = mul(mul(t, rot(0, -k, k, j[3])), kchain::rz(j[4]));
    t = mul(mul(t, tr(0, 0, link6[3])), rot(0, -k, k, j[5]));
    return mul(mul(t, kchain::rz(j[6])), tr(0, 0, link6[4]));
}

// Link values (l0 .. l4, lt) of a robot of this family.
const float kLink6[6] = {310, 230, 250, 270, 110, 100};

// Joints of the round trip: joint 4 and the wrist clear of their singular
// values, and the approach axis clear of vertical (where the forward snaps).
inline bool usable(const float* link6, const float* j)
{
    const H h = chain(link6, j);
    return fabs(j[3]) > 0.05 && fabs(sin(j[5])) > 0.05 &&
           fabs(h.m[2][2]) < cos(0.1 * kchain::kPi / 180);
}

// The word that selects the solution j: 4 for joint 4 negative, 1 for sin q6
// negative, and 2 when joint 2 lies on the other side of the direction from
// joint 2 to the elbow-wrist plane's point (the wrist centre seen in joint
// 1's frame, in the coordinates of the tilted joint-2 axis).
inline int word_of(const float* link6, const float* j)
{
    float upto[7] = {j[0], j[1], j[2], j[3], j[4], j[5], j[6]};
    const H h = chain(link6, upto);
    const double wx = h.m[0][3] - link6[4] * h.m[0][2], wy = h.m[1][3] - link6[4] * h.m[1][2];
    const double wz = h.m[2][3] - link6[4] * h.m[2][2] - link6[0];
    const double vx = cos(j[0]) * wx + sin(j[0]) * wy, vy = -sin(j[0]) * wx + cos(j[0]) * wy;
    const double beta = atan2(-sqrt(2.0) * vx, vy - wz);
    const bool other_elbow = kchain::angle_diff(j[1], beta) < 0;
    return (j[3] < 0 ? 4 : 0) + (other_elbow ? 2 : 0) + (sin(j[5]) < 0 ? 1 : 0);
}

inline int row_word(const float* j)
{
    return word_of(kLink6, j);
}

}  // namespace famlumo

namespace famtab
{

const float kLumoLo = -2.8f, kLumoHi = 2.8f;

}  // namespace famtab

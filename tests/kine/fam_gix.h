// The family suite's chains and bands for the horizontal arms gix (SCARA, tool down)
// and dax (planar two-link arm, fixed tool).
#pragma once

#include "kine/am_gix_internal.h"
#include "kine/family_table.h"

namespace famtab
{
namespace scara
{

using kchain::H;
using kchain::kDeg;
using kchain::mul;
using kchain::rz;
using kchain::tr;

// Arms l1 and l3 about vertical axes from a base shifted by (0, by, bz),
// joint 3 lowering the tool point, joint 4 turning the downward tool.
inline H gix_on(double by, double bz, const float* l, const float* j)
{
    H t = mul(tr(0, by, bz), rz(j[0]));
    t = mul(t, tr(0, l[1], 0));
    t = mul(t, rz(j[1]));
    t = mul(t, tr(0, l[3], j[2]));
    return mul(mul(t, rz(j[3])), kchain::rx(kchain::kPi));
}

inline H gix(const float* l, const float* j)
{
    return gix_on(0, 0, l, j);
}

// The fourth offset model: base 38.8 mm along y, tool point 258 + 18.2 mm up.
inline H gix_offset4(const float* l, const float* j)
{
    return gix_on(38.8, 276.2, l, j);
}

// Joint 1 measured from +y toward +x, joint 2 likewise from the first arm.
inline H dax(const float* l, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, l[2], 0));
    t = mul(t, rz(-j[1]));
    t = mul(t, tr(0, l[4], 0));
    return tr(t.m[0][3], t.m[1][3], j[2]);
}

// Away from the stretched and the folded elbow.
inline bool bent(const float*, const float* j)
{
    return fabs(sin(j[1])) >= 0.1;
}

const float kTurn = 165 * kDeg;

}  // namespace scara

}  // namespace famtab

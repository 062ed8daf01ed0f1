// The dov arm as an independent chain (see chain.h).
#pragma once

#include "kine/chain.h"

namespace dovchain
{

using kchain::angle_diff;
using kchain::H;
using kchain::ident;
using kchain::kDeg;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;
#ifndef CHAIN_NO_GTEST
using kchain::expect_matrix_near;
#endif

struct Links {
    float l0, l1, l2, l3, l4;
};

// Joint 1 turns about -z, the shoulder sits l1 out and l0 up, joints 2 and 3
// turn about -x and +x, the forearm has the offset l3 and runs l4 along the
// wrist axis, and the wrist is z-x-z.
inline H chain(const Links& k, const float* j)
{
    H t = rz(-j[0]);
    t = mul(t, tr(0, k.l1, k.l0));
    t = mul(t, rx(-j[1]));
    t = mul(t, tr(0, 0, k.l2));
    t = mul(t, rx(j[2] - kPi / 2));
    t = mul(t, tr(0, -k.l3, k.l4));
    t = mul(t, rz(j[3]));
    t = mul(t, rx(j[4]));
    t = mul(t, rz(j[5]));
    return t;
}

// The flange: lt further along the wrist axis.
inline H chain(const Links& k, float lt, const float* j)
{
    return mul(chain(k, j), tr(0, 0, lt));
}

// The same chain over the six link values as reported (l0..l4, lt unused).
inline H chain6(const float* link, const float* j)
{
    return chain(Links{link[0], link[1], link[2], link[3], link[4]}, j);
}

// Joints clear of the wrist singularity (sin JT5 small), the stretched or
// folded elbow, and the wrist centre on the joint-1 axis; there the inverse
// is well conditioned and a round trip agrees to float rounding.
inline bool well_conditioned(const Links& k, const float* j)
{
    const double alpha = atan2(k.l3, k.l4);
    const double th23 = j[1] + kPi / 2 - j[2];
    const double reach = k.l1 + k.l2 * sin(j[1]) + k.l4 * sin(th23) - k.l3 * cos(th23);
    return fabs(sin(j[4])) >= 0.05 && fabs(sin(kPi / 2 - j[2] - alpha)) >= 0.1 && fabs(reach) >= 50;
}

inline bool usable6(const float* link, const float* j)
{
    return well_conditioned(Links{link[0], link[1], link[2], link[3], link[4]}, j);
}

}  // namespace dovchain

// The independent chains and bands of the vop and dovpara families for the
// family suite: wix's arm with l3 as the forearm and the shoulder
// moved by the model's hand offsets.
#pragma once

#include <math.h>

#include "kine/fam_wix.h"
#include "kine/family_table.h"

namespace fam_vop
{

using kchain::H;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// The shoulder raised by dz and moved out by dy (the hand offsets, mm).
inline H chain_para(const float* k, const float* j, double dz, double dy)
{
    H t = mul(rz(-j[0]), tr(0, k[1] + dy, k[0] + dz));
    t = mul(mul(mul(t, rx(-j[1])), tr(0, 0, k[2])), rx(j[1]));
    t = mul(mul(t, rx(j[2])), tr(0, k[3], 0));
    return mul(t, fam_wix::wrist(j));
}

inline H chain_vop_plain(const float* k, const float* j)
{
    return chain_para(k, j, 0, 0);
}
inline H chain_vop_hand(const float* k, const float* j)
{
    return chain_para(k, j, 130, 150);
}
inline H chain_dovpara(const float* k, const float* j)
{
    return chain_para(k, j, 270, 185);
}

inline bool usable(const float* k, const float* j, double dy)
{
    const double th2 = j[1], th3 = -j[2];
    return fam_wix::usable_elbow(th3 - th2, k[1] + dy + k[2] * sin(th2) + k[3] * cos(th3), -j[4]);
}
inline bool usable_vop_plain(const float* k, const float* j)
{
    return usable(k, j, 0);
}
inline bool usable_vop_hand(const float* k, const float* j)
{
    return usable(k, j, 150);
}
inline bool usable_dovpara(const float* k, const float* j)
{
    return usable(k, j, 185);
}

}  // namespace fam_vop

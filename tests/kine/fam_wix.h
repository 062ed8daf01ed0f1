// Rows of the wix family and its members qir and tuv for the family suite,
// with their independent chains.
#pragma once

#include <math.h>

#include "kine/family_table.h"

namespace fam_wix
{

using kchain::H;
using kchain::kPi;
using kchain::mul;
using kchain::rx;
using kchain::rz;
using kchain::tr;

// The spherical wrist at the end of the forearm, its axis along the forearm.
inline H wrist(const float* j)
{
    return mul(mul(mul(rx(-kPi / 2), rz(j[3])), rx(j[4])), rz(j[5]));
}

// Joint 1 about -z, the shoulder l1 out and l0 up, the upper arm l2 turned
// by joint 2 about -x; the parallel link gives the forearm its own angle
// (joint 3 about +x against the horizontal), so joint 2 is undone first.
inline H chain_wix(const float* k, const float* j)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(mul(t, rx(-j[1])), tr(0, 0, k[2])), rx(j[1]));
    t = mul(mul(t, rx(j[2])), tr(0, k[4], 0));
    return mul(t, wrist(j));
}

// Joint 3 turns the forearm against the upper arm; its end lies l4 along
// it and across it by across (oku's l3).
inline H chain_relative(const float* k, const float* j, double across)
{
    H t = mul(rz(-j[0]), tr(0, k[1], k[0]));
    t = mul(mul(t, rx(-j[1])), tr(0, 0, k[2]));
    t = mul(mul(t, rx(j[2])), tr(0, k[4], across));
    return mul(t, wrist(j));
}

// tuv: no offset across the forearm.
inline H chain_tuv(const float* k, const float* j)
{
    return chain_relative(k, j, 0);
}

// Internal angles: theta = (-J1, J2, -J3, J4, -J5, J6). The elbow angle d of
// the arcsine lies in (-3pi/2, pi/2); away from its stretched and folded
// ends, from a wrist centre on the joint-1 axis and from sin theta5 = 0.
inline bool usable_elbow(double d, double reach, double th5)
{
    return d > -1.5 * kPi + 0.1 && d < kPi / 2 - 0.1 && fabs(cos(d)) >= 0.1 && fabs(reach) >= 50 &&
           fabs(sin(th5)) >= 0.05;
}

inline bool usable_wix(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return usable_elbow(th3 - th2, k[1] + k[2] * sin(th2) + k[4] * cos(th3), -j[4]);
}

inline bool usable_tuv(const float* k, const float* j)
{
    const double th2 = j[1], th3 = -j[2];
    return usable_elbow(th3, k[1] + k[2] * sin(th2) + k[4] * cos(th2 + th3), -j[4]);
}

// A row of the arcsine families: six axes in one box (joint 6 held at 0
// for a five-axis robot) and the tolerances of a closed form whose elbow
// carries no bias.
constexpr famtab::TFamilyCase asin_row(const char* family, const char* model, float l0, float l1,
                                       float l2, float l3, float l4, float lt,
                                       kchain::H (*chain)(const float*, const float*),
                                       famtab::TWay way, bool (*usable)(const float*, const float*),
                                       void (*prepare)(TMatArmData&) = nullptr,
                                       bool five_axis = false,
                                       double (*bend_of)(const float*) = nullptr)
{
    const float j6 = five_axis ? 0.0f : 3.0f;
    return {family,
            model,
            {l0, l1, l2, l3, l4, lt},
            {-3, -1.5f, -2, -3, -3, -j6, 0},
            {3, 1.5f, 2, 3, 3, j6, 0},
            6,
            chain,
            way,
            nullptr,
            usable,
            prepare,
            2e-5,
            2e-2,
            2e-3,
            false,
            200,
            20,
            false,
            0,
            4,
            bend_of};
}

}  // namespace fam_wix

namespace famtab
{

inline constexpr TFamilyCase kWixRows[] = {
    fam_wix::asin_row("wix", "WIX001", 450, 150, 600, 0, 650, 100, fam_wix::chain_wix,
                      kOldJointsWord, fam_wix::usable_wix),
    fam_wix::asin_row("qir", "QIR001", 500, 0, 700, 0, 800, 0, fam_wix::chain_wix, kOldJointsWord,
                      fam_wix::usable_wix),
    fam_wix::asin_row("tuv", "TUV001", 400, 100, 560, 0, 620, 80, fam_wix::chain_tuv,
                      kOldJointsWord, fam_wix::usable_tuv),
};

}  // namespace famtab

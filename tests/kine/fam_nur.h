// The painting arms' rows of the family suite: nur, yat and rul3R (one
// iterative core, one geometry) and rulBBR.
#pragma once

#include <initializer_list>

#include "kine/family_table.h"
#include "kine/paint_chain.h"

namespace famtab
{

const float kPaintLink[6] = {250, 150, 1100, 150, 1200, 120};

// An 18-float joint vector of the painting tests: the degrees given, zeros after.
inline void paint_joints(float* j, std::initializer_list<float> deg)
{
    for (int k = 0; k < 18; ++k)
        j[k] = 0.0f;
    int k = 0;
    for (float d : deg)
        j[k++] = d * kchain::kDeg;
}

// "RULBBR001" stands 130 mm aside in the bbr_l5 table.
inline kchain::H bbr_plus130(const float* link, const float* j)
{
    return paintchain::bbr(130.0, link, j);
}

// The painting arms share links, sampling box and tolerances.
inline TFamilyCase paint_row(const char* family, const char* model,
                             kchain::H (*chain)(const float*, const float*),
                             bool (*usable)(const float*, const float*))
{
    const float d = kchain::kDeg;
    return TFamilyCase{
        family,
        model,
        {kPaintLink[0], kPaintLink[1], kPaintLink[2], kPaintLink[3], kPaintLink[4], kPaintLink[5]},
        {-170 * d, -70 * d, -75 * d, -170 * d, -170 * d, -170 * d, 0},
        {170 * d, 70 * d, 170 * d, 170 * d, 170 * d, 170 * d, 0},
        6,
        chain,
        kCallerWord,
        nullptr,
        usable,
        nullptr,
        2e-5,
        5e-2,
        2e-3,
        false,
        300,
        40,
        false,
        0};
}

inline const TFamilyCase kNurRows[] = {
    paint_row("nur", "NUR001", paintchain::nur, paintchain::usable_nur),
    paint_row("yat", "YAT001", paintchain::nur, paintchain::usable_nur),
    paint_row("rul3R", "RUL3R001", paintchain::nur, paintchain::usable_nur),
    paint_row("rulBBR", "RULBBR001", bbr_plus130, paintchain::usable_bbr),
};

}  // namespace famtab

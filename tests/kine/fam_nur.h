// The painting arms' links and chains for the family suite: nur, yat and
// rul3R (one iterative core, one geometry) and rulBBR.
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

}  // namespace famtab

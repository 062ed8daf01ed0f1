// Binding helpers of the arcsine families' own tests: a robot of a model
// bound with chosen links, as the binding would bind it.
#pragma once

#include "kine/family_table.h"

namespace asinsuite
{

// Robot 0 of controller 0 bound to model with the given links and limits of
// +-lim on every joint.
inline TMatArmData& bind_model(const char* model, const float* link6, float lim = 3.1f)
{
    famtab::TFamilyCase c = {};
    c.family = model;
    c.model = model;
    c.axes = 6;
    for (int i = 0; i < 6; ++i) {
        c.link[i] = link6[i];
        c.lo[i] = -lim;
        c.hi[i] = lim;
    }
    EXPECT_TRUE(famtab::bind(c)) << model;
    return MatArmData[0][0];
}

}  // namespace asinsuite

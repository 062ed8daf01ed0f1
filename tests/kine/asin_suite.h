// Helpers of the arcsine families' own tests: a robot of a model bound with
// chosen links, as the binding would bind it, and the check that joints
// reach a pose through the bound forward.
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

// The bound robot's forward of joints j.
inline TMatrix pose_of(const float* j)
{
    TMatrix m = {};
    EXPECT_EQ(MatArmData[0][0].fp_jatot6(0, 0, j, &m), 0);
    return m;
}

// The bound forward of j against want, column by column.
inline void expect_reaches(const TMatrix& want, const float* j, double rot_tol = 1e-4,
                           double pos_tol = 1e-2)
{
    const TMatrix got = pose_of(j);
    const TVector* a[4] = {&got.n, &got.o, &got.a, &got.p};
    const TVector* b[4] = {&want.n, &want.o, &want.a, &want.p};
    for (int c = 0; c < 4; ++c) {
        const double tol = c < 3 ? rot_tol : pos_tol;
        EXPECT_NEAR(a[c]->x, b[c]->x, tol) << "column " << c;
        EXPECT_NEAR(a[c]->y, b[c]->y, tol) << "column " << c;
        EXPECT_NEAR(a[c]->z, b[c]->z, tol) << "column " << c;
    }
}

}  // namespace asinsuite

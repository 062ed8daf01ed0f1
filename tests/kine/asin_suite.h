// Runs family rows of the shape of tests/kine/family_table.h directly: the
// forward against the row's chain at random joints, and the round trip
// XyzoatToJoint2(JointToXyzoat(J), old = J, word) back to J. The arcsine
// families' own test files use it for their rows.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <random>

#include "kine/family_table.h"
#include "kine/kineapi_internal.h"

namespace asinsuite
{

inline int row_of(const char* model)
{
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS && MatRobotTable[k].name[0]; ++k)
        if (strncmp(model, MatRobotTable[k].name, strlen(MatRobotTable[k].name)) == 0)
            return k;
    return -1;
}

// Robot 0 of controller 0 bound to the row's model, as the binding would.
inline TMatArmData& bind(const famtab::FamilyCase& c)
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    const int k = row_of(c.model);
    EXPECT_GE(k, 0) << c.model;
    if (k < 0)
        return arm;
    arm.code = k + 1;
    memcpy(arm.name, c.model, strnlen(c.model, MAT_NAME_LEN));
    mat_copy_solvers(arm, MatRobotTable[k]);
    arm_link_from(c.link, &arm.link);
    for (int i = 0; i < 6; ++i) {
        arm.limitM[i] = c.lo[i];
        arm.limitP[i] = c.hi[i];
    }
    if (c.prepare)
        c.prepare(arm);
    return arm;
}

// Robot 0 of controller 0 bound to model with the given links and limits of
// +-lim on every joint.
inline TMatArmData& bind_model(const char* model, const float* link6, float lim = 3.1f)
{
    famtab::FamilyCase c = {};
    c.family = model;
    c.model = model;
    for (int i = 0; i < 6; ++i) {
        c.link[i] = link6[i];
        c.lo[i] = -lim;
        c.hi[i] = lim;
    }
    return bind(c);
}

inline int samples(const famtab::FamilyCase& c)
{
#if defined(__arm__)
    return c.samples_armel;
#else
    return c.samples_i686;
#endif
}

// Random joints inside the box and away from the row's bands.
struct Sampler {
    const famtab::FamilyCase& c;
    std::mt19937 rng;
    explicit Sampler(const famtab::FamilyCase& fc)
        : c(fc), rng(static_cast<unsigned>(strlen(fc.model) * 7919u + fc.model[0]))
    {
    }
    void next(float* j)
    {
        for (int tries = 0; tries < 100000; ++tries) {
            for (int i = 0; i < 18; ++i)
                j[i] = 0.0f;
            for (int i = 0; i < 6; ++i)
                j[i] = std::uniform_real_distribution<float>(c.lo[i], c.hi[i])(rng);
            if (!c.usable || c.usable(c.link, j))
                return;
        }
        ADD_FAILURE() << c.family << ": no usable joints in the box";
    }
};

inline void forward_matches_chain(const famtab::FamilyCase& c)
{
    SCOPED_TRACE(c.family);
    TMatArmData& arm = bind(c);
    Sampler s(c);
    for (int n = 0; n < samples(c); ++n) {
        float j[18];
        s.next(j);
        TMatrix m = {};
        ASSERT_EQ(arm.fp_jatot6(0, 0, j, &m), 0);
        chain::expect_matrix_near(m, c.chain(c.link, j), c.rot_tol, c.pos_tol);
        if (::testing::Test::HasFailure())
            return;
    }
}

inline void round_trip(const famtab::FamilyCase& c)
{
    SCOPED_TRACE(c.family);
    bind(c);
    Sampler s(c);
    for (int n = 0; n < samples(c); ++n) {
        float j[18];
        s.next(j);
        float xyz[6];
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
        int word = 0;
        if (c.word) {
            word = c.word(j);
        } else if (c.way == famtab::ConfWay::caller || c.way == famtab::ConfWay::old_joints) {
            ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        }
        float back[18] = {};
        ASSERT_EQ(XyzoatToJoint2(0, 0, xyz, back, j, word), 0)
            << "joints " << j[0] << " " << j[1] << " " << j[2] << " " << j[3] << " " << j[4] << " "
            << j[5];
        if (!c.compare_pose) {
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(back[i], j[i], c.joint_tol) << "joint " << i + 1 << " of sample " << n;
        }
        TMatrix m = {};
        ASSERT_EQ(jatotl(0, 0, back, &m), 0);
        chain::expect_matrix_near(m, chain::mul(c.chain(c.link, j), chain::tr(0, 0, c.link[5])),
                                  c.rot_tol * 10, c.pos_tol * 10);
        if (c.way == famtab::ConfWay::old_joints) {
            // The caller's word has no effect.
            float other[18] = {};
            ASSERT_EQ(XyzoatToJoint2(0, 0, xyz, other, j, word ^ 7), 0);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(other[i], back[i]) << "joint " << i + 1;
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace asinsuite

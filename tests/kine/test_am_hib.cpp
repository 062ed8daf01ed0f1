// What is special about the hib solvers: the zero joints with a level
// forearm, the caller's word choosing the branch, and an elbow cosine that
// is not moved, so that the exactly stretched arm is out of reach where zeb
// and jiv take it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kine/am_hib_internal.h"
#include "kine/family_rows.h"

namespace
{

using famtab::TFamilyCase;
using kchain::angle_diff;

const float kStretched[6] = {0, 0, 1000, 0, 1000, 0};

// The distance straight out along y at which these families compute the
// elbow cosine d of the stretched links, searched from 2000 mm toward `to`.
float distance_of(float d, float to)
{
    float r = 2000.0f;
    for (int i = 0; i < 100000; ++i) {
        volatile float rr = r * r;
        volatile float got = (rr - 1e6f - 1e6f) / (2000.0f * 1000.0f);
        if (got == d)
            return r;
        r = nextafterf(r, to);
    }
    return 0.0f;
}

}  // namespace

TEST(HibForward, ZeroJointsHoldTheForearmLevel)
{
    const TFamilyCase& fc = famtab::kRowsHib[0];
    ASSERT_TRUE(famtab::bind(fc));
    const float l0 = fc.link[0], l1 = fc.link[1], l2 = fc.link[2], l3 = fc.link[3], l4 = fc.link[4];
    const float zero[18] = {};
    TMatrix m = {};
    ASSERT_EQ(jatot6_hib(0, 0, zero, &m), 0);
    kchain::H want = kchain::ident();
    const double cols[4][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, l1 + l4, l0 + l2 + l3}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            want.m[r][c] = cols[c][r];
    kchain::expect_matrix_near(m, want, 1e-6, 1e-3);

    float j[18];
    for (float& v : j)
        v = 9.0f;
    ASSERT_EQ(t6toja_hib(0, 0, &m, j, nullptr, 0), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(j[k], 0.0f, 1e-5) << k;
}

// Each of the eight words gives a solution of that word reaching the pose.
TEST(HibInverse, TheCallersWordChoosesTheBranch)
{
    const TFamilyCase& fc = famtab::kRowsHib[0];
    ASSERT_TRUE(famtab::bind(fc));
    const float target[18] = {0.3f, 0.2f, -0.9f, 0.5f, -0.6f, 0.7f};
    TMatrix m = {};
    ASSERT_EQ(jatot6_hib(0, 0, target, &m), 0);
    for (int word = 0; word < 8; ++word) {
        float j[18] = {};
        ASSERT_EQ(t6toja_hib(0, 0, &m, j, target, word), 0) << word;
        int conf = -1;
        config_hib(0, 0, j, MatArmData[0][0].link, &conf);
        EXPECT_EQ(conf, word);
        TMatrix back = {};
        ASSERT_EQ(jatot6_hib(0, 0, j, &back), 0);
        kchain::expect_matrix_near(back, fc.chain(fc.link, target), 1e-3, 5e-2);
    }
}

// The arm straight up, |D| = 1 exactly: hib refuses it and leaves the joints,
// zeb and jiv give the straight elbow.
TEST(HibInverse, TheExactlyStretchedArmIsOutOfReach)
{
    const struct {
        const TFamilyCase* row;
        int status;
    } cases[] = {{&famtab::kRowsHib[0], MIVO_E_NOSOLUTION},
                 {&famtab::kZebRows[0], 0},
                 {&famtab::kJivRows[0], 0}};
    for (const auto& c : cases) {
        TFamilyCase fc = *c.row;
        const float link[6] = {0, 0, 1000, 0, 1000, 0};
        memcpy(fc.link, link, sizeof link);
        ASSERT_TRUE(famtab::bind(fc));
        TMatrix m = {};
        m.n = {1, 0, 0};
        m.o = {0, 1, 0};
        m.a = {0, 0, 1};
        m.p = {0, 0, 2000};
        float j[18];
        for (float& v : j)
            v = 5.0f;
        EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, j, nullptr, 0), c.status) << fc.family;
        if (c.status != 0) {
            for (float v : j)
                EXPECT_EQ(v, 5.0f);
        } else {
            TMatrix back = {};
            ASSERT_EQ(MatArmData[0][0].fp_jatot6(0, 0, j, &back), 0);
            EXPECT_NEAR(back.p.z, 2000, 1e-2) << fc.family;
        }
    }
}

// The bounds 1 - HIB_check_out_of and 1 + JIV_check_out_of are compared in
// double; zeb's and wal's float 1.000001 stays a float. The cosine at zeb's
// float bound is inside jiv's, and the float 1 - 1e-6 is inside hib's.
TEST(ReachBound, EachFamilyKeepsThePrecisionOfItsBound)
{
    const float above = 1.000001f, below = 1.0f - 1e-6f;
    const float r_above = distance_of(above, 3000.0f), r_below = distance_of(below, 0.0f);
    ASSERT_NE(r_above, 0.0f) << "no distance gives " << above;
    ASSERT_NE(r_below, 0.0f) << "no distance gives " << below;
    const struct {
        const TFamilyCase* row;
        float r;
        int status;
    } cases[] = {
        {&famtab::kZebRows[0], r_above, MIVO_E_NOSOLUTION},
        {&famtab::kWalRows[0], r_above, MIVO_E_NOSOLUTION},
        {&famtab::kJivRows[0], r_above, 0},
        {&famtab::kRowsHib[0], r_above, MIVO_E_NOSOLUTION},
        {&famtab::kRowsHib[0], r_below, 0},
        {&famtab::kZebRows[0], r_below, 0},
    };
    for (const auto& c : cases) {
        TFamilyCase fc = *c.row;
        memcpy(fc.link, kStretched, sizeof kStretched);
        ASSERT_TRUE(famtab::bind(fc));
        TMatrix m = {};
        m.n = {1, 0, 0};
        m.o = {0, 1, 0};
        m.a = {0, 0, 1};
        m.p = {0, c.r, 0};
        float j[18] = {};
        EXPECT_EQ(MatArmData[0][0].fp_t6toja(0, 0, &m, j, nullptr, 0), c.status)
            << fc.family << " at " << c.r;
    }
}

// What is special about rulBBR: the lateral offset of each model, the JT5
// band around a quarter turn, the reach-behind arm and the axis distances.
// The round trip against the chain runs in test_families.cpp.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "kine/am_rulbbr_internal.h"
#include "kine/fam_nur.h"
#include "kine/family_rows.h"
#include "kine/kineapi_internal.h"

namespace
{

using kchain::angle_diff;
using kchain::kDeg;

const float kUnwritten = 1234.5f;

const famtab::TFamilyCase& bbr_row()
{
    return famtab::kNurRows[3];
}

// Binds the rulBBR row under the bound name `model`.
void bind(const char* model = "RULBBR001")
{
    famtab::TFamilyCase fc = bbr_row();
    fc.model = model;
    ASSERT_TRUE(famtab::bind(fc)) << model;
}

constexpr auto joints = famtab::paint_joints;

void expect_pose(const float* got, const float* want)
{
    TMatrix m = {};
    ASSERT_EQ(jatot6_RulBBR(0, 0, got, &m), 0);
    kchain::expect_matrix_near(m, paintchain::bbr(130.0, bbr_row().link, want), 1e-3, 5e-2);
}

TEST(RulBBROffset, EachModelGetsTheFirstMatchingRowsOffset)
{
    const struct {
        const char* model;
        double l5;
    } cases[] = {
        {"RULBBR001", 130},    {"RULBBR001-7", 130}, {"RULBBR002A", -130},
        {"RULBBR002A7", -130},  // two rows match: the first decides
        {"RULBBR002B", 130},   {"RULBBR003", -130},  {"RULBBR004", 130},
        {"RULBBR005", -130},   {"RULBBR006", 0},     {"RULBBR0061", 0},
    };
    float j[18];
    joints(j, {20, -10, 30, 15, 40, 50});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        bind(c.model);
        TMatrix m = {};
        ASSERT_EQ(jatot6_RulBBR(0, 0, j, &m), 0);
        kchain::expect_matrix_near(m, paintchain::bbr(c.l5, bbr_row().link, j), 2e-5, 5e-2);
        // The inverse uses the same offset.
        int word = 0;
        ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        float out[18] = {};
        ASSERT_EQ(t6toja_RulBBR(0, 0, &m, out, j, word), 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(angle_diff(out[k], j[k]), 0.0, 2e-3) << "joint " << k;
    }
}

// Six identifier rows of 130 mm either way, each binding to a rulBBR row, and
// the empty end row. The table is read at every call, and the first row that
// matches decides even when a longer one further down matches too.
TEST(RulBBROffset, TableRowsAndFirstMatchOverALongerOne)
{
    for (int k = 0; k < BBR_L5_ROWS - 1; ++k) {
        SCOPED_TRACE(bbr_l5[k].name);
        EXPECT_EQ(fabs(bbr_l5[k].l5), 130.0f);
        const TMatRobotTable* r = famtab::row_of(bbr_l5[k].name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fp_jatot6, &jatot6_RulBBR);
    }
    EXPECT_EQ(bbr_l5[BBR_L5_ROWS - 1].name[0], '\0');
    EXPECT_EQ(bbr_l5[BBR_L5_ROWS - 1].l5, 0.0f);

    bind("RULBBR004");
    float j[18];
    joints(j, {20, -10, 30, 15, 40, 50});
    TMatrix m = {};
    ASSERT_EQ(jatot6_RulBBR(0, 0, j, &m), 0);
    kchain::expect_matrix_near(m, paintchain::bbr(130.0, bbr_row().link, j), 2e-5, 5e-2);
    TBBR_L5 saved[BBR_L5_ROWS];
    memcpy(saved, bbr_l5, sizeof saved);
    const TBBR_L5 shorter = {"RULBBR00", -130.0f};
    bbr_l5[0] = shorter;
    ASSERT_EQ(jatot6_RulBBR(0, 0, j, &m), 0);
    memcpy(bbr_l5, saved, sizeof saved);
    kchain::expect_matrix_near(m, paintchain::bbr(-130.0, bbr_row().link, j), 2e-5, 5e-2);
}

TEST(RulBBRWrist, Joint5NearAQuarterTurnIsRefused)
{
    bind();
    const struct {
        float j5;
        int code;
        bool flip;
    } cases[] = {
        {84, 0, false},
        {-84, 0, false},
        {86, MIVO_E_NOSOLUTION, false},
        {-94, MIVO_E_NOSOLUTION, true},
        {94, MIVO_E_NOSOLUTION, true},
        {96, 0, true},
        {-96, 0, true},
        {0, 0, false},
        {179, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.j5);
        float j[18], out[18];
        joints(j, {20, -10, 30, 15, c.j5, 50});
        float xyz[6] = {};
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
        int word = 0;
        ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        EXPECT_EQ((word & CONF_WRIST_FLIP) != 0, c.flip);
        for (float& v : out)
            v = kUnwritten;
        ASSERT_EQ(XyzoatToJoint2(0, 0, xyz, out, j, word), c.code);
        if (c.code == 0) {
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(angle_diff(out[k], j[k]), 0.0, 2e-3) << "joint " << k;
        } else {
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(out[k], kUnwritten) << "joint " << k;
        }
        for (int k = 6; k < 18; ++k)
            EXPECT_EQ(out[k], kUnwritten) << "element " << k;
    }
}

// The other side of the JT1 axis: JT1 about half a turn away, same pose.
TEST(RulBBRInverse, ReachBehindWordTurnsJoint1AndReachesThePose)
{
    bind();
    float j[18];
    joints(j, {20, 30, 10, -30, 40, 50});
    TMatrix m = {};
    ASSERT_EQ(jatot6_RulBBR(0, 0, j, &m), 0);
    int word = 0;
    ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
    ASSERT_EQ(word & CONF_REACH_BEHIND, 0);
    int solved = 0;
    for (int other : {word | CONF_REACH_BEHIND, (word ^ CONF_ELBOW) | CONF_REACH_BEHIND}) {
        float out[18] = {};
        if (t6toja_RulBBR(0, 0, &m, out, nullptr, other) != 0)
            continue;
        ++solved;
        SCOPED_TRACE(other);
        EXPECT_GT(fabs(angle_diff(out[0], j[0])), 2.5);
        expect_pose(out, j);
    }
    EXPECT_GE(solved, 1);
}

// Targets nearer to the JT1 axis than 200 mm, or than the offset itself,
// and one that is not a number.
TEST(RulBBRInverse, TargetsNearTheAxisAreRefused)
{
    bind();
    float j[18];
    joints(j, {20, -10, 30, 15, 40, 50});
    TMatrix m = {};
    ASSERT_EQ(jatot6_RulBBR(0, 0, j, &m), 0);
    for (float r : {0.0f, 120.0f, 190.0f, NAN}) {
        SCOPED_TRACE(r);
        TMatrix t = m;
        t.p.x = r * 0.6f;
        t.p.y = isnan(r) ? m.p.y : r * 0.8f;
        float out[18];
        for (float& v : out)
            v = kUnwritten;
        ASSERT_EQ(t6toja_RulBBR(0, 0, &t, out, j, 0), MIVO_E_NOSOLUTION);
        for (float v : out)
            EXPECT_EQ(v, kUnwritten);
    }
}

// The first sign step negates JT1, JT3 and JT4, in place too; the range
// function takes one turn at most.
TEST(RulBBRHelpers, SignStepAndAreaRange)
{
    float v[6] = {1, 2, 3, 4, 5, 6};
    negjnt_RulBBR(v, v);
    const float want[6] = {-1, 2, -3, -4, 5, 6};
    EXPECT_EQ(memcmp(v, want, sizeof v), 0);
    negjnt_RulBBR(nullptr, v);
    for (float x : v)
        EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(cnv_area_rulBBR(20.0f, MAT_PI, -MAT_PI), 20.0f - MAT_2PI);
    EXPECT_EQ(cnv_area_rulBBR(-2.0f, 4.712389f, -MAT_PI_2), -2.0f + MAT_2PI);
    EXPECT_EQ(cnv_area_rulBBR(1.0f, MAT_PI, -MAT_PI), 1.0f);
}

TEST(RulBBRConfig, HugeJoint5EndsAndTheTableStaysAsInitialised)
{
    bind();
    const struct {
        float j5;
        bool flip;
    } cases[] = {
        {1e9f, fabs(remainder(1e9, static_cast<double>(MAT_2PI))) >= kchain::kPi / 2},
        {2 * MAT_PI + 0.1f, false},
        {MAT_PI, true},
    };
    for (const auto& c : cases) {
        float j[18];
        joints(j, {20, -10, 30, 15, 0, 0});
        j[4] = c.j5;
        int word = 0;
        config_RulBBR(0, 0, j, MatArmData[0][0].link, &word);
        EXPECT_EQ((word & CONF_WRIST_FLIP) != 0, c.flip) << c.j5;
    }
    const TIntfer23 want[INTFER23_ROWS] = {{1, 0.8f}, {2, 0.8f}, {0, 0.0f}};
    EXPECT_EQ(memcmp(Intfer23_rulBBR, want, sizeof want), 0);
}

}  // namespace

// What is special about gix beside the family suite: the per-model base
// offsets found anywhere in the bound name, the exact tool-down test, and
// the old joints written on failure.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "comm/socklib_internal.h"
#include "kine/am_gix_internal.h"
#include "kine/fam_gix.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using kchain::kDeg;

const float kLink[6] = {100, 350, 50, 300, 20, 0};

void bind_gix(const char* model)
{
    famtab::TFamilyCase fc = {};
    fc.model = model;
    memcpy(fc.link, kLink, sizeof kLink);
    for (int i = 0; i < 7; ++i) {
        fc.lo[i] = -3.0f;
        fc.hi[i] = 3.0f;
    }
    ASSERT_TRUE(famtab::bind(fc));
}

TEST(GixOffsets, EntryTwoAtZeroJoints)
{
    bind_gix(kGixOffsetModels[1]);
    const float zero[18] = {};
    TMatrix m = {};
    ASSERT_EQ(jatot6_gix(0, 0, zero, &m), 0);
    kchain::H expected = kchain::ident();
    expected.m[1][1] = expected.m[2][2] = -1;
    expected.m[1][3] = 26.5 + kLink[1] + kLink[3];
    expected.m[2][3] = 178.5;
    kchain::expect_matrix_near(m, expected, 1e-6, 1e-3);
}

// Found anywhere in the name; a later entry overrides an earlier one
// whatever their places in the name; nothing past the 26 bytes of the name.
TEST(GixOffsets, MatchedAnywhereInTheNameLaterEntriesWinNameBounded)
{
    const struct {
        const char* name;
        int entry;  // 0: no offsets
    } cases[] = {
        {"GIX001", 0},
        {"GIX002OFS2", 2},
        {"GIX004-GIX003OFS3", 3},
        {"GIX001OFS1GIX004OFS4", 4},
        {"GIX004OFS4GIX001OFS1", 4},
    };
    const float lv_y[5] = {0, 0.0261f, 0.0265f, 0.0256f, 0.0388f};
    const float lv_z[5] = {0, 0.1765f, 0.2065f, 0.2125f, 0.2580f};
    const float lh_z[5] = {0, 0.0305f, 0.0280f, 0.0250f, -0.0182f};
    for (const auto& c : cases) {
        float lv[3] = {9, 9, 9}, lh[3] = {9, 9, 9};
        get_armp_gix(c.name, lv, lh);
        EXPECT_EQ(lv[0], 0.0f) << c.name;
        EXPECT_EQ(lv[1], lv_y[c.entry]) << c.name;
        EXPECT_EQ(lv[2], lv_z[c.entry]) << c.name;
        EXPECT_EQ(lh[0], 0.0f) << c.name;
        EXPECT_EQ(lh[1], 0.0f) << c.name;
        EXPECT_EQ(lh[2], lh_z[c.entry]) << c.name;
    }

    // A name of 26 characters has no terminator; an identifier that would
    // only be complete past its end does not count.
    struct {
        char name[MAT_NAME_LEN];
        char after[8];
    } full;
    memcpy(full.name, "GIX001AAAAAAAAAAAAAAAAAGIX", MAT_NAME_LEN);
    memcpy(full.after, "004OFS4", 8);
    float lv[3], lh[3];
    get_armp_gix(full.name, lv, lh);
    EXPECT_EQ(lv[1], 0.0f);
    EXPECT_EQ(lh[2], 0.0f);
}

// The forward pose points exactly down and is solved; a tilt of 0.01 degree
// or the exactly stretched arm is refused with the old joints (or zeros)
// written, whatever the solver had reached by then.
TEST(GixInverse, ToolDownExactlyAndFailureWritesTheOldJoints)
{
    bind_gix(kGixOffsetModels[1]);
    const float j[18] = {0.4f, -1.1f, -50, 0.3f, 0.7f, -0.2f};
    TMatrix down = {};
    ASSERT_EQ(jatot6_gix(0, 0, j, &down), 0);
    int conf = -1;
    config_gix(0, 0, j, MatArmData[0][0].link, &conf);
    EXPECT_EQ(conf, 1);

    float back[18];
    for (float& v : back)
        v = 9.0f;
    ASSERT_EQ(t6toja_gix(0, 0, &down, back, j, conf), 0);
    const float solved[6] = {j[0], j[1], j[2], j[3], 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(back[k], solved[k], 1e-4) << k;
    EXPECT_EQ(back[6], 9.0f);

    // Tilted about x by 0.01 degree.
    const float c = cosf(0.01f * kDeg), s = sinf(0.01f * kDeg);
    TMatrix tilted = down;
    tilted.o = {down.o.x, c * down.o.y - s * down.o.z, s * down.o.y + c * down.o.z};
    tilted.a = {down.a.x, c * down.a.y - s * down.a.z, s * down.a.y + c * down.a.z};
    tilted.n = {down.n.x, c * down.n.y - s * down.n.z, s * down.n.y + c * down.n.z};
    // Stretched: the tool point at l1 + l3 from joint 1, offsets removed.
    TMatrix stretched = down;
    stretched.p = {0, 26.5f + kLink[1] + kLink[3], 0};

    const float old[18] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const float zeros[6] = {};
    const struct {
        const char* what;
        const TMatrix* pose;
        const float* old;
    } cases[] = {
        {"tilted, old joints", &tilted, old},
        {"tilted, no old joints", &tilted, nullptr},
        {"stretched, old joints", &stretched, old},
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(f.what);
        for (float& v : back)
            v = 9.0f;
        ASSERT_EQ(t6toja_gix(0, 0, f.pose, back, f.old, 0), MIVO_E_NOSOLUTION);
        const float* want = f.old ? f.old : zeros;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(back[k], want[k]) << k;
        EXPECT_EQ(back[6], 9.0f);
    }
}

// Inside the band that the family suite avoids: the elbow nearly stretched
// or folded, still within the bound. The joints reached must give the pose, to the
// tenth of a millimetre that the float arccosine allows there.
TEST(GixInverse, NearlyStretchedOrFoldedElbowReachesThePose)
{
    bind_gix(kGixOffsetModels[1]);
    for (float j2 : {0.003f, -0.003f, 3.1386f, -3.1386f}) {
        SCOPED_TRACE(j2);
        const float j[18] = {0.4f, j2, -50, 0.3f};
        TMatrix pose = {};
        ASSERT_EQ(jatot6_gix(0, 0, j, &pose), 0);
        int conf = 0;
        config_gix(0, 0, j, MatArmData[0][0].link, &conf);
        float back[18] = {};
        ASSERT_EQ(t6toja_gix(0, 0, &pose, back, j, conf), 0);
        TMatrix m = {};
        ASSERT_EQ(jatot6_gix(0, 0, back, &m), 0);
        kchain::expect_matrix_near(m, famtab::scara::gix_on(26.5, 178.5, kLink, j), 1e-5, 0.1);
    }
}

// The offsets follow the model name the controller reports, which binds to
// a row by its prefix: the robots of one controller, one of them reporting
// entry 2's identifier inside a longer name.
TEST(GixBinding, OffsetsFollowTheReportedModelName)
{
    const int cont = 3;
    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim("127.0.0.1");
    mivosim::Model model(sim);
    ASSERT_TRUE(sim.start());
    model.edit([](mivosim::ModelState& st) {
        st.robots.clear();
        for (const std::string& name :
             {std::string("GIX001"), std::string(kGixOffsetModels[1]) + "-A"}) {
            mivosim::ModelRobot r = mivosim::sixAxisRobot(name);
            r.axes = 4;
            for (int k = 0; k < 6; ++k)
                r.links[k] = kLink[k];
            st.robots.push_back(r);
        }
    });
    mivotest::point_ports(cont, sim);
    ASSERT_EQ(mivo_YonapiOpen(cont, const_cast<char*>("127.0.0.1")), cont);
    ASSERT_EQ(mivo_InitializeKinematics(cont), 0);
    const float zero[18] = {};
    const float y[2] = {kLink[1] + kLink[3], 26.5f + kLink[1] + kLink[3]};
    const float z[2] = {0.0f, 178.5f};
    for (int robot = 0; robot < 2; ++robot) {
        SCOPED_TRACE(robot);
        float m[12] = {};
        ASSERT_EQ(mivo_JointToMatrix(cont, robot, zero, m), 0);
        EXPECT_NEAR(m[9], 0.0f, 1e-4);
        EXPECT_NEAR(m[10], y[robot], 1e-3);
        EXPECT_NEAR(m[11], z[robot], 1e-3);
    }
    mivo_YonapiClose(cont);
}

// A NaN in o passes the tool-down test and would reach joint 4 alone; it,
// and a NaN or infinity in p, is refused with the old joints written.
TEST(GixInverse, NonFinitePoseIsRefusedWithTheOldJoints)
{
    bind_gix("GIX001");
    const float j[18] = {0.4f, -1.1f, -50, 0.3f};
    TMatrix pose = {};
    ASSERT_EQ(jatot6_gix(0, 0, j, &pose), 0);
    float flat[12];
    memcpy(flat, &pose, sizeof flat);
    const float old[18] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const struct {
        float value;
        int where;
    } cases[] = {{NAN, 3}, {NAN, 4}, {NAN, 9}, {INFINITY, 10}, {-INFINITY, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.where);
        float f[12];
        memcpy(f, flat, sizeof f);
        f[c.where] = c.value;
        TMatrix m = {};
        memcpy(&m, f, sizeof f);
        float back[18];
        for (float& v : back)
            v = 9.0f;
        EXPECT_EQ(t6toja_gix(0, 0, &m, back, old, 1), MIVO_E_NOSOLUTION);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(back[k], old[k]) << k;
    }
}

}  // namespace

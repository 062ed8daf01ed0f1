// What is special about the zeb solvers: the word always comes from the old
// joints (the zero joints' word without them), the reach bound is a float,
// and the singular wrist splits or keeps joints 4 and 6.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kine/am_zeb_internal.h"
#include "kine/family_rows.h"

namespace
{

using famtab::TFamilyCase;
using kchain::angle_diff;
using kchain::kPi;

#if defined(__arm__)
const int kPerWord = 2;
#else
const int kPerWord = 6;
#endif

TFamilyCase with_links(std::initializer_list<float> link)
{
    TFamilyCase fc = famtab::kZebRows[0];
    int i = 0;
    for (float v : link)
        fc.link[i++] = v;
    return fc;
}

void expect_pose(const float* j, const float* want, double rot_tol, double pos_tol)
{
    TMatrix back = {};
    ASSERT_EQ(jatot6_zeb(0, 0, j, &back), 0);
    double rot_err, pos_err;
    kchain::matrix_error(back, zebchain::zeb(famtab::kZebRows[0].link, want), &rot_err, &pos_err);
    EXPECT_LE(rot_err, rot_tol);
    EXPECT_LE(pos_err, pos_tol);
}

// Random usable joints with the word `word`, or false.
bool draw_word(std::mt19937& rng, const TFamilyCase& fc, int word, float* j)
{
    for (int tries = 0; tries < 20000; ++tries) {
        memset(j, 0, 18 * sizeof(float));
        for (int k = 0; k < 6; ++k)
            j[k] = std::uniform_real_distribution<float>(fc.lo[k], fc.hi[k])(rng);
        if (!fc.usable(fc.link, j))
            continue;
        float th[6];
        negjnt_zeb(j, th);
        int conf = -1;
        config_zeb(0, 0, th, MatArmData[0][0].link, &conf);
        if (conf == word)
            return true;
    }
    return false;
}

}  // namespace

// Each word of reach, elbow and wrist comes back from its own pose, and the
// caller's word changes nothing.
TEST(ZebInverse, EveryWordComesBackWhateverTheCallersWord)
{
    const TFamilyCase& fc = famtab::kZebRows[0];
    ASSERT_TRUE(famtab::bind(fc));
    std::mt19937 rng(17);
    for (int word = 0; word < 8; ++word) {
        for (int n = 0; n < kPerWord; ++n) {
            float j[18];
            ASSERT_TRUE(draw_word(rng, fc, word, j)) << "no joints with word " << word;
            TMatrix m = {};
            ASSERT_EQ(jatot6_zeb(0, 0, j, &m), 0);
            float first[18] = {};
            ASSERT_EQ(t6toja_zeb(0, 0, &m, first, j, 0), 0);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(angle_diff(first[k], j[k]), 0.0, 2e-3)
                    << "word " << word << " joint " << k;
            for (int caller = 1; caller < 8; ++caller) {
                float back[18] = {};
                ASSERT_EQ(t6toja_zeb(0, 0, &m, back, j, caller), 0);
                EXPECT_EQ(memcmp(back, first, sizeof back), 0) << word << " " << caller;
            }
        }
    }
}

// |D| at the float bound 1.000001 or beyond is out of reach and the joints
// stay as they were; between 1 - 1e-6 and the bound the elbow is straight.
TEST(ZebInverse, ReachEndsAtTheFloatBound)
{
    ASSERT_TRUE(famtab::bind(with_links({0, 0, 1000, 0, 1000})));
    const struct {
        float z;  // straight up from the shoulder
        int status;
    } cases[] = {
        {2000.00061f, MIVO_E_NOSOLUTION},  // |D| = 1.0000012
        {2000.00073f, MIVO_E_NOSOLUTION},  // 1.0000016
        {2000.00037f, 0},                  // 1.0000007
        {2000.0f, 0},                      // 1
    };
    for (const auto& c : cases) {
        TMatrix m = {};
        m.n = {1, 0, 0};
        m.o = {0, 0, -1};
        m.a = {0, 1, 0};
        m.p = {0, 0, c.z};
        float j[18];
        for (float& v : j)
            v = 5.0f;
        EXPECT_EQ(t6toja_zeb(0, 0, &m, j, nullptr, 0), c.status) << c.z;
        if (c.status != 0) {
            for (float v : j)
                EXPECT_EQ(v, 5.0f);
            continue;
        }
        EXPECT_NEAR(j[1], 0.0f, 1e-6) << c.z;
        EXPECT_NEAR(j[2], 0.0f, 1e-6) << "a straight elbow at " << c.z;
        EXPECT_EQ(j[6], 5.0f) << "only six joints are written";
    }
}

// Without old joints the word is that of the zero joints: 1 when l1 < l3,
// else 2 with an offset forearm and 0 without one.
TEST(ZebInverse, NullOldJointsTakeTheZeroJointsWord)
{
    const struct {
        float l1, l3;
        int word;
    } cases[] = {{50, 120, CONF_REACH_BEHIND}, {150, 120, CONF_ELBOW}, {150, 0, 0}};
    std::mt19937 rng(19);
    for (const auto& c : cases) {
        const TFamilyCase fc = with_links({0, c.l1, 600, c.l3, 650, 100});
        ASSERT_TRUE(famtab::bind(fc));
        const float zero[6] = {};
        int conf = -1;
        config_zeb(0, 0, zero, MatArmData[0][0].link, &conf);
        EXPECT_EQ(conf, c.word) << c.l1 << " " << c.l3;
        for (int n = 0; n < 4; ++n) {
            float j[18];
            ASSERT_TRUE(draw_word(rng, fc, c.word, j));
            TMatrix m = {};
            ASSERT_EQ(jatot6_zeb(0, 0, j, &m), 0);
            float back[18] = {};
            ASSERT_EQ(t6toja_zeb(0, 0, &m, back, nullptr, 7), 0);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(angle_diff(back[k], j[k]), 0.0, 2e-3) << c.l3 << " joint " << k;
        }
    }
}

// At theta5 = 0 the pose fixes J4 + J6 (the target has the zero joints'
// word, which a null old joint gives): split evenly without old joints,
// else joint 4 stays and joint 6 takes the rest within half a turn of the
// old joint 6. Elsewhere in the band, near a half turn included, the result
// reaches the pose.
TEST(ZebInverse, SingularWristKeepsJoint4OrSplitsTheTurn)
{
    ASSERT_TRUE(famtab::bind(famtab::kZebRows[0]));
    const float target[18] = {0.3f, 0.2f, 0.1f, 0.5f, 0.0f, 0.7f};
    TMatrix m = {};
    ASSERT_EQ(jatot6_zeb(0, 0, target, &m), 0);
    float j[18] = {};
    ASSERT_EQ(t6toja_zeb(0, 0, &m, j, nullptr, 0), 0);
    EXPECT_NEAR(j[3], 0.6f, 1e-4);
    EXPECT_NEAR(j[5], 0.6f, 1e-4);
    const float old[18] = {0.3f, 0.2f, 0.1f, 2.0f, 0.0f, 3.0f};
    ASSERT_EQ(t6toja_zeb(0, 0, &m, j, old, 0), 0);
    EXPECT_FLOAT_EQ(j[3], 2.0f);
    EXPECT_NEAR(j[5], 1.2f - 2.0f + 2 * kPi, 1e-4);

    const float near_pi = static_cast<float>(kPi) - 0.0005f;
    const float j5s[] = {0.001f, -0.001f, near_pi, -near_pi};
    for (float j5 : j5s) {
        const float t[18] = {0.3f, 0.2f, -0.4f, 0.7f, j5, -1.1f};
        ASSERT_EQ(jatot6_zeb(0, 0, t, &m), 0);
        const float o[18] = {0.3f, 0.2f, -0.4f, 0.5f, j5, -0.9f};
        const float* olds[] = {nullptr, o};
        for (const float* p : olds) {
            ASSERT_EQ(t6toja_zeb(0, 0, &m, j, p, 0), 0);
            expect_pose(j, t, 3e-3, 5e-2);
        }
    }
}

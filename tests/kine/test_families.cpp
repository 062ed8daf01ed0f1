// Every arm family from one table (fam_all.h): its forward against its own
// independent chain, the inverse given back the joints it came from, and the
// Jacobians against finite differences where a family has them. A family's
// own test file holds only what is special about it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "kine/am_dax_internal.h"
#include "kine/am_dov_internal.h"
#include "kine/am_duv_internal.h"
#include "kine/am_gep_internal.h"
#include "kine/am_gix_internal.h"
#include "kine/am_hib_internal.h"
#include "kine/am_hova_internal.h"
#include "kine/am_jiv_internal.h"
#include "kine/am_jor_internal.h"
#include "kine/am_lok_internal.h"
#include "kine/am_mab_internal.h"
#include "kine/am_nilo_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/am_oku_internal.h"
#include "kine/am_rul3r_internal.h"
#include "kine/am_rulbbr_internal.h"
#include "kine/am_vop_internal.h"
#include "kine/am_wal_internal.h"
#include "kine/am_wix_internal.h"
#include "kine/am_yam_internal.h"
#include "kine/am_yat_internal.h"
#include "kine/am_zeb_internal.h"
#include "kine/fam_all.h"

namespace famtab
{
void PrintTo(const TFamilyCase& fc, std::ostream* os)
{
    *os << fc.family;
}
}  // namespace famtab

namespace
{

using famtab::TFamilyCase;
using kchain::angle_diff;
using kchain::H;

#if defined(__arm__)
const bool kArmel = true;
#else
const bool kArmel = false;
#endif

class Family : public ::testing::TestWithParam<TFamilyCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(famtab::bind(GetParam())) << "no table row binds " << GetParam().model;
    }

    int samples() const { return kArmel ? GetParam().samples_armel : GetParam().samples; }

    // Random joints inside the box; inside the usable region when asked.
    void draw(std::mt19937& rng, float* j, bool usable)
    {
        const TFamilyCase& fc = GetParam();
        for (int tries = 0; tries < 100000; ++tries) {
            for (int k = 0; k < 18; ++k)
                j[k] = 0.0f;
            for (int k = 0; k < fc.axes; ++k)
                j[k] = std::uniform_real_distribution<float>(fc.lo[k], fc.hi[k])(rng);
            if (!usable || !fc.usable || fc.usable(fc.link, j))
                return;
        }
        FAIL() << "no usable joints in the box";
    }
};

TEST_P(Family, ForwardMatchesItsChain)
{
    const TFamilyCase& fc = GetParam();
    const TMatArmData& arm = MatArmData[0][0];
    ASSERT_NE(arm.fp_jatot6, nullptr);
    std::mt19937 rng(7);
    for (int i = 0; i < samples(); ++i) {
        float j[18];
        draw(rng, j, false);
        TMatrix m = {};
        ASSERT_EQ(arm.fp_jatot6(0, 0, j, &m), 0);
        double rot_err, pos_err;
        kchain::matrix_error(m, fc.chain(fc.link, j), &rot_err, &pos_err);
        ASSERT_LE(rot_err, fc.rot_tol) << "sample " << i;
        ASSERT_LE(pos_err, fc.pos_tol) << "sample " << i;
    }
}

// JointToXyzoat, the family's word, XyzoatToJoint2 with old = the joints.
TEST_P(Family, InverseGivesTheJointsBack)
{
    const TFamilyCase& fc = GetParam();
    const TMatArmData& arm = MatArmData[0][0];
    std::mt19937 rng(11);
    for (int i = 0; i < samples(); ++i) {
        float j[18];
        draw(rng, j, true);
        float xyz[6] = {};
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
        int word = 0;
        if (arm.fp_config)
            ASSERT_EQ(GetConfig(0, 0, j, &word), 0);
        else if (fc.word)
            word = fc.word(j);

        float back[18] = {};
        const int st = XyzoatToJoint2(0, 0, xyz, back, j, word);
        ASSERT_EQ(st, 0) << "sample " << i << " word " << word;
        if (fc.compare_pose) {
            TMatrix m = {};
            ASSERT_EQ(arm.fp_jatot6(0, 0, back, &m), 0);
            double rot_err, pos_err;
            kchain::matrix_error(m, fc.chain(fc.link, j), &rot_err, &pos_err);
            ASSERT_LE(rot_err, 10 * fc.rot_tol + fc.joint_tol) << "sample " << i;
            ASSERT_LE(pos_err, 10 * fc.pos_tol + 1e3 * fc.joint_tol) << "sample " << i;
        } else {
            for (int k = 0; k < fc.axes; ++k) {
                const double d = (fc.linear >> k & 1) ? back[k] - j[k] : angle_diff(back[k], j[k]);
                ASSERT_NEAR(d, 0.0, fc.joint_tol) << "sample " << i << " joint " << k;
            }
        }
        if (fc.way == famtab::kOldJointsWord || fc.way == famtab::kWordIgnored) {
            float other[18] = {};
            ASSERT_EQ(XyzoatToJoint2(0, 0, xyz, other, j, word ^ 7), 0);
            ASSERT_EQ(memcmp(other, back, sizeof back), 0)
                << "the caller's word changed the result";
        }
    }
}

// Columns of the Jacobian against central differences of the tool tip (m,
// rad), and the inverse Jacobian against the Jacobian.
class FamilyJacobian : public Family
{
};

TEST_P(FamilyJacobian, JacobiansMatchFiniteDifferences)
{
    const TFamilyCase& fc = GetParam();
    TMatrix tool = {};
    tool.n = {1, 0, 0};
    tool.o = {0, 1, 0};
    tool.a = {0, 0, 1};
    tool.p = {30, -20, 50};
    auto tip = [&](const float* j, TMatrix* m) {
        TMatrix f = {};
        ASSERT_EQ(jatotl(0, 0, j, &f), 0);
        n_mat_mul(&f, &tool, m);
    };
    std::mt19937 rng(13);
    const float h = 1e-3f;
    for (int i = 0; i < samples() / 4 + 1; ++i) {
        float j[18];
        draw(rng, j, true);
        float jac[36] = {}, inv[36] = {};
        TMatrix at = {};
        ASSERT_EQ(Jacobi(0, 0, j, &tool, jac, &at), 0);
        for (int k = 0; k < fc.axes && k < 6; ++k) {
            float jp[18], jm[18];
            memcpy(jp, j, sizeof jp);
            memcpy(jm, j, sizeof jm);
            jp[k] += h;
            jm[k] -= h;
            TMatrix mp = {}, mm = {};
            tip(jp, &mp);
            tip(jm, &mm);
            const double v[3] = {(mp.p.x - mm.p.x) / (2e3 * h), (mp.p.y - mm.p.y) / (2e3 * h),
                                 (mp.p.z - mm.p.z) / (2e3 * h)};
            // dR R^T = [w]x: its antisymmetric part over the step.
            const TVector* p[3] = {&mp.n, &mp.o, &mp.a};
            const TVector* q[3] = {&mm.n, &mm.o, &mm.a};
            double r[3][3] = {};
            for (int c = 0; c < 3; ++c) {
                const double pc[3] = {p[c]->x, p[c]->y, p[c]->z};
                const double qc[3] = {q[c]->x, q[c]->y, q[c]->z};
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        r[a][b] += (pc[a] - qc[a]) / (2 * h) * 0.5 * (pc[b] + qc[b]);
            }
            const double w[3] = {0.5 * (r[2][1] - r[1][2]), 0.5 * (r[0][2] - r[2][0]),
                                 0.5 * (r[1][0] - r[0][1])};
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(jac[c * 6 + k], v[c], 2e-3) << "v row " << c << " joint " << k;
                EXPECT_NEAR(jac[(c + 3) * 6 + k], w[c], 2e-3) << "w row " << c << " joint " << k;
            }
        }
        if (Ja_inv(0, 0, j, &tool, inv, &at) != 0)
            continue;
        // inv has one row per joint: (J * inv) is 6x6 over components.
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) {
                double s = 0;
                for (int k = 0; k < 6; ++k)
                    s += jac[a * 6 + k] * inv[k * 6 + b];
                EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-3) << a << "," << b;
            }
    }
}

// Each row of the robot table against the solver set of the family its
// identifier names; longer prefixes first. A family not built yet binds with
// no solvers at all.
TEST(RobotTable, EveryRowCarriesItsFamilysSolvers)
{
    const TMatSolvers none{};
    const struct {
        const char* prefix;
        const TMatSolvers* set;
    } expected[] = {
        {"DOVPARA", &kSolversDovpara},
        {"RULBBR", &kSolversRulBBR},
        {"RUL3R", &kSolversRul3R},
        {"NUR017", &kSolversNurNoHybrid},
        {"NUR018", &kSolversNurNoHybrid},
        {"NOKIN", &none},
        {"MABX", &kSolversMabX},
        {"HOVA", &kSolversHova},
        {"LUMO", &kSolversLumo},
        {"NILO", &kSolversNilo},
        {"VEMO", &kSolversVemo},
        {"ZEB", &kSolversZeb},
        {"DOV", &kSolversDov},
        {"DUV", &kSolversDuv},
        {"QIR", &kSolversQir},
        {"NUR", &kSolversNur},
        {"MAB", &kSolversMab},
        {"LOK", &kSolversLok},
        {"YAM", &kSolversYam},
        {"GOP", &kSolversGop},
        {"TUV", &kSolversTuv},
        {"OKU", &kSolversOku},
        {"GIX", &kSolversGix},
        {"WAL", &kSolversWal},
        {"RUL", &kSolversRul},
        {"HIB", &kSolversHib},
        {"WIX", &kSolversWix},
        {"YAT", &kSolversYat},
        {"DAX", &kSolversDax},
        {"GEP", &kSolversGep},
        {"WUM", &kSolversWum},
        {"JIV", &kSolversJiv},
        {"JOR", &kSolversJor},
        {"TYK", &kSolversTyk},
        {"IBE", &kSolversIbe},
        {"VOP", &kSolversVop},
        {"HUX", &kSolversHux},
    };
    int rows = 0;
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS && MatRobotTable[k].name[0]; ++k, ++rows) {
        const TMatRobotTable& row = MatRobotTable[k];
        const TMatSolvers* set = nullptr;
        for (const auto& e : expected) {
            if (strncmp(row.name, e.prefix, strlen(e.prefix)) == 0) {
                set = e.set;
                break;
            }
        }
        ASSERT_NE(set, nullptr) << row.name << " names no family";
        TMatSolvers got{};
        mat_copy_solvers(got, row);
        EXPECT_EQ(memcmp(&got, set, sizeof got), 0) << row.name;
    }
    EXPECT_EQ(rows, MAT_ROBOT_TABLE_ROWS - 1);
}

std::string case_name(const ::testing::TestParamInfo<TFamilyCase>& info)
{
    return info.param.family;
}

std::vector<TFamilyCase> with_jacobians()
{
    std::vector<TFamilyCase> v;
    for (const TFamilyCase& fc : famtab::all_families())
        if (fc.jacobian)
            v.push_back(fc);
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, Family, ::testing::ValuesIn(famtab::all_families()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(AllFamilies, FamilyJacobian, ::testing::ValuesIn(with_jacobians()),
                         case_name);
// Until a family with Jacobians is in the table.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FamilyJacobian);

}  // namespace

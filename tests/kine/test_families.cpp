// Every arm family from one table (family_rows.h): its forward against its own
// independent chain, the inverse given back the joints it came from, and the
// Jacobians against finite differences where a family has them. A family's
// own test file holds only what is special about it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <sstream>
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
#include "kine/am_lumo_internal.h"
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
#include "kine/family_rows.h"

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

// lumo reports no solution with status 0, by its marker in the joint that
// failed: a refusal, as a negative code is for the others.
bool marked_refusal(const TFamilyCase& fc, const float* back)
{
    if (strcmp(fc.family, "lumo") != 0)
        return false;
    for (int k = 0; k < fc.axes; ++k)
        if (back[k] == LUMO_MARKER)
            return true;
    return false;
}

// The wrist's bend of joints j (see TFamilyCase::bend_of).
double bend_of(const TFamilyCase& fc, const float* j)
{
    return fc.bend_of ? fc.bend_of(j) : j[fc.bend_joint];
}

// Joint bend_joint moved so that the wrist's bend is b.
void set_bend(const TFamilyCase& fc, float* j, double b)
{
    const double b0 = bend_of(fc, j);
    j[fc.bend_joint] += 1.0f;
    const double slope = bend_of(fc, j) - b0;
    j[fc.bend_joint] -= 1.0f;
    j[fc.bend_joint] = static_cast<float>(j[fc.bend_joint] + (b - b0) / slope);
}

// Status 0 is a promise: over joints drawn also inside the bands the round
// trip avoids (wherever the row's usable() says no: stretched and folded
// elbows, a wrist centre near the joint-1 axis, |sin theta5| < 0.05; and the
// wrist's bend within 1e-6..1e-3 and 0..0.05 of 0 and of +-pi), with old
// joints null,
// equal, and 0.05 or 0.5 off (each joint's sign drawn), and every word for
// the families that take the caller's, every result with status 0 is finite
// and reaches the target by the family's forward and by its independent
// chain. A refusal is allowed; the orientation may miss by what splitting
// joints 4 and 6 leaves within a singular wrist (twice the bend's distance
// from 0 or pi).
TEST_P(Family, StatusZeroReachesTheTargetAlsoInsideTheBands)
{
    const TFamilyCase& fc = GetParam();
    const TMatArmData& arm = MatArmData[0][0];
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int draws = kArmel ? 120 : 2500;
    int solved = 0, failures = 0;
    for (int i = 0; i < draws && failures < 3; ++i) {
        float j[18];
        const int kind = i % 5;
        draw(rng, j, kind == 0);
        if (kind == 1 && fc.usable) {
            // Inside a band the round trip avoids.
            for (int tries = 0; tries < 2000 && fc.usable(fc.link, j); ++tries)
                draw(rng, j, false);
        } else if (kind >= 2) {
            const double sign = unit(rng) < 0.5 ? -1.0 : 1.0;
            const double at = kind == 2 ? 0.0 : (unit(rng) < 0.5 ? -kchain::kPi : kchain::kPi);
            // Within 1e-6..1e-3 of the singular bend, or anywhere in the
            // |sin| < 0.05 band around it.
            const double off =
                (kind == 4 || i % 2) ? 0.05 * unit(rng) : pow(10.0, -6.0 + 3.0 * unit(rng));
            set_bend(fc, j, at + sign * off);
        }
        // How far a bend lies from its singular poses.
        auto from_singular = [&fc](const float* q) {
            return fabs(remainder(bend_of(fc, q), kchain::kPi));
        };

        float xyz[6] = {};
        ASSERT_EQ(JointToXyzoat(0, 0, j, xyz), 0);
        TMatrix want = {};
        ASSERT_EQ(arm.fp_jatot6(0, 0, j, &want), 0);

        int words[8] = {0};
        int n_words = 1;
        if (fc.way == famtab::kCallerWord) {
            n_words = 8;
            for (int w = 0; w < 8; ++w)
                words[w] = w;
        } else if (arm.fp_config) {
            ASSERT_EQ(GetConfig(0, 0, j, &words[0]), 0);
        } else if (fc.word) {
            words[0] = fc.word(j);
        }
        float olds[4][18];
        for (int v = 0; v < 4; ++v) {
            memcpy(olds[v], j, sizeof j);
            const float step = v == 1 ? 0.0f : v == 2 ? 0.05f : 0.5f;
            for (int k = 0; k < fc.axes; ++k)
                olds[v][k] += unit(rng) < 0.5 ? -step : step;
        }
        // Inside the elbow's bands the float arccosines and arcsines fix their
        // angles only to about sqrt(2 eps) = 3.5e-4 rad: up to 0.3 mm at these
        // arms' reach.
        const double pos_base = 10 * fc.pos_tol + (kind == 1 ? 0.5 : 5e-2);
        for (int w = 0; w < n_words; ++w) {
            for (int v = 0; v < 4; ++v) {
                const float* old = v == 0 ? nullptr : olds[v];
                float back[18] = {};
                if (XyzoatToJoint2(0, 0, xyz, back, old, words[w]) != 0 || marked_refusal(fc, back))
                    continue;
                ++solved;
                bool finite = true;
                for (int k = 0; k < fc.axes; ++k)
                    finite = finite && isfinite(back[k]);
                double rot_err = INFINITY, pos_err = INFINITY, chain_rot = INFINITY,
                       chain_pos = INFINITY;
                double rot_tol = 10 * fc.rot_tol + 2e-3, pos_tol = pos_base;
                if (finite) {
                    // The split of joints 4 and 6 at a singular wrist: the
                    // answer's bend, or the target's, within the band.
                    const double near = fmax(from_singular(j), from_singular(back));
                    if (near < 0.06) {
                        rot_tol += 2 * near;
                        pos_tol += 2 * near * fc.wrist_offset;
                    }
                    TMatrix got = {};
                    arm.fp_jatot6(0, 0, back, &got);
                    kchain::matrix_error(got, kchain::from_matrix(want), &rot_err, &pos_err);
                    kchain::matrix_error(want, fc.chain(fc.link, back), &chain_rot, &chain_pos);
                }
                if (rot_err <= rot_tol && pos_err <= pos_tol && chain_rot <= rot_tol + fc.rot_tol &&
                    chain_pos <= pos_tol + fc.pos_tol)
                    continue;
                ++failures;
                std::ostringstream msg;
                msg.precision(9);
                msg << fc.family << " draw " << i << " (kind " << kind << "), word " << words[w]
                    << ", old "
                    << (v == 0   ? "null"
                        : v == 1 ? "equal"
                        : v == 2 ? "0.05 off"
                                 : "0.5 off")
                    << ": missed by " << rot_err << " / " << pos_err << " mm (chain " << chain_rot
                    << " / " << chain_pos << " mm); J =";
                for (int k = 0; k < fc.axes; ++k)
                    msg << " " << j[k];
                if (old) {
                    msg << "; old =";
                    for (int k = 0; k < fc.axes; ++k)
                        msg << " " << old[k];
                }
                ADD_FAILURE() << msg.str();
                break;
            }
        }
    }
    EXPECT_GT(solved, draws / 2);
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
// identifier names; longer prefixes first. A model without kinematics binds
// with no solvers at all.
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

}  // namespace

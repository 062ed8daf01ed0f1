#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>

#include "kine/am_commn_internal.h"

namespace
{

// Single precision on purpose: many expected angles below are compared exactly with float results.
const float kPi = 3.14159274f;
const float k2Pi = 6.28318548f;
const int kCont = 3;
const int kRobot = 5;

// A toy family: the forward hands back a pose set by the test; the inverse
// reads its joints off the position it is given (joints 1-3 the position in
// metres, the wrist a tenth of the position in mm) and refuses x < 0.
struct Family {
    // Counts entries into the forward, inverse, Jacobian and hybrid fakes, but not
    // fam_ja_inv_singular or fam_config. Zero therefore shows that a request was turned down
    // before any counted solver ran.
    int calls = 0;
    int fwd_status = 0;
    // When nonzero, fam_inv returns this code after recording its arguments and before writing a
    // joint.
    int inv_status_override = 0;
    TMatrix fwd_pose;
    TMatrix seen_mat;
    TMatrix seen_tool;
    TVector seen_vec;
    float seen_joint[MIVO_MAX_AXIS];
    float seen_old[6];
    bool seen_old_null = false;
    int seen_conf = -1;
    TArmLink seen_link;
} fam;

// Copies the values because the caller's array may be gone when the test looks. With a null
// pointer seen_old keeps its earlier contents, so seen_old_null has to be read first.
void remember_old(const float* old)
{
    fam.seen_old_null = old == nullptr;
    if (old)
        memcpy(fam.seen_old, old, sizeof fam.seen_old);
}

// Delivers the pose even when fwd_status is an error, which lets a test prove that the caller
// drops the output of a failed solver.
int fam_fwd(int c, int r, const float* joint, TMatrix* mat)
{
    EXPECT_EQ(c, kCont);
    EXPECT_EQ(r, kRobot);
    ++fam.calls;
    memcpy(fam.seen_joint, joint, 6 * sizeof(float));
    mat_cpy(&fam.fwd_pose, mat);
    return fam.fwd_status;
}

// The arguments are recorded before either refusal, so they can be checked after a failure too,
// while joint stays unwritten. Position (100, 20, 0) gives joints 0.1, 0.02, 0, 10, 2, 0, which
// makes wrist values easy to trace back to the pose.
int fam_inv(int c, int r, const TMatrix* mat, float* joint, const float* old, int conf)
{
    EXPECT_EQ(c, kCont);
    EXPECT_EQ(r, kRobot);
    ++fam.calls;
    fam.seen_mat = *mat;
    fam.seen_conf = conf;
    remember_old(old);
    if (fam.inv_status_override)
        return fam.inv_status_override;
    if (mat->p.x < 0)
        return MIVO_E_NOSOLUTION;
    // Walks x, y and z as three consecutive floats, so it depends on the member order of TVector.
    const float* p = &mat->p.x;
    for (int i = 0; i < 3; ++i) {
        joint[i] = p[i] * 0.001f;
        joint[i + 3] = p[i] * 0.1f;
    }
    return 0;
}

// Marks only the first element; finding 42 there shows that the caller's own buffer reached the
// solver.
int fam_jacobi(int, int, const float*, const TVector* tool, float* m66)
{
    ++fam.calls;
    fam.seen_vec = *tool;
    m66[0] = 42;
    return 0;
}

// Reports a singular arm each time but notes the tool offset first, so both the code and the
// offset can be checked from one call.
int fam_ja_inv_singular(int, int, const float*, const TVector* tool, float*)
{
    fam.seen_vec = *tool;
    return MIVO_E_SINGULAR;
}

// Copies MIVO_MAX_AXIS joints, so the caller must pass a full-length array even when only six were
// mapped.
void fam_config(int, int, const float* joint, const TArmLink& link, int* conf)
{
    memcpy(fam.seen_joint, joint, MIVO_MAX_AXIS * sizeof(float));
    fam.seen_link = link;
    // Bits 1 and 4 from the signs; it never clears what it was handed.
    if (joint[0] < 0)
        *conf |= CONF_REACH_BEHIND;
    if (joint[4] < 0)
        *conf |= CONF_WRIST_FLIP;
}

// Negates indexes 0, 2 and 4 and writes just six values; whatever neg holds beyond them comes from
// the caller.
void fam_negjnt(const float* joint, float* neg)
{
    for (int i = 0; i < 6; ++i)
        neg[i] = (i % 2 == 0) ? -joint[i] : joint[i];
}

// Expects the wrist already filled in at joint[3] to joint[5], records it, and solves only the
// first three joints. The fixed results are exact in binary, so tests can compare them without a
// tolerance.
int fam_hybrid(int, int, const TMatrix* mat, float* joint, const float* old, TMatrix* tool)
{
    ++fam.calls;
    fam.seen_mat = *mat;
    fam.seen_tool = *tool;
    memcpy(fam.seen_joint, joint, 6 * sizeof(float));
    remember_old(old);
    if (mat->p.x < 0)
        return MIVO_E_NOSOLUTION;
    joint[0] = 0.5f;
    joint[1] = 0.25f;
    joint[2] = 0.125f;
    return 0;
}

TMatArmData& arm()
{
    return MatArmData[kCont][kRobot];
}

// The conversion history and both functions' failure flags as at load, so
// that every test starts from them whatever ran before in the process: two
// successes clear each pair of flags, then the history is zeroed.
void reset_history()
{
    float j[MIVO_MAX_AXIS];
    const float p[6] = {1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(XyzoatToJoint(kCont, kRobot, p, j, nullptr), 0);
        EXPECT_EQ(XyzoatToJoint2(kCont, kRobot, p, j, nullptr, 0), 0);
    }
    for (TMatrix* m : {&xyzoat_old, &base_xyzoat_prev, &base_xyzoat_prev_prev})
        memset(m, 0, sizeof *m);
    for (float* v : {joint_old, base_joint_prev, base_joint_prev_prev})
        memset(v, 0, 6 * sizeof(float));
}

void bind_family(float lt)
{
    TMatArmData& a = arm();
    memset(&a, 0, sizeof a);
    a.code = 1;
    a.fp_jatot6 = fam_fwd;
    a.fp_t6toja = fam_inv;
    a.fp_jacobi = fam_jacobi;
    a.fp_ja_inv = fam_ja_inv_singular;
    a.fp_config = fam_config;
    a.fp_hytoja = fam_hybrid;
    a.link.lt = lt;
    a.link.l2 = 700;
    fam = Family();
    reset_history();
    fam = Family();
    mat_null(&fam.fwd_pose);
}

// Position in millimetres, angles in radians.
TMatrix pose_of(float x, float y, float z, float O, float A, float T)
{
    const float v[6] = {x, y, z, O, A, T};
    TMatrix m = {};
    fpxyz_to_mat(v, &m);
    return m;
}

void expect_vec(const TVector& v, float x, float y, float z, float tol, const char* what)
{
    EXPECT_NEAR(v.x, x, tol) << what;
    EXPECT_NEAR(v.y, y, tol) << what;
    EXPECT_NEAR(v.z, z, tol) << what;
}

// Positions get 100 times the tolerance of the axes: they are millimetres in the tens or hundreds,
// where float rounding is coarser than on unit vectors.
void expect_pose(const TMatrix& got, const TMatrix& want, float tol, const char* what)
{
    expect_vec(got.n, want.n.x, want.n.y, want.n.z, tol, what);
    expect_vec(got.o, want.o.x, want.o.y, want.o.z, tol, what);
    expect_vec(got.a, want.a.x, want.a.y, want.a.z, tol, what);
    expect_vec(got.p, want.p.x, want.p.y, want.p.z, tol * 100, what);
}

}  // namespace

// The family solves for the wrist, while callers see the flange, lt further along the a axis. With
// lt = 100 an identity from the forward must come out as z = 100, and that same pose must reach
// the inverse as z = 0.
TEST(Frame, FlangeLengthAddedOnTheWayOutAndRemovedOnTheWayIn)
{
    bind_family(100);
    const float joint[MIVO_MAX_AXIS] = {0.1f, 0.2f};
    float xyzoat[6];
    ASSERT_EQ(JointToXyzoat(kCont, kRobot, joint, xyzoat), 0);
    const float want[6] = {0, 0, 100, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(xyzoat[i], want[i], 1e-5) << i;
    EXPECT_EQ(fam.seen_joint[1], 0.2f);

    float matrix[12];
    ASSERT_EQ(JointToMatrix(kCont, kRobot, joint, matrix), 0);
    // Nine rotation values come first and the position sits at indexes 9 to 11.
    const float ident_at_100[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 100};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(matrix[i], ident_at_100[i], 1e-6) << i;

    float out[MIVO_MAX_AXIS] = {};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, want, out, nullptr), 0);
    expect_pose(fam.seen_mat, pose_of(0, 0, 0, 0, 0, 0), 1e-6f, "handed the identity");
    EXPECT_TRUE(fam.seen_old_null);
    // XyzoatToJoint takes no configuration argument, so the solver must be given 0.
    EXPECT_EQ(fam.seen_conf, 0);

    // The move is along the pose's own a axis: with a along +x the flange is
    // 100 mm further in x, and the inverse takes exactly that off again.
    fam.fwd_pose = pose_of(10, 20, 30, 0, kPi / 2, 0);
    ASSERT_EQ(JointToXyzoat(kCont, kRobot, joint, xyzoat), 0);
    EXPECT_NEAR(xyzoat[0], 110, 1e-4);
    EXPECT_NEAR(xyzoat[1], 20, 1e-4);
    EXPECT_NEAR(xyzoat[2], 30, 1e-4);
    ASSERT_EQ(JointToMatrix(kCont, kRobot, joint, matrix), 0);
    ASSERT_EQ(MatrixToJoint(kCont, kRobot, matrix, out, nullptr), 0);
    expect_pose(fam.seen_mat, fam.fwd_pose, 1e-6f, "matrix round trip");
}

// Each entry point has to notice its own missing function, return the code, and leave outputs and
// history alone. The calls are made while the table is being initialised, in the order listed.
TEST(Frame, MissingSolverGivesNotSupport)
{
    bind_family(100);
    TMatArmData& a = arm();
    a.fp_jatot6 = nullptr;
    a.fp_t6toja = nullptr;
    a.fp_jacobi = nullptr;
    a.fp_ja_inv = nullptr;
    a.fp_config = nullptr;
    a.fp_hytoja = nullptr;
    const float joint[MIVO_MAX_AXIS] = {};
    const float xyzoat[6] = {0, 0, 100, 0, 0, 0};
    const float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float out[36] = {};
    TMatrix m = pose_of(0, 0, 0, 0, 0, 0), r;
    TVector v;
    int conf = 77;
    struct Case {
        const char* what;
        int st;
    } cases[] = {
        {"jatotl", jatotl(kCont, kRobot, joint, &r)},
        {"JointToXyzoat", JointToXyzoat(kCont, kRobot, joint, out)},
        {"JointToMatrix", JointToMatrix(kCont, kRobot, joint, out)},
        {"tltoja", tltoja(kCont, kRobot, &m, out, nullptr)},
        {"tltoja2", tltoja2(kCont, kRobot, &m, out, joint, 3)},
        {"XyzoatToJoint", XyzoatToJoint(kCont, kRobot, xyzoat, out, nullptr)},
        {"XyzoatToJoint2", XyzoatToJoint2(kCont, kRobot, xyzoat, out, nullptr, 1)},
        {"MatrixToJoint", MatrixToJoint(kCont, kRobot, matrix, out, nullptr)},
        {"get_base_t5_tool", get_base_t5_tool(kCont, kRobot, joint, &m, &r, &v)},
        {"Jacobi", Jacobi(kCont, kRobot, joint, &m, out, &r)},
        {"Ja_inv", Ja_inv(kCont, kRobot, joint, &m, out, &r)},
        {"GetConfig", GetConfig(kCont, kRobot, out, &conf)},
        {"hytoja", hytoja(kCont, kRobot, &m, out, joint, xyzoat)},
        {"HybridToJoint", HybridToJoint(kCont, kRobot, xyzoat, out, joint, xyzoat)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.st, MIVO_E_NOTSUPPORT) << c.what;
    // The starting 77 survives only if GetConfig does not write its result on refusal.
    EXPECT_EQ(conf, 77);
    EXPECT_EQ(fam.calls, 0);
    EXPECT_EQ(joint_old[0], 0);

    // Without a forward solver the inverse still works, and the reverse.
    a.fp_t6toja = fam_inv;
    EXPECT_EQ(XyzoatToJoint(kCont, kRobot, xyzoat, out, nullptr), 0);
    a.fp_jatot6 = fam_fwd;
    a.fp_t6toja = nullptr;
    EXPECT_EQ(JointToXyzoat(kCont, kRobot, joint, out), 0);
    // A Jacobian is checked before the forward runs.
    fam.calls = 0;
    // The forward solver is bound again at this point, so a count of zero proves that the missing
    // Jacobian was noticed first.
    EXPECT_EQ(Jacobi(kCont, kRobot, joint, &m, out, &r), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(fam.calls, 0);
}

TEST(Frame, SolverCodesPassThroughAndOutputsStay)
{
    bind_family(100);
    const float joint[MIVO_MAX_AXIS] = {};
    fam.fwd_status = MIVO_E_KINE_NOT_INIT;
    float xyzoat[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(JointToXyzoat(kCont, kRobot, joint, xyzoat), MIVO_E_KINE_NOT_INIT);
    // fam_fwd did hand back a pose, so the remaining 9 shows that nothing is converted after an
    // error.
    EXPECT_EQ(xyzoat[0], 9);
    TMatrix tool = pose_of(0, 0, 0, 0, 0, 0), r;
    float m66[36] = {};
    EXPECT_EQ(Jacobi(kCont, kRobot, joint, &tool, m66, &r), MIVO_E_KINE_NOT_INIT);
    // The fake would have written 42, so 0 means the Jacobian was not called after the forward
    // failed.
    EXPECT_EQ(m66[0], 0);

    fam.fwd_status = 0;
    EXPECT_EQ(Ja_inv(kCont, kRobot, joint, &tool, m66, &r), MIVO_E_SINGULAR);
    fam.inv_status_override = MIVO_E_WRIST_NEAR_SINGULAR;
    float out[MIVO_MAX_AXIS] = {};
    const float target[6] = {10, 0, 0, 0, 0, 0};
    EXPECT_EQ(XyzoatToJoint2(kCont, kRobot, target, out, nullptr, 5), MIVO_E_WRIST_NEAR_SINGULAR);
    // The configuration is recorded before the override takes effect, so the 5 is visible in spite
    // of the error.
    EXPECT_EQ(fam.seen_conf, 5);
}

// The second axis is 1.0001 long, so a deviation of one part in ten thousand must already be
// refused.
TEST(Frame, MatrixInputNotOfUnitLengthIsRefusedBeforeTheSolver)
{
    bind_family(0);
    const float matrix[12] = {1, 0, 0, 0, 1.0001f, 0, 0, 0, 1, 5, 0, 0};
    float out[MIVO_MAX_AXIS] = {};
    EXPECT_EQ(MatrixToJoint(kCont, kRobot, matrix, out, nullptr), MIVO_E_BADMATRIX);
    EXPECT_EQ(fam.calls, 0);
}

// Old joints that are not finite, or rotary ones beyond the bound, among the
// robot's axes are bad input for every inverse conversion: refused before the
// family runs, the output untouched, and counted as a failed conversion.
TEST(Frame, UnusableOldJointsAreRefusedBeforeTheFamily)
{
    const float kBig = MIVO_MAX_OLD_JOINT;
    const float kAbove = nextafterf(kBig, INFINITY);
    struct Case {
        int axes;
        unsigned linear;
        int at;  // joint index set to value
        float value;
        bool refused;
    } cases[] = {
        {6, 0, 0, NAN, true},
        {6, 0, 3, INFINITY, true},
        {6, 0, 5, -INFINITY, true},
        {6, 0, 0, kAbove, true},
        {6, 0, 4, -kAbove, true},
        {6, 0, 0, 1e5f, true},
        {6, 0, 0, 1e20f, true},
        {7, 0, 6, 1e30f, true},  // the seventh joint of a seven-axis
                                 // arm
        {7, 0, 6, NAN, true},
        {6, 0, 0, kBig, false},        // the bound itself is kept
        {6, 0, 5, -40 * k2Pi, false},  // forty turns
        {6, 0, 6, NAN, false},         // not one of the robot's axes
        {8, 0, 7, NAN, false},         // beyond the seventh
        {0, 0, 5, NAN, true},          // no count reported: six axes
        {0, 0, 6, NAN, false},
        {6, 0x2, 1, 1500, false},  // a linear axis in mm
        {6, 0x2, 1, -3e38f, false},
        {6, 0x2, 1, NAN, true},
        {6, 0x2, 1, INFINITY, true},
        {6, 0x2, 2, 1500, true},  // the next one is rotary
    };
    const float target[6] = {100, 0, 0, 0, 0, 0};
    const float target_m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    const float tool[6] = {};
    const TMatrix m = pose_of(100, 0, 0, 0, 0, 0);
    for (const Case& c : cases) {
        bind_family(0);
        arm().axes = c.axes;
        arm().linear = c.linear;
        float old[MIVO_MAX_AXIS] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
        old[c.at] = c.value;
        const int want = c.refused ? MIVO_E_BADARGS : 0;
        struct Call {
            const char* what;
            std::function<int(float*)> call;
        } calls[] = {
            {"XyzoatToJoint",
             [&](float* o) { return XyzoatToJoint(kCont, kRobot, target, o, old); }},
            {"XyzoatToJoint2",
             [&](float* o) { return XyzoatToJoint2(kCont, kRobot, target, o, old, 3); }},
            {"MatrixToJoint",
             [&](float* o) { return MatrixToJoint(kCont, kRobot, target_m, o, old); }},
            {"tltoja", [&](float* o) { return tltoja(kCont, kRobot, &m, o, old); }},
            {"HybridToJoint",
             [&](float* o) { return HybridToJoint(kCont, kRobot, target, o, old, tool); }},
        };
        for (const Call& k : calls) {
            SCOPED_TRACE(std::string(k.what) + " axes " + std::to_string(c.axes) + " joint " +
                         std::to_string(c.at) + " = " + std::to_string(c.value));
            fam.calls = 0;
            float out[MIVO_MAX_AXIS];
            for (float& v : out)
                v = 7;
            EXPECT_EQ(k.call(out), want);
            EXPECT_EQ(fam.calls, c.refused ? 0 : 1);
            if (c.refused) {
                for (float v : out)
                    EXPECT_EQ(v, 7);
            }
        }
    }

    // Counted as a failure: the success after it moves only the last
    // conversion, not the base of the run.
    bind_family(0);
    arm().axes = 6;
    float j[MIVO_MAX_AXIS];
    const float p1[6] = {100, 0, 0, 0, 0, 0}, p2[6] = {200, 0, 0, 0, 0, 0};
    const float bad_old[MIVO_MAX_AXIS] = {NAN};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p1, j, nullptr), 0);
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p1, j, nullptr), 0);
    EXPECT_EQ(XyzoatToJoint(kCont, kRobot, p2, j, bad_old), MIVO_E_BADARGS);
    EXPECT_EQ(xyzoat_old.p.x, 100);
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p2, j, nullptr), 0);
    EXPECT_EQ(xyzoat_old.p.x, 200);
    EXPECT_EQ(base_xyzoat_prev.p.x, 100);
}

// Joint 1 is positive and joint 5 negative, so only the wrist bit may be set. Since fam_config
// only adds bits, the caller must clear the word first; otherwise the starting 7 would show
// through.
TEST(Frame, ConfigurationWordStartsFromZeroInTheFamilyConvention)
{
    bind_family(100);
    float joint[MIVO_MAX_AXIS] = {0.3f, -0.2f, 0.1f, 0, -0.4f, 0.9f, 7};
    int conf = 7;
    ASSERT_EQ(GetConfig(kCont, kRobot, joint, &conf), 0);
    EXPECT_EQ(conf, CONF_WRIST_FLIP);  // caller's joints, bits of 7 not kept
    EXPECT_EQ(fam.seen_joint[6], 7);
    EXPECT_EQ(fam.seen_link.l2, 700);
    EXPECT_EQ(fam.seen_link.lt, 100);

    // With a sign map the family sees the mapped six joints only.
    arm().fp_negjnt = fam_negjnt;
    conf = 0;
    ASSERT_EQ(GetConfig(kCont, kRobot, joint, &conf), 0);
    // The map turns 0.3 into -0.3 and -0.4 into 0.4, which swaps the reported bit from the wrist
    // to the reach.
    EXPECT_EQ(conf, CONF_REACH_BEHIND);
    EXPECT_EQ(fam.seen_joint[0], -0.3f);
    EXPECT_EQ(fam.seen_joint[1], -0.2f);
    EXPECT_EQ(fam.seen_joint[4], 0.4f);
    // The caller's seventh value is 7, and the map writes six, so 0 shows that the mapped array is
    // cleared rather than copied from the input.
    EXPECT_EQ(fam.seen_joint[6], 0);
    // The mapping goes into a separate array; the caller's joints keep their signs.
    EXPECT_EQ(joint[0], 0.3f);
}

// Two records are followed: the last successful conversion (xyzoat_old, joint_old) and the base, a
// pair of successive ones (prev_prev, prev). Normally a success moves both. The first success
// after a failure moves only the last conversion, and the next one pairs with it, so the base goes
// from 100/200 to 300/400 and never joins 200 with 300 across the failure.
TEST(History, FailureRestartsTheBaseAtTheNextSuccess)
{
    bind_family(0);
    float j[MIVO_MAX_AXIS];
    const float p1[6] = {100, 0, 0, 0, 0, 0}, p2[6] = {200, 0, 0, 0, 0, 0};
    const float bad[6] = {-1, 0, 0, 0, 0, 0};
    const float p3[6] = {300, 10, 0, 0, 0, 0}, p4[6] = {400, 20, 0, 0, 0, 0};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p1, j, nullptr), 0);
    // The first success pairs the zero history with p1.
    EXPECT_EQ(base_xyzoat_prev_prev.p.x, 0);
    EXPECT_EQ(base_xyzoat_prev.p.x, 100);
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p2, j, nullptr), 0);
    EXPECT_EQ(base_xyzoat_prev_prev.p.x, 100);
    EXPECT_EQ(base_xyzoat_prev.p.x, 200);
    // Index 3 is a tenth of x: 10 for x = 100 and 20 for x = 200.
    EXPECT_FLOAT_EQ(base_joint_prev_prev[3], 10);
    EXPECT_FLOAT_EQ(base_joint_prev[3], 20);

    EXPECT_EQ(XyzoatToJoint(kCont, kRobot, bad, j, nullptr), MIVO_E_NOSOLUTION);
    EXPECT_EQ(xyzoat_old.p.x, 200);
    EXPECT_FLOAT_EQ(joint_old[3], 20);

    // First success after the failure: only the last conversion moves.
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p3, j, nullptr), 0);
    EXPECT_EQ(xyzoat_old.p.x, 300);
    // Index 4 is a tenth of y, here 10 * 0.1 = 1.
    EXPECT_FLOAT_EQ(joint_old[4], 1);
    EXPECT_EQ(base_xyzoat_prev_prev.p.x, 100);
    EXPECT_EQ(base_xyzoat_prev.p.x, 200);
    EXPECT_FLOAT_EQ(base_joint_prev[3], 20);

    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p4, j, nullptr), 0);
    EXPECT_EQ(base_xyzoat_prev_prev.p.x, 300);
    EXPECT_EQ(base_xyzoat_prev.p.x, 400);
    EXPECT_FLOAT_EQ(base_joint_prev_prev[4], 1);
    EXPECT_FLOAT_EQ(base_joint_prev[4], 2);
    EXPECT_EQ(xyzoat_old.p.y, 20);
    // Only n, o, a, p are kept.
    EXPECT_EQ(xyzoat_old.ext[0], 0);

    // A matrix conversion leaves the history alone.
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 900, 0, 0};
    ASSERT_EQ(MatrixToJoint(kCont, kRobot, m, j, nullptr), 0);
    // The position 900 would appear here if matrix conversions were recorded.
    EXPECT_EQ(xyzoat_old.p.x, 400);
}

// After p1 the base is 0/100, and the failure that follows belongs to XyzoatToJoint alone. If the
// flag were shared, the success of XyzoatToJoint2 would count as the first after a failure and the
// base would still read 0/100 instead of 100/200.
TEST(History, EachConversionFunctionKeepsItsOwnFailureFlags)
{
    bind_family(0);
    float j[MIVO_MAX_AXIS];
    const float p1[6] = {100, 0, 0, 0, 0, 0}, p2[6] = {200, 0, 0, 0, 0, 0};
    const float bad[6] = {-1, 0, 0, 0, 0, 0};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p1, j, nullptr), 0);
    EXPECT_EQ(XyzoatToJoint(kCont, kRobot, bad, j, nullptr), MIVO_E_NOSOLUTION);
    // XyzoatToJoint2 has not failed, so its success moves the base.
    ASSERT_EQ(XyzoatToJoint2(kCont, kRobot, p2, j, j, 6), 0);
    EXPECT_EQ(fam.seen_conf, 6);
    EXPECT_FALSE(fam.seen_old_null);
    EXPECT_EQ(base_xyzoat_prev_prev.p.x, 100);
    EXPECT_EQ(base_xyzoat_prev.p.x, 200);
}

// The hybrid inverse needs a wrist guess, which is the old wrist plus a share of the last wrist
// step. The base step is (100, 40, 0) and the wrist step (10, 4, 0); the share is how far the new
// move runs along the base step.
TEST(History, HybridPredictsTheWristFromTheLastStep)
{
    bind_family(0);
    float j[MIVO_MAX_AXIS];
    // Wrists W1 = (10, 2, 0) and W2 = (20, 6, 0): the family's tenth of the position.
    const float p1[6] = {100, 20, 0, 0, 0, 0}, p2[6] = {200, 60, 0, 0, 0, 0};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p1, j, nullptr), 0);
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p2, j, nullptr), 0);

    struct Case {
        float target[6];
        float ratio;
    } cases[] = {
        {{300, 100, 0, 0, 0.5f, 0}, 1},  // P3 = P2 + (P2 - P1)
        {{250, 80, 7, 0, 0, 0}, 0.5f},   // half a step; off-line parts drop out
        {{200, 60, 0, 0, 0, 0}, 0},      // no move
    };
    const float old[MIVO_MAX_AXIS] = {0.1f, 0.2f, 0.3f, 1.5f, -0.5f, 0.25f};
    const float tool[6] = {1, 2, 3, 0, 0, 0};
    for (const Case& c : cases) {
        // Each prediction starts from the same history.
        mat_cpy(&base_xyzoat_prev, &xyzoat_old);
        float out[MIVO_MAX_AXIS] = {};
        ASSERT_EQ(HybridToJoint(kCont, kRobot, c.target, out, old, tool), 0);
        // For the second target the move is (50, 20, 7). Along the step that is (50 * 100 + 20 *
        // 40) / (100 * 100 + 40 * 40) = 5800 / 11600 = 0.5, so the wrist becomes 1.5 + 5 = 6.5 and
        // -0.5 + 2 = 1.5. The 7 in z is at right angles to the step and adds nothing.
        EXPECT_NEAR(fam.seen_joint[3], 1.5f + 10 * c.ratio, 1e-5) << c.ratio;
        EXPECT_NEAR(fam.seen_joint[4], -0.5f + 4 * c.ratio, 1e-5) << c.ratio;
        EXPECT_NEAR(fam.seen_joint[5], 0.25f, 1e-6) << c.ratio;
        EXPECT_EQ(out[3], fam.seen_joint[3]);
        EXPECT_EQ(out[0], 0.5f);
        // The family gets the pose with nothing removed, and the tool as a transform.
        expect_pose(fam.seen_mat, pose_of(c.target[0], c.target[1], c.target[2], 0, c.target[4], 0),
                    1e-6f, "hybrid pose");
        expect_vec(fam.seen_tool.p, 1, 2, 3, 0, "tool");
        EXPECT_EQ(fam.seen_tool.n.x, 1);
        // A hybrid success moves the last pose to its target, which is why the loop puts it back
        // before each case.
        EXPECT_EQ(xyzoat_old.p.x, c.target[0]);
        EXPECT_EQ(joint_old[3], out[3]);
        EXPECT_EQ(joint_old[0], 0.5f);
        // The base is the conversion run's, untouched by the hybrid inverse.
        EXPECT_EQ(base_xyzoat_prev.p.x, 200);
        EXPECT_EQ(base_xyzoat_prev_prev.p.x, 100);
    }

    // A failed hybrid conversion leaves the history as it was.
    const float bad[6] = {-5, 0, 0, 0, 0, 0};
    float out[MIVO_MAX_AXIS] = {};
    EXPECT_EQ(HybridToJoint(kCont, kRobot, bad, out, old, tool), MIVO_E_NOSOLUTION);
    // The last case ended at x = 200, so this shows that the refused -5 was not stored.
    EXPECT_EQ(xyzoat_old.p.x, 200);
}

// Converting the same pose twice leaves a base step of length zero, from which no share can be
// formed. The old wrist must then pass through unchanged, even though the target is 400 mm away.
TEST(History, HybridWithTheBaseAtOnePositionKeepsTheOldWrist)
{
    bind_family(0);
    float j[MIVO_MAX_AXIS];
    const float p[6] = {100, 0, 0, 0, 0, 0};
    const float old[MIVO_MAX_AXIS] = {0, 0, 0, 1, 2, 3};
    const float tool[6] = {};
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p, j, nullptr), 0);
    ASSERT_EQ(XyzoatToJoint(kCont, kRobot, p, j, nullptr), 0);
    const float target[6] = {500, 0, 0, 0, 0, 0};
    ASSERT_EQ(HybridToJoint(kCont, kRobot, target, j, old, tool), 0);
    EXPECT_EQ(fam.seen_joint[3], 1);
    EXPECT_EQ(fam.seen_joint[4], 2);
    EXPECT_EQ(fam.seen_joint[5], 3);
}

// The solver wants the vector from wrist centre to tool tip in base axes and metres, so flange
// length and tool offset are added, turned by the wrist and divided by 1000. In the first case 100
// + 50 = 150 mm becomes 0.15. In the second (10, 0, 100) turns into (0, 10, 100), giving the
// vector (0, 0.01, 0.1) and the tip (1, 2, 3) + (0, 10, 100) = (1, 12, 103).
TEST(Jacobian, ToolOffsetFromTheWristCentreInMetres)
{
    bind_family(100);
    const float joint[MIVO_MAX_AXIS] = {};
    struct Case {
        TMatrix wrist;
        TMatrix tool;
        TVector vec;  // metres, base axes
        TVector tip;  // mm
    } cases[] = {
        {pose_of(0, 0, 0, 0, 0, 0), pose_of(0, 0, 50, 0, 0, 0), {0, 0, 0.15f}, {0, 0, 150}},
        // Wrist turned 90 degrees about z: the tool's x offset points along +y.
        {pose_of(1, 2, 3, kPi / 2, 0, 0),
         pose_of(10, 0, 0, 0, 0, 0),
         {0, 0.01f, 0.1f},
         {1, 12, 103}},
    };
    for (const Case& c : cases) {
        fam.fwd_pose = c.wrist;
        float m66[36] = {};
        TMatrix tip = {};
        ASSERT_EQ(Jacobi(kCont, kRobot, joint, &c.tool, m66, &tip), 0);
        expect_vec(fam.seen_vec, c.vec.x, c.vec.y, c.vec.z, 1e-6f, "vec");
        expect_vec(tip.p, c.tip.x, c.tip.y, c.tip.z, 1e-4f, "tip");
        EXPECT_EQ(m66[0], 42);
        // Cleared so that the next check cannot pass on the vector left by Jacobi.
        fam.seen_vec = {};
        EXPECT_EQ(Ja_inv(kCont, kRobot, joint, &c.tool, m66, &tip), MIVO_E_SINGULAR);
        expect_vec(fam.seen_vec, c.vec.x, c.vec.y, c.vec.z, 1e-6f, "vec of the inverse");
    }
}

namespace
{

// The turn-stepping rule as written, with a cap so that a fault cannot hang the test.
float stepped(float a, float b)
{
    // The strict comparison leaves a difference of exactly kPi alone. The widest pair tried below,
    // 54 toward -45, needs 16 turns, far under the cap.
    for (int i = 0; i < 1000 && fabsf(a - b) > kPi; ++i)
        a = a > b ? a - k2Pi : a + k2Pi;
    return a;
}

}  // namespace

// The angle moves by whole turns until it lies within half a turn of the reference. From 0 toward
// 20 two turns reach about 12.57, still 7.43 short, so a third gives 18.85. The expected value is
// written as a repeated sum because each float addition rounds.
TEST(Angles, AdjangMovesByWholeTurns)
{
    struct Case {
        float a, b, want;
    } cases[] = {
        {7.0f, 0, 7.0f - k2Pi},
        {kPi, 0, kPi},
        {-kPi, 0, -kPi},
        {-7.0f, 0, -7.0f + k2Pi},
        {0, 20, k2Pi + k2Pi + k2Pi},
        {3.0f, -3.0f, 3.0f - k2Pi},
    };
    for (const Case& c : cases) {
        float a = c.a;
        adjang(&a, &c.b);
        EXPECT_EQ(a, c.want) << c.a << " toward " << c.b;
        EXPECT_EQ(f_adjang(c.a, c.b), c.want) << c.a << " toward " << c.b;
    }
    // Bit for bit the stepping rule for references within a few dozen turns.
    for (float b = -45; b <= 45; b += 2.75f) {
        for (float a : {-50.5f, -3.2f, 0.0f, 1.0f, 3.15f, 54.0f}) {
            float x = a;
            adjang(&x, &b);
            // Exact equality is intended: multiplying by a turn count can round differently from
            // repeated steps, and such a change would fail here.
            ASSERT_EQ(x, stepped(a, b)) << a << " toward " << b;
        }
    }
}

// Plain stepping would never finish for some of these. Near 1e9 neighbouring floats are 64 apart,
// so adding one turn no longer changes the value. For the huge references returning at all is the
// requirement.
TEST(Angles, AdjangEndsOnReferencesNoTurnCanReach)
{
    struct Case {
        float a, b;
    } cases[] = {
        {0, 1e9f}, {0, -3e38f}, {1e30f, 0}, {0.5f, 12345.678f}, {2, INFINITY}, {2, NAN},
    };
    for (const Case& c : cases) {
        float a = c.a;
        adjang(&a, &c.b);  // must return
        if (!isfinite(c.b)) {
            EXPECT_EQ(a, c.a) << "left alone for " << c.b;
        } else if (fabsf(c.b) < 1e5f) {
            // Near 12345 neighbouring floats are about 0.001 apart, hence the extra allowance.
            // From 0.5 it takes 1965 turns to get there.
            EXPECT_LE(fabsf(a - c.b), kPi + 1e-3f) << c.b;
            // Still the same angle: a whole number of turns away.
            const double turns = (static_cast<double>(a) - c.a) / k2Pi;
            EXPECT_NEAR(turns, nearbyint(turns), 1e-3) << c.b;
        }
    }
    // An angle that is not finite must also return and keep its kind.
    float inf = INFINITY, zero = 0, nan = NAN;
    adjang(&inf, &zero);
    EXPECT_TRUE(isinf(inf));
    adjang(&nan, &zero);
    EXPECT_TRUE(isnan(nan));
}

// The tolerance is about 0.00087 rad, so 3.1008 against 3.1 stays put. Beyond it a single turn is
// applied and the result is not tested again: -3.0 becomes about 3.283, which is above the upper
// limit of 3.1, and is left there. Likewise -10 ends at about -3.717, still below -3.
TEST(Angles, AngchkMovesAtMostOneTurnIntoTheLimits)
{
    struct Case {
        float angle, hi, lo, want;
    } cases[] = {
        {-3.0f, 3.1f, -2.9f, -3.0f + k2Pi},
        {-2.9005f, 3.1f, -2.9f, -2.9005f},  // inside the 0.05-degree tolerance
        {3.2f, 3.1f, -2.9f, 3.2f - k2Pi},
        {3.1008f, 3.1f, -2.9f, 3.1008f},
        {1.0f, 3.1f, -2.9f, 1.0f},
        {-10.0f, 3.0f, -3.0f, -10.0f + k2Pi},  // more than a turn outside stays outside
        {20.0f, 3.0f, -3.0f, 20.0f - k2Pi},
    };
    for (const Case& c : cases) {
        float a = c.angle;
        // The upper limit is passed before the lower one.
        angchk(&a, c.hi, c.lo);
        EXPECT_EQ(a, c.want) << c.angle << " in [" << c.lo << ", " << c.hi << "]";
    }
}

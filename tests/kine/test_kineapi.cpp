// The exported kinematics functions: the pose arithmetic on its own, the
// robot table, and the binding of a controller's robots from the simulated
// controller's "arm" answer.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "kine/am_dov_internal.h"
#include "kine/dov_chain.h"
#include "kine/kineapi_internal.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

// Reads as many elements of got as want lists, so got must hold at least that many. The tolerance
// is absolute. A mismatch does not stop the loop, so one run reports all the elements that differ.
void expect_floats(const float* got, std::initializer_list<float> want, float tol)
{
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tol) << "element " << i;
        ++i;
    }
}

// Twelve floats are the columns of a pose one after another: three rotation columns, then the
// position in elements 9 to 11. This is also what a refused matrix function leaves in a matrix
// output.
const float kIdentity12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Puts a marker value into an output before a call, so that a check can tell "cleared by the
// function" from "never written".
void fill(float* v, int n, float x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

// ---- one table of bad pointers and bad old joints --------------------------

// An argument of an exported function: an input, an output that a refused
// call clears (to zeros, or the identity for a matrix), one it leaves as the
// caller passed it, or the old joints, which may be NULL.
enum TArg { kXyzIn, kMatIn, kJointIn, kOldIn, kXyzOut, kMatOut, kJointOut, kKeptOut, kOptOld };

const int kArgFloats = 36;
const float kSentinel = 7;
const float kInXyz[6] = {500, 0, 500, 0, 1, 0};
const float kInJoint[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};

typedef float* const* TArgs;

struct TCall {
    const char* fn;
    std::vector<TArg> args;
    std::function<int(int cont, int robot, TArgs a)> call;
};

const std::vector<TCall>& exported_calls()
{
    auto m = [](TArgs a, int i) { return const_cast<const float*>(a[i]); };
    // The four Jacobian functions: joint, tool, the 6x6 matrix and the tip pose.
    typedef int (*TJacobianFn)(int, int, const float*, const float*, float*, float*);
    auto jacobian = [=](const char* fn, TArg tool, TJacobianFn f) {
        return TCall{fn, {kJointIn, tool, kKeptOut, kKeptOut}, [=](int c, int r, TArgs a) {
                         return f(c, r, m(a, 0), m(a, 1), a[2], a[3]);
                     }};
    };
    // The pose arithmetic: one, two or four poses in, one out.
    typedef int (*TUnaryFn)(const float*, float*);
    typedef int (*TBinaryFn)(const float*, const float*, float*);
    typedef int (*TFrameFn)(const float*, const float*, const float*, const float*, float*);
    auto unary = [=](const char* fn, TArg in, TArg out, TUnaryFn f) {
        return TCall{fn, {in, out}, [=](int, int, TArgs a) { return f(m(a, 0), a[1]); }};
    };
    auto binary = [=](const char* fn, TArg in, TArg out, TBinaryFn f) {
        return TCall{
            fn, {in, in, out}, [=](int, int, TArgs a) { return f(m(a, 0), m(a, 1), a[2]); }};
    };
    auto frame = [=](const char* fn, TArg in, TArg out, TFrameFn f) {
        return TCall{fn, {in, in, in, in, out}, [=](int, int, TArgs a) {
                         return f(m(a, 0), m(a, 1), m(a, 2), m(a, 3), a[4]);
                     }};
    };
    static const std::vector<TCall> calls = {
        {"mivo_JointToXyzoat",
         {kJointIn, kXyzOut},
         [=](int c, int r, TArgs a) { return mivo_JointToXyzoat(c, r, m(a, 0), a[1]); }},
        {"mivo_JointToMatrix",
         {kJointIn, kMatOut},
         [=](int c, int r, TArgs a) { return mivo_JointToMatrix(c, r, m(a, 0), a[1]); }},
        {"mivo_XyzoatToJoint",
         {kXyzIn, kJointOut, kOptOld},
         [=](int c, int r, TArgs a) { return mivo_XyzoatToJoint(c, r, m(a, 0), a[1], m(a, 2)); }},
        {"mivo_XyzoatToJoint2",
         {kXyzIn, kJointOut, kOptOld},
         [=](int c, int r, TArgs a) {
             return mivo_XyzoatToJoint2(c, r, m(a, 0), a[1], m(a, 2), 1);
         }},
        {"mivo_MatrixToJoint",
         {kMatIn, kJointOut, kOptOld},
         [=](int c, int r, TArgs a) { return mivo_MatrixToJoint(c, r, m(a, 0), a[1], m(a, 2)); }},
        {"mivo_GetConfig",
         {kJointIn, kKeptOut},
         [=](int c, int r, TArgs a) {
             return mivo_GetConfig(c, r, a[0], reinterpret_cast<int*>(a[1]));
         }},
        jacobian("mivo_JacobiMatrix", kMatIn, mivo_JacobiMatrix),
        jacobian("mivo_JacobiXyzoat", kXyzIn, mivo_JacobiXyzoat),
        jacobian("mivo_JaInvMatrix", kMatIn, mivo_JaInvMatrix),
        jacobian("mivo_JaInvXyzoat", kXyzIn, mivo_JaInvXyzoat),
        {"mivo_Xyz456ToJoint",
         {kXyzIn, kJointOut, kOldIn, kXyzIn},
         [=](int c, int r, TArgs a) {
             return mivo_Xyz456ToJoint(c, r, m(a, 0), a[1], m(a, 2), m(a, 3));
         }},
        binary("mivo_MultiplyXyzoat", kXyzIn, kXyzOut, mivo_MultiplyXyzoat),
        binary("mivo_MultiplyMatrix", kMatIn, kMatOut, mivo_MultiplyMatrix),
        unary("mivo_InverseXyzoat", kXyzIn, kXyzOut, mivo_InverseXyzoat),
        unary("mivo_InverseMatrix", kMatIn, kMatOut, mivo_InverseMatrix),
        unary("mivo_MatrixToXyzoat", kMatIn, kXyzOut, mivo_MatrixToXyzoat),
        unary("mivo_XyzoatToMatrix", kXyzIn, kMatOut, mivo_XyzoatToMatrix),
        frame("mivo_FrameMatrix", kMatIn, kMatOut, mivo_FrameMatrix),
        frame("mivo_FrameXyzoat", kXyzIn, kXyzOut, mivo_FrameXyzoat),
    };
    return calls;
}

// The arguments of one call, filled: inputs with usable values, outputs with
// a sentinel.
struct TArgSet {
    float buf[5][kArgFloats];
    float* ptr[5];
    explicit TArgSet(const TCall& c)
    {
        for (size_t i = 0; i < c.args.size(); ++i) {
            float* b = buf[i];
            fill(b, kArgFloats, kSentinel);
            switch (c.args[i]) {
                case kXyzIn:
                    memcpy(b, kInXyz, sizeof kInXyz);
                    break;
                case kMatIn:
                    memcpy(b, kIdentity12, sizeof kIdentity12);
                    break;
                case kJointIn:
                case kOldIn:
                case kOptOld:
                    fill(b, kArgFloats, 0);
                    memcpy(b, kInJoint, sizeof kInJoint);
                    break;
                default:
                    break;
            }
            ptr[i] = b;
        }
    }
};

// What a refused call must have left in argument i.
void expect_refused_left(const TCall& c, const TArgSet& before, const TArgSet& after)
{
    for (size_t i = 0; i < c.args.size(); ++i) {
        if (!after.ptr[i])
            continue;
        float want[kArgFloats];
        memcpy(want, before.buf[i], sizeof want);
        if (c.args[i] == kXyzOut || c.args[i] == kJointOut)
            fill(want, c.args[i] == kXyzOut ? 6 : 18, 0);
        else if (c.args[i] == kMatOut)
            memcpy(want, kIdentity12, sizeof kIdentity12);
        EXPECT_EQ(memcmp(after.buf[i], want, sizeof want), 0) << "argument " << i;
    }
}

// Every pointer that must be given, NULL in turn, and all of them at once:
// MIVO_E_BADARGS whatever the controller and robot, nothing else written.
void expect_null_pointers_refused(int cont, int robot)
{
    for (const TCall& c : exported_calls()) {
        for (int null_at = -1; null_at < static_cast<int>(c.args.size()); ++null_at) {
            if (null_at >= 0 && c.args[null_at] == kOptOld)
                continue;
            SCOPED_TRACE(std::string(c.fn) + " NULL argument " +
                         (null_at < 0 ? std::string("all") : std::to_string(null_at)));
            const TArgSet before(c);
            TArgSet args(c);
            for (size_t i = 0; i < c.args.size(); ++i)
                if (null_at < 0 ? c.args[i] != kOptOld : static_cast<int>(i) == null_at)
                    args.ptr[i] = nullptr;
            EXPECT_EQ(c.call(cont, robot, args.ptr), MIVO_E_BADARGS);
            expect_refused_left(c, before, args);
        }
    }
}

// Old joints that are not finite or beyond the bound, at the first and the
// last of the robot's axes, at joint 4 and at a linear axis (bit k of linear:
// joint k + 1 is linear, which has only to be finite): MIVO_E_BADARGS, the
// joints cleared.
void expect_unusable_old_joints_refused(int cont, int robot, int axes, unsigned linear)
{
    const float above = MIVO_MAX_OLD_JOINT * 1.01f;
    for (const TCall& c : exported_calls()) {
        int old_at = -1;
        for (size_t i = 0; i < c.args.size(); ++i)
            if (c.args[i] == kOptOld || c.args[i] == kOldIn)
                old_at = static_cast<int>(i);
        if (old_at < 0)
            continue;
        const int first_linear = linear ? __builtin_ctz(linear) : 0;
        for (int joint : {0, 3, axes - 1, first_linear}) {
            for (float v : {NAN, INFINITY, -INFINITY, above, -above, 1e20f}) {
                if ((linear >> joint) & 1u && isfinite(v))
                    continue;
                SCOPED_TRACE(std::string(c.fn) + " old joint " + std::to_string(joint) + " = " +
                             std::to_string(v));
                const TArgSet before(c);
                TArgSet args(c);
                args.buf[old_at][joint] = v;
                EXPECT_EQ(c.call(cont, robot, args.ptr), MIVO_E_BADARGS);
                args.buf[old_at][joint] = before.buf[old_at][joint];
                expect_refused_left(c, before, args);
            }
        }
    }
}

}  // namespace

// ---- pose arithmetic ------------------------------------------------------

TEST(PoseArithmetic, InverseOfATranslation)
{
    const float a[6] = {100, 0, 0, 0, 0, 0};
    float b[6];
    // With 9 in all six elements beforehand, the zeros expected after the first element prove that
    // the function wrote them.
    fill(b, 6, 9);
    ASSERT_EQ(mivo_InverseXyzoat(a, b), 0);
    expect_floats(b, {-100, 0, 0, 0, 0, 0}, 1e-5f);
}

TEST(PoseArithmetic, PoseTimesItsInverseIsTheIdentity)
{
    const float a[6] = {120, -40, 300, 0.7f, 0.4f, -1.1f};
    float inv[6], c[6];
    ASSERT_EQ(mivo_InverseXyzoat(a, inv), 0);
    ASSERT_EQ(mivo_MultiplyXyzoat(a, inv, c), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i], 0, 1e-3) << i;
    // A = 0: O carries O + T of the product, which is zero.
    EXPECT_NEAR(c[4], 0, 1e-3);
    // With A at zero, O and T turn about the same axis, so only their sum is determined. The sum
    // may also come out a whole turn away: remainder takes 6.2831 to about -0.0001, where fmod
    // would leave 6.2831 and fail.
    EXPECT_NEAR(remainder(c[3] + c[5], 2 * dovchain::kPi), 0, 1e-3);

    // The same product in matrix form has no angles to split, so all twelve elements can be
    // compared directly with the identity.
    float ma[12], minv[12], mc[12];
    ASSERT_EQ(mivo_XyzoatToMatrix(a, ma), 0);
    ASSERT_EQ(mivo_InverseMatrix(ma, minv), 0);
    ASSERT_EQ(mivo_MultiplyMatrix(ma, minv, mc), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(mc[i], kIdentity12[i], 1e-3) << i;
}

TEST(PoseArithmetic, MatrixAndXyzoatFormsRoundTrip)
{
    // A is 0.5, away from zero, so O and T are determined separately, and all angles lie within
    // half a turn of zero. That is why they can be compared without wrapping.
    const float a[6] = {1, 2, 3, 1.0f, 0.5f, -2.0f};
    float m[12], back[6];
    ASSERT_EQ(mivo_XyzoatToMatrix(a, m), 0);
    ASSERT_EQ(mivo_MatrixToXyzoat(m, back), 0);
    expect_floats(back, {1, 2, 3, 1.0f, 0.5f, -2.0f}, 1e-5f);
}

// A matrix whose first column is 1.1 long is refused wherever a matrix enters,
// and the output keeps what the function cleared it to.
TEST(PoseArithmetic, MatrixNotOfUnitLengthIsRefused)
{
    float bad[12];
    memcpy(bad, kIdentity12, sizeof bad);
    bad[0] = 1.1f;
    float out[12];

    fill(out, 12, 7);
    EXPECT_EQ(mivo_MultiplyMatrix(bad, kIdentity12, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    EXPECT_EQ(mivo_MultiplyMatrix(kIdentity12, bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    EXPECT_EQ(mivo_InverseMatrix(bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);
    fill(out, 12, 7);
    // The bad matrix is the fourth argument, which gives the frame only its position. Its rotation
    // columns are checked all the same.
    EXPECT_EQ(mivo_FrameMatrix(kIdentity12, kIdentity12, kIdentity12, bad, out), MIVO_E_BADMATRIX);
    EXPECT_EQ(memcmp(out, kIdentity12, sizeof out), 0);

    float xyz[6];
    fill(xyz, 6, 7);
    // An xyzoat output is cleared to six zeros, which is the form the identity pose takes there.
    EXPECT_EQ(mivo_MatrixToXyzoat(bad, xyz), MIVO_E_BADMATRIX);
    for (float v : xyz)
        EXPECT_EQ(v, 0.0f);
}

TEST(PoseArithmetic, FrameFromThreePointsUsesPositionsOnly)
{
    // The first three points give the axes and d gives the origin. From a to b is +x, c lies on
    // the +y side, so z is x cross y = (0, 0, 1) and the rotation is zero at position (1, 2, 3).
    // The angles of all four inputs are nonzero, so using one of them would spoil the result.
    const float a[6] = {0, 0, 0, 0.3f, 0.2f, 0.1f};
    const float b[6] = {10, 0, 0, 1.0f, 1.0f, 1.0f};
    const float c[6] = {0, 10, 0, -1.0f, 2.0f, 0.5f};
    const float d[6] = {1, 2, 3, 0.9f, 0.8f, 0.7f};
    float p[6];
    ASSERT_EQ(mivo_FrameXyzoat(a, b, c, d, p), 0);
    expect_floats(p, {1, 2, 3, 0, 0, 0}, 1e-5f);

    // Points on one line span no plane.
    const float e[6] = {20, 0, 0, 0, 0, 0};
    // Here b - a is (10, 0, 0) and e - a is (20, 0, 0). Their cross product is zero, so there is
    // no normal to build the z axis from.
    fill(p, 6, 7);
    EXPECT_EQ(mivo_FrameXyzoat(a, b, e, d, p), MIVO_E_BADMATRIX);
    for (float v : p)
        EXPECT_EQ(v, 0.0f);

    float ma[12], mb[12], mc[12], md[12], mp[12];
    mivo_XyzoatToMatrix(a, ma);
    mivo_XyzoatToMatrix(b, mb);
    mivo_XyzoatToMatrix(c, mc);
    mivo_XyzoatToMatrix(d, md);
    ASSERT_EQ(mivo_FrameMatrix(ma, mb, mc, md, mp), 0);
    expect_floats(mp, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}, 1e-5f);
}

// ---- robot-dependent functions without a binding --------------------------

// Every robot-dependent function refuses an unbound controller, and one
// outside 0..15, with its output cleared.
TEST(KineUnbound, EveryRobotFunctionGivesNotInitialisedWithClearedOutput)
{
    const float joint[18] = {0.1f, 0.2f};
    const float pose[6] = {500, 0, 500, 0, 1, 0};
    // 0 and 15 are the ends of the controller table, -1 and 16 the first numbers outside it. The
    // fixture further down binds controller 3 only, so 0 and 15 stay unbound whichever of these
    // tests runs first.
    for (int cont : {0, 15, -1, 16}) {
        float xyz[6], mat[12], jnt[18], j66[36];
        int conf = 77;

        fill(xyz, 6, 7);
        EXPECT_EQ(mivo_JointToXyzoat(cont, 0, joint, xyz), MIVO_E_KINE_NOT_INIT);
        for (float v : xyz)
            EXPECT_EQ(v, 0.0f);
        fill(mat, 12, 7);
        EXPECT_EQ(mivo_JointToMatrix(cont, 0, joint, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(memcmp(mat, kIdentity12, sizeof mat), 0);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_XyzoatToJoint(cont, 0, pose, jnt, nullptr), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_XyzoatToJoint2(cont, 0, pose, jnt, nullptr, 3), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_MatrixToJoint(cont, 0, kIdentity12, jnt, nullptr), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);
        fill(jnt, 18, 7);
        EXPECT_EQ(mivo_Xyz456ToJoint(cont, 0, pose, jnt, joint, pose), MIVO_E_KINE_NOT_INIT);
        for (float v : jnt)
            EXPECT_EQ(v, 0.0f);

        // The joints are const here, so the call gets a writable copy.
        float jcopy[18];
        memcpy(jcopy, joint, sizeof jcopy);
        EXPECT_EQ(mivo_GetConfig(cont, 0, jcopy, &conf), MIVO_E_KINE_NOT_INIT);
        // The configuration word is left alone on refusal, unlike the pose and joint outputs
        // above, so a caller must look at the return value before using it.
        EXPECT_EQ(conf, 77);

        // The Jacobian functions clear nothing.
        fill(j66, 36, 7);
        fill(mat, 12, 7);
        EXPECT_EQ(mivo_JacobiMatrix(cont, 0, joint, kIdentity12, j66, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JaInvMatrix(cont, 0, joint, kIdentity12, j66, mat), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JacobiXyzoat(cont, 0, joint, pose, j66, xyz), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(mivo_JaInvXyzoat(cont, 0, joint, pose, j66, xyz), MIVO_E_KINE_NOT_INIT);
        EXPECT_EQ(j66[0], 7.0f);
        EXPECT_EQ(mat[0], 7.0f);
    }
}

// A NULL pointer is refused before the controller is looked at.
TEST(KineUnbound, NullPointersAreBadArgumentsBeforeTheControllerCheck)
{
    for (int cont : {0, -1})
        expect_null_pointers_refused(cont, 0);
    expect_null_pointers_refused(0, 9);
}

TEST(KineUnbound, BindingRefusesAControllerOutsideTheTable)
{
    // Binding reports a bad controller number as a bad argument, whereas the robot functions
    // answer "not initialised" for the same numbers. The query below has no error code and just
    // says 0.
    EXPECT_EQ(mivo_InitializeKinematics(-1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_InitializeKinematics(16), MIVO_E_BADARGS);
    EXPECT_EQ(IsKineApiInitialized(-1), 0);
    EXPECT_EQ(IsKineApiInitialized(16), 0);
}

// ---- the robot table ------------------------------------------------------

TEST(RobotTable, PrefixesAreUniqueAndTheTableEndsWithAnEmptyName)
{
    const int rows = MAT_ROBOT_TABLE_ROWS;
    EXPECT_EQ(MatRobotTable[rows - 1].name[0], '\0');
    int duplicates = 0;
    for (int i = 0; i < rows - 1; ++i) {
        const char* a = MatRobotTable[i].name;
        ASSERT_NE(a[0], '\0') << "row " << i;
        // The bounded strnlen stops after 26 characters even if a name had no terminator. A name
        // may have 14 characters at most.
        ASSERT_LT(strnlen(a, 26), 15u) << a;
        // A lone robot reported as "NOT..." means that the controller has none, so a model name
        // must not begin that way.
        EXPECT_NE(strncmp(a, "NOT", 3), 0) << a;
        for (int k = i + 1; k < rows - 1; ++k) {
            const char* b = MatRobotTable[k].name;
            // Equal names are prefixes of each other and would fail the checks below, so they are
            // counted instead. The count is of pairs: one name in three rows would give 3.
            if (strcmp(a, b) == 0) {
                ++duplicates;
                continue;
            }
            // A reported name such as "DOV003-S" is matched to the row "DOV003" by its beginning.
            // If one row name began another, the row found would depend on the table order. Both
            // directions are tested because the longer name may stand in either row.
            EXPECT_NE(strncmp(a, b, strlen(a)), 0) << a << " is a prefix of " << b;
            EXPECT_NE(strncmp(b, a, strlen(b)), 0) << b << " is a prefix of " << a;
        }
    }
    EXPECT_EQ(duplicates, 1);
}

TEST(RobotTable, DovRowsCarryTheDovSolvers)
{
    int dov = 0;
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS - 1; ++k) {
        const TMatRobotTable& row = MatRobotTable[k];
        // The second strncmp is true when the name does not start with "DOVPARA". Those rows also
        // begin with "DOV" but must not carry this inverse solver, which the branch below checks.
        const bool is_dov = strncmp(row.name, "DOV", 3) == 0 && strncmp(row.name, "DOVPARA", 7);
        if (!is_dov) {
            EXPECT_NE(row.fp_t6toja, &t6toja_dov) << row.name;
            continue;
        }
        ++dov;
        EXPECT_EQ(row.fp_jatot6, &jatot6_dov) << row.name;
        EXPECT_EQ(row.fp_t6toja, &t6toja_dov) << row.name;
        EXPECT_EQ(row.fp_config, &config_dov) << row.name;
        // A null pointer marks a function the family does not have. For the Jacobians the exported
        // functions then answer MIVO_E_NOTSUPPORT.
        EXPECT_EQ(row.fp_negjnt, nullptr) << row.name;
        EXPECT_EQ(row.fp_jacobi, nullptr) << row.name;
        EXPECT_EQ(row.fp_ja_inv, nullptr) << row.name;
        EXPECT_EQ(row.fp_hytoja, nullptr) << row.name;
    }
    // Without the exact count, a table in which no row matched the prefix would pass the loop
    // unchecked.
    EXPECT_EQ(dov, 25);
}
// ---- binding against the simulator ----------------------------------------

namespace
{

const int kCont = 3;

struct Robot {
    std::string name;
    // In the order l0, l1, l2, l3, l4, lt.
    float link[6];
};

// The name carries a suffix after the table's "DOV003", so binding it also exercises the match by
// prefix.
const Robot kDov = {"DOV003-S", {400, 150, 600, 120, 650, 100}};

// Joint ranges (degrees) reported for every robot; joint 3 keeps to what the
// closed-form inverse gives back.
const float kLowerDeg[6] = {-165, -165, -95, -165, -165, -165};
const float kUpperDeg[6] = {165, 165, 165, 165, 165, 165};

mivosim::ModelRobot model_robot(const Robot& r)
{
    mivosim::ModelRobot m = mivosim::sixAxisRobot(r.name);
    for (int j = 0; j < 6; ++j) {
        m.joints[j].lower = kLowerDeg[j] * dovchain::kDeg;
        m.joints[j].upper = kUpperDeg[j] * dovchain::kDeg;
        m.links[j] = r.link[j];
    }
    return m;
}

// Compares the whole name, unlike the binding, and gives the first matching row. The code of a
// bound robot is this index plus 1, which keeps 0 for "no robot". A name that is not found gives
// -1 + 1 = 0 and so cannot match a bound robot.
int row_of(const char* id)
{
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS; ++k)
        if (strcmp(MatRobotTable[k].name, id) == 0)
            return k;
    return -1;
}

class Binding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test leaves the binding state as it found it, so the tests
        // also pass one after another in one process.
        for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c)
            any_bound_before |= IsKineApiInitialized(c) != 0;
        memcpy(saved_arms, MatArmData[kCont], sizeof saved_arms);
        saved_robot_num = mivo_Controller[kCont].robot_num;
        ASSERT_TRUE(sim.start());
        mivotest::point_ports(kCont, sim);
        ASSERT_EQ(mivo_YonapiOpen(kCont, const_cast<char*>("127.0.0.1")), kCont);
    }
    void TearDown() override
    {
        mivo_YonapiClose(kCont);
        // The flags can only be cleared all at once; nothing else in this
        // program binds a controller.
        if (!any_bound_before)
            mivo_ResetKineApiInitialized();
        memcpy(MatArmData[kCont], saved_arms, sizeof saved_arms);
        mivo_Controller[kCont].robot_num = saved_robot_num;
    }

    // The robots the controller reports, and optionally another count.
    void report(const std::vector<Robot>& robots, std::optional<long> count = std::nullopt)
    {
        // The robots and the count are replaced together in one edit. Without a count the
        // controller reports as many robots as are listed; with one, the two can be made to
        // disagree.
        model.edit([&](mivosim::ModelState& s) {
            s.robots.clear();
            for (const Robot& r : robots)
                s.robots.push_back(model_robot(r));
            s.armNum = count;
        });
    }

    bool any_bound_before = false;
    TMatArmData saved_arms[MIVO_MAX_ROBOT];
    int saved_robot_num = 0;
    // Members are destroyed in reverse order: the model goes before the simulator it refers to,
    // and the work directory outlives both. Keep this order.
    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};
};

}  // namespace

TEST_F(Binding, DovRobotIsBoundWithItsLinksAndLimits)
{
    report({kDov});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(IsKineApiInitialized(kCont), 1);
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 1);

    const TMatArmData& arm = MatArmData[kCont][0];
    EXPECT_EQ(arm.code, row_of("DOV003") + 1);
    EXPECT_STREQ(arm.name, "DOV003-S");
    EXPECT_EQ(arm.fp_jatot6, &jatot6_dov);
    EXPECT_EQ(arm.fp_t6toja, &t6toja_dov);
    EXPECT_EQ(arm.fp_config, &config_dov);
    EXPECT_EQ(arm.fp_negjnt, nullptr);
    EXPECT_EQ(arm.fp_jacobi, nullptr);
    EXPECT_FLOAT_EQ(arm.link.l0, 400);
    EXPECT_FLOAT_EQ(arm.link.lt, 100);
    EXPECT_FLOAT_EQ(arm.link.l2l2, 600.0f * 600);
    EXPECT_FLOAT_EQ(arm.link.l3l3, 120.0f * 120);
    EXPECT_FLOAT_EQ(arm.link.l4l4, 650.0f * 650);
    EXPECT_FLOAT_EQ(arm.link.dl2l4, 2.0f * 600 * 650);
    EXPECT_NEAR(arm.limitM[2], -95 * dovchain::kDeg, 1e-5);
    EXPECT_NEAR(arm.limitP[5], 165 * dovchain::kDeg, 1e-5);

    // Robot 1 was not reported: it is not bound.
    float xyz[6];
    const float zero[18] = {};
    // Index 1 is a valid place without a robot, hence "not supported". Index 8 is past the eight
    // places a controller has, hence "bad arguments".
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 1, zero, xyz), MIVO_E_NOTSUPPORT);
    fill(xyz, 6, 7);
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 8, zero, xyz), MIVO_E_BADARGS);
    for (float v : xyz)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), 0);
}

TEST_F(Binding, SameNamesAgainDoNotRebind)
{
    report({kDov, {"ZEB001", {1, 2, 3, 4, 5, 6}}});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    ASSERT_EQ(mivo_Controller[kCont].robot_num, 2);

    // Same names, other links: nothing is taken over, not even the count.
    mivo_Controller[kCont].robot_num = 99;
    Robot moved = kDov;
    moved.link[2] = 700;
    report({moved, {"ZEB001", {1, 2, 3, 4, 5, 6}}});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 99);
    // The controller now reports 700 for this link, but only names are compared, so the 600 of the
    // first binding stays in use.
    EXPECT_FLOAT_EQ(MatArmData[kCont][0].link.l2, 600);

    // Another name rebinds the controller.
    report({moved, {"ZEB002", {1, 2, 3, 4, 5, 6}}});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 2);
    // Only the second robot's name changed, yet the first one takes its new link length too: a
    // rebinding covers all robots of the controller.
    EXPECT_FLOAT_EQ(MatArmData[kCont][0].link.l2, 700);
    EXPECT_EQ(MatArmData[kCont][1].code, row_of("ZEB002") + 1);
}

TEST_F(Binding, UnknownModelsStopTheBinding)
{
    const float zero[18] = {};
    float xyz[6];

    // A single robot named "NOT..." means the controller has none.
    report({{"NOTHING", {0, 0, 0, 0, 0, 0}}});
    EXPECT_EQ(mivo_InitializeKinematics(kCont), MIVO_E_NOROBOT);
    EXPECT_EQ(IsKineApiInitialized(kCont), 0);

    // An unknown second robot: 0, but the controller stays unbound.
    report({kDov, {"UNKNOWN7", {0, 0, 0, 0, 0, 0}}});
    // A return of 0 alone does not mean the controller is bound; IsKineApiInitialized tells the
    // two cases apart.
    EXPECT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(IsKineApiInitialized(kCont), 0);
    // Robot 0 is a known model, but one unknown neighbour keeps the whole controller unbound.
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), MIVO_E_KINE_NOT_INIT);
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 1, zero, xyz), MIVO_E_KINE_NOT_INIT);

    // "NOT" among two robots is just an unknown model.
    report({kDov, {"NOTHING", {0, 0, 0, 0, 0, 0}}});
    EXPECT_EQ(mivo_InitializeKinematics(kCont), 0);
}

TEST_F(Binding, MoreThanEightRobotsAreRefused)
{
    // Eight robots without joint segments, so that the answer fits its buffer.
    auto eight = [&](std::optional<long> count) {
        model.edit([&](mivosim::ModelState& s) {
            s.robots.assign(8, model_robot(kDov));
            for (mivosim::ModelRobot& r : s.robots)
                r.axes = 0;
            s.armNum = count;
        });
    };
    eight(9);
    EXPECT_EQ(mivo_InitializeKinematics(kCont), MIVO_E_INTERNAL);
    EXPECT_EQ(IsKineApiInitialized(kCont), 0);

    // Over a bound controller whose first eight names are unchanged: the
    // count is refused before any name is compared, and the robots unbound.
    eight(std::nullopt);
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    eight(9);
    EXPECT_EQ(mivo_InitializeKinematics(kCont), MIVO_E_INTERNAL);
    // The old count of 8 stays after the refusal although the robots are gone, so robot_num does
    // not show whether a robot can be used.
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 8);
    const float zero[18] = {};
    float xyz[6];
    // The answer is "not supported" rather than "not initialised": the controller still counts as
    // initialised, and it is the robot's own entry that is no longer bound.
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), MIVO_E_NOTSUPPORT);

    // A negative count is refused the same way.
    report({kDov}, -1);
    EXPECT_EQ(mivo_InitializeKinematics(kCont), MIVO_E_INTERNAL);
}

// A model without kinematics binds as a family without solvers does.
TEST_F(Binding, PendingFamilyBindsButAnswersNotSupported)
{
    report({{"NOKIN001-A", {1, 2, 3, 4, 5, 6}}});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(MatArmData[kCont][0].code, row_of("NOKIN001") + 1);

    const float zero[18] = {};
    float xyz[6];
    fill(xyz, 6, 7);
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), MIVO_E_NOTSUPPORT);
    for (float v : xyz)
        EXPECT_EQ(v, 0.0f);
    float j[18] = {};
    int conf = 77;
    EXPECT_EQ(mivo_GetConfig(kCont, 0, j, &conf), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(conf, 77);
}

TEST_F(Binding, JacobianOfAFamilyWithoutOneLeavesTheOutputs)
{
    report({kDov});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const float zero[18] = {};
    float j66[36], mat[12];
    fill(j66, 36, 7);
    fill(mat, 12, 7);
    EXPECT_EQ(mivo_JacobiMatrix(kCont, 0, zero, kIdentity12, j66, mat), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(mivo_JaInvMatrix(kCont, 0, zero, kIdentity12, j66, mat), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(j66[0], 7.0f);
    EXPECT_EQ(mat[11], 7.0f);

    // The tool matrix is checked before the family is asked.
    float bad[12];
    memcpy(bad, kIdentity12, sizeof bad);
    // Element 4 is the middle of the second column, which becomes (0, 1.1, 0). With a good tool
    // matrix the same call gave MIVO_E_NOTSUPPORT above, so the different code shows which check
    // comes first.
    bad[4] = 1.1f;
    EXPECT_EQ(mivo_JacobiMatrix(kCont, 0, zero, bad, j66, mat), MIVO_E_BADMATRIX);
}

TEST_F(Binding, ResetUnbindsButArithmeticGoesOn)
{
    report({kDov});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    mivo_ResetKineApiInitialized();
    const float zero[18] = {};
    float xyz[6], jnt[18];
    int conf;
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), MIVO_E_KINE_NOT_INIT);
    // The refused calls clear their outputs, so xyz holds zeros from the call above and jnt is
    // zeroed here before mivo_GetConfig gets it. The order of these three calls matters, as
    // neither array is initialised.
    EXPECT_EQ(mivo_XyzoatToJoint(kCont, 0, xyz, jnt, nullptr), MIVO_E_KINE_NOT_INIT);
    EXPECT_EQ(mivo_GetConfig(kCont, 0, jnt, &conf), MIVO_E_KINE_NOT_INIT);
    const float a[6] = {100, 0, 0, 0, 0, 0};
    EXPECT_EQ(mivo_InverseXyzoat(a, xyz), 0);
    // The binding itself is kept; binding again brings it back.
    EXPECT_NE(MatArmData[kCont][0].code, 0);
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(mivo_JointToXyzoat(kCont, 0, zero, xyz), 0);
}

TEST_F(Binding, ArmInformationIsAskedUpToFiftyTimes)
{
    // Long enough for the answered try to be answered in time under load.
    dll_YonApiTmoMsec[kCont] = 500;
    report({kDov});
    // Three requests go unanswered and the fourth is answered: 3 hits on this rule, 4 "arm"
    // commands in all.
    auto silent = sim.onCommand("arm").never().times(3);
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    EXPECT_EQ(silent.hits(), 3);
    EXPECT_EQ(sim.commandCount("arm"), 4u);

    // Fifty tries at 20 ms each keep the wait for the final timeout to about a second.
    dll_YonApiTmoMsec[kCont] = 20;
    sim.onCommand("arm").never();
    mivo_ResetKineApiInitialized();
    EXPECT_EQ(mivo_InitializeKinematics(kCont), MIVO_E_TIMEOUT);
    // Answered after the tries on the same socket, so every try has been
    // taken in when it returns.
    dll_YonApiTmoMsec[kCont] = 5000;
    char enq[] = "enq";
    char ans[64];
    ASSERT_EQ(mivo_YonapiSendCommand(kCont, enq, ans, (int)sizeof ans, 5000), 0);
    // The simulator's count runs on from the first half of the test: 4 + 50 = 54.
    EXPECT_EQ(sim.commandCount("arm"), 4u + 50u);
}

// Random joints inside the limits through the exported functions: the pose
// against the chain model, then back with the word of mivo_GetConfig.
TEST_F(Binding, DovRoundTripThroughTheExportedFunctions)
{
    report({kDov});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const dovchain::Links links = {kDov.link[0], kDov.link[1], kDov.link[2], kDov.link[3],
                                   kDov.link[4]};
#if defined(__arm__)
    const int count = 40;
#else
    const int count = 300;
#endif
    std::mt19937 rng(5);
    int done = 0;
    while (done < count) {
        float j[18] = {};
        for (int k = 0; k < 6; ++k) {
            std::uniform_real_distribution<float> u(kLowerDeg[k] * dovchain::kDeg,
                                                    kUpperDeg[k] * dovchain::kDeg);
            j[k] = u(rng);
        }
        // Close to a singular pose the joints cannot be recovered well from the pose. Such draws
        // are dropped without being counted, so exactly count usable ones are tested.
        if (!dovchain::well_conditioned(links, j))
            continue;
        ++done;

        float m[12];
        ASSERT_EQ(mivo_JointToMatrix(kCont, 0, j, m), 0);
        TMatrix tm;
        // The twelve floats are copied as they are, which relies on TMatrix starting with its four
        // columns in the same order.
        memcpy(&tm, m, sizeof m);
        dovchain::expect_matrix_near(tm, dovchain::chain(links, kDov.link[5], j), 1e-4, 5e-2);

        float xyz[6];
        ASSERT_EQ(mivo_JointToXyzoat(kCont, 0, j, xyz), 0);
        int conf = -1;
        // Several joint sets reach the same pose. The word taken from the original joints tells
        // the inverse which of them to return; with another word the comparison below would fail
        // even for a correct pose.
        ASSERT_EQ(mivo_GetConfig(kCont, 0, j, &conf), 0);
        float back[18];
        ASSERT_EQ(mivo_XyzoatToJoint2(kCont, 0, xyz, back, nullptr, conf), 0);
        // With no old joints given, a joint may come back a full turn away from where it started.
        // angle_diff ignores whole turns, and 2e-3 rad is about 0.11 degrees.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(dovchain::angle_diff(back[k], j[k]), 0.0, 2e-3) << "joint " << k;
    }
}

// A wal robot through the exported Jacobian functions: the inverse undoes
// the Jacobian, the pose written is the tool tip's, and the singular wrist
// gives MIVO_E_SINGULAR with a zero matrix.
TEST_F(Binding, WalJacobiansThroughTheExportedFunctions)
{
    report({{"WAL001-X", {0, 150, 600, 0, 650, 100}}});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const float j[18] = {0.3f, 0.4f, -0.8f, 0.5f, -0.9f, 0.7f};
    const float tool[6] = {40, -30, 120, 0.2f, 0.3f, 0.1f};
    float jac[36], inv[36], tip[6], tip2[6];
    ASSERT_EQ(mivo_JacobiXyzoat(kCont, 0, j, tool, jac, tip), 0);
    ASSERT_EQ(mivo_JaInvXyzoat(kCont, 0, j, tool, inv, tip2), 0);
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            double s = 0;
            for (int k = 0; k < 6; ++k)
                s += jac[a * 6 + k] * inv[k * 6 + b];
            EXPECT_NEAR(s, a == b ? 1 : 0, 1e-4) << a << "," << b;
        }
    float flange[6], want[6];
    ASSERT_EQ(mivo_JointToXyzoat(kCont, 0, j, flange), 0);
    ASSERT_EQ(mivo_MultiplyXyzoat(flange, tool, want), 0);
    expect_floats(tip, {want[0], want[1], want[2], want[3], want[4], want[5]}, 1e-3f);
    expect_floats(tip2, {want[0], want[1], want[2], want[3], want[4], want[5]}, 1e-3f);

    float tool_m[12], tip_m[12];
    ASSERT_EQ(mivo_XyzoatToMatrix(tool, tool_m), 0);
    float jac_m[36];
    ASSERT_EQ(mivo_JacobiMatrix(kCont, 0, j, tool_m, jac_m, tip_m), 0);
    for (int k = 0; k < 36; ++k)
        EXPECT_NEAR(jac_m[k], jac[k], 1e-6) << k;
    const float singular[18] = {0.3f, 0.4f, -0.8f, 0.5f, 0.0f, 0.7f};
    fill(inv, 36, 7);
    EXPECT_EQ(mivo_JaInvMatrix(kCont, 0, singular, tool_m, inv, tip_m), MIVO_E_SINGULAR);
    for (float v : inv)
        EXPECT_EQ(v, 0.0f);
}

// Robots of a six-axis, two seven-axis and a gantry family, bound from the
// controller's answer with their axis counts and joint kinds: every exported
// function refuses a NULL pointer (the seven-axis forwards read joint
// unchecked), and every inverse conversion refuses old joints it cannot use.
TEST_F(Binding, BadPointersAndOldJointsAreRefusedForEveryFamily)
{
    mivosim::ModelRobot lumo = model_robot({"LUMO001-A", {310, 230, 250, 270, 110, 100}});
    lumo.axes = 7;
    mivosim::ModelRobot tyk = model_robot({"TYK001-A", {0, 0, 0, 0, 0, 100}});
    tyk.axes = 7;
    mivosim::ModelRobot nilo = model_robot({"NILO001-A", {50, 20, 0, 0, 0, 80}});
    nilo.axes = 5;
    for (int k = 1; k <= 3; ++k)
        nilo.joints[k] = {255, -500, 500};
    // The seven-axis families reported with fewer axes: they read seven old
    // joints all the same, and all seven are checked.
    mivosim::ModelRobot tyk_unreported = tyk, lumo_six = lumo;
    tyk_unreported.axes = 0;
    lumo_six.axes = 6;
    struct Robot {
        mivosim::ModelRobot model;
        int axes;
        unsigned linear;
    };
    // Two robots to an answer, which has to fit the answer buffer.
    const std::vector<std::vector<Robot>> reports = {
        {{tyk_unreported, 7, 0}, {lumo_six, 7, 0}},
        {{model_robot(kDov), 6, 0}, {lumo, 7, 0}},
        {{tyk, 7, 0}, {nilo, 5, 0xE}},  // nilo stays robot 1 for the check below
    };
    for (const std::vector<Robot>& robots : reports) {
        model.edit([&](mivosim::ModelState& st) {
            st.robots.clear();
            for (const Robot& r : robots)
                st.robots.push_back(r.model);
            st.armNum = std::nullopt;
        });
        ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
        for (int i = 0; i < static_cast<int>(robots.size()); ++i) {
            SCOPED_TRACE(robots[i].model.name);
            EXPECT_EQ(MatArmData[kCont][i].axes, robots[i].axes);
            EXPECT_EQ(MatArmData[kCont][i].linear, robots[i].linear);
            expect_null_pointers_refused(kCont, i);
            expect_unusable_old_joints_refused(kCont, i, robots[i].axes, robots[i].linear);
        }
    }

    // A linear axis far out in mm is an ordinary old joint.
    const float j[18] = {0.2f, 100, -50, 200, 0.3f};
    float xyz[6], back[18];
    ASSERT_EQ(mivo_JointToXyzoat(kCont, 1, j, xyz), 0);
    const float far[18] = {0.2f, 1500, -1500, 1e6f, 0.3f};
    ASSERT_EQ(mivo_XyzoatToJoint(kCont, 1, xyz, back, far), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(back[k], j[k], 2e-3) << k;
}

// Old joints some turns away, up to the bound, still give joints that reach
// the target: the whole-turn arithmetic keeps its accuracy there.
TEST_F(Binding, MultiTurnOldJointsUpToTheBoundReachTheTarget)
{
    report({kDov});
    ASSERT_EQ(mivo_InitializeKinematics(kCont), 0);
    const float j[18] = {0.3f, 0.2f, 0.4f, 0.5f, 0.6f, 0.7f};
    float target[12];
    ASSERT_EQ(mivo_JointToMatrix(kCont, 0, j, target), 0);
    const float k2Pi = static_cast<float>(2 * dovchain::kPi);
    for (float turns : {1.0f, -3.0f, 10.0f, 40.0f, -40.0f}) {
        float old[18];
        memcpy(old, j, sizeof old);
        for (int k : {0, 3, 5})
            old[k] += turns * k2Pi;
        ASSERT_LE(fabsf(old[5]), MIVO_MAX_OLD_JOINT);
        float back[18], reached[12];
        ASSERT_EQ(mivo_MatrixToJoint(kCont, 0, target, back, old), 0) << turns;
        ASSERT_EQ(mivo_JointToMatrix(kCont, 0, back, reached), 0);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(reached[k], target[k], 1e-4) << turns << " element " << k;
        for (int k = 9; k < 12; ++k)
            EXPECT_NEAR(reached[k], target[k], 0.05) << turns << " element " << k;
        for (int k : {0, 3, 5})
            EXPECT_NEAR(back[k], old[k], dovchain::kPi) << turns << " joint " << k;
    }
}

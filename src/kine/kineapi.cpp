// Binding and the exported kinematics functions.
//
// mivo_InitializeKinematics asks the controller for its arm information at
// every open and binds each robot to the robot-table row whose name is a
// prefix of the robot's model name; KineApiInitialized marks a controller
// whose robots are all bound. The robot-dependent functions check the flag,
// the robot number and the robot's binding (in that order) and then hand over
// to the kinematics frame; the pure pose arithmetic needs no controller.
// Every function clears its output before its checks, so a refused call
// leaves a cleared output; only a NULL pointer comes first: it is refused,
// with the outputs that are there cleared, before anything else is looked at.
#include <string.h>
#include <time.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "kine/am_lumo_internal.h"
#include "kine/am_tyk_internal.h"
#include "kine/kineapi_internal.h"
#include "kine/matrix_internal.h"
#include "mivosys.h"

namespace
{

const int kNameLen = MAT_NAME_LEN;
// Fifty queries with 49 pauses of 100 ms between them: a controller that keeps refusing holds the
// caller for about 4.9 s plus the time of the queries.
const int kArmInfoTries = 50;
const int kArmInfoRetryMs = 100;
const int kKeptLimits = MAT_LIMIT_NUM;
// The kind byte is compared as unsigned: where char is signed, 0xFF reads as -1 and would never
// equal 255.
const unsigned char kLinearKind = 0xFF;

// One flag per controller, 0 at program start. It is set only after the last robot of a controller
// is bound, and a rebinding that stops early leaves it as it was.
int KineApiInitialized[MIVO_MAX_CONTROLLER];

// The check every robot-dependent function makes before the frame runs.
int robot_check(int cont_no, int robot_no)
{
    // This test comes first because it also checks the range of cont_no, which the table access
    // below relies on. A cont_no of -1 therefore gives MIVO_E_KINE_NOT_INIT, not MIVO_E_BADARGS.
    if (!IsKineApiInitialized(cont_no))
        return MIVO_E_KINE_NOT_INIT;
    if (robot_no < 0 || robot_no >= MIVO_MAX_ROBOT)
        return MIVO_E_BADARGS;
    if (MatArmData[cont_no][robot_no].code == 0)
        return MIVO_E_NOTSUPPORT;
    return 0;
}

// Compares the reported names with those kept from the last binding. arm_num must already be
// checked against MIVO_MAX_ROBOT, as it bounds the index into MatArmData; with no robots the
// answer is true.
bool names_unchanged(int cont_no, const TMivoArmInfo& info)
{
    for (int j = 0; j < info.arm_num; ++j) {
        if (strncmp(MatArmData[cont_no][j].name, info.arm[j].name, kNameLen) != 0)
            return false;
    }
    return true;
}

// Clears the code of each arm slot of the controller, also of those beyond the robots now
// reported. Solver pointers and names stay in place, which mivo_GetConfig depends on.
void unbind_all(int cont_no)
{
    for (TMatArmData& arm : MatArmData[cont_no])
        arm.code = 0;
}

// These three shapes let one body serve four exported functions: Jacobi or Ja_inv for the matrix,
// and the 12-float or the xyzoat form for both the tool and the tip pose.
typedef int (*JacobianFn)(int, int, const float*, const TMatrix*, float*, TMatrix*);
typedef int (*ToolFn)(const float*, TMatrix*);
typedef int (*PoseOutFn)(const TMatrix*, float*);

// The Jacobian functions: the tool from its 12 floats (checked) or from an
// xyzoat, the family's matrix, and the tool-tip pose in the caller's form.
int jacobian(JacobianFn fn, ToolFn tool_in, PoseOutFn pose_out, int cont_no, int robot_no,
             const float* joint, const float* tool_pose, float* mat66, float* pose)
{
    if (!joint || !tool_pose || !mat66 || !pose)
        return MIVO_E_BADARGS;
    int st = robot_check(cont_no, robot_no);
    if (st)
        return st;
    TMatrix tool = {};
    st = tool_in(tool_pose, &tool);
    if (st)
        return st;
    // fn fills a local tip, so pose is written only after fn has succeeded, while the matrix goes
    // straight into mat66.
    TMatrix tip = {};
    st = fn(cont_no, robot_no, joint, &tool, mat66, &tip);
    if (st)
        return st;
    pose_out(&tip, pose);
    return 0;
}

}  // namespace

namespace kinebind
{

// The first match wins, so where one prefix begins with another the longer one must stand earlier
// in the table: with rows AB and then AB1, a robot AB12 would bind to AB.
MIVO_EXPORT int find_row(const char* name)
{
    // The empty name has to end the search, as a prefix of length 0 would match every robot.
    for (int k = 0; k < MAT_ROBOT_TABLE_ROWS && MatRobotTable[k].name[0]; ++k) {
        const char* prefix = MatRobotTable[k].name;
        if (strncmp(name, prefix, strnlen(prefix, kNameLen)) == 0)
            return k;
    }
    return -1;
}

// k indexes the table unchecked, so the caller must catch a -1 from find_row first.
MIVO_EXPORT void bind_row(TMatArmData& arm, int k, const TMivoArmInfoEnt& ent)
{
    // The solvers must be copied first: the seven-axis test below recognises the family by
    // arm.fp_t6toja, which would otherwise still be that of the previous binding.
    mat_copy_solvers(arm, MatRobotTable[k]);
    // Codes count from 1, as 0 marks an unbound robot; row 0 gives code 1.
    arm.code = k + 1;
    arm_link_from(ent.link, &arm.link);

    memcpy(arm.limitM, ent.limit_m, kKeptLimits * sizeof(float));
    memcpy(arm.limitP, ent.limit_p, kKeptLimits * sizeof(float));
    arm.axes = ent.axes;
    // The seven-axis families read seven old joints whatever the controller
    // reports, and the old-joint check must look at each joint they read.
    if ((arm.fp_t6toja == t7toja_lumo || arm.fp_t6toja == t7toja_tyk) && arm.axes < 7)
        arm.axes = 7;
    // Bit k stands for joint k: if only joints 0 and 2 are of the linear kind, the mask becomes 1
    // + 4 = 5. Starting from 0 drops the bits of an earlier binding.
    arm.linear = 0;
    for (int k = 0; k < kKeptLimits; ++k) {
        if (static_cast<unsigned char>(ent.kind[k]) == kLinearKind)
            arm.linear |= 1u << k;
    }
}

}  // namespace kinebind

extern "C" {

MIVO_EXPORT int IsKineApiInitialized(int cont_no)
{
    if (cont_no < 0 || cont_no >= MIVO_MAX_CONTROLLER)
        return 0;
    return KineApiInitialized[cont_no];
}

// With the flag set and the names unchanged, a repeated call returns early and keeps bindings,
// links and limits as they are. Otherwise all robots are unbound and then bound anew in order.
MIVO_EXPORT int mivo_InitializeKinematics(int cont_no)
{
    if (cont_no < 0 || cont_no >= MIVO_MAX_CONTROLLER)
        return MIVO_E_BADARGS;

    TMivoArmInfo info;
    int st = 0;
    for (int i = 0; i < kArmInfoTries; ++i) {
        st = mivo_GetArmInfo(cont_no, &info);
        if (st == 0)
            break;
        if (i + 1 < kArmInfoTries)
            commutil::sleep_ms(kArmInfoRetryMs);
    }
    if (st)
        return st;
    DLL_LOG(LOG_MASK_TRACE, "mivo_InitializeKinematics: cont=%d got info\n", cont_no);

    // The count is checked before anything indexes the tables with it.
    const long num = info.arm_num;
    if (num < 0 || num > MIVO_MAX_ROBOT) {
        unbind_all(cont_no);
        DLL_LOG(LOG_MASK_TRACE, "InitializeKinematics: ???? cont=%d num=%ld \n", cont_no, num);
        return MIVO_E_INTERNAL;
    }
    if (KineApiInitialized[cont_no] && names_unchanged(cont_no, info))
        return 0;

    // Unbinding comes before the first bind, so that if the loop stops midway the robots it did
    // not reach read as unbound instead of keeping their old rows.
    unbind_all(cont_no);
    mivo_Controller[cont_no].robot_num = static_cast<int>(num);

    for (int j = 0; j < num; ++j) {
        TMatArmData& arm = MatArmData[cont_no][j];
        const TMivoArmInfoEnt& ent = info.arm[j];
        // strncpy adds no terminator when the name has kNameLen characters or more, which is why
        // the log line limits the length it prints.
        strncpy(arm.name, ent.name, kNameLen);
        DLL_LOG(LOG_MASK_TRACE, "mivo_InitializeKinematics: cont %d robot %d is %.*s \n", cont_no,
                j, kNameLen, arm.name);
        const int k = kinebind::find_row(arm.name);
        // An unknown name stops the loop before the flag is set: this robot and those after it
        // stay unbound, while earlier ones keep their new binding. Apart from a lone robot named
        // NOT..., the status is still 0, so the caller learns of it from the robot-dependent
        // functions.
        if (k < 0) {
            if (num == 1 && strncmp(ent.name, "NOT", 3) == 0)
                return MIVO_E_NOROBOT;
            return 0;
        }
        kinebind::bind_row(arm, k, ent);
    }

    KineApiInitialized[cont_no] = 1;
    DLL_LOG(LOG_MASK_TRACE, "InitializeKinematics: done \n");
    return 0;
}

// Clears the flags alone; codes, names and solvers stay. Since the early return needs the flag,
// the next mivo_InitializeKinematics rebinds a controller even when its names are the same.
MIVO_EXPORT void mivo_ResetKineApiInitialized(void)
{
    for (int& f : KineApiInitialized)
        f = 0;
}

MIVO_EXPORT int mivo_JointToXyzoat(int cont_no, int robot_no, const float* joint, float* xyzoat)
{
    if (!xyzoat)
        return MIVO_E_BADARGS;
    fpxyz_null(xyzoat);
    if (!joint)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    return st ? st : JointToXyzoat(cont_no, robot_no, joint, xyzoat);
}

MIVO_EXPORT int mivo_JointToMatrix(int cont_no, int robot_no, const float* joint, float* matrix)
{
    if (!matrix)
        return MIVO_E_BADARGS;
    // The cleared matrix is the identity pose, not twelve zeros, so a refused call still leaves a
    // proper transform.
    fpmat_null(matrix);
    if (!joint)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    return st ? st : JointToMatrix(cont_no, robot_no, joint, matrix);
}

MIVO_EXPORT int mivo_XyzoatToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                   const float* old_joint)
{
    if (!joint)
        return MIVO_E_BADARGS;
    // Clears MIVO_MAX_AXIS floats whatever the robot's axis count, so joint needs room for that
    // many. It also runs before old_joint is read: one buffer for both would hand the solver zeros
    // as the old joints.
    fpjnt_null(joint);
    if (!xyzoat)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    return st ? st : XyzoatToJoint(cont_no, robot_no, xyzoat, joint, old_joint);
}

MIVO_EXPORT int mivo_XyzoatToJoint2(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                    const float* old_joint, int conf)
{
    if (!joint)
        return MIVO_E_BADARGS;
    fpjnt_null(joint);
    if (!xyzoat)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    return st ? st : XyzoatToJoint2(cont_no, robot_no, xyzoat, joint, old_joint, conf);
}

MIVO_EXPORT int mivo_MatrixToJoint(int cont_no, int robot_no, const float* matrix, float* joint,
                                   const float* old_joint)
{
    if (!joint)
        return MIVO_E_BADARGS;
    fpjnt_null(joint);
    if (!matrix)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    return st ? st : MatrixToJoint(cont_no, robot_no, matrix, joint, old_joint);
}

MIVO_EXPORT int mivo_GetConfig(int cont_no, int robot_no, float* joint, int* conf)
{
    if (!joint || !conf)
        return MIVO_E_BADARGS;
    // No binding test here: a robot left unbound by a stopped rebinding still
    // answers with the configuration function it had.
    if (!IsKineApiInitialized(cont_no))
        return MIVO_E_KINE_NOT_INIT;
    if (robot_no < 0 || robot_no >= MIVO_MAX_ROBOT)
        return MIVO_E_BADARGS;
    return GetConfig(cont_no, robot_no, joint, conf);
}

MIVO_EXPORT int mivo_JacobiMatrix(int cont_no, int robot_no, const float* joint,
                                  const float* tool_matrix, float* jacobi66, float* matrix)
{
    return jacobian(Jacobi, fpmat_to_mat, mat_to_fpmat, cont_no, robot_no, joint, tool_matrix,
                    jacobi66, matrix);
}

MIVO_EXPORT int mivo_JacobiXyzoat(int cont_no, int robot_no, const float* joint,
                                  const float* tool_xyzoat, float* jacobi66, float* xyzoat)
{
    return jacobian(Jacobi, fpxyz_to_mat, mat_to_fpxyz, cont_no, robot_no, joint, tool_xyzoat,
                    jacobi66, xyzoat);
}

MIVO_EXPORT int mivo_JaInvMatrix(int cont_no, int robot_no, const float* joint,
                                 const float* tool_matrix, float* ja_inv66, float* matrix)
{
    return jacobian(Ja_inv, fpmat_to_mat, mat_to_fpmat, cont_no, robot_no, joint, tool_matrix,
                    ja_inv66, matrix);
}

MIVO_EXPORT int mivo_JaInvXyzoat(int cont_no, int robot_no, const float* joint,
                                 const float* tool_xyzoat, float* ja_inv66, float* xyzoat)
{
    return jacobian(Ja_inv, fpxyz_to_mat, mat_to_fpxyz, cont_no, robot_no, joint, tool_xyzoat,
                    ja_inv66, xyzoat);
}

MIVO_EXPORT int mivo_Xyz456ToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                   const float* old_joint, const float* tool)
{
    if (!joint)
        return MIVO_E_BADARGS;
    fpjnt_null(joint);
    // The wrist is predicted from the old joints: they cannot be left out.
    if (!xyzoat || !old_joint || !tool)
        return MIVO_E_BADARGS;
    const int st = robot_check(cont_no, robot_no);
    if (st)
        return st;
    return HybridToJoint(cont_no, robot_no, xyzoat, joint, old_joint, tool);
}

MIVO_EXPORT int mivo_SetJT1Mode(int mode)
{
    set_lumo_JT1_mode(mode);
    return 0;
}

// The result is pose b taken in the frame of a. With a = (1, 0, 0, pi/2, 0, 0) and b = (1, 0, 0,
// 0, 0, 0), b's step along x turns into y, and c is about (1, 1, 0, pi/2, 0, 0).
MIVO_EXPORT int mivo_MultiplyXyzoat(const float* xyzoat_a, const float* xyzoat_b, float* xyzoat_c)
{
    if (!xyzoat_c)
        return MIVO_E_BADARGS;
    fpxyz_null(xyzoat_c);
    if (!xyzoat_a || !xyzoat_b)
        return MIVO_E_BADARGS;
    TMatrix a = {}, b = {}, c = {};
    fpxyz_to_mat(xyzoat_a, &a);
    fpxyz_to_mat(xyzoat_b, &b);
    n_mat_mul(&a, &b, &c);
    return mat_to_fpxyz(&c, xyzoat_c);
}

MIVO_EXPORT int mivo_MultiplyMatrix(const float* matrix_a, const float* matrix_b, float* matrix_c)
{
    if (!matrix_c)
        return MIVO_E_BADARGS;
    fpmat_null(matrix_c);
    if (!matrix_a || !matrix_b)
        return MIVO_E_BADARGS;
    // The work is done in locals and copied out last, so a refused operand leaves matrix_c as the
    // identity set above.
    TMatrix a = {}, b = {}, c = {};
    int st = fpmat_to_mat(matrix_a, &a);
    if (st)
        return st;
    st = fpmat_to_mat(matrix_b, &b);
    if (st)
        return st;
    n_mat_mul(&a, &b, &c);
    return mat_to_fpmat(&c, matrix_c);
}

MIVO_EXPORT int mivo_InverseXyzoat(const float* xyzoat_a, float* xyzoat_b)
{
    if (!xyzoat_b)
        return MIVO_E_BADARGS;
    fpxyz_null(xyzoat_b);
    if (!xyzoat_a)
        return MIVO_E_BADARGS;
    TMatrix a = {}, b = {};
    fpxyz_to_mat(xyzoat_a, &a);
    mat_inverse(&a, &b);
    return mat_to_fpxyz(&b, xyzoat_b);
}

MIVO_EXPORT int mivo_InverseMatrix(const float* matrix_a, float* matrix_b)
{
    if (!matrix_b)
        return MIVO_E_BADARGS;
    fpmat_null(matrix_b);
    if (!matrix_a)
        return MIVO_E_BADARGS;
    TMatrix a = {}, b = {};
    const int st = fpmat_to_mat(matrix_a, &a);
    if (st)
        return st;
    mat_inverse(&a, &b);
    return mat_to_fpmat(&b, matrix_b);
}

MIVO_EXPORT int mivo_MatrixToXyzoat(const float* matrix, float* xyzoat)
{
    if (!xyzoat)
        return MIVO_E_BADARGS;
    fpxyz_null(xyzoat);
    if (!matrix)
        return MIVO_E_BADARGS;
    TMatrix m = {};
    const int st = fpmat_to_mat(matrix, &m);
    if (st)
        return st;
    return mat_to_fpxyz(&m, xyzoat);
}

MIVO_EXPORT int mivo_XyzoatToMatrix(const float* xyzoat, float* matrix)
{
    if (!matrix)
        return MIVO_E_BADARGS;
    fpmat_null(matrix);
    if (!xyzoat)
        return MIVO_E_BADARGS;
    TMatrix m = {};
    fpxyz_to_mat(xyzoat, &m);
    return mat_to_fpmat(&m, matrix);
}

// Only the positions of the four inputs shape the result, yet fpmat_to_mat checks each rotation
// too, so a bad one refuses the call.
MIVO_EXPORT int mivo_FrameMatrix(const float* mat_a, const float* mat_b, const float* mat_c,
                                 const float* mat_d, float* mat_p)
{
    if (!mat_p)
        return MIVO_E_BADARGS;
    fpmat_null(mat_p);
    if (!mat_a || !mat_b || !mat_c || !mat_d)
        return MIVO_E_BADARGS;
    const float* in[4] = {mat_a, mat_b, mat_c, mat_d};
    TMatrix m[4] = {};
    for (int i = 0; i < 4; ++i) {
        const int st = fpmat_to_mat(in[i], &m[i]);
        if (st)
            return st;
    }
    // mat_frame may fail with p partly written; as p is local, mat_p then still holds the
    // identity.
    TMatrix p = {};
    const int st = mat_frame(&m[0], &m[1], &m[2], &m[3], &p);
    if (st)
        return st;
    return mat_to_fpmat(&p, mat_p);
}

MIVO_EXPORT int mivo_FrameXyzoat(const float* xyz_a, const float* xyz_b, const float* xyz_c,
                                 const float* xyz_d, float* xyz_p)
{
    if (!xyz_p)
        return MIVO_E_BADARGS;
    fpxyz_null(xyz_p);
    if (!xyz_a || !xyz_b || !xyz_c || !xyz_d)
        return MIVO_E_BADARGS;
    const float* in[4] = {xyz_a, xyz_b, xyz_c, xyz_d};
    TMatrix m[4] = {};
    // fpxyz_to_mat has no failing case, so the loop needs no status. What can refuse here is
    // mat_frame, when points a, b and c coincide or lie on one line.
    for (int i = 0; i < 4; ++i)
        fpxyz_to_mat(in[i], &m[i]);
    TMatrix p = {};
    const int st = mat_frame(&m[0], &m[1], &m[2], &m[3], &p);
    if (st)
        return st;
    return mat_to_fpxyz(&p, xyz_p);
}

}  // extern "C"

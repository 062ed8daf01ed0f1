// The kinematics frame: every robot-dependent conversion reaches its arm
// family through the robot's binding in MatArmData.
//
// Families work on the wrist-centre frame; the flange length lt is added on
// the way out and removed on the way in here, for every family alike. The
// inverse conversions keep a process-wide history of their last results,
// from which the hybrid inverse of the painting arms extrapolates the wrist.
// The angle functions at the end are what the families use to choose among
// joint angles that differ by whole turns.
#include <float.h>
#include <math.h>
#include <string.h>

#include "kine/am_commn_internal.h"

namespace
{

// Distances up to this many turns are stepped exactly as one turn at a time;
// beyond, a remainder brings the angle near first, so the loop always ends.
const float kAdjangStepped = 16 * MAT_2PI;
const int kAdjangMaxSteps = 32;

// The old joints looked at: the robot's axes, at most the seven that a family
// reads; a robot reported without an axis count is taken as a six-axis arm.
const int kFamilyAxes = 7;
const int kUnreportedAxes = 6;

// Old joints that the whole-turn arithmetic can serve: finite, and the rotary
// ones within a bound where a float still resolves the families' accuracy. A
// linear axis (mm) only has to be finite: no family turns it. No old joints
// at all is a choice of its own.
bool old_joints_usable(const TMatArmData& arm, const float* old)
{
    if (!old)
        return true;
    const int n = arm.axes <= 0 ? kUnreportedAxes : arm.axes < kFamilyAxes ? arm.axes : kFamilyAxes;
    for (int k = 0; k < n; ++k) {
        const float bound = (arm.linear >> k) & 1u ? FLT_MAX : MIVO_MAX_OLD_JOINT;
        if (!(kmath::fabs(old[k]) <= bound))  // NaN fails as well
            return false;
    }
    return true;
}

TMatrix trans_z(float d)
{
    TMatrix t = {};
    mat_null(&t);
    t.p.z = d;
    return t;
}

void copy6(const float* from, float* to)
{
    memcpy(to, from, 6 * sizeof(float));
}

// One inverse conversion with its history update; errflg and errflg_old are
// the calling function's own pair.
int convert_with_history(int cont_no, int robot_no, const float* xyzoat, float* joint,
                         const float* old_joint, int conf, int* errflg, int* errflg_old)
{
    *errflg_old = *errflg;
    *errflg = 0;
    TMatrix m = {};
    fpxyz_to_mat(xyzoat, &m);
    const int st = tltoja2(cont_no, robot_no, &m, joint, old_joint, conf);
    *errflg = st != 0 ? 1 : 0;
    if (st != 0)
        return st;
    // Only a run of successes moves the extrapolation base; a success right
    // after a failure leaves it where the run before the failure left it.
    if (*errflg_old == 0) {
        mat_cpy(&xyzoat_old, &base_xyzoat_prev_prev);
        mat_cpy(&m, &base_xyzoat_prev);
        copy6(joint_old, base_joint_prev_prev);
        copy6(joint, base_joint_prev);
    }
    mat_cpy(&m, &xyzoat_old);
    copy6(joint, joint_old);
    return 0;
}

// The family's wrist-centre pose w and the flange pose f = w * Trans(0, 0, lt).
int wrist_and_flange(int cont_no, int robot_no, const float* joint, TMatrix* w, TMatrix* f)
{
    const TMatArmData& arm = MatArmData[cont_no][robot_no];
    if (!arm.fp_jatot6)
        return MIVO_E_NOTSUPPORT;
    const int st = arm.fp_jatot6(cont_no, robot_no, joint, w);
    if (st != 0)
        return st;
    const TMatrix flange = trans_z(arm.link.lt);
    n_mat_mul(w, &flange, f);
    return 0;
}

// Both Jacobians: the solver is checked before the forward runs.
int jacobian_at(FP_JACOBI fn, int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                float* mat66, TMatrix* mat)
{
    if (!fn)
        return MIVO_E_NOTSUPPORT;
    TVector vec;
    const int st = get_base_t5_tool(cont_no, robot_no, joint, tool, mat, &vec);
    if (st != 0)
        return st;
    return fn(cont_no, robot_no, joint, &vec, mat66);
}

}  // namespace

extern "C" MIVO_EXPORT void arm_link_from(const float* link6, TArmLink* link)
{
    TArmLink& l = *link;
    l.l0 = link6[0];
    l.l1 = link6[1];
    l.l2 = link6[2];
    l.l3 = link6[3];
    l.l4 = link6[4];
    l.lt = link6[5];
    l.l2l2 = l.l2 * l.l2;
    l.l4l4 = l.l4 * l.l4;
    l.dl2l4 = (l.l2 + l.l2) * l.l4;
    l.l3l3 = l.l3 * l.l3;
}

extern "C" {

MIVO_EXPORT TMatArmData MatArmData[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];

MIVO_EXPORT float min_vlen2 = 8.7266462e-4f;

MIVO_EXPORT TMatrix xyzoat_old;
MIVO_EXPORT float joint_old[6];
MIVO_EXPORT TMatrix base_xyzoat_prev;
MIVO_EXPORT TMatrix base_xyzoat_prev_prev;
MIVO_EXPORT float base_joint_prev[6];
MIVO_EXPORT float base_joint_prev_prev[6];

MIVO_EXPORT int jatotl(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    TMatrix t = {};
    return wrist_and_flange(cont_no, robot_no, joint, &t, mat);
}

MIVO_EXPORT int JointToXyzoat(int cont_no, int robot_no, const float* joint, float* xyzoat)
{
    TMatrix m = {};
    const int st = jatotl(cont_no, robot_no, joint, &m);
    if (st != 0)
        return st;
    return mat_to_fpxyz(&m, xyzoat);
}

MIVO_EXPORT int JointToMatrix(int cont_no, int robot_no, const float* joint, float* matrix)
{
    TMatrix m = {};
    const int st = jatotl(cont_no, robot_no, joint, &m);
    if (st != 0)
        return st;
    return mat_to_fpmat(&m, matrix);
}

MIVO_EXPORT int tltoja2(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                        const float* old_joint, int conf)
{
    const TMatArmData& arm = MatArmData[cont_no][robot_no];
    if (!old_joints_usable(arm, old_joint))
        return MIVO_E_BADARGS;
    if (!arm.fp_t6toja)
        return MIVO_E_NOTSUPPORT;
    const TMatrix back = trans_z(-arm.link.lt);
    TMatrix w = {};
    n_mat_mul(mat, &back, &w);
    return arm.fp_t6toja(cont_no, robot_no, &w, joint, old_joint, conf);
}

MIVO_EXPORT int tltoja(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                       const float* old_joint)
{
    return tltoja2(cont_no, robot_no, mat, joint, old_joint, 0);
}

MIVO_EXPORT int XyzoatToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                              const float* old_joint)
{
    static int t6toja_errflg = 0;
    static int t6toja_errflg_old = 0;
    return convert_with_history(cont_no, robot_no, xyzoat, joint, old_joint, 0, &t6toja_errflg,
                                &t6toja_errflg_old);
}

MIVO_EXPORT int XyzoatToJoint2(int cont_no, int robot_no, const float* xyzoat, float* joint,
                               const float* old_joint, int conf)
{
    static int t6toja_errflg = 0;
    static int t6toja_errflg_old = 0;
    return convert_with_history(cont_no, robot_no, xyzoat, joint, old_joint, conf, &t6toja_errflg,
                                &t6toja_errflg_old);
}

MIVO_EXPORT int MatrixToJoint(int cont_no, int robot_no, const float* matrix, float* joint,
                              const float* old_joint)
{
    TMatrix m = {};
    const int st = fpmat_to_mat(matrix, &m);
    if (st != 0)
        return st;
    return tltoja(cont_no, robot_no, &m, joint, old_joint);
}

MIVO_EXPORT int get_base_t5_tool(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                                 TMatrix* mat, TVector* vec)
{
    TMatrix w = {}, flange = {};
    const int st = wrist_and_flange(cont_no, robot_no, joint, &w, &flange);
    if (st != 0)
        return st;
    n_mat_mul(&flange, tool, mat);
    const float lt = MatArmData[cont_no][robot_no].link.lt;
    // The wrist centre to the tool tip in base axes, in metres for the Jacobians.
    const float tx = tool->p.x, ty = tool->p.y, z = tool->p.z + lt;
    vec->x = (w.n.x * tx + w.o.x * ty + w.a.x * z) * 0.001f;
    vec->y = (w.n.y * tx + w.o.y * ty + w.a.y * z) * 0.001f;
    vec->z = (w.n.z * tx + w.o.z * ty + w.a.z * z) * 0.001f;
    return 0;
}

MIVO_EXPORT int Jacobi(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                       float* jacobi66, TMatrix* mat)
{
    return jacobian_at(MatArmData[cont_no][robot_no].fp_jacobi, cont_no, robot_no, joint, tool,
                       jacobi66, mat);
}

MIVO_EXPORT int Ja_inv(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                       float* ja_inv66, TMatrix* mat)
{
    return jacobian_at(MatArmData[cont_no][robot_no].fp_ja_inv, cont_no, robot_no, joint, tool,
                       ja_inv66, mat);
}

MIVO_EXPORT int GetConfig(int cont_no, int robot_no, float* joint, int* conf)
{
    const TMatArmData& arm = MatArmData[cont_no][robot_no];
    if (!arm.fp_config)
        return MIVO_E_NOTSUPPORT;
    int word = 0;
    if (arm.fp_negjnt) {
        float mapped[MIVO_MAX_AXIS] = {};
        arm.fp_negjnt(joint, mapped);
        arm.fp_config(cont_no, robot_no, mapped, arm.link, &word);
    } else {
        arm.fp_config(cont_no, robot_no, joint, arm.link, &word);
    }
    *conf = word;
    return 0;
}

MIVO_EXPORT int hytoja(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                       const float* old_jnt, const float* tool)
{
    const FP_HYTOJA fn = MatArmData[cont_no][robot_no].fp_hytoja;
    if (!fn)
        return MIVO_E_NOTSUPPORT;
    TMatrix t = {};
    fpxyz_to_mat(tool, &t);
    return fn(cont_no, robot_no, mat, joint, old_jnt, &t);
}

MIVO_EXPORT int HybridToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                              const float* old_jnt, const float* tool)
{
    // Checked before the prediction writes the wrist into joint.
    if (!old_joints_usable(MatArmData[cont_no][robot_no], old_jnt))
        return MIVO_E_BADARGS;
    TMatrix m = {};
    fpxyz_to_mat(xyzoat, &m);
    // Project the step to the target onto the last step of the conversion run
    // and move the wrist by the same fraction of that run's wrist step.
    TVector b, v;
    vec_sub(&base_xyzoat_prev.p, &base_xyzoat_prev_prev.p, &b);
    const float L = kmath::sqrt(vec_dot(&b, &b));
    vec_sub(&m.p, &xyzoat_old.p, &v);
    const float ratio = L > 0 ? vec_dot(&b, &v) / (L * L) : 0.0f;
    for (int i = 3; i < 6; ++i)
        joint[i] = old_jnt[i] + (base_joint_prev[i] - base_joint_prev_prev[i]) * ratio;
    const int st = hytoja(cont_no, robot_no, &m, joint, old_jnt, tool);
    if (st != 0)
        return st;
    mat_cpy(&m, &xyzoat_old);
    copy6(joint, joint_old);
    return 0;
}

MIVO_EXPORT void adjang(float* a, const float* b)
{
    float A = *a;
    const float B = *b;
    // No turn brings a value near a reference that is not a number or infinite.
    if (!isfinite(A) || !isfinite(B))
        return;
    if (kmath::fabs(A - B) > kAdjangStepped) {
        const double r = remainder(static_cast<double>(A) - B, static_cast<double>(MAT_2PI));
        A = static_cast<float>(B + r);
    }
    for (int i = 0; i < kAdjangMaxSteps && kmath::fabs(A - B) > MAT_PI; ++i) {
        const float next = A > B ? A - MAT_2PI : A + MAT_2PI;
        if (next == A)  // a turn is below the float spacing here
            break;
        A = next;
    }
    *a = A;
}

MIVO_EXPORT float f_adjang(float ang, float refang)
{
    adjang(&ang, &refang);
    return ang;
}

MIVO_EXPORT void angchk(float* angle, const float hi, const float lo)
{
    if (*angle < lo - min_vlen2)
        *angle += MAT_2PI;
    else if (*angle > hi + min_vlen2)
        *angle -= MAT_2PI;
}

}  // extern "C"

// What the kinematics frame offers the binding and the arm families: the
// per-robot binding record and its table, the solver contract, the frame
// operations that reach a family through its binding, the conversion
// history, and the angle functions that pick among equivalent joint angles.
#pragma once

#include "kine/matrix_internal.h"
#include "mivo.h"

// Configuration word bits.
#define CONF_REACH_BEHIND 1  // joint 1 turned by pi, wrist centre behind the joint-1 axis
#define CONF_ELBOW 2         // second elbow solution when it differs from CONF_REACH_BEHIND
#define CONF_WRIST_FLIP 4    // sin of the family's internal joint 5 negative

// Link values as the controller reports them (mm), and the derived squares.
struct TArmLink {
    float l0, l1, l2, l3, l4, lt;
    float l2l2, l3l3, l4l4, dl2l4;
};

// The family contract. A null entry means the operation is not supported.
typedef int (*FP_JATOT6)(int cont_no, int robot_no, const float* joint, TMatrix* mat);
typedef int (*FP_T6TOJA)(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                         const float* old_joint, int conf);
// tool: from the wrist centre to the tool tip, base axes, metres.
typedef int (*FP_JACOBI)(int cont_no, int robot_no, const float* joint, const TVector* tool,
                         float* mat66);
typedef FP_JACOBI FP_JA_INV;
typedef void (*FP_CONFIG)(int cont_no, int robot_no, const float* joint, const TArmLink& link,
                          int* conf);
typedef void (*FP_NEGJNT)(const float* joint, float* negjnt);
typedef int (*FP_HYTOJA)(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                         const float* old_joint, TMatrix* tool);

#define MAT_NAME_LEN 26
#define MAT_LIMIT_NUM 16

// The seven solver fields, in the order of the robot-table row and the
// binding record; written once so that the two cannot drift apart.
#define MAT_SOLVER_FIELDS \
    FP_JATOT6 fp_jatot6;  \
    FP_T6TOJA fp_t6toja;  \
    FP_JACOBI fp_jacobi;  \
    FP_JA_INV fp_ja_inv;  \
    FP_CONFIG fp_config;  \
    FP_NEGJNT fp_negjnt;  \
    FP_HYTOJA fp_hytoja

// A family's solvers, named by field; each family defines its set once.
struct TMatSolvers {
    MAT_SOLVER_FIELDS;
};

// Copies the seven solver fields between any two records that carry them.
template <typename To, typename From>
inline void mat_copy_solvers(To& to, const From& from)
{
    to.fp_jatot6 = from.fp_jatot6;
    to.fp_t6toja = from.fp_t6toja;
    to.fp_jacobi = from.fp_jacobi;
    to.fp_ja_inv = from.fp_ja_inv;
    to.fp_config = from.fp_config;
    to.fp_negjnt = from.fp_negjnt;
    to.fp_hytoja = from.fp_hytoja;
}

// One robot's binding; code 0 means not bound.
struct TMatArmData {
    int code;
    char name[MAT_NAME_LEN];
    MAT_SOLVER_FIELDS;
    TArmLink link;
    float limitM[MAT_LIMIT_NUM];
    float limitP[MAT_LIMIT_NUM];
    int swdata_jt5mtn;
    // The reported axis count and, bit k, joint k+1 linear (mm): the
    // old-joint check of the inverse conversions reads them.
    int axes;
    unsigned linear;
};

// The link record of the six reported link values (l0..l4, lt) with the
// squares the solvers use; the binding and the tests build it the same way.
extern "C" {

MIVO_EXPORT void arm_link_from(const float* link6, TArmLink* link);

extern MIVO_EXPORT TMatArmData MatArmData[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];

// The tolerance of angchk: 0.05 degree.
extern MIVO_EXPORT float min_vlen2;

// Conversion history, shared by all controllers and robots (n, o, a, p only).
extern MIVO_EXPORT TMatrix xyzoat_old;
extern MIVO_EXPORT float joint_old[6];
extern MIVO_EXPORT TMatrix base_xyzoat_prev;
extern MIVO_EXPORT TMatrix base_xyzoat_prev_prev;
extern MIVO_EXPORT float base_joint_prev[6];
extern MIVO_EXPORT float base_joint_prev_prev[6];

// Frame operations. cont_no and robot_no are checked by the callers. Each
// returns MIVO_E_NOTSUPPORT when the binding lacks the solver it needs, and
// passes the solver's own codes through. The inverse conversions refuse old
// joints that are not finite, or rotary ones beyond MIVO_MAX_OLD_JOINT, among
// the robot's axes (six when none were reported, at most seven) with
// MIVO_E_BADARGS before any solver runs.
MIVO_EXPORT int jatotl(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int JointToXyzoat(int cont_no, int robot_no, const float* joint, float* xyzoat);
MIVO_EXPORT int JointToMatrix(int cont_no, int robot_no, const float* joint, float* matrix);
MIVO_EXPORT int tltoja(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                       const float* old_joint);
MIVO_EXPORT int tltoja2(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                        const float* old_joint, int conf);
MIVO_EXPORT int XyzoatToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                              const float* old_joint);
MIVO_EXPORT int XyzoatToJoint2(int cont_no, int robot_no, const float* xyzoat, float* joint,
                               const float* old_joint, int conf);
MIVO_EXPORT int MatrixToJoint(int cont_no, int robot_no, const float* matrix, float* joint,
                              const float* old_joint);
MIVO_EXPORT int get_base_t5_tool(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                                 TMatrix* mat, TVector* vec);
MIVO_EXPORT int Jacobi(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                       float* jacobi66, TMatrix* mat);
MIVO_EXPORT int Ja_inv(int cont_no, int robot_no, const float* joint, const TMatrix* tool,
                       float* ja_inv66, TMatrix* mat);
MIVO_EXPORT int GetConfig(int cont_no, int robot_no, float* joint, int* conf);
MIVO_EXPORT int hytoja(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                       const float* old_jnt, const float* tool);
// old_jnt is required: the wrist is predicted from it.
MIVO_EXPORT int HybridToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                              const float* old_jnt, const float* tool);

// Moves *a by whole turns to within pi of *b.
MIVO_EXPORT void adjang(float* a, const float* b);
MIVO_EXPORT float f_adjang(float ang, float refang);
// At most one turn into [lo, hi] widened by min_vlen2; note the upper limit first.
MIVO_EXPORT void angchk(float* angle, const float hi, const float lo);
}

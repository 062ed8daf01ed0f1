// The palletizer families lok and ibe: four axes. Joint 1 turns the arm
// about the vertical, joints 2 and 3 move a parallel-link arm in its plane
// (joint 3 is the forearm's own angle, not relative to the upper arm), and
// joint 4 turns the tool, which always points straight down, about the
// vertical. The flange is turned a quarter turn about the vertical against
// the arm frame. Both families give the same poses and joints from one core;
// they differ in where their word comes from (lok: the old joints; ibe: the
// caller), in the product that applies the quarter turn and in the Euler
// routine of the tool-down test.
#include "kine/am_duv_internal.h"
#include "kine/am_family_internal.h"
#include "kine/am_lok_internal.h"
#include "kine/am_tyk_internal.h"

namespace
{

// Rz(+90 degrees) and Rz(-90 degrees).
constexpr TMatrix kRz90 = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};
constexpr TMatrix kRzMinus90 = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};
constexpr TMatrix zrot_lok = kRz90;
constexpr TMatrix zrot_inv_lok = kRzMinus90;
constexpr TMatrix zrot_ibe = kRz90;
constexpr TMatrix zrot_inv_ibe = kRzMinus90;

// How far (0.1 degree) the approach vector may be from straight down.
constexpr float LOK_check_euA = 1.745329e-3f;
constexpr float IBE_check_euA = 1.745329e-3f;
[[maybe_unused]] constexpr float IBE_check_out_of = 1e-6f;

// The arm frame of the internal angles: the tool axis down, turned by
// theta1 - theta4 about the vertical.
void arm_frame(const TArmLink& l, const float* th, TMatrix* t)
{
    const float d = th[0] - th[3];
    t->o = TVector{kmath::cos(d), kmath::sin(d), 0.0f};
    t->a = TVector{0.0f, 0.0f, -1.0f};
    n_cross(&t->o, &t->a, &t->n);
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    const float s2 = kmath::sin(th[1]), c2 = kmath::cos(th[1]);
    const float s3 = kmath::sin(th[2]), c3 = kmath::cos(th[2]);
    const float w = l.l1 + l.l2 * s2 + l.l4 * c3;
    t->p = TVector{-s1 * w, c1 * w, l.l0 + l.l2 * c2 - l.l4 * s3};
}

// The reach-behind test leaves l1 out: joints whose wrist lies between the
// joint-1 axis and the shoulder read as reaching behind.
int config_word(const TArmLink& l, const float* th)
{
    const bool behind = l.l2 * kmath::sin(th[1]) + l.l4 * kmath::cos(th[2]) < 0.0f;
    const bool folded = th[2] - th[1] < -MAT_PI_2;
    int word = behind ? CONF_REACH_BEHIND : 0;
    if (behind != folded)
        word |= CONF_ELBOW;
    if (th[4] < 0.0f)
        word |= CONF_WRIST_FLIP;
    return word;
}

bool tool_down(float A, float tol)
{
    return kmath::fabs(f_adjang(A - MAT_PI, 0.0f)) <= tol;
}

// Internal angles of the arm frame m for the word; 0 or MIVO_E_NOSOLUTION
// with th unwritten.
int solve(const TArmLink& l, const kfam::TLimits& lim, const TMatrix& m, const float* old_th,
          int conf, float* th)
{
    const bool behind = kfam::conf_reach_behind(conf);
    const float z = m.p.z - l.l0;
    float th1 = kmath::guarded_atan2(-m.p.x, m.p.y);
    if (behind)
        th1 -= MAT_PI;
    const float s1 = kmath::sin(th1), c1 = kmath::cos(th1);
    kfam::wrap_joint(&th1, old_th ? &old_th[0] : nullptr, lim, 0);

    const float r = (m.p.y * c1 - m.p.x * s1) - l.l1;
    // The sine of the elbow angle theta3 - theta2.
    const float s = (l.l2l2 + l.l4l4 - r * r - z * z) / l.dl2l4;
    // Also refuses the sine of an arm with a zero length (not a number).
    if (!(kmath::fabs(s) <= 1.0f))
        return MIVO_E_NOSOLUTION;
    float e = kmath::guarded_asin(s);
    if (behind != kfam::conf_elbow(conf))
        e = -MAT_PI - e;

    const float A = l.l2 - l.l4 * kmath::sin(e), B = l.l4 * kmath::cos(e);
    const float th2 = kmath::guarded_atan2(r * A - z * B, z * A + r * B);
    float th4 = kmath::guarded_atan2(s1 * m.o.x - c1 * m.o.y, c1 * m.n.y - s1 * m.n.x);
    kfam::wrap_joint(&th4, old_th ? &old_th[3] : nullptr, lim, 3);

    th[0] = th1;
    th[1] = th2;
    th[2] = th2 + e;
    th[3] = th4;
    th[4] = th[5] = 0.0f;
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_lok(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_Lok(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    negjnt_lok(joint, th);
    TMatrix t = {};
    arm_frame(kfam::arm_of(cont_no, robot_no).link, th, &t);
    n_mat_mul(&t, &zrot_lok, mat);
    return 0;
}

MIVO_EXPORT void config_Lok(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = config_word(link, jatbl);
}

MIVO_EXPORT int t6toja_Lok(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    negjnt_lok(jaold, old);
    const int word = config_word(arm.link, old);

    float xyz[6];
    mat_to_fpxyz(t6tran, xyz);
    if (!tool_down(xyz[4], LOK_check_euA))
        return MIVO_E_NOSOLUTION;
    TMatrix m = {};
    n_mat_mul(t6tran, &zrot_inv_lok, &m);

    float th[6];
    const int st = solve(arm.link, kfam::limits_of(arm), m, jaold ? old : nullptr, word, th);
    if (st != 0)
        return st;
    negjnt_lok(th, joint);
    return 0;
}

MIVO_EXPORT void negjnt_ibe(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_ibe(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    negjnt_ibe(joint, th);
    TMatrix t = {};
    arm_frame(kfam::arm_of(cont_no, robot_no).link, th, &t);
    matmul(&t, &zrot_ibe, mat);
    return 0;
}

MIVO_EXPORT void config_ibe(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    float th[6];
    negjnt_ibe(jatbl, th);
    *conf = config_word(link, th);
}

MIVO_EXPORT int t6toja_ibe(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    negjnt_ibe(jaold, old);

    TEur e = {};
    mattoeur(t6tran, &e);
    if (!tool_down(e.A, IBE_check_euA))
        return MIVO_E_NOSOLUTION;
    TMatrix copy = *t6tran;
    TMatrix m = {};
    matmul(&copy, &zrot_inv_ibe, &m);

    float th[6];
    const int st = solve(arm.link, kfam::limits_of(arm), m, jaold ? old : nullptr, conf, th);
    if (st != 0)
        return st;
    negjnt_duv(th, joint);
    return 0;
}

}  // extern "C"

// The lumo family (see am_lumo_internal.h). Rotations here are read by rows
// (the arithmetic's set_rot*, mat3x3, mat3xvec): n, o, a are rows 0, 1, 2.
// Poses meet the frame only through the Euler form, so the frame's columns
// and these rows never mix.
//
// Gm(q) = Rx(-45deg) Rz(q) Rx(45deg) turns about (0, 1, 1)/sqrt 2 and
// Gp(q) = Rx(45deg) Rz(q) Rx(-45deg) about (0, -1, 1)/sqrt 2. The chain is
// Rz(q1) Gm(q2) Gm(q3) Gp(q4) Rz(q5) Gp(q6) Rz(q7), with l0 up to joint 2,
// l1 after joint 2, l2 after joint 3, l3 after joint 5 and l4 after joint 7,
// each along the local z axis.
#include <stdio.h>
#include <string.h>

#include "kine/am_family_internal.h"
#include "kine/am_lumo_internal.h"

extern "C" {
MIVO_EXPORT char sw_retry = 0;
MIVO_EXPORT long Rstep_buf = 1;
MIVO_EXPORT long max_Rec = 3600;
MIVO_EXPORT char sw_h_disp = 0;
MIVO_EXPORT char sw_chklumo = 0;
MIVO_EXPORT float chklumo_dat[2] = {136000000.0f, 30800000.0f};
MIVO_EXPORT long thhold_buf = 1;
}

namespace
{

// Model groups of the distance index: product data, replaced by a product's
// own identifiers. A robot is in a group when its name contains one of them.
const char* const LUMO_GROUP1[4] = {"LUMO001", "LUMO002", "LUMO003", "LUMO004"};
const char* const LUMO_GROUP2[2] = {"LUMO005-A", "LUMO005-B"};

const float LUMO_tilt = 0.7853982f;  // 45 degrees
const float LUMO_sqrt2 = 1.4142135f;
const float LUMO_sqrt3 = 1.7320508f;
const float LUMO_deg = 0.017453292f;
// The forward snaps an approach axis this close to vertical onto it.
const float LUMO_check_vertical = 0.999999f;
// Tolerance bands of the elbow cosines.
const float LUMO_check_c4 = 1.01f;
const float LUMO_check_c2 = 1.005f;
// Below this distance (mm) of the arm-plane point from joint 2's axis the
// joint-2 angle is undefined.
const float LUMO_check_r = 1e-6f;
// The folded-back wrist band.
const float LUMO_check_s6 = 0.01f;
const float LUMO_check_c6 = -0.99f;

int Selected_JT1_mode = 1;

const float kZeroJoints[7] = {};

float wrap(float x)
{
    if (x > MAT_PI)
        return x - MAT_2PI;
    if (x < -MAT_PI)
        return x + MAT_2PI;
    return x;
}

TMatrix rot_x(float r)
{
    TMatrix m = {};
    set_rotx(&m, r);
    return m;
}

TMatrix rot_z(float r)
{
    TMatrix m = {};
    set_rotz(&m, r);
    return m;
}

TMatrix times(const TMatrix& a, const TMatrix& b)
{
    TMatrix c = {};
    mat3x3(&a, &b, &c);
    return c;
}

// Rx(-45deg) Rz(q) Rx(45deg), and Rx(45deg) Rz(q) Rx(-45deg); the two
// constant rotations are built once.
const TMatrix& rx_plus()
{
    static const TMatrix m = rot_x(LUMO_tilt);
    return m;
}

const TMatrix& rx_minus()
{
    static const TMatrix m = rot_x(-LUMO_tilt);
    return m;
}

TMatrix gm(float q)
{
    return times(times(rx_minus(), rot_z(q)), rx_plus());
}

TMatrix gp(float q)
{
    return times(times(rx_plus(), rot_z(q)), rx_minus());
}

TVector along_z(const TMatrix& r, float l)
{
    const TVector v{0.0f, 0.0f, l};
    TVector c;
    mat3xvec(&r, &v, &c);
    return c;
}

float at(const TMatrix& m, int i, int j)
{
    const TVector& row = (&m.n)[i];
    return j == 0 ? row.x : (j == 1 ? row.y : row.z);
}

void say(const char* text)
{
    if (sw_h_disp)
        puts(text);
}

// The failure messages of joints 2, 4 and 6.
void say_failure(int k)
{
    if (k == 2)
        say("lumo: axis 2 is at a singular point");
    else if (k == 4)
        say("lumo: axis 4 is at a singular point");
    else
        say("lumo: an inverse solution exists in another configuration");
}

// The cubic rule for joint 1 from the wrist centre w; false when the cubic
// has a single real root.
bool cubic_joint1(const TVector& w, const TArmLink& L, float old1, float* q1)
{
    float qB = kmath::guarded_atan2(w.y, w.x);
    if (kmath::fabs(qB) > MAT_PI_2)
        qB = qB - fsign(qB) * MAT_PI;
    float q0 = old1 - qB;
    const TMatrix rz = rot_z(-qB);
    TVector u;
    mat3xvec(&rz, &w, &u);
    if (u.x == 0.0f) {
        *q1 = wrap(old1);
        return true;
    }
    const float sigma = (kmath::cos(q0) < 0.0f) ? -1.0f : 1.0f;

    const float l23 = L.l1 + L.l2, l34 = L.l2 + L.l3, l45 = L.l3;
    const float h = u.z - L.l0;
    const float K = L.l1 * L.l1 + l23 * l23 + l34 * l34 + l45 * l45 - 2.0f * (u.x * u.x + h * h);
    const float E = 16.0f * (L.l1 * L.l1 + l23 * l23);
    const float a2 = 12.0f * l23 * K / E;
    const float a1 = 2.0f *
                     (K * K - 4.0f * L.l1 * L.l1 * (l34 * l34 + l45 * l45) -
                      4.0f * l45 * l45 * (L.l1 * L.l1 + l23 * l23)) /
                     E;
    const float a0 = -4.0f * l23 * l45 * l45 * K / E;

    const float p = (a1 - a2 * a2 / 3.0f) / 3.0f;
    const float r = -((a0 - a1 * a2 / 3.0f) + 0.074074075f * a2 * a2 * a2) / 2.0f;
    const float delta = p * p * p + r * r;
    if (delta > 0.0f)
        return false;

    const float theta = kmath::guarded_atan2(kmath::guarded_sqrt(-delta), r) / 3.0f;
    const double mod = static_cast<double>(r * r - delta);
    const float rho1 = static_cast<float>(::pow(mod, 0.1666666716337204));
    const float rho2 = static_cast<float>(::pow(mod, -0.1666666716337204));
    const float ure = rho1 * kmath::cos(theta), uim = rho1 * kmath::sin(theta);
    const float vre = rho2 * kmath::cos(-theta), vim = rho2 * kmath::sin(-theta);
    const float z = -(ure - LUMO_sqrt3 * uim) / 2.0f + p * (vre + LUMO_sqrt3 * vim) / 2.0f;
    const float x = z - a2 / 3.0f;

    const float s = (h - x - l23) / u.x;
    if (kmath::fabs(s) <= 1.0f) {
        const float as = kmath::asin(s);
        q0 = (sigma > 0.0f) ? as : fsign(s) * MAT_PI - as;
    } else if (s > 1.0f) {
        q0 = MAT_PI_2;
    } else if (s < -1.0f) {
        q0 = -MAT_PI_2;
    }
    *q1 = wrap(qB + q0);
    return true;
}

// The index factor of the bound robot's model group, 0 in neither group.
float group_factor(const char* name)
{
    for (const char* id : LUMO_GROUP1)
        if (strstr(name, id))
            return chklumo_dat[0];
    for (const char* id : LUMO_GROUP2)
        if (strstr(name, id))
            return chklumo_dat[1];
    return 0.0f;
}

void distance_index(float chk, const TArmLink& L, const float* q)
{
    const float s4 = kmath::sin(q[3]);
    const float s1 = (L.l3 * s4 * kmath::cos(q[2]) - (L.l2 + L.l3) * kmath::sin(q[2])) * s4;
    const float f = ((1.0f / chk) / 2.0f) / LUMO_sqrt2 * L.l1 * L.l3;
    const float i1 = kmath::fabs(f * s1);
    const float i2 =
        2.0f * kmath::fabs(kmath::cos(q[5] / 2.0f)) / kmath::guarded_sqrt(kmath::cos(q[5]) + 3.0f);
    const float index = (i2 < i1) ? i2 : i1;
    if (index < static_cast<float>(thhold_buf) / 10.0f && sw_h_disp)
        printf("lumo: the pose is close to a singular point, index %f\n", index);
}

// Joints 2 to 7 for joint 1 = q1; 0, or the joint (2, 4 or 6) without a
// solution.
int solve_arm(const TArmLink& L, const TVector& w, const TMatrix& R, float q1, int s2, int s4,
              int s6, const float* old, float* q)
{
    q[0] = q1;
    const TMatrix rz = rot_z(-q1);
    TVector v;
    mat3xvec(&rz, &w, &v);
    v.z -= L.l0;
    const float w1 = LUMO_sqrt2 * v.x, w2 = v.y + v.z, w3 = v.y - v.z;

    // Written so that a cosine that is not a number (a target out of float
    // range, a degenerate arm) fails as one beyond the band does.
    const float c4 = (w2 - (L.l1 + L.l2)) / L.l3;
    if (!(kmath::fabs(c4) <= LUMO_check_c4))
        return 4;
    // Beyond +-1 the band gives the boundary angle, whose wrist centre lies
    // (|c4| - 1) l3 / sqrt 2 from the target's along joint 2's axis.
    if ((kmath::fabs(c4) - 1.0f) * L.l3 > LUMO_sqrt2 * LUMO_REACH)
        return 4;
    q[3] = static_cast<float>(s4) * kmath::guarded_acos(c4);

    const float Lx = L.l2 + L.l3;
    const float Ls = L.l3 * kmath::sin(q[3]);
    const float r = kmath::guarded_sqrt(w1 * w1 + w3 * w3);
    // At r = 0 the angle and the cosine below are 0/0.
    if (r < LUMO_check_r)
        return 2;
    const float beta = kmath::guarded_atan2(-w1 / r, w3 / r);
    const float c2 = (Lx * Lx - L.l1 * L.l1 + Ls * Ls - w1 * w1 - w3 * w3) / (2.0f * L.l1 * r);
    if (!(kmath::fabs(c2) <= LUMO_check_c2))
        return 2;
    q[1] = wrap(static_cast<float>(s2) * kmath::guarded_acos(c2) + beta);

    const float D = Lx * Lx + Ls * Ls;
    const float cq2 = kmath::cos(q[1]), sq2 = kmath::sin(q[1]);
    const float c3 = -(Ls * w1 + Lx * w3 + L.l1 * Lx * cq2 - L.l1 * Ls * sq2) / D;
    const float s3 = (Lx * w1 - Ls * w3 - L.l1 * Ls * cq2 - L.l1 * Lx * sq2) / D;
    q[2] = wrap(kmath::guarded_atan2(s3, c3) - q[1]);

    const TMatrix R2 = times(rot_z(q[0]), gm(q[1]));
    const TMatrix R3 = times(R2, gm(q[2]));
    const TMatrix R4 = times(R3, gp(q[3]));
    // Joint 2's band, or the float arithmetic, may leave the wrist centre off
    // the target's: measured on the chain itself (l1, l2 and l3 along the z
    // axes, column 2, of R2, R3 and R4).
    const float dx = L.l1 * R2.n.z + L.l2 * R3.n.z + L.l3 * R4.n.z - w.x;
    const float dy = L.l1 * R2.o.z + L.l2 * R3.o.z + L.l3 * R4.o.z - w.y;
    const float dz = L.l0 + L.l1 * R2.a.z + L.l2 * R3.a.z + L.l3 * R4.a.z - w.z;
    if (!(dx * dx + dy * dy + dz * dz <= LUMO_REACH * LUMO_REACH))
        return 2;
    TMatrix R4t = {};
    transpose(&R4, &R4t);
    const TMatrix W = times(R4t, R);
    float w33 = at(W, 2, 2);
    if (w33 >= LUMO_check_vertical)
        w33 = 1.0f;
    if (w33 < 0.0f)
        return 6;

    const float c6 = 2.0f * w33 - 1.0f;
    const float sn6 = static_cast<float>(s6) * kmath::guarded_sqrt(1.0f - c6 * c6);
    q[5] = kmath::guarded_atan2(sn6, c6);
    if (sn6 == 0.0f && c6 >= 1.0f) {
        // Stretched: joints 5 and 7 turn about one axis; joint 5 keeps its old value.
        q[4] = old[4];
        q[6] = kmath::guarded_atan2(at(W, 1, 0), at(W, 1, 1)) - q[4];
        say("lumo: axis 6 is at a singular point 0deg");
        return 0;
    }
    // Folded back, the tilted wrist still separates joints 5 and 7: the
    // general formulas hold there.
    if (kmath::fabs(sn6) < LUMO_check_s6 && c6 < LUMO_check_c6)
        say("lumo: axis 6 is at a singular point 180deg ");
    const float k = 2.0f / (4.0f - (c6 + 1.0f) * (c6 + 1.0f));
    const float m = 1.0f - c6;
    const float c5 = -(LUMO_sqrt2 * at(W, 0, 2) * sn6 + m * at(W, 1, 2)) * k;
    const float s5 = -(LUMO_sqrt2 * at(W, 1, 2) * sn6 - m * at(W, 0, 2)) * k;
    const float c7 = (LUMO_sqrt2 * at(W, 2, 0) * sn6 - m * at(W, 2, 1)) * k;
    const float s7 = -(LUMO_sqrt2 * at(W, 2, 1) * sn6 + m * at(W, 2, 0)) * k;
    q[4] = kmath::guarded_atan2(s5, c5);
    q[6] = kmath::guarded_atan2(s7, c7);
    return 0;
}

// The failure stands: the marker in joint k, the reference in the others.
int write_failure(int k, const float* old, float* joint)
{
    for (int i = 0; i < 7; ++i)
        joint[i] = old[i];
    joint[k - 1] = LUMO_MARKER;
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT void vec_cpy(TVector* a, TVector* b)
{
    *b = *a;
}

MIVO_EXPORT void vec_null(TVector* a)
{
    *a = TVector{0.0f, 0.0f, 0.0f};
}

MIVO_EXPORT int set_lumo_JT1_mode(int mode)
{
    Selected_JT1_mode = mode;
    return 0;
}

MIVO_EXPORT int jatot7_lumo(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    const TArmLink& L = kfam::arm_of(cont_no, robot_no).link;
    const TMatrix R2 = times(rot_z(joint[0]), gm(joint[1]));
    const TMatrix R3 = times(R2, gm(joint[2]));
    const TMatrix R5 = times(times(R3, gp(joint[3])), rot_z(joint[4]));
    const TMatrix R7 = times(times(R5, gp(joint[5])), rot_z(joint[6]));

    const TVector p2 = along_z(R2, L.l1), p3 = along_z(R3, L.l2);
    const TVector p5 = along_z(R5, L.l3), p7 = along_z(R7, L.l4);
    TEur e = {};
    e.P = TVector{p2.x + p3.x + p5.x + p7.x, p2.y + p3.y + p5.y + p7.y,
                  L.l0 + p2.z + p3.z + p5.z + p7.z};

    float r22 = at(R7, 2, 2);
    if (r22 >= LUMO_check_vertical)
        r22 = 1.0f;
    else if (r22 <= -LUMO_check_vertical)
        r22 = -1.0f;
    e.A = kmath::guarded_acos(r22);
    const float sA = kmath::sin(e.A);
    if (r22 * r22 == 1.0f) {
        e.O = 0.0f;
        e.T = kmath::guarded_atan2(at(R7, 1, 0), at(R7, 1, 1));
    } else {
        e.O = kmath::guarded_atan2(at(R7, 1, 2) / sA, at(R7, 0, 2) / sA);
        e.T = kmath::guarded_atan2(at(R7, 2, 1) / sA, -at(R7, 2, 0) / sA);
    }
    eurtomat(&e, t6tran);
    return 0;
}

MIVO_EXPORT int sub_t7toja_lumo(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                                const float* old_joint, int config)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const TArmLink& L = arm.link;
    // Without reference joints the reference is zero.
    const float* old = old_joint ? old_joint : kZeroJoints;
    const float chk = sw_chklumo ? group_factor(arm.name) : 0.0f;

    TEur e;
    mattoeur(mat, &e);
    TMatrix ry = {};
    set_roty(&ry, e.A);
    const TMatrix R = times(times(rot_z(e.O), ry), rot_z(e.T));
    const TVector tip = along_z(R, L.l4);
    const TVector w{e.P.x - tip.x, e.P.y - tip.y, e.P.z - tip.z};

    // Words outside 0..7 use their three low bits.
    const int conf = config & 7;
    const int s4 = (conf & 4) ? -1 : 1;
    const int s2 = (conf & 2) ? -1 : 1;
    const int s6 = (conf & 1) ? -1 : 1;

    float q1r;
    if (Selected_JT1_mode == 1) {
        q1r = old[0];
    } else if (!cubic_joint1(w, L, old[0], &q1r)) {
        say("Error No.1");
        return write_failure(1, old, joint);
    }

    float q[7];
    float q1 = q1r;
    long n = 0;
    signed char state = 0;  // the joint that started the current retry; -1: the last try
    for (;;) {
        const int k = solve_arm(L, w, R, q1, s2, s4, s6, old, q);
        if (k == 0)
            break;
        if (state != -1 && state != k)
            say_failure(k);
        if (!sw_retry || state == -1)
            return write_failure(k, old, joint);
        state = static_cast<signed char>(k);
        ++n;
        q1 = wrap(q1r + static_cast<float>(n) * (static_cast<float>(Rstep_buf) / 10.0f) * LUMO_deg);
        if (n >= max_Rec)
            state = -1;
    }

    // A robot in neither model group has no index factor.
    if (sw_chklumo && chk != 0.0f)
        distance_index(chk, L, q);

    q[0] = wrap(q[0]);
    for (int i = 0; i < 7; ++i) {
        float v = q[i];
        if (kmath::fabs(v - old[i]) > MAT_PI)
            v = (v > 0.0f) ? v - MAT_2PI : v + MAT_2PI;
        joint[i] = v;
    }
    return 0;
}

MIVO_EXPORT int t7toja_lumo(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                            const float* old_joint, int config)
{
    return sub_t7toja_lumo(cont_no, robot_no, mat, joint, old_joint, config);
}
}

// The hova family: a six-axis arm with its geometry built in. Joint 1 turns
// an arm plane that stands 165 mm off the joint-1 axis; joint 2 lifts the
// upper arm from the horizontal and joint 3 sets the forearm's absolute
// angle. The wrist's two bending drives move a spatial four-bar linkage:
// rigid triangles OAB and OCB, right-angled at B, hinged along the unit link
// OB. Half the drives' difference tilts the wrist directly; half their sum
// sets the dihedral angle HDB along OA, and the linkage closes into the angle
// AOC (a second tilt) and the dihedral angle HEB along OC (a roll offset).
// The elbow sum is coupled into both drives.
//
// The family computes in float variables with the double-precision library
// functions, and keeps its named bounds in double; the float/double mix of
// each expression is part of how it rounds. The lengths of the linkage are
// its stored values, never recomputed from the angles.
#include <math.h>

#include "kine/am_hova_internal.h"

namespace
{

// The double-precision library functions by name: math.h in C++ also
// declares float overloads, which a float argument would pick.
inline double d_sin(double x)
{
    return ::sin(x);
}
inline double d_cos(double x)
{
    return ::cos(x);
}
inline double d_asin(double x)
{
    return ::asin(x);
}
inline double d_acos(double x)
{
    return ::acos(x);
}
inline double d_atan2(double y, double x)
{
    return ::atan2(y, x);
}
inline double d_sqrt(double x)
{
    return ::sqrt(x);
}

// Arm (mm): upper arm, forearm, the arm plane's offset from the joint-1 axis.
const float L2 = 410.0f;
const float L3 = 410.0f;
const float L4 = 165.0f;

// The wrist linkage, in units of the link OB: the angles AOB and COB are
// 50 and 80 degrees, and OA, AB, OC, CB, BD, BE follow from them.
const float L_OA = 1.55572379f;
[[maybe_unused]] const float L_AB = 1.19175363f;  // the squares below are what is used
const float L_OC = 5.75876904f;
[[maybe_unused]] const float L_CB = 5.67128038f;
const float L_BD = 0.766044438f;  // from B to OA
const float L_BE = 0.98480773f;   // from B to OC
const float SQ_OA = 2.4202764f;
const float SQ_OC = 33.1634216f;
const float SQ_AB = 1.42027676f;
const float SQ_CB = 32.1634216f;
const float POW4_OA = 5.857738f;
const float POW4_OC = 1099.8125f;
const float POW4_AB = 2.017186f;
const float POW4_CB = 1034.4857f;
// The dihedral angles along OA and OC at zero drives.
const float RAD_INIT_HDB = 1.34212708f;
const float RAD_INIT_HEB = 0.859648705f;
const float COEFF_ELBOW_TO_JT3JT4 = 0.68f;
const float H_PI = 1.57079637f;

const double kPi = 3.14159265358979323846;
const double kHalfPi = kPi / 2;
const double kTwoPi = 2 * kPi;
// The wrap of the wrist drives: 40, -232.3, -120 and 150 degrees.
const double kWrapJ4 = 0.6981317007977318;
const double kWrapJ4Low = -4.0543998523828275;
const double kWrapJ5 = -2.0943951023931953;
const double kWrapJ5Low = 2.6179938779914944;

// How far the forward of the joints found may miss the target: what the
// float closed forms deliver where the linkage's two closures meet and near
// the 165 mm circle of the wrist point, far below any miss of a pose out of
// reach, mirrored or beyond the linkage.
const float HOVA_check_pos = 0.05f;  // mm
const float HOVA_check_rot = 1e-3f;  // per rotation element

// Per-joint sign flags of the forward and the configuration: none is set.
const int negjnt[6] = {};

float clamp(float v)
{
    const float m = kmath::fabs(v);
    return m > 1.0f ? v / m : v;
}

void apply_negjnt(const float* joint, float* th)
{
    for (int i = 0; i < 6; ++i)
        th[i] = negjnt[i] ? -joint[i] : joint[i];
}

// The wrist frame of the caller's joints, as the table's forward gives it.
void forward(const float* joint, TMatrix* mat)
{
    float th[6];
    apply_negjnt(joint, th);
    const float d = th[1] + th[2];
    TMatrix arm = {}, wrist = {}, modify = {};
    forwardKinematicsImpl_arm(th[0], th[1], th[2], arm);
    forwardKinematicsImpl_wrist(th[3] - COEFF_ELBOW_TO_JT3JT4 * d,
                                th[4] + COEFF_ELBOW_TO_JT3JT4 * d, th[5], wrist);
    forwardKinematicsImpl_modifyWrist(th[0], th[1], th[2], modify);
    hova::matmul(&modify, &wrist, mat);
    mat->p = arm.p;
}

// The joints reach the target: all finite, and their forward within the
// bounds. Written so that a NaN anywhere fails.
bool reaches(const float* j, const TMatrix& target)
{
    for (int i = 0; i < 6; ++i)
        if (!isfinite(j[i]))
            return false;
    TMatrix f = {};
    forward(j, &f);
    const float dx = f.p.x - target.p.x;
    const float dy = f.p.y - target.p.y;
    const float dz = f.p.z - target.p.z;
    if (!(dx * dx + dy * dy + dz * dz <= HOVA_check_pos * HOVA_check_pos))
        return false;
    const TVector* got[3] = {&f.n, &f.o, &f.a};
    const TVector* want[3] = {&target.n, &target.o, &target.a};
    for (int c = 0; c < 3; ++c) {
        if (!(kmath::fabs(got[c]->x - want[c]->x) <= HOVA_check_rot) ||
            !(kmath::fabs(got[c]->y - want[c]->y) <= HOVA_check_rot) ||
            !(kmath::fabs(got[c]->z - want[c]->z) <= HOVA_check_rot))
            return false;
    }
    return true;
}

}  // namespace

namespace hova
{

MIVO_EXPORT void mat_cpyext(TMatrix* aa, TMatrix* bb)
{
    for (int i = 0; i < 12; ++i)
        bb->ext[i] = aa->ext[i];
}

MIVO_EXPORT int matmul(TMatrix* a, TMatrix* b, TMatrix* c)
{
    const TVector n = kvec::rot(*a, b->n);
    const TVector o = kvec::rot(*a, b->o);
    TVector p = kvec::rot(*a, b->p);
    p.x += a->p.x;
    p.y += a->p.y;
    p.z += a->p.z;
    c->n = n;
    c->o = o;
    c->a = TVector{n.y * o.z - n.z * o.y, n.z * o.x - n.x * o.z, n.x * o.y - n.y * o.x};
    c->p = p;
    mat_cpyext(b, c);
    return 0;
}

}  // namespace hova

extern "C" {

MIVO_EXPORT float min_vlen_float = 1e-6f;

MIVO_EXPORT void qom_xyzTEur2TMat(TEur* p, TMatrix* t)
{
    const float sa = kmath::sin(p->O), ca = kmath::cos(p->O);
    const float sb = kmath::sin(p->A), cb = kmath::cos(p->A);
    const float sg = kmath::sin(p->T), cg = kmath::cos(p->T);
    t->n = TVector{cb * cg, ca * sg + sa * sb * cg, sa * sg - ca * sb * cg};
    t->o = TVector{-cb * sg, ca * cg - sa * sb * sg, sa * cg + ca * sb * sg};
    t->a = TVector{sb, -sa * cb, ca * cb};
    t->p = p->P;
}

MIVO_EXPORT void qom_yxzTEur2TMat(TEur* p, TMatrix* t)
{
    const float sa = kmath::sin(p->A), ca = kmath::cos(p->A);
    const float sb = kmath::sin(p->O), cb = kmath::cos(p->O);
    const float sg = kmath::sin(p->T), cg = kmath::cos(p->T);
    t->n = TVector{ca * cg + sa * sb * sg, cb * sg, -sa * cg + ca * sb * sg};
    t->o = TVector{-ca * sg + sa * sb * cg, cb * cg, sa * sg + ca * sb * cg};
    t->a = TVector{sa * cb, -sb, ca * cb};
    t->p = p->P;
}

MIVO_EXPORT void qom_zyxTEur2TMat(TEur* p, TMatrix* t)
{
    const float sa = kmath::sin(p->O), ca = kmath::cos(p->O);
    const float sb = kmath::sin(p->A), cb = kmath::cos(p->A);
    const float sg = kmath::sin(p->T), cg = kmath::cos(p->T);
    t->n = TVector{cg * cb, sg * cb, -sb};
    t->o = TVector{-sg * ca + cg * sb * sa, cg * ca + sg * sb * sa, cb * sa};
    t->a = TVector{sg * sa + cg * sb * ca, -cg * sa + sg * sb * ca, cb * ca};
    t->p = p->P;
}

MIVO_EXPORT void yxzMattoeur(TMatrix* tran, TEur* euang)
{
    const TMatrix& m = *tran;
    euang->P = m.p;
    const float c = kmath::guarded_sqrt(m.a.x * m.a.x + m.a.z * m.a.z);
    euang->O = kmath::guarded_atan2(-m.a.y, c);
    if (c >= min_vlen_float) {
        euang->T = kmath::guarded_atan2(m.n.y, m.o.y);
        euang->A = kmath::guarded_atan2(m.a.x, m.a.z);
    } else {
        // O at +-pi/2: only A -+ T is defined, and it all goes to A.
        euang->T = 0;
        euang->A = kmath::guarded_atan2(-m.n.z, m.n.x);
    }
}

MIVO_EXPORT bool forwardKinematicsImpl_arm(float jt0, float jt1, float jt2, TMatrix& Trans)
{
    const float R = L2 * d_cos(jt1) - L3 * d_sin(jt2);  // in the arm plane
    // The identity rotation that the xyz builder gives for zero angles,
    // without its six sines and cosines.
    Trans.n = TVector{1, 0, 0};
    Trans.o = TVector{0, 1, 0};
    Trans.a = TVector{0, 0, 1};
    const double s0 = d_sin(jt0), c0 = d_cos(jt0);
    Trans.p.x = L4 * s0 - R * c0;
    Trans.p.y = -R * s0 - L4 * c0;
    Trans.p.z = L2 * d_sin(jt1) - L3 * d_cos(jt2);
    return true;
}

MIVO_EXPORT bool forwardKinematicsImpl_modifyWrist(float jt0, float, float jt2, TMatrix& Trans)
{
    TEur e = {};
    e.A = -(jt2 + MAT_PI_2);
    e.T = jt0;
    qom_zyxTEur2TMat(&e, &Trans);
    return true;
}

MIVO_EXPORT bool inverseKinematicsImpl_arm(TMatrix Rot, float* jt0, float* jt1, float* jt2)
{
    const float PX = Rot.p.x, PY = Rot.p.y, PZ = Rot.p.z;
    const float R = kmath::guarded_sqrt(PX * PX + PY * PY - L4 * L4);
    const float off = d_atan2(L4, R);

    // The arm plane faces the target with joint 1 within a quarter turn.
    float j1 = d_atan2(PY, PX) - off;
    if (kmath::fabs(j1) > MAT_PI_2)
        j1 = j1 - (j1 / kmath::fabs(j1)) * MAT_PI;

    // The elbow sum from the distance to the shoulder.
    const float s = clamp((L2 * L2 + L3 * L3 - R * R - PZ * PZ) / (2 * L2 * L3));
    const float e = d_asin(s);
    const float A = L2 - d_sin(e) * L3;
    const float B = d_cos(e) * L3;
    const float AB2 = A * A + B * B;
    const float sj = clamp((B * R + A * PZ) / AB2);
    const float cj = clamp((A * R - B * PZ) / AB2);
    float a1;
    if (cj > 0.0f)
        a1 = d_asin(sj);
    else if (sj == 0.0f)
        a1 = MAT_PI;  // the upper arm straight backward: either sign is the same angle
    else
        a1 = (sj / kmath::fabs(sj)) * MAT_PI - d_asin(sj);

    *jt0 = j1;
    *jt1 = a1;
    *jt2 = e - a1;
    return true;
}

MIVO_EXPORT bool forwardKinematicsImpl_wrist(float jt3, float jt4, float jt5, TMatrix& Trans)
{
    const float RY = -(jt3 - jt4) / 2;
    const float radHDB = (-jt3 - jt4 + 2 * RAD_INIT_HDB) / 2;
    const bool over = radHDB > kHalfPi;
    const float lenBH = d_sin(radHDB) * L_BD;  // B's height over the plane OAC
    const float radHEB = d_asin(clamp(lenBH / L_BE));

    // The squared length AC closes the linkage: the height of B is the ratio
    // of the areas of BAC and OAC, a quadratic in AC^2 by Heron's formula.
    const float h = lenBH * lenBH;
    const float X4 = 1 - h;
    const float X2 = (SQ_OA + SQ_OC) * h - (SQ_AB + SQ_CB);
    const float C0 =
        (POW4_AB - 2 * SQ_AB * SQ_CB + POW4_CB) - h * (POW4_OA - 2 * SQ_OA * SQ_OC + POW4_OC);
    float disc = X2 * X2 - X4 * C0;
    // Zero in exact arithmetic where both roots meet (HDB a right angle);
    // rounding must not turn that into a NaN.
    if (disc < 0.0f)
        disc = 0.0f;
    const float V = d_sqrt(disc);
    const float x1 = d_sqrt((V - X2) / X4);
    const float x2 = d_sqrt((-X2 - V) / X4);
    float x;
    if (over)
        x = x1 < x2 ? x1 : x2;
    else
        x = x1 > x2 ? x1 : x2;

    const float r = d_acos(clamp((SQ_OA + SQ_OC - x * x) / (2 * L_OA * L_OC)));  // angle AOC
    TEur eur = {};
    eur.O = H_PI - r;
    eur.A = RY;
    eur.T = radHEB - RAD_INIT_HEB - jt5;
    qom_yxzTEur2TMat(&eur, &Trans);
    return true;
}

MIVO_EXPORT bool inverseKinematicsImpl_wrist(TMatrix Rot, float* jt3, float* jt4, float* jt5)
{
    TEur eur = {};
    yxzMattoeur(&Rot, &eur);
    const float RX = eur.O, RY = eur.A, RZ = eur.T;

    const float x = d_sqrt((SQ_OA + SQ_OC) - d_cos(kHalfPi - RX) * (2 * L_OA * L_OC));  // AC
    const float xx = x * x;
    const float S_OAC =
        d_sqrt(2 * (SQ_OA * SQ_OC + xx * SQ_OC + xx * SQ_OA) - (xx * xx + POW4_OA + POW4_OC)) / 4;
    const float S_BAC =
        d_sqrt(2 * (SQ_AB * SQ_CB + xx * SQ_CB + xx * SQ_AB) - (xx * xx + POW4_AB + POW4_CB)) / 4;
    // OB is normal to BAC, so the volume of OABC gives B's height over OAC.
    const float lenBH = S_BAC / S_OAC;
    const bool obtuse = SQ_OC > xx + SQ_OA;

    float radHDB = d_asin(clamp(lenBH / L_BD));
    if (obtuse)
        radHDB = kPi - radHDB;
    const float radHEB = d_asin(clamp(lenBH / L_BE));

    float j4 = RAD_INIT_HDB - radHDB - RY;
    float j5 = RY - radHDB + RAD_INIT_HDB;
    const float j6 = radHEB - RAD_INIT_HEB - RZ;
    if (j4 > kWrapJ4)
        j4 = j4 - kTwoPi;
    if (j4 > kWrapJ4Low) {
        if (j5 < kWrapJ5)
            j5 = j5 + kTwoPi;
    } else if (j5 < kWrapJ5Low) {
        j5 = j5 + kTwoPi;
    }
    *jt3 = j4;
    *jt4 = j5;
    *jt5 = j6;
    return true;
}

MIVO_EXPORT int jatot6_hova(int, int, const float* joint, TMatrix* mat)
{
    forward(joint, mat);
    return 0;
}

MIVO_EXPORT int t6toja_hova(int, int, const TMatrix* t6tran, float* joint, const float*, int)
{
    TMatrix target = *t6tran;
    float j[6];
    inverseKinematicsImpl_arm(target, &j[0], &j[1], &j[2]);
    const float d = j[1] + j[2];
    TMatrix M = {}, Mi = {}, W = {};
    forwardKinematicsImpl_modifyWrist(j[0], j[1], j[2], M);
    mat_inverse(&M, &Mi);
    hova::matmul(&Mi, &target, &W);
    inverseKinematicsImpl_wrist(W, &j[3], &j[4], &j[5]);
    j[3] = j[3] + COEFF_ELBOW_TO_JT3JT4 * d;
    j[4] = j[4] - COEFF_ELBOW_TO_JT3JT4 * d;

    // Out of reach, near the joint-1 axis, behind it, or a wrist beyond the
    // linkage's range: the closed forms still answer, with joints that miss.
    if (!reaches(j, *t6tran))
        return MIVO_E_NOSOLUTION;
    for (int i = 0; i < 6; ++i)
        joint[i] = j[i];
    return 0;
}

MIVO_EXPORT void config_hova(int, int, const float* jatbl, const TArmLink&, int* conf)
{
    float th[6];
    apply_negjnt(jatbl, th);
    // Only bit 1: the upper arm below the horizontal.
    *conf = th[1] < 0.0f ? 1 : 0;
}

}  // extern "C"

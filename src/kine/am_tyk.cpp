// The tyk family (see am_tyk_internal.h). The toolkit works in the column
// convention: n, o, a are the columns of a rotation, and a transform's first
// two ext values travel with it through the products. The geometry is fixed
// here; the reported links are not read. The inverse is a Newton iteration on
// joints 1 to 6 for the flange position and the approach axis (five
// conditions), with joint 7 set in closed form after every step.
//
// The exported functions are thin fronts over the file-local forms below:
// the solvers call those directly, so that they inline instead of going
// through the interposable exported symbols, and one step computes each sine
// and each link transform once. The arithmetic is the same either way.
#include "kine/am_tyk_internal.h"

extern "C" {
MIVO_EXPORT int st_tyk_max = 10;
MIVO_EXPORT int st_tyk_exit = 8;
}

namespace
{

const float TYK_k = 0.70710677f;  // 1/sqrt(2)
const float TYK_base = 204.5f + 175.5f;
const float TYK_link = 220.0f;
const float TYK_flange = 283.0f;
// Acceptance of the approach measure and of the position (mm).
const float TYK_check_accept = 0.003f;
// Below this approach measure the pseudo-inverse is damped, once per call.
const float TYK_check_damp = 1e-4f;
const float TYK_damping = 0.002f;

// ---- toolkit ----------------------------------------------------------------

inline float dot3(const TVector& a, const TVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float dist3(const TVector& a, const TVector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return kmath::guarded_sqrt(x * x + y * y + z * z);
}

inline void null_tyk(TMatrix* aa)
{
    aa->n = TVector{1.0f, 0.0f, 0.0f};
    aa->o = TVector{0.0f, 1.0f, 0.0f};
    aa->a = TVector{0.0f, 0.0f, 1.0f};
    aa->p = TVector{0.0f, 0.0f, 0.0f};
    aa->ext[0] = 0.0f;
    aa->ext[1] = 0.0f;
}

inline void cpyext(const TMatrix& aa, TMatrix* bb)
{
    bb->ext[0] = aa.ext[0];
    bb->ext[1] = aa.ext[1];
}

inline void cpy14(const TMatrix& aa, TMatrix* bb)
{
    bb->n = aa.n;
    bb->o = aa.o;
    bb->a = aa.a;
    bb->p = aa.p;
    cpyext(aa, bb);
}

// matmul: a rebuilt as n x o.
inline void mul_cross(const TMatrix& a, const TMatrix& b, TMatrix* c)
{
    c->n = kvec::rot(a, b.n);
    c->o = kvec::rot(a, b.o);
    c->a = kvec::cross(c->n, c->o);
    const TVector p = kvec::rot(a, b.p);
    c->p = TVector{p.x + a.p.x, p.y + a.p.y, p.z + a.p.z};
    cpyext(b, c);
}

// mat_tyk: all three columns multiplied.
inline void mul_full(const TMatrix& a, const TMatrix& b, TMatrix* c)
{
    c->n = kvec::rot(a, b.n);
    c->o = kvec::rot(a, b.o);
    c->a = kvec::rot(a, b.a);
    const TVector p = kvec::rot(a, b.p);
    c->p = TVector{p.x + a.p.x, p.y + a.p.y, p.z + a.p.z};
    cpyext(b, c);
}

inline void rz_of(float c, float s, TMatrix* a)
{
    null_tyk(a);
    a->n = TVector{c, s, 0.0f};
    a->o = TVector{-s, c, 0.0f};
}

// ---- the link chain ---------------------------------------------------------

// Cosines and sines of joints 1 to 7.
struct Trig {
    float c[7], s[7];
};

inline Trig trig_of(const float* q, int count)
{
    Trig t;
    for (int k = 0; k < count; ++k) {
        t.c[k] = kmath::cos(q[k]);
        t.s[k] = kmath::sin(q[k]);
    }
    return t;
}

inline void rotm_of(float c, float s, float l, TMatrix* m)
{
    null_tyk(m);
    m->n = TVector{c, s * TYK_k, -s * TYK_k};
    m->o = TVector{-s * TYK_k, (1.0f + c) / 2.0f, (1.0f - c) / 2.0f};
    m->a = TVector{s * TYK_k, (1.0f - c) / 2.0f, (1.0f + c) / 2.0f};
    m->p = TVector{l * m->a.x, l * m->a.y, l * m->a.z};
}

inline void rotp_of(float c, float s, float l, TMatrix* m)
{
    null_tyk(m);
    m->n = TVector{c, s * TYK_k, s * TYK_k};
    m->o = TVector{-s * TYK_k, (1.0f + c) / 2.0f, (c - 1.0f) / 2.0f};
    m->a = TVector{-s * TYK_k, (c - 1.0f) / 2.0f, (1.0f + c) / 2.0f};
    m->p = TVector{l * m->a.x, l * m->a.y, l * m->a.z};
}

inline void velm_of(float c, float s, TMatrix* m)
{
    null_tyk(m);
    m->n = TVector{-s, c * TYK_k, -c * TYK_k};
    m->o = TVector{-c * TYK_k, -s / 2.0f, s / 2.0f};
    m->a = TVector{c * TYK_k, s / 2.0f, -s / 2.0f};
}

inline void velp_of(float c, float s, TMatrix* m)
{
    null_tyk(m);
    m->n = TVector{-s, c * TYK_k, c * TYK_k};
    m->o = TVector{-c * TYK_k, -s / 2.0f, -s / 2.0f};
    m->a = TVector{-c * TYK_k, -s / 2.0f, -s / 2.0f};
}

void rot_of(const Trig& t, TMatrix Rot[6])
{
    null_tyk(&Rot[0]);
    Rot[0].n = TVector{t.c[0], t.s[0], 0.0f};
    Rot[0].o = TVector{-t.s[0], t.c[0], 0.0f};
    Rot[0].p = TVector{0.0f, 0.0f, TYK_base};
    rotm_of(t.c[1], t.s[1], TYK_link, &Rot[1]);
    rotp_of(t.c[2], t.s[2], TYK_link, &Rot[2]);
    rotm_of(t.c[3], t.s[3], TYK_link, &Rot[3]);
    rotp_of(t.c[4], t.s[4], TYK_link, &Rot[4]);
    rotm_of(t.c[5], t.s[5], TYK_flange, &Rot[5]);
}

void vel_of(const Trig& t, TMatrix Rv[6])
{
    null_tyk(&Rv[0]);
    Rv[0].n = TVector{-t.s[0], t.c[0], 0.0f};
    Rv[0].o = TVector{-t.c[0], -t.s[0], 0.0f};
    Rv[0].a = TVector{0.0f, 0.0f, 0.0f};
    velm_of(t.c[1], t.s[1], &Rv[1]);
    velp_of(t.c[2], t.s[2], &Rv[2]);
    velm_of(t.c[3], t.s[3], &Rv[3]);
    velp_of(t.c[4], t.s[4], &Rv[4]);
    velm_of(t.c[5], t.s[5], &Rv[5]);
}

// R0[k]: the base to the frame after joint k, k = 1 ... 6.
void frames_of(const TMatrix Rot[6], TMatrix R0[7])
{
    cpy14(Rot[0], &R0[1]);
    for (int k = 1; k <= 5; ++k)
        mul_cross(R0[k], Rot[k], &R0[k + 1]);
}

// The flange: R06 with or without joint 7's roll; ext[0] = q7.
void flange_of(const TMatrix& R06, float q7, const Trig* t7, TMatrix* t7tran)
{
    if (!t7) {
        cpy14(R06, t7tran);
    } else {
        TMatrix rz = {};
        rz_of(t7->c[6], t7->s[6], &rz);
        mul_cross(R06, rz, t7tran);
    }
    t7tran->ext[0] = q7;
}

// The Jacobian at the joints of Rot, Rv and R0. Joint k's column uses the
// chain with its rotation replaced by the derivative: D = R0(k-1) Rv[k-1],
// and the tail F = Tz(own link) Rot[k] ... Rot[5].
void jacobi_of(const TMatrix Rot[6], const TMatrix Rv[6], const TMatrix R0[7], float J[6][6],
               TMatrix* RF0)
{
    TMatrix T[6];
    cpy14(Rot[5], &T[5]);
    for (int k = 4; k >= 1; --k)
        mul_cross(Rot[k], T[k + 1], &T[k]);
    // Only p and a of the tails are used: Tz(l) T as matmul forms it keeps
    // T's n and o, so its a is T.n x T.o (which the products T[1..4] hold
    // already), and moves T's origin by l along z.
    TVector Fp[6], Fa[6];
    Fp[0] = T[1].p;
    Fa[0] = T[1].a;
    for (int k = 1; k <= 4; ++k) {
        const TMatrix& t = T[k + 1];
        Fp[k] = TVector{t.p.x, t.p.y, t.p.z + TYK_link};
        Fa[k] = (k < 4) ? t.a : kvec::cross(t.n, t.o);
    }
    Fp[5] = TVector{0.0f, 0.0f, TYK_flange};
    Fa[5] = TVector{0.0f, 0.0f, 1.0f};

    const TMatrix& R06 = R0[6];
    RF0->n = TVector{R06.n.x, R06.o.x, R06.a.x};
    RF0->o = TVector{R06.n.y, R06.o.y, R06.a.y};
    RF0->a = TVector{R06.n.z, R06.o.z, R06.a.z};

    for (int k = 0; k < 6; ++k) {
        // Only the rotation of D and the a column of D F are used; they are
        // computed as mat_tyk computes them.
        TMatrix D;
        if (k == 0) {
            cpy14(Rv[0], &D);
        } else {
            D.n = kvec::rot(R0[k], Rv[k].n);
            D.o = kvec::rot(R0[k], Rv[k].o);
            D.a = kvec::rot(R0[k], Rv[k].a);
        }
        const TVector dp = kvec::rot(D, Fp[k]);
        J[0][k] = dp.x;
        J[1][k] = dp.y;
        J[2][k] = dp.z;
        // x and y of RF0 D F.a.
        const TVector dfa = kvec::rot(D, Fa[k]);
        const TMatrix& f = *RF0;
        J[3][k] = TYK_flange * (f.n.x * dfa.x + f.o.x * dfa.y + f.a.x * dfa.z);
        J[4][k] = TYK_flange * (f.n.y * dfa.x + f.o.y * dfa.y + f.a.y * dfa.z);
    }
}

// ---- the damped pseudo-inverse -----------------------------------------------

// The cofactors K of the 5x5 matrix M, written out: each 4x4 minor expanded
// along its first row into 3x3 sub-determinants (on rows 1-3 of the minor),
// and those along their first row into 2x2 ones. Each sub-determinant is
// computed once and shared between the minors that contain it.
void cofactors(const float M[5][5], float K[5][5])
{
    const float p23_01 = M[2][0] * M[3][1] - M[2][1] * M[3][0];
    const float p23_02 = M[2][0] * M[3][2] - M[2][2] * M[3][0];
    const float p23_03 = M[2][0] * M[3][3] - M[2][3] * M[3][0];
    const float p23_04 = M[2][0] * M[3][4] - M[2][4] * M[3][0];
    const float p23_12 = M[2][1] * M[3][2] - M[2][2] * M[3][1];
    const float p23_13 = M[2][1] * M[3][3] - M[2][3] * M[3][1];
    const float p23_14 = M[2][1] * M[3][4] - M[2][4] * M[3][1];
    const float p23_23 = M[2][2] * M[3][3] - M[2][3] * M[3][2];
    const float p23_24 = M[2][2] * M[3][4] - M[2][4] * M[3][2];
    const float p23_34 = M[2][3] * M[3][4] - M[2][4] * M[3][3];
    const float p24_01 = M[2][0] * M[4][1] - M[2][1] * M[4][0];
    const float p24_02 = M[2][0] * M[4][2] - M[2][2] * M[4][0];
    const float p24_03 = M[2][0] * M[4][3] - M[2][3] * M[4][0];
    const float p24_04 = M[2][0] * M[4][4] - M[2][4] * M[4][0];
    const float p24_12 = M[2][1] * M[4][2] - M[2][2] * M[4][1];
    const float p24_13 = M[2][1] * M[4][3] - M[2][3] * M[4][1];
    const float p24_14 = M[2][1] * M[4][4] - M[2][4] * M[4][1];
    const float p24_23 = M[2][2] * M[4][3] - M[2][3] * M[4][2];
    const float p24_24 = M[2][2] * M[4][4] - M[2][4] * M[4][2];
    const float p24_34 = M[2][3] * M[4][4] - M[2][4] * M[4][3];
    const float p34_01 = M[3][0] * M[4][1] - M[3][1] * M[4][0];
    const float p34_02 = M[3][0] * M[4][2] - M[3][2] * M[4][0];
    const float p34_03 = M[3][0] * M[4][3] - M[3][3] * M[4][0];
    const float p34_04 = M[3][0] * M[4][4] - M[3][4] * M[4][0];
    const float p34_12 = M[3][1] * M[4][2] - M[3][2] * M[4][1];
    const float p34_13 = M[3][1] * M[4][3] - M[3][3] * M[4][1];
    const float p34_14 = M[3][1] * M[4][4] - M[3][4] * M[4][1];
    const float p34_23 = M[3][2] * M[4][3] - M[3][3] * M[4][2];
    const float p34_24 = M[3][2] * M[4][4] - M[3][4] * M[4][2];
    const float p34_34 = M[3][3] * M[4][4] - M[3][4] * M[4][3];
    const float t123_012 = M[1][0] * p23_12 - M[1][1] * p23_02 + M[1][2] * p23_01;
    const float t123_013 = M[1][0] * p23_13 - M[1][1] * p23_03 + M[1][3] * p23_01;
    const float t123_014 = M[1][0] * p23_14 - M[1][1] * p23_04 + M[1][4] * p23_01;
    const float t123_023 = M[1][0] * p23_23 - M[1][2] * p23_03 + M[1][3] * p23_02;
    const float t123_024 = M[1][0] * p23_24 - M[1][2] * p23_04 + M[1][4] * p23_02;
    const float t123_034 = M[1][0] * p23_34 - M[1][3] * p23_04 + M[1][4] * p23_03;
    const float t123_123 = M[1][1] * p23_23 - M[1][2] * p23_13 + M[1][3] * p23_12;
    const float t123_124 = M[1][1] * p23_24 - M[1][2] * p23_14 + M[1][4] * p23_12;
    const float t123_134 = M[1][1] * p23_34 - M[1][3] * p23_14 + M[1][4] * p23_13;
    const float t123_234 = M[1][2] * p23_34 - M[1][3] * p23_24 + M[1][4] * p23_23;
    const float t124_012 = M[1][0] * p24_12 - M[1][1] * p24_02 + M[1][2] * p24_01;
    const float t124_013 = M[1][0] * p24_13 - M[1][1] * p24_03 + M[1][3] * p24_01;
    const float t124_014 = M[1][0] * p24_14 - M[1][1] * p24_04 + M[1][4] * p24_01;
    const float t124_023 = M[1][0] * p24_23 - M[1][2] * p24_03 + M[1][3] * p24_02;
    const float t124_024 = M[1][0] * p24_24 - M[1][2] * p24_04 + M[1][4] * p24_02;
    const float t124_034 = M[1][0] * p24_34 - M[1][3] * p24_04 + M[1][4] * p24_03;
    const float t124_123 = M[1][1] * p24_23 - M[1][2] * p24_13 + M[1][3] * p24_12;
    const float t124_124 = M[1][1] * p24_24 - M[1][2] * p24_14 + M[1][4] * p24_12;
    const float t124_134 = M[1][1] * p24_34 - M[1][3] * p24_14 + M[1][4] * p24_13;
    const float t124_234 = M[1][2] * p24_34 - M[1][3] * p24_24 + M[1][4] * p24_23;
    const float t134_012 = M[1][0] * p34_12 - M[1][1] * p34_02 + M[1][2] * p34_01;
    const float t134_013 = M[1][0] * p34_13 - M[1][1] * p34_03 + M[1][3] * p34_01;
    const float t134_014 = M[1][0] * p34_14 - M[1][1] * p34_04 + M[1][4] * p34_01;
    const float t134_023 = M[1][0] * p34_23 - M[1][2] * p34_03 + M[1][3] * p34_02;
    const float t134_024 = M[1][0] * p34_24 - M[1][2] * p34_04 + M[1][4] * p34_02;
    const float t134_034 = M[1][0] * p34_34 - M[1][3] * p34_04 + M[1][4] * p34_03;
    const float t134_123 = M[1][1] * p34_23 - M[1][2] * p34_13 + M[1][3] * p34_12;
    const float t134_124 = M[1][1] * p34_24 - M[1][2] * p34_14 + M[1][4] * p34_12;
    const float t134_134 = M[1][1] * p34_34 - M[1][3] * p34_14 + M[1][4] * p34_13;
    const float t134_234 = M[1][2] * p34_34 - M[1][3] * p34_24 + M[1][4] * p34_23;
    const float t234_012 = M[2][0] * p34_12 - M[2][1] * p34_02 + M[2][2] * p34_01;
    const float t234_013 = M[2][0] * p34_13 - M[2][1] * p34_03 + M[2][3] * p34_01;
    const float t234_014 = M[2][0] * p34_14 - M[2][1] * p34_04 + M[2][4] * p34_01;
    const float t234_023 = M[2][0] * p34_23 - M[2][2] * p34_03 + M[2][3] * p34_02;
    const float t234_024 = M[2][0] * p34_24 - M[2][2] * p34_04 + M[2][4] * p34_02;
    const float t234_034 = M[2][0] * p34_34 - M[2][3] * p34_04 + M[2][4] * p34_03;
    const float t234_123 = M[2][1] * p34_23 - M[2][2] * p34_13 + M[2][3] * p34_12;
    const float t234_124 = M[2][1] * p34_24 - M[2][2] * p34_14 + M[2][4] * p34_12;
    const float t234_134 = M[2][1] * p34_34 - M[2][3] * p34_14 + M[2][4] * p34_13;
    const float t234_234 = M[2][2] * p34_34 - M[2][3] * p34_24 + M[2][4] * p34_23;
    K[0][0] = (M[1][1] * t234_234 - M[1][2] * t234_134 + M[1][3] * t234_124 - M[1][4] * t234_123);
    K[0][1] = -(M[1][0] * t234_234 - M[1][2] * t234_034 + M[1][3] * t234_024 - M[1][4] * t234_023);
    K[0][2] = (M[1][0] * t234_134 - M[1][1] * t234_034 + M[1][3] * t234_014 - M[1][4] * t234_013);
    K[0][3] = -(M[1][0] * t234_124 - M[1][1] * t234_024 + M[1][2] * t234_014 - M[1][4] * t234_012);
    K[0][4] = (M[1][0] * t234_123 - M[1][1] * t234_023 + M[1][2] * t234_013 - M[1][3] * t234_012);
    K[1][0] = -(M[0][1] * t234_234 - M[0][2] * t234_134 + M[0][3] * t234_124 - M[0][4] * t234_123);
    K[1][1] = (M[0][0] * t234_234 - M[0][2] * t234_034 + M[0][3] * t234_024 - M[0][4] * t234_023);
    K[1][2] = -(M[0][0] * t234_134 - M[0][1] * t234_034 + M[0][3] * t234_014 - M[0][4] * t234_013);
    K[1][3] = (M[0][0] * t234_124 - M[0][1] * t234_024 + M[0][2] * t234_014 - M[0][4] * t234_012);
    K[1][4] = -(M[0][0] * t234_123 - M[0][1] * t234_023 + M[0][2] * t234_013 - M[0][3] * t234_012);
    K[2][0] = (M[0][1] * t134_234 - M[0][2] * t134_134 + M[0][3] * t134_124 - M[0][4] * t134_123);
    K[2][1] = -(M[0][0] * t134_234 - M[0][2] * t134_034 + M[0][3] * t134_024 - M[0][4] * t134_023);
    K[2][2] = (M[0][0] * t134_134 - M[0][1] * t134_034 + M[0][3] * t134_014 - M[0][4] * t134_013);
    K[2][3] = -(M[0][0] * t134_124 - M[0][1] * t134_024 + M[0][2] * t134_014 - M[0][4] * t134_012);
    K[2][4] = (M[0][0] * t134_123 - M[0][1] * t134_023 + M[0][2] * t134_013 - M[0][3] * t134_012);
    K[3][0] = -(M[0][1] * t124_234 - M[0][2] * t124_134 + M[0][3] * t124_124 - M[0][4] * t124_123);
    K[3][1] = (M[0][0] * t124_234 - M[0][2] * t124_034 + M[0][3] * t124_024 - M[0][4] * t124_023);
    K[3][2] = -(M[0][0] * t124_134 - M[0][1] * t124_034 + M[0][3] * t124_014 - M[0][4] * t124_013);
    K[3][3] = (M[0][0] * t124_124 - M[0][1] * t124_024 + M[0][2] * t124_014 - M[0][4] * t124_012);
    K[3][4] = -(M[0][0] * t124_123 - M[0][1] * t124_023 + M[0][2] * t124_013 - M[0][3] * t124_012);
    K[4][0] = (M[0][1] * t123_234 - M[0][2] * t123_134 + M[0][3] * t123_124 - M[0][4] * t123_123);
    K[4][1] = -(M[0][0] * t123_234 - M[0][2] * t123_034 + M[0][3] * t123_024 - M[0][4] * t123_023);
    K[4][2] = (M[0][0] * t123_134 - M[0][1] * t123_034 + M[0][3] * t123_014 - M[0][4] * t123_013);
    K[4][3] = -(M[0][0] * t123_124 - M[0][1] * t123_024 + M[0][2] * t123_014 - M[0][4] * t123_012);
    K[4][4] = (M[0][0] * t123_123 - M[0][1] * t123_023 + M[0][2] * t123_013 - M[0][3] * t123_012);
}

void pinv_of(const float aa[6][6], float bb[6][6], float dlh, int* ex_point)
{
    // M is symmetric: each sum runs over k in order, so M[j][i] = M[i][j].
    float M[5][5];
    for (int i = 0; i < 5; ++i)
        for (int j = i; j < 5; ++j) {
            const float* a = aa[i];
            const float* b = aa[j];
            float s = 0.0f;
            s += a[0] * b[0];
            s += a[1] * b[1];
            s += a[2] * b[2];
            s += a[3] * b[3];
            s += a[4] * b[4];
            s += a[5] * b[5];
            M[i][j] = s;
            M[j][i] = s;
        }
    if (*ex_point != 0 && kmath::fabs(dlh) < TYK_check_damp) {
        for (int i = 0; i < 5; ++i)
            M[i][i] += TYK_damping;
        *ex_point = 0;
    }
    float K[5][5];
    cofactors(M, K);
    float det = 0.0f;
    for (int k = 0; k < 5; ++k)
        det += M[k][4] * K[k][4];
    // The one singularity rule: a zero determinant gives a zero step.
    if (det == 0.0f)
        det = 1.0f;
    // bb = J5^T adj / det, adj[k][i] = K[i][k].
    for (int j = 0; j < 6; ++j) {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        for (int k = 0; k < 5; ++k) {
            const float x = aa[k][j];
            s0 += x * K[0][k];
            s1 += x * K[1][k];
            s2 += x * K[2][k];
            s3 += x * K[3][k];
            s4 += x * K[4][k];
        }
        bb[j][0] = s0 / det;
        bb[j][1] = s1 / det;
        bb[j][2] = s2 / det;
        bb[j][3] = s3 / det;
        bb[j][4] = s4 / det;
    }
}

}  // namespace

extern "C" {

MIVO_EXPORT void vec_null2(TVector* a)
{
    a->x = 0.0f;
    a->y = 0.0f;
    a->z = 0.0f;
}

MIVO_EXPORT float vec_len(TVector* c)
{
    return kmath::guarded_sqrt(c->x * c->x + c->y * c->y + c->z * c->z);
}

MIVO_EXPORT float vec_dist(TVector* a, const TVector* b)
{
    return dist3(*a, *b);
}

MIVO_EXPORT float dot(TVector* a, TVector* b)
{
    return dot3(*a, *b);
}

MIVO_EXPORT void mat_null_tyk(TMatrix* aa)
{
    null_tyk(aa);
}

MIVO_EXPORT void mat_cpyext(const TMatrix* aa, TMatrix* bb)
{
    cpyext(*aa, bb);
}

MIVO_EXPORT int matmul(TMatrix* a, const TMatrix* b, TMatrix* c)
{
    mul_cross(*a, *b, c);
    return 0;
}

MIVO_EXPORT void mat_tyk(TMatrix* a, TMatrix* b, TMatrix* c)
{
    mul_full(*a, *b, c);
}

MIVO_EXPORT void matxvec(TMatrix* aa, TVector* b, TVector* c)
{
    *c = kvec::rot(*aa, *b);
}

MIVO_EXPORT void mat_rz(float r, TMatrix* a)
{
    rz_of(kmath::cos(r), kmath::sin(r), a);
}

MIVO_EXPORT void rotm(TMatrix* m, float q, float l)
{
    rotm_of(kmath::cos(q), kmath::sin(q), l, m);
}

MIVO_EXPORT void rotp(TMatrix* m, float q, float l)
{
    rotp_of(kmath::cos(q), kmath::sin(q), l, m);
}

MIVO_EXPORT void velm(TMatrix* m, float q)
{
    velm_of(kmath::cos(q), kmath::sin(q), m);
}

MIVO_EXPORT void velp(TMatrix* m, float q)
{
    velp_of(kmath::cos(q), kmath::sin(q), m);
}

MIVO_EXPORT void rot_tyk(int, int, const float* jtang, TMatrix Rot[6])
{
    rot_of(trig_of(jtang, 6), Rot);
}

MIVO_EXPORT void vel_tyk(int, int, float* jtang, TMatrix Rv[6])
{
    vel_of(trig_of(jtang, 6), Rv);
}

MIVO_EXPORT int jatot7_tyk_sub(int, int, const float* jatbl, TMatrix* t7tran, int soltq7)
{
    const Trig t = trig_of(jatbl, soltq7 == -1 ? 6 : 7);
    TMatrix Rot[6] = {}, R0[7] = {};
    rot_of(t, Rot);
    frames_of(Rot, R0);
    flange_of(R0[6], jatbl[6], soltq7 == -1 ? nullptr : &t, t7tran);
    return 0;
}

MIVO_EXPORT int jatot7_tyk(int cont_no, int robot_no, const float* jatbl, TMatrix* t7tran)
{
    jatot7_tyk_sub(cont_no, robot_no, jatbl, t7tran, 0);
    return 0;
}

MIVO_EXPORT void tyk_jacobi(int, int, float* jatbl, float jacobi[6][6], TMatrix* RF0)
{
    const Trig t = trig_of(jatbl, 6);
    TMatrix Rot[6] = {}, Rv[6] = {}, R0[7] = {};
    rot_of(t, Rot);
    vel_of(t, Rv);
    frames_of(Rot, R0);
    jacobi_of(Rot, Rv, R0, jacobi, RF0);
}

MIVO_EXPORT void pseudoInverse56(int, int, float aa[6][6], float bb[6][6], float dlh, int* ex_point)
{
    pinv_of(aa, bb, dlh, ex_point);
}

MIVO_EXPORT int t7toja_tyk_main(int, int, const TMatrix* t7tran, const float* jaold, float* janew,
                                int)
{
    // Without reference joints the start is a bent posture: all zeros is
    // singular and would give a zero step.
    float q[7];
    const float* start = jaold ? jaold : tyk::kNullStart;
    for (int j = 0; j < 7; ++j)
        q[j] = start[j];
    const TVector lambda{TYK_flange * t7tran->a.x, TYK_flange * t7tran->a.y,
                         TYK_flange * t7tran->a.z};
    const TVector& target_p = t7tran->p;

    // The chain at q, kept from one step to the next.
    Trig t = trig_of(q, 7);
    TMatrix Rot[6] = {}, R0[7] = {}, cur = {};
    rot_of(t, Rot);
    frames_of(Rot, R0);
    flange_of(R0[6], q[6], &t, &cur);

    float J[6][6] = {}, B[6][6] = {};
    int damp = -1;
    bool accepted = false;
    for (int i = 0; i < st_tyk_max; ++i) {
        const float dlh = TYK_flange - dot3(lambda, cur.a);
        TMatrix Rv[6], RF0;
        vel_of(t, Rv);
        jacobi_of(Rot, Rv, R0, J, &RF0);
        const TVector lambdaF = kvec::rot(RF0, lambda);
        const float err[5] = {target_p.x - cur.p.x, target_p.y - cur.p.y, target_p.z - cur.p.z,
                              lambdaF.x, lambdaF.y};
        pinv_of(J, B, dlh, &damp);
        for (int j = 0; j < 6; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 5; ++k)
                s += B[j][k] * err[k];
            q[j] = q[j] + s;
        }

        // Joints 1 to 6 moved; joint 7 is the roll that the target asks for.
        t = trig_of(q, 6);
        rot_of(t, Rot);
        frames_of(Rot, R0);
        const TMatrix& R06 = R0[6];
        // X = R06^T t7tran as matmul forms it; only its n is used.
        TMatrix R06t;
        R06t.n = TVector{R06.n.x, R06.o.x, R06.a.x};
        R06t.o = TVector{R06.n.y, R06.o.y, R06.a.y};
        R06t.a = TVector{R06.n.z, R06.o.z, R06.a.z};
        const TVector Xn = kvec::rot(R06t, t7tran->n);
        q[6] = kmath::guarded_atan2(Xn.y, Xn.x);
        t.c[6] = kmath::cos(q[6]);
        t.s[6] = kmath::sin(q[6]);
        flange_of(R06, q[6], &t, &cur);

        // Both the approach axis and the position must agree: either alone
        // lets through results far outside the other's tolerance.
        if (i > st_tyk_exit && TYK_flange - dot3(lambda, cur.a) <= TYK_check_accept &&
            dist3(cur.p, target_p) <= TYK_check_accept) {
            accepted = true;
            break;
        }
    }
    if (!accepted)
        return MIVO_E_NOSOLUTION;
    for (int j = 0; j < 7; ++j)
        janew[j] = q[j];
    if (jaold)
        adjang(&janew[6], &jaold[6]);
    return 0;
}

MIVO_EXPORT int t7toja_tyk(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config)
{
    return t7toja_tyk_main(cont_no, robot_no, mat, old_joint, joint, config);
}
}

namespace tyk
{
MIVO_EXPORT void mat_cpy(TMatrix* aa, TMatrix* bb)
{
    cpy14(*aa, bb);
}
}  // namespace tyk

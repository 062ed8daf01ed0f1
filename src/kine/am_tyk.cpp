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

inline TVector rot_times(const TMatrix& a, const TVector& v)
{
    return TVector{a.n.x * v.x + a.o.x * v.y + a.a.x * v.z, a.n.y * v.x + a.o.y * v.y + a.a.y * v.z,
                   a.n.z * v.x + a.o.z * v.y + a.a.z * v.z};
}

inline float dot3(const TVector& a, const TVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float dist3(const TVector& a, const TVector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return SQRT(x * x + y * y + z * z);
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
    c->n = rot_times(a, b.n);
    c->o = rot_times(a, b.o);
    c->a = TVector{c->n.y * c->o.z - c->n.z * c->o.y, c->n.z * c->o.x - c->n.x * c->o.z,
                   c->n.x * c->o.y - c->n.y * c->o.x};
    const TVector p = rot_times(a, b.p);
    c->p = TVector{p.x + a.p.x, p.y + a.p.y, p.z + a.p.z};
    cpyext(b, c);
}

// mat_tyk: all three columns multiplied.
inline void mul_full(const TMatrix& a, const TMatrix& b, TMatrix* c)
{
    c->n = rot_times(a, b.n);
    c->o = rot_times(a, b.o);
    c->a = rot_times(a, b.a);
    const TVector p = rot_times(a, b.p);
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
    TMatrix T[6] = {};
    cpy14(Rot[5], &T[5]);
    for (int k = 4; k >= 1; --k)
        mul_cross(Rot[k], T[k + 1], &T[k]);
    TMatrix F[6] = {};
    cpy14(T[1], &F[0]);
    TMatrix tz = {};
    null_tyk(&tz);
    tz.p.z = TYK_link;
    for (int k = 1; k <= 4; ++k)
        mul_cross(tz, T[k + 1], &F[k]);
    null_tyk(&F[5]);
    F[5].p.z = TYK_flange;

    const TMatrix& R06 = R0[6];
    RF0->n = TVector{R06.n.x, R06.o.x, R06.a.x};
    RF0->o = TVector{R06.n.y, R06.o.y, R06.a.y};
    RF0->a = TVector{R06.n.z, R06.o.z, R06.a.z};

    for (int k = 0; k < 6; ++k) {
        // Only the rotation of D and the a column of D F are used; they are
        // computed as mat_tyk computes them.
        TMatrix D = {};
        if (k == 0) {
            cpy14(Rv[0], &D);
        } else {
            D.n = rot_times(R0[k], Rv[k].n);
            D.o = rot_times(R0[k], Rv[k].o);
            D.a = rot_times(R0[k], Rv[k].a);
        }
        const TVector dp = rot_times(D, F[k].p);
        J[0][k] = dp.x;
        J[1][k] = dp.y;
        J[2][k] = dp.z;
        const TVector dfa = rot_times(D, F[k].a);
        const TVector da = rot_times(*RF0, dfa);
        J[3][k] = TYK_flange * da.x;
        J[4][k] = TYK_flange * da.y;
    }
}

// ---- the damped pseudo-inverse -----------------------------------------------

// The cofactors K of the 5x5 matrix M: each 4x4 minor expanded along its
// first row into 3x3 sub-determinants, and those along their first row into
// 2x2 ones. The minor without row i keeps the rows tail[i]; its 3x3 parts use
// rows tail[i][1..3] (one of four triples) and their 2x2 parts the last two
// of those (one of three pairs), so each sub-determinant is computed once.
const int kTail[5][4] = {{1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 4}, {0, 1, 2, 3}};
const int kRowTriple[5] = {3, 3, 2, 1, 0};  // tail[i][1..3] as an index into kTriples3
const int kTriples3[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
const int kTriplePair[4] = {0, 1, 2, 2};  // last two rows of kTriples3 in kPairs3
const int kPairs3[3][2] = {{2, 3}, {2, 4}, {3, 4}};
// Column pairs and triples of 0..4, lexicographic.
const int kColPairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                              {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
const int kColTriples[10][3] = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                                {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
// For a column triple: its pairs without the first, second and third entry.
const int kTripleSub[10][3] = {{4, 1, 0}, {5, 2, 0}, {6, 3, 0}, {7, 2, 1}, {8, 3, 1},
                               {9, 3, 2}, {7, 5, 4}, {8, 6, 4}, {9, 6, 5}, {9, 8, 7}};
// For column tail[j]: the triple without its k-th entry, for k = 0..3.
const int kTailSub[5][4] = {{9, 8, 7, 6}, {9, 5, 4, 3}, {8, 5, 2, 1}, {7, 4, 2, 0}, {6, 3, 1, 0}};

void cofactors(const float M[5][5], float K[5][5])
{
    float d2[3][10];
    for (int r = 0; r < 3; ++r) {
        const int a = kPairs3[r][0], b = kPairs3[r][1];
        for (int c = 0; c < 10; ++c) {
            const int x = kColPairs[c][0], y = kColPairs[c][1];
            d2[r][c] = M[a][x] * M[b][y] - M[a][y] * M[b][x];
        }
    }
    float d3[4][10];
    for (int r = 0; r < 4; ++r) {
        const int a = kTriples3[r][0];
        const float* p = d2[kTriplePair[r]];
        for (int c = 0; c < 10; ++c) {
            const int* C = kColTriples[c];
            const int* S = kTripleSub[c];
            d3[r][c] = M[a][C[0]] * p[S[0]] - M[a][C[1]] * p[S[1]] + M[a][C[2]] * p[S[2]];
        }
    }
    for (int i = 0; i < 5; ++i) {
        const int r0 = kTail[i][0];
        const float* t = d3[kRowTriple[i]];
        for (int j = 0; j < 5; ++j) {
            const int* c = kTail[j];
            const int* S = kTailSub[j];
            const float d = M[r0][c[0]] * t[S[0]] - M[r0][c[1]] * t[S[1]] + M[r0][c[2]] * t[S[2]] -
                            M[r0][c[3]] * t[S[3]];
            K[i][j] = ((i + j) % 2 == 0) ? d : -d;
        }
    }
}

void pinv_of(const float aa[6][6], float bb[6][6], float dlh, int* ex_point)
{
    // Every sum runs over k in order; the five sums of a row advance together
    // in registers.
    float M[5][5];
    for (int i = 0; i < 5; ++i) {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        for (int k = 0; k < 6; ++k) {
            const float x = aa[i][k];
            s0 += x * aa[0][k];
            s1 += x * aa[1][k];
            s2 += x * aa[2][k];
            s3 += x * aa[3][k];
            s4 += x * aa[4][k];
        }
        M[i][0] = s0;
        M[i][1] = s1;
        M[i][2] = s2;
        M[i][3] = s3;
        M[i][4] = s4;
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
    return SQRT(c->x * c->x + c->y * c->y + c->z * c->z);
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
    *c = rot_times(*aa, *b);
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
        TMatrix Rv[6] = {}, RF0 = {};
        vel_of(t, Rv);
        jacobi_of(Rot, Rv, R0, J, &RF0);
        const TVector lambdaF = rot_times(RF0, lambda);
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
        TMatrix R06t = {}, X = {};
        null_tyk(&R06t);
        R06t.n = TVector{R06.n.x, R06.o.x, R06.a.x};
        R06t.o = TVector{R06.n.y, R06.o.y, R06.a.y};
        R06t.a = TVector{R06.n.z, R06.o.z, R06.a.z};
        mul_cross(R06t, *t7tran, &X);
        q[6] = ATAN2(X.n.y, X.n.x);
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

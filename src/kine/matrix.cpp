// Vector, transform and pose arithmetic shared by every arm family.
//
// Transforms are held in the column convention (n, o, a are the rotation's
// columns); the xyzoat pose form uses Z-Y-Z Euler angles. The guarded scalar
// functions never fail: out-of-range arguments are clamped, so a solver that
// is fed a slightly inconsistent pose still gets an angle. All values are
// floats; each product writes its result only after reading its operands.
#include <string.h>

#include "kine/matrix_internal.h"

namespace
{

// Applied to a squared length, so vectors shorter than 0.001 are refused; min_vlen, by contrast,
// is compared with a plain length.
const float kNormShort = 1e-6f;  // squared length too short to normalise
const float kUnitLow = 0.99999f;
const float kUnitHigh = 1.00001f;

inline float sq_len(const TVector& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

inline void set(TVector& v, float x, float y, float z)
{
    v.x = x;
    v.y = y;
    v.z = z;
}

// O comes from the direction of a, T from the z parts of o and n, which are sin A sin T and -sin A
// cos T. Both vanish with sin A, hence the second branch: O = 0.3, A = 0, T = 0.2 comes back as O
// = 0.5, T = 0, the same rotation.
void euler_of(const TMatrix& m, float* O, float* A, float* T)
{
    // c is never negative, so A lies in 0..pi, except that ATAN2 gives -pi where c is exactly 0
    // and a.z is negative.
    const float c = SQRT(m.a.x * m.a.x + m.a.y * m.a.y);
    *A = ATAN2(c, m.a.z);
    if (c >= min_vlen) {
        *O = ATAN2(m.a.y, m.a.x);
        *T = ATAN2(m.o.z, -m.n.z);
    } else {
        // A is 0 or pi: only O + T (or O - T) is defined, so it all goes to O.
        *O = ATAN2(-m.o.x, m.o.y);
        *T = 0;
    }
}

void matrix_of(float x, float y, float z, float O, float A, float T, TMatrix* m)
{
    const float sO = kmath::sin(O), cO = kmath::cos(O);
    const float sA = kmath::sin(A), cA = kmath::cos(A);
    const float sT = kmath::sin(T), cT = kmath::cos(T);
    set(m->p, x, y, z);
    set(m->a, cO * sA, sO * sA, cA);
    set(m->o, -cO * cA * sT - sO * cT, -sO * cA * sT + cO * cT, sA * sT);
    // n follows from the other two columns, which keeps the three right-handed. m->ext is not
    // written here; eurtomat copies it itself.
    n_cross(&m->o, &m->a, &m->n);
}

}  // namespace

extern "C" {

MIVO_EXPORT float min_vlen = 1e-6f;

MIVO_EXPORT float ATAN2(float a, float b)
{
    return kmath::guarded_atan2(a, b);
}

MIVO_EXPORT float ACOS(float x)
{
    return kmath::guarded_acos(x);
}

MIVO_EXPORT float ASIN(float x)
{
    return kmath::guarded_asin(x);
}

MIVO_EXPORT float SQRT(float x)
{
    return kmath::guarded_sqrt(x);
}

// Zero counts as positive, so multiplying by the result never wipes out the other factor.
MIVO_EXPORT float fsign(float x)
{
    if (x == 0)
        return 1;
    return x / kmath::fabs(x);
}

MIVO_EXPORT float vec_dot(const TVector* a, const TVector* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

MIVO_EXPORT void vec_sub(const TVector* a, const TVector* b, TVector* c)
{
    set(*c, a->x - b->x, a->y - b->y, a->z - b->z);
}

// c may be a or b, as the three sums are formed before set stores them; n_mat_mul adds into its
// own operand this way.
MIVO_EXPORT void vec_add(const TVector* a, const TVector* b, TVector* c)
{
    set(*c, a->x + b->x, a->y + b->y, a->z + b->z);
}

MIVO_EXPORT int vecnorm(TVector* c)
{
    const float l2 = sq_len(*c);
    if (l2 < kNormShort)
        return MIVO_E_BADMATRIX;
    const float len = kmath::sqrt(l2);
    set(*c, c->x / len, c->y / len, c->z / len);
    return 0;
}

MIVO_EXPORT int n_cross(const TVector* a, const TVector* b, TVector* c)
{
    *c = kvec::cross(*a, *b);
    return vecnorm(c);
}

// The limits apply to the squared length, so the length itself may be off by about 5e-6 only. A
// NaN fails both comparisons and is refused.
MIVO_EXPORT int check_vec_norm(const TVector* c)
{
    const float l2 = sq_len(*c);
    return (l2 > kUnitLow && l2 < kUnitHigh) ? 0 : MIVO_E_BADMATRIX;
}

MIVO_EXPORT void mat_null(TMatrix* m)
{
    set(m->n, 1, 0, 0);
    set(m->o, 0, 1, 0);
    set(m->a, 0, 0, 1);
    set(m->p, 0, 0, 0);
}

MIVO_EXPORT void mat_cpy(const TMatrix* src, TMatrix* dst)
{
    dst->n = src->n;
    dst->o = src->o;
    dst->a = src->a;
    dst->p = src->p;
}

MIVO_EXPORT void mat_transpose(const TMatrix* m, TMatrix* t)
{
    const TMatrix s = *m;
    set(t->n, s.n.x, s.o.x, s.a.x);
    set(t->o, s.n.y, s.o.y, s.a.y);
    set(t->a, s.n.z, s.o.z, s.a.z);
}

MIVO_EXPORT void transpose(const TMatrix* m, TMatrix* t)
{
    mat_transpose(m, t);
}

// The inverse rotation is the transpose, which holds only for unit, perpendicular columns; the new
// position is the old one negated and measured along the old axes. With n = (0, 1, 0), o = (-1, 0,
// 0), a = (0, 0, 1) and p = (1, 0, 0), it becomes (0, 1, 0).
MIVO_EXPORT int mat_inverse(const TMatrix* m, TMatrix* r)
{
    const TMatrix s = *m;
    mat_transpose(&s, r);
    set(r->p, -vec_dot(&s.p, &s.n), -vec_dot(&s.p, &s.o), -vec_dot(&s.p, &s.a));
    return 0;
}

// Only n and o are multiplied out; each is normalised and a is rebuilt as their cross product, so
// column lengths do not drift over a chain of products.
MIVO_EXPORT int n_mat3x3(const TMatrix* a, const TMatrix* b, TMatrix* c)
{
    const TVector n = kvec::rot(*a, b->n);
    const TVector o = kvec::rot(*a, b->o);
    c->n = n;
    if (vecnorm(&c->n) != 0)
        return 0;
    c->o = o;
    if (vecnorm(&c->o) != 0)
        return 0;
    n_cross(&c->n, &c->o, &c->a);
    return 0;
}

MIVO_EXPORT int n_mat_mul(const TMatrix* a, const TMatrix* b, TMatrix* c)
{
    // The translation comes from the operands, not the normalised rotation.
    TVector p = kvec::rot(*a, b->p);
    vec_add(&p, &a->p, &p);
    n_mat3x3(a, b, c);
    c->p = p;
    return 0;
}

// Unlike in n_mat_mul no column is normalised, so length errors of the operands carry over into
// the result.
MIVO_EXPORT int mat_mul(const TMatrix* a, const TMatrix* b, TMatrix* c)
{
    const TVector n = kvec::rot(*a, b->n);
    const TVector o = kvec::rot(*a, b->o);
    TVector p = kvec::rot(*a, b->p);
    vec_add(&p, &a->p, &p);
    c->n = n;
    c->o = o;
    c->a = kvec::cross(n, o);
    c->p = p;
    return 0;
}

MIVO_EXPORT int mat_frame(const TMatrix* a, const TMatrix* b, const TMatrix* c, const TMatrix* d,
                          TMatrix* p)
{
    // The three points are copied before mat_cpy overwrites p, so p may be one of the inputs.
    const TVector pa = a->p, pb = b->p, pc = c->p;
    mat_cpy(d, p);
    vec_sub(&pb, &pa, &p->n);
    if (vecnorm(&p->n) != 0)
        return MIVO_E_BADMATRIX;
    TVector u;
    vec_sub(&pc, &pa, &u);
    if (vecnorm(&u) != 0)
        return MIVO_E_BADMATRIX;
    // Both vectors have unit length, so the length of this product is the sine of the angle at
    // point a; below 0.001 the points count as lying on a line. Points (0, 0, 0), (1, 0, 0) and
    // (0, 1, 0) give a = (0, 0, 1) and then o = (0, 1, 0).
    if (n_cross(&p->n, &u, &p->a) != 0)
        return MIVO_E_BADMATRIX;
    if (n_cross(&p->a, &p->n, &p->o) != 0)
        return MIVO_E_BADMATRIX;
    return 0;
}

MIVO_EXPORT int check_mat_norm(const TMatrix* m)
{
    // Rows are tested as well as columns: with n and o both (1, 0, 0) and a = (0, 0, 1) each
    // column has unit length, but the first row (1, 1, 0) has squared length 2 and is refused.
    TVector v[6] = {m->n, m->o, m->a};
    set(v[3], m->n.x, m->o.x, m->a.x);
    set(v[4], m->n.y, m->o.y, m->a.y);
    set(v[5], m->n.z, m->o.z, m->a.z);
    for (const TVector& c : v) {
        const int st = check_vec_norm(&c);
        if (st != 0)
            return st;
    }
    return 0;
}

MIVO_EXPORT int mat_to_fpxyz(const TMatrix* m, float* xyzoat)
{
    xyzoat[0] = m->p.x;
    xyzoat[1] = m->p.y;
    xyzoat[2] = m->p.z;
    euler_of(*m, &xyzoat[3], &xyzoat[4], &xyzoat[5]);
    return 0;
}

MIVO_EXPORT int fpxyz_to_mat(const float* xyzoat, TMatrix* m)
{
    matrix_of(xyzoat[0], xyzoat[1], xyzoat[2], xyzoat[3], xyzoat[4], xyzoat[5], m);
    return 0;
}

MIVO_EXPORT void mattoeur(const TMatrix* m, TEur* e)
{
    e->P = m->p;
    euler_of(*m, &e->O, &e->A, &e->T);
    memcpy(e->ext, m->ext, sizeof e->ext);
}

MIVO_EXPORT void eurtomat(const TEur* e, TMatrix* m)
{
    if (!m)
        return;
    matrix_of(e->P.x, e->P.y, e->P.z, e->O, e->A, e->T, m);
    memcpy(m->ext, e->ext, sizeof m->ext);
}

MIVO_EXPORT int mat_to_fpmat(const TMatrix* m, float* matrix)
{
    const TVector* cols[4] = {&m->n, &m->o, &m->a, &m->p};
    for (int i = 0; i < 4; ++i) {
        matrix[3 * i] = cols[i]->x;
        matrix[3 * i + 1] = cols[i]->y;
        matrix[3 * i + 2] = cols[i]->z;
    }
    return 0;
}

// m is filled before the check, so after MIVO_E_BADMATRIX it holds the refused values.
MIVO_EXPORT int fpmat_to_mat(const float* matrix, TMatrix* m)
{
    TVector* cols[4] = {&m->n, &m->o, &m->a, &m->p};
    for (int i = 0; i < 4; ++i)
        set(*cols[i], matrix[3 * i], matrix[3 * i + 1], matrix[3 * i + 2]);
    return check_mat_norm(m);
}

MIVO_EXPORT void fpxyz_null(float* xyzoat)
{
    memset(xyzoat, 0, 6 * sizeof(float));
}

MIVO_EXPORT void fpmat_null(float* matrix)
{
    memset(matrix, 0, 12 * sizeof(float));
    matrix[0] = matrix[4] = matrix[8] = 1;
}

MIVO_EXPORT void fpjnt_null(float* joint)
{
    memset(joint, 0, MIVO_MAX_AXIS * sizeof(float));
}

MIVO_EXPORT void fpmat66_null(float* mat66)
{
    memset(mat66, 0, 36 * sizeof(float));
}

MIVO_EXPORT void set_rotx(TMatrix* m, float r)
{
    const float s = kmath::sin(r), c = kmath::cos(r);
    set(m->n, 1, 0, 0);
    set(m->o, 0, c, -s);
    set(m->a, 0, s, c);
}

MIVO_EXPORT void set_roty(TMatrix* m, float r)
{
    const float s = kmath::sin(r), c = kmath::cos(r);
    set(m->n, c, 0, s);
    set(m->o, 0, 1, 0);
    set(m->a, -s, 0, c);
}

// Read as rows, this turns counter-clockwise: for r = pi/2, mat3xvec takes (1, 0, 0) to about (0,
// 1, 0). Used in the column convention, the same matrix would turn the other way.
MIVO_EXPORT void set_rotz(TMatrix* m, float r)
{
    const float s = kmath::sin(r), c = kmath::cos(r);
    set(m->n, c, -s, 0);
    set(m->o, s, c, 0);
    set(m->a, 0, 0, 1);
}

MIVO_EXPORT void mat3x3(const TMatrix* a, const TMatrix* b, TMatrix* c)
{
    // Row i of the product is row i of A times B.
    const TVector ra[3] = {a->n, a->o, a->a};
    // Both operands are copied before the first row is stored, so c may be a or b.
    const TVector rb[3] = {b->n, b->o, b->a};
    TVector* rc[3] = {&c->n, &c->o, &c->a};
    for (int i = 0; i < 3; ++i) {
        const TVector& r = ra[i];
        set(*rc[i], r.x * rb[0].x + r.y * rb[1].x + r.z * rb[2].x,
            r.x * rb[0].y + r.y * rb[1].y + r.z * rb[2].y,
            r.x * rb[0].z + r.y * rb[1].z + r.z * rb[2].z);
    }
}

MIVO_EXPORT void mat3xvec(const TMatrix* a, const TVector* v, TVector* c)
{
    const TVector w = *v;
    set(*c, vec_dot(&a->n, &w), vec_dot(&a->o, &w), vec_dot(&a->a, &w));
}

}  // extern "C"

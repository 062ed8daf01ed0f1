// The tyk family (see am_tyk_internal.h). The toolkit works in the column
// convention: n, o, a are the columns of a rotation, and a transform's first
// two ext values travel with it through the products.
#include "kine/am_tyk_internal.h"

namespace
{

// Rotation of a times v.
TVector rot_times(const TMatrix& a, const TVector& v)
{
    return TVector{a.n.x * v.x + a.o.x * v.y + a.a.x * v.z, a.n.y * v.x + a.o.y * v.y + a.a.y * v.z,
                   a.n.z * v.x + a.o.z * v.y + a.a.z * v.z};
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
    TVector d{a->x - b->x, a->y - b->y, a->z - b->z};
    return vec_len(&d);
}

MIVO_EXPORT float dot(TVector* a, TVector* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

MIVO_EXPORT void mat_null_tyk(TMatrix* aa)
{
    aa->n = TVector{1.0f, 0.0f, 0.0f};
    aa->o = TVector{0.0f, 1.0f, 0.0f};
    aa->a = TVector{0.0f, 0.0f, 1.0f};
    aa->p = TVector{0.0f, 0.0f, 0.0f};
    aa->ext[0] = 0.0f;
    aa->ext[1] = 0.0f;
}

MIVO_EXPORT void mat_cpyext(const TMatrix* aa, TMatrix* bb)
{
    bb->ext[0] = aa->ext[0];
    bb->ext[1] = aa->ext[1];
}

MIVO_EXPORT int matmul(TMatrix* a, const TMatrix* b, TMatrix* c)
{
    c->n = rot_times(*a, b->n);
    c->o = rot_times(*a, b->o);
    c->a = TVector{c->n.y * c->o.z - c->n.z * c->o.y, c->n.z * c->o.x - c->n.x * c->o.z,
                   c->n.x * c->o.y - c->n.y * c->o.x};
    const TVector p = rot_times(*a, b->p);
    c->p = TVector{p.x + a->p.x, p.y + a->p.y, p.z + a->p.z};
    mat_cpyext(b, c);
    return 0;
}

MIVO_EXPORT void mat_tyk(TMatrix* a, TMatrix* b, TMatrix* c)
{
    c->n = rot_times(*a, b->n);
    c->o = rot_times(*a, b->o);
    c->a = rot_times(*a, b->a);
    const TVector p = rot_times(*a, b->p);
    c->p = TVector{p.x + a->p.x, p.y + a->p.y, p.z + a->p.z};
    mat_cpyext(b, c);
}

MIVO_EXPORT void matxvec(TMatrix* aa, TVector* b, TVector* c)
{
    *c = rot_times(*aa, *b);
}

MIVO_EXPORT void mat_rz(float r, TMatrix* a)
{
    mat_null_tyk(a);
    const float c = kmath::cos(r), s = kmath::sin(r);
    a->n = TVector{c, s, 0.0f};
    a->o = TVector{-s, c, 0.0f};
}
}

namespace tyk
{
MIVO_EXPORT void mat_cpy(TMatrix* aa, TMatrix* bb)
{
    bb->n = aa->n;
    bb->o = aa->o;
    bb->a = aa->a;
    bb->p = aa->p;
    mat_cpyext(aa, bb);
}
}  // namespace tyk

// The tyk family: a seven-axis arm of fixed geometry whose joints 2 to 6 turn
// about axes tilted by 45 degrees. What the robot table binds, and the
// module's small transform toolkit (column convention, carrying ext[0..1]
// along), which the ibe family also uses for its matmul.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {

// Toolkit. Outputs must not alias inputs.
MIVO_EXPORT void vec_null2(TVector* a);
MIVO_EXPORT float vec_len(TVector* c);
MIVO_EXPORT float vec_dist(TVector* a, const TVector* b);
MIVO_EXPORT float dot(TVector* a, TVector* b);
// The identity with ext[0] = ext[1] = 0; ext[2..11] untouched.
MIVO_EXPORT void mat_null_tyk(TMatrix* aa);
// bb.ext[0..1] = aa.ext[0..1].
MIVO_EXPORT void mat_cpyext(const TMatrix* aa, TMatrix* bb);
// c = a * b with c.a rebuilt as c.n x c.o (not normalised), ext[0..1] from b;
// returns 0.
MIVO_EXPORT int matmul(TMatrix* a, const TMatrix* b, TMatrix* c);
// c = a * b with all three columns multiplied, ext[0..1] from b.
MIVO_EXPORT void mat_tyk(TMatrix* a, TMatrix* b, TMatrix* c);
// c = rotation of aa times b.
MIVO_EXPORT void matxvec(TMatrix* aa, TVector* b, TVector* c);
// Rz(r) with mat_null_tyk's ext rule.
MIVO_EXPORT void mat_rz(float r, TMatrix* a);
}

namespace tyk
{
// n, o, a, p and ext[0..1] (14 floats); the arithmetic's mat_cpy copies 12.
MIVO_EXPORT void mat_cpy(TMatrix* aa, TMatrix* bb);
}  // namespace tyk

// What the arithmetic module offers the kinematics: the guarded scalar
// functions, vector and transform operations in the column convention, the
// pose forms, and the few row-convention helpers of the seven-axis arms.
//
// Every quantity is a float; the kmath wrappers apply the double-precision
// library functions and round back, so results do not depend on which
// single-precision maths a platform happens to provide.
#pragma once

#include <math.h>

#include "mivo.h"

// The angle constants as floats, not M_PI: thresholds compare against these.
#define MAT_PI 3.14159274f
#define MAT_PI_2 1.57079637f
#define MAT_2PI 6.28318548f

namespace kmath
{
inline float sin(float x)
{
    return static_cast<float>(::sin(static_cast<double>(x)));
}
inline float cos(float x)
{
    return static_cast<float>(::cos(static_cast<double>(x)));
}
inline float atan(float x)
{
    return static_cast<float>(::atan(static_cast<double>(x)));
}
// The plain library function; solvers use the guarded ATAN2 unless told otherwise.
inline float atan2(float y, float x)
{
    return static_cast<float>(::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float acos(float x)
{
    return static_cast<float>(::acos(static_cast<double>(x)));
}
inline float asin(float x)
{
    return static_cast<float>(::asin(static_cast<double>(x)));
}
inline float sqrt(float x)
{
    return static_cast<float>(::sqrt(static_cast<double>(x)));
}
inline float pow(float x, float y)
{
    return static_cast<float>(::pow(static_cast<double>(x), static_cast<double>(y)));
}
inline float fabs(float x)
{
    return x < 0 ? -x : x;
}
}  // namespace kmath

extern "C" {

// Below this length of the approach axis's xy part the Euler extraction
// takes its degenerate branch (A is 0 or pi).
extern MIVO_EXPORT float min_vlen;

MIVO_EXPORT float ATAN2(float a, float b);
MIVO_EXPORT float ACOS(float x);
MIVO_EXPORT float ASIN(float x);
MIVO_EXPORT float SQRT(float x);
MIVO_EXPORT float fsign(float x);

MIVO_EXPORT float vec_dot(const TVector* a, const TVector* b);
MIVO_EXPORT void vec_sub(const TVector* a, const TVector* b, TVector* c);
MIVO_EXPORT void vec_add(const TVector* a, const TVector* b, TVector* c);
// MIVO_E_BADMATRIX, c unchanged, when the squared length is below 1e-6.
MIVO_EXPORT int vecnorm(TVector* c);
// c = a x b normalised; on failure c holds the unnormalised product.
MIVO_EXPORT int n_cross(const TVector* a, const TVector* b, TVector* c);
MIVO_EXPORT int check_vec_norm(const TVector* c);

// Column convention. Outputs must not alias inputs. Only n, o, a, p are
// written unless a function says otherwise.
MIVO_EXPORT void mat_null(TMatrix* m);
MIVO_EXPORT void mat_cpy(const TMatrix* src, TMatrix* dst);
MIVO_EXPORT void mat_transpose(const TMatrix* m, TMatrix* t);
MIVO_EXPORT void transpose(const TMatrix* m, TMatrix* t);
MIVO_EXPORT int mat_inverse(const TMatrix* m, TMatrix* r);
MIVO_EXPORT int n_mat_mul(const TMatrix* a, const TMatrix* b, TMatrix* c);
MIVO_EXPORT int n_mat3x3(const TMatrix* a, const TMatrix* b, TMatrix* c);
MIVO_EXPORT int mat_mul(const TMatrix* a, const TMatrix* b, TMatrix* c);
MIVO_EXPORT int mat_frame(const TMatrix* a, const TMatrix* b, const TMatrix* c, const TMatrix* d,
                          TMatrix* p);
MIVO_EXPORT int check_mat_norm(const TMatrix* m);

// Pose forms: xyzoat is x, y, z, O, A, T; the flat matrix is n, o, a, p.
MIVO_EXPORT int mat_to_fpxyz(const TMatrix* m, float* xyzoat);
MIVO_EXPORT int fpxyz_to_mat(const float* xyzoat, TMatrix* m);
MIVO_EXPORT void mattoeur(const TMatrix* m, TEur* e);
MIVO_EXPORT void eurtomat(const TEur* e, TMatrix* m);
MIVO_EXPORT int mat_to_fpmat(const TMatrix* m, float* matrix);
MIVO_EXPORT int fpmat_to_mat(const float* matrix, TMatrix* m);
MIVO_EXPORT void fpxyz_null(float* xyzoat);
MIVO_EXPORT void fpmat_null(float* matrix);
MIVO_EXPORT void fpjnt_null(float* joint);
MIVO_EXPORT void fpmat66_null(float* mat66);

// Row convention: n, o, a read as the rows of a 3x3 rotation; p and ext
// untouched. Only the seven-axis lumo family uses these.
MIVO_EXPORT void set_rotx(TMatrix* m, float r);
MIVO_EXPORT void set_roty(TMatrix* m, float r);
MIVO_EXPORT void set_rotz(TMatrix* m, float r);
MIVO_EXPORT void mat3x3(const TMatrix* a, const TMatrix* b, TMatrix* c);
MIVO_EXPORT void mat3xvec(const TMatrix* a, const TVector* v, TVector* c);
}

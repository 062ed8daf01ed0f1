// What the arithmetic module offers the kinematics: the guarded scalar
// functions, vector and transform operations in the column convention, the
// pose forms, and the few row-convention helpers of the seven-axis arms.
//
// Every quantity is a float; the kmath wrappers apply the double-precision
// library functions and round back, so results do not depend on which
// single-precision maths a platform happens to provide.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "kine/kmath_atan_internal.h"
#include "mivo.h"

// The angle constants as floats, not M_PI: thresholds compare against these.
#define MAT_PI 3.14159274f
#define MAT_PI_2 1.57079637f
#define MAT_2PI 6.28318548f

namespace kmath
{
// sin and cos of a float give exactly the float that the double library
// function rounds to, in less time: a double polynomial whose error is far
// below the gap between floats decides the result, and only where it lies
// too close to the midpoint of two floats to tell (a few arguments in ten
// million) does the library function decide. Where both of one angle are
// wanted, sincos shares the reduction and the polynomials between them.
namespace fast
{
// Each polynomial result is within this fraction of itself of the true value
// (a few units in the last place of a double), and so of the library's.
constexpr double kErr = 0x1p-47;

// The float that every value within kErr of y rounds to, if there is one.
inline bool round_sure(double y, float* f)
{
    const double e = (y < 0 ? -y : y) * kErr;
    *f = static_cast<float>(y);
    return static_cast<float>(y - e) == static_cast<float>(y + e);
}

// x = q * pi/2 + r with |r| <= pi/4 (and a rounding), for |x| below 2^16.
// pi/2 in three parts, the first two of 33 bits, so that q times them is
// exact and their sum reaches far beyond a double.
inline double reduce(float x, int* q)
{
    const double d = x;
    const double shift = 0x1.8p52;  // adding it rounds to an integer
    const double k = (d * 0x1.45f306dc9c883p-1 + shift) - shift;
    *q = static_cast<int>(k);
    return ((d - k * 0x1.921fb54400000p+0) - k * 0x1.0b4611a600000p-34) - k * 0x1.3198a2e037073p-69;
}

// Taylor series on |r| <= pi/4, far enough that the terms left out stay well
// inside kErr (the first one left out is at most 2^-49 of the result). The
// series in z = r^2 is summed in pairs of terms (z^2 and z^4 apart), so
// that its steps can run side by side instead of one after another.
inline double sin_r(double r)
{
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double a0 = 1.0 / 6 - z * (1.0 / 120);
    const double a1 = 1.0 / 5040 - z * (1.0 / 362880);
    const double a2 = 1.0 / 39916800 - z * (1.0 / 6227020800);  // 11!, 13!
    const double a3 = 1.0 / 1307674368000;                      // 15!
    return r - r * z * ((a0 + z2 * a1) + z4 * (a2 + z2 * a3));
}

inline double cos_r(double r)
{
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double a0 = 0.5 - z * (1.0 / 24);
    const double a1 = 1.0 / 720 - z * (1.0 / 40320);
    const double a2 = 1.0 / 3628800 - z * (1.0 / 479001600);  // 10!, 12!
    const double a3 = 1.0 / 87178291200;                      // 14!
    return 1.0 - z * ((a0 + z2 * a1) + z4 * (a2 + z2 * a3));
}

// atan(t) for |t| below 1/128, to far below a unit in the last place of a
// double (the first term left out is t^9 / 9).
inline double atan_r(double t)
{
    const double z = t * t;
    return t - t * z * ((1.0 / 3 - z * (1.0 / 5)) + (z * z) * (1.0 / 7));
}

// -y when neg is not zero, through the sign bit alone.
inline double negate_if(double y, int neg)
{
    uint64_t b;
    memcpy(&b, &y, sizeof b);
    b ^= static_cast<uint64_t>(neg != 0) << 63;
    memcpy(&y, &b, sizeof y);
    return y;
}

// atan of x through the table's centre c nearest |x|: atan(c) plus the atan of
// (|x| - c) / (1 + |x| c), which is below 1/128. Both |x| - c and |x| c are
// exact (c has six significant bits), so only the quotient, the table
// and the sums round. False outside the table's range and for a NaN.
inline bool atan_table(float x, double* y)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    const int neg = static_cast<int>(bits >> 31);
    bits &= 0x7fffffffu;
    float ax;
    memcpy(&ax, &bits, sizeof ax);
    const int e = static_cast<int>(bits >> 23) - 127;
    const double a = ax;
    if (e < kAtanMinExp) {
        *y = negate_if(atan_r(a), neg);  // below 2^-6 the series alone is close enough
        return true;
    }
    if (e > kAtanMaxExp)
        return false;
    const int m = static_cast<int>((bits >> 18) & 31);
    const uint64_t cbits =
        (static_cast<uint64_t>(e + 1023) << 52) | (static_cast<uint64_t>(2 * m + 1) << 46);
    double c;
    memcpy(&c, &cbits, sizeof c);
    *y = negate_if(kAtanTable[(e - kAtanMinExp) * kAtanSteps + m] + atan_r((a - c) / (1.0 + a * c)),
                   neg);
    return true;
}

inline bool in_range(float x)
{
    return x > -65536.0f && x < 65536.0f;  // false for a NaN
}

}  // namespace fast

// sin and cos of one angle with one reduction and one pair of polynomials;
// the single functions below are this one, as the compiler does not merge
// two calls by itself.
inline void sincos(float x, float* sin_x, float* cos_x)
{
    const double d = x;
    if (!fast::in_range(x) || x == 0) {
        // The library keeps the sign of a zero.
        *sin_x = static_cast<float>(::sin(d));
        *cos_x = static_cast<float>(::cos(d));
        return;
    }
    int q;
    const double r = fast::reduce(x, &q);
    const double s = fast::sin_r(r), c = fast::cos_r(r);
    // The quadrant picks and signs without a branch: it is as good as random.
    const double sc[2] = {s, c};
    const double ys = fast::negate_if(sc[q & 1], q & 2);
    const double yc = fast::negate_if(sc[(q & 1) ^ 1], (q + 1) & 2);
    if (!fast::round_sure(ys, sin_x))
        *sin_x = static_cast<float>(::sin(d));
    if (!fast::round_sure(yc, cos_x))
        *cos_x = static_cast<float>(::cos(d));
}
inline float sin(float x)
{
    float s, c;
    sincos(x, &s, &c);
    return s;
}
inline float cos(float x)
{
    float s, c;
    sincos(x, &s, &c);
    return c;
}
// Decided as sin and cos are: the library function only where the series'
// result lies too close to the midpoint of two floats.
inline float atan(float x)
{
    double y;
    if (x != 0 && fast::atan_table(x, &y)) {
        float f;
        if (fast::round_sure(y, &f))
            return f;
    }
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

// What the arithmetic module offers the kinematics: the guarded scalar
// functions, vector and transform operations in the column convention, the
// pose forms, and the few row-convention helpers of the seven-axis arms.
//
// Every quantity is a float; each kmath wrapper gives the float that the
// double-precision library function rounds to (some reach it faster), so
// results do not depend on which single-precision maths a platform happens
// to provide.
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
    // The two small parts are summed on their own, beside the first step.
    return (d - k * 0x1.921fb54400000p+0) - (k * 0x1.0b4611a600000p-34 + k * 0x1.3198a2e037073p-69);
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

// atan(t) for |t| below 2^-6, to far below a unit in the last place of a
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

// atan of x through c, x rounded to six significant bits: atan(c) from the
// table plus the atan of (x - c) / (1 + x c), which is below 1/128. c comes
// by arithmetic (a split of x) and carries x's sign, so that the quotient,
// the longest step, does not wait for the table's index or a sign. Both
// x - c and x c are exact, so only the quotient, the table and the sums
// round. False outside the table's range and for a NaN.
inline bool atan_table(float x, double* y)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>((bits >> 23) & 0xffu) - 127;
    const double a = x;
    if (e < kAtanMinExp) {
        *y = atan_r(a);  // below 2^-6 the series alone is close enough
        return true;
    }
    if (e > kAtanMaxExp)
        return false;
    const double g = a * (0x1p47 + 1);
    const double c = g - (g - a);
    uint64_t cbits;
    memcpy(&cbits, &c, sizeof cbits);
    const int at = static_cast<int>((cbits >> 47) & 0xffffu) - ((1023 + kAtanMinExp) << 5);
    // |t| <= 1/128 where atan(c) is near pi/4, and far less where it is not,
    // so t^7 / 7 stays below 2^-51 of the result and is left out; t joins
    // atan(c) while the rest of the series is formed.
    const double t = (a - c) / (1.0 + a * c);
    const double z = t * t;
    *y = (negate_if(kAtanTable[at], static_cast<int>(cbits >> 63)) + t) -
         t * z * (1.0 / 3 - z * (1.0 / 5));
    return true;
}

// Per quadrant: sin x = s w0 + c w1, cos x = s w2 + c w3, for the sine s
// and cosine c of the reduced angle.
inline constexpr double kQuadrant[4][4] = {
    {1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};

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
    // The quadrant picks and signs by products with 0 and +-1, which are
    // exact (neither s nor c is zero here): no branch, since the quadrant is
    // as good as random, and no trip through memory or integer registers.
    const double* w = fast::kQuadrant[q & 3];
    const double ys = s * w[0] + c * w[1];
    const double yc = s * w[2] + c * w[3];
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
// The float square root is the double one rounded: both round correctly,
// and a double holds more than twice a float's digits.
inline float sqrt(float x)
{
    return ::sqrtf(x);
}
inline float pow(float x, float y)
{
    return static_cast<float>(::pow(static_cast<double>(x), static_cast<double>(y)));
}
inline float fabs(float x)
{
    return x < 0 ? -x : x;
}
// The guarded forms behind ATAN2, ACOS and SQRT, inline so that a solver's
// chain of them is scheduled as one.
inline float guarded_sqrt(float x)
{
    // Also 0 for a NaN, which fails the comparison.
    return x > 0 ? sqrt(x) : 0.0f;
}
inline float guarded_atan2(float a, float b)
{
    if (b == 0) {
        if (a > 0)
            return MAT_PI_2;
        if (a < 0)
            return -MAT_PI_2;
        return 0;
    }
    if (a == 0)
        return b > 0 ? 0.0f : -MAT_PI;
    const float t = atan(a / b);
    // The half turn for b < 0 takes a's sign (a is not zero here); otherwise
    // -0 is added, which leaves every t as it is. Chosen through the bits,
    // since the signs of a pose's components are as good as random.
    uint32_t ab, bb, pi;
    memcpy(&ab, &a, sizeof ab);
    memcpy(&bb, &b, sizeof bb);
    const float pi_f = MAT_PI;
    memcpy(&pi, &pi_f, sizeof pi);
    const uint32_t b_neg = 0 - (bb >> 31 & ~static_cast<uint32_t>(b != b));
    const uint32_t turn_bits = ((pi | (ab & 0x80000000u)) & b_neg) | (0x80000000u & ~b_neg);
    float turn;
    memcpy(&turn, &turn_bits, sizeof turn);
    return t + turn;
}
inline float guarded_acos(float x)
{
    if (x >= 1)
        return 0;
    if (x <= -1)
        return MAT_PI;
    if (x == 0)
        return MAT_PI_2;
    return guarded_atan2(guarded_sqrt(1 - x * x), x);
}
inline float guarded_asin(float x)
{
    if (x >= 1)
        return MAT_PI_2;
    if (x <= -1)
        return -MAT_PI_2;
    if (x == 0)
        return 0;
    return guarded_atan2(x, guarded_sqrt(1 - x * x));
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

// Vector arithmetic in the column convention, inline for the solvers' inner
// loops: the rotation of m times v, and the plain cross product.
namespace kvec
{
inline TVector rot(const TMatrix& m, const TVector& v)
{
    return TVector{m.n.x * v.x + m.o.x * v.y + m.a.x * v.z, m.n.y * v.x + m.o.y * v.y + m.a.y * v.z,
                   m.n.z * v.x + m.o.z * v.y + m.a.z * v.z};
}
inline TVector cross(const TVector& a, const TVector& b)
{
    return TVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace kvec

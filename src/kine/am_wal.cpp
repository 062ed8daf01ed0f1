// The wal family: the zeb arm without the forearm offset and without l0,
// and the library's only Jacobians. Both Jacobians work on the internal
// angles (joints 1, 3 and 5 negated) and carry the map into the matrix: the
// Jacobian's columns and the inverse's rows of those joints are negated.
// Lengths are metres there; the tool vector runs from the wrist centre to
// the tool tip in base axes.
#include <string.h>

#include "kine/am_articulated_internal.h"
#include "kine/am_wal_internal.h"

namespace
{

const articulated::TParams kWal = [] {
    articulated::TParams p;
    p.forearm = articulated::kForearmNone;
    p.singular_wrap6 = false;  // joint 6 takes the rest unwrapped
    return p;
}();

// Below this (metres, or |sin theta5|) the inverse Jacobian is singular.
const float kWalSingular = 1e-5f;

struct TV3 {
    float x, y, z;
};

TV3 cross(const TV3& a, const TV3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

TV3 add(const TV3& a, float k, const TV3& b)
{
    return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}

// The joint axes in base axes and, for joints 1 to 3, the vectors from a
// point of the axis to the wrist centre (metres).
struct TAxes {
    TV3 w[6];
    TV3 r[3];
    float s3, s5, s23, S2;
};

void axes_of(const TArmLink& l, const float* joint, TAxes* ax)
{
    float th[6];
    kfam::negate135(joint, th);
    const float S1 = kmath::sin(th[0]), C1 = kmath::cos(th[0]);
    const float S2 = kmath::sin(th[1]), C2 = kmath::cos(th[1]);
    const float S4 = kmath::sin(th[3]), C4 = kmath::cos(th[3]);
    const float S5 = kmath::sin(th[4]), C5 = kmath::cos(th[4]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float g1 = 0.001f * l.l1, g2 = 0.001f * l.l2, g4 = 0.001f * l.l4;

    ax->w[0] = {0.0f, 0.0f, 1.0f};
    ax->w[1] = {-C1, -S1, 0.0f};
    ax->w[2] = ax->w[1];
    ax->w[3] = {-S1 * s23, C1 * s23, c23};
    ax->w[4] = {S4 * S1 * c23 - C4 * C1, -C4 * S1 - S4 * C1 * c23, S4 * s23};
    ax->w[5] = {S5 * (-C4 * S1 * c23 - S4 * C1) - C5 * S1 * s23,
                S5 * (C4 * C1 * c23 - S4 * S1) + C5 * C1 * s23, C5 * c23 - S5 * C4 * s23};

    const TV3 zero = {0.0f, 0.0f, 0.0f};
    ax->r[2] = add(zero, g4, TV3{-S1 * s23, C1 * s23, c23});
    ax->r[1] = add(ax->r[2], g2, TV3{-S1 * S2, C1 * S2, C2});
    ax->r[0] = add(ax->r[1], g1, TV3{-S1, C1, 0.0f});
    ax->s3 = kmath::sin(th[2]);
    ax->s5 = S5;
    ax->s23 = s23;
    ax->S2 = S2;
}

// The inverse of the 3x3 matrix of columns c0, c1, c2, as rows; false when
// its determinant is zero or not finite.
bool inverse3(const TV3& c0, const TV3& c1, const TV3& c2, float inv[3][3])
{
    const TV3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
    const float det = c0.x * r0.x + c0.y * r0.y + c0.z * r0.z;
    if (!(det != 0.0f) || !(kmath::fabs(det) < 3.0e38f))
        return false;
    const TV3 rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        inv[i][0] = rows[i].x / det;
        inv[i][1] = rows[i].y / det;
        inv[i][2] = rows[i].z / det;
    }
    return true;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_wal(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_wal(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return articulated::front_forward(kWal, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT void config_wal(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = articulated::config_word(link, articulated::elbow_of(kWal, link), jatbl);
}

MIVO_EXPORT int t6toja_wal(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return articulated::front_inverse_old_word(kWal, cont_no, robot_no, mat, joint, old_joint);
}

MIVO_EXPORT int jacobi_wal(int cont_no, int robot_no, const float* joint, const TVector* vec,
                           float* mat66)
{
    memset(mat66, 0, 36 * sizeof(float));
    TAxes ax;
    axes_of(kfam::arm_of(cont_no, robot_no).link, joint, &ax);
    const TV3 v = {vec->x, vec->y, vec->z};
    for (int k = 0; k < 6; ++k) {
        const TV3& w = ax.w[k];
        // From a point of the axis to the tool tip; the wrist axes meet at
        // the wrist centre.
        const TV3 r = k < 3 ? add(v, 1.0f, ax.r[k]) : v;
        const TV3 lin = cross(w, r);
        const float sign = (k % 2 == 0) ? -1.0f : 1.0f;
        const float col[6] = {lin.x, lin.y, lin.z, w.x, w.y, w.z};
        for (int i = 0; i < 6; ++i)
            mat66[i * 6 + k] = sign * col[i];
    }
    return 0;
}

MIVO_EXPORT int ja_inv_wal(int cont_no, int robot_no, const float* joint, const TVector* vec,
                           float* mat66)
{
    memset(mat66, 0, 36 * sizeof(float));
    // Joint 6 does not enter the inverse, but one that is not a number is
    // no arm pose to invert at.
    if (!kfam::all_finite(joint, 6))
        return MIVO_E_SINGULAR;
    const TArmLink& l = kfam::arm_of(cont_no, robot_no).link;
    TAxes ax;
    axes_of(l, joint, &ax);
    const float g1 = 0.001f * l.l1, g2 = 0.001f * l.l2, g4 = 0.001f * l.l4;
    const float d1 = -(g1 + g2 * ax.S2 + g4 * ax.s23);
    const float d2 = -g2 * g4 * ax.s3;
    if (kmath::fabs(d1) < kWalSingular || kmath::fabs(d2) < kWalSingular ||
        kmath::fabs(ax.s5) < kWalSingular)
        return MIVO_E_SINGULAR;

    // The wrist partition: the wrist centre's velocity moves joints 1 to 3
    // alone, and the wrist takes the rest of the angular velocity.
    float ai[3][3], bi[3][3];
    const TV3 a0 = cross(ax.w[0], ax.r[0]), a1 = cross(ax.w[1], ax.r[1]),
              a2 = cross(ax.w[2], ax.r[2]);
    if (!inverse3(a0, a1, a2, ai) || !inverse3(ax.w[3], ax.w[4], ax.w[5], bi))
        return MIVO_E_SINGULAR;

    const TV3 v = {vec->x, vec->y, vec->z};
    // [v]x: the cross-product matrix, row by row.
    const float vx[3][3] = {{0.0f, -v.z, v.y}, {v.z, 0.0f, -v.x}, {-v.y, v.x, 0.0f}};
    // Wa: the axes of joints 1 to 3 as columns.
    float wa[3][3];
    for (int i = 0; i < 3; ++i) {
        const TV3& w = ax.w[i];
        wa[0][i] = w.x;
        wa[1][i] = w.y;
        wa[2][i] = w.z;
    }
    float top[3][6];  // joints 1 to 3: [Ai, Ai [v]x]
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += ai[i][k] * vx[k][j];
            top[i][j] = ai[i][j];
            top[i][j + 3] = s;
        }
    float bwa[3][3];  // Wb^-1 Wa
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += bi[i][k] * wa[k][j];
            bwa[i][j] = s;
        }
    float rows[6][6];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 6; ++j) {
            rows[i][j] = top[i][j];
            // joints 4 to 6: [0, Wb^-1] - Wb^-1 Wa [top]
            float s = j >= 3 ? bi[i][j - 3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                s -= bwa[i][k] * top[k][j];
            rows[i + 3][j] = s;
        }
    // A tool position or joint that is not a number (or products beyond the
    // float range) leaves no usable inverse, as a singular arm does.
    if (!kfam::all_finite(&rows[0][0], 36))
        return MIVO_E_SINGULAR;
    for (int j = 0; j < 6; ++j) {
        const float sign = (j % 2 == 0) ? -1.0f : 1.0f;
        for (int i = 0; i < 6; ++i)
            mat66[j * 6 + i] = sign * rows[j][i];
    }
    return 0;
}

}  // extern "C"

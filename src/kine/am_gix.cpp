// The gix family: a four-axis SCARA arm. Joints 1 and 2 swing the arms l1
// and l3 in the horizontal plane, joint 3 is the vertical travel (mm) and
// joint 4 turns the tool, which always points straight down, about the
// vertical. A few models carry small offsets of the base and of the tool
// point's height. The caller's joints are the internal ones (no sign map).
#include <string.h>

#include "kine/am_family_internal.h"
#include "kine/am_gix_internal.h"

// Product data: a product's own model identifiers replace these. Each begins
// with a gix row prefix, so that a robot reporting it binds to this family.
extern "C" {
extern MIVO_EXPORT const char* const kGixOffsetModels[4] = {"GIX001OFS1", "GIX002OFS2",
                                                            "GIX003OFS3", "GIX004OFS4"};
}

namespace
{

// The elbow cosine at or beyond 1 minus this is out of reach.
constexpr float GIX_check_out_of = 1e-6f;
// 0.1 degree; the tool-down test of this family is exact instead.
[[maybe_unused]] constexpr float GIX_check_euA = 1.745329e-3f;

// Per offset model, metres: the base shift along y, the height of the arm
// and the tool point's drop below it.
struct TOffsets {
    float lv_y, lv_z, lh_z;
};
constexpr TOffsets kOffsets[4] = {
    {0.0261f, 0.1765f, 0.0305f},
    {0.0265f, 0.2065f, 0.0280f},
    {0.0256f, 0.2125f, 0.0250f},
    {0.0388f, 0.2580f, -0.0182f},
};

// The base shift along y and the height of the tool point at joint 3 = 0, mm.
struct TBase {
    float y, z;
};

// Whether the first len characters of name hold id anywhere.
bool contains(const char* name, size_t len, const char* id)
{
    const size_t n = strlen(id);
    for (size_t i = 0; i + n <= len; ++i) {
        if (memcmp(name + i, id, n) == 0)
            return true;
    }
    return false;
}

TBase base_of(const TMatArmData& arm)
{
    float lv[3], lh[3];
    get_armp_gix(arm.name, lv, lh);
    return TBase{1000.0f * lv[1], 1000.0f * (lv[2] - lh[2])};
}

void forward(const TArmLink& l, const TBase& base, const float* j, TMatrix* mat)
{
    const float q2 = j[1] - MAT_PI;
    const float s1 = kmath::sin(j[0]), c1 = kmath::cos(j[0]);
    const float s12 = kmath::sin(j[0] + q2), c12 = kmath::cos(j[0] + q2);
    const float s124 = kmath::sin(j[0] + q2 + j[3]), c124 = kmath::cos(j[0] + q2 + j[3]);
    mat->o = TVector{-s124, c124, 0.0f};
    mat->a = TVector{0.0f, 0.0f, -1.0f};
    n_cross(&mat->o, &mat->a, &mat->n);
    mat->p = TVector{l.l3 * s12 - l.l1 * s1, base.y + l.l1 * c1 - l.l3 * c12, j[2] + base.z};
}

// The tool points straight down to within float rounding: the Euler
// extraction then gives A = +-pi exactly and T = 0. The degrees are formed
// in float with the same pi that produced A, so that pi maps to 180 exactly.
bool tool_down(const TEur& e)
{
    const float deg_a = 180.0f * e.A / MAT_PI;
    const float deg_t = 180.0f * e.T / MAT_PI;
    return kmath::fabs(deg_a) == 180.0f && deg_t == 0.0f;
}

// Joints 1 to 6 of the pose; false when out of reach or not tool-down.
bool inverse(const TArmLink& l, const TBase& base, const kfam::TLimits& lim, const TMatrix* t6,
             const float* old, int conf, float* joint)
{
    const TVector& p = t6->p;
    joint[2] = p.z - base.z;
    const float y = p.y - base.y;
    const double sq = static_cast<double>(p.x) * p.x + static_cast<double>(y) * y;
    const double ll = static_cast<double>(l.l1) * l.l1 + static_cast<double>(l.l3) * l.l3;
    const float c = static_cast<float>((sq - ll) / (2.0 * l.l1 * l.l3));
    // Also refuses the cosine of an arm with a zero length (not a number).
    if (!(kmath::fabs(c) < 1.0f - GIX_check_out_of))
        return false;

    // Value 1 of the word picks the elbow side: joint 2 negative.
    const bool other = kfam::conf_reach_behind(conf);
    joint[1] = kmath::guarded_acos(c);
    if (other)
        joint[1] = -joint[1];
    kfam::wrap_joint(&joint[1], old ? &old[1] : nullptr, lim, 1);

    const float d = kmath::guarded_sqrt(p.x * p.x + y * y);
    const float k = (l.l1 * l.l1 + p.x * p.x + y * y - l.l3 * l.l3) / (d * 2.0f * l.l1);
    const float phi = kmath::guarded_atan2(-p.x, y);
    joint[0] = other ? phi + kmath::guarded_acos(k) : phi - kmath::guarded_acos(k);
    kfam::wrap_joint(&joint[0], old ? &old[0] : nullptr, lim, 0);

    // One Euler extraction serves joint 4 and the tool-down test.
    TEur eur = {};
    mattoeur(t6, &eur);
    const float O = eur.O;
    const float b = MAT_PI - (joint[0] + joint[1]);
    if (O == -MAT_PI)
        joint[3] = b - O;
    else if (O > 0.0f)
        joint[3] = b + O - MAT_2PI;
    else
        joint[3] = b + O;
    kfam::wrap_joint(&joint[3], old ? &old[3] : nullptr, lim, 3);

    joint[4] = joint[5] = 0.0f;
    // A NaN in n or o passes the tool-down test and reaches joint 4 alone.
    return tool_down(eur) && kfam::all_finite(joint, 6);
}

}  // namespace

extern "C" {

MIVO_EXPORT void get_armp_gix(const char* name, float* Lv_xyz, float* Lh_xyz)
{
    for (int i = 0; i < 3; ++i)
        Lv_xyz[i] = Lh_xyz[i] = 0.0f;
    // The bound name fills its field without a terminator at full length.
    const size_t len = strnlen(name, MAT_NAME_LEN);
    for (int i = 0; i < 4; ++i) {
        if (contains(name, len, kGixOffsetModels[i])) {
            Lv_xyz[1] = kOffsets[i].lv_y;
            Lv_xyz[2] = kOffsets[i].lv_z;
            Lh_xyz[2] = kOffsets[i].lh_z;
        }
    }
}

MIVO_EXPORT int jatot6_gix(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    forward(arm.link, base_of(arm), joint, mat);
    return 0;
}

MIVO_EXPORT int t6toja_gix(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    for (int i = 0; i < 6; ++i)
        old[i] = jaold ? jaold[i] : 0.0f;
    if (inverse(arm.link, base_of(arm), kfam::limits_of(arm), t6tran, jaold ? old : nullptr, conf,
                joint))
        return 0;
    memcpy(joint, old, sizeof old);
    return MIVO_E_NOSOLUTION;
}

MIVO_EXPORT void config_gix(int, int, const float* jatbl, const TArmLink&, int* conf)
{
    *conf = jatbl[1] < 0.0f ? CONF_REACH_BEHIND : 0;
}

}  // extern "C"

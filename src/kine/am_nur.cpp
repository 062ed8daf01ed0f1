// The nur family: the painting arm of the iterative core with the wrist
// warning, and the hybrid inverse that the nur and rul3R rows share. The
// hybrid inverse keeps joints 4 to 6 as the frame predicted them and places
// the tool point with joints 1 to 3 in closed form.
#include "kine/am_inclined_internal.h"
#include "kine/am_nur_internal.h"

namespace
{

const float NUR_PEX_negjnt[6] = {0, -1, -1, 0, 0, 0};
// Smallest distance of the wrist centre from the JT1 and the JT2 axes.
const float NUR_check_arm4 = 150.0f;

const inclined::TParams kNur = [] {
    inclined::TParams p;
    p.negjnt = negjnt_Nur;
    p.pex = NUR_PEX_negjnt;
    p.near_warning = true;
    p.check_arm4 = NUR_check_arm4;
    return p;
}();

namespace hybrid
{

const float kDeg = 0.017453292f;
const float kCos60 = 0.5f;
const float kSin60 = 0.8660254f;
// -10000 degrees: joints 1 to 3 of a failed hybrid conversion.
const float kMarker = -174.5329132080078f;
// Smallest distances of the target point from the JT1 axis and from the JT2
// axis in the arm plane, and of the tool point from the JT3 axis.
const float NUR_check_arm5 = 150.0f;
const float NUR_check_arm6 = 150.0f;
const float NUR_check_arm7 = 150.0f;
// Only [2] is read: the elbow and shoulder margin in degrees.
const float SingularPnt_3S[3] = {1.0f, 1.0f, 1.0f};

// v turned by t about x, and about the JT5 axis u5 = (0.5, 0, -sin 60).
TVector turn_x(float t, const TVector& v)
{
    const float c = kmath::cos(t), s = kmath::sin(t);
    return TVector{v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}

TVector turn_u5(float t, const TVector& v)
{
    const float c = kmath::cos(t), s = kmath::sin(t), w = 1.0f - c;
    const float ux = kCos60, uz = -kSin60;
    return TVector{(ux * ux * w + c) * v.x - uz * s * v.y + ux * uz * w * v.z,
                   uz * s * v.x + c * v.y - ux * s * v.z,
                   uz * ux * w * v.x + ux * s * v.y + (uz * uz * w + c) * v.z};
}

// Of two candidates, the one nearer to the reference once each is moved by
// whole turns toward it: raw candidates span about 3 pi, so comparing them
// unwrapped can pick the arm on the other side.
float nearer(float c1, float c2, float ref, int* sel)
{
    adjang(&c1, &ref);
    adjang(&c2, &ref);
    float th = cmp_old_nur(c1, c2, ref, sel);
    adjang(&th, &ref);
    return th;
}

// Joints 1 to 3 (the caller's) that place the tool point t of the pose mat,
// with the internal old angles old and the wrist wr[3..5] that the frame
// predicted (the caller's joints 4 to 6); joint[0..2] written on success.
int solve(const TArmLink& l, const TMatrix* mat, const TVector& t, const float* old,
          const float* wr, float* joint)
{
    const float delta = kmath::guarded_atan2(l.l3, l.l4);
    const float t1o = old[0], t2o = old[1], t3o = old[2] + delta;
    const float j4 = wr[3], j5 = wr[4], t6c = wr[5] - wr[4] - wr[3];

    // Only the tool's position acts: the target point is mat . t.
    const TVector P = {mat->p.x + mat->n.x * t.x + mat->o.x * t.y + mat->a.x * t.z,
                       mat->p.y + mat->n.y * t.x + mat->o.y * t.y + mat->a.y * t.z,
                       mat->p.z + mat->n.z * t.x + mat->o.z * t.y + mat->a.z * t.z};
    const float xb = P.y, yb = -P.x, zb = P.z;

    // The tool point from the wrist centre, in the forearm frame.
    const TVector g = {l.lt + t.z, -t.x, -t.y};
    const TVector u = turn_u5(j5, turn_x(t6c, g));
    const TVector k = turn_x(j4, TVector{l.l0 * kCos60 + u.x, u.y, -l.l0 * kSin60 + u.z});
    const float xk = k.x, yk = k.y, zk = k.z;

    const float r2 = xb * xb + yb * yb;
    if (kmath::guarded_sqrt(r2) < NUR_check_arm5)
        return MIVO_E_NOSOLUTION;
    // The tool point turns about the JT1 axis at no less than |yk|: nearer
    // than that, no JT1 places it.
    const float rr = r2 - yk * yk;
    if (rr < 0.0f)
        return MIVO_E_NOSOLUTION;
    const float rw = kmath::guarded_sqrt(rr);
    if (kmath::guarded_sqrt(rw * rw + yk * yk) < NUR_check_arm5)
        return MIVO_E_NOSOLUTION;

    int sel = 0;
    const float gam1 = kmath::guarded_atan2(yk, rw);
    const float t1 = nearer(kmath::guarded_atan2(yb, xb) - gam1,
                            kmath::guarded_atan2(-yb, -xb) + gam1, t1o, &sel);

    const float xx1 = yb * kmath::sin(t1) + xb * kmath::cos(t1) - l.l1, zz1 = zb;
    const float al2 = xx1 * xx1 + zz1 * zz1;
    const float al = kmath::guarded_sqrt(al2);
    const float l3d2 = l.l3l3 + zk * (l.l3 + l.l3) + zk * zk + xk * xk + l.l4 * (xk + xk) + l.l4l4;
    const float l3d = kmath::guarded_sqrt(l3d2);
    const float ex = l.l4 + xk, ez = l.l3 + zk;
    // Each distance is checked before it divides.
    if (kmath::guarded_sqrt(ex * ex + ez * ez) < NUR_check_arm7)
        return MIVO_E_NOSOLUTION;
    const float S = (al2 - l.l2l2 - l3d2) / (l3d * (l.l2 + l.l2));
    if (kmath::fabs(S) > 1.0f)
        return MIVO_E_NOSOLUTION;
    const float a1 = kmath::asin(S);
    if (kmath::fabs(a1) > (90.0f - SingularPnt_3S[2]) * kDeg)
        return MIVO_E_NOSOLUTION;
    const float a2 = MAT_PI - a1;
    const float gam = kmath::guarded_atan2(ez, ex);
    const float t3 = nearer(a1 - gam + delta, a2 - gam + delta, t3o, &sel);
    const float sg = sel ? -1.0f : 1.0f;

    if (kmath::guarded_sqrt(xx1 * xx1 + zz1 * zz1) < NUR_check_arm6)
        return MIVO_E_NOSOLUTION;
    const float cb = (l.l2l2 + al2 - l3d2) / (al * (l.l2 + l.l2));
    if (kmath::fabs(cb) > 1.0f)
        return MIVO_E_NOSOLUTION;
    const float b = kmath::acos(cb);
    if (b < SingularPnt_3S[2] * kDeg || b > (180.0f - SingularPnt_3S[2]) * kDeg)
        return MIVO_E_NOSOLUTION;
    float t2 = (sg * b - MAT_PI_2) + kmath::guarded_atan2(zz1, xx1);
    adjang(&t2, &t2o);

    const float res[3] = {-t1, -t2, t3 - delta};
    if (!kfam::all_finite(res, 3))
        return MIVO_E_NOSOLUTION;
    joint[0] = -t1;
    joint[1] = -t2;
    joint[2] = t3 - delta;
    return 0;
}

}  // namespace hybrid

}  // namespace

extern "C" {

MIVO_EXPORT int NUR_loop_count = 10;

MIVO_EXPORT void negjnt_Nur(const float* joint, float* negjnt)
{
    if (!joint) {
        for (int i = 0; i < 6; ++i)
            negjnt[i] = 0.0f;
        return;
    }
    for (int i = 0; i < 6; ++i)
        negjnt[i] = (i == 0 || i == 2) ? -joint[i] : joint[i];
}

MIVO_EXPORT float cnv_area_nur(float th, float upper_lim, float lower_lim)
{
    return inclined::cnv_area(th, upper_lim, lower_lim);
}

MIVO_EXPORT int jatot6_Nur(int cont_no, int robot_no, const float* joint, TMatrix* t6tran)
{
    inclined::forward(kNur, kfam::arm_of(cont_no, robot_no).link, joint, t6tran);
    return 0;
}

MIVO_EXPORT int t6toja_Nur(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    return inclined::inverse(kNur, arm.link, kfam::limits_of(arm), NUR_loop_count, mat, old_joint,
                             config, joint);
}

MIVO_EXPORT void config_Nur(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = inclined::config_word(kNur, link, jatbl);
}

MIVO_EXPORT void hybrid_negjnt_Nur(const float* joint, float* negjnt, int axis_min, int axis_max)
{
    for (int i = axis_min; i < axis_max; ++i) {
        const float v = joint ? joint[i] : 0.0f;
        negjnt[i] = (i == 0 || i == 2) ? -v : v;
    }
}

MIVO_EXPORT float cmp_old_nur(float th1, float th2, float cmp_th, int* sel)
{
    if (kmath::fabs(th2 - cmp_th) <= kmath::fabs(th1 - cmp_th)) {
        *sel = 1;
        return th2;
    }
    *sel = 0;
    return th1;
}

MIVO_EXPORT int hytoja_Nur(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, TMatrix* tool)
{
    joint[0] = joint[1] = joint[2] = hybrid::kMarker;
    float old[6], wr[6];
    hybrid_negjnt_Nur(old_joint, old, 0, 6);
    for (int i = 0; i < 6; ++i)
        if (NUR_PEX_negjnt[i] != 0.0f)
            old[i] = -old[i];
    hybrid_negjnt_Nur(joint, wr, 3, 6);
    return hybrid::solve(kfam::arm_of(cont_no, robot_no).link, mat, tool->p, old, wr, joint);
}

}  // extern "C"

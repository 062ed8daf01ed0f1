// The oku family: six-axis arms with a relative joint 3 and an optional
// forearm offset l3. Its forward is tuv's with the wrist centre moved by l3
// across the forearm, the arm that its inverse solves (tuv's own forward when
// l3 is 0); the inverse finds the elbow from an arccosine, measures joint 3
// from the upper arm's line while it solves, and works on the requested pose
// directly (the flange rotation is folded into its wrist formulas). The
// configuration word comes from the old joints.
#include "kine/am_oku_internal.h"
#include "kine/am_parallelogram_internal.h"

namespace
{

// Tolerance of the reach test; also how far the elbow cosine is moved away
// from zero.
const float OKU_check_out_of = 9.99999997e-07f;
// 0.2 degree: |sin theta5| below which the wrist is singular.
const float kOkuSingular = 0.00349065848f;

// Between the arm's last link frame and the flange: Rz(+90 deg), as tuv's.
const TMatrix zrot = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};

// Internal angles th of the pose mat for the word conf; old holds the
// internal old angles, or is null.
int solve(const TArmLink& L, const kfam::TLimits& lim, const TMatrix* mat, const float* oldp,
          int conf, float* th)
{
    auto wrap = [&](float* v, int i) { kfam::wrap_joint(v, oldp ? &oldp[i] : nullptr, lim, i); };

    // The pose is used as it is: a component that is not a number would pass
    // through the square root of the wrist as zero and look like a solution.
    const TVector* cols[4] = {&mat->n, &mat->o, &mat->a, &mat->p};
    for (const TVector* c : cols)
        if (!isfinite(c->x) || !isfinite(c->y) || !isfinite(c->z))
            return MIVO_E_NOSOLUTION;

    const TVector& n = mat->n;
    const TVector& o = mat->o;
    const TVector& a = mat->a;
    const float px = mat->p.x, py = mat->p.y;
    const float z = mat->p.z - L.l0;

    th[0] = kmath::guarded_atan2(-px, py);
    if (kfam::conf_reach_behind(conf))
        th[0] -= MAT_PI;
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    wrap(&th[0], 0);

    const float lv = kmath::guarded_sqrt(L.l3l3 + L.l4l4);
    const float alpha = kmath::guarded_atan2(L.l3, L.l4);
    const float r = py * c1 - px * s1 - L.l1;
    const float ce = (r * r + z * z - L.l2l2 - lv * lv) / ((L.l2 + L.l2) * lv);
    float cb;
    if (!isfinite(ce) || !kfam::elbow_cosine(ce, OKU_check_out_of,
                                             static_cast<double>(1.0f + OKU_check_out_of), &cb))
        return MIVO_E_NOSOLUTION;
    float psi = kmath::guarded_acos(cb);
    if (kfam::conf_reach_behind(conf) != kfam::conf_elbow(conf))
        psi = -psi;
    const float th3 = psi + alpha;

    const float A = lv * kmath::cos(th3 - alpha) + L.l2;
    const float B = lv * kmath::sin(th3 - alpha);
    th[1] = kmath::guarded_atan2(r * A - z * B, r * B + z * A);
    const float s23 = kmath::sin(th[1] + th3), c23 = kmath::cos(th[1] + th3);

    kfam::TWrist wr;
    th[4] = kfam::wrist_bend(a, s1, c1, s23, c23, conf, &wr);

    if (kmath::fabs(wr.s5) < kOkuSingular) {
        // Near theta5 = 0 the pose fixes theta4 + theta6, near +-pi the
        // difference theta6 - theta4; both read from the same two columns.
        const float ang = kfam::wrist_singular_angle(n, o, s1, c1);
        kfam::wrist_singular(ang, wr.c5 > 0.0f, oldp ? &oldp[3] : nullptr,
                             oldp ? &oldp[5] : nullptr, &th[3], &th[5]);
    } else {
        kfam::wrist_turns(n, o, s1, c1, s23, c23, wr, &th[3], &th[5]);
        wrap(&th[3], 3);
        wrap(&th[5], 5);
    }
    th[2] = th3 - MAT_PI_2;
    return kfam::all_finite(th, 6) ? 0 : MIVO_E_NOSOLUTION;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_oku(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_oku(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TArmLink& L = kfam::arm_of(cont_no, robot_no).link;
    float th[6];
    negjnt_oku(joint, th);
    parallelogram::TShape k = parallelogram::shape_of(L);
    k.lo = L.l3;
    parallelogram::forward(parallelogram::Geometry::wix, th, th[1] + th[2], k, zrot, mat);
    return 0;
}

MIVO_EXPORT void config_oku(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    const float f = jatbl[1] + jatbl[2];
    const float w = link.l1 + link.l2 * kmath::sin(jatbl[1]) + link.l4 * kmath::cos(f) +
                    link.l3 * kmath::sin(f);
    const float d = jatbl[2] - kmath::guarded_atan2(link.l3, link.l4);
    *conf = parallelogram::word(w, d, -MAT_PI_2, jatbl[4]);
}

MIVO_EXPORT int t6toja_oku(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6];
    negjnt_oku(old_joint, old);
    int conf;
    config_oku(cont_no, robot_no, old, arm.link, &conf);
    float th[6];
    const int st = solve(arm.link, kfam::limits_of(arm), mat, old_joint ? old : nullptr, conf, th);
    if (st != 0)
        return st;
    negjnt_oku(th, joint);
    return 0;
}

}  // extern "C"

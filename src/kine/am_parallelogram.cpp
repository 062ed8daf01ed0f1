// The parallelogram arms' inverse over the geometry and rules that the
// families name: one call per conversion, out of line.
#include "kine/am_parallelogram_internal.h"

namespace parallelogram
{

int solve(const TMatrix& t, const TElbow& e, const TRules& r, const kfam::TLimits& lim,
          const float* old, int conf, float* th)
{
    const TVector& n = t.n;
    const TVector& o = t.o;
    const TVector& a = t.a;
    const float px = t.p.x, py = t.p.y;
    const float z = t.p.z - e.l0;
    const bool wix = r.geometry == Geometry::wix;
    auto wrap = [&](float* v, int i) { kfam::wrap_joint(v, old ? &old[i] : nullptr, lim, i); };

    th[0] = kmath::guarded_atan2(-px, py);
    if (r.turn_behind && kfam::conf_reach_behind(conf))
        th[0] -= MAT_PI;
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    wrap(&th[0], 0);

    const float rr = wix ? py * c1 - px * s1 - e.l1 : px * s1 - py * c1 + e.l1;
    const float S = (e.l2l2 + e.ll - rr * rr - z * z) / e.den;
    if (!(kmath::fabs(S) <= 1.0f))  // also a NaN of a degenerate arm
        return MIVO_E_NOSOLUTION;
    float phi = kmath::guarded_asin(S);
    const bool flip = r.flip_xor ? kfam::conf_reach_behind(conf) != kfam::conf_elbow(conf)
                                 : kfam::conf_elbow(conf);
    if (flip)
        phi = -MAT_PI - phi;

    const float sp = kmath::sin(phi), cp = kmath::cos(phi);
    float f;
    if (wix) {
        const float A = e.l2 - e.lf * sp, B = e.lf * cp;
        th[1] = kmath::guarded_atan2(rr * A - z * B, rr * B + z * A);
    } else {
        const float A = e.lf * sp - e.l2, B = e.lf * cp;
        th[1] = kmath::guarded_atan2(rr * B + z * A, rr * A - z * B);
    }
    if (r.relative3) {
        th[2] = phi;
        f = th[1] + th[2];
    } else {
        th[2] = th[1] + phi + e.alpha;
        f = th[2];
    }
    const float s3 = kmath::sin(f), c3 = kmath::cos(f);

    float c5 =
        wix ? -a.x * s1 * c3 + a.y * c1 * c3 - a.z * s3 : a.x * s1 * s3 - a.y * c1 * s3 - a.z * c3;
    float s5;
    const float q = 1.0f - c5 * c5;
    if (q < 0.0f) {
        // Rounding past either end: the wrist is straight or bent by a half
        // turn, not the other one.
        s5 = 0.0f;
        c5 = (c5 > 0.0f) ? 1.0f : -1.0f;
    } else {
        s5 = kmath::guarded_sqrt(q);
    }
    if (kfam::conf_wrist_flip(conf))
        s5 = -s5;
    th[4] = kmath::guarded_atan2(s5, c5);

    const float bend = kmath::fabs(th[4]);
    if (bend < r.th5_min || MAT_PI - bend < r.th5_min) {
        // Joints 4 and 6 turn about one axis: near theta5 = 0 the pose fixes
        // their sum, near +-pi their difference, by the same expression.
        const float ang = wix ? kmath::guarded_atan2(c1 * n.x + s1 * n.y, c1 * o.x + s1 * o.y)
                              : kmath::guarded_atan2(c1 * o.x + s1 * o.y, -c1 * n.x - s1 * n.y);
        kfam::wrist_singular(ang, c5 > 0.0f, old ? &old[3] : nullptr,
                             old && r.wrap_singular6 ? &old[5] : nullptr, &th[3], &th[5]);
    } else {
        const float k = 1.0f / s5;
        if (wix) {
            th[3] = kmath::guarded_atan2((-c1 * a.x - s1 * a.y) * k,
                                         ((s1 * a.x - c1 * a.y) * s3 - c3 * a.z) * k);
            wrap(&th[3], 3);
            th[5] = kmath::guarded_atan2((-s1 * c3 * o.x + c1 * c3 * o.y - s3 * o.z) * (-k),
                                         (-s1 * c3 * n.x + c1 * c3 * n.y - s3 * n.z) * k);
        } else {
            th[3] = kmath::guarded_atan2((-c1 * a.x - s1 * a.y) * k,
                                         ((s1 * a.x - c1 * a.y) * c3 + s3 * a.z) * k);
            wrap(&th[3], 3);
            th[5] = kmath::guarded_atan2((s1 * s3 * n.x - c1 * s3 * n.y - c3 * n.z) * k,
                                         (s1 * s3 * o.x - c1 * s3 * o.y - c3 * o.z) * k);
        }
        wrap(&th[5], 5);
    }
    return kfam::all_finite(th, 6) ? 0 : MIVO_E_NOSOLUTION;
}

int solve_joints(const TMatrix* mat, const TMatrix& zrot_inv, const TElbow& e, const TRules& r,
                 const kfam::TLimits& lim, const float* old, int conf, float* joint)
{
    TMatrix t;
    n_mat_mul(mat, &zrot_inv, &t);
    float th[6];
    const int st = solve(t, e, r, lim, old, conf, th);
    if (st != 0)
        return st;
    kfam::negate135(th, joint);
    return 0;
}

}  // namespace parallelogram

// The dov family: the ordinary six-axis arm with a vertical joint 1, a
// shoulder offset l1 at height l0, upper arm l2, an elbow with forearm offset
// l3 and forearm length l4, and a spherical wrist. The solvers work on the
// internal angles theta = negjnt_dov(joint) with theta3 += pi/2 and hand the
// wrist-centre frame to and from the kinematics frame, which owns lt.
#include "kine/am_dov_internal.h"

namespace
{

// |sin theta5| below which the wrist is singular.
const float DOV_check_ja5 = 0.002f;
// Tolerance of the elbow cosine; also how far it is moved away from zero.
const float DOV_check_out_of = 1e-6f;

// Caller's joints to the internal angles.
void to_theta(const float* joint, float* th)
{
    negjnt_dov(joint, th);
    th[2] += MAT_PI_2;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_dov(const float* joint, float* negjnt)
{
    for (int i = 0; i < 6; ++i)
        negjnt[i] = joint ? ((i % 2 == 0) ? -joint[i] : joint[i]) : 0.0f;
}

MIVO_EXPORT int jatot6_dov(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    const TArmLink& L = MatArmData[cont_no][robot_no].link;
    float th[6];
    to_theta(joint, th);

    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    const float s2 = kmath::sin(th[1]), c2 = kmath::cos(th[1]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float s4 = kmath::sin(th[3]), c4 = kmath::cos(th[3]);
    const float s5 = kmath::sin(th[4]), c5 = kmath::cos(th[4]);
    const float s6 = kmath::sin(th[5]), c6 = kmath::cos(th[5]);

    const float w = c4 * s6 + s4 * c5 * c6;
    const float v = s4 * s6 - c4 * c5 * c6;
    const float u = c23 * v + s23 * s5 * c6;
    TVector o = {s1 * u - c1 * w, -s1 * w - c1 * u, s23 * v - c23 * s5 * c6};

    const float t = s23 * c5 + c23 * c4 * s5;
    TVector a = {-c1 * s4 * s5 - s1 * t, c1 * t - s1 * s4 * s5, c23 * c5 - s23 * c4 * s5};

    TVector n;
    n_cross(&o, &a, &n);

    const float r = L.l1 + L.l2 * s2 - L.l3 * c23 + L.l4 * s23;
    mat->n = n;
    mat->o = o;
    mat->a = a;
    mat->p.x = -s1 * r;
    mat->p.y = c1 * r;
    mat->p.z = L.l0 + L.l2 * c2 + L.l3 * s23 + L.l4 * c23;
    return 0;
}

MIVO_EXPORT int t6toja_dov(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf)
{
    const TMatArmData& arm = MatArmData[cont_no][robot_no];
    const TArmLink& L = arm.link;
    const TVector& n = t6tran->n;
    const TVector& o = t6tran->o;
    const TVector& a = t6tran->a;
    const TVector& p = t6tran->p;

    float old[6];
    negjnt_dov(jaold, old);
    old[2] += MAT_PI_2;

    // Wraps a periodic joint: into the reported limits without old joints,
    // else to within half a turn of the old joint.
    auto wrap = [&](float* th, int i) {
        if (jaold)
            adjang(th, &old[i]);
        else
            angchk(th, arm.limitP[i], arm.limitM[i]);
    };

    float th[6];
    const float z = p.z - L.l0;

    th[0] = ATAN2(-p.x, p.y);
    if (conf & 1)
        th[0] -= MAT_PI;
    const float s1 = kmath::sin(th[0]), c1 = kmath::cos(th[0]);
    // The limits are applied to the internal angle as reported.
    wrap(&th[0], 0);

    const float l34 = SQRT(L.l3l3 + L.l4l4);
    const float r = p.y * c1 - p.x * s1 - L.l1;
    const float d = (r * r + z * z - L.l2l2 - l34 * l34) / ((L.l2 + L.l2) * l34);
    const float dd = (d >= 0.0f) ? d + DOV_check_out_of : d - DOV_check_out_of;
    if (kmath::fabs(d) >= 1.0f + DOV_check_out_of)
        return MIVO_E_NOSOLUTION;

    th[2] = ACOS(dd);
    if (((conf >> 0) & 1) != ((conf >> 1) & 1))
        th[2] = -th[2];
    const float alpha = ATAN2(L.l3, L.l4);
    th[2] += alpha;

    const float k1 = L.l2 + l34 * kmath::cos(th[2] - alpha);
    const float k2 = l34 * kmath::sin(th[2] - alpha);
    th[1] = ATAN2(r * k1 - z * k2, z * k1 + r * k2);

    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float q1 = a.y * c1 - a.x * s1;
    const float c5 = a.z * c23 + s23 * q1;
    const float q2 = a.x * c1 + a.y * s1;
    const float q3 = c23 * q1 - a.z * s23;
    float s5 = SQRT(q2 * q2 + q3 * q3);
    if (conf & 4)
        s5 = -s5;
    th[4] = ATAN2(s5, c5);

    if (kmath::fabs(s5) >= DOV_check_ja5) {
        const float s4 = -q2 / s5;
        const float c4 = q3 / s5;
        th[3] = ATAN2(s4, c4);
        wrap(&th[3], 3);
        th[5] = ATAN2(((o.x * s1 - o.y * c1) * c23 + o.z * s23) * s4 - (o.x * c1 + o.y * s1) * c4,
                      (n.x * c1 + n.y * s1) * c4 - ((n.x * s1 - n.y * c1) * c23 + n.z * s23) * s4);
        wrap(&th[5], 5);
    } else {
        // Joints 4 and 6 turn about one axis: only their sum is determined.
        const float phi = (c5 > 0.0f) ? ATAN2(-(o.x * c1 + o.y * s1), n.x * c1 + n.y * s1)
                                      : ATAN2(o.x * c1 + o.y * s1, -(n.x * c1 + n.y * s1));
        if (!jaold) {
            th[3] = 0.5f * phi;
            th[5] = 0.5f * phi;
        } else {
            th[3] = old[3];
            th[5] = phi - old[3];
            adjang(&th[5], &old[5]);
        }
    }

    th[2] -= MAT_PI_2;
    negjnt_dov(th, joint);
    return 0;
}

MIVO_EXPORT void config_dov(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    float th[6];
    to_theta(jatbl, th);
    const float s2 = kmath::sin(th[1]);
    const float s23 = kmath::sin(th[1] + th[2]), c23 = kmath::cos(th[1] + th[2]);
    const float r = link.l1 + link.l2 * s2 + link.l4 * s23 - link.l3 * c23;
    const float alpha = ATAN2(link.l3, link.l4);

    const bool behind = r < 0.0f;
    int word = behind ? 1 : 0;
    if ((th[2] < alpha) != behind)
        word |= 2;
    if (th[4] < 0.0f)
        word |= 4;
    *conf = word;
}

}  // extern "C"

// The wix family: a six-axis arm whose forearm is driven through a parallel
// link, so that joint 3 is the forearm's own angle in the arm plane. qir is
// wix with joint 6 of a singular wrist wrapped toward the old joint 6; tuv
// measures joint 3 from the upper arm and keeps wix's singular joint 6. All
// three take their configuration word from the old joints.
#include "kine/am_parallelogram_internal.h"
#include "kine/am_wix_internal.h"

namespace
{

// Between the arm's last link frame and the wrist-centre frame: Rz(+90 deg).
const TMatrix zrot = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};
const TMatrix zrot_inv = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {}};

// 0.2 degree: |theta5| below which the wrist is singular.
const float th5_min = 0.00349065848f;

enum class Member { wix, qir, tuv };

int forward(Member m, int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    kfam::negate135(joint, th);
    const float f = (m == Member::tuv) ? th[1] + th[2] : th[2];
    parallelogram::forward(parallelogram::Geometry::wix, th, f,
                           parallelogram::shape_of(kfam::arm_of(cont_no, robot_no).link), zrot,
                           mat);
    return 0;
}

int configuration(Member m, const float* th, const TArmLink& L)
{
    const float f = (m == Member::tuv) ? th[1] + th[2] : th[2];
    const float w = L.l1 + L.l2 * kmath::sin(th[1]) + L.l4 * kmath::cos(f);
    const float d = (m == Member::tuv) ? th[2] : th[2] - th[1];
    return parallelogram::word(w, d, -MAT_PI_2, th[4]);
}

int inverse(Member m, int cont_no, int robot_no, const TMatrix* mat, float* joint,
            const float* old_joint)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    const TArmLink& L = arm.link;
    float old[6];
    kfam::negate135(old_joint, old);
    const int conf = configuration(m, old, L);

    parallelogram::TRules r;
    r.relative3 = m == Member::tuv;
    r.wrap_singular6 = m == Member::qir;
    r.th5_min = th5_min;
    return parallelogram::solve_joints(mat, zrot_inv, parallelogram::plain_elbow(L), r,
                                       kfam::limits_of(arm), old_joint ? old : nullptr, conf,
                                       joint);
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_wix(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_wix(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return forward(Member::wix, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_wix(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return inverse(Member::wix, cont_no, robot_no, mat, joint, old_joint);
}

MIVO_EXPORT void config_wix(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = configuration(Member::wix, jatbl, link);
}

MIVO_EXPORT void negjnt_qir(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_Qir(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return forward(Member::qir, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_Qir(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return inverse(Member::qir, cont_no, robot_no, mat, joint, old_joint);
}

MIVO_EXPORT void config_Qir(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = configuration(Member::qir, jatbl, link);
}

MIVO_EXPORT void negjnt_tuv(const float* joint, float* negjnt)
{
    kfam::negate135(joint, negjnt);
}

MIVO_EXPORT int jatot6_tuv(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    return forward(Member::tuv, cont_no, robot_no, joint, mat);
}

MIVO_EXPORT int t6toja_tuv(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int)
{
    return inverse(Member::tuv, cont_no, robot_no, mat, joint, old_joint);
}

MIVO_EXPORT void config_tuv(int, int, const float* jatbl, const TArmLink& link, int* conf)
{
    *conf = configuration(Member::tuv, jatbl, link);
}

}  // extern "C"

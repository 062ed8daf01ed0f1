// The gantry families nilo and vemo: three linear axes carry the wrist in x,
// y and z, one rotary axis tilts the approach vector away from straight down
// and one turns the tool about the vertical. The two differ only in which
// joint drives which axis and in their sign map, so both are one core over
// an axis assignment. Closed forms without a reach limit: the inverses fail
// only for a pose that is not finite, and they take no configuration word.
#include "kine/am_family_internal.h"
#include "kine/am_nilo_internal.h"

namespace
{

// Which internal joint (after the sign map) drives what.
struct TAxes {
    int x, y, z;    // linear, mm: p = (x, y + l1, z + l0)
    int tilt, rot;  // rotary: the tilt and the turn about the vertical
    bool j6_is_x;   // joint 6 is written as the x travel (else 0)
};

constexpr TAxes kNilo = {3, 2, 1, 0, 4, true};
constexpr TAxes kVemo = {1, 2, 0, 3, 4, false};

void copy6(const float* joint, float* out)
{
    for (int i = 0; i < 6; ++i)
        out[i] = joint ? joint[i] : 0.0f;
}

void forward(const TAxes& ax, const TArmLink& l, const float* th, TMatrix* mat)
{
    const float sb = kmath::sin(th[ax.tilt]), cb = kmath::cos(th[ax.tilt]);
    const float sg = kmath::sin(th[ax.rot]), cg = kmath::cos(th[ax.rot]);
    mat->a = TVector{sb * cg, -sb * sg, -cb};
    mat->o = TVector{-sg, -cg, 0.0f};
    n_cross(&mat->o, &mat->a, &mat->n);
    mat->p = TVector{th[ax.x], th[ax.y] + l.l1, th[ax.z] + l.l0};
}

// Internal joints of the pose. The plain two-argument arctangent: for a zero
// first argument the sign of that zero decides between +pi and -pi.
void inverse(const TAxes& ax, const TArmLink& l, const kfam::TLimits& lim, const TMatrix* t6,
             const float* old_th, float* th)
{
    th[ax.x] = t6->p.x;
    th[ax.y] = t6->p.y - l.l1;
    th[ax.z] = t6->p.z - l.l0;
    th[ax.rot] = kmath::atan2(-t6->o.x, -t6->o.y);
    kfam::wrap_joint(&th[ax.rot], old_th ? &old_th[ax.rot] : nullptr, lim, ax.rot);
    th[ax.tilt] = kmath::atan2(t6->n.z, -t6->a.z);
    kfam::wrap_joint(&th[ax.tilt], old_th ? &old_th[ax.tilt] : nullptr, lim, ax.tilt);
    th[5] = ax.j6_is_x ? th[ax.x] : 0.0f;
}

int front_inverse(const TAxes& ax, FP_NEGJNT negjnt, int cont_no, int robot_no, const TMatrix* t6,
                  float* janew, const float* jaold)
{
    const TMatArmData& arm = kfam::arm_of(cont_no, robot_no);
    float old[6], th[6];
    negjnt(jaold, old);
    inverse(ax, arm.link, kfam::limits_of(arm), t6, jaold ? old : nullptr, th);
    // Every finite pose gives joints; a NaN or infinity in what is read does not.
    if (!kfam::all_finite(th, 6))
        return MIVO_E_NOSOLUTION;
    negjnt(th, janew);
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT void negjnt_nilo(const float* joint, float* negjnt)
{
    copy6(joint, negjnt);
}

MIVO_EXPORT int jatot6_nilo(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    negjnt_nilo(joint, th);
    forward(kNilo, kfam::arm_of(cont_no, robot_no).link, th, mat);
    return 0;
}

MIVO_EXPORT int t6toja_nilo(int cont_no, int robot_no, const TMatrix* t6tran, float* janew,
                            const float* jaold, int)
{
    return front_inverse(kNilo, negjnt_nilo, cont_no, robot_no, t6tran, janew, jaold);
}

MIVO_EXPORT void negjnt_vemo(const float* joint, float* negjnt)
{
    copy6(joint, negjnt);
    negjnt[1] = -negjnt[1];
}

MIVO_EXPORT int jatot6_vemo(int cont_no, int robot_no, const float* joint, TMatrix* mat)
{
    float th[6];
    negjnt_vemo(joint, th);
    forward(kVemo, kfam::arm_of(cont_no, robot_no).link, th, mat);
    return 0;
}

MIVO_EXPORT int t6toja_vemo(int cont_no, int robot_no, const TMatrix* t6tran, float* janew,
                            const float* jaold, int)
{
    return front_inverse(kVemo, negjnt_vemo, cont_no, robot_no, t6tran, janew, jaold);
}

}  // extern "C"

// The dov arm in libmivo's kinematics against the same chain in KDL, in one
// run on one machine: forward per call, inverse per call, and the share of
// random reachable poses each inverse solves. Both sides solve the poses of
// the same random joints; libmivo is given the configuration word of those
// joints (as an application gets it from mivo_GetConfig). KDL runs twice:
// from its usual mid-range seed, where it often runs out of iterations, so
// its median over the calls that converged is shown as well; and from a warm
// seed within 0.1 rad of the answer in every joint, as a tracking
// application would seed it from the last cycle.
//
// Built for the host by scripts/bench-kdl (KDL is a benchmark-only
// dependency); libmivo's kinematics sources are compiled in directly.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_nr_jl.hpp>
#include <kdl/chainiksolvervel_pinv.hpp>
#include <random>
#include <vector>

#include "../stats.h"
#include "kine/am_commn_internal.h"
#include "kine/am_dov_internal.h"

namespace
{

const int kPoses = 10000;
const int kBatch = 64;  // forward calls per timed batch: one call is too short to time alone
const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180;

// Links in mm (l0, l1, l2, l3, l4, lt) and joint ranges in degrees. Joint 3
// keeps to the range the closed-form inverse gives back.
const float kLink[6] = {400, 150, 600, 120, 650, 100};
const double kLowerDeg[6] = {-165, -165, -95, -165, -165, -165};
const double kUpperDeg[6] = {165, 165, 165, 165, 165, 165};

using bench::now_ns;
using bench::stats;
using bench::Stats;

void bind_dov()
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    arm.fp_jatot6 = jatot6_dov;
    arm.fp_t6toja = t6toja_dov;
    arm.fp_config = config_dov;
    TArmLink& l = arm.link;
    l.l0 = kLink[0];
    l.l1 = kLink[1];
    l.l2 = kLink[2];
    l.l3 = kLink[3];
    l.l4 = kLink[4];
    l.lt = kLink[5];
    l.l2l2 = l.l2 * l.l2;
    l.l3l3 = l.l3 * l.l3;
    l.l4l4 = l.l4 * l.l4;
    l.dl2l4 = (l.l2 + l.l2) * l.l4;
    for (int i = 0; i < 6; ++i) {
        arm.limitM[i] = static_cast<float>(kLowerDeg[i] * kDeg);
        arm.limitP[i] = static_cast<float>(kUpperDeg[i] * kDeg);
    }
}

// The same arm for KDL, in metres.
KDL::Chain kdl_chain()
{
    using namespace KDL;
    const double m = 1e-3;
    Chain c;
    c.addSegment(Segment(Joint(Joint::RotZ, -1), Frame(Vector(0, kLink[1] * m, kLink[0] * m))));
    // Joint 3's zero turned by -pi/2 is carried by the upper arm's tip frame.
    c.addSegment(Segment(Joint(Joint::RotX, -1),
                         Frame(Rotation::RotX(-kPi / 2), Vector(0, 0, kLink[2] * m))));
    c.addSegment(Segment(Joint(Joint::RotX), Frame(Vector(0, -kLink[3] * m, kLink[4] * m))));
    c.addSegment(Segment(Joint(Joint::RotZ)));
    c.addSegment(Segment(Joint(Joint::RotX)));
    c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, kLink[5] * m))));
    return c;
}

// Position error in mm and the largest rotation-column error between a
// libmivo pose and a KDL frame.
void pose_error(const TMatrix& a, const KDL::Frame& f, double* dp, double* dr)
{
    const TVector* col[3] = {&a.n, &a.o, &a.a};
    *dr = 0;
    for (int c = 0; c < 3; ++c) {
        *dr = std::max(*dr, fabs(col[c]->x - f.M(0, c)));
        *dr = std::max(*dr, fabs(col[c]->y - f.M(1, c)));
        *dr = std::max(*dr, fabs(col[c]->z - f.M(2, c)));
    }
    const double x = a.p.x - f.p.x() * 1e3, y = a.p.y - f.p.y() * 1e3, z = a.p.z - f.p.z() * 1e3;
    *dp = sqrt(x * x + y * y + z * z);
}

}  // namespace

int main()
{
    bind_dov();
    const KDL::Chain chain = kdl_chain();
    KDL::ChainFkSolverPos_recursive fk(chain);
    KDL::ChainIkSolverVel_pinv ikv(chain);
    KDL::JntArray qmin(6), qmax(6), seed(6);
    for (int i = 0; i < 6; ++i) {
        qmin(i) = kLowerDeg[i] * kDeg;
        qmax(i) = kUpperDeg[i] * kDeg;
        seed(i) = 0.5 * (qmin(i) + qmax(i));
    }
    KDL::ChainIkSolverPos_NR_JL ik(chain, qmin, qmax, fk, ikv, 100, 1e-5);

    // Random joints and their poses; the two models must agree on them.
    std::mt19937 rng(2024);
    std::vector<std::vector<float>> joints(kPoses, std::vector<float>(18, 0.0f));
    std::vector<TMatrix> poses(kPoses);
    std::vector<KDL::Frame> frames(kPoses);
    std::vector<int> words(kPoses);
    double model_dp = 0, model_dr = 0;
    for (int n = 0; n < kPoses; ++n) {
        KDL::JntArray q(6);
        for (int i = 0; i < 6; ++i) {
            std::uniform_real_distribution<double> u(kLowerDeg[i] * kDeg, kUpperDeg[i] * kDeg);
            joints[n][i] = static_cast<float>(u(rng));
            q(i) = joints[n][i];
        }
        jatotl(0, 0, joints[n].data(), &poses[n]);
        fk.JntToCart(q, frames[n]);
        GetConfig(0, 0, joints[n].data(), &words[n]);
        double dp, dr;
        pose_error(poses[n], frames[n], &dp, &dr);
        model_dp = std::max(model_dp, dp);
        model_dr = std::max(model_dr, dr);
    }

    // Forward, per call, each solver in a loop of its own and in batches.
    std::vector<double> fwd_mivo, fwd_kdl;
    volatile float sink = 0;
    for (int n = 0; n + kBatch <= kPoses; n += kBatch) {
        TMatrix m;
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            jatotl(0, 0, joints[n + k].data(), &m);
            sink = sink + m.p.x;
        }
        fwd_mivo.push_back((now_ns() - t0) / kBatch);
    }
    // KDL gets its joints ready in its own arrays, as libmivo does.
    std::vector<KDL::JntArray> kdl_joints(kPoses, KDL::JntArray(6));
    for (int n = 0; n < kPoses; ++n)
        for (int i = 0; i < 6; ++i)
            kdl_joints[n](i) = joints[n][i];
    for (int n = 0; n + kBatch <= kPoses; n += kBatch) {
        KDL::Frame f;
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            fk.JntToCart(kdl_joints[n + k], f);
            sink = sink + static_cast<float>(f.p.x());
        }
        fwd_kdl.push_back((now_ns() - t0) / kBatch);
    }

    // Inverse, per call: each solver in a loop of its own, libmivo in
    // batches (a call is too short to time alone), KDL call by call.
    std::vector<double> inv_mivo, inv_kdl;
    for (int n = 0; n + kBatch <= kPoses; n += kBatch) {
        float j[18] = {};
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            tltoja2(0, 0, &poses[n + k], j, nullptr, words[n + k]);
            sink = sink + j[0];
        }
        inv_mivo.push_back((now_ns() - t0) / kBatch);
    }
    std::vector<KDL::JntArray> kdl_q(kPoses, KDL::JntArray(6));
    std::vector<int> kdl_st(kPoses);
    std::vector<double> inv_kdl_conv;
    for (int n = 0; n < kPoses; ++n) {
        const double t0 = now_ns();
        kdl_st[n] = ik.CartToJnt(seed, frames[n], kdl_q[n]);
        inv_kdl.push_back(now_ns() - t0);
        if (kdl_st[n] >= 0)
            inv_kdl_conv.push_back(inv_kdl.back());
    }
    // Warm seeds, drawn before the timed loop.
    std::vector<KDL::JntArray> warm(kPoses, KDL::JntArray(6));
    std::uniform_real_distribution<double> near(-0.1, 0.1);
    for (int n = 0; n < kPoses; ++n)
        for (int i = 0; i < 6; ++i)
            warm[n](i) = std::min(qmax(i), std::max(qmin(i), joints[n][i] + near(rng)));
    std::vector<double> inv_warm, inv_warm_conv;
    int ok_warm = 0;
    for (int n = 0; n < kPoses; ++n) {
        KDL::JntArray q(6);
        const double t0 = now_ns();
        const int st = ik.CartToJnt(warm[n], frames[n], q);
        inv_warm.push_back(now_ns() - t0);
        if (st >= 0) {
            ++ok_warm;
            inv_warm_conv.push_back(inv_warm.back());
        }
    }

    // Solved: a solution whose forward pose is the target (libmivo), or
    // KDL's own convergence within its tolerance.
    int ok_mivo = 0, ok_kdl = 0, st0_mivo = 0;
    double worst_dp = 0, worst_dr = 0;
    for (int n = 0; n < kPoses; ++n) {
        float j[18] = {};
        if (tltoja2(0, 0, &poses[n], j, nullptr, words[n]) == 0) {
            ++st0_mivo;
            TMatrix back;
            jatotl(0, 0, j, &back);
            double dp, dr;
            pose_error(back, frames[n], &dp, &dr);
            worst_dp = std::max(worst_dp, dp);
            worst_dr = std::max(worst_dr, dr);
            if (dp < 0.1 && dr < 1e-3)
                ++ok_mivo;
        }
        if (kdl_st[n] >= 0)
            ++ok_kdl;
    }

    const Stats fm = stats(fwd_mivo), fkd = stats(fwd_kdl);
    const Stats im = stats(inv_mivo), ikd = stats(inv_kdl), ikc = stats(inv_kdl_conv);
    const Stats iw = stats(inv_warm), iwc = stats(inv_warm_conv);
    printf("dov arm, %d random reachable poses, %d-bit host\n", kPoses,
           static_cast<int>(sizeof(void*) * 8));
    printf("models agree within %.2e mm and %.2e (rotation)\n", model_dp, model_dr);
    printf("%-22s %12s %12s\n", "ns per call", "median", "p99");
    printf("%-22s %12.1f %12.1f\n", "forward libmivo", fm.median, fm.p99);
    printf("%-22s %12.1f %12.1f\n", "forward KDL", fkd.median, fkd.p99);
    printf("%-22s %12.1f %12.1f\n", "inverse libmivo", im.median, im.p99);
    printf("%-22s %12.1f %12.1f\n", "inverse KDL NR_JL", ikd.median, ikd.p99);
    printf("%-22s %12.1f %12.1f\n", "  of it converged", ikc.median, ikc.p99);
    printf("%-22s %12.1f %12.1f\n", "inverse KDL warm seed", iw.median, iw.p99);
    printf("%-22s %12.1f %12.1f\n", "  of it converged", iwc.median, iwc.p99);
    printf("forward: libmivo takes %.3fx KDL's time (median; goal <= 0.45)\n",
           fm.median / fkd.median);
    printf("inverse: libmivo is %.0fx faster than KDL from mid-range (median)\n",
           ikd.median / im.median);
    printf("         %.0fx faster than its converged calls from mid-range (median)\n",
           ikc.median / im.median);
    printf("         %.0fx faster than KDL from a warm seed (median; goal >= 100)\n",
           iw.median / im.median);
    printf(
        "libmivo: %d/%d solutions, %d/%d within 0.1 mm and 1e-3 of the pose (worst %.2e mm, "
        "%.2e rotation)\n",
        st0_mivo, kPoses, ok_mivo, kPoses, worst_dp, worst_dr);
    printf("KDL: %d/%d converged from mid-range, %d/%d from a warm seed\n", ok_kdl, kPoses, ok_warm,
           kPoses);
    return sink == 12345.0f ? 1 : 0;
}

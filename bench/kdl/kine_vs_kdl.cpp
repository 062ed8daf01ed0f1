// The dov arm in libmivo's kinematics against the same chain in KDL, in one
// run on one machine: forward per call, inverse per call, and the share of
// random reachable poses each inverse solves. Both sides solve the poses of
// the same random joints; libmivo is given the configuration word of those
// joints (as an application gets it from mivo_GetConfig). KDL runs twice:
// from its usual mid-range seed, where it often runs out of iterations, so
// its median over the calls that converged is shown as well; and from a warm
// seed within 0.1 rad of the answer in every joint, as a tracking
// application would seed it from the last cycle. KDL works in double and in
// metres to its tolerance eps (1e-5 per component, m and rad), libmivo in
// float; so the accuracy of each (position in mm, rotation angle in rad) is
// printed beside the times, and both KDL runs are repeated with eps set to
// the accuracy libmivo delivers (the larger of its p99 position error in m
// and its p99 rotation error in rad), which is the equal-accuracy comparison.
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
#include "kdl_accuracy.h"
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

using bench::median;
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

// KDL's inverse over all poses from the given seeds: the time of each call,
// of the calls that converged, and the accuracy of what they gave.
struct KdlRun {
    std::vector<double> ns, converged_ns;
    std::vector<int> status;
    bench::Accuracy accuracy;
};

template <typename Seed>
KdlRun run_kdl(KDL::ChainIkSolverPos& ik, KDL::ChainFkSolverPos& fk,
               const std::vector<KDL::Frame>& frames, Seed seed)
{
    KdlRun r;
    std::vector<KDL::JntArray> q(frames.size(), KDL::JntArray(6));
    for (size_t n = 0; n < frames.size(); ++n) {
        const KDL::JntArray& s = seed(n);
        const double t0 = now_ns();
        const int st = ik.CartToJnt(s, frames[n], q[n]);
        r.ns.push_back(now_ns() - t0);
        r.status.push_back(st);
        if (st >= 0)
            r.converged_ns.push_back(r.ns.back());
    }
    for (size_t n = 0; n < frames.size(); ++n) {
        if (r.status[n] < 0)
            continue;
        KDL::Frame f;
        fk.JntToCart(q[n], f);
        r.accuracy.add(bench::pose_error(f, frames[n]));
    }
    return r;
}

int converged(const KdlRun& r)
{
    return static_cast<int>(r.converged_ns.size());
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
    bench::Accuracy forward;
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
        forward.add(bench::pose_error(poses[n], frames[n]));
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
    std::vector<double> inv_mivo;
    for (int n = 0; n + kBatch <= kPoses; n += kBatch) {
        float j[18] = {};
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            tltoja2(0, 0, &poses[n + k], j, nullptr, words[n + k]);
            sink = sink + j[0];
        }
        inv_mivo.push_back((now_ns() - t0) / kBatch);
    }
    // Warm seeds, drawn before the timed loops.
    std::vector<KDL::JntArray> warm(kPoses, KDL::JntArray(6));
    std::uniform_real_distribution<double> near(-0.1, 0.1);
    for (int n = 0; n < kPoses; ++n)
        for (int i = 0; i < 6; ++i)
            warm[n](i) = std::min(qmax(i), std::max(qmin(i), joints[n][i] + near(rng)));
    const auto mid_seed = [&](size_t) -> const KDL::JntArray& { return seed; };
    const auto warm_seed = [&](size_t n) -> const KDL::JntArray& { return warm[n]; };
    const KdlRun mid = run_kdl(ik, fk, frames, mid_seed);
    const KdlRun hot = run_kdl(ik, fk, frames, warm_seed);

    // Solved: a solution whose forward pose is the target (libmivo), or
    // KDL's own convergence within its tolerance.
    int ok_mivo = 0, st0_mivo = 0;
    bench::Accuracy inverse;
    for (int n = 0; n < kPoses; ++n) {
        float j[18] = {};
        if (tltoja2(0, 0, &poses[n], j, nullptr, words[n]) == 0) {
            ++st0_mivo;
            TMatrix back;
            jatotl(0, 0, j, &back);
            const bench::PoseError e = bench::pose_error(back, frames[n]);
            inverse.add(e);
            if (e.mm < 0.1 && e.rad < 1e-3)
                ++ok_mivo;
        }
    }

    // KDL again, asked for the accuracy libmivo delivers.
    const double eps = std::max(inverse.mm(0.99) * 1e-3, inverse.rad(0.99));
    KDL::ChainIkSolverPos_NR_JL ik_eq(chain, qmin, qmax, fk, ikv, 100, eps);
    const KdlRun mid_eq = run_kdl(ik_eq, fk, frames, mid_seed);
    const KdlRun hot_eq = run_kdl(ik_eq, fk, frames, warm_seed);

    const Stats fm = stats(fwd_mivo), fkd = stats(fwd_kdl), im = stats(inv_mivo);
    printf("dov arm, %d random reachable poses, %d-bit host\n", kPoses,
           static_cast<int>(sizeof(void*) * 8));
    printf("%-26s %12s %12s\n", "ns per call", "median", "p99");
    const auto line = [](const char* name, const std::vector<double>& v) {
        const Stats st = stats(v);
        printf("%-26s %12.1f %12.1f\n", name, st.median, st.p99);
    };
    line("forward libmivo", fwd_mivo);
    line("forward KDL", fwd_kdl);
    line("inverse libmivo", inv_mivo);
    line("inverse KDL NR_JL", mid.ns);
    line("  of it converged", mid.converged_ns);
    line("inverse KDL warm seed", hot.ns);
    line("  of it converged", hot.converged_ns);
    char name[64];
    snprintf(name, sizeof name, "inverse KDL eps %.1e", eps);
    line(name, mid_eq.ns);
    line("  of it converged", mid_eq.converged_ns);
    line("  from a warm seed", hot_eq.ns);
    line("    of it converged", hot_eq.converged_ns);

    // Accuracy against KDL's forward pose of the drawn joints, in double.
    bench::Accuracy::print_header();
    forward.print("forward libmivo (float)");
    inverse.print("inverse libmivo");
    mid.accuracy.print("inverse KDL eps 1e-5");
    hot.accuracy.print("  from a warm seed");
    snprintf(name, sizeof name, "inverse KDL eps %.1e", eps);
    mid_eq.accuracy.print(name);
    hot_eq.accuracy.print("  from a warm seed");

    printf(
        "forward: libmivo takes %.3fx KDL's time (median; goal <= 0.45), "
        "worst %.1e mm and %.1e rad off KDL's double\n",
        fm.median / fkd.median, forward.mm(1.0), forward.rad(1.0));
    printf("inverse: libmivo is %.0fx faster than KDL from mid-range (median)\n",
           median(mid.ns) / im.median);
    printf("         %.0fx faster than its converged calls from mid-range (median)\n",
           median(mid.converged_ns) / im.median);
    printf("         %.0fx faster than KDL from a warm seed (median; goal >= 100)\n",
           median(hot.ns) / im.median);
    printf("         at eps 1e-5: KDL's p99 %.1e mm and %.1e rad, libmivo's %.1e mm and %.1e rad\n",
           mid.accuracy.mm(0.99), mid.accuracy.rad(0.99), inverse.mm(0.99), inverse.rad(0.99));
    printf(
        "         at equal accuracy (KDL eps %.1e): %.0fx faster from mid-range, %.0fx "
        "from a warm seed (medians)\n",
        eps, median(mid_eq.ns) / im.median, median(hot_eq.ns) / im.median);
    printf("libmivo: %d/%d solutions, %d/%d within 0.1 mm and 1e-3 rad of the pose\n", st0_mivo,
           kPoses, ok_mivo, kPoses);
    printf(
        "KDL: %d/%d converged from mid-range, %d/%d from a warm seed; at eps %.1e %d/%d and "
        "%d/%d\n",
        converged(mid), kPoses, converged(hot), kPoses, eps, converged(mid_eq), kPoses,
        converged(hot_eq), kPoses);
    return sink == 12345.0f ? 1 : 0;
}

// The seven-axis tyk arm in libmivo's kinematics against the same chain in
// KDL, in one run on one machine: the inverse per call and the share of
// poses each solver solves, started from the same reference joints. libmivo
// runs its damped Newton iteration (through the frame, which removes lt);
// KDL runs its position solvers Newton-Raphson with joint limits and
// Levenberg-Marquardt on the full pose. Each solver's accuracy (position in
// mm, rotation angle in rad, against KDL's forward pose of the drawn joints)
// is printed beside its time; then KDL runs again asked for the accuracy
// libmivo delivers: NR_JL with eps the larger of libmivo's p99 position error
// in m and its p99 rotation error in rad, LMA with the square of that (its
// tolerance applies to the squared error).
//
// Built for the host by scripts/bench-kdl beside the dov comparison.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_lma.hpp>
#include <kdl/chainiksolverpos_nr_jl.hpp>
#include <kdl/chainiksolvervel_pinv.hpp>
#include <random>
#include <vector>

#include "../stats.h"
#include "kdl_accuracy.h"
#include "kine/am_commn_internal.h"
#include "kine/am_tyk_internal.h"

namespace
{

const int kPoses = 5000;
const int kBatch = 16;  // libmivo calls per timed batch
const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180;
const float kLt = 100;      // mm, added and removed by the frame
const double kRange = 2.5;  // joints drawn in +-kRange rad
const double kLimit = 3.1;  // the joint limits KDL's NR_JL keeps to

using bench::median;
using bench::now_ns;

void bind_tyk()
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    mat_copy_solvers(arm, kSolversTyk);
    arm.link.lt = kLt;
    for (int i = 0; i < 7; ++i) {
        arm.limitM[i] = static_cast<float>(-kLimit);
        arm.limitP[i] = static_cast<float>(kLimit);
    }
}

// The same arm for KDL, in metres: joint 1 about z at the base, 380 mm up;
// joints 2 to 6 about axes tilted by 45 degrees toward +y and -y in turn,
// each followed by its link along the local z; joint 7 about z, then lt.
KDL::Chain kdl_chain()
{
    using namespace KDL;
    const double m = 1e-3, k = sqrt(0.5);
    Chain c;
    c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, 380 * m))));
    const double len[5] = {220, 220, 220, 220, 283};
    for (int j = 0; j < 5; ++j) {
        const Vector axis(0, (j % 2 == 0) ? k : -k, k);
        c.addSegment(Segment(Joint("j", Vector::Zero(), axis, Joint::RotAxis),
                             Frame(Vector(0, 0, len[j] * m))));
    }
    c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, kLt * m))));
    return c;
}

struct Result {
    double ns;
    int solved;
    bench::Accuracy accuracy;
};

}  // namespace

int main()
{
    bind_tyk();
    const KDL::Chain chain = kdl_chain();
    KDL::ChainFkSolverPos_recursive fk(chain);
    KDL::ChainIkSolverVel_pinv ikv(chain);
    KDL::JntArray qmin(7), qmax(7);
    for (int i = 0; i < 7; ++i) {
        qmin(i) = -kLimit;
        qmax(i) = kLimit;
    }
    KDL::ChainIkSolverPos_NR_JL nr(chain, qmin, qmax, fk, ikv, 100, 1e-5);
    KDL::ChainIkSolverPos_LMA lma(chain, 1e-5, 500);

    printf("tyk arm, %d random poses, %d-bit host; references a few degrees from the joints\n",
           kPoses, static_cast<int>(sizeof(void*) * 8));
    printf("%-10s %14s %14s %14s %10s %10s %10s\n", "reference", "libmivo ns", "KDL NR_JL ns",
           "KDL LMA ns", "libmivo", "NR_JL", "LMA");
    for (double spread : {3.0, 10.0}) {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> u(-kRange, kRange), d(-spread, spread);
        std::vector<std::vector<float>> joints(kPoses, std::vector<float>(18, 0.0f));
        std::vector<std::vector<float>> refs(kPoses, std::vector<float>(18, 0.0f));
        std::vector<TMatrix> poses(kPoses);
        std::vector<KDL::Frame> frames(kPoses);
        std::vector<KDL::JntArray> seeds(kPoses, KDL::JntArray(7));
        bench::Accuracy model;
        for (int n = 0; n < kPoses; ++n) {
            KDL::JntArray q(7);
            for (int i = 0; i < 7; ++i) {
                joints[n][i] = static_cast<float>(u(rng));
                refs[n][i] = joints[n][i] + static_cast<float>(d(rng) * kDeg);
                q(i) = joints[n][i];
                seeds[n](i) = refs[n][i];
            }
            jatotl(0, 0, joints[n].data(), &poses[n]);
            fk.JntToCart(q, frames[n]);
            model.add(bench::pose_error(poses[n], frames[n]));
        }
        if (model.mm(1.0) > 1e-2 || model.rad(1.0) > 1e-5) {
            printf("the two models disagree: %.2e mm, %.2e rad\n", model.mm(1.0), model.rad(1.0));
            return 1;
        }

        // libmivo in batches (one call is too short to time alone); solved:
        // status 0 and the forward of the result within 0.1 mm and 1e-3.
        volatile float sink = 0;
        std::vector<double> t_mivo;
        for (int n = 0; n + kBatch <= kPoses; n += kBatch) {
            float j[18] = {};
            const double t0 = now_ns();
            for (int k = 0; k < kBatch; ++k) {
                tltoja2(0, 0, &poses[n + k], j, refs[n + k].data(), 0);
                sink = sink + j[0];
            }
            t_mivo.push_back((now_ns() - t0) / kBatch);
        }
        Result mivo = {median(t_mivo), 0, {}};
        for (int n = 0; n < kPoses; ++n) {
            float j[18] = {};
            if (tltoja2(0, 0, &poses[n], j, refs[n].data(), 0) != 0)
                continue;
            TMatrix back;
            jatotl(0, 0, j, &back);
            const bench::PoseError e = bench::pose_error(back, frames[n]);
            mivo.accuracy.add(e);
            if (e.mm < 0.1 && e.rad < 1e-3)
                ++mivo.solved;
        }

        // KDL call by call; solved: its own convergence within 1e-5.
        auto run_kdl = [&](KDL::ChainIkSolverPos& ik) {
            std::vector<double> t;
            Result r = {0, 0, {}};
            std::vector<KDL::JntArray> out(kPoses, KDL::JntArray(7));
            std::vector<int> st(kPoses);
            for (int n = 0; n < kPoses; ++n) {
                const double t0 = now_ns();
                st[n] = ik.CartToJnt(seeds[n], frames[n], out[n]);
                t.push_back(now_ns() - t0);
            }
            for (int n = 0; n < kPoses; ++n) {
                if (st[n] < 0)
                    continue;
                ++r.solved;
                KDL::Frame f;
                fk.JntToCart(out[n], f);
                r.accuracy.add(bench::pose_error(f, frames[n]));
            }
            r.ns = median(t);
            return r;
        };
        const Result rnr = run_kdl(nr);
        const Result rlma = run_kdl(lma);
        const double eps = std::max(mivo.accuracy.mm(0.99) * 1e-3, mivo.accuracy.rad(0.99));
        KDL::ChainIkSolverPos_NR_JL nr_eq(chain, qmin, qmax, fk, ikv, 100, eps);
        KDL::ChainIkSolverPos_LMA lma_eq(chain, eps * eps, 500);
        const Result rnr_eq = run_kdl(nr_eq);
        const Result rlma_eq = run_kdl(lma_eq);
        char label[32];
        snprintf(label, sizeof label, "+-%.0f deg", spread);
        printf("%-10s %14.1f %14.1f %14.1f %9.1f%% %9.1f%% %9.1f%%\n", label, mivo.ns, rnr.ns,
               rlma.ns, 100.0 * mivo.solved / kPoses, 100.0 * rnr.solved / kPoses,
               100.0 * rlma.solved / kPoses);
        printf("%-10s KDL NR_JL takes %.1fx libmivo's time, KDL LMA %.1fx (medians)\n", "",
               rnr.ns / mivo.ns, rlma.ns / mivo.ns);
        printf(
            "%-10s at eps %.1e (LMA %.1e): NR_JL %.1f ns %.1fx, LMA %.1f ns %.1fx, solved "
            "%.1f%% and %.1f%%\n",
            "", eps, eps * eps, rnr_eq.ns, rnr_eq.ns / mivo.ns, rlma_eq.ns, rlma_eq.ns / mivo.ns,
            100.0 * rnr_eq.solved / kPoses, 100.0 * rlma_eq.solved / kPoses);
        bench::Accuracy::print_header();
        mivo.accuracy.print("  libmivo");
        rnr.accuracy.print("  KDL NR_JL eps 1e-5");
        rlma.accuracy.print("  KDL LMA eps 1e-5");
        snprintf(label, sizeof label, "  KDL NR_JL eps %.1e", eps);
        rnr_eq.accuracy.print(label);
        snprintf(label, sizeof label, "  KDL LMA eps %.1e", eps * eps);
        rlma_eq.accuracy.print(label);
        if (sink == 12345.0f)
            return 1;
    }
    return 0;
}

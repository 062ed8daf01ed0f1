// The wal arm's Jacobian in libmivo against KDL's Jacobian of the same
// chain, in one run on one machine: ns per call of each, the ratio of their
// medians, and the largest element difference over random joints. Both
// give the tool tip's linear velocity (m/rad) and the angular velocity in
// base axes per joint; libmivo's call includes its own forward pass, as
// KDL's does.
//
// Built for the host by scripts/bench-kdl beside kine_vs_kdl.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <kdl/chain.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <random>
#include <vector>

#include "../stats.h"
#include "kine/am_commn_internal.h"
#include "kine/am_wal_internal.h"

namespace
{

const int kJoints = 10000;
const int kBatch = 64;
const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180;

// l0, l1, l2, l3 (not part of the arm), l4, lt in mm; the tool tip in the
// flange frame.
const float kLink[6] = {0, 150, 600, 120, 650, 100};
const float kTool[3] = {40, -30, 120};

using bench::median;
using bench::now_ns;

double p99(const std::vector<double>& v)
{
    return bench::stats(v).p99;
}

void bind_wal()
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    arm.code = 1;
    mat_copy_solvers(arm, kSolversWal);
    arm_link_from(kLink, &arm.link);
    for (int i = 0; i < 6; ++i) {
        arm.limitM[i] = static_cast<float>(-165 * kDeg);
        arm.limitP[i] = static_cast<float>(165 * kDeg);
    }
}

// The same arm for KDL in metres, ending at the tool tip.
KDL::Chain kdl_chain()
{
    using namespace KDL;
    const double m = 1e-3;
    Chain c;
    c.addSegment(Segment(Joint(Joint::RotZ, -1), Frame(Vector(0, kLink[1] * m, 0))));
    c.addSegment(Segment(Joint(Joint::RotX, -1), Frame(Vector(0, 0, kLink[2] * m))));
    c.addSegment(Segment(Joint(Joint::RotX), Frame(Vector(0, 0, kLink[4] * m))));
    c.addSegment(Segment(Joint(Joint::RotZ)));
    c.addSegment(Segment(Joint(Joint::RotX)));
    c.addSegment(Segment(Joint(Joint::RotZ),
                         Frame(Vector(kTool[0] * m, kTool[1] * m, (kLink[5] + kTool[2]) * m))));
    return c;
}

}  // namespace

int main()
{
    bind_wal();
    const KDL::Chain chain = kdl_chain();
    KDL::ChainJntToJacSolver jac_solver(chain);
    TMatrix tool = {};
    tool.n = {1, 0, 0};
    tool.o = {0, 1, 0};
    tool.a = {0, 0, 1};
    tool.p = {kTool[0], kTool[1], kTool[2]};

    std::mt19937 rng(2025);
    std::uniform_real_distribution<double> u(-165 * kDeg, 165 * kDeg);
    std::vector<std::vector<float>> joints(kJoints, std::vector<float>(18, 0.0f));
    std::vector<KDL::JntArray> kdl_joints(kJoints, KDL::JntArray(6));
    for (int n = 0; n < kJoints; ++n)
        for (int i = 0; i < 6; ++i) {
            joints[n][i] = static_cast<float>(u(rng));
            kdl_joints[n](i) = joints[n][i];
        }

    // The largest element difference, and the largest element, over all joints.
    double worst = 0, largest = 0;
    for (int n = 0; n < kJoints; ++n) {
        float m66[36];
        TMatrix tip;
        Jacobi(0, 0, joints[n].data(), &tool, m66, &tip);
        KDL::Jacobian jac(6);
        jac_solver.JntToJac(kdl_joints[n], jac);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                worst = std::max(worst, fabs(m66[i * 6 + j] - jac(i, j)));
                largest = std::max(largest, fabs(jac(i, j)));
            }
    }

    volatile float sink = 0;
    std::vector<double> t_mivo, t_kdl;
    for (int n = 0; n + kBatch <= kJoints; n += kBatch) {
        float m66[36];
        TMatrix tip;
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            Jacobi(0, 0, joints[n + k].data(), &tool, m66, &tip);
            sink = sink + m66[k % 36];
        }
        t_mivo.push_back((now_ns() - t0) / kBatch);
    }
    KDL::Jacobian jac(6);
    for (int n = 0; n + kBatch <= kJoints; n += kBatch) {
        const double t0 = now_ns();
        for (int k = 0; k < kBatch; ++k) {
            jac_solver.JntToJac(kdl_joints[n + k], jac);
            sink = sink + static_cast<float>(jac(k % 6, k % 6));
        }
        t_kdl.push_back((now_ns() - t0) / kBatch);
    }

    printf("wal arm Jacobian with a tool offset, %d random joints, %d-bit host\n", kJoints,
           static_cast<int>(sizeof(void*) * 8));
    printf("largest element difference %.2e (largest element %.3f; m/rad and rad/rad)\n", worst,
           largest);
    printf("%-22s %12s %12s\n", "ns per call", "median", "p99");
    printf("%-22s %12.1f %12.1f\n", "Jacobian libmivo", median(t_mivo), p99(t_mivo));
    printf("%-22s %12.1f %12.1f\n", "Jacobian KDL", median(t_kdl), p99(t_kdl));
    printf("Jacobian: libmivo takes %.3fx KDL's time (median)\n", median(t_mivo) / median(t_kdl));
    return sink == 12345.0f ? 1 : 0;
}

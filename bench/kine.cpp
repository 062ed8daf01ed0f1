// Cost per call of the pose conversions, transform products and the arm
// families' forward and inverse solvers.
// Each sample times a batch of calls over a ring of prepared poses; the
// program prints the median and the 99th percentile of ns per call.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "kine/am_hova_internal.h"
#include "kine/matrix_internal.h"

namespace
{

const int kRing = 64;
const int kBatch = 2000;
const int kSamples = 301;

float xyzoats[kRing][6];
float flats[kRing][12];
TMatrix mats[kRing];
TEur eurs[kRing];
float hova_joints[kRing][18];
TMatrix hova_poses[kRing];
float outj[18];
float out6[6];
float out12[12];
TMatrix outm;
TEur oute;
volatile float sink;

double now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

template <typename F>
void run(const char* name, F call)
{
    std::vector<double> per_call(kSamples);
    for (int s = 0; s < kSamples; ++s) {
        const double t0 = now_ns();
        for (int i = 0; i < kBatch; ++i)
            call(i & (kRing - 1));
        per_call[s] = (now_ns() - t0) / kBatch;
        sink = out6[0] + out12[0] + outm.p.x + oute.O + outj[0];
    }
    std::sort(per_call.begin(), per_call.end());
    printf("%-34s %9.1f %9.1f\n", name, per_call[kSamples / 2], per_call[kSamples * 99 / 100]);
}

}  // namespace

int main()
{
    unsigned seed = 7;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < kRing; ++i) {
        float* v = xyzoats[i];
        for (int k = 0; k < 3; ++k)
            v[k] = next(-1000, 1000);
        v[3] = next(-3.1f, 3.1f);
        v[4] = next(0.05f, 3.09f);
        v[5] = next(-3.1f, 3.1f);
        memset(&mats[i], 0, sizeof mats[i]);
        fpxyz_to_mat(v, &mats[i]);
        mat_to_fpmat(&mats[i], flats[i]);
        mattoeur(&mats[i], &eurs[i]);
    }
    // hova: joints inside its working box, and their poses.
    const float hova_lo[6] = {-1.2f, -0.8f, -0.8f, -1.0f, -1.0f, -2.5f};
    const float hova_hi[6] = {1.2f, 0.8f, 0.8f, 1.0f, 1.0f, 2.5f};
    for (int i = 0; i < kRing;) {
        float* j = hova_joints[i];
        for (int k = 0; k < 6; ++k)
            j[k] = next(hova_lo[k], hova_hi[k]);
        TMatrix m = {};
        jatot6_hova(0, 0, j, &m);
        float back[18];
        if (t6toja_hova(0, 0, &m, back, nullptr, 0) != 0)
            continue;  // the few the inverse refuses would time only the refusal
        hova_poses[i++] = m;
    }

    printf("libmivo kinematics arithmetic, %d-bit, %d calls per sample, %d samples\n",
           static_cast<int>(8 * sizeof(void*)), kBatch, kSamples);
    printf("%-34s %9s %9s\n", "operation", "median ns", "p99 ns");
    run("fpxyz_to_mat (xyzoat -> matrix)", [](int i) { fpxyz_to_mat(xyzoats[i], &outm); });
    run("mat_to_fpxyz (matrix -> xyzoat)", [](int i) { mat_to_fpxyz(&mats[i], out6); });
    run("fpmat_to_mat (12 floats, checked)", [](int i) { fpmat_to_mat(flats[i], &outm); });
    run("mat_to_fpmat (matrix -> 12 floats)", [](int i) { mat_to_fpmat(&mats[i], out12); });
    run("eurtomat", [](int i) { eurtomat(&eurs[i], &outm); });
    run("mattoeur", [](int i) { mattoeur(&mats[i], &oute); });
    run("n_mat_mul (re-orthonormalising)",
        [](int i) { n_mat_mul(&mats[i], &mats[(i + 1) & (kRing - 1)], &outm); });
    run("mat_mul (plain)", [](int i) { mat_mul(&mats[i], &mats[(i + 1) & (kRing - 1)], &outm); });
    run("mat_inverse", [](int i) { mat_inverse(&mats[i], &outm); });
    run("xyzoat * xyzoat -> xyzoat", [](int i) {
        TMatrix a = {}, b = {}, c = {};
        fpxyz_to_mat(xyzoats[i], &a);
        fpxyz_to_mat(xyzoats[(i + 1) & (kRing - 1)], &b);
        n_mat_mul(&a, &b, &c);
        mat_to_fpxyz(&c, out6);
    });
    run("jatot6_hova (forward)", [](int i) { jatot6_hova(0, 0, hova_joints[i], &outm); });
    run("t6toja_hova (inverse, checked)",
        [](int i) { t6toja_hova(0, 0, &hova_poses[i], outj, nullptr, 0); });
    return 0;
}

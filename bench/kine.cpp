// Cost per call of the pose conversions and transform products.
// Each sample times a batch of calls over a ring of prepared poses; the
// program prints the median and the 99th percentile of ns per call.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

#define CHAIN_NO_GTEST
#include "kine/fam_all.h"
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
float out6[6];
float out18[18];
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
        sink = out6[0] + out12[0] + outm.p.x + oute.O + out18[0];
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

    // Every family of the family table: its own forward and inverse (the
    // wrist-centre frame), over a ring of usable joints with old = the joints.
    static float joints[kRing][18];
    static TMatrix poses[kRing];
    static int words[kRing];
    for (const famtab::TFamilyCase& fc : famtab::all_families()) {
        if (!famtab::bind(fc))
            continue;
        const TMatArmData& arm = MatArmData[0][0];
        for (int i = 0; i < kRing; ++i) {
            float* j = joints[i];
            do {
                memset(j, 0, sizeof joints[i]);
                for (int k = 0; k < fc.axes; ++k)
                    j[k] = next(fc.lo[k], fc.hi[k]);
            } while (fc.usable && !fc.usable(fc.link, j));
            arm.fp_jatot6(0, 0, j, &poses[i]);
            words[i] = 0;
            if (arm.fp_config)
                GetConfig(0, 0, j, &words[i]);
            else if (fc.word)
                words[i] = fc.word(j);
        }
        char name[64];
        snprintf(name, sizeof name, "%s forward", fc.family);
        run(name, [&arm](int i) { arm.fp_jatot6(0, 0, joints[i], &outm); });
        snprintf(name, sizeof name, "%s inverse", fc.family);
        run(name, [&arm](int i) { arm.fp_t6toja(0, 0, &poses[i], out18, joints[i], words[i]); });
    }
    return 0;
}

// Cost per call of the pose conversions and transform products.
// Each sample times a batch of calls over a ring of prepared poses; the
// program prints the median and the 99th percentile of ns per call.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "kine/am_commn_internal.h"
#include "kine/kineapi_internal.h"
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
        sink = out6[0] + out12[0] + outm.p.x + oute.O;
    }
    std::sort(per_call.begin(), per_call.end());
    printf("%-34s %9.1f %9.1f\n", name, per_call[kSamples / 2], per_call[kSamples * 99 / 100]);
}

// One arm-family model bound as robot 0 of controller 0, with joints that
// keep clear of its singular bands and the poses they give.
struct FamilyRow {
    const char* name;
    const char* model;
    float link[6];
    int sw;
};

const FamilyRow kFamilyRows[] = {
    {"wix", "WIX001", {450, 150, 600, 0, 650, 100}, 0},
    {"qir", "QIR001", {500, 0, 700, 0, 800, 0}, 0},
    {"tuv", "TUV001", {400, 100, 560, 0, 620, 80}, 0},
    {"mab", "MAB001", {500, 200, 650, 0, 700, 120}, 0},
    {"MabX", "MABX001", {450, 150, 600, 0, 640, 100}, 0},
    {"yam", "YAM001", {450, 150, 600, 120, 650, 100}, 0},
    {"gop (SW 5)", "GOP001", {400, 100, 560, 90, 600, 80}, 5},
    {"oku", "OKU001", {420, 160, 600, 0, 700, 90}, 0},
    {"vop (hand model)", "VOP001-H", {400, 100, 600, 700, 0, 90}, 0},
    {"dovpara", "DOVPARA002-H", {350, 0, 550, 600, 0, 70}, 0},
};

float fam_joints[kRing][18];
TMatrix fam_poses[kRing];
int fam_words[kRing];
float fam_out[18];
std::atomic<float> fam_sink{0};

bool bind_row(const FamilyRow& row)
{
    TMatArmData& arm = MatArmData[0][0];
    memset(&arm, 0, sizeof arm);
    int k = 0;
    while (k < MAT_ROBOT_TABLE_ROWS && MatRobotTable[k].name[0] &&
           strncmp(row.model, MatRobotTable[k].name, strlen(MatRobotTable[k].name)) != 0)
        ++k;
    if (k == MAT_ROBOT_TABLE_ROWS || !MatRobotTable[k].name[0])
        return false;
    arm.code = k + 1;
    memcpy(arm.name, row.model, strnlen(row.model, MAT_NAME_LEN));
    mat_copy_solvers(arm, MatRobotTable[k]);
    arm_link_from(row.link, &arm.link);
    for (int i = 0; i < 6; ++i) {
        arm.limitM[i] = -3.1f;
        arm.limitP[i] = 3.1f;
    }
    arm.swdata_jt5mtn = row.sw;
    return arm.fp_jatot6 && arm.fp_t6toja;
}

template <typename Next>
void run_family(const FamilyRow& row, Next& next)
{
    if (!bind_row(row)) {
        printf("%-34s not bound\n", row.name);
        return;
    }
    TMatArmData& arm = MatArmData[0][0];
    for (int i = 0; i < kRing; ++i) {
        float* j = fam_joints[i];
        memset(j, 0, sizeof fam_joints[i]);
        j[0] = next(-2.5f, 2.5f);
        j[1] = next(0.1f, 0.6f);
        j[2] = next(-0.6f, -0.1f);
        j[3] = next(-2.5f, 2.5f);
        j[4] = next(0.4f, 1.2f);
        j[5] = next(-2.5f, 2.5f);
        memset(&fam_poses[i], 0, sizeof fam_poses[i]);
        arm.fp_jatot6(0, 0, j, &fam_poses[i]);
        fam_words[i] = 0;
        if (arm.fp_config)
            GetConfig(0, 0, j, &fam_words[i]);
    }
    int refused = 0;
    for (int i = 0; i < kRing; ++i)
        refused += arm.fp_t6toja(0, 0, &fam_poses[i], fam_out, fam_joints[i], fam_words[i]) != 0;
    if (refused)
        printf("%s: %d of %d poses refused\n", row.name, refused, kRing);
    char label[64];
    snprintf(label, sizeof label, "%s forward", row.name);
    run(label, [&arm](int i) {
        TMatrix m;
        arm.fp_jatot6(0, 0, fam_joints[i], &m);
        fam_sink.store(m.p.x, std::memory_order_relaxed);
    });
    snprintf(label, sizeof label, "%s inverse", row.name);
    run(label, [&arm](int i) {
        const int st = arm.fp_t6toja(0, 0, &fam_poses[i], fam_out, fam_joints[i], fam_words[i]);
        fam_sink.store(fam_out[1] + static_cast<float>(st), std::memory_order_relaxed);
    });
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

    printf("arm-family solvers (wrist-centre frame, no flange length), ns per call\n");
    for (const FamilyRow& row : kFamilyRows)
        run_family(row, next);
    return 0;
}

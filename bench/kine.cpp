// Cost per call of the pose conversions and transform products.
// Each sample times a batch of calls over a ring of prepared poses; the
// program prints the median and the 99th percentile of ns per call.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#define CHAIN_NO_GTEST
#include "bench_util.h"
#include "comm/socklib_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/am_zeb_internal.h"
#include "kine/family_rows.h"
#include "kine/matrix_internal.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"

namespace
{

// A power of two, so that masking with kRing - 1 wraps an index without a division: call 64 takes
// pose 0 again, and the products pair pose 63 with pose 0.
const int kRing = 64;
const int kBatch = 2000;
// An odd count leaves one middle sample: after sorting, the median is index 150 and the p99 is
// index 301 * 99 / 100 = 297, with three slower samples above it.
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

// The iteration count of an iterative painting family, or null.
int* iterations_of(const char* family)
{
    if (strcmp(family, "nur") == 0)
        return &NUR_loop_count;
    if (strcmp(family, "yat") == 0)
        return &YAT_loop_count;
    if (strcmp(family, "rul3R") == 0)
        return &RUL_loop_count;
    return nullptr;
}

// batch and samples are smaller for the calls that cost milliseconds.
template <typename F>
void run(const char* name, F call, int batch = kBatch, int samples = kSamples)
{
    std::vector<double> per_call(samples);
    for (int s = 0; s < samples; ++s) {
        const double t0 = bench::now_ns();
        for (int i = 0; i < batch; ++i)
            call(i & (kRing - 1));
        per_call[s] = (bench::now_ns() - t0) / batch;
        sink = out6[0] + out12[0] + outm.p.x + oute.O + out18[0];
    }
    const bench::Stats st = bench::stats(per_call);
    printf("%-34s %9.1f %9.1f\n", name, st.median, st.p99);
}

// Draws joints within the row's ranges until the row finds them usable (any
// joints, for a row without such a test); the joints beyond its axes are 0.
template <typename Next>
void draw_usable(const famtab::TFamilyCase& fc, Next& next, float (&j)[18])
{
    do {
        memset(j, 0, sizeof j);
        for (int k = 0; k < fc.axes; ++k)
            j[k] = next(fc.lo[k], fc.hi[k]);
    } while (fc.usable && !fc.usable(fc.link, j));
}

// A simulated controller on loopback that reports the robots, opened and
// bound as controller cont; false when that fails.
bool open_sim(mivosim::Controller& sim, mivosim::Model& model, int cont,
              const std::vector<mivosim::ModelRobot>& robots)
{
    if (!sim.start())
        return false;
    model.edit([&robots](mivosim::ModelState& st) { st.robots = robots; });
    mivotest::point_ports(cont, sim);
    return mivo_YonapiOpen(cont, const_cast<char*>("127.0.0.1")) == cont &&
           mivo_InitializeKinematics(cont) == 0;
}

// nur's hybrid inverse over flange poses of usable joints, wrist = the joints.
template <typename Next>
void bench_hybrid(const famtab::TFamilyCase& fc, Next& next)
{
    static float joints[kRing][18];
    static TMatrix flanges[kRing];
    TMatrix tool = {};
    tool.n = {1, 0, 0};
    tool.o = {0, 1, 0};
    tool.a = {0, 0, 1};
    tool.p = {30, -20, 150};
    for (int i = 0; i < kRing; ++i) {
        float* j = joints[i];
        draw_usable(fc, next, joints[i]);
        jatotl(0, 0, j, &flanges[i]);
    }
    run("nur hybrid inverse (hytoja_Nur)", [&tool](int i) {
        memcpy(out18, joints[i], sizeof out18);
        hytoja_Nur(0, 0, &flanges[i], out18, joints[i], &tool);
    });
}

// The largest flange-position error of nur's inverse after a fixed number of
// iterations: with old = the joints (the round trip), with old joints 0.05 rad
// off the pose, and so near JT5 = 9 degrees, where the alternation of arm and
// wrist converges slowest. Failed conversions are counted, not measured.
template <typename Next>
void nur_accuracy(Next& next)
{
    const famtab::TFamilyCase* nur = nullptr;
    static const std::vector<famtab::TFamilyCase> all = famtab::all_families();
    for (const famtab::TFamilyCase& fc : all)
        if (strcmp(fc.family, "nur") == 0)
            nur = &fc;
    if (!nur)
        return;
    const int counts[] = {10, 20, 50};
    const int n = 400;
    printf("\nnur inverse over %d poses: largest flange-position error (mm) and failures\n", n);
    printf("%-40s %9s %9s %9s %6s\n", "l0, joints, old joints", "10 it.", "20 it.", "50 it.",
           "failed");
    const int saved = NUR_loop_count;
    const char* kinds[] = {"usable, old = joints", "usable, old 0.05 off",
                           "|JT5| 8.5..9.5 deg, old 0.05 off"};
    for (float l0 : {100.0f, 250.0f, 400.0f}) {
        famtab::TFamilyCase fc = *nur;
        fc.link[0] = l0;
        famtab::bind(fc);
        for (int kind = 0; kind < 3; ++kind) {
            double worst[3] = {};
            int failed = 0;
            for (int s = 0; s < n; ++s) {
                float j[18], old[18], out[18];
                draw_usable(fc, next, j);
                if (kind == 2)
                    j[4] = (next(0, 1) < 0.5f ? -1 : 1) * next(8.5f, 9.5f) * kchain::kDeg;
                const float off = kind == 0 ? 0.0f : 0.05f;
                for (int k = 0; k < 18; ++k)
                    old[k] = j[k] + (k < 6 ? (next(0, 1) < 0.5f ? -off : off) : 0.0f);
                TMatrix pose = {}, back = {};
                jatot6_Nur(0, 0, j, &pose);
                int word = 0;
                GetConfig(0, 0, j, &word);
                for (int c = 0; c < 3; ++c) {
                    NUR_loop_count = counts[c];
                    const int st = t6toja_Nur(0, 0, &pose, out, old, word);
                    if (st != 0 && st != MIVO_E_WRIST_NEAR_SINGULAR) {
                        failed += c == 0;
                        continue;
                    }
                    jatot6_Nur(0, 0, out, &back);
                    const double dx = back.p.x - pose.p.x, dy = back.p.y - pose.p.y,
                                 dz = back.p.z - pose.p.z;
                    worst[c] = fmax(worst[c], sqrt(dx * dx + dy * dy + dz * dz));
                }
            }
            char name[64];
            snprintf(name, sizeof name, "l0 %.0f, %s", l0, kinds[kind]);
            printf("%-40s %9.3f %9.3f %9.3f %6d\n", name, worst[0], worst[1], worst[2], failed);
        }
    }
    NUR_loop_count = saved;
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
    // The exported arithmetic: the same work behind the exported checks.
    auto next_of = [](int i) { return (i + 1) & (kRing - 1); };
    run("mivo_MultiplyXyzoat",
        [&](int i) { mivo_MultiplyXyzoat(xyzoats[i], xyzoats[next_of(i)], out6); });
    run("mivo_MultiplyMatrix",
        [&](int i) { mivo_MultiplyMatrix(flats[i], flats[next_of(i)], out12); });
    run("mivo_InverseXyzoat", [](int i) { mivo_InverseXyzoat(xyzoats[i], out6); });
    run("mivo_InverseMatrix", [](int i) { mivo_InverseMatrix(flats[i], out12); });
    run("mivo_MatrixToXyzoat", [](int i) { mivo_MatrixToXyzoat(flats[i], out6); });
    run("mivo_XyzoatToMatrix", [](int i) { mivo_XyzoatToMatrix(xyzoats[i], out12); });
    run("mivo_FrameXyzoat", [&](int i) {
        mivo_FrameXyzoat(xyzoats[i], xyzoats[next_of(i)], xyzoats[next_of(i + 1)],
                         xyzoats[next_of(i + 2)], out6);
    });
    run("mivo_FrameMatrix", [&](int i) {
        mivo_FrameMatrix(flats[i], flats[next_of(i)], flats[next_of(i + 1)], flats[next_of(i + 2)],
                         out12);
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
            draw_usable(fc, next, joints[i]);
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
        // The iterative inverses run their count with no early exit: a call
        // that is not refused uses exactly that many iterations, a refused
        // one fewer, so the row names the count and the refusals in the ring.
        const int* count = iterations_of(fc.family);
        if (count) {
            int refused = 0;
            for (int i = 0; i < kRing; ++i) {
                const int st = arm.fp_t6toja(0, 0, &poses[i], out18, joints[i], words[i]);
                refused += st != 0 && st != MIVO_E_WRIST_NEAR_SINGULAR;
            }
            snprintf(name, sizeof name, "%s inverse (%d it., %d refused)", fc.family,
                     *count < 1 ? 1 : *count, refused);
        } else {
            snprintf(name, sizeof name, "%s inverse", fc.family);
        }
        run(name, [&arm](int i) { arm.fp_t6toja(0, 0, &poses[i], out18, joints[i], words[i]); });
        if (strcmp(fc.family, "dov") == 0) {
            // The same inverse through the frame: lt, the old-joint check and
            // the history on top of the family's solve.
            static float flanges[kRing][6];
            for (int i = 0; i < kRing; ++i)
                JointToXyzoat(0, 0, joints[i], flanges[i]);
            run("dov XyzoatToJoint2 (frame)",
                [](int i) { XyzoatToJoint2(0, 0, flanges[i], out18, joints[i], words[i]); });
        }
        if (strcmp(fc.family, "nur") == 0)
            bench_hybrid(fc, next);
        if (!fc.jacobian)
            continue;
        // The Jacobians through the frame, tool offset included: the tool-tip
        // pose and the 6x6 matrix.
        static TMatrix tool;
        tool = {};
        tool.n = {1, 0, 0};
        tool.o = {0, 1, 0};
        tool.a = {0, 0, 1};
        tool.p = {40, -30, 120};
        static float m66[36];
        snprintf(name, sizeof name, "%s Jacobi", fc.family);
        run(name, [](int i) {
            Jacobi(0, 0, joints[i], &tool, m66, &outm);
            out6[0] = m66[i % 36];
        });
        snprintf(name, sizeof name, "%s Ja_inv", fc.family);
        run(name, [](int i) {
            Ja_inv(0, 0, joints[i], &tool, m66, &outm);
            out6[0] = m66[i % 36];
        });

        // The same through the exported functions, on a robot bound from a
        // simulated controller's answer: the checks and the tool matrix's
        // conversion besides; nothing goes on the wire.
        const int cont = 3;
        mivosim::Controller sim("127.0.0.1");
        mivosim::Model model(sim);
        mivosim::ModelRobot r = mivosim::sixAxisRobot(std::string(fc.model) + "-A");
        for (int k = 0; k < 6; ++k) {
            r.links[k] = fc.link[k];
            r.joints[k].lower = fc.lo[k];
            r.joints[k].upper = fc.hi[k];
        }
        if (!open_sim(sim, model, cont, {r}))
            return 1;
        static float tool12[12];
        mat_to_fpmat(&tool, tool12);
        if (mivo_JacobiMatrix(cont, 0, joints[0], tool12, m66, out12) != 0 ||
            mivo_JaInvMatrix(cont, 0, joints[0], tool12, m66, out12) != 0)
            return 1;
        snprintf(name, sizeof name, "%s mivo_JacobiMatrix", fc.family);
        run(name, [](int i) {
            mivo_JacobiMatrix(cont, 0, joints[i], tool12, m66, out12);
            out6[0] = m66[i % 36];
        });
        snprintf(name, sizeof name, "%s mivo_JaInvMatrix", fc.family);
        run(name, [](int i) {
            mivo_JaInvMatrix(cont, 0, joints[i], tool12, m66, out12);
            out6[0] = m66[i % 36];
        });
        mivo_YonapiClose(cont);
    }

    // hux asks the controller for its arm information at every inverse, so
    // its inverse is timed against a simulated controller on loopback: two
    // "arm" round trips and the solve, call by call.
    {
        const int cont = 2;
        mivosim::Controller sim("127.0.0.1");
        mivosim::Model model(sim);
        mivosim::ModelRobot r = mivosim::sixAxisRobot(std::string(kHuxModel) + "-A");
        const float link[6] = {450, 150, 600, 120, 650, 100};
        for (int k = 0; k < 6; ++k)
            r.links[k] = link[k];
        if (!open_sim(sim, model, cont, {r}))
            return 1;
        const float j[18] = {0.3f, 0.2f, -0.4f, 0.5f, -0.6f, 0.7f};
        const float flat[6] = {600, 200, 500, 0.3f, 1.2f, -0.4f};
        std::vector<double> us;
        int failures = 0;
        for (int i = -100; i < 2000; ++i) {
            const double t0 = bench::now_us();
            if (mivo_XyzoatToJoint2(cont, 0, flat, out18, j, 0) != 0)
                ++failures;
            if (i >= 0)
                us.push_back(bench::now_us() - t0);
            sink = out18[0];
        }
        mivo_YonapiClose(cont);
        const bench::Stats st = bench::stats(us);
        printf("%-34s %9.1f %9.1f%s\n", "hux inverse (2 arm queries)", st.median * 1e3,
               st.p99 * 1e3, failures ? "  (some calls failed)" : "");
    }
    nur_accuracy(next);

    // The seven-axis families beyond their table rows: lumo's cubic joint-1
    // rule, and its retry sweep on a target out of reach (3601 solves); tyk
    // started a few degrees away from the solution.
    static float olds[kRing][18];
    for (const famtab::TFamilyCase& fc : famtab::kLumoRows) {
        if (!famtab::bind(fc))
            continue;
        for (int i = 0; i < kRing; ++i) {
            float* j = joints[i];
            draw_usable(fc, next, joints[i]);
            jatot7_lumo(0, 0, j, &poses[i]);
            words[i] = fc.word(j);
        }
        mivo_SetJT1Mode(0);
        run("lumo inverse, cubic rule",
            [](int i) { t7toja_lumo(0, 0, &poses[i], out18, joints[i], words[i]); });
        mivo_SetJT1Mode(1);
        for (int i = 0; i < kRing; ++i)
            poses[i].p = TVector{3000.0f, 1000.0f, 2000.0f};
        sw_retry = 1;
        run(
            "lumo inverse, sweep, out of reach",
            [](int i) { t7toja_lumo(0, 0, &poses[i], out18, joints[i], words[i]); }, 4, 21);
        sw_retry = 0;
    }
    for (const famtab::TFamilyCase& fc : famtab::kTykRows) {
        if (!famtab::bind(fc))
            continue;
        for (int i = 0; i < kRing; ++i) {
            float* j = joints[i];
            memset(j, 0, sizeof joints[i]);
            for (int k = 0; k < fc.axes; ++k) {
                j[k] = next(fc.lo[k], fc.hi[k]);
                olds[i][k] = j[k] + next(-3.0f, 3.0f) * kchain::kDeg;
            }
            jatot7_tyk(0, 0, j, &poses[i]);
        }
        run("tyk inverse, 3 degrees away",
            [](int i) { t7toja_tyk(0, 0, &poses[i], out18, olds[i], 0); });
    }
    return 0;
}

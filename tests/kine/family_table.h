// One row per arm family for the shared family suite (test_families.cpp) and
// the kinematics benchmark: the model bound, its links and limits, the
// family's independent chain, how its inverse takes the configuration word,
// the bands that random joints avoid, and the tolerances. The rows are
// family_rows.h; each family's chains and bands are its fam_<family>.h.
#pragma once

#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "kine/am_commn_internal.h"
#include "kine/chain.h"
#include "kine/kineapi_internal.h"

namespace famtab
{

// How the inverse takes the configuration word.
enum TWay {
    kCallerWord,     // the caller's word selects the branch
    kOldJointsWord,  // recomputed from the old joints; the caller's word has no effect
    kWordIgnored,    // no branches chosen by a word
    kOwnTable,       // a mapping of the family's own (no configuration function)
};

// A row: the defaults below, then the fields that differ by name (see
// family_rows.h).
struct TFamilyCase {
    const char* family = "";       // names the test cases
    const char* model = "";        // an identifier of the family's rows
    float link[6] = {};            // l0, l1, l2, l3, l4, lt as the controller reports them
    float lo[7] = {}, hi[7] = {};  // sampling box, also the reported limits
    int axes = 6;
    // What the family's forward gives (the wrist-centre frame, lt excluded).
    kchain::H (*chain)(const float* link, const float* joint) = nullptr;
    TWay way = kCallerWord;
    // The word for families without a configuration function (else null).
    int (*word)(const float* joint) = nullptr;
    // False for joints inside a band the round trip avoids.
    bool (*usable)(const float* link, const float* joint) = nullptr;
    // Extra binding state, or null.
    void (*prepare)(TMatArmData& arm) = nullptr;
    double rot_tol = 1e-5, pos_tol = 5e-3;  // forward against the chain
    double joint_tol = 2e-3;                // round trip, radians or mm
    bool compare_pose = false;              // the round trip may give another exact solution
    int samples = 300, samples_armel = 40;
    bool jacobian = false;  // the family has Jacobians: checked against finite differences
    unsigned linear = 0;    // bit i set: joint i is linear (mm), compared without whole turns
    // The wrist's bend, whose 0 and +-pi are its singular poses: joint
    // bend_joint itself, or bend_of (a linear form in which that joint has
    // the slope +-1) when the bend is not a joint of its own.
    int bend_joint = 4;
    double (*bend_of)(const float* joint) = nullptr;
    // How far the forward's frame lies from the wrist centre (mm), which
    // turns a wrist's orientation error into a position error.
    double wrist_offset = 0;
};

// v[0..] from the list, the rest 0.
template <size_t N>
constexpr void set(float (&v)[N], std::initializer_list<float> from)
{
    size_t i = 0;
    for (float x : from)
        v[i++] = x;
    for (; i < N; ++i)
        v[i] = 0;
}

// The defaults with the row's names and links.
constexpr TFamilyCase named(const char* family, const char* model,
                            std::initializer_list<float> link)
{
    TFamilyCase c;
    c.family = family;
    c.model = model;
    set(c.link, link);
    return c;
}

// The table row that binds a model identifier, or null.
inline const TMatRobotTable* row_of(const char* model)
{
    const int k = kinebind::find_row(model);
    return k < 0 ? nullptr : &MatRobotTable[k];
}

// Binds MatArmData[cont_no][robot_no] as the binding does from an "arm" answer.
inline bool bind(const TFamilyCase& fc, int cont_no = 0, int robot_no = 0)
{
    const int k = kinebind::find_row(fc.model);
    if (k < 0)
        return false;
    TMatArmData& arm = MatArmData[cont_no][robot_no];
    memset(&arm, 0, sizeof arm);
    memcpy(arm.name, fc.model, strnlen(fc.model, MAT_NAME_LEN));
    TMivoArmInfoEnt ent = {};
    memcpy(ent.link, fc.link, sizeof fc.link);
    for (int i = 0; i < 7; ++i) {
        ent.limit_m[i] = fc.lo[i];
        ent.limit_p[i] = fc.hi[i];
    }
    ent.axes = static_cast<short>(fc.axes);
    for (int i = 0; i < MAT_LIMIT_NUM; ++i)
        if (fc.linear & (1u << i))
            ent.kind[i] = static_cast<char>(0xFF);
    kinebind::bind_row(arm, k, ent);
    if (fc.prepare)
        fc.prepare(arm);
    return true;
}

}  // namespace famtab

// One row per arm family for the shared family suite (test_families.cpp) and
// the kinematics benchmark: the model bound, its links and limits, the
// family's independent chain, how its inverse takes the configuration word,
// the bands that random joints avoid, and the tolerances. Each family keeps
// its rows in its own header fam_<family>.h and adds them to kAllFamilies.
#pragma once

#include <string.h>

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

struct TFamilyCase {
    const char* family;  // names the test cases
    const char* model;   // an identifier of the family's rows
    float link[6];       // l0, l1, l2, l3, l4, lt as the controller reports them
    float lo[7], hi[7];  // sampling box, also the reported limits
    int axes;
    // What the family's forward gives (the wrist-centre frame, lt excluded).
    kchain::H (*chain)(const float* link, const float* joint);
    TWay way;
    // The word for families without a configuration function (else null).
    int (*word)(const float* joint);
    // False for joints inside a band the round trip avoids.
    bool (*usable)(const float* link, const float* joint);
    // Extra binding state, or null.
    void (*prepare)(TMatArmData& arm);
    double rot_tol, pos_tol;  // forward against the chain
    double joint_tol;         // round trip, radians or mm
    bool compare_pose;        // the round trip may give another exact solution
    int samples, samples_armel;
    bool jacobian;    // the family has Jacobians: checked against finite differences
    unsigned linear;  // bit i set: joint i is linear (mm), compared without whole turns
    // The wrist's bend, whose 0 and +-pi are its singular poses: joint
    // bend_joint itself, or bend_of (a linear form in which that joint has
    // the slope +-1) when the bend is not a joint of its own.
    int bend_joint = 4;
    double (*bend_of)(const float* joint) = nullptr;
    // How far the forward's frame lies from the wrist centre (mm), which
    // turns a wrist's orientation error into a position error.
    double wrist_offset = 0;
};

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

// One row per arm family for the shared suite: the links and the sampling
// box of a model, the family's independent chain, where the configuration
// word comes from, the bands to keep away from, tolerances and sample counts.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/chain.h"

namespace famtab
{

// How a family uses the configuration word.
enum class ConfWay {
    caller,      // the caller's word selects the branch
    old_joints,  // the word is recomputed from the old joints
    ignored,     // no word
    own,         // a sign table of the family's own
};

struct FamilyCase {
    const char* family;
    const char* model;   // a model identifier that binds to the family's rows
    float link[6];       // l0..l4, lt as reported
    float lo[6], hi[6];  // sampling box, caller's joints (also the limits)
    // What jatot6 returns: the wrist-centre frame without lt.
    chain::H (*chain)(const float* link6, const float* joint);
    ConfWay way;
    int (*word)(const float* joint);  // families without a configuration function
    bool (*usable)(const float* link6, const float* joint);  // away from the singular bands
    void (*prepare)(TMatArmData& arm);                       // extra binding state, or null
    double rot_tol, pos_tol, joint_tol;
    bool compare_pose;  // the round trip compares poses, not joints
    int samples_i686, samples_armel;
    bool jacobian;
};

}  // namespace famtab

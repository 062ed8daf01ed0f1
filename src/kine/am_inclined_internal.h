// The iterative core of the painting arms with the inclined 60-degree wrist
// (nur, yat and rul3R): one geometry, one forward, one configuration rule and
// one inverse that solves arm and wrist alternately. The families differ only
// in what the wrist bands return, which the parameter record names; each
// keeps thin exported fronts with its own names and its own loop count.
#pragma once

#include "kine/am_family_internal.h"

namespace inclined
{

// A family names its sign steps and its reach, and the fields it changes.
struct TParams {
    FP_NEGJNT negjnt = nullptr;  // the family's first sign step (negate joints 1 and 3)
    const float* pex = nullptr;  // the second sign step: a non-zero entry negates the joint
    bool near_warning = false;   // a wrist near its singularity warns (MIVO_E_WRIST_NEAR_SINGULAR)
    int singular_code = MIVO_E_WRIST_SINGULAR;  // what a singular wrist returns
    int limit_code = MIVO_E_WRIST_LIMIT;        // what a wrist bent beyond its limit returns
    float check_arm4 = 0.0f;  // smallest wrist-centre distance from the JT1 and JT2 axes, mm
};

// A rotation in row order, and the product a . b.
struct M3 {
    float m[3][3];
};
M3 mul(const M3& a, const M3& b);

// The flange of a last-link rotation R whose x axis is the approach:
// n = -R e2, o = -R e3, a = R e1 (n, o and a of mat; p is not written).
void set_flange(const M3& R, TMatrix* mat);

// th - 2 pi above upper_lim, th + 2 pi below lower_lim, else th (one step).
float cnv_area(float th, float upper_lim, float lower_lim);

// th brought into [-pi, pi) by whole turns as the configuration rules step it;
// huge values are first brought near by a remainder, so the loop ends.
float wrap_config(float th);

// Caller's joints (or null, read as zeros) to internal angles and back.
void to_internal(const TParams& p, const TArmLink& l, const float* joint, float* th);

// The flange-centre pose of the caller's joints (lt excluded).
void forward(const TParams& p, const TArmLink& l, const float* joint, TMatrix* mat);

// The configuration word of the caller's joints.
int config_word(const TParams& p, const TArmLink& l, const float* joint);

// How far the flange of a converted pose may lie from the target, mm (said
// in mivo.h beside the loop counts); the iterations do not stop early, so a
// pose they leave farther is refused.
const float kReachTolerance = 0.1f;

// Caller's joints of a flange-centre pose after max(loops, 1) iterations;
// MIVO_E_NOSOLUTION when their flange is more than kReachTolerance from the
// pose. Writes joint[0..5] only when it returns 0 or MIVO_E_WRIST_NEAR_SINGULAR.
int inverse(const TParams& p, const TArmLink& l, const kfam::TLimits& lim, int loops,
            const TMatrix* mat, const float* old_joint, int conf, float* joint);

}  // namespace inclined

// The core of the articulated arms (dov and its relatives): a vertical
// joint 1, a shoulder offset l1, an upper arm l2, an elbow solved by the law
// of cosines, and a spherical wrist. The families differ only in the terms
// that the parameter record names; each keeps thin exported fronts that map
// its joints, call these pure functions, and map the result back.
#pragma once

#include "kine/am_family_internal.h"

namespace articulated
{

// How the forearm between elbow and wrist centre is measured.
enum TForearm {
    kForearmOffset,    // offset l3 and length l4 at an angle alpha = atan2(l3, l4)
    kForearmNone,      // no l3 at all: D over dl2l4, alpha = 0
    kForearmStraight,  // l3 + l4 as one straight length
};

// A family starts from these values and names the fields it changes: no
// offsets, the shoulder at the base, the forearm's offset l3, the elbow
// cosine moved by 1e-6 within the float bound 1.000001, the wrist singular
// below 0.002 with joint 6 wrapped, six axes.
struct TParams {
    float off2 = 0.0f;         // added to the sign-mapped joint 2 to give theta2
    float off3 = 0.0f;         // the same for joint 3
    bool base_height = false;  // the shoulder stands at l0 above the base
    bool l0_last = false;      // p.z sums the chain before l0 (else l0 first)
    bool r_l3_first = false;   // the forward's reach sums -l3*c23 before +l4*s23
    TForearm forearm = kForearmOffset;
    bool elbow_bias = true;  // the elbow cosine is moved by `shift` away from zero
    float shift = 1e-6f;
    double bound = static_cast<double>(1.000001f);  // |D| at or beyond it is out of reach
    float ja5 = 0.002f;                             // |sin theta5| below it the wrist is singular
    bool singular_wrap6 = true;  // singular wrist with old joints: theta6 toward old joint 6
    bool five_axis = false;      // the arm's joint 4 is the chain's theta6 (no joint between)
    float j4_tol = 0.0f;         // five-axis: the largest chain theta4 that the arm can take
};

// Caller's joints (or null) to internal angles with the family's offsets and,
// for a five-axis arm, the remap onto the six-axis chain; and back. to_joints
// returns MIVO_E_NOSOLUTION for a five-axis solution that needs joint 4.
void to_internal(const TParams& p, const float* joint, float* th);
int to_joints(const TParams& p, const float* th, float* joint);

// Wrist-centre pose of the internal angles.
void forward(const TParams& p, const TArmLink& l, const float* th, TMatrix* mat);

// Internal angles of a wrist-centre pose for the word conf; old_th are the
// internal old angles, or null. 0 or MIVO_E_NOSOLUTION (th then unwritten).
int inverse(const TParams& p, const TArmLink& l, const kfam::TLimits& lim, const TMatrix* t6,
            const float* old_th, int conf, float* th);

// How config_word measures the elbow: the forearm offset d and length len
// of the reach, and the angle alpha of the straight forearm.
struct TElbow {
    float d, len, alpha;
};

// The elbow that the family's forearm gives.
TElbow elbow_of(const TParams& p, const TArmLink& l);

// Configuration word of internal angles.
int config_word(const TArmLink& l, const TElbow& e, const float* th);

// The exported solvers of a family that takes the caller's word, over the
// binding of (cont_no, robot_no) or the given link record.
int front_forward(const TParams& p, int cont_no, int robot_no, const float* joint, TMatrix* mat);
int front_inverse(const TParams& p, int cont_no, int robot_no, const TMatrix* t6, float* joint,
                  const float* jaold, int conf);
int front_config(const TParams& p, const TArmLink& l, const float* joint);
// The inverse of a family that takes its word from the old joints (the zero
// joints' word without them) instead of the caller.
int front_inverse_old_word(const TParams& p, int cont_no, int robot_no, const TMatrix* t6,
                           float* joint, const float* jaold);

}  // namespace articulated

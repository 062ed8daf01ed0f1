// The rulBBR family's solvers and its tables, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

// A model's lateral offset of the arm from the JT1 axis, mm.
struct TBBR_L5 {
    char name[26];
    float l5;
};

struct TIntfer23 {
    int type;
    float intfer23;
};

#define BBR_L5_ROWS 7
#define INTFER23_ROWS 3

extern "C" {
// Rows tried in order: a row matches a robot whose bound name begins with
// the row's name; the empty end row matches every robot.
extern MIVO_EXPORT TBBR_L5 bbr_l5[BBR_L5_ROWS];
// Carried for the application; no operation reads it.
extern MIVO_EXPORT TIntfer23 Intfer23_rulBBR[INTFER23_ROWS];

MIVO_EXPORT int jatot6_RulBBR(int cont_no, int robot_no, const float* joint, TMatrix* t6tran);
MIVO_EXPORT int t6toja_RulBBR(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                              const float* old_joint, int config);
MIVO_EXPORT void config_RulBBR(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                               int* conf);
MIVO_EXPORT void negjnt_RulBBR(const float* joint, float* negjnt);
MIVO_EXPORT float cnv_area_rulBBR(float th, float upper_lim, float lower_lim);
}

// rulBBR's solver set, for its rows of the robot table.
inline constexpr TMatSolvers kSolversRulBBR = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_RulBBR;
    s.fp_t6toja = t6toja_RulBBR;
    s.fp_config = config_RulBBR;
    return s;
}();

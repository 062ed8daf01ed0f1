// The duv family's solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_duv(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_duv(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_duv(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_duv(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
}

// The model identifiers that select a variant inside the family (11
// characters, compared with the start of the bound name).
extern "C" {
extern MIVO_EXPORT const char kDuvFiveAxisModel[];
extern MIVO_EXPORT const char* const kDuvOffsetModels[3];
}

// Its rows bind no sign map: config_duv maps the joints itself.
inline constexpr TMatSolvers kSolversDuv = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_duv;
    s.fp_t6toja = t6toja_duv;
    s.fp_config = config_duv;
    return s;
}();

// The palletizer families lok and ibe, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_lok(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_Lok(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// jatbl in the family's sign convention.
MIVO_EXPORT void config_Lok(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_Lok(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);

MIVO_EXPORT void negjnt_ibe(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_ibe(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// jatbl as the caller gives them: the sign map is applied here.
MIVO_EXPORT void config_ibe(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_ibe(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
}

// lok's inverse takes its word from the old joints; ibe takes the caller's.
inline constexpr TMatSolvers kSolversLok = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Lok;
    s.fp_t6toja = t6toja_Lok;
    s.fp_config = config_Lok;
    s.fp_negjnt = negjnt_lok;
    return s;
}();

// No sign map bound: config_ibe maps the joints itself.
inline constexpr TMatSolvers kSolversIbe = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_ibe;
    s.fp_t6toja = t6toja_ibe;
    s.fp_config = config_ibe;
    return s;
}();

// The gep, wum and rul families' solvers, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_gep(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_gep(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Passes on the status of front_inverse unchanged, with no refill of joint such as t6toja_Rul
// does.
MIVO_EXPORT int t6toja_gep(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
// The two robot numbers are ignored: the geometry comes from link alone, so the caller must pass
// the link of the robot that jatbl belongs to.
MIVO_EXPORT void config_gep(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_wum(const float* joint, float* negjnt);
// kWum sets only r_l3_first, so a changed default in TParams changes this family too.
MIVO_EXPORT int jatot6_wum(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_wum(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_wum(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_Rul(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_Rul(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Test the status before using joint: on MIVO_E_NOSOLUTION it holds the six values of jaold, or
// six zeros when jaold is null, which look like an answer.
MIVO_EXPORT int t6toja_Rul(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_Rul(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
}

// Their rows bind no sign map: each configuration function maps the joints itself.
inline constexpr TMatSolvers kSolversGep = [] {
    // The braces initialise the whole set, so a slot not assigned below is never indeterminate,
    // which a constexpr object requires.
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_gep;
    s.fp_t6toja = t6toja_gep;
    s.fp_config = config_gep;
    return s;
}();

inline constexpr TMatSolvers kSolversWum = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_wum;
    s.fp_t6toja = t6toja_wum;
    s.fp_config = config_wum;
    return s;
}();

inline constexpr TMatSolvers kSolversRul = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_Rul;
    s.fp_t6toja = t6toja_Rul;
    s.fp_config = config_Rul;
    return s;
}();

// The gantry families nilo and vemo, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"

extern "C" {
// No sign changes here; a null joint gives six zeros.
MIVO_EXPORT void negjnt_nilo(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_nilo(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// On MIVO_E_NOSOLUTION janew is left untouched. On success joint 6 repeats the x travel of joint
// 4.
MIVO_EXPORT int t6toja_nilo(int cont_no, int robot_no, const TMatrix* t6tran, float* janew,
                            const float* jaold, int conf);
// Negates joint 2 alone, so the map is its own inverse and serves both directions of the
// conversion.
MIVO_EXPORT void negjnt_vemo(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_vemo(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Joint 6 comes back as 0, whatever jaold held; conf is ignored.
MIVO_EXPORT int t6toja_vemo(int cont_no, int robot_no, const TMatrix* t6tran, float* janew,
                            const float* jaold, int conf);
}

// No configuration function: GetConfig answers MIVO_E_NOTSUPPORT.
inline constexpr TMatSolvers kSolversNilo = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_nilo;
    s.fp_t6toja = t6toja_nilo;
    s.fp_negjnt = negjnt_nilo;
    return s;
}();

inline constexpr TMatSolvers kSolversVemo = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_vemo;
    s.fp_t6toja = t6toja_vemo;
    s.fp_negjnt = negjnt_vemo;
    return s;
}();

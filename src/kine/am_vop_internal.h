// The vop and dovpara families, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
// Hand offsets in metres, chosen by the model identifier in the robot's name.
MIVO_EXPORT void get_armp(const char* name, float* lhx, float* lhy);
// MIVO_E_KINE_NOT_INIT (offsets 0) for a name without a known model.
MIVO_EXPORT int get_armp_dovpara(const char* name, float* lhx, float* lhy);

MIVO_EXPORT void negjnt_vop(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_vop(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_vop(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                           const float* jaold, int conf);
MIVO_EXPORT void config_vop(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);

MIVO_EXPORT void negjnt_dovpara(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_dovpara(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT int t6toja_dovpara(int cont_no, int robot_no, const TMatrix* t6tran, float* joint,
                               const float* jaold, int conf);
MIVO_EXPORT void config_dovpara(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                                int* conf);
}

// The configuration functions map the caller's joints themselves, so no
// sign map is bound.
inline constexpr TMatSolvers kSolversVop = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_vop;
    s.fp_t6toja = t6toja_vop;
    s.fp_config = config_vop;
    return s;
}();

inline constexpr TMatSolvers kSolversDovpara = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_dovpara;
    s.fp_t6toja = t6toja_dovpara;
    s.fp_config = config_dovpara;
    return s;
}();

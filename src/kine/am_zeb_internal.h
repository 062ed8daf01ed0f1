// The zeb family and its hux variant, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_zeb(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_zeb(int cont_no, int robot_no, const float* joint, TMatrix* mat);
MIVO_EXPORT void config_zeb(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_zeb(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);

// The controller on which the hux model was last found; -1 before that.
extern MIVO_EXPORT int hux_cont_no;

MIVO_EXPORT void negjnt_hux(const float* joint, float* negjnt);
MIVO_EXPORT void config_hux(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
MIVO_EXPORT int t6toja_hux(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
// Asks the controller for its arms; *lv is the lateral offset of the upper
// arm (metres) when robot 0 is the hux model, else 0. The status of the query.
MIVO_EXPORT int initialize_hux_arm(const int cont_no, float* lv);
}

extern "C" {
// The model identifier that marks a hux arm (a substring of its name).
extern MIVO_EXPORT const char kHuxModel[];
}

namespace hux
{
// initialize_hux_arm for the robot robot_no of the answer.
int lookup(int cont_no, int robot_no, float* lv);
}  // namespace hux

inline constexpr TMatSolvers kSolversZeb = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_zeb;
    s.fp_t6toja = t6toja_zeb;
    s.fp_config = config_zeb;
    s.fp_negjnt = negjnt_zeb;
    return s;
}();

// hux has no forward: the frame answers MIVO_E_NOTSUPPORT for it.
inline constexpr TMatSolvers kSolversHux = [] {
    TMatSolvers s{};
    s.fp_t6toja = t6toja_hux;
    s.fp_config = config_hux;
    s.fp_negjnt = negjnt_hux;
    return s;
}();

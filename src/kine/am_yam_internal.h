// The yam family and its five-axis gop variant, for the robot table.
#pragma once

#include "kine/am_commn_internal.h"
#include "kine/matrix_internal.h"

extern "C" {
MIVO_EXPORT void negjnt_yam(const float* joint, float* negjnt);
MIVO_EXPORT int jatot6_yam(int cont_no, int robot_no, const float* joint, TMatrix* mat);
// Serves gop robots too, ignores config, and leaves joint unwritten when it returns an error.
MIVO_EXPORT int t6toja_yam(int cont_no, int robot_no, const TMatrix* mat, float* joint,
                           const float* old_joint, int config);
// is_gop non-zero reads the joints as a five-axis robot's.
MIVO_EXPORT void config_sub(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf, int is_gop);
MIVO_EXPORT void config_yam(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
// Joint 5 is remapped before its sign is read: internal joints 3 and 5 at 0.5 and -1.0 give -1.0 -
// 0.5 + pi/2, about 0.07, so the sign turns positive.
MIVO_EXPORT void config_gop(int cont_no, int robot_no, const float* jatbl, const TArmLink& link,
                            int* conf);
}

inline constexpr TMatSolvers kSolversYam = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_yam;
    s.fp_t6toja = t6toja_yam;
    s.fp_config = config_yam;
    s.fp_negjnt = negjnt_yam;
    return s;
}();

// Only fp_config differs from yam's set. The shared forward and inverse test the robot's name
// instead, so a row using this set needs a name starting with GOP for its word to agree with them.
inline constexpr TMatSolvers kSolversGop = [] {
    TMatSolvers s{};
    s.fp_jatot6 = jatot6_yam;
    s.fp_t6toja = t6toja_yam;
    s.fp_config = config_gop;
    s.fp_negjnt = negjnt_yam;
    return s;
}();

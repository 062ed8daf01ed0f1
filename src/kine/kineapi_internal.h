// What the binding module offers the others: the robot table's row type and
// data, and the per-controller bound flag.
#pragma once

#include "kine/am_commn_internal.h"

// One row: a model-name prefix and the family's solvers (each may be null).
// An empty name ends the table.
struct TMatRobotTable {
    char name[26];
    FP_JATOT6 fp_jatot6;
    FP_T6TOJA fp_t6toja;
    FP_JACOBI fp_jacobi;
    FP_JA_INV fp_ja_inv;
    FP_CONFIG fp_config;
    FP_NEGJNT fp_negjnt;
    FP_HYTOJA fp_hytoja;
};

#define MAT_ROBOT_TABLE_ROWS 213

extern "C" {
extern MIVO_EXPORT const TMatRobotTable MatRobotTable[MAT_ROBOT_TABLE_ROWS];

// 1 once every robot of the controller was bound; 0 outside 0..15.
MIVO_EXPORT int IsKineApiInitialized(int cont_no);
}

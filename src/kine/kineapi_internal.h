// What the binding module offers the others: the robot table's row type and
// data, and the per-controller bound flag.
#pragma once

#include "kine/am_commn_internal.h"
#include "mivosys.h"

// One row: a model-name prefix and the family's solvers (each may be null).
// An empty name ends the table.
struct TMatRobotTable {
    char name[26];
    MAT_SOLVER_FIELDS;
};

// A table row: a model identifier and its family's solver set (a constexpr
// TMatSolvers), the one place where the fields are listed in row order.
#define MAT_ROW(id, set)                                                                         \
    {                                                                                            \
        id, (set).fp_jatot6, (set).fp_t6toja, (set).fp_jacobi, (set).fp_ja_inv, (set).fp_config, \
            (set).fp_negjnt, (set).fp_hytoja                                                     \
    }

#define MAT_ROBOT_TABLE_ROWS 213

// The binding of one robot from the controller's arm information; exported
// so that the test tables bind through it as well.
namespace kinebind
{
// Index of the first row whose name is a prefix of the robot's name, or -1.
MIVO_EXPORT int find_row(const char* name);
// The row's solvers, code, links, limits, axes and linear joints into arm
// (its name and any other field are left as they are).
MIVO_EXPORT void bind_row(TMatArmData& arm, int k, const TMivoArmInfoEnt& ent);
}  // namespace kinebind

extern "C" {
extern MIVO_EXPORT const TMatRobotTable MatRobotTable[MAT_ROBOT_TABLE_ROWS];

// 1 once every robot of the controller was bound; 0 outside 0..15.
MIVO_EXPORT int IsKineApiInitialized(int cont_no);
}

// What the open/close module offers the others: the controller table's reset
// and its argument check.
#pragma once

#include "mivosys.h"

extern "C" {

// Every entry back to cont_no -1, robot_num 0, dpram_id NULL.
MIVO_EXPORT void controller_Init(void);

// MIVO_E_BADARGS when the controller was never opened since the reset, or the
// robot is not below its robot count; 0 otherwise. The caller has already
// checked both numbers against their ranges.
MIVO_EXPORT int check_args(int cont_no, int robot_no);
}

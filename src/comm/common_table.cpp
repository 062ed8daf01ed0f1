// The controller table: what each open recorded of its controller. The
// opens fill it; the real-time set-up resets it and the binding reads it, so
// it stands below all of them.
#include "comm/comm_util_internal.h"
#include "comm/common_internal.h"
#include "mivosys.h"

extern "C" {

// Zero at load: before the first reset every controller reads as number 0
// with no robots, so check_args refuses everything.
MIVO_EXPORT TMivoControllerInfo mivo_Controller[MIVO_MAX_CONTROLLER];

MIVO_EXPORT void controller_Init(void)
{
    for (TMivoControllerInfo& c : mivo_Controller) {
        c.cont_no = -1;
        c.robot_num = 0;
        c.dpram_id = nullptr;
    }
}

MIVO_EXPORT int check_args(int cont_no, int robot_no)
{
    // The callers have checked the ranges; this only keeps a stray caller
    // from reading outside the table.
    if (!commutil::cont_in_range(cont_no) || robot_no < 0)
        return MIVO_E_BADARGS;
    const TMivoControllerInfo& c = mivo_Controller[cont_no];
    if (c.cont_no == -1 || robot_no >= c.robot_num)
        return MIVO_E_BADARGS;
    return 0;
}

}  // extern "C"

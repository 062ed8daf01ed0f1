// What the open/close module offers the others: the controller table's reset
// and its argument check, the connection state of the read/write command
// ports and the application parameter.
#pragma once

#include "mivosys.h"

extern "C" {

// Every entry back to cont_no -1, robot_num 0, dpram_id NULL.
MIVO_EXPORT void controller_Init(void);

// MIVO_E_BADARGS when the controller was never opened since the reset, or the
// robot is not below its robot count; 0 otherwise. The caller has already
// checked both numbers against their ranges.
MIVO_EXPORT int check_args(int cont_no, int robot_no);

// -1 while the controller's read/write command port is connected by an open.
extern MIVO_EXPORT int yonapi_open_flag[MIVO_MAX_CONTROLLER];

// The application parameter as sent after "app": "<type>:<text>", NULL when
// none is set; one for the process.
extern MIVO_EXPORT char* mivo_cli_app_value;
extern MIVO_EXPORT int mivo_cli_app_type;
MIVO_EXPORT void mivo_clear_app_param(void);
}

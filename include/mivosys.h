/*
 * libmivo: the controller description records and the process-wide
 * controller table, which the application may read.
 */
#ifndef MIVOSYS_H
#define MIVOSYS_H

#include "mivo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- arm information -------------------------------------------------- */

/* ---- controller table ------------------------------------------------- */

/* One entry per controller number. cont_no: the controller's number once an
 * open of this process succeeded, -1 after the table was reset at the first
 * open with the real-time channel, 0 before that; no close resets it.
 * robot_num: the robot count, written when the kinematics are (re)bound.
 * dpram_id: always NULL. */
typedef struct TMivoControllerInfo {
    int cont_no;
    int robot_num;
    HANDLE dpram_id;
} TMivoControllerInfo;

extern MIVO_EXPORT TMivoControllerInfo mivo_Controller[MIVO_MAX_CONTROLLER];

/* ---- socket layer ----------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* MIVOSYS_H */

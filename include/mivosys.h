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

/* One robot as the controller's answer to "arm" describes it. */
typedef struct {
    long code;         /* the controller's code of the arm */
    char name[26];     /* model name; no NUL when it is 26 characters long */
    short axes;        /* number of axes */
    char kind[18];     /* joint kind per axis; 0xFF marks a linear axis */
    float limit_m[18]; /* lower joint limits (rad, mm for linear axes) */
    float limit_p[18]; /* upper joint limits */
    float link[18];    /* 0..5: l0, l1, l2, l3, l4, lt; the rest 0 */
} TMivoArmInfoEnt;

typedef struct {
    long arm_num; /* robots reported; not bounded here (consumers refuse > 8) */
    TMivoArmInfoEnt arm[8];
} TMivoArmInfo;

/* Asks the controller for its robots ("arm") and fills the whole record. */
MIVO_EXPORT int mivo_GetArmInfo(int cont_no, TMivoArmInfo* arminfo);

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

/* Bit 0x1: a socket set whose registration fails keeps its sockets open.
 * Nothing in the library sets it. */
extern MIVO_EXPORT unsigned short MultiplexOpenFlag;

#ifdef __cplusplus
}
#endif

#endif /* MIVOSYS_H */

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

/* ---- socket layer ----------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* MIVOSYS_H */

// What the motion read-back module offers the others: the sizes of the
// synchronous query records and the bounds of a request.
#pragma once

// Record images on the wire.
#define SYNC_MOTION_REC_SIZE 432
#define SYNC_DEBUG_REC_SIZE 2780
// data_num must stay below this.
#define SYNC_MAX_RECORDS 64

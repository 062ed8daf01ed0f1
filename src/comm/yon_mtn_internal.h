// What the motion read-back module offers the others: the sizes of the
// synchronous query records and the bounds of a request.
#pragma once

// Record images on the wire.
#define SYNC_MOTION_REC_SIZE 432
#define SYNC_DEBUG_REC_SIZE 2780
// data_num must stay below this.
#define SYNC_MAX_RECORDS 64
// The largest payload of one IPv4 datagram: the records of one answer come
// in one datagram, so no more than this can be asked for.
#define SYNC_MAX_DATAGRAM 65507
// Cyclic data kinds are bits below this one.
#define RT_DATA_KIND_LIMIT 0x2000

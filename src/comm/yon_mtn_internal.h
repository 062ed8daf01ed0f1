// What the motion read-back module offers the others: the sizes of the
// synchronous query records and the bounds of a request.
#pragma once

// Record images on the wire.
#define SYNC_MOTION_REC_SIZE 432
#define SYNC_DEBUG_REC_SIZE 2780
// data_num must stay below this.
#define SYNC_MAX_RECORDS 64
// Cyclic data kinds (the blocks a cyclic reply carries) that the getters
// test; every kind is a bit below RT_DATA_KIND_LIMIT.
#define RT_KIND_ANG 0x1
#define RT_KIND_ANG_REF 0x2
#define RT_KIND_CUR 0x4
#define RT_KIND_ENC 0x8
#define RT_KIND_ERROR 0x10
#define RT_KIND_IO 0x400
#define RT_KIND_INTERNAL 0x800
#define RT_KIND_STATUS 0x1000
#define RT_DATA_KIND_LIMIT 0x2000

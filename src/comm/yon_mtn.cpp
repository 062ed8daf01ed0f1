// Motion read-back: the synchronous queries on the sync port, which fetch a
// robot's buffered motion or debug records as raw images, and the masks of
// cyclic data and control kinds.
//
// A synchronous query is one text request answered by a count datagram and a
// datagram of records. The protocol carries no sequence number, so whatever
// still waits on the sync socket (the late answer of a query that gave up) is
// drained before a request goes out; the socket layer bounds both waits, so
// the kind-1 lock (for controller 0 the process's open/close lock) is never
// held for longer than those waits.
#include <stddef.h>
#include <stdio.h>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yon_mtn_internal.h"
#include "mivo.h"

static_assert(sizeof(long) == 4, "the record images carry 32-bit longs");
static_assert(sizeof(TMivoMotionInfo) == SYNC_MOTION_REC_SIZE, "TMivoMotionInfo");
static_assert(offsetof(TMivoMotionInfo, enc) == 72 && offsetof(TMivoMotionInfo, vel) == 144 &&
                  offsetof(TMivoMotionInfo, ang_ref) == 216 &&
                  offsetof(TMivoMotionInfo, vel_ref) == 288 &&
                  offsetof(TMivoMotionInfo, cur_ref) == 360,
              "TMivoMotionInfo fields");
static_assert(
    sizeof(TDebugMotionInfo) == 732 && offsetof(TDebugMotionInfo, xyzoat) == 72 &&
        offsetof(TDebugMotionInfo, enc) == 144 && offsetof(TDebugMotionInfo, vel) == 216 &&
        offsetof(TDebugMotionInfo, ang_ref) == 288 && offsetof(TDebugMotionInfo, vel_ref) == 360 &&
        offsetof(TDebugMotionInfo, cur_ref) == 432 && offsetof(TDebugMotionInfo, tool) == 504 &&
        offsetof(TDebugMotionInfo, mode) == 576 && offsetof(TDebugMotionInfo, flg_stepup) == 580 &&
        offsetof(TDebugMotionInfo, end_pos_jtang) == 584 &&
        offsetof(TDebugMotionInfo, end_pos_trans) == 656 &&
        offsetof(TDebugMotionInfo, clamp_spot_flg) == 728,
    "TDebugMotionInfo");
static_assert(sizeof(TDebugTrajInfo) == 524 && offsetof(TDebugTrajInfo, sp) == 512 &&
                  offsetof(TDebugTrajInfo, accu) == 516 &&
                  offsetof(TDebugTrajInfo, ctl_axis) == 520,
              "TDebugTrajInfo");
static_assert(sizeof(TDebugVariableInfo) == 1152, "TDebugVariableInfo");
static_assert(sizeof(TSignalEx) == 360 && offsetof(TSignalEx, usr_do) == 120 &&
                  offsetof(TSignalEx, usr_internal) == 240,
              "TSignalEx");
static_assert(sizeof(TMivoDebugInfoEnt) == SYNC_DEBUG_REC_SIZE &&
                  offsetof(TMivoDebugInfoEnt, mtn) == 12 &&
                  offsetof(TMivoDebugInfoEnt, trj) == 744 &&
                  offsetof(TMivoDebugInfoEnt, val) == 1268 &&
                  offsetof(TMivoDebugInfoEnt, io) == 2420,
              "TMivoDebugInfoEnt");

namespace
{

bool bad_cont(int cont_no)
{
    return cont_no < 0 || cont_no >= MIVO_MAX_CONTROLLER;
}

bool bad_robot(int robot_no)
{
    return robot_no < 0 || robot_no >= MIVO_MAX_ROBOT;
}

// Enough for any stale datagram the peer may have queued; a peer that keeps
// sending cannot hold the query here.
const int kDrainMax = 64;

void drain_sync(int cont_no)
{
    char junk[1];
    for (int i = 0; i < kDrainMax; ++i) {
        if (yonapi_read(cont_no, junk, sizeof junk, SYNC_PORT[cont_no]) < 0)
            return;
    }
}

int sync_query(int cont_no, int robot_no, char* rec, int data_num, const char* verb, int rec_size)
{
    // Records asked for without a place to go are received and discarded; a
    // cut datagram gives the same count.
    char scratch[1];
    TApiSem sem(cont_no, API_KIND_OPEN, 1);
    if (sem.error())
        return sem.error();
    if (data_num >= SYNC_MAX_RECORDS || bad_cont(cont_no) || bad_robot(robot_no))
        return MIVO_E_BADARGS;
    const int wanted = data_num == -1 ? 1 : (data_num < -1 ? 0 : data_num);
    const int rcvlen = wanted * rec_size;
    if (rcvlen > SYNC_MAX_DATAGRAM)
        return MIVO_E_BADARGS;

    char text[64];
    const int len = snprintf(text, sizeof text, "%s %d %d", verb, robot_no, data_num);
    drain_sync(cont_no);
    int count = -1;
    const int ret =
        rec ? yonapi_write_and_read(cont_no, text, len, rec, rcvlen, SYNC_PORT[cont_no], &count)
            : yonapi_write_and_read(cont_no, text, len, scratch, 0, SYNC_PORT[cont_no], &count);
    if (ret < 0)
        return ret;
    // A negative count is no record count; it must not pass as an error code.
    if (count < 0)
        return MIVO_E_RECV;
    return count;
}

// Either out-pointer may be NULL.
int read_kinds(int cont_no, const unsigned short* mivo, const unsigned short* yon,
               unsigned short* mivo_kind, unsigned short* yon_kind)
{
    if (bad_cont(cont_no))
        return MIVO_E_BADARGS;
    if (mivo_kind)
        *mivo_kind = mivo[cont_no];
    if (yon_kind)
        *yon_kind = yon[cont_no];
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_GetMotionInfoSync(int cont_no, int robot_no, TMivoMotionInfo* rec,
                                       int data_num)
{
    return sync_query(cont_no, robot_no, reinterpret_cast<char*>(rec), data_num, "SYNC_START",
                      SYNC_MOTION_REC_SIZE);
}

MIVO_EXPORT int mivo_GetDebugInfoSync(int cont_no, int robot_no, TMivoDebugInfoEnt* rec,
                                      int data_num)
{
    return sync_query(cont_no, robot_no, reinterpret_cast<char*>(rec), data_num, "SYNC_DEBUG_START",
                      SYNC_DEBUG_REC_SIZE);
}

MIVO_EXPORT int mivo_GetDebugInfo(int cont_no, int robot_no, TMivoDebugInfoEnt* rec, int data_num)
{
    (void)rec;
    TApiSem sem(cont_no, API_KIND_OPEN, 1);
    if (sem.error())
        return sem.error();
    if (data_num >= SYNC_MAX_RECORDS)
        return MIVO_E_BADARGS;
    if (data_num < 0)
        return MIVO_E_NOTSUPPORT;
    if (bad_cont(cont_no) || bad_robot(robot_no))
        return MIVO_E_BADARGS;
    return 0;
}

MIVO_EXPORT int mivo_SetRtCyclicDataKind(int cont_no, unsigned short kind)
{
    if (bad_cont(cont_no) || kind >= RT_DATA_KIND_LIMIT)
        return MIVO_E_BADARGS;
    dll_RtCyclicDataMivo[cont_no] = kind;
    return 0;
}

MIVO_EXPORT int mivo_GetRtCyclicDataKind(int cont_no, unsigned short* mivo_kind,
                                         unsigned short* yon_kind)
{
    return read_kinds(cont_no, dll_RtCyclicDataMivo, dll_RtCyclicDataYon, mivo_kind, yon_kind);
}

MIVO_EXPORT int mivo_GetRtCyclicCtlKind(int cont_no, unsigned short* mivo_kind,
                                        unsigned short* yon_kind)
{
    return read_kinds(cont_no, dll_RtCyclicCtlMivo, dll_RtCyclicCtlYon, mivo_kind, yon_kind);
}

}  // extern "C"

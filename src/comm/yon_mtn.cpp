// Motion read-back: the getters of what the receive thread last parsed into
// a controller's shared block and of what the compensation calls last
// accepted; the synchronous queries on the sync port, which fetch a robot's
// buffered motion or debug records as raw images; and the masks of cyclic
// data and control kinds.
//
// The getters take no lock: the receive thread may be writing the block
// while they copy it. Each getter has its own order of checks, which callers
// rely on for the code they see first.
//
// A synchronous query is one text request answered by a count datagram and a
// datagram of records. The protocol carries no sequence number, so whatever
// still waits on the sync socket (the late answer of a query that gave up) is
// drained before a request goes out; the socket layer bounds both waits, so
// the kind-1 lock (for controller 0 the process's open/close lock) is never
// held for longer than those waits.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "comm/comm_util_internal.h"
#include "comm/common_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yon_mtn_internal.h"
#include "comm/yon_rtc_internal.h"
#include "mivo.h"

static_assert(sizeof(TMivoCurMotionData) == 288 && offsetof(TMivoCurMotionData, ang_ref) == 72 &&
                  offsetof(TMivoCurMotionData, cur) == 144 &&
                  offsetof(TMivoCurMotionData, enc) == 216,
              "TMivoCurMotionData");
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

// Data-kind bits the getters test against the wanted kinds.
const unsigned kKindMotion = RT_KIND_ANG | RT_KIND_ANG_REF | RT_KIND_CUR | RT_KIND_ENC;
const unsigned kKindMotionEx = 0x3EF;  // every motion bit up to 0x200 but the lamp

TShMemIF* block_of(int cont_no)
{
    TEtherComIF* s = get_eth_com_if(cont_no);
    return s ? s->shmem : nullptr;
}

bool below_robot_count(const TShMemIF* b, int robot_no)
{
    return robot_no < __atomic_load_n(&b->numrobot, __ATOMIC_ACQUIRE);
}

// The compensation state getters: range, slot, robot count.
int rtc_block(int cont_no, int robot_no, TShMemIF** out)
{
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    TShMemIF* b = block_of(cont_no);
    if (!b)
        return MIVO_E_INTERNAL;
    if (!below_robot_count(b, robot_no))
        return MIVO_E_BADARGS;
    *out = b;
    return 0;
}

// The current-data getters: range, slot, open check, [robot count], wanted
// kind, link, out-pointer.
int cur_block(int cont_no, int robot_no, bool robot_count, unsigned kinds, const void* out_ptr,
              TShMemIF** out)
{
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    TShMemIF* b = block_of(cont_no);
    if (!b)
        return MIVO_E_INTERNAL;
    if (check_args(cont_no, robot_no) != 0)
        return MIVO_E_BADARGS;
    if (robot_count && !below_robot_count(b, robot_no))
        return MIVO_E_BADARGS;
    if (!(dll_RtCyclicDataMivo[cont_no] & kinds))
        return MIVO_E_RT_DATA_KIND;
    if (__atomic_load_n(&b->is_connect, __ATOMIC_ACQUIRE) != 1)
        return MIVO_E_RT_NOT_CONNECTED;
    if (!out_ptr)
        return MIVO_E_BADARGS;
    *out = b;
    return 0;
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
    if (data_num >= SYNC_MAX_RECORDS || !commutil::cont_in_range(cont_no) ||
        !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    // The receive is bounded by the caller's records; a controller may answer
    // with fewer than asked for, so no count up to 63 is refused here.
    const int wanted = data_num == -1 ? 1 : (data_num < -1 ? 0 : data_num);
    const int rcvlen = wanted * rec_size;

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
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    if (mivo_kind)
        *mivo_kind = mivo[cont_no];
    if (yon_kind)
        *yon_kind = yon[cont_no];
    return 0;
}

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_GetCurMotionData(int cont_no, int robot_no, TMivoCurMotionData* rec)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = cur_block(cont_no, robot_no, false, kKindMotion, rec, &b);
    if (ret != 0)
        return ret;
    const TMivoCurMotionDataEx& m = b->dll_mtninfo[robot_no];
    memcpy(rec->ang, m.ang, sizeof rec->ang);
    memcpy(rec->ang_ref, m.ang_ref, sizeof rec->ang_ref);
    memcpy(rec->cur, m.cur, sizeof rec->cur);
    memcpy(rec->enc, m.enc, sizeof rec->enc);
    return 0;
}

MIVO_EXPORT int mivo_GetCurMotionDataEx(int cont_no, int robot_no, TMivoCurMotionDataEx* rec)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = cur_block(cont_no, robot_no, false, kKindMotionEx, rec, &b);
    if (ret != 0)
        return ret;
    memcpy(rec, &b->dll_mtninfo[robot_no], sizeof *rec);
    return 0;
}

MIVO_EXPORT int mivo_GetCurErrorLamp(int cont_no, int robot_no, int* error_lamp)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = cur_block(cont_no, robot_no, true, RT_KIND_ERROR, error_lamp, &b);
    if (ret != 0)
        return ret;
    *error_lamp = b->error_lamp[robot_no];
    return 0;
}

MIVO_EXPORT int mivo_GetCurErrorInfo(int cont_no, int robot_no, int* error_code)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = cur_block(cont_no, robot_no, true, RT_KIND_ERROR, error_code, &b);
    if (ret != 0)
        return ret;
    *error_code = b->error_code[robot_no];
    return 0;
}

MIVO_EXPORT int mivo_GetCurRobotStatus(int cont_no, int robot_no, TMivoCurRobotStatus* status)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = cur_block(cont_no, robot_no, true, RT_KIND_STATUS, status, &b);
    if (ret != 0)
        return ret;
    memcpy(status, &b->robot_status[robot_no], sizeof *status);
    return 0;
}

MIVO_EXPORT int mivo_GetCurIoInfoEx(int cont_no, TMivoIoInfoEx* ioinfo)
{
    TEthReader reader;
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    TShMemIF* b = block_of(cont_no);
    if (!b)
        return MIVO_E_INTERNAL;
    if (!(dll_RtCyclicDataMivo[cont_no] & (RT_KIND_IO | RT_KIND_INTERNAL)))
        return MIVO_E_RT_DATA_KIND;
    if (__atomic_load_n(&b->is_connect, __ATOMIC_ACQUIRE) != 1)
        return MIVO_E_RT_NOT_CONNECTED;
    if (!ioinfo)
        return MIVO_E_BADARGS;
    memcpy(ioinfo, &b->ioinfo, sizeof *ioinfo);
    return 0;
}

MIVO_EXPORT int mivo_GetRtcErrorFlag(int cont_no, int robot_no, int* error_flag)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = rtc_block(cont_no, robot_no, &b);
    if (ret != 0)
        return ret;
    if (!error_flag)
        return MIVO_E_BADARGS;
    *error_flag = b->dll_recv_rtc[robot_no].err_flag;
    return 0;
}

MIVO_EXPORT int mivo_GetRtcSwitch(int cont_no, int robot_no, int* rtc_sw)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = rtc_block(cont_no, robot_no, &b);
    if (ret != 0)
        return ret;
    if (!rtc_sw)
        return MIVO_E_BADARGS;
    return rtc_switch_of(b, robot_no, rtc_sw);
}

MIVO_EXPORT int mivo_GetRtcBufferLength(int cont_no, int robot_no)
{
    TEthReader reader;
    TShMemIF* b;
    const int ret = rtc_block(cont_no, robot_no, &b);
    if (ret != 0)
        return ret;
    return b->dll_recv_rtc[robot_no].rtc_count;
}

MIVO_EXPORT int mivo_GetRtcCompData(int cont_no, int robot_no, float* comp)
{
    TEthReader reader;
    TShMemIF* b = block_of(cont_no);
    if (!b)
        return MIVO_E_INTERNAL;
    if (!commutil::robot_in_range(robot_no) || !below_robot_count(b, robot_no))
        return MIVO_E_BADARGS;
    if (__atomic_load_n(&b->is_connect, __ATOMIC_ACQUIRE) != 1)
        return MIVO_E_CONNECT;
    const int axes = b->dll_send_rtc[robot_no].axis_no;
    if (axes < 0 || axes > MIVO_MAX_AXIS) {
        DLL_LOG(LOG_MASK_ERROR, "GetRtcCompData(%d %d,)  axes=%d\n", cont_no, robot_no, axes);
        return MIVO_E_INTERNAL;
    }
    if (!comp) {
        DLL_LOG(LOG_MASK_NULLDATA, "GetRtcCompData(%d %d,%p)  data addr=NULL!\n", cont_no, robot_no,
                static_cast<void*>(comp));
        return 0;
    }
    if (!rtc_initialized(cont_no) || RtcData[cont_no][robot_no].enable != 1)
        return MIVO_E_NOTSUPPORT;
    memcpy(comp, set_old_comp[cont_no][robot_no].comp, sizeof(float) * static_cast<size_t>(axes));
    return 0;
}

MIVO_EXPORT int mivo_GetRtcCompLimit(int cont_no, int robot_no, float* comp_limit)
{
    if (!comp_limit)
        return MIVO_E_BADARGS;
    memset(comp_limit, 0, sizeof(float) * MIVO_MAX_AXIS);
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    const TRtcData& d = RtcData[cont_no][robot_no];
    if (!rtc_initialized(cont_no) || d.enable != 1)
        return MIVO_E_NOTSUPPORT;
    memcpy(comp_limit, d.comp_limit, sizeof d.comp_limit);
    return 0;
}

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
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    return 0;
}

MIVO_EXPORT int mivo_SetRtCyclicDataKind(int cont_no, unsigned short kind)
{
    if (!commutil::cont_in_range(cont_no) || kind >= RT_DATA_KIND_LIMIT)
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

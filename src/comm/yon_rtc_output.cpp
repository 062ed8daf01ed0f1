// Compensation and control output: the application's side of a compensation
// cycle. Priming checks a robot's vector against the limits that yon_rtc.cpp
// sets up and stores it in the slot's send block, the I/O blocks are stored as
// given, and a send call puts exactly one cyclic request on the wire with the
// blocks it selects. The library never sends a cyclic request on its own.
// Every call here holds the controller's real-time control lock (kind 3)
// while it touches the send blocks.
#include <math.h>
#include <string.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/yon_rtc_internal.h"
#include "mivo.h"

namespace
{

// The compensation switch as the controller reports it.
const unsigned short kRtcSwitchOn = 0xAAAA;
const unsigned short kRtcSwitchOff = 0x5555;

// Control kinds: the blocks a cyclic request carries.
const unsigned short kCtlComp = 0x1;
const unsigned short kCtlDo = 0x2;
const unsigned short kCtlDi = 0x4;
const unsigned short kCtlInternal = 0x8;

const int kLowSixAxes = 0x3F;
// What the controller takes for "no error" in a request's error flag.
const unsigned short kErrFlagClear = 0xFFFF;

TShMemIF* send_block(int cont_no)
{
    TEtherComIF* s = get_eth_com_if(cont_no);
    return s ? s->shmem : nullptr;
}

// Both numbers in range, then the controller's slot.
int robot_block(int cont_no, int robot_no, TShMemIF** out)
{
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    *out = send_block(cont_no);
    return *out ? 0 : MIVO_E_INTERNAL;
}

bool accepted(int cont_no, unsigned short kind)
{
    return (dll_RtCyclicCtlYon[cont_no] & kind) == kind;
}

void store_axis(TShMemIF* b, int cont_no, int robot_no, int k, const float* comp)
{
    b->dll_send_rtc[robot_no].comp[k] = comp[k];
    set_old_comp[cont_no][robot_no].comp[k] = comp[k];
}

// The values a prime reads: the first six together when their mask bits are
// all set, and every axis below axes whose bit is set.
bool finite_values(const float* comp, int axes)
{
    const int n = (rtc_JointMask & kLowSixAxes) == kLowSixAxes && axes < 6 ? 6 : axes;
    for (int k = 0; k < n; ++k) {
        if ((rtc_JointMask & (1 << k)) && !isfinite(comp[k]))
            return false;
    }
    return true;
}

// A given block's sync must be 0 or 1.
bool bad_sync(const TMivoRtIoCtlDO* blk)
{
    return blk && blk->sync > 1;
}

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_SetRtcCompMask(int cont_no, int robot_no, int mask)
{
    (void)robot_no;
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    rtc_JointMask = mask;
    return 0;
}

MIVO_EXPORT int mivo_PrimeRtcCompDataCommon(int cont_no, int robot_no, const float* comp,
                                            int* status, int mode)
{
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    TEthReader reader;
    TShMemIF* b;
    const int found = robot_block(cont_no, robot_no, &b);
    if (found != 0)
        return found;
    if (!accepted(cont_no, kCtlComp))
        return MIVO_E_RT_CTL_KIND;
    if (robot_no >= __atomic_load_n(&b->numrobot, __ATOMIC_ACQUIRE) || !status)
        return MIVO_E_BADARGS;
    const int axes = b->dll_send_rtc[robot_no].axis_no;
    if (axes < 0 || axes > MIVO_MAX_AXIS) {
        DLL_LOG(LOG_MASK_ERROR, "PrimeRtcCompData(%d %d,)  axes=%d\n", cont_no, robot_no, axes);
        return MIVO_E_INTERNAL;
    }
    if (!comp) {
        DLL_LOG(LOG_MASK_NULLDATA, "PrimeRtcCompData(%d %d,%p)  data addr=NULL!\n", cont_no,
                robot_no, static_cast<const void*>(comp));
        return 0;
    }
    if (!rtc_initialized(cont_no) || RtcData[cont_no][robot_no].enable != 1)
        return MIVO_E_NOTSUPPORT;
    // A non-finite value is bad input whether or not the robot is checked; it
    // must never become the last accepted vector.
    if (!finite_values(comp, axes))
        return MIVO_E_BADARGS;
    const int r = rtc_limit_check(cont_no, robot_no, axes, comp, status, mode);
    if (r != 0) {
        DLL_LOG(LOG_MASK_ERROR, "PrimeRtcCompDataCommon(%d %d,%f,%f,%f,%f,%f,%f)  Limit Error!\n",
                cont_no, robot_no, comp[0], comp[1], comp[2], comp[3], comp[4], comp[5]);
        return r;
    }
    if (mode != 0)
        return 0;

    int k = 0;
    // The first six axes go together, whatever the robot's axis count.
    if ((rtc_JointMask & kLowSixAxes) == kLowSixAxes) {
        for (; k < 6; ++k)
            store_axis(b, cont_no, robot_no, k, comp);
    }
    for (; k < axes; ++k) {
        if (rtc_JointMask & (1 << k))
            store_axis(b, cont_no, robot_no, k, comp);
    }
    return 0;
}

MIVO_EXPORT int mivo_PrimeRtcCompData(int cont_no, int robot_no, const float* comp, int* status)
{
    return mivo_PrimeRtcCompDataCommon(cont_no, robot_no, comp, status, 0);
}

MIVO_EXPORT int mivo_SendRtCtlData(int cont_no, unsigned short seq_no, unsigned short kind)
{
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    {
        TEthReader reader;
        TShMemIF* b = send_block(cont_no);
        if (!b)
            return MIVO_E_INTERNAL;
        if ((kind & dll_RtCyclicCtlMivo[cont_no]) != kind || !accepted(cont_no, kind))
            return MIVO_E_RT_CTL_KIND;
        // A block meant to act with the compensation needs the compensation sent.
        const bool sync = b->dll_send_io_do.sync == 1 || b->dll_send_io_di.sync == 1 ||
                          b->dll_send_internal.sync == 1;
        if (sync && !(kind & kCtlComp))
            return MIVO_E_RT_IO_SYNC;
    }
    mivo_SendCycData(cont_no, seq_no, kind);  // the send waits outside every reader
    return 0;
}

MIVO_EXPORT int mivo_SendRtcCompData(int cont_no, unsigned short seq_no)
{
    return mivo_SendRtCtlData(cont_no, seq_no, kCtlComp);
}

MIVO_EXPORT int mivo_SetRtcCompData(int cont_no, int robot_no, const float* comp, int* status,
                                    unsigned short seq_no)
{
    const int r = mivo_PrimeRtcCompData(cont_no, robot_no, comp, status);
    if (r != 0)
        return r;
    return mivo_SendRtcCompData(cont_no, seq_no);
}

MIVO_EXPORT int mivo_SetRtcCompDataEx(int cont_no, int robot_no, const float* comp, int* status,
                                      unsigned long* count_in, unsigned long* count_out,
                                      unsigned short seq_no)
{
    (void)count_in;
    (void)count_out;
    if (!comp)
        return 0;
    return mivo_SetRtcCompData(cont_no, robot_no, comp, status, seq_no);
}

MIVO_EXPORT int mivo_PrimeRtIoData(int cont_no, TMivoRtIoCtlDO* io_do, TMivoRtIoCtlDI* io_di,
                                   TMivoRtIoCtlInternal* internal)
{
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    TEthReader reader;
    if (!commutil::cont_in_range(cont_no) || bad_sync(io_do) || bad_sync(io_di) ||
        bad_sync(internal))
        return MIVO_E_BADARGS;
    TShMemIF* b = send_block(cont_no);
    if (!b)
        return MIVO_E_INTERNAL;
    const struct {
        const TMivoRtIoCtlDO* given;
        TMivoRtIoCtlDO* block;
        unsigned short kind;
    } blocks[] = {
        {io_do, &b->dll_send_io_do, kCtlDo},
        {io_di, &b->dll_send_io_di, kCtlDi},
        {internal, &b->dll_send_internal, kCtlInternal},
    };
    // A refusal leaves the blocks copied before it in place.
    for (const auto& e : blocks) {
        if (!e.given)
            continue;
        if (!accepted(cont_no, e.kind))
            return MIVO_E_RT_CTL_KIND;
        memcpy(e.block, e.given, sizeof *e.block);
    }
    return 0;
}

MIVO_EXPORT int mivo_SetRtcErrorFlag(int cont_no, int robot_no, int error_flag,
                                     unsigned short seq_no)
{
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    {
        TEthReader reader;
        TShMemIF* b;
        const int found = robot_block(cont_no, robot_no, &b);
        if (found != 0)
            return found;
        if (robot_no >= __atomic_load_n(&b->numrobot, __ATOMIC_ACQUIRE))
            return MIVO_E_BADARGS;
        const unsigned short flag =
            error_flag == 0 ? kErrFlagClear : static_cast<unsigned short>(error_flag);
        b->dll_send_rtc[robot_no].err_flag = static_cast<short>(flag);
    }
    mivo_SendCycData(cont_no, seq_no, kCtlComp);
    return 0;
}

MIVO_EXPORT int rtc_switch_of(const TShMemIF* b, int robot_no, int* on)
{
    const unsigned short sw = static_cast<unsigned short>(b->dll_recv_rtc[robot_no].rtc_sw);
    if (sw == kRtcSwitchOn)
        *on = 1;
    else if (sw == kRtcSwitchOff)
        *on = 0;
    else
        return MIVO_E_NOTSUPPORT;
    return 0;
}

MIVO_EXPORT int mivo_OldCompClear(int cont_no, int robot_no)
{
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();
    TEthReader reader;
    TShMemIF* b;
    const int found = robot_block(cont_no, robot_no, &b);
    if (found != 0)
        return found;
    int on = 0;
    const int r = rtc_switch_of(b, robot_no, &on);
    if (r != 0)
        return r;
    if (on)
        return MIVO_E_RTC_SWITCH_ON;
    memset(&set_old_comp[cont_no][robot_no], 0, sizeof set_old_comp[cont_no][robot_no]);
    return 0;
}

}  // extern "C"

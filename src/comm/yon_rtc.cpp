// Real-time path compensation: the limits every compensation vector is checked
// against, and the check itself.
//
// mivo_RtcInit runs at the end of every open with the real-time channel (and
// again when the controller's compensation settings change). It negotiates
// the cyclic kinds, reads the controller's arm information and settings, and
// derives per robot: the joint limits widened by one degree (2 mm for a
// linear axis), and the largest change of an axis from one vector to the next
// from the model table's maximum speed and the cycle time. rtc_limit_check
// tests a vector against both, relative to the last accepted vector and the
// reference angles of the last cyclic reply. What the application does with
// an accepted vector is in yon_rtc_output.cpp.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/yon_rtc_internal.h"
#include "mivosys.h"

namespace
{

const int kTries = 5;
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;
const float kLinearMargin = 2.0f;  // mm
const unsigned char kLinearKind = 0xFF;
const size_t kNameLen = sizeof(TMivoArmInfoEnt::name);

int rtc_init_flag[MIVO_MAX_CONTROLLER];

// Up to kTries of f, stopping at the first 0; the last result.
template <class F>
int retry(F f)
{
    int r = 0;
    for (int i = 0; i < kTries; ++i) {
        r = f();
        if (r == 0)
            break;
    }
    return r;
}

// The first row whose whole key begins the robot's name (kNameLen bytes, not
// necessarily terminated; every key is shorter).
const TRtcArmData* find_model(const char* name)
{
    for (const TRtcArmData* row = RtcArmDataTable; row->name[0]; ++row) {
        if (strncmp(name, row->name, strnlen(row->name, sizeof row->name)) == 0)
            return row;
    }
    return nullptr;
}

void set_limits(TRtcData& d, const TMivoArmInfoEnt& arm, short cyc, int cont_no, int robot_no)
{
    memcpy(d.limitM, arm.limit_m, sizeof d.limitM);
    memcpy(d.limitP, arm.limit_p, sizeof d.limitP);
    for (int k = 0; k < MIVO_MAX_AXIS; ++k) {
        const bool linear = static_cast<unsigned char>(arm.kind[k]) == kLinearKind;
        if (linear) {
            d.limitP1[k] = d.limitP[k] + kLinearMargin;
            d.limitM1[k] = d.limitM[k] - kLinearMargin;
            DLL_LOG(LOG_MASK_TRACE, "lim1(lin): [%d %d %d] %f %f\n", cont_no, robot_no, k,
                    d.limitP1[k], d.limitM1[k]);
        } else {
            d.limitP1[k] = d.limitP[k] + kDegToRad;
            d.limitM1[k] = d.limitM[k] - kDegToRad;
            DLL_LOG(LOG_MASK_TRACE, "lim1(rot): [%d %d %d] %f %f\n", cont_no, robot_no, k,
                    d.limitP1[k] * kRadToDeg, d.limitM1[k] * kRadToDeg);
        }
    }
    for (int k = 0; k < MIVO_MAX_AXIS; ++k) {
        const bool linear = static_cast<unsigned char>(arm.kind[k]) == kLinearKind;
        const float sp = linear ? d.max_sp[k] : d.max_sp[k] * kDegToRad;
        d.comp_limit[k] = static_cast<float>(sp * cyc / 1000.0);
    }
}

// The checks of both coupling conversions; the robot's factors to *f.
int coupling(int cont_no, int robot_no, const float* in, const float* out, const float** f)
{
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no) || !in || !out)
        return MIVO_E_BADARGS;
    const TRtcData& d = RtcData[cont_no][robot_no];
    if (d.enable != 1)
        return MIVO_E_NOTSUPPORT;
    *f = d.coupfa;
    return 0;
}

}  // namespace

TRtcComp set_old_comp[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];

int rtc_initialized(int cont_no)
{
    return commutil::cont_in_range(cont_no) ? rtc_init_flag[cont_no] : 0;
}

extern "C" {

MIVO_EXPORT TRtcData RtcData[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];
MIVO_EXPORT int rtc_JointMask = 0x3FFFF;

MIVO_EXPORT int mivo_RtcInit(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    // The compensation calls hold this lock while they read the limits; a
    // re-initialisation must not zero them under a prime that passed its
    // checks.
    TApiSem sem(cont_no, API_KIND_RTCTL, 1);
    if (sem.error())
        return sem.error();

    rtc_init_flag[cont_no] = 0;
    for (TRtcData& d : RtcData[cont_no]) {
        d.enable = 0;
        memset(d.limitP, 0, sizeof d.limitP);
        memset(d.limitM, 0, sizeof d.limitM);
        memset(d.max_sp, 0, sizeof d.max_sp);
        memset(d.comp_limit, 0, sizeof d.comp_limit);
    }

    // Only a controller that lacks a wanted data kind fails here; anything
    // else keeps the kinds from before.
    int r = 0;
    for (int i = 0; i < kTries; ++i) {
        r = mivo_SyncRtCyclicDataKind(cont_no);
        if (r == 0)
            break;
        if (r == MIVO_E_RT_DATA_KIND)
            return r;
    }
    retry([&] { return mivo_SyncRtCyclicCtlKind(cont_no); });

    TMivoArmInfo arm;
    r = retry([&] { return mivo_GetArmInfo(cont_no, &arm); });
    if (r)
        return r;

    TMivoRtcInfo info = {4, 1, 1};
    retry([&] { return mivo_GetRtcInfo(cont_no, &info); });
    DLL_LOG(LOG_MASK_TRACE, "mivo_RtcInit: cont=%d got info\n", cont_no);

    if (arm.arm_num > MIVO_MAX_ROBOT) {
        DLL_LOG(LOG_MASK_TRACE, "mivo_RtcInit: ???? cont=%d num=%d \n", cont_no,
                static_cast<int>(arm.arm_num));
        return MIVO_E_INTERNAL;
    }
    const int num = static_cast<int>(arm.arm_num);
    set_numrobot(cont_no, num);

    for (int i = 0; i < num; ++i)
        RtcData[cont_no][i].enable = 1;

    for (int i = 0; i < num; ++i) {
        const TMivoArmInfoEnt& a = arm.arm[i];
        TRtcData& d = RtcData[cont_no][i];
        char name[kNameLen + 1];
        memcpy(name, a.name, kNameLen);
        name[kNameLen] = '\0';
        DLL_LOG(LOG_MASK_TRACE, "mivo_RtcInit: cont %d robot %d is %s \n", cont_no, i, name);
        set_axis_no(cont_no, i, a.axes);
        d.chk_limit = strncmp(name, RTC_EXEMPT_SERIES, strlen(RTC_EXEMPT_SERIES)) != 0;

        d.enable = 0;
        const TRtcArmData* row = find_model(a.name);
        if (!row)
            return 0;  // compensation stays refused for this controller
        memcpy(d.max_sp, row->max_sp, sizeof d.max_sp);
        memcpy(d.coupfa, row->coupfa, sizeof d.coupfa);
        d.enable = 1;
        set_limits(d, a, info.cyc, cont_no, i);
    }

    rtc_init_flag[cont_no] = 1;

    for (int i = 0; i < MIVO_MAX_ROBOT; ++i) {
        const TRtcData& d = RtcData[cont_no][i];
        if (d.enable != 1)
            continue;
        DLL_LOG(LOG_MASK_TRACE, "mivo_RtcInit: robot %d ******\n", i);
        for (int k = 0; k < MIVO_MAX_AXIS; ++k)
            DLL_LOG(LOG_MASK_TRACE, "limit: [%d] %6.3f %6.3f %6.3f\n", k, d.limitP[k] * kRadToDeg,
                    d.limitM[k] * kRadToDeg, d.comp_limit[k] * kRadToDeg);
    }
    return 0;
}

MIVO_EXPORT int rtc_limit_check(int cont_no, int robot_no, int axes, const float* comp, int* status,
                                int mode)
{
    TEthReader reader;
    (void)mode;
    if (!commutil::cont_in_range(cont_no) || !commutil::robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    const TRtcData& d = RtcData[cont_no][robot_no];
    if (!rtc_init_flag[cont_no] || d.enable != 1)
        return MIVO_E_NOTSUPPORT;
    if (!d.chk_limit)
        return 0;
    if (!comp || !status)
        return MIVO_E_BADARGS;
    TEtherComIF* slot = get_eth_com_if(cont_no);
    if (!slot || !slot->shmem)
        return MIVO_E_INTERNAL;

    if (axes > MIVO_MAX_AXIS)
        axes = MIVO_MAX_AXIS;
    // Every comparison with NaN is false: such a value would pass.
    for (int k = 0; k < axes; ++k) {
        if ((rtc_JointMask & (1 << k)) && !isfinite(comp[k]))
            return MIVO_E_BADARGS;
    }
    const float* ref = slot->shmem->dll_mtninfo[robot_no].ang_ref;
    const float* old = set_old_comp[cont_no][robot_no].comp;
    int result = 0;
    for (int k = 0; k < axes; ++k) {
        status[k] = 0;
        if (!(rtc_JointMask & (1 << k)))
            continue;
        if (!isfinite(ref[k])) {
            // A reference the controller cannot have meant fails every test.
            status[k] = 1 | 2 | 4;
            result = MIVO_E_RTC_LIMIT;
            continue;
        }
        const float change = old[k] - comp[k];
        const float target = ref[k] - change;
        if (target < d.limitM1[k])
            status[k] |= 2;
        else if (target > d.limitP1[k])
            status[k] |= 1;
        if (d.comp_limit[k] != 0.0f && (change > d.comp_limit[k] || -change > d.comp_limit[k]))
            status[k] |= 4;
        if (status[k])
            result = MIVO_E_RTC_LIMIT;
    }
    return result;
}

MIVO_EXPORT int rtc_coupfa_on(int cont_no, int robot_no, const float* comp_a, float* comp_b)
{
    const float* f = nullptr;
    const int r = coupling(cont_no, robot_no, comp_a, comp_b, &f);
    if (r)
        return r;
    float out[MIVO_MAX_AXIS];
    memcpy(out, comp_a, sizeof out);
    out[4] = comp_a[4] - f[0] * comp_a[3];
    out[5] = comp_a[5] - f[1] * out[4] - f[2] * comp_a[3];
    memcpy(comp_b, out, sizeof out);
    return 0;
}

MIVO_EXPORT int rtc_coupfa_off(int cont_no, int robot_no, const float* comp_b, float* comp_a)
{
    const float* f = nullptr;
    const int r = coupling(cont_no, robot_no, comp_b, comp_a, &f);
    if (r)
        return r;
    float out[MIVO_MAX_AXIS];
    memcpy(out, comp_b, sizeof out);
    out[4] = comp_b[4] + f[0] * comp_b[3];
    out[5] = comp_b[5] + f[1] * comp_b[4] + f[2] * comp_b[3];
    memcpy(comp_a, out, sizeof out);
    return 0;
}

MIVO_EXPORT int mivo_SetRtcInfo(int cont_no, TMivoRtcInfo* rtc_info)
{
    if (!rtc_info || !commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    char cmd[256];
    snprintf(cmd, sizeof cmd, "MIVO_RTC/N %d, %d, %d", rtc_info->cyc, rtc_info->buf,
             rtc_info->interpolation);
    char reply[256];
    int err = 0;
    const int r = mivo_ExecMon(cont_no, cmd, reply, sizeof reply, &err);
    if (r)
        return r;
    // Any text before the prompt is the controller refusing the settings.
    if (reply[0])
        return MIVO_E_RT_CTL_KIND;
    return mivo_RtcInit(cont_no);
}

}  // extern "C"

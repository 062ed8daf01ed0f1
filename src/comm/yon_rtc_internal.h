// What the compensation module offers the others: the per-robot limits that
// the set-up derives at every open, the model table they come from, the limit
// check of a compensation vector and the last accepted vector of each robot.
// The module has two units: yon_rtc.cpp sets up the limits and checks a
// vector, yon_rtc_output.cpp stores accepted vectors and sends them; they
// share the joint mask, the last accepted vectors and rtc_initialized.
#pragma once

#include "comm/ethcom_internal.h"
#include "mivo.h"

// Prefix of the robot series whose vectors are never limit-checked.
#define RTC_EXEMPT_SERIES "QEL"
#define RTC_ARM_DATA_ROWS 208  // model rows and the end row

// Limits of one robot; RtcData holds them per controller and robot.
struct TRtcData {
    int enable;      // 1 once the robot's limits are set up
    bool chk_limit;  // false for the exempt series
    float limitP[MIVO_MAX_AXIS];
    float limitM[MIVO_MAX_AXIS];
    float max_sp[MIVO_MAX_AXIS];      // deg/s (rotary), mm/s (linear)
    float comp_limit[MIVO_MAX_AXIS];  // largest change per cycle; 0 = none
    float coupfa[4];
    float limitP1[MIVO_MAX_AXIS];  // widened by one degree or 2 mm
    float limitM1[MIVO_MAX_AXIS];
};

// One row of the model table: a model key and its maximum axis speeds and
// wrist-coupling factors. An empty key ends the table.
struct TRtcArmData {
    char name[26];
    const float* max_sp;  // MIVO_MAX_AXIS values
    const float* coupfa;  // 4 values
};

// The last accepted compensation vector of a robot.
struct TRtcComp {
    float comp[MIVO_MAX_AXIS];
};

extern "C" {
extern MIVO_EXPORT TRtcData RtcData[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];
extern MIVO_EXPORT const TRtcArmData RtcArmDataTable[RTC_ARM_DATA_ROWS];
// Bit k selects axis k for checking and writing; one value for the process.
extern MIVO_EXPORT int rtc_JointMask;

// Checks `axes` values of comp against the robot's limits and writes one
// status word per axis (1 above, 2 below the widened limits, 4 change too
// large for one cycle); MIVO_E_RTC_LIMIT when any axis failed. `mode` is
// not used.
MIVO_EXPORT int rtc_limit_check(int cont_no, int robot_no, int axes, const float* comp, int* status,
                                int mode);

// The compensation switch that the shared block b reports for robot_no:
// 1 on, 0 off; MIVO_E_NOTSUPPORT for any other value.
MIVO_EXPORT int rtc_switch_of(const TShMemIF* b, int robot_no, int* on);
}

// Zero at load; written when a vector is accepted, read by the limit check.
extern TRtcComp set_old_comp[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];

// 1 while the compensation set-up of the controller is complete; 0 outside
// 0..15.
int rtc_initialized(int cont_no);

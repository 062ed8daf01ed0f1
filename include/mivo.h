/*
 * libmivo: supervision and control of robot controllers over Ethernet, and
 * local kinematics for the arm families the controllers report.
 *
 * Every function returns 0 on success or one of the negative MIVO_E_ codes
 * below, unless its comment says otherwise. The records are plain C structs
 * in the host's natural layout; the caller owns every buffer it passes.
 */
#ifndef MIVO_H
#define MIVO_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MIVO_BUILDING_LIBRARY)
#define MIVO_EXPORT __attribute__((visibility("default")))
#else
#define MIVO_EXPORT
#endif

typedef char BOOL;
typedef void* HANDLE;
typedef unsigned long DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MIVO_MAX_CONTROLLER 16
#define MIVO_MAX_ROBOT 8
#define MIVO_MAX_AXIS 18

/* ---- error codes ---------------------------------------------------- */

#define MIVO_E_BADARGS (-4096)
#define MIVO_E_INTERNAL (-4097)
#define MIVO_E_NOTSUPPORT (-4098)
#define MIVO_E_TIMEOUT (-4099)
#define MIVO_E_NOFILE (-4101)
#define MIVO_E_BADMATRIX (-4103)
#define MIVO_E_NOSOLUTION (-4104)
#define MIVO_E_SINGULAR (-4105)
#define MIVO_E_RTC_LIMIT (-4106)
#define MIVO_E_NOVALUE (-4109)
#define MIVO_E_PROMPT_LIMIT (-4110)
#define MIVO_E_BUFSEND_REFUSED (-4112)
#define MIVO_E_BUFRECV_REFUSED (-4113)
#define MIVO_E_BUF_TIMEOUT (-4114)
#define MIVO_E_WRIST_SINGULAR (-4115)
#define MIVO_E_WRIST_LIMIT (-4116)
#define MIVO_E_WRIST_NEAR_SINGULAR (-4117)
#define MIVO_E_CONTROLLER_ERROR (-4128)
#define MIVO_E_NOROBOT (-4129)
#define MIVO_E_OPTION (-4130)
#define MIVO_E_5AXIS_POSE_JT5ZERO (-4144)
#define MIVO_E_5AXIS_POSE (-4145)
#define MIVO_E_5AXIS_JT4 (-4146)
#define MIVO_E_SOCKET (-8192)
#define MIVO_E_HOSTNAME (-8193)
#define MIVO_E_SEND (-8195)
#define MIVO_E_RECV (-8196)
#define MIVO_E_UDP_RECV (-8197)
#define MIVO_E_BADPORT (-8198)
#define MIVO_E_CONNECT (-8199)
#define MIVO_E_LOGIN (-8200)
#define MIVO_E_ALREADY_OPEN (-8201)
#define MIVO_E_XYZOAT_FORMAT (-8208)
#define MIVO_E_KINE_NOT_INIT (-8209)
#define MIVO_E_SEQNO (-8210)
#define MIVO_E_NODATA (-8211)
#define MIVO_E_BUFNO (-8212)
#define MIVO_E_BUFCOUNT (-8213)
#define MIVO_E_KEYFILE (-8214)
#define MIVO_E_RT_START (-8449)
#define MIVO_E_RT_TIMEOUT (-8450)
#define MIVO_E_RT_NOT_CONNECTED (-8451)
#define MIVO_E_RT_SEND (-8452)
#define MIVO_E_RT_DATA_KIND (-8453)
#define MIVO_E_RTC_SWITCH_ON (-8454)
#define MIVO_E_RT_CTL_KIND (-8455)
#define MIVO_E_RT_IO_SYNC (-8457)
#define MIVO_E_RT_NO_SLOT (-8960)
#define MIVO_E_FILE_NOT_OPEN (-1014)

/* ---- diagnostics ------------------------------------------------------ */

/* 1: the opens, closes, socket layer and real-time slots write notes to the
 * system log (LOG_DEBUG, prefix "[MIVO] "). Set by the application only. */
extern MIVO_EXPORT short MIVO_SYSLOG_FLAG;

/* ---- utility ---------------------------------------------------------- */

MIVO_EXPORT int mivo_NotSupport(void);
MIVO_EXPORT int mivo_ConvertErrorCode(int* error_code, char* error_level);
MIVO_EXPORT int mivo_GetMivoVersion(char* ver_text, int ver_len);

/* ---- connection ------------------------------------------------------- */

/* ---- command channel -------------------------------------------------- */

/* ---- state queries ---------------------------------------------------- */

/* Compensation settings that the controller reports to "rtc". */
typedef struct {
    short cyc;           /* default 4 */
    short buf;           /* default 1 */
    short interpolation; /* default 1 */
} TMivoRtcInfo;

/* Single fields of the "arm" answer (one exchange each, nothing cached). */
MIVO_EXPORT int mivo_GetRobotName(int cont_no, int robot_no, char* robot_name); /* 26 bytes */
MIVO_EXPORT int mivo_GetJointKind(int cont_no, int robot_no, char* kind);       /* 18 bytes */
MIVO_EXPORT int mivo_GetLimitM(int cont_no, int robot_no, float* ll);           /* 18 floats */
MIVO_EXPORT int mivo_GetLimitP(int cont_no, int robot_no, float* ul);           /* 18 floats */
MIVO_EXPORT int mivo_GetRtcInfo(int cont_no, TMivoRtcInfo* rtc_info);

/* ---- signals and errors ----------------------------------------------- */

/* ---- data buffers ----------------------------------------------------- */

/* ---- terminal channel ------------------------------------------------- */

/* ---- file transfer ---------------------------------------------------- */

/* ---- real-time channel ------------------------------------------------ */

/* ---- compensation ----------------------------------------------------- */

/* ---- real-time read-back and synchronous queries ---------------------- */

/* ---- panel ------------------------------------------------------------ */

/* ---- kinematics: records ---------------------------------------------- */

/* Millimetres for positions, unitless for directions. */
typedef struct TVector {
    float x, y, z;
} TVector;

/* A homogeneous transform: the rotation's columns n, o, a (the frame's axes in
 * the reference frame), the origin p in mm, then 12 floats of extra-axis data
 * carried along with the pose. */
typedef struct TMatrix {
    TVector n, o, a, p;
    float ext[12];
} TMatrix;

/* A pose with Z-Y-Z Euler angles: R = Rz(O) * Ry(A) * Rz(T), radians. */
typedef struct TEur {
    TVector P;
    float O, A, T;
    float ext[12];
} TEur;

/* ---- kinematics: functions -------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* MIVO_H */

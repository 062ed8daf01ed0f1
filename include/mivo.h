/*
 * libmivo: supervision and control of robot controllers over Ethernet, and
 * local kinematics for the arm families the controllers report.
 *
 * Every function returns 0 on success or one of the negative MIVO_E_ codes
 * below, unless its comment says otherwise. The records are plain C structs
 * in the host's natural layout; the caller owns every buffer it passes.
 *
 * Threads. Any thread may call any function. Calls that talk to a controller
 * are serialised per controller and channel: the opens and closes of the
 * process run one at a time; on one controller, the terminal commands run
 * one at a time, and so do the requests of each command port, the real-time
 * control calls and the synchronous queries, while calls of different
 * channels or controllers run concurrently. The getters of the real-time
 * data read shared memory without a lock and may run at any time. The
 * library runs threads of its own: one keep-alive thread per process, started
 * by the first successful open and stopped when the library is unloaded, and
 * one receive thread per real-time connection, started by mivo_Open and
 * stopped and joined by mivo_Close (or a failed open). No callback is called
 * from them. The kinematics conversions keep one process-wide conversion
 * history (and the seven-axis families a process-wide joint-1 mode):
 * an application that converts from several threads serialises those calls
 * itself.
 */
#ifndef MIVO_H
#define MIVO_H

#include <stddef.h>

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

/* bad argument: number out of range, null pointer, bad length or count. A call
 * on a controller that is not open is no BADARGS: it gives MIVO_E_INTERNAL
 * (-4097) for the command-channel queries and requests (state, signals,
 * errors, data buffers, panel), the synchronous queries, every real-time,
 * compensation and read-back call and mivo_InitializeKinematics;
 * MIVO_E_SOCKET (-8192) for the terminal commands, the file transfers, the
 * pass-through calls, mivo_SetRtcInfo and every close; MIVO_E_KINE_NOT_INIT
 * (-8209) for the robot-dependent kinematics. The settings (time-outs, cyclic
 * kinds, the compensation mask), mivo_GetCycleCount, mivo_GetArmMode,
 * mivo_GetDebugInfo and the conveyor Ex calls do not look and return 0;
 * mivo_YonTermGetc gives 0 and mivo_YonTermGets MIVO_E_TIMEOUT, as for
 * nothing received. */
#define MIVO_E_BADARGS (-4096)
/* protocol or internal error: an answer that does not parse or fails its checksum */
#define MIVO_E_INTERNAL (-4097)
/* not supported: robot without kinematics for the call, compensation not set up */
#define MIVO_E_NOTSUPPORT (-4098)
#define MIVO_E_TIMEOUT (-4099) /* no answer, prompt or line within the time-out */
#define MIVO_E_NOFILE (-4101)  /* the local file to send cannot be opened */
/* a matrix or vector that is not of unit length; a family's arm data unreadable */
#define MIVO_E_BADMATRIX (-4103)
#define MIVO_E_NOSOLUTION (-4104) /* the inverse kinematics has no solution */
#define MIVO_E_SINGULAR (-4105)   /* the inverse Jacobian is singular */
/* compensation refused by the limit check (joint limit or step per cycle) */
#define MIVO_E_RTC_LIMIT (-4106)
/* no usable value in the reply (base, tool, signal) or no parameter text */
#define MIVO_E_NOVALUE (-4109)
#define MIVO_E_PROMPT_LIMIT (-4110)    /* the terminal prompt did not come within the read limit */
#define MIVO_E_BUFSEND_REFUSED (-4112) /* the controller refused a data-buffer send */
#define MIVO_E_BUFRECV_REFUSED (-4113) /* the controller refused a data-buffer receive or peek */
#define MIVO_E_BUF_TIMEOUT (-4114) /* the data buffer stayed busy beyond the caller's time-out */
/* painting arm: wrist singular (wrist axis nearly straight) */
#define MIVO_E_WRIST_SINGULAR (-4115)
#define MIVO_E_WRIST_LIMIT (-4116) /* painting arm: wrist beyond its range */
/* painting arm: wrist near singular; a warning, the joints are written */
#define MIVO_E_WRIST_NEAR_SINGULAR (-4117)
/* the controller reported an error; its own code is passed out */
#define MIVO_E_CONTROLLER_ERROR (-4128)
#define MIVO_E_NOROBOT (-4129) /* the controller reports no robot */
/* the controller answered "disable" to "connect" or refused the parameter */
#define MIVO_E_OPTION (-4130)
/* five-axis arm: tool axis not straight down while joint 5 was zero */
#define MIVO_E_5AXIS_POSE_JT5ZERO (-4144)
#define MIVO_E_5AXIS_POSE (-4145) /* five-axis arm: tool axis not straight down */
#define MIVO_E_5AXIS_JT4 (-4146)  /* five-axis arm: the solution would need a joint 4 rotation */
/* no socket for the controller and port, or it cannot be created or connected */
#define MIVO_E_SOCKET (-8192)
#define MIVO_E_HOSTNAME (-8193) /* the host name does not resolve */
#define MIVO_E_SEND (-8195)     /* a send failed or sent fewer bytes than given */
#define MIVO_E_RECV (-8196)     /* a stream or synchronous receive failed, or the peer closed */
#define MIVO_E_UDP_RECV (-8197) /* a datagram receive failed or found nothing waiting */
#define MIVO_E_BADPORT (-8198)  /* a datagram socket for a port that is none of the controller's */
/* the read/write port is not connected, or the real-time link is not */
#define MIVO_E_CONNECT (-8199)
#define MIVO_E_LOGIN (-8200)         /* the terminal login prompt was not seen */
#define MIVO_E_ALREADY_OPEN (-8201)  /* the controller (or its pass-through) is open already */
#define MIVO_E_XYZOAT_FORMAT (-8208) /* a base or tool frame reply is not six numbers */
/* the controller's kinematics are not bound (or lack model data) */
#define MIVO_E_KINE_NOT_INIT (-8209)
#define MIVO_E_SEQNO (-8210)    /* internal: an answer of another sequence number; never returned */
#define MIVO_E_NODATA (-8211)   /* the controller answered "empty" */
#define MIVO_E_BUFNO (-8212)    /* data-buffer number out of range */
#define MIVO_E_BUFCOUNT (-8213) /* data-buffer element count out of range */
/* the shared-memory key directory or key file cannot be made or trusted */
#define MIVO_E_KEYFILE (-8214)
#define MIVO_E_RT_START (-8449)   /* the real-time link cannot be started */
#define MIVO_E_RT_TIMEOUT (-8450) /* real-time time-out: no reply, or the slot did not drain */
#define MIVO_E_RT_NOT_CONNECTED (-8451) /* the real-time link is not connected */
#define MIVO_E_RT_SEND (-8452)          /* a real-time frame cannot be sent */
#define MIVO_E_RT_DATA_KIND (-8453)     /* a cyclic data kind not requested or not offered */
/* the old compensation cannot be cleared while the switch is on */
#define MIVO_E_RTC_SWITCH_ON (-8454)
#define MIVO_E_RT_CTL_KIND (-8455) /* a control kind the library or the controller refuses */
#define MIVO_E_RT_IO_SYNC (-8457)  /* an I/O block waits for a compensation bit the kind lacks */
#define MIVO_E_RT_NO_SLOT (-8960)  /* no free real-time slot */
/* file transfer: no local file is open (a status in a reply, not a result) */
#define MIVO_E_FILE_NOT_OPEN (-1014)

/* ---- diagnostics ------------------------------------------------------ */

/* 1: the opens, closes, socket layer and real-time slots write notes to the
 * system log (LOG_DEBUG, prefix "[MIVO] "). Set by the application only. */
extern MIVO_EXPORT short MIVO_SYSLOG_FLAG;

/* Ports and the diagnostics mask are exported but not declared here; an
 * application that sets them declares them itself, exactly so:
 *
 *   extern int AUXAPI_PORT[16];     terminal (stream)        23, then 8100
 *   extern int YONAPI_RW_PORT[16];  command read/write       9101, then 8101
 *   extern int YONAPI_RO_PORT[16];  command read-only        9102, then 8102
 *   extern int RTAPI_RO_PORT[16];   real-time read-only      9103, then 8103
 *   extern int RTAPI_WO_PORT[16];   real-time write-only     9104, then 8104
 *   extern int TELNET_PORT[16];     pass-through (stream)    23
 *   extern int SYNC_PORT[16];       synchronous queries      9108, then 8105
 *   extern int dll_LogMask;         0xFF
 *
 * One entry per controller number: the first value is controller 0's, the
 * second that of controllers 1..15. Set them before the open. Each open
 * first reads the port-table files port_ref.tbl and port_def.tbl from the
 * current working directory, which overwrite the ports of all 16
 * controllers (a table that fails part way leaves what it wrote so far);
 * when they are missing or fail, the open prints "No port_*.tbl. MIVO uses
 * default port setting." on standard output and keeps the arrays as they
 * are, set or not. port_ref.tbl maps each controller to a definition line, one
 * line per controller ("#0 0", "#1 1", ... "#15 1"; ';' starts a comment);
 * port_def.tbl holds the definition lines, numbered from 0 over the lines
 * that do not begin with ';', e.g.
 *   aux=8100 udp=[8101,8102] eth=[8103,8104] telnet=23 sync=8105
 * (udp=[read/write,read-only], eth=[real-time read-only,write-only]; no
 * blanks inside a pair; a key left out keeps that port).
 *
 * dll_LogMask selects the library's internal diagnostic texts (0x1 errors,
 * 0x10 null compensation data, 0x1000 trace) that go to the hook
 *   void dll_LogOutput(const char* fmt, ...);   (printf-style)
 * whose own body discards them: an application that defines the hook receives
 * them. MIVO_SYSLOG_FLAG sends the notes on connecting and closing to the
 * system log. */

/* ---- utility ---------------------------------------------------------- */

MIVO_EXPORT int mivo_NotSupport(void);
/* A controller's own error number (as *yon_err_code or an error list gives
 * it) for display: -1xxxx, -2xxxx, -3xxxx, -4xxxx become xxxx with the class
 * "P", "W", "E", "D" (2 bytes written: the letter and its NUL), -1 becomes 1
 * "E". Any other number, the library's own MIVO_E_ codes among them, returns
 * 0 with both outputs untouched. MIVO_E_BADARGS for a NULL pointer. */
MIVO_EXPORT int mivo_ConvertErrorCode(int* error_code, char* error_level);
/* "MIVO Linux-i386 DEV <version> <yyyy/mm/dd hh:mm>" (42 characters; the
 * armel build says Linux-armel, 43), copied as strncpy does: with ver_len at
 * most the text's length, ver_len characters and no terminating NUL. */
MIVO_EXPORT int mivo_GetMivoVersion(char* ver_text, int ver_len);

/* ---- connection ------------------------------------------------------- */
/* mivo_Open opens every channel of a controller (command ports, terminal,
 * real-time, sync) and binds its robots' kinematics; mivo_OpenNortc does the
 * same without the real-time channel. The controller number it returns is the
 * descriptor of every later call; mivo_Close / mivo_CloseNortc end it. */

/* Standalone command channels: only the read-only or only the read/write
 * port (with its "connect" handshake) of a controller. The open claims the
 * controller's row and returns cont_no; MIVO_E_ALREADY_OPEN while the
 * controller is open in any other way. */
MIVO_EXPORT int mivo_YonapiOpen(int cont_no, char* hostname);
MIVO_EXPORT int mivo_YonapiOpenEx(int cont_no, char* hostname);
MIVO_EXPORT int mivo_YonapiClose(int cont_no);
MIVO_EXPORT int mivo_YonapiCloseEx(int cont_no);

/* Opens controller cont_no (0..15) at hostname on every channel and returns
 * cont_no, the descriptor of every later call; Nortc leaves out the
 * real-time channel. Opens and closes of the process run one at a time. */
MIVO_EXPORT int mivo_Open(int cont_no, char* hostname);
MIVO_EXPORT int mivo_OpenNortc(int cont_no, char* hostname);
/* Either close also releases the real-time channel of a controller opened
 * with mivo_Open. A close does not wait for calls of other threads on the
 * controller: an exchange or a file transfer in progress ends at once with
 * MIVO_E_SOCKET, and no call started before the close ever uses a later
 * connection of the same controller number. */
MIVO_EXPORT int mivo_Close(int sd);
MIVO_EXPORT int mivo_CloseNortc(int sd);
/* A parameter that the following opens send to the controller as
 * "<type>:<param>" after "app", until a close or a failed open. */
MIVO_EXPORT int mivo_SetAppParam(int type, char* param);

/* ---- command channel -------------------------------------------------- */
/* Datagram requests to the controller's command system: queries on the
 * read-only port, commands on the read/write port that "connect" opened.
 * Open with mivo_Open (or the standalone mivo_YonapiOpen for the ports
 * alone); each request waits for its own answer within the command time-out. */

/* One request and its answer on the read-only (SendCommand) or read/write
 * (SendCommandEx) command port. The answer text goes to rcv; it must be at
 * most rcvlen - 19 characters. tmo_msec < 0 waits without limit;
 * MIVO_E_TIMEOUT when no answer came in time. */
MIVO_EXPORT int mivo_YonapiSendCommand(int cont_no, char* snd, char* rcv, int rcvlen, int tmo_msec);
MIVO_EXPORT int mivo_YonapiSendCommandEx(int cont_no, char* snd, char* rcv, int rcvlen,
                                         int tmo_msec);
/* Opens controller 0's command port `port` standalone, exchanges one request
 * and closes it again. */
MIVO_EXPORT int mivo_YonapiTest(char* hostname, int port, char* snd, char* rcv, int rcvlen,
                                int tmo_msec);
/* The answer time-out (ms) that the queries of controller cont_no use. */
MIVO_EXPORT int mivo_SetYonApiTimeoutPeriod(int cont_no, int period);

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

/* Operation-panel lamps: -1 lit, 0 dark. */
typedef struct {
    short error_lamp;
    short motor_lamp;
    short cycle_lamp;
    short repeat_lamp;
    short run_lamp;
    short trigger_lamp;
    short teach_lock_lamp;
    short emergency;
} TMivoPanelInfo;

/* Motion data of one robot, one entry per axis. */
typedef struct {
    float ang[18];     /* actual joint values */
    long enc[18];      /* actual encoder counts */
    float vel[18];     /* actual velocities */
    float ang_ref[18]; /* commanded joint values */
    long vel_ref[18];  /* commanded velocities */
    float cur_ref[18]; /* commanded currents */
} TMivoMotionInfo;

/* Signal images, one bit per signal (signal k at bit k%8 of byte k/8). */
typedef struct {
    char io_do[64];
    char io_di[64];
    char internal[64];
} TMivoIoInfo;

typedef struct {
    short robot_status;
    float monitor_speed; /* percent */
    float always_speed;  /* percent */
    float accuracy;
} TMivoMonInfo;

typedef struct {
    short status;
    long exec_count;
    long remain_count;
    char program_name[20];
    short priority;
    short step_number;
    char step_name[80];
} TMivoStepperInfo;

typedef struct {
    TMivoMonInfo mon[8];       /* per robot */
    TMivoStepperInfo robot[8]; /* per robot */
    TMivoStepperInfo pc[3];    /* per background program */
} TMivoProgramInfo;

MIVO_EXPORT int mivo_GetPanelInfo(int cont_no, int robot_no, TMivoPanelInfo* panelinfo);
MIVO_EXPORT int mivo_SetPanelInfo(int cont_no, int robot_no, TMivoPanelInfo* panelinfo);
/* Not supported by the controllers: MIVO_E_NOTSUPPORT after the checks. */
MIVO_EXPORT int mivo_SetJoint(int cont_no, int robot_no, float* ang);
/* prev (may be NULL) receives the value that the last successful call set. */
MIVO_EXPORT int mivo_SetConveyorSpeed(int cont_no, int robot_no, float spd, float* prev);
/* The Ex forms check their numbers, send nothing, leave prev alone and return 0. */
MIVO_EXPORT int mivo_SetConveyorSpeedEx(int cont_no, int robot_no, int axis_no, float spd,
                                        float* prev);
MIVO_EXPORT int mivo_SetConveyorPos(int cont_no, int robot_no, int wk_no, float pos, float* prev);
MIVO_EXPORT int mivo_SetConveyorPosEx(int cont_no, int robot_no, int axis_no, int wk_no, float pos,
                                      float* prev);
/* A robot's joints come three ways. These queries: one command-channel
 * exchange each (any open, mivo_OpenNortc too), the values of the moment,
 * for an occasional look. mivo_GetCurMotionData(Ex): no exchange, the last
 * cyclic reply, for the real-time loop that sends a cyclic request every
 * cycle (mivo_Open only). mivo_GetMotionInfoSync: records the controller
 * buffered, over the sync port, for a recording.
 * MIVO_E_NODATA, record untouched, when the controller has nothing. */
MIVO_EXPORT int mivo_GetMotionInfo(int cont_no, int robot_no, TMivoMotionInfo* mtninfo);
MIVO_EXPORT int mivo_GetCurMotionInfo(int cont_no, int robot_no, TMivoMotionInfo* mtninfo);
/* data_type is clamped to 0..5. */
MIVO_EXPORT int mivo_GetMotionInfoEx(int cont_no, int robot_no, TMivoMotionInfo* mtninfo,
                                     int data_type);
MIVO_EXPORT int mivo_GetIoInfo(int cont_no, TMivoIoInfo* ioinfo);
MIVO_EXPORT int mivo_GetCurIoInfo(int cont_no, TMivoIoInfo* ioinfo);
MIVO_EXPORT int mivo_GetMonInfo(int cont_no, int robot_no, TMivoMonInfo* moninfo);
MIVO_EXPORT int mivo_GetStprInfo(int cont_no, int robot_no, TMivoStepperInfo* stprinfo);
MIVO_EXPORT int mivo_GetPcStprInfo(int cont_no, int robot_no, int pc_no,
                                   TMivoStepperInfo* pcstprinfo);
/* Fills only program_name, step_number and step_name. */
MIVO_EXPORT int mivo_GetCurStprInfo(int cont_no, int robot_no, TMivoStepperInfo* stprinfo);
MIVO_EXPORT int mivo_GetProgramInfo(int cont_no, int robot_no, TMivoProgramInfo* proginfo);
MIVO_EXPORT int mivo_GetProgramInfo2(int cont_no, int robot_no, TMivoProgramInfo* proginfo);

/* ---- signals and errors ----------------------------------------------- */

/* One dedicated-signal definition from the controller's listing. */
typedef struct {
    short no;     /* first signal number; 0 marks a free entry */
    short num;    /* consecutive signals covered */
    char str[80]; /* label, NUL-terminated */
} TMivoDDSig;

typedef struct {
    int error_num;
    long error_code[10];
    char error_msg[10][160];
} TMivoErrorList;

/* Signals: outputs 1..256, inputs 1001..1256. A set mask bit selects the
 * signal whose state the value bit gives; a NULL mask selects all. */
MIVO_EXPORT int mivo_IoSetDI(int cont_no, const char* in, const char* mask, size_t sz);
MIVO_EXPORT int mivo_IoSetDO(int cont_no, const char* out, const char* mask, size_t sz);
/* The dedicated-signal masks, 32 bytes each. */
MIVO_EXPORT int mivo_IoGetDDSig(int cont_no, char* dd_di, char* dd_do);
/* *ddsig_pp points into the library's table until that controller's table
 * is rebuilt. */
MIVO_EXPORT int mivo_DDSigInfo(int cont_no, int io_no, const TMivoDDSig** ddsig_pp);
MIVO_EXPORT int mivo_GetErrorInfo(int cont_no, int robot_no, int* error_code);
MIVO_EXPORT int mivo_GetCurErrorList(int cont_no, TMivoErrorList* errorlist);

/* ---- data buffers ----------------------------------------------------- */

/* Buffers 0..7 shared with controller programs. timeout in ms, negative
 * waits for ever; at most 32 floats or words, 256 bytes. A byte array that
 * holds a zero byte cannot be sent (MIVO_E_BADARGS). A received list
 * shorter than its announced count gives MIVO_E_INTERNAL with *num set to
 * the values that were read. */
MIVO_EXPORT int mivo_BufferBusy(int cont_no, int buf_no);  /* 1 busy, 0 not */
MIVO_EXPORT int mivo_BufferEmpty(int cont_no, int buf_no); /* 1 empty, 0 not */
MIVO_EXPORT int mivo_BufferSendF(int cont_no, int buf_no, short int req_code, const float* p,
                                 int num, int timeout);
MIVO_EXPORT int mivo_BufferSendW(int cont_no, int buf_no, short int req_code, const short int* p,
                                 int num, int timeout);
MIVO_EXPORT int mivo_BufferSendB(int cont_no, int buf_no, short int req_code, const char* p,
                                 int num, int timeout);
MIVO_EXPORT int mivo_BufferRecvF(int cont_no, int buf_no, short int* req_code, float* p, int* num,
                                 int timeout);
MIVO_EXPORT int mivo_BufferPeekF(int cont_no, int buf_no, short int* req_code, float* p, int* num,
                                 int timeout);
MIVO_EXPORT int mivo_BufferRecvW(int cont_no, int buf_no, short int* req_code, short int* p,
                                 int* num, int timeout);
MIVO_EXPORT int mivo_BufferPeekW(int cont_no, int buf_no, short int* req_code, short int* p,
                                 int* num, int timeout);
MIVO_EXPORT int mivo_BufferRecvB(int cont_no, int buf_no, short int* req_code, char* p, int* num,
                                 int timeout);
MIVO_EXPORT int mivo_BufferPeekB(int cont_no, int buf_no, short int* req_code, char* p, int* num,
                                 int timeout);

/* ---- terminal channel ------------------------------------------------- */
/* Command lines to the controller's interpreter: program control, speed,
 * signals, frames, listings and monitor commands. mivo_Open logs in (or
 * mivo_AuxapiOpen alone); each call waits for the prompt, sends one line and
 * reads until the next prompt. mivo_YonTerm* is a raw pass-through. */

/* Standalone terminal connection (the controller's terminal port claims the
 * controller's row) or, on any other port, a second connection beside it. */
MIVO_EXPORT int mivo_AuxapiOpen(int cont_no, char* hostname, int port);
MIVO_EXPORT int mivo_AuxapiClose(int sd, int port);
/* The pass-through connection to the telnet port: raw characters. Getc gives
 * 1..255, or 0 when nothing is waiting; Gets gives the count read. */
MIVO_EXPORT int mivo_YonTermOpen(int cont_no, char* hostname);
MIVO_EXPORT int mivo_YonTermClose(int sd);
MIVO_EXPORT int mivo_YonTermPutc(int cont_no, char c);
MIVO_EXPORT int mivo_YonTermPuts(int cont_no, char* cmd);
MIVO_EXPORT int mivo_YonTermGetc(int cont_no);
MIVO_EXPORT int mivo_YonTermGets(int cont_no, char* rcv, int rcvlen);
/* Writes snd unchanged and collects what comes back until tmo_msec ms of
 * silence (MIVO_E_TIMEOUT, the normal end) or until rcv is full. */
MIVO_EXPORT int mivo_AuxapiSendCommand(int sd, char* snd, char* rcv, int rcvlen, int tmo_msec);
MIVO_EXPORT int mivo_SetAuxApiTimeoutPeriod(int cont_no, int period);

/* Terminal commands. Robot numbers are 0-based here and 1-based on the line.
 * A controller error line gives MIVO_E_CONTROLLER_ERROR with the controller's
 * own number in *yon_err_code (which may be NULL). Caller text placed into a
 * line must be one line: control characters are refused with MIVO_E_BADARGS,
 * as is ',' in a program name and '"' in step data. */
MIVO_EXPORT int mivo_Abort(int cont_no, int robot_no, int* yon_err_code);
MIVO_EXPORT int mivo_Hold(int cont_no, int robot_no, int* yon_err_code);
MIVO_EXPORT int mivo_Continue(int cont_no, int robot_no, int next, int* yon_err_code);
MIVO_EXPORT int mivo_Execute(int cont_no, int robot_no, const char* program, int exec_num,
                             int step_num, int* yon_err_code);
MIVO_EXPORT int mivo_Kill(int cont_no, int robot_no, int* yon_err_code);
MIVO_EXPORT int mivo_SetMonSpeed(int cont_no, int robot_no, float speed, int* yon_err_code);
MIVO_EXPORT int mivo_PcAbort(int cont_no, int pcprogram_no, int* yon_err_code);
MIVO_EXPORT int mivo_PcEnd(int cont_no, int pcprogram_no, int* yon_err_code);
MIVO_EXPORT int mivo_PcContinue(int cont_no, int pcprogram_no, int next, int* yon_err_code);
MIVO_EXPORT int mivo_PcExecute(int cont_no, int pcprogram_no, const char* program, int exec_num,
                               int step_num, int* yon_err_code);
MIVO_EXPORT int mivo_PcKill(int cont_no, int pcprogram_no, int* yon_err_code);
MIVO_EXPORT int mivo_Ereset(int cont_no, int robot_no, int* yon_err_code);
MIVO_EXPORT int mivo_Reset(int cont_no, int* yon_err_code);
MIVO_EXPORT int mivo_Do(int cont_no, int robot_no, const char* cmd, int* yon_err_code);
MIVO_EXPORT int mivo_Prime(int cont_no, int robot_no, const char* program, int exec_num,
                           int step_num, int create, int* yon_err_code);
MIVO_EXPORT int mivo_Delete(int cont_no, const char* element_name, int element_type,
                            int* yon_err_code);
MIVO_EXPORT int mivo_GetSignal(int cont_no, int signal_no, int* status, int* yon_err_code);
MIVO_EXPORT int mivo_SetSignal(int cont_no, int signal_no, int status, int* yon_err_code);
/* Frames: X, Y, Z in millimetres, O, A, T in radians. */
MIVO_EXPORT int mivo_GetBaseMatrix(int cont_no, int robot_no, float* xyzoat, int* yon_err_code);
MIVO_EXPORT int mivo_SetBaseMatrix(int cont_no, int robot_no, const float* xyzoat,
                                   int* yon_err_code);
MIVO_EXPORT int mivo_GetToolMatrix(int cont_no, int robot_no, float* xyzoat, int* yon_err_code);
MIVO_EXPORT int mivo_SetToolMatrix(int cont_no, int robot_no, const float* xyzoat,
                                   int* yon_err_code);
MIVO_EXPORT int mivo_RecOneStep(int cont_no, const char* program, int step_num,
                                const char* step_data, int insert, int* yon_err_code);
/* Listings: whole lines, each ending in LF, as many as fit buffer_sz with the NUL. */
MIVO_EXPORT int mivo_List(int cont_no, const char* element_name, int element_type, char* buffer,
                          int buffer_sz, int* yon_err_code);
MIVO_EXPORT int mivo_ExecMon(int cont_no, const char* cmd, char* buffer, int buffer_sz,
                             int* yon_err_code);
MIVO_EXPORT int mivo_SetEnvErrWarm(int cont_no, int robot_no, int jt_bit, int* yon_err_code);
/* The controller's system task cycle, over the pass-through connection of
 * controller cont_no; -1 when the controller listed none. */
MIVO_EXPORT int mivo_GetYONCycle(int cont_no, int* cycle_time);

/* ---- file transfer ---------------------------------------------------- */
/* Saves programs and data from the controller into local files and loads
 * them into it, over the terminal channel of an open controller; the
 * controller drives the exchange, a callback reports progress. */

/* Called for every message the controller prints during a transfer, with the
 * placeholder replaced by the local file name and the local file's offset;
 * FALSE ends the transfer. */
typedef BOOL (*FLoadCallBack)(void* cb_param, long file_pos, const char* msg);

/* The placeholder file name in the transfer commands, "dummy.xxx" at load.
 * A transfer whose controller is closed meanwhile ends with MIVO_E_SOCKET; a
 * save that ends before the controller's close frame keeps the old file. */
extern MIVO_EXPORT char* dummy_filename;

MIVO_EXPORT int mivo_SaveEx(int cont_no, const char* filename, const char* program_name, int option,
                            FLoadCallBack cbfp, void* cb_param);
MIVO_EXPORT int mivo_Save(int cont_no, const char* filename, const char* program_name, int option);
MIVO_EXPORT int mivo_LoadEx(int cont_no, const char* filename, FLoadCallBack cbfp, void* cb_param);
MIVO_EXPORT int mivo_Load(int cont_no, const char* filename);
MIVO_EXPORT int mivo_ZLoadEx(int cont_no, const char* filename, FLoadCallBack cbfp, void* cb_param);
MIVO_EXPORT int mivo_ZLoad(int cont_no, const char* filename);
MIVO_EXPORT int mivo_SaveObsolete(int cont_no, int robot_no, const char* filename,
                                  const char* program_name, int option);
MIVO_EXPORT int mivo_LoadObsolete(int cont_no, int robot_no, const char* filename);

#ifdef __cplusplus
/* File shims named after another platform's runtime; C++ linkage. */
extern "C++" {
MIVO_EXPORT int _open(const char* name, int flags, int mode);
MIVO_EXPORT int _open(const char* name, int flags);
MIVO_EXPORT int _close(int fd);
MIVO_EXPORT int _read(int fd, void* buf, unsigned int count);
MIVO_EXPORT int _write(int fd, const void* buf, unsigned int count);
MIVO_EXPORT int _unlink(const char* name);
MIVO_EXPORT int _chmod(const char* name, int mode);
MIVO_EXPORT long _tell(int handle);
}
#endif

/* ---- real-time channel ------------------------------------------------ */
/* The cyclic exchange: mivo_Open binds a real-time slot in shared memory,
 * starts its receive thread and the cyclic exchange; mivo_Close stops them.
 * The calls below are the raw frames and the negotiated kinds. */

/* The 8-byte header of every real-time frame after the 14-byte address
 * header: type 1 command or reply, 2 cyclic. */
typedef struct THeader {
    short type;
    short seq_no;
    short code;
    short reserved;
} THeader;

/* A real-time command and its reply share one 40-byte layout. */
typedef struct TCmd {
    THeader header;
    short data[16];
} TCmd;
typedef TCmd TResp;

/* Compensation state of one robot: what the controller reported, or what
 * goes out with the next cyclic request. */
typedef struct TRtcIF {
    short rtc_sw;
    short err_flag;
    short rtc_count;
    short axis_no;
    float comp[MIVO_MAX_AXIS];
} TRtcIF;

/* Current motion data of one robot from the last cyclic reply. */
typedef struct TMivoCurMotionDataEx {
    float ang[MIVO_MAX_AXIS];
    float ang_ref[MIVO_MAX_AXIS];
    float cur[MIVO_MAX_AXIS];
    int enc[MIVO_MAX_AXIS];
    float cur_ref[MIVO_MAX_AXIS];
    float cur_sat[MIVO_MAX_AXIS];
    float cur_sat_ref[MIVO_MAX_AXIS];
    int enc_ref[MIVO_MAX_AXIS];
    float ang_vel[MIVO_MAX_AXIS];
    float ang_vel_ref[MIVO_MAX_AXIS];
    float xyzoat[6];
    float xyzoat_ref[6];
    float xyzoat_vel;
    float xyzoat_vel_ref;
} TMivoCurMotionDataEx;

/* DO, DI and internal signal images from the last cyclic reply. */
typedef struct TMivoIoInfoEx {
    char io_do[120];
    char io_di[120];
    char internal[120];
} TMivoIoInfoEx;

/* One signal block to send: which bits to drive and their values. */
typedef struct TMivoRtIoCtlDO {
    unsigned short sync; /* 0 or 1 */
    unsigned short command;
    char enable[120];
    char data[120];
} TMivoRtIoCtlDO;
typedef TMivoRtIoCtlDO TMivoRtIoCtlDI;
typedef TMivoRtIoCtlDO TMivoRtIoCtlInternal;

/* Status lamps of one robot from the last cyclic reply. */
typedef struct TMivoCurRobotStatus {
    short motor_lamp;
    short cycle_lamp;
    short repeat_lamp;
    short run_lamp;
    short trigger_lamp;
    short teach_lock_lamp;
    short emergency;
    short rtc_active;
    char reserved[16];
} TMivoCurRobotStatus;

/* Asks the controller which cyclic data kinds it offers; -8453 when a wanted
 * kind is missing. */
MIVO_EXPORT int mivo_SyncRtCyclicDataKind(int cont_no);
/* Asks the controller which control kinds it accepts. */
MIVO_EXPORT int mivo_SyncRtCyclicCtlKind(int cont_no);
/* Takes the oldest received datagram of channel 1 (command replies) or 2
 * (cyclic replies) into buf (at least 1512 bytes): its size, 0 when none
 * waits, -1 for another channel. */
MIVO_EXPORT int mivo_Recv(int cont_no, int channel, char* buf);
/* Sends cmd and waits up to about 10 s for the next command reply. */
MIVO_EXPORT int mivo_SendAndRecv(int cont_no, TCmd* cmd, TResp* rsp);
/* Sends one cyclic request with the given control-kind bits. */
MIVO_EXPORT int mivo_SendCycData(int cont_no, unsigned short seq_no, unsigned short kind);
/* Cyclic replies counted for a robot since the counter was last read; 0 at
 * the first read, -1 for a robot or counter number out of range. cont_no is
 * not used: the process has one set of counters, fed by the replies of
 * every controller. */
MIVO_EXPORT int mivo_GetCycleCount(int cont_no, int robot_no, int counter_no);

/* ---- compensation ----------------------------------------------------- */
/* Path compensation and I/O images out: prime a robot's values (limit
 * checked), then send one cyclic request per cycle. Set up at open from the
 * arm information; needs the real-time channel. */

/* Derives the compensation limits of the controller's robots; every open
 * with the real-time channel runs it. */
MIVO_EXPORT int mivo_RtcInit(int cont_no);
/* Changes the controller's compensation settings, then derives the limits
 * again; MIVO_E_RT_CTL_KIND when the controller refuses them. */
MIVO_EXPORT int mivo_SetRtcInfo(int cont_no, TMivoRtcInfo* rtc_info);
/* Wrist-coupling conversion of 18 compensation values (axes 4 and 5 change)
 * and its inverse. */
MIVO_EXPORT int rtc_coupfa_on(int cont_no, int robot_no, const float* comp_a, float* comp_b);
MIVO_EXPORT int rtc_coupfa_off(int cont_no, int robot_no, const float* comp_b, float* comp_a);

/* Bit k selects axis k for checking and storing, for every controller and
 * robot of the process; robot_no is not used. */
MIVO_EXPORT int mivo_SetRtcCompMask(int cont_no, int robot_no, int mask);
/* Checks a robot's compensation vector (axis_no values of 18) against its
 * limits, one status word per axis (1 above, 2 below the widened limits, 4
 * change larger than one cycle allows), and with mode 0 stores it for the
 * next send; MIVO_E_RTC_LIMIT stores nothing. A NULL comp does nothing. */
MIVO_EXPORT int mivo_PrimeRtcCompDataCommon(int cont_no, int robot_no, const float* comp,
                                            int* status, int mode);
MIVO_EXPORT int mivo_PrimeRtcCompData(int cont_no, int robot_no, const float* comp, int* status);
/* One cyclic request with the compensation of every robot. */
MIVO_EXPORT int mivo_SendRtcCompData(int cont_no, unsigned short seq_no);
/* Prime, then send. */
MIVO_EXPORT int mivo_SetRtcCompData(int cont_no, int robot_no, const float* comp, int* status,
                                    unsigned short seq_no);
/* As mivo_SetRtcCompData; a NULL comp does nothing. The counts are not used. */
MIVO_EXPORT int mivo_SetRtcCompDataEx(int cont_no, int robot_no, const float* comp, int* status,
                                      unsigned long* count_in, unsigned long* count_out,
                                      unsigned short seq_no);
/* Stores the given signal blocks (NULL: not given) for the next send. */
MIVO_EXPORT int mivo_PrimeRtIoData(int cont_no, TMivoRtIoCtlDO* io_do, TMivoRtIoCtlDI* io_di,
                                   TMivoRtIoCtlInternal* internal);
/* One cyclic request carrying the blocks of kind (0x1 compensation, 0x2 DO,
 * 0x4 DI, 0x8 internal). MIVO_E_RT_CTL_KIND when the controller does not
 * accept a kind, MIVO_E_RT_IO_SYNC when a block primed with sync 1 would go
 * without the compensation. 0 once the checks pass, sent or not. */
MIVO_EXPORT int mivo_SendRtCtlData(int cont_no, unsigned short seq_no, unsigned short kind);
/* Sets the robot's error flag (0 clears it) and sends one request at once;
 * the flag goes with every request until a reply reports it. */
MIVO_EXPORT int mivo_SetRtcErrorFlag(int cont_no, int robot_no, int error_flag,
                                     unsigned short seq_no);
/* Forgets the robot's last accepted vector; MIVO_E_RTC_SWITCH_ON while the
 * controller's compensation is switched on. */
MIVO_EXPORT int mivo_OldCompClear(int cont_no, int robot_no);

/* ---- real-time read-back and synchronous queries ---------------------- */
/* The controller's last cyclic reply as the receive thread filed it (joints,
 * status, I/O, errors, compensation state), read without a lock; and the
 * buffered motion and debug records fetched on the sync port. */

/* Buffered records of the synchronous queries, in the byte image the
 * controller sends (long fields are 32 bits on every target). */
typedef struct TDebugSystemInfo {
    int a;
    int b;
    int c;
} TDebugSystemInfo;

typedef struct TDebugMotionInfo {
    float ang[18];
    float xyzoat[18];
    long enc[18];
    float vel[18];
    float ang_ref[18];
    long vel_ref[18];
    float cur_ref[18];
    float tool[18];
    int mode;
    int flg_stepup;
    float end_pos_jtang[18];
    float end_pos_trans[18];
    unsigned short clamp_spot_flg;
} TDebugMotionInfo;

typedef struct TDebugTrajInfo {
    char step_info[512];
    float sp;
    float accu;
    int ctl_axis;
} TDebugTrajInfo;

typedef struct TDebugVariableInfo {
    float val[18][16];
} TDebugVariableInfo;

typedef struct TSignalEx {
    unsigned long usr_di[30];
    unsigned long usr_do[30];
    unsigned long usr_internal[30];
} TSignalEx;

typedef struct TDebugSignalInfo {
    TSignalEx sig;
} TDebugSignalInfo;

typedef struct TMivoDebugInfoEnt {
    TDebugSystemInfo sys;
    TDebugMotionInfo mtn;
    TDebugTrajInfo trj;
    TDebugVariableInfo val;
    TDebugSignalInfo io;
} TMivoDebugInfoEnt;

/* The first four members of a robot's current motion data. */
typedef struct TMivoCurMotionData {
    float ang[18];
    float ang_ref[18];
    float cur[18];
    int enc[18];
} TMivoCurMotionData;

/* Getters of what the last cyclic reply brought (and, for the compensation
 * data, of what the library last accepted); none talks to the controller. A
 * reply parsed meanwhile may leave a copy with values of two replies.
 * The controller replies once to each cyclic request and the library sends
 * none of its own: the values change only while the application sends them
 * (mivo_SendCycData, mivo_SendRtcCompData, mivo_SetRtcCompData,
 * mivo_SendRtCtlData); without, they stay those of the reply the open
 * waited for. The loop's cycle is TMivoRtcInfo.cyc (ms) of mivo_GetRtcInfo;
 * the library does not pace it. A late cycle is no error: its request goes
 * when it is sent, the getters keep the previous reply until its reply
 * comes, and its compensation may still move only one cycle's step (the
 * limit check counts requests, not time).
 * Note: after the N angles of a reply, the low half of ang[N] holds the
 * reply's sequence number. */
MIVO_EXPORT int mivo_GetCurMotionData(int cont_no, int robot_no, TMivoCurMotionData* rec);
MIVO_EXPORT int mivo_GetCurMotionDataEx(int cont_no, int robot_no, TMivoCurMotionDataEx* rec);
MIVO_EXPORT int mivo_GetCurErrorLamp(int cont_no, int robot_no, int* error_lamp);
MIVO_EXPORT int mivo_GetCurErrorInfo(int cont_no, int robot_no, int* error_code);
MIVO_EXPORT int mivo_GetCurIoInfoEx(int cont_no, TMivoIoInfoEx* ioinfo);
MIVO_EXPORT int mivo_GetCurRobotStatus(int cont_no, int robot_no, TMivoCurRobotStatus* status);
/* The error flag the controller reports for the robot. */
MIVO_EXPORT int mivo_GetRtcErrorFlag(int cont_no, int robot_no, int* error_flag);
/* Compensation switch: 1 on, 0 off; MIVO_E_NOTSUPPORT for any other report. */
MIVO_EXPORT int mivo_GetRtcSwitch(int cont_no, int robot_no, int* rtc_sw);
/* Compensation values the controller holds for the robot, or an error. */
MIVO_EXPORT int mivo_GetRtcBufferLength(int cont_no, int robot_no);
/* The robot's last accepted compensation vector (axis_no values). */
MIVO_EXPORT int mivo_GetRtcCompData(int cont_no, int robot_no, float* comp);
/* Largest change of each axis's compensation per cycle (18 values, zeroed
 * first). */
MIVO_EXPORT int mivo_GetRtcCompLimit(int cont_no, int robot_no, float* comp_limit);

/* Asks the controller over the sync port for data_num (at most 63, else
 * MIVO_E_BADARGS before anything is sent; -1 counts as 1, below -1 as none)
 * buffered records of a robot. rec (NULL: received and discarded) holds that
 * many; they come in one datagram, cut to them. The result is the count the
 * controller reports, which may exceed the records that came: a datagram
 * holds at most 65507 bytes, so no more than 23 debug records (2780 bytes
 * each) arrive, however many are asked for; the rest of rec stays as it was.
 * A silent controller gives MIVO_E_RECV after a bounded wait. */
MIVO_EXPORT int mivo_GetMotionInfoSync(int cont_no, int robot_no, TMivoMotionInfo* rec,
                                       int data_num);
MIVO_EXPORT int mivo_GetDebugInfoSync(int cont_no, int robot_no, TMivoDebugInfoEnt* rec,
                                      int data_num);
/* Fetches nothing: 0 for a valid request, rec untouched. */
MIVO_EXPORT int mivo_GetDebugInfo(int cont_no, int robot_no, TMivoDebugInfoEnt* rec, int data_num);

/* Cyclic data kinds wanted from the controller (below 0x2000); a kind added
 * here is asked for at the next open. Either out-pointer may be NULL. */
MIVO_EXPORT int mivo_SetRtCyclicDataKind(int cont_no, unsigned short kind);
MIVO_EXPORT int mivo_GetRtCyclicDataKind(int cont_no, unsigned short* mivo_kind,
                                         unsigned short* yon_kind);
/* The library's control kinds and those the controller accepts. */
MIVO_EXPORT int mivo_GetRtCyclicCtlKind(int cont_no, unsigned short* mivo_kind,
                                        unsigned short* yon_kind);

/* ---- panel ------------------------------------------------------------ */

/* Mirror the panel lamps into fixed bits of the caller's image (at least 3
 * bytes); other bits stay as they were. */
MIVO_EXPORT int mivo_PanelHw(int cont_no, int robot_no, char* data);   /* bytes 0, 1 */
MIVO_EXPORT int mivo_PanelToPC(int cont_no, int robot_no, char* data); /* byte 2 */
MIVO_EXPORT int mivo_GetArmMode(int cont_no, int robo_no);             /* always 0 */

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
/* Forward and inverse kinematics, configuration words, Jacobians and the
 * hybrid inverse of the robots an open controller reports, bound at open to
 * their arm families; the pose arithmetic needs no controller. Nothing to
 * close: a close leaves the binding, the next open renews it, except that
 * the close of the process's last controller with the real-time channel
 * unbinds every controller, those opened with mivo_OpenNortc too: each gives
 * MIVO_E_KINE_NOT_INIT until its next binding (its next open, or
 * mivo_InitializeKinematics on it while it is open). */

/* Joints: 18 floats (radians, mm for linear axes). xyzoat: x, y, z in mm and
 * the Z-Y-Z Euler angles O, A, T. matrix: 12 floats, the columns n, o, a, p.
 * The conversions clear their output (zeros, or the identity for a matrix)
 * after the pointer check, before any other; mivo_GetConfig and the Jacobians leave theirs
 * as the caller passed them when they fail, except an inverse Jacobian that the family
 * refuses (a singular arm, or a joint or tool that is not finite): its 36 floats are zeros
 * with MIVO_E_SINGULAR. The robot-dependent functions return
 * MIVO_E_KINE_NOT_INIT until the controller's robots are bound,
 * MIVO_E_BADARGS for a robot outside 0..7 and MIVO_E_NOTSUPPORT for a robot
 * whose family lacks the operation. Matrix inputs whose columns or rows are
 * not of unit length give MIVO_E_BADMATRIX.
 * Every pointer must be given, except old_joint of mivo_XyzoatToJoint,
 * mivo_XyzoatToJoint2 and mivo_MatrixToJoint. A NULL pointer is
 * MIVO_E_BADARGS before any other check, for the pose arithmetic as well;
 * the outputs that were given are cleared as a refused call clears them. */

/* Old joints beyond this many radians (2^8, some 40 turns; a float steps by
 * 3e-5 rad there), or not finite, among the robot's axes make an inverse
 * conversion MIVO_E_BADARGS with its output cleared, counted as a failed
 * conversion. The bound is for rotary axes; a linear axis (the arm
 * information's joint kind, mm) has only to be finite. Axes beyond the
 * seventh are not looked at. */
#define MIVO_MAX_OLD_JOINT 256.0f

/* Binds the robots of an open controller; the opens call it. */
MIVO_EXPORT int mivo_InitializeKinematics(int cont_no);
/* Unbinds every controller until its next binding. */
MIVO_EXPORT void mivo_ResetKineApiInitialized(void);

MIVO_EXPORT int mivo_JointToXyzoat(int cont_no, int robot_no, const float* joint, float* xyzoat);
MIVO_EXPORT int mivo_JointToMatrix(int cont_no, int robot_no, const float* joint, float* matrix);
/* old_joint may be NULL: periodic joints then wrap into the joint limits.
 * Given, it must hold usable values (MIVO_MAX_OLD_JOINT). */
MIVO_EXPORT int mivo_XyzoatToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                   const float* old_joint);
/* conf: the configuration word (1 reach-behind, 2 elbow, 4 wrist flip). */
MIVO_EXPORT int mivo_XyzoatToJoint2(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                    const float* old_joint, int conf);
MIVO_EXPORT int mivo_MatrixToJoint(int cont_no, int robot_no, const float* matrix, float* joint,
                                   const float* old_joint);
MIVO_EXPORT int mivo_GetConfig(int cont_no, int robot_no, float* joint, int* conf);

/* 6x6 Jacobian (36 floats) for a tool relative to the flange; the tool-tip
 * pose goes to the last argument. */
MIVO_EXPORT int mivo_JacobiMatrix(int cont_no, int robot_no, const float* joint,
                                  const float* tool_matrix, float* jacobi66, float* matrix);
MIVO_EXPORT int mivo_JacobiXyzoat(int cont_no, int robot_no, const float* joint,
                                  const float* tool_xyzoat, float* jacobi66, float* xyzoat);
MIVO_EXPORT int mivo_JaInvMatrix(int cont_no, int robot_no, const float* joint,
                                 const float* tool_matrix, float* ja_inv66, float* matrix);
MIVO_EXPORT int mivo_JaInvXyzoat(int cont_no, int robot_no, const float* joint,
                                 const float* tool_xyzoat, float* ja_inv66, float* xyzoat);
/* Hybrid inverse: the wrist is predicted from old_joint (required, not NULL)
 * and the recent conversions; tool is an xyzoat relative to the flange. */
MIVO_EXPORT int mivo_Xyz456ToJoint(int cont_no, int robot_no, const float* xyzoat, float* joint,
                                   const float* old_joint, const float* tool);

/* Iterations of the painting arms' inverse conversions (nur, yat, rul3R), 10
 * at start; a value below 1 runs one. The application may set them between
 * calls; each conversion reads its family's count once, without a lock. The
 * iterations never stop early; after the last, a conversion whose flange lies
 * more than 0.1 mm from the target returns MIVO_E_NOSOLUTION, nur's
 * MIVO_E_WRIST_NEAR_SINGULAR warning included. With old joints at the pose
 * one iteration mostly suffices; with old joints 0.01 rad or more off it a
 * count of 1 or 2 is mostly refused, and 10 reaches nearly all that 50 do.
 * Misses are most frequent with JT5 within some 30 degrees of 0 or 180 and
 * the wrist centre within about 500 mm of the JT1 axis; a few such poses no
 * count reaches. */
extern MIVO_EXPORT int NUR_loop_count;
extern MIVO_EXPORT int YAT_loop_count;
extern MIVO_EXPORT int RUL_loop_count;

/* The joint-1 rule of the seven-axis lumo arms, for the whole process: 1
 * keeps the reference's joint 1 (the initial mode), any other value solves
 * joint 1 from the target. Returns 0. A lumo inverse returns 0 even when it
 * finds no solution: the joint that failed holds 34.906 and the other six
 * joints are the reference's (zeros when old_joint is NULL). A target whose
 * wrist centre the chosen joint 1 leaves more than 0.01 mm out of reach is
 * such a failure (of joint 4, or else of joint 2), also when it lies only
 * slightly beyond: a result without a marker has its wrist centre within
 * 0.01 mm of the target's. */
MIVO_EXPORT int mivo_SetJT1Mode(int mode);

/* Pose arithmetic; needs no controller. */
MIVO_EXPORT int mivo_MultiplyXyzoat(const float* xyzoat_a, const float* xyzoat_b, float* xyzoat_c);
MIVO_EXPORT int mivo_MultiplyMatrix(const float* matrix_a, const float* matrix_b, float* matrix_c);
MIVO_EXPORT int mivo_InverseXyzoat(const float* xyzoat_a, float* xyzoat_b);
MIVO_EXPORT int mivo_InverseMatrix(const float* matrix_a, float* matrix_b);
MIVO_EXPORT int mivo_MatrixToXyzoat(const float* matrix, float* xyzoat);
MIVO_EXPORT int mivo_XyzoatToMatrix(const float* xyzoat, float* matrix);
/* A frame with its origin at d, its x axis from a toward b and its z axis
 * normal to the plane through a, b and c; only the positions are used. */
MIVO_EXPORT int mivo_FrameMatrix(const float* mat_a, const float* mat_b, const float* mat_c,
                                 const float* mat_d, float* mat_p);
MIVO_EXPORT int mivo_FrameXyzoat(const float* xyz_a, const float* xyz_b, const float* xyz_c,
                                 const float* xyz_d, float* xyz_p);

/* ---- kinematics: tuning variables -------------------------------------- */

/* Read by the solvers at every call, without a lock; set them between calls.
 * lumo: sw_retry non-zero sweeps joint 1 after a failure of joint 2, 4 or 6,
 * in steps of Rstep_buf tenths of a degree, at most max_Rec steps;
 * sw_h_disp non-zero prints the diagnostics on standard output; sw_chklumo
 * non-zero computes a distance-to-singularity index, with the factors
 * chklumo_dat of the two model groups, and reports it below thhold_buf
 * tenths. tyk: the inverse gives up after st_tyk_max steps and tests for
 * acceptance after steps (counted from 0) beyond st_tyk_exit. */
extern MIVO_EXPORT char sw_retry;
extern MIVO_EXPORT long Rstep_buf;
extern MIVO_EXPORT long max_Rec;
extern MIVO_EXPORT char sw_h_disp;
extern MIVO_EXPORT char sw_chklumo;
extern MIVO_EXPORT float chklumo_dat[2];
extern MIVO_EXPORT long thhold_buf;
extern MIVO_EXPORT int st_tyk_max;
extern MIVO_EXPORT int st_tyk_exit;

#ifdef __cplusplus
}
#endif

#endif /* MIVO_H */

// Opening and closing controllers, the controller table, and the small
// utilities: controller error-code conversion and the version text.
//
// An open walks the channels in a fixed order (port tables, sockets,
// real-time memory, application parameter, login, real-time slot, "connect",
// kinematics binding, cyclic start, compensation set-up) under the process's
// open/close lock. A step that fails undoes the earlier ones in reverse: the
// real-time slot and count, then "disconnect", then the sockets and the
// application parameter, so that a failed open leaves nothing behind.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "comm/auxapi_internal.h"
#include "comm/comm_util_internal.h"
#include "comm/common_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/port_load_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yonapi_internal.h"

namespace
{

// Controllers opened with the real-time channel and not closed since, so that
// either close releases the real-time side.
bool rt_open[MIVO_MAX_CONTROLLER];

void say(const char* line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

void sayf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void sayf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fflush(stdout);
}

const char* shown(const char* host)
{
    return host ? host : "(null)";
}

void load_ports()
{
    if (!loadPortTbl(nullptr))
        say("No port_*.tbl. MIVO uses default port setting.");
}

// "disconnect" when the read/write port was connected.
void disconnect(int sd)
{
    if (yonapi_open_flag[sd] == -1 && yonapi_disconnect(sd) == 0)
        yonapi_open_flag[sd] = 0;
}

// The application parameter: "app", then its text.
int send_app_param(int sd)
{
    if (!mivo_cli_app_value)
        return 0;
    int r = yonapi_send_type(sd);
    if (r) {
        sayf("yonapi_send_type error, ret=%d\n", r);
        return r;
    }
    r = yonapi_send_param(sd, mivo_cli_app_value);
    if (r)
        sayf("yonapi_send_param error, ret=%d\n", r);
    return r;
}

// The "connect" handshake: 0 connected, 1 tolerated (no read/write
// connection), or the code that ends the open.
int connect_rw(int sd)
{
    const int r = yonapi_connect(sd);
    if (r == 0) {
        yonapi_watchdog_start();
        yonapi_open_flag[sd] = -1;
        return 0;
    }
    if (r == MIVO_E_CONNECT) {
        say("yonapi_connect error, but ignored");
        dll_Syslog("yonapi_connect error, but ignored : ret[%d]\n", r);
        return 1;
    }
    sayf("yonapi_connect error ret=%d\n", r);
    return r;
}

// Undoes a failed open; rt: the real-time memory was set up.
int fail_open(int sd, bool rt, int code)
{
    if (rt)
        eth_undo_open(sd);
    disconnect(sd);
    allapi_close(sd);
    mivo_clear_app_param();
    return code;
}

// Both closes; rt: also the real-time step.
int close_controller(int sd, bool rt)
{
    mivo_clear_app_param();
    if (rt || rt_open[sd])
        mivo_eth_close(sd);
    rt_open[sd] = false;
    disconnect(sd);
    return allapi_close(sd);
}

// Name part, then build time: 42 characters on i386, 43 on armel.
const char kVersionText[] =
    "MIVO " MIVO_TARGET_NAME " DEV " MIVO_VERSION_NUMBER " " MIVO_BUILD_TIME;
static_assert(sizeof kVersionText <= 128, "version text fits its buffer");

// Both opens; rt: with the real-time channel, where a failed login is only
// printed.
int open_controller(int cont_no, char* hostname, bool rt)
{
    TApiSem sem(0, API_KIND_OPEN, 1);
    if (sem.error())
        return sem.error();
    load_ports();
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    dll_Syslog("allapi_open : cont_no=%d host=%s\n", cont_no, shown(hostname));
    int rc = allapi_open(cont_no, hostname);
    if (rc < 0) {
        sayf("allapi_open error ret=%d\n", rc);
        dll_Syslog("allapi_open error : ret=%d\n", rc);
        return rc;
    }
    const int sd = cont_no;

    if (rt) {
        set_blocking(sd, RTAPI_RO_PORT[sd]);  // the receive thread blocks on it
        rc = mivo_eth_init(hostname);
        if (rc)
            return fail_open(sd, false, rc);
    }
    rc = send_app_param(sd);
    if (rc)
        return fail_open(sd, rt, rc);
    rc = auxapi_login(sd, AUXAPI_PORT[sd]);
    if (rc < 0) {
        sayf("auxapi_login error ret=%d\n", rc);
        if (!rt)
            return fail_open(sd, false, rc);
    }
    if (rt) {
        rc = rtapi_connect(sd);
        if (rc < 0) {
            sayf("rtapi_connect error sd=%d ret=%d\n", sd, rc);
            dll_Syslog("rtapi_connect error : sd=%d ret=%d\n", sd, rc);
            return fail_open(sd, true, rc);
        }
    }
    const int conn = connect_rw(sd);
    if (conn < 0)
        return fail_open(sd, rt, conn);
    rc = mivo_InitializeKinematics(sd);
    if (rc)
        return fail_open(sd, rt, rc);

    if (rt) {
        if (conn == 0) {
            dll_Syslog("mivo_eth_open : contno[%d]\n", sd);
            rc = mivo_eth_open(sd);
            if (rc)
                dll_Syslog("mivo_eth_open faile: contno[%d] err=%x\n", sd, -rc);
        }
        rc = mivo_RtcInit(sd);
        if (rc)
            return fail_open(sd, true, rc);
    }

    rt_open[sd] = rt;
    mivo_Controller[cont_no].cont_no = cont_no;
    mivo_Controller[cont_no].dpram_id = nullptr;
    return cont_no;
}

}  // namespace

extern "C" {

MIVO_EXPORT int yonapi_open_flag[MIVO_MAX_CONTROLLER];
MIVO_EXPORT char* mivo_cli_app_value;
MIVO_EXPORT int mivo_cli_app_type;

MIVO_EXPORT void mivo_clear_app_param(void)
{
    free(mivo_cli_app_value);
    mivo_cli_app_value = nullptr;
}

MIVO_EXPORT int mivo_SetAppParam(int type, char* param)
{
    if (!param || !param[0])
        return MIVO_E_BADARGS;
    mivo_cli_app_type = type;
    const int len = snprintf(nullptr, 0, "%d:%s", type, param);
    char* text = len < 0 ? nullptr : static_cast<char*>(malloc(static_cast<size_t>(len) + 1));
    if (!text)
        return MIVO_E_NOVALUE;
    snprintf(text, static_cast<size_t>(len) + 1, "%d:%s", type, param);
    free(mivo_cli_app_value);
    mivo_cli_app_value = text;
    return 0;
}

MIVO_EXPORT int mivo_Open(int cont_no, char* hostname)
{
    return open_controller(cont_no, hostname, true);
}

MIVO_EXPORT int mivo_OpenNortc(int cont_no, char* hostname)
{
    return open_controller(cont_no, hostname, false);
}

MIVO_EXPORT int mivo_Close(int sd)
{
    TApiSem sem(0, API_KIND_OPEN, 1);
    if (sem.error())
        return sem.error();
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    dll_Syslog("mivo_Close(%d)\n", sd);
    return close_controller(sd, true);
}

// A controller opened with mivo_Open also gives back its real-time slot here.
MIVO_EXPORT int mivo_CloseNortc(int sd)
{
    TApiSem sem(0, API_KIND_OPEN, 1);
    if (sem.error())
        return sem.error();
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    return close_controller(sd, false);
}

MIVO_EXPORT int mivo_NotSupport(void)
{
    return MIVO_E_NOTSUPPORT;
}

MIVO_EXPORT int mivo_ConvertErrorCode(int* error_code, char* error_level)
{
    if (!error_code || !error_level)
        return MIVO_E_BADARGS;

    struct Block {
        int top;  // the block is top-9999 .. top
        char level;
    };
    static const Block blocks[] = {{-10000, 'P'}, {-20000, 'W'}, {-30000, 'E'}, {-40000, 'D'}};

    const int c = *error_code;
    for (const Block& b : blocks) {
        if (c <= b.top && c > b.top - 10000) {
            *error_code = b.top - c;
            error_level[0] = b.level;
            error_level[1] = '\0';
            return 0;
        }
    }
    if (c == -1) {
        *error_code = 1;
        error_level[0] = 'E';
        error_level[1] = '\0';
    }
    return 0;
}

MIVO_EXPORT int mivo_GetMivoVersion(char* ver_text, int ver_len)
{
    TApiSem sem(0, API_KIND_VERSION, 1);
    if (sem.error())
        return sem.error();
    if (!ver_text || ver_len < 0)
        return MIVO_E_BADARGS;

    char buf[128];
    memset(buf, 0, sizeof buf);
    memcpy(buf, kVersionText, sizeof kVersionText);
    // strncpy semantics on purpose: a short buffer gets no terminating NUL.
    strncpy(ver_text, buf, static_cast<size_t>(ver_len));
    return 0;
}

}  // extern "C"

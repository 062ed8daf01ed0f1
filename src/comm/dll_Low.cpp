// The lock table that serialises the application's calls per controller and
// channel, the per-controller settings and the diagnostics outlets, which
// every module uses; this unit uses none of them. Start-up and shutdown,
// which reach the modules above, live in dll_main.cpp.
#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "comm/dll_low_internal.h"

extern "C" {
MIVO_EXPORT pthread_mutex_t dll_ApiMutex[DLL_API_ROWS][DLL_API_KINDS];

MIVO_EXPORT int dll_AuxApiTmoMsec[MIVO_MAX_CONTROLLER];
MIVO_EXPORT int dll_YonApiTmoMsec[MIVO_MAX_CONTROLLER];
MIVO_EXPORT unsigned short dll_RtCyclicDataMivo[MIVO_MAX_CONTROLLER];
MIVO_EXPORT unsigned short dll_RtCyclicDataYon[MIVO_MAX_CONTROLLER];
MIVO_EXPORT unsigned short dll_RtCyclicCtlMivo[MIVO_MAX_CONTROLLER];
MIVO_EXPORT unsigned short dll_RtCyclicCtlYon[MIVO_MAX_CONTROLLER];

MIVO_EXPORT CSharedLog dll_Log("SharedLog");

MIVO_EXPORT int mivodll_pid;
MIVO_EXPORT int dll_LogMask = 0xFF;
MIVO_EXPORT short MIVO_SYSLOG_FLAG = 0;
}

namespace
{

const char* search_api()
{
    // The table of API names holds no entries.
    return "unknown api";
}

}  // namespace

TApiSem::TApiSem(int robot_no, int api_kind, int mutex_on) : err(0), mutex(nullptr)
{
    if (api_kind < 0 || api_kind >= DLL_API_KINDS) {
        err = MIVO_E_INTERNAL;
        DLL_LOG(LOG_MASK_ERROR, "Internal Error @%s api_kind=%d\n", search_api(), api_kind);
        return;
    }
    if (robot_no < 0 || robot_no >= DLL_API_ROWS) {
        err = MIVO_E_BADARGS;
        DLL_LOG(LOG_MASK_ERROR, "Bad Args Error @%s robot_no=%d \n", search_api(), robot_no);
        return;
    }
    if (mutex_on) {
        mutex = &dll_ApiMutex[robot_no][api_kind];
        pthread_mutex_lock(mutex);
    }
}

TApiSem::~TApiSem()
{
    if (mutex)
        pthread_mutex_unlock(mutex);
}

extern "C" {

MIVO_EXPORT BOOL dll_create_mutex(void)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    for (auto& row : dll_ApiMutex)
        for (auto& m : row)
            pthread_mutex_init(&m, &attr);
    pthread_mutexattr_destroy(&attr);
    return TRUE;
}

MIVO_EXPORT void dll_delete_mutex(void)
{
    for (auto& row : dll_ApiMutex)
        for (auto& m : row)
            pthread_mutex_destroy(&m);
}

// An application may define its own hook: the calls in this file must not be
// inlined or dropped for the empty body here.
#if defined(__clang__)
#define KEEP_CALLS __attribute__((noinline, optnone))
#else
#define KEEP_CALLS __attribute__((noipa))
#endif

MIVO_EXPORT KEEP_CALLS void dll_LogOutput(const char* fmt, ...)
{
    (void)fmt;  // the sink discards everything
}

MIVO_EXPORT void dll_SetHostInfo(int robot_no, char* host)
{
    (void)robot_no;
    (void)host;
}

MIVO_EXPORT void dll_GetHostInfo(int robot_no, char* buf, int buflen)
{
    (void)robot_no;
    (void)buf;
    (void)buflen;
}

}  // extern "C"

void dll_Syslog(const char* fmt, ...)
{
    if (MIVO_SYSLOG_FLAG != 1)
        return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    syslog(LOG_DEBUG, "[MIVO] %s", text);
}

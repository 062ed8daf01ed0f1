// What the start-up module offers the others: the lock table and its scoped
// lock, the per-controller settings and the diagnostics outlets.
#pragma once

#include <pthread.h>

#include "mivo.h"

#define DLL_API_ROWS 256
#define DLL_API_KINDS 7

// Lock kinds: the column of dll_ApiMutex.
enum {
    API_KIND_VERSION = 0,
    API_KIND_OPEN = 1,  // row 0 for opens and closes; row cont_no for the sync queries
    API_KIND_UNUSED = 2,
    API_KIND_RTCTL = 3,
    API_KIND_TERM = 4,
    API_KIND_RO = 5,
    API_KIND_RW = 6,
};

// Gating bits of dll_LogMask.
#define LOG_MASK_ERROR 0x1
#define LOG_MASK_NULLDATA 0x10
#define LOG_MASK_TRACE 0x1000

// Hands a text to the diagnostics hook when its bit of dll_LogMask is set.
#define DLL_LOG(bit, ...)               \
    do {                                \
        if (dll_LogMask & (bit))        \
            dll_LogOutput(__VA_ARGS__); \
    } while (0)

extern "C" {
extern MIVO_EXPORT pthread_mutex_t dll_ApiMutex[DLL_API_ROWS][DLL_API_KINDS];

extern MIVO_EXPORT int dll_AuxApiTmoMsec[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int dll_YonApiTmoMsec[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT unsigned short dll_RtCyclicDataMivo[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT unsigned short dll_RtCyclicDataYon[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT unsigned short dll_RtCyclicCtlMivo[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT unsigned short dll_RtCyclicCtlYon[MIVO_MAX_CONTROLLER];

extern MIVO_EXPORT int mivodll_pid;
extern MIVO_EXPORT int dll_LogMask;

MIVO_EXPORT void dll_Attach(void);
MIVO_EXPORT void dll_Detach(void);
MIVO_EXPORT BOOL dll_create_mutex(void);
MIVO_EXPORT void dll_delete_mutex(void);

// The diagnostics hook; callers test their dll_LogMask bit first.
MIVO_EXPORT void dll_LogOutput(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

MIVO_EXPORT void dll_SetHostInfo(int robot_no, char* host);
MIVO_EXPORT void dll_GetHostInfo(int robot_no, char* buf, int buflen);
}

// The scoped lock on one mutex of the lock table. Check error() right after
// construction; the mutex is released on every way out of the scope.
class MIVO_EXPORT TApiSem
{
public:
    TApiSem(int robot_no, int api_kind, int mutex_on);
    ~TApiSem();
    TApiSem(const TApiSem&) = delete;
    TApiSem& operator=(const TApiSem&) = delete;
    int error() const { return err; }

private:
    int err;
    pthread_mutex_t* mutex;
};

// The log ring: an inert object that keeps its key text and owns no buffer;
// nothing writes to it or reads from it.
class MIVO_EXPORT CSharedLog
{
public:
    constexpr explicit CSharedLog(const char* key) : key_(key) {}
    const char* key() const { return key_; }

private:
    const char* key_;
};

extern "C" {
extern MIVO_EXPORT CSharedLog dll_Log;
}

// The system log outlet: writes "[MIVO] " and the text at LOG_DEBUG when
// MIVO_SYSLOG_FLAG is exactly 1.
void dll_Syslog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

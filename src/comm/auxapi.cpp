// The terminal channel: a stream text conversation with the controller's
// command interpreter (the terminal connection) and, on request, with its
// telnet port (the pass-through connection).
//
// Every reader is a poll of the socket layer with its own count: byte readers
// built on one waiting read (poll_byte), the prompt and line readers with
// their own limits, the login dialogue, and the command transaction
// exec_one_cmd that every terminal command runs under its kind-4 lock. A wait
// on the socket's readiness stands in for the fixed sleeps, so every empty
// poll still takes its time and a character is seen as soon as it arrives.
// Drains and character waits are also bounded in real time, so a peer that
// never stops talking cannot hold a caller.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <climits>

#include "comm/auxapi_internal.h"
#include "comm/comm_util_internal.h"

namespace
{

// Login dialogue limits.
constexpr int kLoginLineLen = 64;
// A prompt line also ends after this much silence.
constexpr int kLoginLineIdleMs = 100;
constexpr int kLoginMaxFailures = 10;
constexpr int kLoginRetrySleepMs = 10;

// wait_prompt gives up after this many reads without the prompt.
constexpr int kPromptReadLimit = 2002;
constexpr int kPromptLineLen = 1024;
// The line readers poll in steps of this many milliseconds.
constexpr int kLineStepMs = 20;
// A drain never runs shorter than this, nor longer than this or the
// controller's terminal time-out, whichever is larger.
constexpr int kDrainFloorMs = 1000;

// One read of at most n bytes that waits up to wait_ms for data. A poll that
// brings nothing (also a failed one, which returns at once) takes the whole
// wait, so the callers' counts of empty polls stay counts of milliseconds.
int poll_read(int sd, int port, char* buf, int n, int wait_ms)
{
    const long long start = wait_ms > 0 ? commutil::now_ms() : 0;
    const int r = auxapi_read(sd, buf, n, port, wait_ms);
    if (r <= 0 && wait_ms > 0)
        commutil::sleep_ms(static_cast<int>(start + wait_ms - commutil::now_ms()));
    return r;
}

// One byte as 1..255, or 0 when nothing came within wait_ms, the read failed
// or the byte was NUL.
int poll_byte(int sd, int port, int wait_ms)
{
    char c = 0;
    if (poll_read(sd, port, &c, 1, wait_ms) != 1)
        return 0;
    return static_cast<unsigned char>(c);
}

int drain_limit_ms(int sd)
{
    const int tmo = commutil::cont_in_range(sd) ? dll_AuxApiTmoMsec[sd] : 0;
    return tmo > kDrainFloorMs ? tmo : kDrainFloorMs;
}

// Reads one line of the login dialogue: up to LF (not stored), 63 characters,
// or 100 ms of silence. The silence is timed against one deadline, so the
// overshoot of each wait does not add up.
void read_login_line(int sd, int port, char* line)
{
    int n = 0;
    long long quiet_until = commutil::now_ms() + kLoginLineIdleMs;
    while (n < kLoginLineLen - 1) {
        const long long left = quiet_until - commutil::now_ms();
        if (left <= 0)
            break;
        const int c = poll_byte(sd, port, static_cast<int>(left));
        if (c == 0)
            continue;
        quiet_until = commutil::now_ms() + kLoginLineIdleMs;
        if (c == '\n')
            break;
        line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
}

// The shared body of the two line readers; for_gt takes only a '>' that opens
// a line as the prompt.
int read_reply_line(int sd, char* buf, int buflen, int* yon_err_code, bool for_gt)
{
    if (yon_err_code)
        *yon_err_code = 0;
    if (!buf || buflen < 1)
        return MIVO_E_BADARGS;

    const int port = AUXAPI_PORT[sd];
    int n = 0;
    int idle = 0;
    bool prompt = false;
    int prev = '\n';  // nothing read yet counts as the start of a line
    while (n < buflen - 1) {
        const int c = poll_byte(sd, port, kLineStepMs);
        if (c == 0) {
            if (sock_pin_lost(sd)) {
                buf[n] = '\0';
                return MIVO_E_SOCKET;  // closed here: no more can come
            }
            if (for_gt && prev == AUXAPI_PROMPT) {
                // A '>' taken as text with nothing after it was the prompt.
                --n;
                prompt = true;
                break;
            }
            prev = 0;
            idle += kLineStepMs;
            const int tmo = dll_AuxApiTmoMsec[sd];
            if (tmo >= 0 && idle > tmo) {
                buf[n] = '\0';
                return MIVO_E_TIMEOUT;
            }
            continue;
        }
        if (c == AUXAPI_PROMPT && (!for_gt || prev == '\r' || prev == '\n')) {
            prompt = true;
            break;
        }
        prev = c;
        if (c == '\n')
            break;
        buf[n++] = static_cast<char>(c);
        idle = 0;
    }
    buf[n] = '\0';
    const int code = get_errcode(buf);
    if (code < 0) {
        if (yon_err_code)
            *yon_err_code = code;
        return MIVO_E_CONTROLLER_ERROR;
    }
    return prompt ? -1 : n;
}

}  // namespace

int auxapi_puts(int sd, const char* snd, int port)
{
    if (!snd)
        return MIVO_E_BADARGS;
    const int r = auxapi_write(sd, const_cast<char*>(snd), static_cast<int>(strlen(snd)), port);
    return r < 0 ? r : 0;
}

int auxapi_putc(int sd, char c, int port)
{
    const int r = auxapi_write(sd, &c, 1, port);
    return r < 0 ? r : 0;
}

int auxapi_getc(int sd, int port)
{
    return poll_byte(sd, port, 0);
}

int auxapi_gets(int sd, char* rcv, int rcvlen, int tmo_msec, int port)
{
    if (!rcv || rcvlen < 1)
        return MIVO_E_BADARGS;
    rcv[0] = '\0';
    if (rcvlen == 1)
        return 0;  // no room for a byte
    TSockPin pin(sd);
    int empty = 0;
    for (;;) {
        const int r = poll_read(sd, port, rcv, rcvlen - 1, 1);
        if (r > 0) {
            rcv[r] = '\0';
            return r;
        }
        if (r == MIVO_E_RECV || (r == MIVO_E_SOCKET && sock_pin_lost(sd)))
            return r;
        if (tmo_msec >= 0 && ++empty > tmo_msec)
            return MIVO_E_TIMEOUT;
    }
}

int flush_recv(int sd, int port)
{
    const long long end = commutil::now_ms() + drain_limit_ms(sd);
    while (auxapi_getc(sd, port) != 0) {
        if (commutil::now_ms() >= end)
            break;
    }
    return 0;
}

int wait_char(int sd, int wch, int tmo_msec)
{
    const int port = AUXAPI_PORT[sd];
    // Characters cost no count, but they cost real time: a peer that talks
    // without ever sending wch still ends the wait.
    const long long end = commutil::now_ms() + (tmo_msec > 0 ? tmo_msec : 0);
    int left = tmo_msec;
    for (;;) {
        const int c = poll_byte(sd, port, 1);
        if (c == wch)
            return wch;
        if (c == 0) {
            // A negative time-out would never count down to 0.
            if (--left <= 0)
                return MIVO_E_TIMEOUT;
        } else if (commutil::now_ms() >= end) {
            return MIVO_E_TIMEOUT;
        }
    }
}

int get_prompt(int sd)
{
    const int r = auxapi_puts(sd, "\n", AUXAPI_PORT[sd]);
    if (r < 0)
        return r;
    return wait_char(sd, AUXAPI_PROMPT, dll_AuxApiTmoMsec[sd]) < 0 ? MIVO_E_TIMEOUT : 0;
}

int get_errcode(const char* buf)
{
    if (!buf || strncmp(buf, "&ER=", 4) != 0)
        return 0;
    const char* p = buf + 4;
    char* end = nullptr;
    const long v = strtol(p, &end, 10);
    if (end == p)
        return 0;
    if (v < INT_MIN)
        return INT_MIN;
    if (v > INT_MAX)
        return INT_MAX;
    return static_cast<int>(v);
}

int get_one_line(int sd, char* buf, int buflen, int* yon_err_code)
{
    return read_reply_line(sd, buf, buflen, yon_err_code, false);
}

int get_one_line_for_gt(int sd, char* buf, int buflen, int* yon_err_code)
{
    return read_reply_line(sd, buf, buflen, yon_err_code, true);
}

int wait_prompt(int sd, int* yon_err_code)
{
    if (yon_err_code)
        *yon_err_code = 0;
    const int port = AUXAPI_PORT[sd];
    int result = 0;
    char line[kPromptLineLen];
    int n = 0;
    for (int reads = 1;; ++reads) {
        const int c = poll_byte(sd, port, 1);
        if (c == AUXAPI_PROMPT)
            return result;
        if (c == '\n') {
            line[n] = '\0';
            const int code = get_errcode(line);
            if (code < 0) {
                if (yon_err_code)
                    *yon_err_code = code;
                result = MIVO_E_CONTROLLER_ERROR;
            }
            n = 0;
        } else if (c != 0) {
            if (n >= kPromptLineLen - 1)
                return MIVO_E_INTERNAL;
            line[n++] = static_cast<char>(c);
        } else if (sock_pin_lost(sd)) {
            return MIVO_E_SOCKET;
        }
        if (reads >= kPromptReadLimit) {
            DLL_LOG(LOG_MASK_ERROR, "wait_prompt loop too much\n");
            return MIVO_E_PROMPT_LIMIT;
        }
    }
}

int is_exec(int sd)
{
    flush_recv(sd, AUXAPI_PORT[sd]);
    return get_prompt(sd);
}

int exec_one_cmd(int sd, const char* cmd, int* yon_err_code)
{
    int r = is_exec(sd);
    if (r < 0)
        return r;
    r = auxapi_puts(sd, cmd, AUXAPI_PORT[sd]);
    if (r < 0)
        return r;
    return wait_prompt(sd, yon_err_code);
}

int waitprompt(int robotno, int interval, int retry_num)
{
    int tries = 0;
    for (;;) {
        const int c = mivo_YonTermGetc(robotno);
        if (c == AUXAPI_PROMPT)
            return 0;
        if (c < 0)
            return -1;
        if (tries >= retry_num)
            return -2;
        ++tries;
        commutil::sleep_ms(interval);
    }
}

int clr_yonterm_buff(int robotno)
{
    const long long end = commutil::now_ms() + drain_limit_ms(robotno);
    while (mivo_YonTermGetc(robotno) > 0) {
        if (commutil::now_ms() >= end)
            break;
    }
    return 0;
}

bool auxapi_has_control(const char* s)
{
    for (; *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

void auxapi_escape(const char* in, char* out, size_t outsz)
{
    if (!out || outsz == 0)
        return;
    size_t n = 0;
    for (; in && *in; ++in) {
        const unsigned char c = static_cast<unsigned char>(*in);
        char piece[5];
        if (c == '\\')
            snprintf(piece, sizeof piece, "\\\\");
        else if (c >= 0x20 && c < 0x7F)
            snprintf(piece, sizeof piece, "%c", c);
        else
            snprintf(piece, sizeof piece, "\\x%02x", c);
        const size_t len = strlen(piece);
        if (n + len >= outsz)
            break;
        memcpy(out + n, piece, len);
        n += len;
    }
    out[n] = '\0';
}

extern "C" {

MIVO_EXPORT int auxapi_login(int sd, int port)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    const bool terminal = port == AUXAPI_PORT[sd];
    const char* name = "auxapi\n";
    if (!terminal) {
        if (auxapi_telnet_negotiation(sd, port) != 0) {
            dll_Syslog("auxapi_login : auxapi login error sd=%d port=%d\n", sd, port);
            return MIVO_E_INTERNAL;
        }
        name = "yon\n";
    }
    DLL_LOG(LOG_MASK_TRACE, "auxapi_login: entered\n");

    int failures = 0;
    for (;;) {
        char line[kLoginLineLen];
        read_login_line(sd, port, line);
        const char* p = line + strspn(line, " \t\n\r");
        if (*p && strncmp(p, "login: ", 7) == 0)
            break;
        ++failures;
        DLL_LOG(LOG_MASK_TRACE, "auxapi_login: trying %d\n", failures);
        if (failures > kLoginMaxFailures)
            return MIVO_E_LOGIN;
        commutil::sleep_ms(kLoginRetrySleepMs);
    }

    if (!terminal) {
        const int r = auxapi_puts(sd, name, port);
        if (r < 0)
            return r;
        flush_recv(sd, port);
        return 0;
    }
    // Drained before the name, not after: a drain after it could swallow the
    // prompt of a controller that answers at once, and asking for another
    // prompt would leave one in flight for the next command to take.
    flush_recv(sd, port);
    int r = auxapi_puts(sd, name, port);
    if (r < 0)
        return r;
    r = wait_prompt(sd, nullptr);
    return r >= 0 ? 0 : r;
}

MIVO_EXPORT int mivo_AuxapiOpen(int cont_no, char* hostname, int port)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    int r = auxapi_open(cont_no, hostname, port);
    if (r < 0)
        return r;
    r = auxapi_login(cont_no, port);
    if (r != 0) {
        auxapi_close(cont_no, port);
        return r;
    }
    return cont_no;
}

MIVO_EXPORT int mivo_AuxapiClose(int sd, int port)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    return auxapi_close(sd, port);
}

MIVO_EXPORT int mivo_YonTermOpen(int cont_no, char* hostname)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return mivo_AuxapiOpen(cont_no, hostname, TELNET_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonTermClose(int sd)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    return mivo_AuxapiClose(sd, TELNET_PORT[sd]);
}

MIVO_EXPORT int mivo_YonTermPutc(int cont_no, char c)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return auxapi_putc(cont_no, c, TELNET_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonTermPuts(int cont_no, char* cmd)
{
    if (!commutil::cont_in_range(cont_no) || !cmd)
        return MIVO_E_BADARGS;
    return auxapi_puts(cont_no, cmd, TELNET_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonTermGetc(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return auxapi_getc(cont_no, TELNET_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonTermGets(int cont_no, char* rcv, int rcvlen)
{
    if (!commutil::cont_in_range(cont_no) || !rcv || rcvlen < 1)
        return MIVO_E_BADARGS;
    return auxapi_gets(cont_no, rcv, rcvlen, dll_AuxApiTmoMsec[cont_no], TELNET_PORT[cont_no]);
}

MIVO_EXPORT int mivo_AuxapiSendCommand(int sd, char* snd, char* rcv, int rcvlen, int tmo_msec)
{
    if (!commutil::cont_in_range(sd) || !snd || !rcv || rcvlen < 1)
        return MIVO_E_BADARGS;
    const int port = AUXAPI_PORT[sd];
    TSockPin pin(sd);
    int r = auxapi_puts(sd, snd, port);
    if (r < 0)
        return r;
    rcv[0] = '\0';
    int stored = 0;
    for (;;) {
        char chunk[256];
        r = auxapi_gets(sd, chunk, static_cast<int>(sizeof chunk), tmo_msec, port);
        if (r < 0)
            break;
        const int room = rcvlen - 1 - stored;
        const int take = r < room ? r : room;
        memcpy(rcv + stored, chunk, static_cast<size_t>(take));
        stored += take;
        rcv[stored] = '\0';
        if (stored == rcvlen - 1)
            break;
    }
    return r;
}

MIVO_EXPORT int mivo_SetAuxApiTimeoutPeriod(int cont_no, int period)
{
    TApiSem sem(cont_no, API_KIND_TERM, 1);
    if (sem.error())
        return sem.error();
    if (!commutil::cont_in_range(cont_no) || period < 0)
        return MIVO_E_BADARGS;
    dll_AuxApiTmoMsec[cont_no] = period;
    return 0;
}

}  // extern "C"

// What the terminal channel offers the other modules: the readers and writers
// of the stream with their own waiting rules, the command transaction, the
// kind-4 lock of a terminal command and the checks on caller text that goes
// into a command line. The opens call auxapi_login; the file transfer builds on
// the readers, is_exec, wait_prompt and make_QUAL_form.
#pragma once

#include <stddef.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"

extern "C" {
// The login dialogue on a freshly opened terminal ("auxapi") or pass-through
// ("yon", after the telnet negotiation) connection; 0 or a negative code.
MIVO_EXPORT int auxapi_login(int sd, int port);
}

// The prompt the controller writes when it is ready for the next line.
#define AUXAPI_PROMPT '>'
// Room for the longest text make_QUAL_form can produce (38 characters) and its NUL.
#define AUXAPI_QUAL_MAX 40

// Writers: 0 or the socket layer's negative code.
int auxapi_puts(int sd, const char* snd, int port);
int auxapi_putc(int sd, char c, int port);

// One non-blocking read of one byte: 1..255, or 0 for nothing waiting, a
// failed read or a NUL byte.
int auxapi_getc(int sd, int port);
// Waits (1 ms polls) for data and reads at most rcvlen-1 bytes: their count,
// MIVO_E_RECV at once for a connection the peer closed, MIVO_E_SOCKET at once
// when the pinned connection was closed here, MIVO_E_TIMEOUT after more than
// tmo_msec empty polls; a negative tmo_msec waits for ever.
int auxapi_gets(int sd, char* rcv, int rcvlen, int tmo_msec, int port);
// Drains what is waiting; bounded in real time against a peer that keeps talking.
int flush_recv(int sd, int port);

// On the terminal connection of controller sd (0..15, checked by the caller):
// wch, or MIVO_E_TIMEOUT when tmo_msec ms pass without it.
int wait_char(int sd, int wch, int tmo_msec);
// Asks for a fresh prompt ("\n") and waits for it within the terminal time-out.
int get_prompt(int sd);
// The controller's number of an "&ER=%d&" line, else 0.
int get_errcode(const char* buf);
// One reply line: its length, -1 when the prompt ended it, MIVO_E_CONTROLLER_ERROR
// for a negative error line (number in *yon_err_code), MIVO_E_TIMEOUT, or
// MIVO_E_SOCKET when the command's connection was closed here.
int get_one_line(int sd, char* buf, int buflen, int* yon_err_code);
// The same for a listing, where only a '>' that opens a line is the prompt.
int get_one_line_for_gt(int sd, char* buf, int buflen, int* yon_err_code);
// Reads to the prompt: 0, MIVO_E_CONTROLLER_ERROR (last error line's number in
// *yon_err_code), MIVO_E_PROMPT_LIMIT, MIVO_E_INTERNAL for an over-long line,
// or MIVO_E_SOCKET when the command's connection was closed here.
int wait_prompt(int sd, int* yon_err_code);
// Drain, then get_prompt: the readiness check before every command line.
int is_exec(int sd);
// is_exec, the line (ending in LF), wait_prompt. Caller holds the kind-4 lock.
int exec_one_cmd(int sd, const char* cmd, int* yon_err_code);

// On the pass-through connection of controller robotno.
int waitprompt(int robotno, int interval, int retry_num);
int clr_yonterm_buff(int robotno);

// The qualifier text of an element-type mask; buf holds AUXAPI_QUAL_MAX bytes.
void make_QUAL_form(int element_type, char* buf);

// True when s holds a control character (below 0x20, or DEL): such text would
// end the command line early or start another command.
bool auxapi_has_control(const char* s);
// Copies controller text for printing: printable ASCII as is, a backslash
// doubled, every other byte as \xHH; always NUL-terminated.
void auxapi_escape(const char* in, char* out, size_t outsz);

// The kind-4 lock of row cont_no held by a terminal command for its whole
// run, which also ties the command to the connection open when it starts.
// error(): the lock's code, or MIVO_E_BADARGS for a number above 15.
class TTermLock
{
public:
    explicit TTermLock(int cont_no)
        : sem_(cont_no, API_KIND_TERM, 1), err_(sem_.error()), pin_(err_ ? -1 : cont_no)
    {
        if (!err_ && !commutil::cont_in_range(cont_no))
            err_ = MIVO_E_BADARGS;
    }
    TTermLock(const TTermLock&) = delete;
    TTermLock& operator=(const TTermLock&) = delete;
    int error() const { return err_; }

private:
    TApiSem sem_;
    int err_;
    TSockPin pin_;
};

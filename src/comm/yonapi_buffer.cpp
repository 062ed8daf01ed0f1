// Data buffers shared with controller programs, on the read/write command
// port. A send repeats while the controller reports the buffer busy, a
// receive or peek while nothing is there, every 50 ms until the caller's
// time-out. Each exchange takes the port's lock on its own (inside the
// transport), so the keep-alive and other requests interleave with a
// waiting buffer operation.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"

namespace bufparse
{

// The number that ends every send, receive and peek request.
const int kWaitValue = 16;
const int kRetryMsec = 50;

// 2 x buf_no + 1 must not exceed 15, computed where it cannot overflow.
static bool buf_no_ok(int buf_no)
{
    // Buffer 7 gives 15 and passes; buffer 8 gives 17 and is refused.
    return 2LL * buf_no + 1 <= 15;
}

// The largest count for one transfer, in elements and not in bytes. Receives have no capacity
// argument, so a caller's array must hold this many elements of its type.
int max_count(TParam t)
{
    return t == T_BYTE ? 256 : 32;
}

// True when the caller's time-out (ms, negative: none) has run out.
static bool expired(long long start, int timeout)
{
    // The clock counts microseconds, hence the factor 1000, widened first so that a large time-out
    // cannot overflow an int.
    return timeout >= 0 && commutil::now_us() - start > static_cast<long long>(timeout) * 1000;
}

// The range check sits here because query_rw expects a controller number that has already been
// checked.
static int exchange(int cont_no, const char* cmd, char* ans)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return yonans::query_rw(cont_no, cmd, ans);
}

// Checks the arguments, builds the command text once, then sends that same text until the status
// is no longer 1. The caller's array is not read again after the first exchange. With words 7 and
// -1, buffer 2 and request code 5 the text is "sendw 2 5 2 7 -1 16".
static int send_sub(int cont_no, int buf_no, short int req_code, const void* p, int num,
                    int timeout, TParam istype, const char* msg)
{
    if (!buf_no_ok(buf_no))
        return MIVO_E_BUFNO;
    if (num < 0 || num > max_count(istype))
        return MIVO_E_BUFCOUNT;
    // A null array is accepted only with num 0, which sends the header and the closing number
    // alone.
    if (num > 0 && !p)
        return MIVO_E_BADARGS;
    // Infinities and NaN would be printed by %f as words, not as numbers.
    if (istype == T_FLOAT && !commutil::all_finite(static_cast<const float*>(p), num))
        return MIVO_E_BADARGS;
    yonans::CommandText cmd;
    cmd.add("%s %d %d %d", msg, buf_no, req_code, num);
    for (int k = 0; k < num && cmd.fits(); ++k) {
        switch (istype) {
            case T_FLOAT:
                // %f keeps six decimals, so 0.0000001 travels as 0.000000.
                cmd.add(" %f", static_cast<double>(static_cast<const float*>(p)[k]));
                break;
            case T_WORD:
                cmd.add(" %d", static_cast<const short*>(p)[k]);
                break;
            case T_BYTE: {
                const char c = static_cast<const char*>(p)[k];
                // A zero byte would end the text: the array cannot travel.
                if (c == '\0')
                    return MIVO_E_BADARGS;
                // Only the first byte gets a blank before it; the rest follow without separators,
                // so "abc" travels as " abc".
                cmd.add(k == 0 ? " %c" : "%c", c);
                break;
            }
        }
    }
    // An overflow in an earlier add also shows here. An allowed count can still fail: 32 floats
    // near -3.4e38 take 48 characters each, 1536 in all, more than one packet holds.
    if (!cmd.add(" %d", kWaitValue))
        return MIVO_E_BUFCOUNT;

    // Indexed by TParam, so the order must follow the enum values 0, 1 and 2.
    static const char* const kAnswerFmt[] = {"&SENDF=%d&", "&SENDW=%d&", "&SENDB=%d&"};
    const long long start = commutil::now_us();
    for (;;) {
        char ans[YONAPI_ANS_LEN];
        const int r = exchange(cont_no, cmd.c_str(), ans);
        if (r)
            return r;
        int status;
        if (sscanf(ans, kAnswerFmt[istype], &status) != 1)
            return MIVO_E_INTERNAL;
        if (status < 0)
            return MIVO_E_BUFSEND_REFUSED;
        // Only status 1 means busy; zero and anything above 1 end the send as done.
        if (status != 1)
            return 0;
        // Tested after an exchange, so even a time-out of 0 makes one attempt. The pause below is
        // not shortened to the time left, so a call can return later than its time-out.
        if (expired(start, timeout))
            return MIVO_E_BUF_TIMEOUT;
        commutil::sleep_ms(kRetryMsec);
    }
}

// The elements after "code,count,". Reads at most count values; a list that
// ends early gives MIVO_E_INTERNAL with *num set to what was read.
int read_values(const char* p, void* val, int count, TParam istype, int* num)
{
    if (istype == T_BYTE) {
        char* out = static_cast<char*>(val);
        // Text shorter than count is filled up with zeros and still succeeds: count 5 with "abc"
        // left gives a, b, c, 0, 0. At full length no terminator is added.
        const size_t have = strnlen(p, static_cast<size_t>(count));
        memcpy(out, p, have);
        memset(out + have, 0, static_cast<size_t>(count) - have);
        return 0;
    }
    int k = 0;
    while (k < count) {
        char* end;
        if (istype == T_FLOAT) {
            const float v = strtof(p, &end);
            if (end == p)
                break;
            static_cast<float*>(val)[k] = v;
        } else {
            const long v = strtol(p, &end, 10);
            if (end == p)
                break;
            static_cast<short*>(val)[k] = static_cast<short>(v);
        }
        // Counted before the separator is looked at, because the last value has no comma after it.
        // With count 3, "3,4&" stops at the '&' with k = 2 and is reported as short.
        ++k;
        p = end;
        if (*p != ',')
            break;
        ++p;
    }
    if (k < count) {
        if (num)
            *num = k;
        return MIVO_E_INTERNAL;
    }
    return 0;
}

// Repeats one request until data, a refusal or the time-out. Three answers are understood after
// the '=': "5,2,7,8" is code 5 with two values, "5,0" is code 5 without data, and "0&" is a bare
// status. req_code and num may be null.
static int recv_sub(int cont_no, int buf_no, short int* req_code, void* val, int* num, int timeout,
                    TParam istype, const char* msg)
{
    if (!buf_no_ok(buf_no))
        return MIVO_E_BUFNO;
    const long long start = commutil::now_us();
    char cmd[64];
    snprintf(cmd, sizeof cmd, "%s %d %d", msg, buf_no, kWaitValue);
    for (;;) {
        char ans[YONAPI_ANS_LEN];
        const int r = exchange(cont_no, cmd, ans);
        if (r)
            return r;
        const char* eq = strchr(ans, '=');
        if (!eq)
            return MIVO_E_INTERNAL;
        const char* t = eq + 1;
        // A comma is what tells a data answer from a bare status.
        const char* comma = strchr(t, ',');
        if (comma) {
            char* end;
            const long code = strtol(t, &end, 10);
            if (end == t)
                return MIVO_E_INTERNAL;
            if (req_code)
                *req_code = static_cast<short>(code);
            // Without a second comma there is no value list, so only a count of 0 is accepted.
            const char* c2 = strchr(comma + 1, ',');
            if (!c2) {
                int zero;
                if (sscanf(comma + 1, "%d", &zero) != 1 || zero != 0)
                    return MIVO_E_INTERNAL;
                if (num)
                    *num = 0;
                return 0;
            }
            const long count = strtol(comma + 1, &end, 10);
            // The count must reach right up to the second comma; "3x," is refused.
            if (end == comma + 1 || end != c2)
                return MIVO_E_INTERNAL;
            // More than the send side allows would overrun the caller's array.
            if (count < 0 || count > max_count(istype))
                return MIVO_E_BUFCOUNT;
            if (count > 0 && !val)
                return MIVO_E_BADARGS;
            // Stored before the values are read, so that read_values can lower it when the list
            // ends early.
            if (num)
                *num = static_cast<int>(count);
            return read_values(c2 + 1, val, static_cast<int>(count), istype, num);
        }
        char* end;
        const long status = strtol(t, &end, 10);
        if (end == t || *end != '&')
            return MIVO_E_INTERNAL;
        if (status < 0)
            return MIVO_E_BUFRECV_REFUSED;
        // Unlike a send, any status that is not negative means waiting, zero included.
        if (expired(start, timeout))
            return MIVO_E_BUF_TIMEOUT;
        commutil::sleep_ms(kRetryMsec);
    }
}

// Asks once, without retrying. Gives 1 when the answer equals expect exactly and 0 for any other
// answer; errors come back through the same value, so callers should compare with 1.
static int query_word(int cont_no, int buf_no, const char* word, const char* expect)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    if (!buf_no_ok(buf_no))
        return MIVO_E_BUFNO;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "%s %d", word, buf_no);
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query_rw(cont_no, cmd, ans);
    if (r)
        return r;
    return strcmp(ans, expect) == 0 ? 1 : 0;
}

}  // namespace bufparse

using namespace bufparse;

extern "C" {

// The answer describes one moment: other requests can run before the caller's next call.
MIVO_EXPORT int mivo_BufferBusy(int cont_no, int buf_no)
{
    return query_word(cont_no, buf_no, "busy", "&BUSY&");
}

MIVO_EXPORT int mivo_BufferEmpty(int cont_no, int buf_no)
{
    return query_word(cont_no, buf_no, "empty", "&EMPTY&");
}

MIVO_EXPORT int mivo_BufferSendF(int cont_no, int buf_no, short int req_code, const float* p,
                                 int num, int timeout)
{
    return send_sub(cont_no, buf_no, req_code, p, num, timeout, T_FLOAT, "sendf");
}

MIVO_EXPORT int mivo_BufferSendW(int cont_no, int buf_no, short int req_code, const short int* p,
                                 int num, int timeout)
{
    return send_sub(cont_no, buf_no, req_code, p, num, timeout, T_WORD, "sendw");
}

// num sets the length, so p needs no terminator, but a zero byte among the num bytes refuses the
// call.
MIVO_EXPORT int mivo_BufferSendB(int cont_no, int buf_no, short int req_code, const char* p,
                                 int num, int timeout)
{
    return send_sub(cont_no, buf_no, req_code, p, num, timeout, T_BYTE, "sendb");
}

MIVO_EXPORT int mivo_BufferRecvF(int cont_no, int buf_no, short int* req_code, float* p, int* num,
                                 int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_FLOAT, "recvf");
}

// Differs from the receive only in the command word; waiting, parsing and limits are the same.
MIVO_EXPORT int mivo_BufferPeekF(int cont_no, int buf_no, short int* req_code, float* p, int* num,
                                 int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_FLOAT, "peekf");
}

MIVO_EXPORT int mivo_BufferRecvW(int cont_no, int buf_no, short int* req_code, short int* p,
                                 int* num, int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_WORD, "recvw");
}

MIVO_EXPORT int mivo_BufferPeekW(int cont_no, int buf_no, short int* req_code, short int* p,
                                 int* num, int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_WORD, "peekw");
}

// p must have room for 256 characters and is not a terminated string when all of them arrive; use
// *num for the length.
MIVO_EXPORT int mivo_BufferRecvB(int cont_no, int buf_no, short int* req_code, char* p, int* num,
                                 int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_BYTE, "recvb");
}

MIVO_EXPORT int mivo_BufferPeekB(int cont_no, int buf_no, short int* req_code, char* p, int* num,
                                 int timeout)
{
    return recv_sub(cont_no, buf_no, req_code, p, num, timeout, T_BYTE, "peekb");
}

}  // extern "C"

// What the answer grammar offers the vocabulary modules: the segment
// primitives, the segment scan, the exchange on the read-only port with the
// controller's time-out, and the "arm" and "rtc" parsers.
#pragma once

#include <stddef.h>

#include "comm/comm_util_internal.h"
#include "mivo.h"
#include "mivosys.h"

// Every answer arrives in a buffer of this size, NUL-terminated.
#define YONAPI_ANS_LEN 1024
// Longest segment the parsers take; a longer one refuses the whole answer.
#define YONAPI_SEG_MAX 255
// Longest command text that fits one command packet.
#define YONAPI_CMD_MAX 1004

extern "C" {
// 0 when one string is a prefix of the other (an empty string matches all).
MIVO_EXPORT int is_tag(const char* x, const char* y);
// At a '&': copies the segment after it (at most YONAPI_SEG_MAX characters)
// into seg (YONAPI_SEG_MAX + 1 bytes) and returns its closing delimiter or
// the end of the text; elsewhere returns src and leaves seg untouched.
MIVO_EXPORT const char* get_one_segment(const char* src, char* seg);
MIVO_EXPORT const char* get_one_segment_by_delim(const char* src, char* seg, char delim);

MIVO_EXPORT int unpack_arminfo(const char* buf, TMivoArmInfo* arminfo, int cont_no);
MIVO_EXPORT int unpack_rtcinfo(const char* buf, TMivoRtcInfo* rtcinfo, int cont_no);
}

namespace yonans
{

// Walks the delimited segments of text and hands each to fn, which returns 0
// to go on or a code that ends the scan. A segment longer than
// YONAPI_SEG_MAX gives MIVO_E_INTERNAL (it would not fit any record), or,
// with cut_long, reaches fn cut to YONAPI_SEG_MAX characters.
template <class Fn>
int scan_segments(const char* text, char delim, Fn&& fn, bool cut_long = false)
{
    char seg[YONAPI_SEG_MAX + 1];
    const char* p = text;
    while (*p) {
        if (*p == delim) {
            const char* end = get_one_segment_by_delim(p, seg, delim);
            if (end - p - 1 > YONAPI_SEG_MAX && !cut_long)
                return MIVO_E_INTERNAL;
            const int r = fn(static_cast<const char*>(seg));
            if (r)
                return r;
            p = end;
            if (!*p)
                break;
        }
        ++p;
    }
    return 0;
}

// A command text that must fit one packet: once an addition does not fit,
// fits() stays false and the text must not be sent.
class CommandText
{
public:
    bool add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool fits() const { return len_ <= YONAPI_CMD_MAX; }
    const char* c_str() const { return buf_; }

private:
    char buf_[YONAPI_CMD_MAX + 1] = "";
    size_t len_ = 0;
};

// One exchange of cmd on the read-only port, answer into ans
// (YONAPI_ANS_LEN bytes), with the controller's command time-out.
// cont_no must have been checked.
int query(int cont_no, const char* cmd, char* ans);

// The same on the read/write port.
int query_rw(int cont_no, const char* cmd, char* ans);

}  // namespace yonans

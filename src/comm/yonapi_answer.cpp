// The grammar of command-channel answers and the two queries that describe a
// controller. An answer is a run of segments, each in its own pair of
// delimiters (&A=1&&B=2&); the primitives here cut segments and match tags,
// and scan_segments (internal header) drives every parser of the
// vocabulary. "arm" fills TMivoArmInfo (and the "SW" value of each robot in
// the kinematics table), "rtc" fills TMivoRtcInfo.
//
// Everything the controller sends is bounded before it indexes a record:
// robot indices outside 0..7 and joint indices outside 0..17 are ignored,
// a name token longer than 26 characters and an overlong segment refuse the
// answer.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "comm/dll_low_internal.h"
#include "comm/yonapi_answer_internal.h"
#include "kine/am_commn_internal.h"

namespace
{

using commutil::robot_in_range;

// Must match the width in the "%26s" of arm_segment; the token buffer there is one byte longer for
// the terminator sscanf writes.
const int kNameLen = 26;

bool joint_ok(int j)
{
    return j >= 0 && j < MIVO_MAX_AXIS;
}

int arm_segment(const char* seg, TMivoArmInfo* info, int cont_no)
{
    int i = 0;
    if (!is_tag(seg, "ARM_NUM")) {
        int n;
        if (sscanf(seg, "ARM_NUM=%d", &n) != 1)
            return MIVO_E_INTERNAL;
        info->arm_num = n;
    } else if (!is_tag(seg, "CODE")) {
        int v;
        if (sscanf(seg, "CODE[%d]=%d", &i, &v) != 2)
            return MIVO_E_INTERNAL;
        if (robot_in_range(i))
            info->arm[i].code = v;
    } else if (!is_tag(seg, "NAME")) {
        char tok[YONAPI_SEG_MAX + 1];
        if (sscanf(seg, "NAME[%d]=%255s", &i, tok) != 2)
            return MIVO_E_INTERNAL;
        // A name that does not fit the record is refused, not cut: a cut name
        // could match another model's prefix in the robot tables.
        if (strlen(tok) > static_cast<size_t>(kNameLen))
            return MIVO_E_INTERNAL;
        if (robot_in_range(i)) {
            memset(info->arm[i].name, 0, kNameLen);
            memcpy(info->arm[i].name, tok, strnlen(tok, kNameLen));
        }
    } else if (!is_tag(seg, "AXES")) {
        int v;
        if (sscanf(seg, "AXES[%d]=%d", &i, &v) != 2)
            return MIVO_E_INTERNAL;
        if (robot_in_range(i))
            info->arm[i].axes = static_cast<short>(v);
    } else if (!is_tag(seg, "JOINT")) {
        int j, kind;
        float lo, hi;
        if (sscanf(seg, "JOINT[%d][%d]=%d,%f,%f", &i, &j, &kind, &lo, &hi) != 5)
            return MIVO_E_INTERNAL;
        if (robot_in_range(i) && joint_ok(j)) {
            info->arm[i].kind[j] = static_cast<char>(static_cast<unsigned char>(kind));
            info->arm[i].limit_m[j] = lo;
            info->arm[i].limit_p[j] = hi;
        }
    } else if (!is_tag(seg, "LINK")) {
        float l[6];
        if (sscanf(seg, "LINK[%d]=%f,%f,%f,%f,%f,%f", &i, &l[0], &l[1], &l[2], &l[3], &l[4],
                   &l[5]) != 7)
            return MIVO_E_INTERNAL;
        if (robot_in_range(i))
            memcpy(info->arm[i].link, l, sizeof l);
    } else if (!is_tag(seg, "SW")) {
        int v;
        if (sscanf(seg, "SW[%d]=%d", &i, &v) != 2)
            return MIVO_E_INTERNAL;
        // Read by the kinematics without a lock: one aligned 32-bit store.
        if (robot_in_range(i) && commutil::cont_in_range(cont_no))
            MatArmData[cont_no][i].swdata_jt5mtn = v;
    }
    return 0;
}

// Parses straight into the record. When sscanf finds no number it stores nothing, so the field
// keeps the default that unpack_rtcinfo gave it.
int rtc_segment(const char* seg, TMivoRtcInfo* info)
{
    if (!is_tag(seg, "CYC")) {
        if (sscanf(seg, "CYC=%hd", &info->cyc) != 1)
            return MIVO_E_INTERNAL;
    } else if (!is_tag(seg, "BUF")) {
        if (sscanf(seg, "BUF=%hd", &info->buf) != 1)
            return MIVO_E_INTERNAL;
    } else if (!is_tag(seg, "INTERPOLATION")) {
        if (sscanf(seg, "INTERPOLATION=%hd", &info->interpolation) != 1)
            return MIVO_E_INTERNAL;
    }
    return 0;
}

}  // namespace

namespace yonans
{

bool CommandText::add(const char* fmt, ...)
{
    // Once len_ has passed the buffer size, the subtraction below would wrap to a huge size_t, so
    // nothing more may be formatted.
    if (!fits())
        return false;
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf_ + len_, sizeof buf_ - len_, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text would have had, so a cut text pushes len_ over
    // the limit. With len_ at 1000, adding 10 characters stores 4 of them and gives 1010, above
    // 1004. A formatting error sets 1005, which also keeps fits() false.
    len_ = n < 0 ? sizeof buf_ : len_ + static_cast<size_t>(n);
    return fits();
}

int query(int cont_no, const char* cmd, char* ans)
{
    return mivo_YonapiSendCommand(cont_no, const_cast<char*>(cmd), ans, YONAPI_ANS_LEN,
                                  dll_YonApiTmoMsec[cont_no]);
}

int query_rw(int cont_no, const char* cmd, char* ans)
{
    return mivo_YonapiSendCommandEx(cont_no, const_cast<char*>(cmd), ans, YONAPI_ANS_LEN,
                                    dll_YonApiTmoMsec[cont_no]);
}

}  // namespace yonans

extern "C" {

// Returns 0 for a match, as strcmp does, hence the !is_tag tests in the parsers. "NAME[0]=x"
// against "NAME" runs out of y after four equal characters and matches.
MIVO_EXPORT int is_tag(const char* x, const char* y)
{
    for (; *x && *y; ++x, ++y) {
        if (*x != *y)
            return 1;
    }
    return 0;
}

MIVO_EXPORT const char* get_one_segment_by_delim(const char* src, char* seg, char delim)
{
    if (*src != delim)
        return src;
    const char* p = src + 1;
    size_t n = 0;
    // Keeps walking after seg is full, so the returned pointer shows the true length. For a
    // segment of 300 characters seg holds 255, and scan_segments sees 300 and refuses the answer.
    while (*p && *p != delim) {
        if (n < YONAPI_SEG_MAX)
            seg[n++] = *p;
        ++p;
    }
    seg[n] = '\0';
    // Points at the closing delimiter, not past it; the caller must step over it or it would be
    // taken for the opening of another segment.
    return p;
}

MIVO_EXPORT const char* get_one_segment(const char* src, char* seg)
{
    return get_one_segment_by_delim(src, seg, '&');
}

// A null buffer or record returns 0 with nothing written. cont_no matters only to SW segments,
// which check it themselves, so the other fields are filled even when it is out of range.
MIVO_EXPORT int unpack_arminfo(const char* buf, TMivoArmInfo* arminfo, int cont_no)
{
    if (!buf || !arminfo)
        return 0;
    // Fields the answer does not mention read as zero. After an error the record holds whatever
    // was parsed before the bad segment.
    memset(arminfo, 0, sizeof *arminfo);
    return yonans::scan_segments(
        buf, '&', [&](const char* seg) { return arm_segment(seg, arminfo, cont_no); });
}

MIVO_EXPORT int unpack_rtcinfo(const char* buf, TMivoRtcInfo* rtcinfo, int cont_no)
{
    (void)cont_no;
    if (!buf || !rtcinfo)
        return 0;
    memset(rtcinfo, 0, sizeof *rtcinfo);
    // These defaults stand for any of the three segments that the answer leaves out.
    rtcinfo->cyc = 4;
    rtcinfo->buf = 1;
    rtcinfo->interpolation = 1;
    return yonans::scan_segments(buf, '&',
                                 [&](const char* seg) { return rtc_segment(seg, rtcinfo); });
}

MIVO_EXPORT int mivo_GetArmInfo(int cont_no, TMivoArmInfo* arminfo)
{
    if (!commutil::cont_in_range(cont_no) || !arminfo)
        return MIVO_E_BADARGS;
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, "arm", ans);
    if (r)
        return r;
    return unpack_arminfo(ans, arminfo, cont_no);
}

MIVO_EXPORT int mivo_GetRtcInfo(int cont_no, TMivoRtcInfo* rtc_info)
{
    if (!commutil::cont_in_range(cont_no) || !rtc_info)
        return MIVO_E_BADARGS;
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, "rtc", ans);
    if (r)
        return r;
    return unpack_rtcinfo(ans, rtc_info, cont_no);
}

}  // extern "C"

namespace
{

// The single-field getters: one full "arm" exchange, then one field copied.
template <class Copy>
int arm_field(int cont_no, int robot_no, const void* out, Copy copy)
{
    if (!out || !robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    TMivoArmInfo info;
    const int r = mivo_GetArmInfo(cont_no, &info);
    if (r)
        return r;
    copy(info.arm[robot_no]);
    return 0;
}

}  // namespace

extern "C" {

// Copies the whole name field without adding a terminator; the caller's buffer must be as large as
// that field.
MIVO_EXPORT int mivo_GetRobotName(int cont_no, int robot_no, char* robot_name)
{
    return arm_field(cont_no, robot_no, robot_name,
                     [&](const TMivoArmInfoEnt& e) { memcpy(robot_name, e.name, sizeof e.name); });
}

MIVO_EXPORT int mivo_GetJointKind(int cont_no, int robot_no, char* kind)
{
    return arm_field(cont_no, robot_no, kind,
                     [&](const TMivoArmInfoEnt& e) { memcpy(kind, e.kind, sizeof e.kind); });
}

// Copies the full limit_m array whatever the robot's axis count, so ll needs room for all of it.
MIVO_EXPORT int mivo_GetLimitM(int cont_no, int robot_no, float* ll)
{
    return arm_field(cont_no, robot_no, ll,
                     [&](const TMivoArmInfoEnt& e) { memcpy(ll, e.limit_m, sizeof e.limit_m); });
}

MIVO_EXPORT int mivo_GetLimitP(int cont_no, int robot_no, float* ul)
{
    return arm_field(cont_no, robot_no, ul,
                     [&](const TMivoArmInfoEnt& e) { memcpy(ul, e.limit_p, sizeof e.limit_p); });
}

}  // extern "C"

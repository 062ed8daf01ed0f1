// Signals and errors: the signal setters, the dedicated-signal masks and
// their descriptions, a robot's error code and the controller's error list.
//
// Dedicated signals are described by the controller's monitor listing
// "defsig /n", read through the terminal channel and kept per controller in
// ddsig_info; the table is rebuilt whenever the masks that "ddsig" reports
// differ from the ones seen at the last successful rebuild.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "comm/dll_low_internal.h"
#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"

namespace sigparse
{

const int kLabelMax = sizeof(TMivoDDSig::str) - 1;

TMivoDDSig ddsig_info[MIVO_MAX_CONTROLLER][kDDSigEntries];
static char seen_di[MIVO_MAX_CONTROLLER][kMaskBytes];
static char seen_do[MIVO_MAX_CONTROLLER][kMaskBytes];

// "setdi N v m v m ... 0"; a text too long for one packet is refused.
static int set_signals(int cont_no, const char* word, const char* val, const char* mask, size_t sz)
{
    if (!commutil::cont_in_range(cont_no) || !val)
        return MIVO_E_BADARGS;
    if (sz > YONAPI_CMD_MAX)
        return MIVO_E_BADARGS;
    yonans::CommandText cmd;
    cmd.add("%s %u", word, static_cast<unsigned>(sz));
    for (size_t k = 0; k < sz && cmd.fits(); ++k)
        cmd.add(" %d %d", static_cast<unsigned char>(val[k]),
                mask ? static_cast<unsigned char>(mask[k]) : -1);
    if (!cmd.add(" %d", 0))
        return MIVO_E_BADARGS;
    char ans[YONAPI_ANS_LEN];
    return yonans::query(cont_no, cmd.c_str(), ans);
}

// Reads one decimal number at *p into *out; false when none is there.
static bool read_int(const char** p, long* out)
{
    char* end;
    const long v = strtol(*p, &end, 10);
    if (end == *p)
        return false;
    *out = v;
    *p = end;
    return true;
}

// Reads "a,b,c,d" into out[0..3]; false at the first missing piece.
static bool read_quad(const char** p, char* out)
{
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (**p != ',')
                return false;
            ++*p;
        }
        long v;
        if (!read_int(p, &v))
            return false;
        out[k] = static_cast<char>(v);
    }
    return true;
}

// The masks from a "ddsig" answer: "...=n g1 g2 ..." with each group
// "a,b,c,d e,f,g,h". Groups beyond the masks and anything after a broken
// group are not read; the bytes they would carry stay as they were.
int parse_ddsig(const char* ans, char* dd_di, char* dd_do)
{
    const char* p = strchr(ans, '=');
    if (!p)
        return MIVO_E_INTERNAL;
    ++p;
    long n;
    if (!read_int(&p, &n) || *p != ' ')
        return MIVO_E_INTERNAL;
    ++p;
    const long groups = n < kMaskBytes / 4 ? n : kMaskBytes / 4;
    for (long g = 0; g < groups; ++g) {
        char di[4], dout[4];
        if (g > 0) {
            if (*p != ' ')
                break;
            ++p;
        }
        if (!read_quad(&p, di) || *p != ' ')
            break;
        ++p;
        if (!read_quad(&p, dout))
            break;
        memcpy(dd_di + 4 * g, di, 4);
        memcpy(dd_do + 4 * g, dout, 4);
    }
    return 0;
}

static TMivoDDSig* find_ddsig(int cont_no, int no)
{
    for (TMivoDDSig& e : ddsig_info[cont_no]) {
        if (e.no == no)
            return &e;
    }
    return nullptr;
}

static const char* skip_blanks(const char* s)
{
    while (*s == ' ')
        ++s;
    return s;
}

// Appends up to n characters of src to the label, bounded by its field.
static void label_append(char* label, const char* src, size_t n)
{
    const size_t have = strlen(label);
    size_t room = static_cast<size_t>(kLabelMax) - have;
    if (n > room)
        n = room;
    memcpy(label + have, src, n);
    label[have + n] = '\0';
}

// One line of the listing (CR already turned into a blank). header holds
// the last header line.
int defsig_line(int cont_no, char* line, char* header, size_t header_sz)
{
    const bool indented = strlen(line) >= 4 && line[3] == ' ';
    if (!indented) {
        strncpy(header, line, header_sz - 1);
        header[header_sz - 1] = '\0';
    }
    char* eq = strrchr(line, '=');
    if (!eq)
        return 0;
    *eq = '\0';
    int first, last;
    const int got = sscanf(eq + 1, "%d - %d", &first, &last);
    if (got < 1)
        return 0;
    TMivoDDSig* e = find_ddsig(cont_no, 0);
    if (!e)
        return MIVO_E_INTERNAL;
    e->no = static_cast<short>(first);
    // In 64 bits: the controller's range may span more than an int holds.
    const long long span = got == 2 ? static_cast<long long>(last) - first + 1 : 1;
    e->num = static_cast<short>(span);
    e->str[0] = '\0';
    if (indented) {
        const char* h = skip_blanks(header);
        label_append(e->str, h, strlen(h));
        label_append(e->str, ",", 1);
    }
    const char* own = skip_blanks(line);
    label_append(e->str, own, strlen(own));
    return 0;
}

static int exec_defsig(int cont_no)
{
    memset(ddsig_info[cont_no], 0, sizeof ddsig_info[cont_no]);
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kListingLen]);
    if (!buf)
        return MIVO_E_INTERNAL;
    buf[0] = '\0';
    const int r = mivo_ExecMon(cont_no, "defsig /n", buf.get(), kListingLen, nullptr);
    if (r)
        return r;
    buf[kListingLen - 1] = '\0';
    char header[256] = "";
    for (char* line = buf.get(); *line;) {
        char* nl = strchr(line, '\n');
        char* next = nl ? nl + 1 : line + strlen(line);
        if (nl)
            *nl = '\0';
        char* cr = strchr(line, '\r');
        if (cr)
            *cr = ' ';
        const int e = defsig_line(cont_no, line, header, sizeof header);
        if (e)
            return e;
        line = next;
    }
    return 0;
}

static bool bit_set(const char* mask, int k)
{
    return (static_cast<unsigned char>(mask[k / 8]) >> (k % 8)) & 1;
}

// A message segment holds the message between its first 11 characters
// ("ERROR_MSG=[") and its last (the closing ']').
const size_t kMsgHeadLen = 11;

int errlist_segment(const char* seg, TMivoErrorList* list)
{
    const int cur = list->error_num;
    if (!is_tag(seg, "ERROR_CODE") && cur < 10) {
        int code;
        if (sscanf(seg, "ERROR_CODE=[%d]", &code) == 1)
            list->error_code[cur] = code;
    }
    if (!is_tag(seg, "ERROR_MSG")) {
        if (cur >= 10)
            return 0;
        const size_t len = strlen(seg);
        size_t n = len > kMsgHeadLen ? len - kMsgHeadLen - 1 : 0;
        if (n > sizeof list->error_msg[0] - 1)
            n = sizeof list->error_msg[0] - 1;
        memcpy(list->error_msg[cur], seg + (len > kMsgHeadLen ? kMsgHeadLen : len), n);
        list->error_msg[cur][n] = '\0';
        list->error_num = cur + 1;
    }
    return 0;
}

}  // namespace sigparse

using namespace sigparse;

extern "C" {

MIVO_EXPORT int mivo_IoSetDI(int cont_no, const char* in, const char* mask, size_t sz)
{
    return set_signals(cont_no, "setdi", in, mask, sz);
}

MIVO_EXPORT int mivo_IoSetDO(int cont_no, const char* out, const char* mask, size_t sz)
{
    return set_signals(cont_no, "setdo", out, mask, sz);
}

MIVO_EXPORT int mivo_IoGetDDSig(int cont_no, char* dd_di, char* dd_do)
{
    if (!commutil::cont_in_range(cont_no) || !dd_di || !dd_do)
        return MIVO_E_BADARGS;
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, "ddsig", ans);
    if (r)
        return r;
    return parse_ddsig(ans, dd_di, dd_do);
}

MIVO_EXPORT int mivo_DDSigInfo(int cont_no, int io_no, const TMivoDDSig** ddsig_pp)
{
    if (io_no < 1 || (io_no > 256 && io_no < 1001) || io_no > 1256)
        return MIVO_E_BADARGS;
    char di[kMaskBytes] = {0};
    char dout[kMaskBytes] = {0};
    int r = mivo_IoGetDDSig(cont_no, di, dout);
    if (r)
        return r;
    if (memcmp(di, seen_di[cont_no], kMaskBytes) != 0 ||
        memcmp(dout, seen_do[cont_no], kMaskBytes) != 0) {
        // Remember the masks only once the table matches them, so that a
        // failed rebuild is tried again at the next call.
        r = exec_defsig(cont_no);
        if (r)
            return r;
        memcpy(seen_di[cont_no], di, kMaskBytes);
        memcpy(seen_do[cont_no], dout, kMaskBytes);
    }
    const bool output = io_no <= 256;
    const int lowest = output ? 1 : 1001;
    if (!bit_set(output ? dout : di, io_no - lowest))
        return MIVO_E_BADARGS;
    const TMivoDDSig* found = nullptr;
    for (int no = io_no; no >= lowest && !found; --no)
        found = find_ddsig(cont_no, no);
    if (!found || found->no + found->num - 1 < io_no)
        return MIVO_E_INTERNAL;
    if (ddsig_pp)
        *ddsig_pp = found;
    return 0;
}

MIVO_EXPORT int mivo_GetErrorInfo(int cont_no, int robot_no, int* error_code)
{
    if (!error_code)
        return 0;
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    *error_code = 0;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "err %d", robot_no);
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, cmd, ans);
    if (r)
        return r;
    return sscanf(ans, "&ERROR=%d&", error_code) == 1 ? 0 : MIVO_E_INTERNAL;
}

MIVO_EXPORT int mivo_GetCurErrorList(int cont_no, TMivoErrorList* errorlist)
{
    if (!commutil::cont_in_range(cont_no) || !errorlist)
        return MIVO_E_BADARGS;
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, "errlist", ans);
    if (r)
        return r;
    memset(errorlist, 0, sizeof *errorlist);
    if (strcmp(ans, "empty") == 0)
        return 0;
    // A message longer than a segment holds is cut to its field like any other.
    return yonans::scan_segments(
        ans, '$', [&](const char* seg) { return errlist_segment(seg, errorlist); }, true);
}

}  // extern "C"

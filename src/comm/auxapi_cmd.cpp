// The terminal commands: one text line each on the terminal connection,
// answered by the controller's text up to its next prompt.
//
// Every command takes the kind-4 lock of its controller for its whole run.
// Simple commands are one exec_one_cmd; the signal, frame and step commands
// read one reply line (one_line_reply); the listings collect whole lines into
// the caller's buffer. Lines are built in a sized buffer and refused, never
// cut, when they would not fit; caller text is refused when it would end the
// line early or shift the fields after it. The cycle-time query runs over the
// pass-through connection without the lock.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <climits>

#include "comm/auxapi_internal.h"
#include "comm/comm_util_internal.h"

namespace
{

constexpr int kLineMax = 256;      // any command line with its NUL
constexpr int kShortLineMax = 80;  // DO, ZYONREC and monitor lines with their NUL
constexpr int kNameMax = 15;       // program and element names
constexpr int kStepDataMax = 78;
constexpr int kReplyLineLen = 256;
constexpr int kCycleTextLen = 4096;

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

// Formats a whole line into buf; MIVO_E_BADARGS when it would not fit.
int format_line(char* buf, int bufsz, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int format_line(char* buf, int bufsz, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, static_cast<size_t>(bufsz), fmt, ap);
    va_end(ap);
    return (n < 0 || n >= bufsz) ? MIVO_E_BADARGS : 0;
}

// A robot number as written on the line; wide so that INT_MAX does not overflow.
long long wire_robot(int robot_no)
{
    return static_cast<long long>(robot_no) + 1;
}

int one_if_zero(int v)
{
    return v == 0 ? 1 : v;
}

// A name for a command line: at most kNameMax characters, one line, and no
// ',' where it stands in a comma-separated field.
bool name_ok(const char* name, bool in_field)
{
    if (strlen(name) > static_cast<size_t>(kNameMax) || auxapi_has_control(name))
        return false;
    return !(in_field && strchr(name, ','));
}

// The simple commands: the lock, then one transaction with a line already built.
int run_simple(int cont_no, int build, const char* line, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (build != 0)
        return build;
    return exec_one_cmd(cont_no, line, yon_err_code);
}

// "%s %d:\n" with the word and a number, or "%s %d: %s\n" with a tail.
int word_number_cmd(int cont_no, const char* word, long long number, const char* tail,
                    int* yon_err_code)
{
    char line[kLineMax];
    const int b = tail ? format_line(line, kLineMax, "%s %lld: %s\n", word, number, tail)
                       : format_line(line, kLineMax, "%s %lld:\n", word, number);
    return run_simple(cont_no, b, line, yon_err_code);
}

int program_cmd(int cont_no, const char* word, long long number, const char* program, int exec_num,
                int step_num, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    // A missing program is written as an empty name.
    if (!program)
        program = "";
    if (!name_ok(program, true))
        return MIVO_E_BADARGS;
    char line[kLineMax];
    const int b = format_line(line, kLineMax, "%s %lld: %s,%d,%d\n", word, number, program,
                              one_if_zero(exec_num), one_if_zero(step_num));
    if (b != 0)
        return b;
    return exec_one_cmd(cont_no, line, yon_err_code);
}

enum ReplyKind {
    REPLY_FAILED,  // time-out or socket failure: rc is the code
    REPLY_NONE,    // the prompt came first
    REPLY_ERROR,   // an error line, drained to the prompt
    REPLY_LINE,    // a reply line; rc is the prompt wait's result
};

struct Reply {
    ReplyKind kind;
    int rc;
};

// Writes line (is_exec has run) and reads one reply line into reply.
Reply one_line_reply(int sd, const char* line, char* reply, int* yon_err_code)
{
    reply[0] = '\0';
    int r = auxapi_puts(sd, line, AUXAPI_PORT[sd]);
    if (r < 0)
        return {REPLY_FAILED, r};
    r = get_one_line(sd, reply, kReplyLineLen, yon_err_code);
    if (r == MIVO_E_CONTROLLER_ERROR) {
        wait_prompt(sd, nullptr);
        return {REPLY_ERROR, MIVO_E_CONTROLLER_ERROR};
    }
    if (r == -1)
        return {REPLY_NONE, 0};
    if (r < 0)
        return {REPLY_FAILED, r};
    return {REPLY_LINE, wait_prompt(sd, yon_err_code)};
}

// The result of a command whose reply line carries nothing to read.
int plain_reply_result(const Reply& rep)
{
    return rep.kind == REPLY_NONE ? 0 : rep.rc;
}

// Controller text on standard output, escaped so it cannot drive the terminal.
void print_reply(const char* text)
{
    char esc[kReplyLineLen * 4];
    auxapi_escape(text, esc, sizeof esc);
    printf("<%s>\n", esc);
}

// Reads a whole number as "%d" would, clamped to int.
bool scan_int(const char* s, int* out)
{
    char* end = nullptr;
    const long v = strtol(s, &end, 10);
    if (end == s)
        return false;
    *out = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
    return true;
}

const char* frame_word(int which)
{
    return which == 1 ? "BASE /N" : "TOOL /N";
}

int get_frame(int which, int cont_no, int robot_no, float* xyzoat, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (!xyzoat)
        return MIVO_E_BADARGS;
    char line[kLineMax];
    const int b =
        format_line(line, kLineMax, "%s %lld:\n", frame_word(which), wire_robot(robot_no));
    if (b != 0)
        return b;
    int r = is_exec(cont_no);
    if (r < 0)
        return r;
    char reply[kReplyLineLen];
    const Reply rep = one_line_reply(cont_no, line, reply, yon_err_code);
    if (rep.kind == REPLY_FAILED || rep.kind == REPLY_ERROR)
        return rep.rc;
    if (rep.kind == REPLY_NONE)
        return MIVO_E_NOVALUE;
    float v[6];
    const char* p = reply;
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        v[i] = strtof(p, &end);
        if (end == p)
            return MIVO_E_XYZOAT_FORMAT;
        p = end;
    }
    for (int i = 0; i < 3; ++i) {
        xyzoat[i] = v[i];
        xyzoat[i + 3] = v[i + 3] * kDegToRad;
    }
    return 0;
}

int set_frame(int which, int cont_no, int robot_no, const float* xyzoat, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (!xyzoat)
        return MIVO_E_BADARGS;
    const float o = xyzoat[3] * kRadToDeg;
    const float a = xyzoat[4] * kRadToDeg;
    const float t = xyzoat[5] * kRadToDeg;
    // The angles as written, so that one too large for degrees is refused too.
    const float written[6] = {xyzoat[0], xyzoat[1], xyzoat[2], o, a, t};
    if (!commutil::all_finite(written, 6))
        return MIVO_E_BADARGS;
    char trans[kLineMax];
    char line[kLineMax];
    int b = format_line(trans, kLineMax, "TRANS(%8.3f,%8.3f,%8.3f,%8.3f,%8.3f,%8.3f)",
                        static_cast<double>(xyzoat[0]), static_cast<double>(xyzoat[1]),
                        static_cast<double>(xyzoat[2]), static_cast<double>(o),
                        static_cast<double>(a), static_cast<double>(t));
    if (b == 0)
        b = format_line(line, kLineMax, "%s %lld: %s\n", frame_word(which), wire_robot(robot_no),
                        trans);
    if (b != 0)
        return b;
    const int r = is_exec(cont_no);
    if (r < 0)
        return r;
    char reply[kReplyLineLen];
    return plain_reply_result(one_line_reply(cont_no, line, reply, yon_err_code));
}

// Writes line (is_exec has run) and collects the listing into buffer; a
// listing without lines leaves buffer as it was.
int collect_listing(int sd, const char* line, char* buffer, int buffer_sz, int* yon_err_code)
{
    int r = auxapi_puts(sd, line, AUXAPI_PORT[sd]);
    if (r < 0)
        return r;
    int len = 0;
    for (;;) {
        char lb[kReplyLineLen];
        r = get_one_line_for_gt(sd, lb, kReplyLineLen, yon_err_code);
        if (r < 0 && r != -1 && r != MIVO_E_CONTROLLER_ERROR)
            return r;
        const int n = static_cast<int>(strlen(lb));
        bool full = false;
        if (n > 0) {
            if (len + n + 2 <= buffer_sz) {
                memcpy(buffer + len, lb, static_cast<size_t>(n));
                buffer[len + n] = '\n';
                len += n + 1;
                buffer[len] = '\0';
            } else {
                full = true;
            }
        }
        // The prompt already read ends the listing, also when its last line did
        // not fit: waiting for another one would only run into the read limit.
        if (r == -1)
            return 0;
        if (r == MIVO_E_CONTROLLER_ERROR) {
            wait_prompt(sd, nullptr);
            return MIVO_E_CONTROLLER_ERROR;
        }
        if (full)
            return wait_prompt(sd, yon_err_code);
    }
}

bool ends_with_lf(const char* s)
{
    const size_t n = strlen(s);
    return n > 0 && s[n - 1] == '\n';
}

// "TSK_YONCYC = <n>" with any white space (or none) around the tag and '='.
bool scan_cycle(const char* line, int* value)
{
    const char* p = line;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (strncmp(p, "TSK_YONCYC", 10) != 0)
        return false;
    p += 10;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p != '=')
        return false;
    return scan_int(p + 1, value);
}

}  // namespace

void make_QUAL_form(int element_type, char* buf)
{
    static const struct {
        int bit;
        const char* text;
    } quals[] = {
        {0x001, "/P"},   {0x002, "/L"},   {0x004, "/R"},    {0x008, "/S"},
        {0x010, "/INT"}, {0x020, "/SYS"}, {0x040, "/ROB"},  {0x080, "/A"},
        {0x100, "/ARC"}, {0x200, "/IF"},  {0x400, "/ELOG"}, {0x800, "/FLT"},
    };
    buf[0] = '\0';
    for (const auto& q : quals) {
        if (element_type & q.bit)
            strcat(buf, q.text);
    }
}

extern "C" {

MIVO_EXPORT int mivo_Abort(int cont_no, int robot_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "ABORT", wire_robot(robot_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_Hold(int cont_no, int robot_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "HOLD", wire_robot(robot_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_Continue(int cont_no, int robot_no, int next, int* yon_err_code)
{
    return word_number_cmd(cont_no, "CONTINUE", wire_robot(robot_no), next ? "NEXT" : "",
                           yon_err_code);
}

MIVO_EXPORT int mivo_Execute(int cont_no, int robot_no, const char* program, int exec_num,
                             int step_num, int* yon_err_code)
{
    return program_cmd(cont_no, "EXECUTE", wire_robot(robot_no), program, exec_num, step_num,
                       yon_err_code);
}

MIVO_EXPORT int mivo_Kill(int cont_no, int robot_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "KILL /N", wire_robot(robot_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_SetMonSpeed(int cont_no, int robot_no, float speed, int* yon_err_code)
{
    char line[kLineMax];
    const int b = !isfinite(speed) ? MIVO_E_BADARGS
                                   : format_line(line, kLineMax, "SPEED %lld: %f\n",
                                                 wire_robot(robot_no), static_cast<double>(speed));
    return run_simple(cont_no, b, line, yon_err_code);
}

MIVO_EXPORT int mivo_PcAbort(int cont_no, int pcprogram_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "PCABORT", one_if_zero(pcprogram_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_PcEnd(int cont_no, int pcprogram_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "PCEND", one_if_zero(pcprogram_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_PcContinue(int cont_no, int pcprogram_no, int next, int* yon_err_code)
{
    return word_number_cmd(cont_no, "PCCONTINUE", one_if_zero(pcprogram_no), next ? "NEXT" : "",
                           yon_err_code);
}

MIVO_EXPORT int mivo_PcExecute(int cont_no, int pcprogram_no, const char* program, int exec_num,
                               int step_num, int* yon_err_code)
{
    return program_cmd(cont_no, "PCEXECUTE", one_if_zero(pcprogram_no), program, exec_num, step_num,
                       yon_err_code);
}

MIVO_EXPORT int mivo_PcKill(int cont_no, int pcprogram_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "PCKILL /N", one_if_zero(pcprogram_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_Ereset(int cont_no, int robot_no, int* yon_err_code)
{
    return word_number_cmd(cont_no, "ERESET", wire_robot(robot_no), nullptr, yon_err_code);
}

MIVO_EXPORT int mivo_Reset(int cont_no, int* yon_err_code)
{
    return run_simple(cont_no, 0, "RESET\n", yon_err_code);
}

MIVO_EXPORT int mivo_Do(int cont_no, int robot_no, const char* cmd, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (!cmd || auxapi_has_control(cmd))
        return MIVO_E_BADARGS;
    char line[kShortLineMax];
    // Prefix and command fill at most 78 characters, so the line ends in LF.
    const int b = format_line(line, kShortLineMax - 1, "DO %lld: %s", wire_robot(robot_no), cmd);
    if (b != 0)
        return b;
    strcat(line, "\n");
    return exec_one_cmd(cont_no, line, yon_err_code);
}

MIVO_EXPORT int mivo_Prime(int cont_no, int robot_no, const char* program, int exec_num,
                           int step_num, int create, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (!program || !name_ok(program, true))
        return MIVO_E_BADARGS;
    char line[kLineMax];
    const int b = format_line(line, kLineMax, "PRIME %s %lld: %s,%d,%d\n", create ? "/C" : "",
                              wire_robot(robot_no), program, exec_num, step_num);
    if (b != 0)
        return b;
    return exec_one_cmd(cont_no, line, yon_err_code);
}

MIVO_EXPORT int mivo_Delete(int cont_no, const char* element_name, int element_type,
                            int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (element_name && !name_ok(element_name, false))
        return MIVO_E_BADARGS;
    char qual[AUXAPI_QUAL_MAX];
    make_QUAL_form(element_type, qual);
    char line[kLineMax];
    const int b = (element_name && *element_name)
                      ? format_line(line, kLineMax, "ZDELETENW %s %s\n", qual, element_name)
                      : format_line(line, kLineMax, "ZDELETENW %s\n", qual);
    if (b != 0)
        return b;
    return exec_one_cmd(cont_no, line, yon_err_code);
}

MIVO_EXPORT int mivo_SetSignal(int cont_no, int signal_no, int status, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    int r = is_exec(cont_no);
    if (r < 0)
        return r;
    if (signal_no < 1)
        return MIVO_E_BADARGS;
    char line[kLineMax];
    r = format_line(line, kLineMax, "SIGNAL %d\n", status ? signal_no : -signal_no);
    if (r != 0)
        return r;
    r = auxapi_puts(cont_no, line, AUXAPI_PORT[cont_no]);
    if (r < 0)
        return r;
    return wait_prompt(cont_no, yon_err_code);
}

MIVO_EXPORT int mivo_GetSignal(int cont_no, int signal_no, int* status, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    const int r = is_exec(cont_no);
    if (r < 0)
        return r;
    if (signal_no < 1 || !status)
        return MIVO_E_BADARGS;
    char line[kLineMax];
    const int b = format_line(line, kLineMax, "TYPE SIG(%d)\n", signal_no);
    if (b != 0)
        return b;
    char reply[kReplyLineLen];
    const Reply rep = one_line_reply(cont_no, line, reply, yon_err_code);
    switch (rep.kind) {
        case REPLY_FAILED:
        case REPLY_ERROR:
            return rep.rc;
        case REPLY_NONE:
            print_reply(reply);
            return MIVO_E_NOVALUE;
        case REPLY_LINE:
            break;
    }
    if (rep.rc != 0)
        return rep.rc;
    if (!scan_int(reply, status)) {
        print_reply(reply);
        return MIVO_E_NOVALUE;
    }
    return 0;
}

MIVO_EXPORT int mivo_GetBaseMatrix(int cont_no, int robot_no, float* xyzoat, int* yon_err_code)
{
    return get_frame(1, cont_no, robot_no, xyzoat, yon_err_code);
}

MIVO_EXPORT int mivo_SetBaseMatrix(int cont_no, int robot_no, const float* xyzoat,
                                   int* yon_err_code)
{
    return set_frame(1, cont_no, robot_no, xyzoat, yon_err_code);
}

MIVO_EXPORT int mivo_GetToolMatrix(int cont_no, int robot_no, float* xyzoat, int* yon_err_code)
{
    return get_frame(2, cont_no, robot_no, xyzoat, yon_err_code);
}

MIVO_EXPORT int mivo_SetToolMatrix(int cont_no, int robot_no, const float* xyzoat,
                                   int* yon_err_code)
{
    return set_frame(2, cont_no, robot_no, xyzoat, yon_err_code);
}

MIVO_EXPORT int mivo_RecOneStep(int cont_no, const char* program, int step_num,
                                const char* step_data, int insert, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    const int r = is_exec(cont_no);
    if (r < 0)
        return r;
    if (!program || !step_data || !name_ok(program, true))
        return MIVO_E_BADARGS;
    if (strlen(step_data) > static_cast<size_t>(kStepDataMax) || auxapi_has_control(step_data) ||
        strchr(step_data, '"'))
        return MIVO_E_BADARGS;
    char line[kShortLineMax];
    const int b = format_line(line, kShortLineMax, "%s %s,%d,\"%s\"\n",
                              insert ? "ZYONRECI" : "ZYONREC", program, step_num, step_data);
    if (b != 0)
        return b;
    char reply[kReplyLineLen];
    return plain_reply_result(one_line_reply(cont_no, line, reply, yon_err_code));
}

MIVO_EXPORT int mivo_List(int cont_no, const char* element_name, int element_type, char* buffer,
                          int buffer_sz, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    const int r = is_exec(cont_no);
    if (r < 0)
        return r;
    if (!buffer || buffer_sz < 1)
        return MIVO_E_BADARGS;
    if (element_name && !name_ok(element_name, false))
        return MIVO_E_BADARGS;
    char qual[AUXAPI_QUAL_MAX];
    make_QUAL_form(element_type, qual);
    char line[kLineMax];
    const int b = (element_name && *element_name)
                      ? format_line(line, kLineMax, "LIST /N%s %s\n", qual, element_name)
                      : format_line(line, kLineMax, "LIST /N%s\n", qual);
    if (b != 0)
        return b;
    return collect_listing(cont_no, line, buffer, buffer_sz, yon_err_code);
}

MIVO_EXPORT int mivo_ExecMon(int cont_no, const char* cmd, char* buffer, int buffer_sz,
                             int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    const int r = is_exec(cont_no);
    if (r < 0)
        return r;
    if (!cmd || !buffer || buffer_sz < 1)
        return MIVO_E_BADARGS;
    buffer[0] = '\0';
    // One trailing LF is the caller's own line end; anything else would be a
    // second line.
    const size_t len = strlen(cmd);
    const bool has_lf = ends_with_lf(cmd);
    char body[kShortLineMax];
    if (len - (has_lf ? 1 : 0) > static_cast<size_t>(kShortLineMax) - 2)
        return MIVO_E_BADARGS;
    memcpy(body, cmd, len - (has_lf ? 1 : 0));
    body[len - (has_lf ? 1 : 0)] = '\0';
    if (auxapi_has_control(body))
        return MIVO_E_BADARGS;
    char line[kShortLineMax];
    const int b = format_line(line, kShortLineMax, "%s\n", body);
    if (b != 0)
        return b;
    return collect_listing(cont_no, line, buffer, buffer_sz, yon_err_code);
}

MIVO_EXPORT int mivo_SetEnvErrWarm(int cont_no, int robot_no, int jt_bit, int* yon_err_code)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    if (!commutil::robot_in_range(robot_no) || jt_bit < 0)
        return MIVO_E_BADARGS;
    char cmd[kLineMax];
    const int b = format_line(cmd, kLineMax, "ZENVERR_WARM %d", jt_bit);
    if (b != 0)
        return b;
    char reply[kReplyLineLen];
    return mivo_ExecMon(cont_no, cmd, reply, static_cast<int>(sizeof reply), yon_err_code);
}

MIVO_EXPORT int mivo_GetYONCycle(int robot_no, int* cycle_time)
{
    if (!commutil::cont_in_range(robot_no) || !cycle_time)
        return MIVO_E_BADARGS;
    const int cont_no = robot_no;
    clr_yonterm_buff(cont_no);
    mivo_YonTermPuts(cont_no, const_cast<char*>("ZODT\n"));
    waitprompt(cont_no, 100, 10);
    mivo_YonTermPuts(cont_no, const_cast<char*>("AD\n"));
    waitprompt(cont_no, 100, 10);

    // The collected text; reading stops when it is full.
    char text[kCycleTextLen];
    int n = 0;
    int empty = 0;
    while (n < kCycleTextLen - 1) {
        const int c = mivo_YonTermGetc(cont_no);
        if (c > 0) {
            text[n++] = static_cast<char>(c);
            empty = 0;
            if (c == AUXAPI_PROMPT)
                break;
            continue;
        }
        if (++empty > 10)
            break;
        commutil::sleep_ms(100);
    }
    text[n] = '\0';

    int value = -1;
    for (char* line = text; line && *line;) {
        char* lf = strchr(line, '\n');
        if (lf)
            *lf = '\0';
        int v;
        if (strstr(line, "TSK_YONCYC") && scan_cycle(line, &v))
            value = v;
        line = lf ? lf + 1 : nullptr;
    }

    mivo_YonTermPuts(cont_no, const_cast<char*>("E\n"));
    mivo_YonTermPuts(cont_no, const_cast<char*>("\n"));
    waitprompt(cont_no, 100, 10);
    if (value == -1)
        return -1;
    *cycle_time = value;
    return 0;
}

}  // extern "C"

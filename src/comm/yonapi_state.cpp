// State queries and setters on the read-only command port: panel lamps,
// conveyor values, motion data, signal images, monitor state and program
// steppers. Every parser tries all its tags on every segment, fills a record
// of its own and copies it over the caller's only when the whole answer
// parsed; the caller's record is cleared first, so a malformed answer leaves
// it all zero. Counts and lengths from the controller are bounded to the
// record before anything is stored.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "comm/dll_low_internal.h"
#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"

namespace stateparse
{

using commutil::robot_in_range;

// Conveyor values that the last successful setter sent, per robot.
static float conv_speed[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];
// One slot per robot, whatever wk_no the setter was given, so a position sent for one work number
// is handed back as the previous value for the next. Both tables start at zero, and conveyor_set
// is what writes them.
static float conv_pos[MIVO_MAX_CONTROLLER][MIVO_MAX_ROBOT];

const int kValueMax = 31;  // longest value token of a motion list

static bool is_empty_answer(const char* ans)
{
    return strcmp(ans, "empty") == 0;
}

// Sends cmd, parses the answer into a record of its own and copies it over
// the caller's record only when parse gave 0 (the caller's record is cleared
// once the answer is there). "empty" gives MIVO_E_NODATA, untouched, when
// the query knows that answer.
template <class T, class Parse>
static int query_record(int cont_no, const char* cmd, T* out, bool empty_is_nodata, Parse parse)
{
    // The answer goes into a local buffer and the parsers fill a local record, so a failure
    // partway through a list cannot leave the caller with half of the new values.
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, cmd, ans);
    // A failed query returns before the memset, so the caller's record still holds its old
    // contents. The zeroed record after an error belongs to answers that arrived but did not
    // parse.
    if (r)
        return r;
    // This test has to come before the memset, because MIVO_E_NODATA promises an untouched record.
    // When empty_is_nodata is false, the text "empty" goes to the parser like any other answer.
    if (empty_is_nodata && is_empty_answer(ans))
        return MIVO_E_NODATA;
    memset(out, 0, sizeof *out);
    T tmp;
    // Fields whose tags are absent from the answer come out as zero, since the parsers store just
    // what they find. T must be a plain record, as it is cleared and copied bytewise.
    memset(&tmp, 0, sizeof tmp);
    const int p = parse(ans, &tmp);
    if (p)
        return p;
    memcpy(out, &tmp, sizeof tmp);
    return 0;
}

// ---- panel

static int panel_segment(const char* seg, TMivoPanelInfo* p)
{
    // Each row ties a tag to its scan format and to the member it fills, through a pointer to
    // member. A new lamp needs one more row here and a matching argument in mivo_SetPanelInfo.
    struct Lamp {
        const char* tag;
        const char* fmt;
        short TMivoPanelInfo::*field;
    };
    static const Lamp lamps[] = {
        {"ERROR", "ERROR=%d", &TMivoPanelInfo::error_lamp},
        {"MOTOR", "MOTOR=%d", &TMivoPanelInfo::motor_lamp},
        {"CYCLE", "CYCLE=%d", &TMivoPanelInfo::cycle_lamp},
        {"REPEAT", "REPEAT=%d", &TMivoPanelInfo::repeat_lamp},
        {"RUN", "RUN=%d", &TMivoPanelInfo::run_lamp},
        {"TRIG", "TRIG=%d", &TMivoPanelInfo::trigger_lamp},
        {"TLOCK", "TLOCK=%d", &TMivoPanelInfo::teach_lock_lamp},
        {"EMG", "EMG=%d", &TMivoPanelInfo::emergency},
    };
    for (const Lamp& l : lamps) {
        // is_tag gives nonzero when the segment does not carry the tag. A segment that matches no
        // row falls through to the final return 0 and is ignored, while a known tag without a
        // number is an error.
        if (is_tag(seg, l.tag))
            continue;
        int v;
        if (sscanf(seg, l.fmt, &v) != 1)
            return MIVO_E_INTERNAL;
        p->*l.field = static_cast<short>(v);
    }
    return 0;
}

int parse_panel(const char* ans, TMivoPanelInfo* p)
{
    return yonans::scan_segments(ans, '&', [&](const char* s) { return panel_segment(s, p); });
}

// ---- motion

// The head of a list segment TAG[n]=...: the count n (not negative) and the
// values after the first '='; NULL when either is missing.
static const char* list_values(const char* seg, const char* tag, int* n)
{
    // The doubled percent sign survives snprintf as one, so the tag ACTJA gives the scan format
    // ACTJA[%d]. The longest tag in use, INTERNAL, needs 13 bytes with its terminator; a tag of
    // more than 11 characters would be cut.
    char fmt[16];
    snprintf(fmt, sizeof fmt, "%s[%%d]", tag);
    if (sscanf(seg, fmt, n) != 1 || *n < 0)
        return nullptr;
    const char* p = strchr(seg, '=');
    return p ? p + 1 : nullptr;
}

// Reads TAG[n]= followed by n values, each ended by one blank, into out
// (at most MIVO_MAX_AXIS values). hex: 32-bit patterns, else floats.
static int read_list(const char* seg, const char* tag, bool hex, void* out)
{
    int n;
    const char* p = list_values(seg, tag, &n);
    // The count is checked against the axis arrays before the loop stores anything. Together with
    // the count == n test below, this keeps the index inside out.
    if (!p || n > MIVO_MAX_AXIS)
        return MIVO_E_INTERNAL;
    int count = 0;
    // A value counts once its closing blank is found. "ACTJA[2]=1.5 2.5 " yields two values, but
    // without the last blank 2.5 is not read, count stays 1 and the list is refused.
    for (const char* blank; (blank = strchr(p, ' ')) != nullptr; p = blank + 1) {
        const size_t len = static_cast<size_t>(blank - p);
        // Both tests come before the copy: count == n means one value more than announced, and a
        // token above kValueMax characters would not fit tok with its terminator.
        if (count == n || len > static_cast<size_t>(kValueMax))
            return MIVO_E_INTERNAL;
        char tok[kValueMax + 1];
        memcpy(tok, p, len);
        tok[len] = '\0';
        // Two blanks in a row give an empty token, on which sscanf converts nothing, so the list
        // is refused rather than shifted by one axis.
        if (hex) {
            unsigned int v;
            if (sscanf(tok, "%x", &v) != 1)
                return MIVO_E_INTERNAL;
            // Going through int keeps the sign where long is wider than 32 bits: the token
            // ffffffff becomes -1, not 4294967295.
            static_cast<long*>(out)[count] = static_cast<long>(static_cast<int>(v));
        } else {
            float v;
            if (sscanf(tok, "%f", &v) != 1)
                return MIVO_E_INTERNAL;
            static_cast<float*>(out)[count] = v;
        }
        ++count;
    }
    // Too few values are an error as well. A count of 0 with nothing after the '=' passes and
    // stores nothing.
    return count == n ? 0 : MIVO_E_INTERNAL;
}

static int motion_segment(const char* seg, TMivoMotionInfo* m)
{
    struct List {
        const char* tag;
        bool hex;
        void* out;
    };
    // The table is built on each call because it holds pointers into the record m. The hex flag
    // must agree with the element type of the array, since read_list writes through long* when it
    // is set and through float* otherwise.
    const List lists[] = {
        {"ACTJA", false, m->ang},  {"REFJA", false, m->ang_ref}, {"ACTENC", true, m->enc},
        {"ACTVEL", false, m->vel}, {"REFVEL", true, m->vel_ref}, {"REFCUR", false, m->cur_ref},
    };
    for (const List& l : lists) {
        if (is_tag(seg, l.tag))
            continue;
        const int r = read_list(seg, l.tag, l.hex, l.out);
        if (r)
            return r;
    }
    return 0;
}

int parse_motion(const char* ans, TMivoMotionInfo* m)
{
    return yonans::scan_segments(ans, '&', [&](const char* s) { return motion_segment(s, m); });
}

static int motion_query(int cont_no, int robot_no, TMivoMotionInfo* mtninfo, const char* cmd)
{
    // The public functions format their command before this check, which does no harm because
    // their buffers hold any int. Nothing is sent until the arguments pass.
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !mtninfo)
        return MIVO_E_BADARGS;
    return query_record(cont_no, cmd, mtninfo, true, parse_motion);
}

// ---- signal images

static int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The -1 also covers the blank and other separators, so an image must be an unbroken run of
    // digit pairs.
    return -1;
}

static int read_image(const char* seg, const char* tag, char* out)
{
    int n;
    const char* p = list_values(seg, tag, &n);
    if (!p)
        return MIVO_E_INTERNAL;
    // A longer image is cut, not refused, unlike the axis lists: DO[100]= stores its first 64
    // bytes and leaves the other digits unread.
    if (n > 64)
        n = 64;
    for (int k = 0; k < n; ++k, p += 2) {
        // p[0] is tested first, so p[1] is not read past the end of the string. Fewer digits than
        // the count announces is an error.
        if (!p[0] || !p[1])
            return MIVO_E_INTERNAL;
        const int hi = hexval(p[0]);
        const int lo = hexval(p[1]);
        if (hi < 0 || lo < 0)
            return MIVO_E_INTERNAL;
        // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127. Bytes from 80 up keep
        // their bit pattern, though they read as negative where char is signed.
        out[k] = static_cast<char>(hi * 16 + lo);
    }
    return 0;
}

static int io_segment(const char* seg, TMivoIoInfo* io)
{
    struct Image {
        const char* tag;
        char* out;
    };
    const Image images[] = {{"DO", io->io_do}, {"DI", io->io_di}, {"INTERNAL", io->internal}};
    for (const Image& im : images) {
        if (is_tag(seg, im.tag))
            continue;
        const int r = read_image(seg, im.tag, im.out);
        if (r)
            return r;
    }
    return 0;
}

int parse_io(const char* ans, TMivoIoInfo* io)
{
    return yonans::scan_segments(ans, '&', [&](const char* s) { return io_segment(s, io); });
}

static int io_query(int cont_no, TMivoIoInfo* ioinfo, const char* cmd)
{
    if (!commutil::cont_in_range(cont_no) || !ioinfo)
        return MIVO_E_BADARGS;
    return query_record(cont_no, cmd, ioinfo, true, parse_io);
}

// ---- monitor and steppers: one value after the first '=' per segment

enum ValueKind { V_SHORT, V_LONG, V_FLOAT, V_TEXT };

// Describes where one tagged value lands in a record. The kind must match the member's real type,
// because value_segment copies that type's full size to the offset and a wider kind would
// overwrite the neighbouring member.
struct Field {
    const char* tag;
    ValueKind kind;
    size_t offset;
    size_t text_max;  // characters kept of a text value
};

static int value_segment(const char* seg, const Field* fields, size_t nfields, void* rec)
{
    char* base = static_cast<char*>(rec);
    for (size_t k = 0; k < nfields; ++k) {
        const Field& f = fields[k];
        if (is_tag(seg, f.tag))
            continue;
        // The value starts after the first '=', so a text value may itself contain further '='
        // characters.
        const char* v = strchr(seg, '=');
        if (!v)
            return MIVO_E_INTERNAL;
        ++v;
        switch (f.kind) {
            case V_SHORT: {
                int x;
                if (sscanf(v, "%d", &x) != 1)
                    return MIVO_E_INTERNAL;
                const short s = static_cast<short>(x);
                // The target is known just as a byte offset into an untyped record, so the value
                // is copied bytewise instead of through a cast pointer.
                memcpy(base + f.offset, &s, sizeof s);
                break;
            }
            case V_LONG: {
                long x;
                if (sscanf(v, "%ld", &x) != 1)
                    return MIVO_E_INTERNAL;
                memcpy(base + f.offset, &x, sizeof x);
                break;
            }
            case V_FLOAT: {
                float x;
                if (sscanf(v, "%f", &x) != 1)
                    return MIVO_E_INTERNAL;
                memcpy(base + f.offset, &x, sizeof x);
                break;
            }
            case V_TEXT:
                // The member is text_max + 1 bytes long. Clearing it whole and copying at most
                // text_max characters keeps the text terminated; longer names are cut.
                memset(base + f.offset, 0, f.text_max + 1);
                memcpy(base + f.offset, v, strnlen(v, f.text_max));
                break;
        }
    }
    return 0;
}

static const Field kMonFields[] = {
    {"STAT", V_SHORT, offsetof(TMivoMonInfo, robot_status), 0},
    {"MSPD", V_FLOAT, offsetof(TMivoMonInfo, monitor_speed), 0},
    {"ASPD", V_FLOAT, offsetof(TMivoMonInfo, always_speed), 0},
    {"ACCU", V_FLOAT, offsetof(TMivoMonInfo, accuracy), 0},
};

static const Field kStprFields[] = {
    {"STAT", V_SHORT, offsetof(TMivoStepperInfo, status), 0},
    {"EXEC", V_LONG, offsetof(TMivoStepperInfo, exec_count), 0},
    {"REST", V_LONG, offsetof(TMivoStepperInfo, remain_count), 0},
    {"PNAME", V_TEXT, offsetof(TMivoStepperInfo, program_name),
     sizeof(TMivoStepperInfo::program_name) - 1},
    {"PRIO", V_SHORT, offsetof(TMivoStepperInfo, priority), 0},
    {"STEP", V_SHORT, offsetof(TMivoStepperInfo, step_number), 0},
    {"SNAME", V_TEXT, offsetof(TMivoStepperInfo, step_name),
     sizeof(TMivoStepperInfo::step_name) - 1},
};

int parse_mon(const char* ans, TMivoMonInfo* m)
{
    return yonans::scan_segments(ans, '&', [&](const char* s) {
        return value_segment(s, kMonFields, sizeof kMonFields / sizeof kMonFields[0], m);
    });
}

int parse_stpr(const char* ans, TMivoStepperInfo* st)
{
    return yonans::scan_segments(ans, '&', [&](const char* s) {
        return value_segment(s, kStprFields, sizeof kStprFields / sizeof kStprFields[0], st);
    });
}

// Sends a conveyor setter and keeps the value it sent when it went through.
static int conveyor_set(int cont_no, int robot_no, const char* cmd, float value, float* prev,
                        float (*remembered)[MIVO_MAX_ROBOT])
{
    char ans[YONAPI_ANS_LEN];
    // A failed send leaves both *prev and the remembered value alone, so the table keeps
    // describing the last value that got through.
    const int r = yonans::query(cont_no, cmd, ans);
    if (r)
        return r;
    // The old value must be read before it is replaced. It comes from this table and not from the
    // controller, so the first successful call reports 0. The callers have range-checked both
    // indices.
    if (prev)
        *prev = remembered[cont_no][robot_no];
    remembered[cont_no][robot_no] = value;
    return 0;
}

}  // namespace stateparse

using namespace stateparse;

extern "C" {

MIVO_EXPORT int mivo_GetPanelInfo(int cont_no, int robot_no, TMivoPanelInfo* panelinfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !panelinfo)
        return MIVO_E_BADARGS;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "pnl %d", robot_no);
    return query_record(cont_no, cmd, panelinfo, false, parse_panel);
}

MIVO_EXPORT int mivo_SetPanelInfo(int cont_no, int robot_no, TMivoPanelInfo* panelinfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !panelinfo)
        return MIVO_E_BADARGS;
    const TMivoPanelInfo& p = *panelinfo;
    char cmd[128];
    snprintf(cmd, sizeof cmd, "setpnl %d %d %d %d %d %d %d %d %d %d", robot_no, p.error_lamp,
             p.motor_lamp, p.cycle_lamp, p.repeat_lamp, p.run_lamp, p.trigger_lamp,
             p.teach_lock_lamp, p.emergency, 0);
    char ans[YONAPI_ANS_LEN];
    return yonans::query(cont_no, cmd, ans);
}

MIVO_EXPORT int mivo_SetJoint(int cont_no, int robot_no, float* ang)
{
    // Bad arguments are reported ahead of the missing support; valid ones get MIVO_E_NOTSUPPORT
    // and no command is sent.
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !ang)
        return MIVO_E_BADARGS;
    return MIVO_E_NOTSUPPORT;
}

MIVO_EXPORT int mivo_SetConveyorSpeed(int cont_no, int robot_no, float spd, float* prev)
{
    // NaN and infinity would be printed as words in the command and then remembered as the
    // previous speed, so they are refused here.
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !isfinite(spd))
        return MIVO_E_BADARGS;
    char cmd[96];
    // The widest float prints as 46 characters with its sign, which still fits cmd. A speed of
    // 12.5 is padded with two blanks to ten characters.
    snprintf(cmd, sizeof cmd, "setconvspd %d %10.5f", robot_no, spd);
    return conveyor_set(cont_no, robot_no, cmd, spd, prev, conv_speed);
}

MIVO_EXPORT int mivo_SetConveyorSpeedEx(int cont_no, int robot_no, int axis_no, float spd,
                                        float* prev)
{
    (void)spd;
    (void)prev;
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || axis_no < 0 ||
        axis_no >= MIVO_MAX_AXIS)
        return MIVO_E_BADARGS;
    return 0;
}

MIVO_EXPORT int mivo_SetConveyorPos(int cont_no, int robot_no, int wk_no, float pos, float* prev)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !isfinite(pos))
        return MIVO_E_BADARGS;
    char cmd[96];
    snprintf(cmd, sizeof cmd, "setconvpos %d %10.5f %d", robot_no, pos, wk_no);
    return conveyor_set(cont_no, robot_no, cmd, pos, prev, conv_pos);
}

MIVO_EXPORT int mivo_SetConveyorPosEx(int cont_no, int robot_no, int axis_no, int wk_no, float pos,
                                      float* prev)
{
    (void)wk_no;
    (void)pos;
    (void)prev;
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || axis_no < 0 ||
        axis_no >= MIVO_MAX_AXIS)
        return MIVO_E_BADARGS;
    return 0;
}

MIVO_EXPORT int mivo_GetMotionInfo(int cont_no, int robot_no, TMivoMotionInfo* mtninfo)
{
    char cmd[32];
    snprintf(cmd, sizeof cmd, "mtn %d", robot_no);
    return motion_query(cont_no, robot_no, mtninfo, cmd);
}

MIVO_EXPORT int mivo_GetCurMotionInfo(int cont_no, int robot_no, TMivoMotionInfo* mtninfo)
{
    char cmd[32];
    snprintf(cmd, sizeof cmd, "curmtn %d", robot_no);
    return motion_query(cont_no, robot_no, mtninfo, cmd);
}

MIVO_EXPORT int mivo_GetMotionInfoEx(int cont_no, int robot_no, TMivoMotionInfo* mtninfo,
                                     int data_type)
{
    // Out-of-range types are clamped, not rejected: -3 is sent as 0 and 7 as 5.
    if (data_type < 0)
        data_type = 0;
    if (data_type > 5)
        data_type = 5;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "mtnex %d %d", robot_no, data_type);
    return motion_query(cont_no, robot_no, mtninfo, cmd);
}

MIVO_EXPORT int mivo_GetIoInfo(int cont_no, TMivoIoInfo* ioinfo)
{
    return io_query(cont_no, ioinfo, "io");
}

MIVO_EXPORT int mivo_GetCurIoInfo(int cont_no, TMivoIoInfo* ioinfo)
{
    return io_query(cont_no, ioinfo, "curio");
}

MIVO_EXPORT int mivo_GetMonInfo(int cont_no, int robot_no, TMivoMonInfo* moninfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !moninfo)
        return MIVO_E_BADARGS;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "mon %d", robot_no);
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, cmd, ans);
    if (r)
        return r;
    // The steps of query_record are written out here because the speeds must be scaled after the
    // copy. If parsing fails, the scaling works on the cleared record and leaves zeros.
    memset(moninfo, 0, sizeof *moninfo);
    TMivoMonInfo tmp;
    memset(&tmp, 0, sizeof tmp);
    const int p = parse_mon(ans, &tmp);
    if (!p)
        *moninfo = tmp;
    // The controller reports ratios; the record holds percent.
    moninfo->monitor_speed *= 100;
    // A reported ratio of 0.5 becomes 50 percent. The accuracy field is passed on as received.
    moninfo->always_speed *= 100;
    return p;
}

MIVO_EXPORT int mivo_GetStprInfo(int cont_no, int robot_no, TMivoStepperInfo* stprinfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !stprinfo)
        return MIVO_E_BADARGS;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "stpr %d", robot_no);
    return query_record(cont_no, cmd, stprinfo, false, parse_stpr);
}

MIVO_EXPORT int mivo_GetPcStprInfo(int cont_no, int robot_no, int pc_no,
                                   TMivoStepperInfo* pcstprinfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || pc_no < 0 || pc_no > 2 ||
        !pcstprinfo)
        return MIVO_E_BADARGS;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "pcstpr %d", pc_no);
    return query_record(cont_no, cmd, pcstprinfo, false, parse_stpr);
}

MIVO_EXPORT int mivo_GetCurStprInfo(int cont_no, int robot_no, TMivoStepperInfo* stprinfo)
{
    if (!commutil::cont_in_range(cont_no) || !robot_in_range(robot_no) || !stprinfo)
        return MIVO_E_BADARGS;
    char cmd[32];
    snprintf(cmd, sizeof cmd, "curstpr %d", robot_no);
    char ans[YONAPI_ANS_LEN];
    const int r = yonans::query(cont_no, cmd, ans);
    if (r)
        return r;
    // Unlike the full stepper query, this one does not clear the caller's record: an error leaves
    // it as it was, and success replaces just the program name, step number and step name.
    TMivoStepperInfo tmp;
    memset(&tmp, 0, sizeof tmp);
    const int p = parse_stpr(ans, &tmp);
    if (p)
        return p;
    memcpy(stprinfo->program_name, tmp.program_name, sizeof tmp.program_name);
    stprinfo->step_number = tmp.step_number;
    memcpy(stprinfo->step_name, tmp.step_name, sizeof tmp.step_name);
    return 0;
}

MIVO_EXPORT int mivo_GetProgramInfo(int cont_no, int robot_no, TMivoProgramInfo* proginfo)
{
    if (!proginfo)
        return MIVO_E_BADARGS;
    // robot_no indexes the arrays of proginfo before any callee can check it, so it must be tested
    // here. cont_no is left to mivo_GetMonInfo.
    if (!robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    int r = mivo_GetMonInfo(cont_no, robot_no, &proginfo->mon[robot_no]);
    if (!r)
        r = mivo_GetStprInfo(cont_no, robot_no, &proginfo->robot[robot_no]);
    // The first error ends the sequence and is returned; parts filled by earlier queries stay in
    // proginfo. The three passes match the pc_no range 0 to 2 that mivo_GetPcStprInfo accepts.
    for (int pc = 0; pc < 3 && !r; ++pc)
        r = mivo_GetPcStprInfo(cont_no, robot_no, pc, &proginfo->pc[pc]);
    return r;
}

MIVO_EXPORT int mivo_GetProgramInfo2(int cont_no, int robot_no, TMivoProgramInfo* proginfo)
{
    if (!proginfo || !robot_in_range(robot_no))
        return MIVO_E_BADARGS;
    int r = mivo_GetMonInfo(cont_no, robot_no, &proginfo->mon[robot_no]);
    // Status, counts and priority of the robot's stepper keep what proginfo held before, since
    // mivo_GetCurStprInfo does not write them. The pc entries are not touched either.
    if (!r)
        r = mivo_GetCurStprInfo(cont_no, robot_no, &proginfo->robot[robot_no]);
    return r;
}

}  // extern "C"

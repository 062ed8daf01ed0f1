// Controller-driven file transfer on the terminal channel. An entry point
// sends one command line that names the placeholder file; from then on the
// controller drives the exchange with frames inside the terminal stream
// (TXferScan finds them) and the server answers each with a reply frame,
// reading or writing the caller's local file. Text between the frames goes to
// the application's callback. A load only ever reads the local file and a
// save only writes it; a save writes a fresh file beside the target and
// renames it over the target at the close frame, so a save that ends early
// leaves the old file as it was.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "comm/auxapi_file_internal.h"
#include "comm/auxapi_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"

namespace
{

char dummy_default[] = "dummy.xxx";

const int XFER_BLOCK = 512;
const int XFER_CMD_MAX = 255;     // longest command line
const int XFER_CONV_MAX = 255;    // longest message after the placeholder is replaced
const int XFER_READ_FAILS = 10;   // read failures in a row that end a transfer
const int XFER_BAD_NAME = -1;     // ends a transfer: the local name is unusable
const int XFER_STATUS_FAIL = -1;  // status of a failed close or delete
const int XFER_TEMP_TRIES = 100;

enum TXferDir { XFER_LOAD, XFER_SAVE };

// The local file of one transfer. Closed on every way out; a save's fresh
// file is removed unless the close frame renamed it over the target.
class TLocalFile
{
public:
    TLocalFile(const char* target, TXferDir dir) : target_(target), dir_(dir) {}
    ~TLocalFile() { discard(); }
    TLocalFile(const TLocalFile&) = delete;
    TLocalFile& operator=(const TLocalFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    long tell() const { return _tell(fd_); }

    // 0 or the system's error number; XFER_BAD_NAME for an unusable name.
    int open()
    {
        discard();  // a second open frame starts over
        if (!target_ || strlen(target_) > XFER_TEXT_MAX)
            return XFER_BAD_NAME;
        if (dir_ == XFER_LOAD) {
            fd_ = ::open(target_, O_RDONLY | O_CLOEXEC);
            return fd_ < 0 ? errno : 0;
        }
        struct stat st;
        if (lstat(target_, &st) == 0 && S_ISDIR(st.st_mode))
            return EISDIR;
        return create_temp();
    }

    // Fills block with the next at most 512 bytes, up to a NUL, or the end mark.
    int read_block(char* block, int* len)
    {
        char buf[XFER_BLOCK];
        ssize_t n;
        do {
            n = ::read(fd_, buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
        *len = 0;
        if (n < 0)
            return errno;
        if (n == 0) {
            block[(*len)++] = XFER_EOF_MARK;
            return 0;
        }
        const void* nul = memchr(buf, '\0', n);
        *len = nul ? static_cast<const char*>(nul) - buf : static_cast<int>(n);
        memcpy(block, buf, *len);
        return 0;
    }

    // Writes all of buf: 0, or the system's error number.
    int write(const char* buf, int len)
    {
        while (len > 0) {
            ssize_t n = ::write(fd_, buf, len);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : ENOSPC;
            buf += n;
            len -= static_cast<int>(n);
        }
        return 0;
    }

    // 0 or XFER_STATUS_FAIL; a save's data replace the target only when all
    // of them reached the disk.
    int close()
    {
        int fd = fd_;
        fd_ = -1;
        if (dir_ == XFER_LOAD)
            return ::close(fd) == 0 ? 0 : XFER_STATUS_FAIL;
        bool ok = fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && rename(temp_, target_) == 0;
        if (!ok)
            unlink(temp_);
        temp_[0] = '\0';
        return ok ? 0 : XFER_STATUS_FAIL;
    }

    int remove() { return unlink(target_) == 0 ? 0 : XFER_STATUS_FAIL; }

private:
    void discard()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (temp_[0])
            unlink(temp_);
        temp_[0] = '\0';
    }

    // A new file beside the target; never an existing file or a link.
    int create_temp()
    {
        if (strlen(target_) + 8 >= sizeof temp_)
            return ENAMETOOLONG;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned seed = static_cast<unsigned>(ts.tv_nsec) ^ (static_cast<unsigned>(getpid()) << 16);
        for (int i = 0; i < XFER_TEMP_TRIES; ++i) {
            seed = seed * 1103515245u + 12345u;
            snprintf(temp_, sizeof temp_, "%s.%06x", target_, (seed >> 8) & 0xFFFFFF);
            fd_ = ::open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0)
                return 0;
            if (errno != EEXIST)
                break;
        }
        int err = errno;
        temp_[0] = '\0';
        return err;
    }

    const char* target_;
    TXferDir dir_;
    int fd_ = -1;
    char temp_[PATH_MAX + 16] = {0};
};

bool allowed(TXferDir dir, char letter)
{
    if (letter == 'E')
        return true;
    if (dir == XFER_LOAD)
        return letter == 'A' || letter == 'C';
    return letter == 'B' || letter == 'D' || letter == 'F';
}

// Serves one frame on the caller's file and writes the reply. False ends the
// transfer at once with *end.
bool serve(int sd, const TXferScan& scan, TLocalFile& file, TXferDir dir, int* end)
{
    const char letter = scan.letter();
    char block[XFER_BLOCK];
    int blen = 0;
    int status;
    if (!allowed(dir, letter)) {
        status = letter == 'F' ? XFER_STATUS_FAIL : EPERM;
    } else {
        switch (letter) {
            case 'A':
            case 'B':
                status = file.open();
                if (status == XFER_BAD_NAME) {
                    DLL_LOG(LOG_MASK_TRACE, letter == 'A' ? "FileIOEx: read open error\n"
                                                          : "FileIOEx: write open error\n");
                    *end = XFER_BAD_NAME;
                    return false;
                }
                break;
            case 'C':
                if (!file.is_open()) {
                    DLL_LOG(LOG_MASK_TRACE, "FileIOEx: read error\n");
                    *end = MIVO_E_FILE_NOT_OPEN;
                    return false;
                }
                status = file.read_block(block, &blen);
                break;
            case 'D':
                if (scan.body_len() == 0) {
                    DLL_LOG(LOG_MASK_TRACE, "FileIOEx: write error\n");
                    return true;
                }
                if (scan.body_overflow()) {
                    // Dropping the surplus would corrupt the saved file.
                    DLL_LOG(LOG_MASK_TRACE, "FileIOEx: write error\n");
                    *end = MIVO_E_INTERNAL;
                    return false;
                }
                status = file.is_open() ? file.write(scan.body(), scan.body_len())
                                        : MIVO_E_FILE_NOT_OPEN;
                break;
            case 'E':
                status = file.is_open() ? file.close() : MIVO_E_FILE_NOT_OPEN;
                break;
            default:  // 'F'
                status = file.remove();
                break;
        }
    }
    char reply[2 + 16 + XFER_BLOCK + 2];
    int n = snprintf(reply, sizeof reply, "%c%c%5d", XFER_STX, letter, status);
    memcpy(reply + n, block, blen);
    n += blen;
    reply[n++] = XFER_ETB;
    reply[n] = '\0';
    int rc = auxapi_puts(sd, reply, AUXAPI_PORT[sd]);
    if (rc < 0) {
        *end = rc;
        return false;
    }
    return true;
}

// Replaces the first placeholder in buf by filename, keeping at most
// XFER_CONV_MAX characters of the result.
void filename_conversion(char* buf, const char* filename)
{
    const char* ph = dummy_filename;
    if (!ph || !*ph || !filename)
        return;
    char* at = strstr(buf, ph);
    if (!at)
        return;
    char out[XFER_CONV_MAX + 1];
    int len = 0;
    auto add = [&](const char* s, size_t n) {
        for (size_t i = 0; i < n && len < XFER_CONV_MAX; ++i)
            out[len++] = s[i];
    };
    add(buf, at - buf);
    add(filename, strlen(filename));
    const char* rest = at + strlen(ph);
    add(rest, strlen(rest));
    out[len] = '\0';
    memcpy(buf, out, len + 1);
}

// Handles a completed message (or the bare prompt after the close frame);
// true when it ends the transfer with *res.
bool message_ends(TXferScan& scan, TXferScan::Event ev, const char* filename, FLoadCallBack cbfp,
                  void* cb_param, long pos, int* res)
{
    *res = 0;
    if (ev == TXferScan::XS_PROMPT)
        return true;
    if (get_errcode(scan.message()) != 0) {
        *res = MIVO_E_CONTROLLER_ERROR;
        return true;
    }
    if (cbfp) {
        char msg[XFER_TEXT_MAX + 1];
        memcpy(msg, scan.message(), scan.message_len() + 1);
        filename_conversion(msg, filename);
        BOOL ok = cbfp(cb_param, pos, msg);
        DLL_LOG(LOG_MASK_TRACE, "FileIOEx: %ld [%s]\n", pos, msg);
        DLL_LOG(LOG_MASK_TRACE, "FileIOEx: callback returns %s\n", ok == 1 ? "TRUE" : "FALSE");
        if (!ok)
            return true;
    }
    if (scan.closed()) {
        DLL_LOG(LOG_MASK_TRACE, "FileIOEx: got cmd E\n");
        return true;
    }
    scan.next_message();
    return false;
}

// Brings the channel back to the prompt unless the rest of the chunk, from the
// byte that ended the transfer, already holds it.
void finish(int sd, const char* rest, int n)
{
    for (int i = 0; i < n && rest[i] != '\0'; ++i) {
        if (rest[i] == XFER_PROMPT)
            return;
    }
    wait_prompt(sd, NULL);
}

// The server with messages and callback.
int FileIOEx(int sd, const char* filename, TXferDir dir, FLoadCallBack cbfp, void* cb_param)
{
    TXferScan scan(true);
    TLocalFile file(filename, dir);
    char chunk[XFER_TEXT_MAX + 1];
    long pos = 0;
    int fails = 0;
    for (;;) {
        int n = auxapi_gets(sd, chunk, sizeof chunk, dll_AuxApiTmoMsec[sd], AUXAPI_PORT[sd]);
        if (n < 0) {
            DLL_LOG(LOG_MASK_TRACE, "FileIOEx: gets error %d\n", n);
            // The connection was closed: nothing more can come, and the row's
            // next connection is none of this transfer's business.
            if (n == MIVO_E_SOCKET)
                return n;
            usleep(10000);
            if (++fails >= XFER_READ_FAILS)
                return n;
            continue;
        }
        fails = 0;
        for (int i = 0; i < n; ++i) {
            sched_yield();
            const TXferScan::Event ev = scan.put(static_cast<unsigned char>(chunk[i]));
            if (ev == TXferScan::XS_FRAME) {
                int end;
                if (!serve(sd, scan, file, dir, &end))
                    return end;
                // The offset moves only through the frames served here.
                if (file.is_open())
                    pos = file.tell();
            } else if (ev != TXferScan::XS_NONE) {
                int res;
                if (message_ends(scan, ev, filename, cbfp, cb_param, pos, &res)) {
                    finish(sd, chunk + i, n - i);
                    return res;
                }
            }
        }
    }
}

// The server of the older entry points: frames only, no messages.
int FileIO(int sd, const char* filename, TXferDir dir)
{
    TXferScan scan(false);
    TLocalFile file(filename, dir);
    char chunk[256];
    for (;;) {
        int n = auxapi_gets(sd, chunk, sizeof chunk, dll_AuxApiTmoMsec[sd], AUXAPI_PORT[sd]);
        if (n < 0)
            return n;
        for (int i = 0; i < n; ++i) {
            sched_yield();
            if (scan.put(static_cast<unsigned char>(chunk[i])) != TXferScan::XS_FRAME)
                continue;
            int end;
            if (!serve(sd, scan, file, dir, &end))
                return end;
            if (scan.letter() == 'E')
                return 0;
        }
    }
}

int is_FileExist(const char* filename)
{
    int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ::close(fd);
    return 1;
}

// A file name in a command line must neither end it nor add to it.
bool plain_name(const char* s)
{
    return !auxapi_has_control(s) && !strchr(s, ' ');
}

// The SAVE line; false when it does not fit or the program name would change it.
bool save_line(char* line, int option, const char* name, const char* program_name)
{
    char qual[AUXAPI_QUAL_MAX];
    make_QUAL_form(option, qual);
    int n;
    if (program_name && *program_name) {
        if (auxapi_has_control(program_name))
            return false;
        n = snprintf(line, XFER_CMD_MAX + 1, "SAVE %s %s=%s\n", qual, name, program_name);
    } else {
        n = snprintf(line, XFER_CMD_MAX + 1, "SAVE %s %s\n", qual, name);
    }
    return n > 0 && n <= XFER_CMD_MAX;
}

bool simple_line(char* line, const char* fmt, const char* name)
{
    int n = snprintf(line, XFER_CMD_MAX + 1, fmt, name);
    return n > 0 && n <= XFER_CMD_MAX;
}

// Readiness check and command line; 0 or the failure.
int start(int sd, const char* line)
{
    int rc = is_exec(sd);
    if (rc < 0)
        return rc;
    rc = auxapi_puts(sd, line, AUXAPI_PORT[sd]);
    return rc < 0 ? rc : 0;
}

int run_ex(int cont_no, const char* line, const char* filename, TXferDir dir, FLoadCallBack cbfp,
           void* cb_param)
{
    int rc = start(cont_no, line);
    if (rc < 0)
        return rc;
    return FileIOEx(cont_no, filename, dir, cbfp, cb_param);
}

int run_obsolete(int cont_no, const char* line, const char* filename, TXferDir dir)
{
    int rc = start(cont_no, line);
    if (rc < 0)
        return rc;
    rc = FileIO(cont_no, filename, dir);
    if (rc < 0)
        return rc;
    return wait_prompt(cont_no, NULL);
}

// The two loads with messages: their line names the placeholder; only LOAD/Z
// wants the local file to exist before it starts.
int load_ex(int cont_no, const char* filename, const char* fmt, bool must_exist, FLoadCallBack cbfp,
            void* cb_param)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    char line[XFER_CMD_MAX + 1];
    if (!filename || !dummy_filename || !simple_line(line, fmt, dummy_filename))
        return MIVO_E_BADARGS;
    if (must_exist && !is_FileExist(filename))
        return MIVO_E_NOFILE;
    return run_ex(cont_no, line, filename, XFER_LOAD, cbfp, cb_param);
}

}  // namespace

extern "C" {

MIVO_EXPORT char* dummy_filename = dummy_default;

MIVO_EXPORT int mivo_SaveEx(int cont_no, const char* filename, const char* program_name, int option,
                            FLoadCallBack cbfp, void* cb_param)
{
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    char line[XFER_CMD_MAX + 1];
    if (!filename || !*filename || !dummy_filename ||
        !save_line(line, option, dummy_filename, program_name))
        return MIVO_E_BADARGS;
    return run_ex(cont_no, line, filename, XFER_SAVE, cbfp, cb_param);
}

MIVO_EXPORT int mivo_Save(int cont_no, const char* filename, const char* program_name, int option)
{
    return mivo_SaveEx(cont_no, filename, program_name, option, NULL, NULL);
}

MIVO_EXPORT int mivo_LoadEx(int cont_no, const char* filename, FLoadCallBack cbfp, void* cb_param)
{
    return load_ex(cont_no, filename, "LOAD/Z %s\n", true, cbfp, cb_param);
}

MIVO_EXPORT int mivo_Load(int cont_no, const char* filename)
{
    return mivo_LoadEx(cont_no, filename, NULL, NULL);
}

MIVO_EXPORT int mivo_ZLoadEx(int cont_no, const char* filename, FLoadCallBack cbfp, void* cb_param)
{
    return load_ex(cont_no, filename, "ZLOAD %s\n", false, cbfp, cb_param);
}

MIVO_EXPORT int mivo_ZLoad(int cont_no, const char* filename)
{
    return mivo_ZLoadEx(cont_no, filename, NULL, NULL);
}

MIVO_EXPORT int mivo_SaveObsolete(int cont_no, int robot_no, const char* filename,
                                  const char* program_name, int option)
{
    (void)robot_no;
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    char line[XFER_CMD_MAX + 1];
    if (!filename || !*filename || !plain_name(filename) ||
        !save_line(line, option, filename, program_name))
        return MIVO_E_BADARGS;
    return run_obsolete(cont_no, line, filename, XFER_SAVE);
}

MIVO_EXPORT int mivo_LoadObsolete(int cont_no, int robot_no, const char* filename)
{
    (void)robot_no;
    TTermLock lock(cont_no);
    if (lock.error())
        return lock.error();
    char line[XFER_CMD_MAX + 1];
    if (!filename || !plain_name(filename) || !simple_line(line, "LOAD %s\n", filename))
        return MIVO_E_BADARGS;
    return run_obsolete(cont_no, line, filename, XFER_LOAD);
}

}  // extern "C"

// Shims named after another platform's runtime; they keep their parameter types.
MIVO_EXPORT int _open(const char* name, int flags, int mode)
{
    return ::open(name, flags, mode);
}
MIVO_EXPORT int _open(const char* name, int flags)
{
    return ::open(name, flags);
}
MIVO_EXPORT int _close(int fd)
{
    return ::close(fd);
}
MIVO_EXPORT int _read(int fd, void* buf, unsigned int count)
{
    return static_cast<int>(::read(fd, buf, count));
}
MIVO_EXPORT int _write(int fd, const void* buf, unsigned int count)
{
    return static_cast<int>(::write(fd, buf, count));
}
MIVO_EXPORT int _unlink(const char* name)
{
    return ::unlink(name);
}
MIVO_EXPORT int _chmod(const char* name, int mode)
{
    return ::chmod(name, mode);
}
MIVO_EXPORT long _tell(int handle)
{
    off_t off = lseek(handle, 0, SEEK_CUR);
    return off < 0 ? 0 : static_cast<long>(off);
}

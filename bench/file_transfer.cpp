// Controller-driven file transfers against the simulated controller on
// loopback, the controller pacing each frame by the reply to the last: loads
// (read requests of 512 bytes) and saves (write frames of up to 4095 bytes)
// of 4 KiB, 64 KiB and 1 MiB, with a simple terminal command as the baseline
// round trip. Beside each transfer, interleaved with it, a raw client over a
// plain blocking TCP connection to the same simulator puts the same bytes on
// the wire (the empty line and its prompt, the command line, a reply frame to
// every frame of the same script, the file read or written, the closing
// prompt): the floor of a transfer that the controller paces this way.
// Prints medians and p99 in microseconds, MB/s (10^6 bytes) and the ratio of
// the library's median to the raw client's.
//
// The library's save (and load) serve the stream byte by byte and yield the
// processor before every byte, as the transfer is specified; a save's 4095
// bytes per frame make that the cost that dominates (about 2 MB/s at 1 MiB).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "comm/auxapi_internal.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using bench::now_us;
using bench::Stats;
using bench::stats;

const int kCont = 2;
const int kBlock = 512;  // a read request's block
const int kBody = 4095;  // the largest write frame body

mivosim::TransferScript load_script(int size)
{
    mivosim::TransferScript t;
    t.frame('A');
    for (int i = 0; i <= size / kBlock; ++i)
        t.frame('C');
    t.frame('E').send("done>");
    return t;
}

mivosim::TransferScript save_script(int size)
{
    mivosim::TransferScript t;
    t.frame('B');
    for (int at = 0, i = 0; at < size; at += kBody, ++i)
        t.frame('D', std::string(size_t(std::min(kBody, size - at)), char('a' + i % 26)));
    t.frame('E').send("done>");
    return t;
}

// The raw client: one logged-in terminal session over a blocking socket.
class RawTerminal
{
public:
    ~RawTerminal()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    bool login(const std::string& address, int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        timeval tmo = {5, 0};
        return fd_ >= 0 && inet_pton(AF_INET, address.c_str(), &a.sin_addr) == 1 &&
               setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tmo, sizeof tmo) == 0 &&
               connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && until(':') &&
               put("bench\n") && until('>');
    }

    // One transfer: the readiness check, the command line, the frames.
    bool transfer(const std::string& line, const char* path)
    {
        if (!put("\n") || !until('>') || !put(line + "\n"))
            return false;
        int file = -1;
        std::string body;
        char letter = 0;
        enum { kText, kEnq, kStx, kBody } state = kText;
        for (;;) {
            if (pos_ == len_ && !fill())
                return false;
            const char c = buf_[pos_++];
            if (state == kText) {
                state = c == 0x05 ? kEnq : kText;
            } else if (state == kEnq) {
                state = c == 0x02 ? kStx : kEnq;
            } else if (state == kStx) {
                letter = c;
                body.clear();
                state = kBody;
            } else if (c != 0x17) {
                if (c != 0)
                    body.push_back(c);
            } else {
                state = kText;
                if (!serve(letter, body, path, &file))
                    return false;
                if (letter == 'E')
                    return until('>');
            }
        }
    }

private:
    bool put(const std::string& s) const
    {
        return send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }

    bool fill()
    {
        const ssize_t n = recv(fd_, buf_, sizeof buf_, 0);
        pos_ = 0;
        len_ = n > 0 ? static_cast<size_t>(n) : 0;
        return n > 0;
    }

    bool until(char want)
    {
        for (;;) {
            if (pos_ == len_ && !fill())
                return false;
            if (buf_[pos_++] == want)
                return true;
        }
    }

    // The reply frame the library sends, and the same work on the file.
    bool serve(char letter, const std::string& body, const char* path, int* file) const
    {
        std::string reply = std::string("\x02") + letter + "    0";
        if (letter == 'A') {
            *file = open(path, O_RDONLY);
        } else if (letter == 'B') {
            unlink(path);
            *file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
        } else if (letter == 'C') {
            char block[kBlock];
            const ssize_t n = read(*file, block, sizeof block);
            reply += n > 0 ? std::string(block, size_t(n)) : std::string("\x1a");
        } else if (letter == 'D') {
            if (write(*file, body.data(), body.size()) != static_cast<ssize_t>(body.size()))
                return false;
        } else if (letter == 'E') {
            close(*file);
            *file = -1;
        }
        if (*file < 0 && letter != 'E')
            return false;
        return put(reply + "\x17");
    }

    int fd_ = -1;
    char buf_[4096];
    size_t pos_ = 0, len_ = 0;
};

struct Row {
    std::vector<double> lib, raw;
};

void print_row(const char* name, int bytes, const Row& r, const char* note = "")
{
    const Stats l = stats(r.lib), w = stats(r.raw);
    printf("%-8s %8d B %10.0f %10.0f %10.0f %10.0f %7.2f %7.2f %6.2f%s\n", name, bytes, l.median,
           l.p99, w.median, w.p99, bytes / l.median, bytes / w.median, l.median / w.median, note);
}

}  // namespace

int main()
{
    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim("127.0.0.1");
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "simulator: %s\n", why.c_str());
        return 1;
    }

    mivotest::point_ports(kCont, sim);
    char host[] = "127.0.0.1";
    RawTerminal raw;
    if (mivo_AuxapiOpen(kCont, host, AUXAPI_PORT[kCont]) != kCont ||
        !raw.login(sim.address(), sim.termPort())) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    if (!bench::run_samples("simple command (ABORT)", 300,
                            [] { return mivo_Abort(kCont, 0, nullptr); }))
        return 1;

    printf("%-8s %10s %10s %10s %10s %10s %7s %7s %6s\n", "", "size", "library", "p99", "raw TCP",
           "p99", "lib", "raw", "ratio");
    printf("%-8s %10s %10s %10s %10s %10s %7s %7s %6s\n", "", "", "us", "us", "us", "us", "MB/s",
           "MB/s", "");
    int failures = 0;
    for (const int size : {4 * 1024, 64 * 1024, 1024 * 1024}) {
        const int samples = size > 64 * 1024 ? 5 : 30;
        std::ofstream("src.pg", std::ios::binary) << std::string(size_t(size), 'x');
        Row load, save;
        for (int i = 0; i < samples; ++i) {
            sim.onNextLine("LOAD/Z dummy.xxx").takeOver(load_script(size).hook());
            double t0 = now_us();
            failures += mivo_Load(kCont, "src.pg") != 0;
            load.lib.push_back(now_us() - t0);

            sim.onNextLine("LOAD/Z dummy.xxx").takeOver(load_script(size).hook());
            t0 = now_us();
            failures += !raw.transfer("LOAD/Z dummy.xxx", "src.pg");
            load.raw.push_back(now_us() - t0);

            sim.onNextLine("SAVE  dummy.xxx").takeOver(save_script(size).hook());
            t0 = now_us();
            failures += mivo_Save(kCont, "dst.pg", nullptr, 0) != 0;
            save.lib.push_back(now_us() - t0);

            sim.onNextLine("SAVE  dummy.xxx").takeOver(save_script(size).hook());
            t0 = now_us();
            failures += !raw.transfer("SAVE  dummy.xxx", "raw.pg");
            save.raw.push_back(now_us() - t0);
        }
        print_row("load", size, load);
        print_row("save", size, save, "  (a yield before every byte)");
    }
    printf(
        "(%d-bit build, %d failures; the library serves both directions byte by byte and yields "
        "before every byte, as the transfer is specified; a save's 4095-byte frames pay it most)\n",
        int(sizeof(void*) * 8), failures);
    mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]);
    sim.stop();
    return failures == 0 ? 0 : 1;
}

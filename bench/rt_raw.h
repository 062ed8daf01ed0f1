// The raw baselines of one real-time cycle: the four datagrams the library's
// cycle puts on the wire, over two plain sockets against a simulated
// controller of its own. The request goes to the controller's write-only port
// and its 10-byte acknowledge comes back there; the reply comes from the
// read-only port and 10 zero bytes go back to it, as the library's receive
// thread returns them.
//
// Two ways to do those four:
// - in one thread over connected sockets, blocking at each read: the floor of
//   any cycle;
// - handed off as the library does it: unconnected sockets, the acknowledge
//   awaited on the non-blocking write-only socket (a read, then a readiness
//   poll), the reply read by a receiving thread that polls its socket,
//   publishes the reply's sequence number through an atomic and then
//   acknowledges it, and the caller waiting for that number as the
//   benchmarks wait for the library's shared block. This is the floor of the
//   library's design; the rest is the library's own work (locks, framing,
//   checksum, ring and parse).
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "sim.h"
#include "stats.h"

namespace bench
{

class FourDatagrams
{
public:
    enum Mode { kOneThread, kHandedOff };

    explicit FourDatagrams(Mode mode = kOneThread) : mode_(mode) {}
    ~FourDatagrams()
    {
        if (receiver_.joinable()) {
            __atomic_store_n(&stop_, 1, __ATOMIC_RELEASE);
            shutdown(ro_, SHUT_RDWR);
            receiver_.join();
        }
        if (wo_ >= 0)
            close(wo_);
        if (ro_ >= 0)
            close(ro_);
    }
    FourDatagrams(const FourDatagrams&) = delete;
    FourDatagrams& operator=(const FourDatagrams&) = delete;

    // Kicks the controller from the read socket, so that it learns where the
    // replies go, and starts its cyclic exchange with data kinds `kinds`, as
    // the library's start sequence does. False when the controller does not
    // come up.
    bool start(const mivosim::Controller& peer, uint16_t kinds)
    {
        wo_ = open_socket(peer.address(), peer.rtWoPort(), &wo_addr_);
        ro_ = open_socket(peer.address(), peer.rtRoPort(), &ro_addr_);
        if (wo_ < 0 || ro_ < 0)
            return false;
        char buf[2048];
        if (!put(ro_, ro_addr_, kZeros, sizeof kZeros) || recv(ro_, buf, sizeof buf, 0) < 22)
            return false;  // the kick's answer
        std::string body(40, '\0');
        body[0] = static_cast<char>(kinds & 0xFF);
        body[1] = static_cast<char>(kinds >> 8);
        if (!command(peer.rtFrame(1, 1, 1, body)))
            return false;
        if (!command(peer.rtFrame(1, 1, 3, std::string(40, '\0'))))
            return false;
        // Code 3 is followed by a first cyclic reply.
        const ssize_t n = recv(ro_, buf, sizeof buf, 0);
        if (n < 22 || type_of(buf) != 2 || !put(ro_, ro_addr_, kZeros, sizeof kZeros))
            return false;
        if (mode_ == kHandedOff) {
            if (fcntl(wo_, F_SETFL, fcntl(wo_, F_GETFL, 0) | O_NONBLOCK) != 0)
                return false;
            receiver_ = std::thread([this] { receive(); });
        }
        return true;
    }

    // One cycle with the request `req`, whose sequence number is `seq`; false
    // when a datagram does not come.
    bool cycle(const char* req, int len, uint16_t seq)
    {
        return mode_ == kOneThread ? one_thread(req, len, seq) : handed_off(req, len, seq);
    }

private:
    static constexpr char kZeros[10] = {};

    static uint16_t get16(const char* p)
    {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    static uint16_t type_of(const char* f) { return get16(f + 14); }
    static uint16_t seq_of(const char* f) { return get16(f + 16); }

    // A datagram socket for the controller's port, connected in the one-thread
    // mode, with a receive time-out so that a lost datagram ends the run
    // instead of hanging it.
    int open_socket(const std::string& address, int port, sockaddr_in* a) const
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        memset(a, 0, sizeof *a);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        timeval tmo = {2, 0};
        if (inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1 ||
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tmo, sizeof tmo) != 0 ||
            (mode_ == kOneThread && connect(fd, reinterpret_cast<sockaddr*>(a), sizeof *a) != 0)) {
            close(fd);
            return -1;
        }
        return fd;
    }

    bool put(int fd, const sockaddr_in& to, const char* data, size_t len) const
    {
        const ssize_t n =
            mode_ == kOneThread
                ? send(fd, data, len, 0)
                : sendto(fd, data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return n == static_cast<ssize_t>(len);
    }

    // A command frame, its acknowledge and its reply.
    bool command(const std::string& frame)
    {
        char buf[2048];
        return put(wo_, wo_addr_, frame.data(), frame.size()) &&
               recv(wo_, buf, sizeof buf, 0) > 0 && recv(ro_, buf, sizeof buf, 0) >= 22 &&
               type_of(buf) == 1 && put(ro_, ro_addr_, kZeros, sizeof kZeros);
    }

    bool one_thread(const char* req, int len, uint16_t seq)
    {
        char buf[2048];
        if (!put(wo_, wo_addr_, req, static_cast<size_t>(len)) ||
            recv(wo_, buf, sizeof buf, 0) <= 0)
            return false;
        for (;;) {
            const ssize_t n = recv(ro_, buf, sizeof buf, 0);
            if (n < 22 || !put(ro_, ro_addr_, kZeros, sizeof kZeros))
                return false;
            if (type_of(buf) == 2 && seq_of(buf) == seq)
                return true;
        }
    }

    bool handed_off(const char* req, int len, uint16_t seq)
    {
        return request(req, len) && wait_seq(seq, 2e6);
    }

public:
    // Handed off: the request and its acknowledge, as the library's send
    // call does them.
    bool request(const char* req, int len)
    {
        if (!put(wo_, wo_addr_, req, static_cast<size_t>(len)))
            return false;
        char ack[16];
        const double end = now_us() + 2e6;
        for (;;) {
            if (recv(wo_, ack, sizeof ack, MSG_DONTWAIT) >= 0)
                return true;
            if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || now_us() > end)
                return false;
            pollfd p = {wo_, POLLIN, 0};
            poll(&p, 1, 100);
        }
    }

    // Handed off: the sequence number of the last cyclic reply received.
    uint32_t last_seq() const { return __atomic_load_n(&seen_, __ATOMIC_ACQUIRE); }

    // Handed off: waits up to `deadline_us` for the reply with `seq`.
    bool wait_seq(uint16_t seq, double deadline_us) const
    {
        const double end = now_us() + deadline_us;
        while (last_seq() != seq) {
            if (now_us() > end)
                return false;
            sched_yield();  // the machine may be shared; let the receiving thread run
        }
        return true;
    }

private:
    // The receiving thread: a cyclic reply's number is published before its
    // acknowledge goes out, any other datagram is acknowledged at once.
    void receive()
    {
        char buf[2048];
        while (!__atomic_load_n(&stop_, __ATOMIC_ACQUIRE)) {
            pollfd p = {ro_, POLLIN, 0};
            const int ready = poll(&p, 1, 10);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready <= 0)
                continue;
            sockaddr_in from;
            socklen_t fl = sizeof from;
            memset(&from, 0, sizeof from);
            const ssize_t n = recvfrom(ro_, buf, sizeof buf, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fl);
            if (n < 0)
                continue;
            if (fl == 0)
                return;  // shut down
            if (n >= 22 && type_of(buf) == 2)
                __atomic_store_n(&seen_, seq_of(buf), __ATOMIC_RELEASE);
            sendto(ro_, kZeros, sizeof kZeros, 0, reinterpret_cast<sockaddr*>(&from), fl);
        }
    }

    Mode mode_;
    int wo_ = -1;
    int ro_ = -1;
    sockaddr_in wo_addr_ = {};
    sockaddr_in ro_addr_ = {};
    std::thread receiver_;
    int stop_ = 0;
    uint32_t seen_ = 0x10000;  // no sequence number
};

}  // namespace bench

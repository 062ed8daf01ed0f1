// The raw baseline of one real-time cycle: the four datagrams the library's
// cycle puts on the wire, over two plain sockets against a simulated
// controller of its own. The request goes to the controller's write-only port
// and its 10-byte acknowledge comes back there; the reply comes from the
// read-only port and 10 zero bytes go back to it, as the library's receive
// thread returns them. One thread does all four, blocking at each read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "sim.h"

namespace bench
{

class FourDatagrams
{
public:
    FourDatagrams() = default;
    ~FourDatagrams()
    {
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
        wo_ = connected(peer.address(), peer.rtWoPort());
        ro_ = connected(peer.address(), peer.rtRoPort());
        if (wo_ < 0 || ro_ < 0)
            return false;
        char buf[2048];
        if (send(ro_, kZeros, sizeof kZeros, 0) != sizeof kZeros ||
            recv(ro_, buf, sizeof buf, 0) < 22)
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
        return n >= 22 && type_of(buf) == 2 && ack();
    }

    // One cycle with the request `req`, whose sequence number is `seq`; false
    // when a datagram does not come.
    bool cycle(const char* req, int len, uint16_t seq)
    {
        char buf[2048];
        if (send(wo_, req, static_cast<size_t>(len), 0) != len ||
            recv(wo_, buf, sizeof buf, 0) <= 0)
            return false;
        for (;;) {
            const ssize_t n = recv(ro_, buf, sizeof buf, 0);
            if (n < 22 || !ack())
                return false;
            if (type_of(buf) == 2 && seq_of(buf) == seq)
                return true;
        }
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

    // A datagram socket connected to the controller's port, with a receive
    // time-out so that a lost datagram ends the run instead of
    // hanging it.
    static int connected(const std::string& address, int port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        timeval tmo = {2, 0};
        if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tmo, sizeof tmo) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    bool ack() { return send(ro_, kZeros, sizeof kZeros, 0) == sizeof kZeros; }

    // A command frame, its acknowledge and its reply.
    bool command(const std::string& frame)
    {
        char buf[2048];
        return send(wo_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size()) &&
               recv(wo_, buf, sizeof buf, 0) > 0 && recv(ro_, buf, sizeof buf, 0) >= 22 &&
               type_of(buf) == 1 && ack();
    }

    int wo_ = -1;
    int ro_ = -1;
};

}  // namespace bench

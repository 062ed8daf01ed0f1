// The socket layer against peers on loopback addresses: plain sockets stand
// in for the controller's ports, so each test sees the exact datagrams and
// stream bytes the layer sends and can send from foreign addresses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivosys.h"
#include "support/testutil.h"

namespace
{

sockaddr_in make_addr(const char* host, int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

int bound_socket(int type, const char* host, int port = 0)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a = make_addr(host, port);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << host;
    return fd;
}

int local_port(int fd)
{
    sockaddr_in a;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool readable(int fd, int tmo_msec)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, tmo_msec) == 1;
}

// A datagram port of the controller.
struct UdpPeer {
    explicit UdpPeer(const char* host, int p = 0)
        : fd(bound_socket(SOCK_DGRAM, host, p)), port(local_port(fd))
    {
    }
    ~UdpPeer() { close(fd); }
    // The next datagram within the deadline, its sender in `from`; empty on time-out.
    std::string recv(sockaddr_in* from = nullptr, int tmo_msec = 20000)
    {
        if (!readable(fd, tmo_msec))
            return std::string();
        char buf[2048];
        sockaddr_in f;
        socklen_t len = sizeof f;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (from)
            *from = f;
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    }
    void send(const sockaddr_in& to, const std::string& data)
    {
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd;
    int port;
};

struct TcpListener {
    explicit TcpListener(const char* host, int p = 0)
        : fd(bound_socket(SOCK_STREAM, host, p)), port(local_port(fd))
    {
        listen(fd, 4);
    }
    ~TcpListener() { close(fd); }
    int accept_one()
    {
        if (!readable(fd, 20000))
            return -1;
        return accept(fd, nullptr, nullptr);
    }
    int fd;
    int port;
};

// The lowest free descriptor: tells whether an operation left a socket open.
int lowest_free_fd()
{
    const int fd = dup(2);
    close(fd);
    return fd;
}

// The six ports of one controller on one loopback address, set into the
// controller's entries of the port arrays.
struct Controller {
    Controller(int c, const char* h)
        : cont(c), host(h), rw(h), ro(h), rtro(h), rtwo(h), sync(h), aux(h)
    {
        set_ports();
    }
    // The same port numbers as `like`, on another address.
    Controller(int c, const char* h, const Controller& like)
        : cont(c),
          host(h),
          rw(h, like.rw.port),
          ro(h, like.ro.port),
          rtro(h, like.rtro.port),
          rtwo(h, like.rtwo.port),
          sync(h, like.sync.port),
          aux(h, like.aux.port)
    {
        set_ports();
    }
    void set_ports()
    {
        YONAPI_RW_PORT[cont] = rw.port;
        YONAPI_RO_PORT[cont] = ro.port;
        RTAPI_RO_PORT[cont] = rtro.port;
        RTAPI_WO_PORT[cont] = rtwo.port;
        SYNC_PORT[cont] = sync.port;
        AUXAPI_PORT[cont] = aux.port;
    }
    // The library's socket for `peer`, learnt from a datagram it sends there.
    sockaddr_in library_addr(UdpPeer& peer)
    {
        EXPECT_EQ(yonapi_write(cont, "hello", 5, peer.port), 0);
        sockaddr_in from;
        EXPECT_EQ(peer.recv(&from), "hello");
        return from;
    }
    int cont;
    const char* host;
    UdpPeer rw, ro, rtro, rtwo, sync;
    TcpListener aux;
};

}  // namespace

TEST(SockLib, DefaultPortsAndFlags)
{
    const int want[][7] = {
        // aux, rw, ro, rtro, rtwo, telnet, sync
        {23, 9101, 9102, 9103, 9104, 23, 9108},
        {8100, 8101, 8102, 8103, 8104, 23, 8105},
    };
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        const int* w = want[c == 0 ? 0 : 1];
        EXPECT_EQ(AUXAPI_PORT[c], w[0]);
        EXPECT_EQ(YONAPI_RW_PORT[c], w[1]);
        EXPECT_EQ(YONAPI_RO_PORT[c], w[2]);
        EXPECT_EQ(RTAPI_RO_PORT[c], w[3]);
        EXPECT_EQ(RTAPI_WO_PORT[c], w[4]);
        EXPECT_EQ(TELNET_PORT[c], w[5]);
        EXPECT_EQ(SYNC_PORT[c], w[6]);
        EXPECT_EQ(RTAPI_RO_HANDSHAKE[c], -1);
        EXPECT_EQ(RTAPI_WO_HANDSHAKE[c], 0);
    }
    EXPECT_EQ(MultiplexOpenFlag, 0);
    rtapi_sethandshake(5, 7);
    EXPECT_EQ(RTAPI_RO_HANDSHAKE[5], 7);
    EXPECT_EQ(RTAPI_WO_HANDSHAKE[5], 7);
    rtapi_resethandshake(5);
    EXPECT_EQ(RTAPI_RO_HANDSHAKE[5], -1);
    EXPECT_EQ(RTAPI_WO_HANDSHAKE[5], 0);
    rtapi_sethandshake(16, 7);  // ignored
    rtapi_resethandshake(-1);
}

TEST(SockLib, ControllerNumberOutsideRangeIsRefused)
{
    char buf[16];
    int n;
    for (int c : {-1, 16}) {
        EXPECT_EQ(yonapi_open(c, "127.0.0.1", 8101), MIVO_E_BADARGS);
        EXPECT_EQ(yonapi_close(c, 8101), MIVO_E_BADARGS);
        EXPECT_EQ(yonapi_read(c, buf, 16, 8101), MIVO_E_BADARGS);
        EXPECT_EQ(yonapi_peek(c, buf, 16, 8101), MIVO_E_BADARGS);
        EXPECT_EQ(yonapi_write(c, buf, 16, 8101), MIVO_E_BADARGS);
        EXPECT_EQ(yonapi_write_and_read(c, buf, 1, buf, 16, 8105, &n), MIVO_E_BADARGS);
        EXPECT_EQ(auxapi_open(c, "127.0.0.1", 8100), MIVO_E_BADARGS);
        EXPECT_EQ(auxapi_close(c, 8100), MIVO_E_BADARGS);
        EXPECT_EQ(auxapi_read(c, buf, 16, 8100, 0), MIVO_E_BADARGS);
        EXPECT_EQ(auxapi_write(c, buf, 16, 8100), MIVO_E_BADARGS);
        EXPECT_EQ(auxapi_telnet_negotiation(c, 23), MIVO_E_BADARGS);
        EXPECT_EQ(allapi_open(c, "127.0.0.1"), MIVO_E_BADARGS);
        EXPECT_EQ(allapi_close(c), MIVO_E_BADARGS);
        EXPECT_EQ(set_blocking(c, 8103), MIVO_E_BADARGS);
    }
}

TEST(SockLib, DatagramOpenChecksPortAndHostWithoutLeaking)
{
    const int before = lowest_free_fd();
    EXPECT_EQ(yonapi_open(3, "127.0.0.1", 8100), MIVO_E_BADPORT);  // the terminal port
    EXPECT_EQ(yonapi_open(3, "no.such.host.invalid", 8102), MIVO_E_HOSTNAME);
    EXPECT_EQ(allapi_open(3, nullptr), MIVO_E_HOSTNAME);  // no stored host name
    EXPECT_EQ(lowest_free_fd(), before);
    EXPECT_TRUE(dll_SockCtrl.is_empty(3));
}

TEST(SockLib, StandaloneCommandSocketClaimsTheRowAlone)
{
    UdpPeer ro("127.0.0.4");
    YONAPI_RO_PORT[4] = ro.port;
    ASSERT_EQ(yonapi_open(4, "127.0.0.4", ro.port), 4);
    EXPECT_EQ(yonapi_open(4, "127.0.0.4", ro.port), MIVO_E_ALREADY_OPEN);
    EXPECT_GE(dll_SockCtrl.get_sd(4, IDX_YONRO), 0);

    EXPECT_EQ(yonapi_write(4, "abc", 3, ro.port), 0);
    EXPECT_EQ(ro.recv(), "abc");
    // The other roles of the row hold nothing.
    char buf[8];
    EXPECT_EQ(yonapi_write(4, "abc", 3, YONAPI_RW_PORT[4]), MIVO_E_INTERNAL);
    EXPECT_EQ(yonapi_read(4, buf, 8, SYNC_PORT[4]), MIVO_E_SOCKET);

    EXPECT_EQ(yonapi_close(4, ro.port), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(4));
    EXPECT_EQ(yonapi_close(4, ro.port), MIVO_E_SOCKET);
}

TEST(SockLib, SocketSetOpensOnceAndClosesBackToFree)
{
    Controller c(2, "127.0.0.2");
    const int before = lowest_free_fd();
    ASSERT_EQ(allapi_open(2, "127.0.0.2"), 2);
    const int term = c.aux.accept_one();
    ASSERT_GE(term, 0);
    const int after_open = lowest_free_fd();

    EXPECT_EQ(allapi_open(2, "127.0.0.2"), MIVO_E_ALREADY_OPEN);
    const int stray = c.aux.accept_one();  // the refused set connected before it was refused
    ASSERT_GE(stray, 0);
    char b;
    EXPECT_TRUE(readable(stray, 20000));
    EXPECT_EQ(recv(stray, &b, 1, 0), 0);  // ... and was closed again
    close(stray);
    EXPECT_EQ(lowest_free_fd(), after_open);

    EXPECT_EQ(allapi_close(2), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(2));
    EXPECT_EQ(lowest_free_fd(), before);
    EXPECT_TRUE(readable(term, 20000));
    EXPECT_EQ(recv(term, &b, 1, 0), 0);
    close(term);
    EXPECT_EQ(allapi_close(2), MIVO_E_SOCKET);
}

TEST(SockLib, SocketSetWithoutTerminalClosesTheFirstTwo)
{
    Controller c(5, "127.0.0.5");
    close(c.aux.fd);  // nothing listens on the terminal port any more
    c.aux.fd = socket(AF_INET, SOCK_STREAM, 0);
    const int before = lowest_free_fd();
    EXPECT_EQ(allapi_open(5, "127.0.0.5"), MIVO_E_SOCKET);
    EXPECT_EQ(lowest_free_fd(), before);
    EXPECT_TRUE(dll_SockCtrl.is_empty(5));
}

TEST(SockLib, MultiplexFlagKeepsARefusedSetOpen)
{
    Controller c(6, "127.0.0.6");
    ASSERT_EQ(allapi_open(6, "127.0.0.6"), 6);
    MultiplexOpenFlag = 1;
    const int before = lowest_free_fd();
    EXPECT_EQ(allapi_open(6, "127.0.0.6"), MIVO_E_ALREADY_OPEN);
    EXPECT_GT(lowest_free_fd(), before);
}

// Controllers 2 and 3 share port numbers on their own addresses: each call
// reaches its own controller's socket, also once the other is closed.
TEST(SockLib, SharedPortNumbersStayInTheCallersRow)
{
    Controller c3(3, "127.0.0.3");
    Controller c2(2, "127.0.0.2", c3);
    ASSERT_EQ(allapi_open(3, "127.0.0.3"), 3);
    ASSERT_EQ(allapi_open(2, "127.0.0.2"), 2);
    EXPECT_EQ(yonapi_write(2, "to2", 3, c2.ro.port), 0);
    EXPECT_EQ(c2.ro.recv(), "to2");
    EXPECT_EQ(yonapi_write(3, "to3", 3, c3.ro.port), 0);
    EXPECT_EQ(c3.ro.recv(), "to3");
    EXPECT_EQ(c2.ro.recv(nullptr, 0), "");

    EXPECT_EQ(allapi_close(2), 0);
    char buf[8];
    EXPECT_EQ(yonapi_read(2, buf, 8, c3.rw.port), MIVO_E_SOCKET);
    EXPECT_EQ(yonapi_write(2, "x", 1, c3.rw.port), MIVO_E_INTERNAL);
    EXPECT_EQ(yonapi_write(3, "still", 5, c3.rw.port), 0);
    EXPECT_EQ(c3.rw.recv(), "still");
    EXPECT_EQ(allapi_close(3), 0);
}

TEST(SockLib, DatagramsFromOtherAddressesAreDropped)
{
    Controller c(7, "127.0.0.7");
    ASSERT_EQ(allapi_open(7, "127.0.0.7"), 7);
    const sockaddr_in lib = c.library_addr(c.ro);
    UdpPeer stranger("127.0.0.8");
    stranger.send(lib, "foreign");
    c.ro.send(lib, "mine");
    // Wait until both are queued, then read: only the controller's arrives.
    char buf[64] = {};
    ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(7, buf, 63, c.ro.port) > 0; }));
    EXPECT_STREQ(buf, "mine");
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(yonapi_read(7, buf, 63, c.ro.port), 4);
    EXPECT_STREQ(buf, "mine");
    EXPECT_EQ(yonapi_read(7, buf, 63, c.ro.port), MIVO_E_UDP_RECV);
    EXPECT_EQ(yonapi_peek(7, buf, 63, c.ro.port), 0);

    // The controller's address with another source port is its own.
    UdpPeer other_port("127.0.0.7");
    other_port.send(lib, "ok");
    ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(7, buf, 63, c.ro.port) > 0; }));
    EXPECT_EQ(yonapi_read(7, buf, 63, c.ro.port), 2);
}

// Acknowledges follow the flags of the row that owns the socket and go only
// to the controller.
TEST(SockLib, ReadOnRealTimePortAcknowledgesPerController)
{
    Controller c1(1, "127.0.0.11");
    Controller c2(2, "127.0.0.12", c1);
    RTAPI_RO_HANDSHAKE[1] = 0;
    RTAPI_RO_HANDSHAKE[2] = -1;
    ASSERT_EQ(allapi_open(1, "127.0.0.11"), 1);
    ASSERT_EQ(allapi_open(2, "127.0.0.12"), 2);

    char buf[64];
    for (Controller* c : {&c1, &c2}) {
        const sockaddr_in lib = c->library_addr(c->rtro);
        UdpPeer stranger("127.0.0.9");
        stranger.send(lib, "foreign");
        c->rtro.send(lib, "frame");
        ASSERT_TRUE(
            mivotest::wait_until([&] { return yonapi_peek(c->cont, buf, 63, c->rtro.port) > 0; }));
        EXPECT_EQ(yonapi_read(c->cont, buf, 63, c->rtro.port), 5);
        EXPECT_EQ(stranger.recv(nullptr, 0), "");
        if (c->cont == 2)
            EXPECT_EQ(c->rtro.recv(), std::string(10, '\0'));
        else
            EXPECT_EQ(c->rtro.recv(nullptr, 200), "");
    }
}

TEST(SockLib, WriteAwaitsTheAcknowledgeForABoundedTime)
{
    Controller c(8, "127.0.0.13");
    ASSERT_EQ(allapi_open(8, "127.0.0.13"), 8);
    RTAPI_WO_HANDSHAKE[8] = -1;
    // Acknowledged: the write returns once the controller answers.
    std::thread ack([&] {
        sockaddr_in from;
        EXPECT_EQ(c.rtwo.recv(&from), "cmd");
        c.rtwo.send(from, std::string(10, '\0'));
    });
    EXPECT_EQ(yonapi_write(8, "cmd", 3, c.rtwo.port), 0);
    ack.join();
    // Never acknowledged: the write still ends, with success.
    EXPECT_EQ(yonapi_write(8, "cmd", 3, c.rtwo.port), 0);
    EXPECT_EQ(c.rtwo.recv(), "cmd");
}

TEST(SockLib, SynchronousExchange)
{
    Controller c(9, "127.0.0.14");
    ASSERT_EQ(allapi_open(9, "127.0.0.14"), 9);
    char rec[64];
    int count = 99;

    // A count of 0: no second datagram is read.
    std::thread peer([&] {
        sockaddr_in from;
        EXPECT_EQ(c.sync.recv(&from), "q0");
        int zero = 0;
        c.sync.send(from, std::string(reinterpret_cast<char*>(&zero), 4));
        int three = 3;
        EXPECT_EQ(c.sync.recv(&from), "q3");
        c.sync.send(from, std::string(reinterpret_cast<char*>(&three), 4));
        c.sync.send(from, "RECORDS");
    });
    EXPECT_EQ(yonapi_write_and_read(9, "q0", 2, rec, 64, c.sync.port, &count), 0);
    EXPECT_EQ(count, 0);
    memset(rec, 0, sizeof rec);
    EXPECT_EQ(yonapi_write_and_read(9, "q3", 2, rec, 64, c.sync.port, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(rec, "RECORDS");
    peer.join();

    // No answer: the receive fails after a bounded wait.
    EXPECT_EQ(yonapi_write_and_read(9, "q", 1, rec, 64, c.sync.port, &count), MIVO_E_RECV);
    EXPECT_EQ(count, -1);
    // On another port it is a plain write.
    count = 5;
    EXPECT_EQ(yonapi_write_and_read(9, "w", 1, rec, 64, c.ro.port, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(c.ro.recv(), "w");
}

TEST(SockLib, TerminalReadWaitsUpToItsTimeout)
{
    TcpListener aux("127.0.0.15");
    AUXAPI_PORT[10] = aux.port;
    ASSERT_EQ(auxapi_open(10, "127.0.0.15", aux.port), 10);
    const int peer = aux.accept_one();
    ASSERT_GE(peer, 0);
    char buf[16];
    EXPECT_EQ(auxapi_read(10, buf, 16, aux.port, 0), 0);
    EXPECT_EQ(auxapi_read(10, buf, 16, aux.port, -1), 0);
    ASSERT_EQ(send(peer, "login: ", 7, 0), 7);
    EXPECT_EQ(auxapi_read(10, buf, 16, aux.port, 20000), 7);
    EXPECT_EQ(auxapi_write(10, "as\n", 3, aux.port), 0);
    EXPECT_TRUE(readable(peer, 20000));
    EXPECT_EQ(recv(peer, buf, 16, 0), 3);
    close(peer);
    EXPECT_EQ(auxapi_read(10, buf, 16, aux.port, 20000), MIVO_E_RECV);
    EXPECT_EQ(auxapi_close(10, aux.port), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(10));
}

// A large write that the peer takes slowly arrives whole.
TEST(SockLib, TerminalWriteCompletesAPartialSend)
{
    TcpListener aux("127.0.0.15");
    AUXAPI_PORT[11] = aux.port;
    ASSERT_EQ(auxapi_open(11, "127.0.0.15", aux.port), 11);
    const int peer = aux.accept_one();
    ASSERT_GE(peer, 0);
    const std::string big(4 << 20, 'x');
    size_t got = 0;
    std::thread reader([&] {
        char buf[65536];
        while (got < big.size() && readable(peer, 20000)) {
            const ssize_t n = recv(peer, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    });
    dll_AuxApiTmoMsec[11] = 20000;
    EXPECT_EQ(auxapi_write(11, big.data(), static_cast<int>(big.size()), aux.port), 0);
    reader.join();
    EXPECT_EQ(got, big.size());
    close(peer);

    // A peer that takes nothing: the write gives up within the time-out.
    dll_AuxApiTmoMsec[11] = 100;
    EXPECT_EQ(auxapi_write(11, big.data(), static_cast<int>(big.size()), aux.port), MIVO_E_SEND);
}

TEST(SockLib, PassThroughConnectionNeedsAClaimedRow)
{
    TcpListener aux("127.0.0.15");
    TcpListener telnet("127.0.0.15");
    AUXAPI_PORT[12] = aux.port;
    TELNET_PORT[12] = telnet.port;
    EXPECT_EQ(auxapi_open(12, "127.0.0.15", telnet.port), MIVO_E_SOCKET);
    close(telnet.accept_one());  // connected, then closed again by the refusal
    ASSERT_EQ(auxapi_open(12, "127.0.0.15", aux.port), 12);
    ASSERT_EQ(auxapi_open(12, "127.0.0.15", telnet.port), 12);
    const int t = telnet.accept_one();
    ASSERT_GE(t, 0);
    ASSERT_EQ(send(t, "x", 1, 0), 1);
    char buf[4];
    EXPECT_EQ(auxapi_read(12, buf, 4, telnet.port, 20000), 1);
    EXPECT_EQ(auxapi_close(12, telnet.port), 0);
    EXPECT_FALSE(dll_SockCtrl.is_empty(12));
    EXPECT_EQ(auxapi_read(12, buf, 4, telnet.port, 0), MIVO_E_SOCKET);
    EXPECT_EQ(auxapi_close(12, aux.port), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(12));
    close(t);
}

TEST(SockLib, TelnetNegotiation)
{
    TcpListener aux("127.0.0.15");
    TcpListener telnet("127.0.0.15");
    AUXAPI_PORT[13] = aux.port;
    dll_AuxApiTmoMsec[13] = 20000;
    ASSERT_EQ(auxapi_open(13, "127.0.0.15", aux.port), 13);

    struct Case {
        std::string sent;  // by the controller
        bool close_after;
        int want;
    } cases[] = {
        // WILL ECHO, noise, then DO TERMINAL-TYPE split over two sends.
        {std::string("\xFF\xFB\x01"
                     "ab\xFF\xFD",
                     7),
         false, 0},
        {std::string("\xFF\xFD\x01", 3), true, MIVO_E_RECV},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(auxapi_open(13, "127.0.0.15", telnet.port), 13);
        const int t = telnet.accept_one();
        ASSERT_GE(t, 0);
        ASSERT_EQ(send(t, c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
        std::thread rest([&] {
            if (c.close_after)
                shutdown(t, SHUT_WR);
            else
                send(t, "\x18", 1, 0);
        });
        EXPECT_EQ(auxapi_telnet_negotiation(13, telnet.port), c.want);
        rest.join();
        if (c.want == 0) {
            char buf[8];
            EXPECT_TRUE(readable(t, 20000));
            EXPECT_EQ(recv(t, buf, sizeof buf, 0), 4);
            EXPECT_EQ(memcmp(buf, "\xFF\xFA\x18\xF0", 4), 0);
        }
        EXPECT_EQ(auxapi_close(13, telnet.port), 0);
        close(t);
    }

    // A controller that says nothing: the negotiation gives up.
    dll_AuxApiTmoMsec[13] = 50;
    ASSERT_EQ(auxapi_open(13, "127.0.0.15", telnet.port), 13);
    const int t = telnet.accept_one();
    EXPECT_EQ(auxapi_telnet_negotiation(13, telnet.port), MIVO_E_RECV);
    close(t);
}

TEST(SockLib, DescriptorZeroIsAUsableSocket)
{
    UdpPeer ro("127.0.0.3");
    YONAPI_RO_PORT[14] = ro.port;
    close(0);
    ASSERT_EQ(yonapi_open(14, "127.0.0.3", ro.port), 14);
    ASSERT_EQ(dll_SockCtrl.get_sd(14, IDX_YONRO), 0);
    EXPECT_EQ(yonapi_write(14, "zero", 4, ro.port), 0);
    sockaddr_in from;
    EXPECT_EQ(ro.recv(&from), "zero");
    ro.send(from, "back");
    char buf[8] = {};
    ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(14, buf, 7, ro.port) > 0; }));
    EXPECT_EQ(yonapi_read(14, buf, 7, ro.port), 4);
    EXPECT_EQ(yonapi_close(14, ro.port), 0);
}

TEST(SockLib, BlockingModeIsSwitchedByPort)
{
    Controller c(15, "127.0.0.16");
    ASSERT_EQ(allapi_open(15, "127.0.0.16"), 15);
    EXPECT_EQ(set_blocking(15, c.rtro.port), 0);
    EXPECT_EQ(set_blocking(15, 1), MIVO_E_SOCKET);
    const int sd = dll_SockCtrl.get_sd(15, IDX_RTRO);
    EXPECT_EQ(fcntl(sd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(dll_SockCtrl.get_sd(15, IDX_YONRO), F_GETFL) & O_NONBLOCK, 0);
}

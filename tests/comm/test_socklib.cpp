// The socket layer against the simulated controller on loopback addresses.
// A few cases need a peer the simulator does not play (nothing listening, a
// stream peer that reads nothing or closes mid-negotiation, exact timing of
// stream bytes); there a plain loopback socket is the peer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivosys.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

using mivosim::Channel;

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

// A simulated controller whose ports are controller c's.
struct SimCtl {
    // mustStart false: a failed start is only noted in `started`.
    SimCtl(int c, const std::string& address, mivosim::Ports ports = {}, bool mustStart = true)
        : cont(c), sim(address, ports)
    {
        std::string why;
        started = sim.start(&why);
        if (mustStart) {
            EXPECT_TRUE(started) << why;
        }
        mivotest::point_ports(c, sim);
    }
    const char* host() const { return sim.address().c_str(); }
    int cont;
    mivosim::Controller sim;
    bool started = false;
};

// Two controllers on their own addresses with the same port numbers. Another
// test may hold one of the numbers on the second address: then both take
// fresh ones.
struct SimPair {
    SimPair(int a, const char* address_a, int b, const char* address_b)
    {
        for (int tries = 0; tries < 20 && !(second && second->started); ++tries) {
            second.reset();
            first = std::make_unique<SimCtl>(a, address_a);
            second = std::make_unique<SimCtl>(b, address_b, first->sim.ports(), false);
        }
    }
    std::unique_ptr<SimCtl> first;
    std::unique_ptr<SimCtl> second;
};

}  // namespace

TEST(SockLib, PortsAndAcknowledgeFlagsHaveTheirDefaultsAtLoad)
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
    const int before = mivotest::open_descriptors();
    EXPECT_EQ(yonapi_open(3, "127.0.0.1", 8100), MIVO_E_BADPORT);  // the terminal port
    EXPECT_EQ(yonapi_open(3, "no.such.host.invalid", 8102), MIVO_E_HOSTNAME);
    EXPECT_EQ(allapi_open(3, nullptr), MIVO_E_HOSTNAME);  // no stored host name
    EXPECT_EQ(mivotest::open_descriptors(), before);
    EXPECT_TRUE(dll_SockCtrl.is_empty(3));
}

TEST(SockLib, StandaloneCommandSocketClaimsTheRowAlone)
{
    SimCtl c(4, "127.0.0.4");
    ASSERT_EQ(yonapi_open(4, c.host(), YONAPI_RO_PORT[4]), 4);
    EXPECT_EQ(yonapi_open(4, c.host(), YONAPI_RO_PORT[4]), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(yonapi_open(4, c.host(), YONAPI_RW_PORT[4]), MIVO_E_ALREADY_OPEN);
    EXPECT_GE(dll_SockCtrl.get_sd(4, IDX_YONRO), 0);

    EXPECT_EQ(yonapi_write(4, "abc", 3, YONAPI_RO_PORT[4]), 0);
    ASSERT_TRUE(c.sim.waitForCount(Channel::CmdRo, 1));
    EXPECT_EQ(c.sim.records(Channel::CmdRo)[0].bytes, "abc");
    // The other roles of the row hold nothing.
    char buf[8];
    EXPECT_EQ(yonapi_write(4, "abc", 3, YONAPI_RW_PORT[4]), MIVO_E_INTERNAL);
    EXPECT_EQ(yonapi_read(4, buf, 8, SYNC_PORT[4]), MIVO_E_SOCKET);

    EXPECT_EQ(yonapi_close(4, YONAPI_RO_PORT[4]), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(4));
    EXPECT_EQ(yonapi_close(4, YONAPI_RO_PORT[4]), MIVO_E_SOCKET);
}

TEST(SockLib, SocketSetOpensOnceAndClosesBackToFree)
{
    SimCtl c(2, "127.0.0.2");
    const int before = mivotest::open_descriptors();
    ASSERT_EQ(allapi_open(2, c.host()), 2);
    ASSERT_TRUE(mivotest::wait_until([&] { return c.sim.termSessions() == 1; }));
    const int after_open = mivotest::open_descriptors();

    // The refused set connected its terminal before it was refused, and
    // closed everything again. (The simulator runs in this process: its
    // descriptors are counted once its sessions have ended.)
    EXPECT_EQ(allapi_open(2, c.host()), MIVO_E_ALREADY_OPEN);
    EXPECT_TRUE(c.sim.waitForTermSessionsEnded(1));
    EXPECT_EQ(c.sim.termSessions(), 2);
    EXPECT_TRUE(mivotest::wait_until([&] { return mivotest::open_descriptors() <= after_open; }));

    EXPECT_EQ(allapi_close(2), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(2));
    EXPECT_TRUE(c.sim.waitForTermSessionsEnded(2));
    EXPECT_TRUE(mivotest::wait_until([&] { return mivotest::open_descriptors() <= before; }));
    EXPECT_EQ(allapi_close(2), MIVO_E_SOCKET);
}

TEST(SockLib, SocketSetWithoutTerminalClosesTheFirstTwo)
{
    SimCtl c(5, "127.0.0.5");
    // A port that is bound but where nothing listens: the connect is refused.
    const int idle = bound_socket(SOCK_STREAM, "127.0.0.5");
    AUXAPI_PORT[5] = local_port(idle);
    const int before = mivotest::open_descriptors();
    EXPECT_EQ(allapi_open(5, c.host()), MIVO_E_SOCKET);
    EXPECT_EQ(mivotest::open_descriptors(), before);
    EXPECT_TRUE(dll_SockCtrl.is_empty(5));
    close(idle);
}

TEST(SockLib, MultiplexFlagKeepsARefusedSetOpen)
{
    SimCtl c(6, "127.0.0.6");
    ASSERT_EQ(allapi_open(6, c.host()), 6);
    MultiplexOpenFlag = 1;
    const int before = mivotest::open_descriptors();
    EXPECT_EQ(allapi_open(6, c.host()), MIVO_E_ALREADY_OPEN);
    EXPECT_GT(mivotest::open_descriptors(), before);
}

// Controllers 2 and 3 share port numbers on their own addresses: each call
// reaches its own controller's socket, also once the other is closed.
TEST(SockLib, SharedPortNumbersStayInTheCallersRow)
{
    SimPair pair(3, "127.0.0.3", 2, "127.0.0.2");
    ASSERT_TRUE(pair.second->started);
    SimCtl& c3 = *pair.first;
    SimCtl& c2 = *pair.second;
    ASSERT_EQ(YONAPI_RO_PORT[2], YONAPI_RO_PORT[3]);
    ASSERT_EQ(allapi_open(3, c3.host()), 3);
    ASSERT_EQ(allapi_open(2, c2.host()), 2);
    EXPECT_EQ(yonapi_write(2, "to2", 3, YONAPI_RO_PORT[2]), 0);
    EXPECT_EQ(yonapi_write(3, "to3", 3, YONAPI_RO_PORT[3]), 0);
    ASSERT_TRUE(c2.sim.waitForCount(Channel::CmdRo, 1));
    ASSERT_TRUE(c3.sim.waitForCount(Channel::CmdRo, 1));
    EXPECT_EQ(c2.sim.records(Channel::CmdRo)[0].bytes, "to2");
    EXPECT_EQ(c3.sim.records(Channel::CmdRo)[0].bytes, "to3");

    EXPECT_EQ(allapi_close(2), 0);
    char buf[8];
    EXPECT_EQ(yonapi_read(2, buf, 8, YONAPI_RW_PORT[3]), MIVO_E_SOCKET);
    EXPECT_EQ(yonapi_write(2, "x", 1, YONAPI_RW_PORT[3]), MIVO_E_INTERNAL);
    EXPECT_EQ(yonapi_write(3, "still", 5, YONAPI_RW_PORT[3]), 0);
    ASSERT_TRUE(c3.sim.waitForCount(Channel::CmdRw, 1));
    EXPECT_EQ(c3.sim.records(Channel::CmdRw)[0].bytes, "still");
    EXPECT_EQ(allapi_close(3), 0);
}

TEST(SockLib, DatagramsFromOtherAddressesAreDropped)
{
    SimCtl c(7, "127.0.0.7");
    ASSERT_EQ(allapi_open(7, c.host()), 7);
    const int port = YONAPI_RO_PORT[7];
    ASSERT_EQ(yonapi_write(7, "hello", 5, port), 0);  // the simulator learns the library's socket
    ASSERT_TRUE(c.sim.waitForCount(Channel::CmdRo, 1));
    mivosim::SendFrom stranger;
    stranger.address = "127.0.0.8";
    ASSERT_TRUE(
        c.sim.sendRaw(Channel::CmdRo, "foreign", *c.sim.lastPeer(Channel::CmdRo), stranger));
    ASSERT_TRUE(c.sim.sendRaw(Channel::CmdRo, "mine"));
    char buf[64] = {};
    ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(7, buf, 63, port) > 0; }));
    EXPECT_STREQ(buf, "mine");
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(yonapi_read(7, buf, 63, port), 4);
    EXPECT_STREQ(buf, "mine");
    EXPECT_EQ(yonapi_read(7, buf, 63, port), MIVO_E_UDP_RECV);
    EXPECT_EQ(yonapi_peek(7, buf, 63, port), 0);

    // The controller's address with another source port is the controller.
    mivosim::SendFrom other_port;
    other_port.otherPort = true;
    ASSERT_TRUE(c.sim.sendRaw(Channel::CmdRo, "ok", *c.sim.lastPeer(Channel::CmdRo), other_port));
    ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(7, buf, 63, port) > 0; }));
    EXPECT_EQ(yonapi_read(7, buf, 63, port), 2);
}

// Acknowledges follow the flags of the row that owns the socket, even where
// two controllers use the same port numbers, and go only to the controller.
TEST(SockLib, ReadOnRealTimePortAcknowledgesPerController)
{
    SimPair pair(1, "127.0.0.11", 2, "127.0.0.12");
    ASSERT_TRUE(pair.second->started);
    SimCtl& c1 = *pair.first;
    SimCtl& c2 = *pair.second;
    RTAPI_RO_HANDSHAKE[1] = 0;
    RTAPI_RO_HANDSHAKE[2] = -1;
    ASSERT_EQ(allapi_open(1, c1.host()), 1);
    ASSERT_EQ(allapi_open(2, c2.host()), 2);

    const std::string kick(10, '\0');
    for (SimCtl* c : {&c1, &c2}) {
        const int port = RTAPI_RO_PORT[c->cont];
        // The kick makes the controller send a reply frame to the library.
        ASSERT_EQ(yonapi_write(c->cont, kick.data(), 10, port), 0);
        ASSERT_TRUE(c->sim.waitForSent(Channel::RtRo, 1));
        char buf[128];
        ASSERT_TRUE(mivotest::wait_until([&] { return yonapi_peek(c->cont, buf, 128, port) > 0; }));
        EXPECT_GT(yonapi_read(c->cont, buf, sizeof buf, port), 0);
        // A marker sent after the read arrives after any acknowledge.
        ASSERT_EQ(yonapi_write(c->cont, "marker", 6, port), 0);
        ASSERT_TRUE(mivotest::wait_until([&] {
            const auto recs = c->sim.records(Channel::RtRo);
            return !recs.empty() && recs.back().bytes == "marker";
        }));
        EXPECT_EQ(c->sim.rtZeroDatagrams(), c->cont == 2 ? 2u : 1u) << c->cont;
    }
}

TEST(SockLib, WriteAwaitsTheAcknowledgeForABoundedTime)
{
    SimCtl c(8, "127.0.0.13");
    ASSERT_EQ(allapi_open(8, c.host()), 8);
    RTAPI_WO_HANDSHAKE[8] = -1;
    const int port = RTAPI_WO_PORT[8];
    char buf[16];
    // Acknowledged: the write takes the acknowledge off the socket.
    EXPECT_EQ(yonapi_write(8, "cmd", 3, port), 0);
    ASSERT_TRUE(c.sim.waitForSent(Channel::RtWo, 1));
    EXPECT_EQ(yonapi_read(8, buf, sizeof buf, port), MIVO_E_UDP_RECV);
    // Never acknowledged: the write still ends, with success.
    c.sim.setRtAck(false);
    EXPECT_EQ(yonapi_write(8, "cmd", 3, port), 0);
    EXPECT_TRUE(c.sim.waitForCount(Channel::RtWo, 2));
}

TEST(SockLib, SyncExchangeReturnsTheCountThenTheRecords)
{
    SimCtl c(9, "127.0.0.14");
    ASSERT_EQ(allapi_open(9, c.host()), 9);
    const int port = SYNC_PORT[9];
    c.sim.setSyncRecords(mivosim::Controller::SyncKind::Motion, 1, {"AAAA", "BBBB", "CCCC"});
    char rec[64];
    int count = 99;

    memset(rec, 0, sizeof rec);
    const char q3[] = "SYNC_START 1 3";
    EXPECT_EQ(yonapi_write_and_read(9, q3, sizeof q3 - 1, rec, 64, port, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(rec, "AAAABBBBCCCC");

    // A count of 0: no second datagram is read.
    const char q0[] = "SYNC_START 2 3";
    EXPECT_EQ(yonapi_write_and_read(9, q0, sizeof q0 - 1, rec, 64, port, &count), 0);
    EXPECT_EQ(count, 0);

    // No answer: the receive fails after a bounded wait.
    c.sim.setSyncSilent(true);
    EXPECT_EQ(yonapi_write_and_read(9, q3, sizeof q3 - 1, rec, 64, port, &count), MIVO_E_RECV);
    EXPECT_EQ(count, -1);
    // On another port it is a plain write.
    count = 5;
    EXPECT_EQ(yonapi_write_and_read(9, "w", 1, rec, 64, YONAPI_RO_PORT[9], &count), 0);
    EXPECT_EQ(count, 5);
    ASSERT_TRUE(c.sim.waitForCount(Channel::CmdRo, 1));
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
    SimCtl c(12, "127.0.0.15");
    EXPECT_EQ(auxapi_open(12, c.host(), TELNET_PORT[12]), MIVO_E_SOCKET);
    ASSERT_EQ(auxapi_open(12, c.host(), AUXAPI_PORT[12]), 12);
    ASSERT_EQ(auxapi_open(12, c.host(), TELNET_PORT[12]), 12);
    char buf[8];
    EXPECT_EQ(auxapi_read(12, buf, 3, TELNET_PORT[12], 20000), 3);  // the telnet opening
    EXPECT_EQ(memcmp(buf, "\xFF\xFD\x18", 3), 0);
    EXPECT_EQ(auxapi_close(12, TELNET_PORT[12]), 0);
    EXPECT_FALSE(dll_SockCtrl.is_empty(12));
    EXPECT_EQ(auxapi_read(12, buf, 4, TELNET_PORT[12], 0), MIVO_E_SOCKET);
    EXPECT_EQ(auxapi_read(12, buf, 7, AUXAPI_PORT[12], 20000), 7);
    EXPECT_EQ(memcmp(buf, "login: ", 7), 0);
    EXPECT_EQ(auxapi_close(12, AUXAPI_PORT[12]), 0);
    EXPECT_TRUE(dll_SockCtrl.is_empty(12));
}

TEST(SockLib, TelnetNegotiationAnswersTheTerminalTypeOnce)
{
    SimCtl c(13, "127.0.0.15");
    dll_AuxApiTmoMsec[13] = 20000;
    ASSERT_EQ(auxapi_open(13, c.host(), AUXAPI_PORT[13]), 13);

    // WILL ECHO, noise and another DO before DO TERMINAL-TYPE: answered once.
    mivosim::TermConfig cfg;
    cfg.opening = std::string(
        "\xFF\xFB\x01"
        "ab\xFF\xFD\x01\xFF\xFD\x18",
        11);
    c.sim.setTermConfig(cfg, Channel::Telnet);
    ASSERT_EQ(auxapi_open(13, c.host(), TELNET_PORT[13]), 13);
    EXPECT_EQ(auxapi_telnet_negotiation(13, TELNET_PORT[13]), 0);
    EXPECT_TRUE(mivotest::wait_until([&] { return c.sim.termInput(Channel::Telnet).size() >= 4; }));
    EXPECT_EQ(c.sim.termInput(Channel::Telnet), "\xFF\xFA\x18\xF0");
    char buf[16];
    EXPECT_EQ(auxapi_read(13, buf, 7, TELNET_PORT[13], 20000), 7);  // the login follows
    EXPECT_EQ(memcmp(buf, "login: ", 7), 0);
    EXPECT_EQ(auxapi_close(13, TELNET_PORT[13]), 0);

    // A controller that never asks: the negotiation gives up.
    cfg.opening = "";
    cfg.expectTerminalType = false;
    cfg.loginDelayMs = 60000;
    c.sim.setTermConfig(cfg, Channel::Telnet);
    dll_AuxApiTmoMsec[13] = 50;
    ASSERT_EQ(auxapi_open(13, c.host(), TELNET_PORT[13]), 13);
    EXPECT_EQ(auxapi_telnet_negotiation(13, TELNET_PORT[13]), MIVO_E_RECV);
    EXPECT_EQ(auxapi_close(13, TELNET_PORT[13]), 0);
}

// A peer that hangs up before it asks for the terminal type.
TEST(SockLib, TelnetNegotiationEndsWhenThePeerCloses)
{
    TcpListener aux("127.0.0.15");
    TcpListener telnet("127.0.0.15");
    AUXAPI_PORT[13] = aux.port;
    TELNET_PORT[13] = telnet.port;
    dll_AuxApiTmoMsec[13] = 20000;
    ASSERT_EQ(auxapi_open(13, "127.0.0.15", aux.port), 13);
    ASSERT_EQ(auxapi_open(13, "127.0.0.15", telnet.port), 13);
    const int t = telnet.accept_one();
    ASSERT_GE(t, 0);
    ASSERT_EQ(send(t, "\xFF\xFD\x01", 3, 0), 3);
    shutdown(t, SHUT_WR);
    EXPECT_EQ(auxapi_telnet_negotiation(13, telnet.port), MIVO_E_RECV);
    close(t);
}

TEST(SockLib, DescriptorZeroIsAUsableSocket)
{
    // With stdin closed (as under CI) the simulator would take descriptor 0
    // itself; hold it until the simulator's sockets stand.
    const int guard = open("/dev/null", O_RDONLY);
    ASSERT_GE(guard, 0);
    if (guard != 0)
        close(guard);
    SimCtl c(14, "127.0.0.3");
    c.sim.onCommand("zero").answer("back");
    // Another thread of the process may open a file for a moment (the C
    // library reads the processor count when a thread first allocates) just
    // when the open makes its socket, and so take 0: then the open is tried
    // again, with descriptor 0 held as /dev/null until just before it (and
    // never closed while it is the other thread's).
    auto zero_is_ours = [] {
        struct stat st;
        return fstat(0, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    };
    int sd = -1;
    for (int attempt = 0; attempt < 1000 && sd != 0; ++attempt) {
        if (sd > 0) {
            ASSERT_EQ(yonapi_close(14, YONAPI_RO_PORT[14]), 0);
        }
        sd = -1;
        if (!zero_is_ours()) {
            const int fd = open("/dev/null", O_RDONLY);
            if (fd != 0) {
                if (fd > 0)
                    close(fd);
                usleep(1000);
                continue;
            }
        }
        close(0);
        ASSERT_EQ(yonapi_open(14, c.host(), YONAPI_RO_PORT[14]), 14);
        sd = dll_SockCtrl.get_sd(14, IDX_YONRO);
    }
    ASSERT_EQ(sd, 0);
    char zero[] = "zero";
    char rcv[32] = {};
    EXPECT_EQ(mivo_YonapiSendCommand(14, zero, rcv, sizeof rcv, 20000), 0);
    EXPECT_STREQ(rcv, "back");
    EXPECT_EQ(yonapi_close(14, YONAPI_RO_PORT[14]), 0);
}

TEST(SockLib, BlockingModeIsSwitchedByPort)
{
    SimCtl c(15, "127.0.0.16");
    ASSERT_EQ(allapi_open(15, c.host()), 15);
    EXPECT_EQ(set_blocking(15, RTAPI_RO_PORT[15]), 0);
    EXPECT_EQ(set_blocking(15, 1), MIVO_E_SOCKET);
    EXPECT_EQ(fcntl(dll_SockCtrl.get_sd(15, IDX_RTRO), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(dll_SockCtrl.get_sd(15, IDX_YONRO), F_GETFL) & O_NONBLOCK, 0);
}

// A close stops the row's connection at once (no new use of its sockets
// starts) but closes the descriptors only after the calls at them have ended:
// a call still inside one (held here as an exchange's poll holds it) must
// never find its number closed, or reused by another thread.
TEST(SockLib, ClosesWaitForACallAtTheRowsDescriptors)
{
    struct Case {
        const char* what;
        std::function<int(SimCtl&)> open;
        std::function<int(SimCtl&)> close;
    } cases[] = {
        {"socket set", [](SimCtl& s) { return allapi_open(s.cont, s.host()); },
         [](SimCtl& s) { return allapi_close(s.cont); }},
        {"standalone read/write port",
         [](SimCtl& s) { return yonapi_open(s.cont, s.host(), YONAPI_RW_PORT[s.cont]); },
         [](SimCtl& s) { return yonapi_close(s.cont, YONAPI_RW_PORT[s.cont]); }},
    };
    SimCtl s(9, "127.0.0.31");
    for (const Case& c : cases) {
        ASSERT_EQ(c.open(s), 9) << c.what;
        const int rw = dll_SockCtrl.get_sd(9, IDX_YONRW);
        ASSERT_GE(rw, 0) << c.what;
        std::atomic<long> tid{0};
        std::atomic<int> closed{1};
        std::thread closer;
        {
            TSockRef use(9, YONAPI_RW_PORT[9]);
            ASSERT_EQ(use.idx(), IDX_YONRW) << c.what;
            closer = std::thread([&] {
                tid = syscall(SYS_gettid);
                closed = c.close(s);
            });
            EXPECT_TRUE(mivotest::wait_until([&] {
                return closed.load() != 1 ||
                       (tid.load() != 0 && mivotest::thread_state(tid) == 'S');
            })) << c.what;
            EXPECT_EQ(closed.load(), 1) << c.what << ": closed under a call in progress";
            EXPECT_NE(fcntl(rw, F_GETFD), -1) << c.what;
            EXPECT_FALSE(dll_SockCtrl.is_empty(9)) << c.what;
            TSockRef late(9, YONAPI_RW_PORT[9]);
            EXPECT_EQ(late.idx(), MIVO_E_SOCKET) << c.what << ": a use began in a closing row";
        }
        closer.join();
        EXPECT_EQ(closed.load(), 0) << c.what;
        EXPECT_TRUE(dll_SockCtrl.is_empty(9)) << c.what;
    }
}

// A datagram exchange in flight on a row being closed ends with an error, not
// a success, and the close does not wait for it without end.
TEST(SockLib, CloseEndsADatagramExchangeWaitingOnTheRow)
{
    SimCtl c(9, "127.0.0.41");
    ASSERT_EQ(allapi_open(9, c.host()), 9);
    c.sim.setSyncSilent(true);
    std::atomic<long> tid{0};
    std::atomic<int> ret{1};
    int count = 99;
    std::thread q([&] {
        tid = syscall(SYS_gettid);
        char rec[64];
        const char query[] = "SYNC_START 1 3";
        ret = yonapi_write_and_read(9, query, sizeof query - 1, rec, sizeof rec, SYNC_PORT[9],
                                    &count);
    });
    ASSERT_TRUE(mivotest::wait_until(
        [&] { return tid.load() != 0 && mivotest::thread_state(tid) == 'S'; }));
    std::atomic<int> closed{1};
    std::thread closer([&] { closed = allapi_close(9); });
    if (!mivotest::wait_until([&] { return closed.load() != 1 && ret.load() != 1; },
                              std::chrono::milliseconds(15000))) {
        ADD_FAILURE() << "close " << closed.load() << ", exchange " << ret.load() << " after 15 s";
        _exit(1);  // the two threads would never end
    }
    q.join();
    closer.join();
    EXPECT_EQ(closed.load(), 0);
    EXPECT_NE(ret.load(), 0);
}

// A close that frees a full row for one of its ports wakes a call blocked on
// another socket of the row: it waits for every use of the row's sockets.
TEST(SockLib, ClosingOnePortOfAFullRowWakesAReadOnAnother)
{
    SimCtl c(10, "127.0.0.42");
    ASSERT_EQ(allapi_open(10, c.host()), 10);
    c.sim.setRtSilent(true);
    ASSERT_EQ(set_blocking(10, RTAPI_RO_PORT[10]), 0);
    std::atomic<long> tid{0};
    std::atomic<int> read{1};
    std::thread reader([&] {
        tid = syscall(SYS_gettid);
        char buf[64];
        read = yonapi_read(10, buf, sizeof buf, RTAPI_RO_PORT[10]);
    });
    ASSERT_TRUE(mivotest::wait_until(
        [&] { return tid.load() != 0 && mivotest::thread_state(tid) == 'S'; }));
    std::atomic<int> closed{1};
    std::thread closer([&] { closed = auxapi_close(10, AUXAPI_PORT[10]); });
    const bool done =
        mivotest::wait_until([&] { return closed.load() != 1; }, std::chrono::milliseconds(15000));
    EXPECT_TRUE(done) << "the close waits for a read it never wakes";
    if (!done)
        shutdown(dll_SockCtrl.get_sd(10, IDX_RTRO), SHUT_RDWR);  // lets the test end
    closer.join();
    reader.join();
    EXPECT_EQ(closed.load(), 0);
    EXPECT_LE(read.load(), 0);
}

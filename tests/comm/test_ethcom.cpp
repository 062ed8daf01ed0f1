#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"
#include "rt_fixture.h"
#include "sim.h"
#include "support/sim_ports.h"

using mivosim::Channel;
using mivotest::wait_until;

// A forked child holds the heap of threads it does not have; the leak check
// of the sanitizer build would report their objects when it exits.
static int leak_check_off;
extern "C" __attribute__((used, visibility("default"))) int __lsan_is_turned_off()
{
    return leak_check_off;
}

namespace
{

int count_entries(const char* dir)
{
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// A stream listener standing in for the terminal port, which the socket set
// connects to but these tests never use.
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener()
    {
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 64);
        socklen_t l = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

char kHost[] = "127.0.0.1";
// The simulator's own frame address at 127.0.0.1.
const std::string kSimMac("\x02\x00\x00\x00\x00\x31", 6);

// A controller number served by the simulator through its socket set; the
// real-time steps run as the opens and closes call them.
class Link : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(cont, sim);
        if (!sim.syncPort())
            SYNC_PORT[cont] = sim.cmdRoPort();
        if (!sim.termPort())
            AUXAPI_PORT[cont] = term.port;
    }
    void TearDown() override { close_link(); }

    int open_sockets()
    {
        int rc = allapi_open(cont, kHost);
        if (rc == cont)
            set_blocking(cont, RTAPI_RO_PORT[cont]);
        return rc;
    }
    // The real-time part of an open; the slot number, or a negative code.
    int open_link()
    {
        if (open_sockets() != cont)
            return MIVO_E_SOCKET;
        sockets_open = true;
        int rc = mivo_eth_init(kHost);
        if (rc != 0)
            return rc;
        rc = rtapi_connect(cont);
        if (rc != 0)
            return rc;
        rc = mivo_eth_open(cont);
        if (rc != 0)
            return rc;
        TEtherComIF* s = get_eth_com_if(cont);
        return s ? static_cast<int>(s - eth_com_if) : MIVO_E_INTERNAL;
    }
    int close_link()
    {
        if (!sockets_open)
            return 0;
        sockets_open = false;
        int rc = mivo_eth_close(cont);
        allapi_close(cont);
        return rc;
    }
    TShMemIF* block() { return get_eth_com_if(cont) ? get_eth_com_if(cont)->shmem : nullptr; }
    // Sends a cyclic request and waits until its reply has been parsed.
    bool round_trip(unsigned short seq)
    {
        if (mivo_SendCycData(cont, seq, 0) != 0)
            return false;
        return wait_until([&] {
            TShMemIF* b = block();
            unsigned short low;
            memcpy(&low, &b->dll_mtninfo[0].ang[6], 2);
            return low == seq;
        });
    }

    rttest::ScopedKeyDir keys;
    Listener term;
    mivosim::Controller sim{"127.0.0.1"};
    int cont = 3;
    bool sockets_open = false;
};

}  // namespace

TEST_F(Link, LinkStartsExchangesCyclesAndStops)
{
    mivosim::Controller::RtRobot r;
    for (int a = 0; a < 6; ++a)
        r.ang[a] = 0.125f * static_cast<float>(a + 1);
    r.errorLamp = 1;
    r.errorCode = -3012;
    sim.setRtRobots({r});

    const int threads = count_entries("/proc/self/task");
    const int n = open_link();
    ASSERT_GE(n, 0);
    TShMemIF* b = eth_com_if[n].shmem;
    EXPECT_EQ(b->cont_no, cont);
    EXPECT_EQ(b->pid, mivodll_pid);
    EXPECT_EQ(b->is_connect, 1);
    EXPECT_EQ(recv_cyclic[n], 1);
    EXPECT_EQ(std::string(b->kb_mac_addr, 6), kSimMac);  // learned
    EXPECT_EQ(nicif_check(n), 0);

    // What the controller saw: a kick, start code 1 with the wanted kinds, then code 3.
    EXPECT_GE(sim.rtZeroDatagrams(), 1u);
    ASSERT_EQ(sim.rtCommandCount(1), 1u);
    ASSERT_EQ(sim.rtCommandCount(3), 1u);
    std::vector<mivosim::Record> wo = sim.records(Channel::RtWo);
    auto first = mivosim::Controller::decodeRt(wo.at(0).bytes);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.size(), 64u);
    EXPECT_EQ(first->data0, 0x17);
    EXPECT_EQ(first->bytes.substr(0, 12), std::string(12, '\xFF'));  // broadcast

    // A cyclic request is answered with its number; the reply is parsed.
    ASSERT_TRUE(round_trip(4711));
    auto req = sim.rtRequests().at(0);
    EXPECT_EQ(req.seq, 4711);
    EXPECT_EQ(req.bytes.substr(0, 6), kSimMac);
    for (int a = 0; a < 6; ++a)
        EXPECT_EQ(b->dll_mtninfo[0].ang[a], 0.125f * static_cast<float>(a + 1));
    EXPECT_EQ(b->error_lamp[0], 1);
    EXPECT_EQ(b->error_code[0], -3012);

    EXPECT_EQ(close_link(), n);
    EXPECT_TRUE(sim.waitForRtCommand(4, 1));
    // Joined; the system may take a moment to reap the task.
    EXPECT_TRUE(wait_until([&] { return count_entries("/proc/self/task") == threads; }));
    EXPECT_EQ(eth_com_if[n].shmem, nullptr);
    // The real-time segment is gone; only the slot-owner segment stays.
    const key_t key = ftok((keys.path() + "/127.0.0.1").c_str(), 255);
    EXPECT_EQ(shmget(key, 0, 0), -1);
}

TEST_F(Link, AcknowledgesFollowTheControllersMode)
{
    for (bool ack : {true, false}) {
        SCOPED_TRACE(ack ? "ack" : "no ack");
        sim.setRtAck(ack);
        ASSERT_GE(open_link(), 0);
        EXPECT_EQ(RTAPI_RO_HANDSHAKE[cont], ack ? -1 : 0);
        EXPECT_EQ(RTAPI_WO_HANDSHAKE[cont], ack ? -1 : 0);
        EXPECT_EQ(block()->judge_handshaked, -1);

        ASSERT_TRUE(round_trip(1));
        const size_t zeros = sim.rtZeroDatagrams();
        ASSERT_TRUE(round_trip(2));
        ASSERT_TRUE(round_trip(3));
        if (ack)
            EXPECT_TRUE(wait_until([&] { return sim.rtZeroDatagrams() >= zeros + 2; }));
        else
            EXPECT_EQ(sim.rtZeroDatagrams(), zeros);

        close_link();
        // The release puts the flags back to their load values.
        EXPECT_EQ(RTAPI_RO_HANDSHAKE[cont], -1);
        EXPECT_EQ(RTAPI_WO_HANDSHAKE[cont], 0);
    }
}

// The acknowledge of a cyclic reply goes out after the reply was parsed; it
// must still be one datagram of 10 zero bytes per reply, from the socket the
// library reads on, to the controller's real-time read-only port.
TEST_F(Link, EveryReplyIsAcknowledgedOnceFromTheReadingSocket)
{
    ASSERT_GE(open_link(), 0);
    const auto library = sim.lastPeer(Channel::RtRo);  // the kicks came from there
    ASSERT_TRUE(library);
    const size_t acks_before = sim.records(Channel::RtRo).size();
    const size_t sent_before = sim.sent(Channel::RtRo).size();

    const int kCycles = 20;
    for (int i = 0; i < kCycles; ++i)
        ASSERT_TRUE(round_trip(static_cast<unsigned short>(500 + i)));
    TCmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.header.type = ETH_TYPE_CMD;
    cmd.header.code = 7;
    TResp rsp;
    ASSERT_EQ(mivo_SendAndRecv(cont, &cmd, &rsp), 0);  // a command reply keeps its order
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(round_trip(static_cast<unsigned short>(600 + i)));

    std::vector<mivosim::Record> replies = sim.sent(Channel::RtRo);
    replies.erase(replies.begin(), replies.begin() + static_cast<long>(sent_before));
    ASSERT_EQ(replies.size(), static_cast<size_t>(kCycles + 4));
    ASSERT_TRUE(sim.waitForCount(Channel::RtRo, acks_before + replies.size()));
    std::vector<mivosim::Record> acks = sim.records(Channel::RtRo);
    acks.erase(acks.begin(), acks.begin() + static_cast<long>(acks_before));
    ASSERT_EQ(acks.size(), replies.size());
    for (size_t i = 0; i < acks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(acks[i].bytes, std::string(10, '\0'));
        EXPECT_EQ(acks[i].peer, *library);
        EXPECT_EQ(replies[i].peer, *library);
    }
}

TEST_F(Link, RawCallsReachTheControllerAndRefuseBadNumbers)
{
    char buf[MAPF_PACKET_SIZE];
    TCmd cmd;
    memset(&cmd, 0, sizeof cmd);
    TResp rsp;
    EXPECT_EQ(mivo_Recv(cont, 1, buf), MIVO_E_INTERNAL);  // no slot labelled
    EXPECT_EQ(mivo_SendAndRecv(cont, &cmd, &rsp), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_SendCycData(cont, 1, 0), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_Recv(16, 1, buf), MIVO_E_INTERNAL);

    const int n = open_link();
    ASSERT_GE(n, 0);
    // Numbers outside the table label no slot, though free slots read -1.
    for (int bad : {-1, 16}) {
        EXPECT_EQ(mivo_Recv(bad, 1, buf), MIVO_E_INTERNAL) << bad;
        EXPECT_EQ(mivo_SendAndRecv(bad, &cmd, &rsp), MIVO_E_INTERNAL) << bad;
        EXPECT_EQ(mivo_SendCycData(bad, 1, 0), MIVO_E_INTERNAL) << bad;
    }
    EXPECT_EQ(mivo_Recv(cont, 0, buf), -1);
    EXPECT_EQ(mivo_Recv(cont, 3, buf), -1);
    EXPECT_EQ(mivo_Recv(cont, 1, buf), 0);

    cmd.header = {1, 0x222, 9, 0};
    cmd.data[0] = 0x1234;
    cmd.data[15] = -7;
    ASSERT_EQ(mivo_SendAndRecv(cont, &cmd, &rsp), 0);
    EXPECT_EQ(rsp.header.type, 1);
    EXPECT_EQ(rsp.header.seq_no, 0x222);
    EXPECT_EQ(rsp.header.code, 9);
    EXPECT_EQ(rsp.data[0], 0x1234);
    EXPECT_EQ(rsp.data[15], -7);
    auto sent = mivosim::Controller::decodeRt(sim.records(Channel::RtWo).back().bytes);
    EXPECT_EQ(sent->bytes.substr(0, 6), kSimMac);  // not broadcast

    // A request the socket layer cannot send still counts as done.
    const int wo = RTAPI_WO_PORT[cont];
    RTAPI_WO_PORT[cont] = 1;
    EXPECT_EQ(mivo_SendCycData(cont, 2, 0), 0);
    RTAPI_WO_PORT[cont] = wo;

    // The link down: refused without sending.
    eth_com_if[n].shmem->is_connect = 0;
    const size_t before = sim.records(Channel::RtWo).size();
    EXPECT_EQ(mivo_SendAndRecv(cont, &cmd, &rsp), MIVO_E_RT_NOT_CONNECTED);
    EXPECT_EQ(mivo_SendCycData(cont, 1, 0), MIVO_E_RT_NOT_CONNECTED);
    EXPECT_EQ(mivo_Recv(cont, 1, buf), MIVO_E_RT_NOT_CONNECTED);
    EXPECT_EQ(sim.records(Channel::RtWo).size(), before);
    EXPECT_EQ(close_link(), -1);
    EXPECT_EQ(sim.rtCommandCount(4), 0u);  // not connected: no stop sent
}

namespace
{

// A datagram socket of some other sender on this machine.
struct Stranger {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    explicit Stranger(const char* address)
    {
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Stranger() { close(fd); }
    void send(const std::string& bytes, const mivosim::Endpoint& to)
    {
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(to.port));
        inet_pton(AF_INET, to.address.c_str(), &a.sin_addr);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    bool got_anything()
    {
        char b[64];
        return recv(fd, b, sizeof b, MSG_DONTWAIT) >= 0;
    }
};

}  // namespace

// A raw exchange whose reply never comes does not outlive the link: the
// close ends its wait with the slot look-up's code, not with its own time-out.
TEST_F(Link, RawExchangeWaitingForItsReplyEndsWithTheClose)
{
    ASSERT_GE(open_link(), 0);
    sim.setRtSilent(true);
    auto exchange = std::async(std::launch::async, [&] {
        TCmd cmd;
        memset(&cmd, 0, sizeof cmd);
        cmd.header = {ETH_TYPE_CMD, 0x77, 9, 0};
        TResp rsp;
        return mivo_SendAndRecv(cont, &cmd, &rsp);
    });
    ASSERT_TRUE(sim.waitForRtCommand(9, 1));
    close_link();
    ASSERT_EQ(exchange.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const int rc = exchange.get();
    EXPECT_TRUE(rc == MIVO_E_INTERNAL || rc == MIVO_E_RT_NOT_CONNECTED) << rc;
}

TEST_F(Link, ForeignSourcesAndRuntsChangeNothing)
{
    ASSERT_GE(open_link(), 0);
    ASSERT_TRUE(round_trip(10));
    TShMemIF* b = block();
    const auto library = sim.lastPeer(Channel::RtRo);  // where the library reads
    ASSERT_TRUE(library);

    mivosim::Controller::RtRobot r;
    r.ang[0] = 99.0f;
    sim.setRtRobots({r});
    const std::string reply = sim.rtCyclicReply(20);
    Stranger same_host("127.0.0.1");  // the controller's address, another port
    Stranger other_host("127.0.0.2");
    same_host.send(reply, *library);
    other_host.send(reply, *library);
    const size_t zeros = sim.rtZeroDatagrams();
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, std::string("\x01\x02", 2), *library));
    ASSERT_TRUE(sim.sendRaw(Channel::RtRo, std::string(), *library));

    // The runts from the controller are acknowledged, so all sent before them was read.
    ASSERT_TRUE(wait_until([&] { return sim.rtZeroDatagrams() >= zeros + 2; }));
    unsigned short low;
    memcpy(&low, &b->dll_mtninfo[0].ang[6], 2);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(b->dll_mtninfo[0].ang[0], 0.0f);
    EXPECT_EQ(dbg_checksum_err_count[get_eth_com_if(cont) - eth_com_if], 0);
    EXPECT_FALSE(same_host.got_anything());  // never acknowledged
    EXPECT_FALSE(other_host.got_anything());

    // The thread goes on: the next genuine reply is parsed.
    ASSERT_TRUE(round_trip(11));
    EXPECT_EQ(b->dll_mtninfo[0].ang[0], 99.0f);
}

TEST_F(Link, ControllerWithoutRealTimePortBindsNoSlot)
{
    RTAPI_RO_PORT[cont] = 0;
    const int threads = count_entries("/proc/self/task");
    ASSERT_EQ(mivo_eth_init(kHost), 0);
    EXPECT_EQ(rtapi_connect(cont), 0);
    EXPECT_EQ(count_entries("/proc/self/task"), threads);
    EXPECT_EQ(get_eth_com_if(cont), nullptr);
    EXPECT_EQ(mivo_eth_open(cont), MIVO_E_RT_TIMEOUT);
    EXPECT_EQ(mivo_eth_close(cont), MIVO_E_INTERNAL);
    EXPECT_EQ(eth_com_if[0].shmem, nullptr);  // the count went back to 0
}

TEST_F(Link, AllSlotsLabelledByOthersLeaveNoSlot)
{
    ASSERT_EQ(mivo_eth_init(kHost), 0);
    for (int n = 0; n < 16; ++n)
        eth_com_if[n].shmem->cont_no = n == cont ? 15 : n;
    EXPECT_EQ(rtapi_connect(cont), MIVO_E_RT_NO_SLOT);
    for (int n = 0; n < 16; ++n)
        eth_com_if[n].shmem->cont_no = -1;
    EXPECT_EQ(mivo_eth_close(cont), MIVO_E_INTERNAL);
}

// A free slot that another process has just claimed (its owner entry is
// taken, its label not yet written) is passed over for the next free one; an
// entry left by a process that has ended does not hold its slot.
TEST_F(Link, SlotClaimedByAnotherProcessIsPassedOver)
{
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        close(hold[1]);
        char c;
        const ssize_t n = read(hold[0], &c, 1);  // lives until the parent lets go
        _exit(n < 0 ? 1 : 0);
    }
    close(hold[0]);
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);

    struct Case {
        pid_t owner;
        int slot;
    } cases[] = {{other, 1}, {ended, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(open_sockets(), cont);
        sockets_open = true;
        ASSERT_EQ(mivo_eth_init(kHost), 0);
        int* entry0 = reinterpret_cast<int*>(&(*dll_NicIF)[0]);
        *entry0 = c.owner;
        ASSERT_EQ(rtapi_connect(cont), 0) << c.owner;
        EXPECT_EQ(eth_com_if[c.slot].user_sd, cont) << c.owner;
        EXPECT_EQ(nicif_check(c.slot), 0) << c.owner;  // this process's entry now
        if (c.slot != 0) {
            EXPECT_EQ(eth_com_if[0].user_sd, -1);
            EXPECT_EQ(*entry0, c.owner);
        }
        EXPECT_EQ(close_link(), -1);
        *entry0 = -1;
    }
    close(hold[1]);
    ASSERT_EQ(waitpid(other, &status, 0), other);
}

TEST_F(Link, SilentControllerTimesOutAndTheCloseReleasesTheSlot)
{
    sim.setRtSilent(true);
    const int threads = count_entries("/proc/self/task");
    ASSERT_EQ(open_sockets(), cont);
    sockets_open = true;
    ASSERT_EQ(mivo_eth_init(kHost), 0);
    ASSERT_EQ(rtapi_connect(cont), 0);
    int n = -1;
    for (int k = 0; k < 16; ++k)
        if (eth_com_if[k].user_sd == cont)
            n = k;
    ASSERT_GE(n, 0);
    EXPECT_EQ(mivo_eth_open(cont), MIVO_E_RT_TIMEOUT);
    EXPECT_EQ(close_link(), -1);
    EXPECT_TRUE(wait_until([&] { return count_entries("/proc/self/task") == threads; }));
    EXPECT_EQ(eth_com_if[n].user_sd, -1);
}

TEST_F(Link, FiftyCyclesWhileStreamingLeaveNothingBehind)
{
    sim.setRtStream(5);
    const int threads = count_entries("/proc/self/task");
    const int fds = mivotest::open_descriptors();
    // The slot-owner segment stays by design; it is there after the first cycle.
    ASSERT_GE(open_link(), 0);
    close_link();
    const size_t segments = keys.segments().size();
    for (int i = 0; i < 50; ++i) {
        ASSERT_GE(open_link(), 0) << i;
        ASSERT_TRUE(wait_until([&] { return mivo_GetCycleCount(cont, 0, 0) > 0; })) << i;
        ASSERT_GE(close_link(), 0) << i;
    }
    EXPECT_TRUE(wait_until([&] { return count_entries("/proc/self/task") == threads; }));
    EXPECT_TRUE(wait_until([&] { return mivotest::open_descriptors() <= fds; }));
    EXPECT_EQ(keys.segments().size(), segments);
}

// Another process of the same user attaching the segment sees what this
// process's receive thread wrote.
TEST_F(Link, ForkedChildReadsTheSlotTheParentsThreadFilled)
{
    mivosim::Controller::RtRobot r;
    for (int a = 0; a < 6; ++a)
        r.ang[a] = -1.5f * static_cast<float>(a);
    r.errorCode = 777;
    sim.setRtRobots({r});
    const int n = open_link();
    ASSERT_GE(n, 0);
    ASSERT_TRUE(round_trip(321));
    const std::string path = keys.path() + "/127.0.0.1";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int bad = 0;
        CComMem* m = new CComMem(path.c_str(), 255, ETH_SEGMENT_PAYLOAD);
        if (!m->mp || m->isfirst())
            _exit(10);
        const TShMemIF* b =
            reinterpret_cast<const TShMemIF*>(&(*m)[static_cast<size_t>(n) * ETH_BLOCK_SIZE]);
        bad |= b->cont_no != 3;
        bad |= b->is_connect != 1;
        bad |= b->error_code[0] != 777;
        for (int a = 0; a < 6; ++a)
            bad |= b->dll_mtninfo[0].ang[a] != -1.5f * static_cast<float>(a);
        unsigned short low;
        memcpy(&low, &b->dll_mtninfo[0].ang[6], 2);
        bad |= low != 321;
        shmdt(m->mp);  // leave the segment to the parent: no removal mark
        _exit(bad ? 11 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(round_trip(322));  // the parent's slot goes on
}

// A run that ended without closing leaves its segments and labels behind; the
// next run must still get a slot and a working link.
TEST_F(Link, StaleSegmentsOfACrashedRunDoNotBreakTheNext)
{
    // The child labels a slot as an open does and ends without releasing.
    // (It starts no thread: qemu-user cannot create threads in a forked child.)
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mivodll_pid = getpid();
        if (mivo_eth_init(kHost) != 0)
            _exit(1);
        TShMemIF* b = eth_com_if[0].shmem;
        b->cont_no = 3;
        b->pid = mivodll_pid;
        b->is_connect = 1;
        nicif_add(0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(keys.segments().empty());

    cont = 4;  // another number than the crashed run labelled
    SetUp();
    const int n = open_link();
    ASSERT_GE(n, 0);
    EXPECT_EQ(eth_com_if[n].shmem->cont_no, 4);
    EXPECT_EQ(get_eth_com_if(3), nullptr);  // the crashed run's label is gone
    EXPECT_TRUE(round_trip(5));
}

TEST_F(Link, CyclicKindsAreNegotiatedWithTheController)
{
    ASSERT_EQ(open_sockets(), cont);
    sockets_open = true;
    // Without a service the offered kinds stay as loaded.
    EXPECT_EQ(mivo_SyncRtCyclicDataKind(cont), 0);
    EXPECT_EQ(dll_RtCyclicDataYon[cont], 0x17);
    dll_RtCyclicDataMivo[cont] = 0x1F;
    EXPECT_EQ(mivo_SyncRtCyclicDataKind(cont), MIVO_E_RT_DATA_KIND);
    EXPECT_EQ(mivo_SyncRtCyclicCtlKind(cont), 0);
    EXPECT_EQ(dll_RtCyclicCtlYon[cont], 0x01);

    sim.onCommand("getrtcyclickind").answer("31");
    sim.onCommand("getrtcyclicctlkind").answer("15");
    EXPECT_EQ(mivo_SyncRtCyclicDataKind(cont), 0);
    EXPECT_EQ(dll_RtCyclicDataYon[cont], 0x1F);
    EXPECT_EQ(mivo_SyncRtCyclicCtlKind(cont), 0);
    EXPECT_EQ(dll_RtCyclicCtlYon[cont], 0x0F);
    EXPECT_EQ(sim.commandCount("getrtcyclickind"), 3u);

    sim.onCommand("getrtcyclickind").never();
    EXPECT_EQ(mivo_SyncRtCyclicDataKind(cont), MIVO_E_TIMEOUT);
    EXPECT_EQ(mivo_SyncRtCyclicDataKind(16), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SyncRtCyclicCtlKind(-1), MIVO_E_BADARGS);
}

// The link's data kinds come from the start command: the replies carry what
// was asked for and is offered, each block where it belongs.
TEST_F(Link, RepliesCarryTheAgreedKinds)
{
    mivosim::Controller::RtRobot r;
    for (int a = 0; a < 6; ++a) {
        r.ang[a] = static_cast<float>(a);
        r.cur[a] = 10.0f + static_cast<float>(a);
        r.enc[a] = 100 + a;
        r.angVel[a] = -1.0f;
    }
    r.pose[0] = 500.0f;
    r.status[0] = 1;
    sim.setRtRobots({r, r});
    sim.setRtSignals(std::string(120, '\x11'), std::string(120, '\x22'), std::string(120, '\x33'));
    sim.setRtOffered(0x1FFF);
    dll_RtCyclicDataMivo[cont] = 0x1E15;  // 0x1, 0x4, 0x10, 0x200, 0x400, 0x800, 0x1000
    const int n = open_link();
    ASSERT_GE(n, 0);
    ASSERT_EQ(sim.records(Channel::RtWo).size() >= 1, true);
    TShMemIF* b = block();
    b->numrobot = 2;
    ASSERT_TRUE(mivo_SendCycData(cont, 5, 0) == 0);
    ASSERT_TRUE(wait_until([&] { return b->dll_mtninfo[1].xyzoat[0] == 500.0f; }));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(b->dll_mtninfo[k].cur[5], 15.0f);
        EXPECT_EQ(b->dll_mtninfo[k].enc[2], 0);         // 0x8 not asked for
        EXPECT_EQ(b->dll_mtninfo[k].ang_vel[0], 0.0f);  // 0x100 not asked for
        EXPECT_EQ(b->robot_status[k].motor_lamp, 1);
    }
    EXPECT_EQ(b->ioinfo.io_do[119], 0x11);
    EXPECT_EQ(b->ioinfo.io_di[0], 0x22);
    EXPECT_EQ(b->ioinfo.internal[60], 0x33);
}

// A child of the application that ends through exit() unloads its copy of
// the library; the parent's link, labels and segment must not notice.
TEST_F(Link, ForkedChildEndingNormallyLeavesTheParentsLinkAlone)
{
    const int n = open_link();
    ASSERT_GE(n, 0);
    ASSERT_TRUE(round_trip(1));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        leak_check_off = 1;
        exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    TShMemIF* b = eth_com_if[n].shmem;
    EXPECT_EQ(b->cont_no, cont);
    EXPECT_EQ(b->pid, mivodll_pid);
    EXPECT_EQ(b->is_connect, 1);
    EXPECT_EQ(nicif_check(n), 0);
    shmid_ds ds;
    ASSERT_EQ(shmctl(dll_ShMemIF[0]->mf, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & SHM_DEST, 0);
    EXPECT_EQ(dll_ShMemIF[0]->hp[1], 1);
    EXPECT_TRUE(round_trip(2));
}

// A child forked while another thread of the parent is inside a lock-free
// call has no such thread: its closes and its unload must not wait for it
// (they give up only after 5 s).
TEST(Fork, ChildDoesNotWaitForTheParentsReaders)
{
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        TMivoCurMotionData rec;
        while (!stop.load(std::memory_order_relaxed))
            mivo_GetCurMotionData(0, 0, &rec);
    });
    for (int i = 0; i < 6; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            leak_check_off = 1;
            exit(0);  // the unload runs the release of every slot
        }
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < end)
            usleep(1000);
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_EQ(done, child) << "child " << i << " still waiting after 4 s";
    }
    stop = true;
    poller.join();
}

TEST(KeyDir, RefusesPlantedDirectoriesAndLinks)
{
    rttest::ScopedKeyDir keys;
    const std::string dir = keys.work() + "/k";
    auto init_then_release = [] {
        int rc = mivo_eth_init(kHost);
        mivo_eth_close(0);  // undoes a counted set-up that bound no slot
        return rc;
    };

    // Open to others: refused.
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    mapf_set_key_dir(dir.c_str());
    EXPECT_EQ(init_then_release(), MIVO_E_KEYFILE);

    // A symbolic link in place of the directory: refused, even to a good one.
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    const std::string link = keys.work() + "/link";
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    mapf_set_key_dir(link.c_str());
    EXPECT_EQ(init_then_release(), MIVO_E_KEYFILE);

    // A key file that is a link to another file: refused, the target untouched.
    mapf_set_key_dir(dir.c_str());
    const std::string victim = keys.work() + "/victim";
    FILE* f = fopen(victim.c_str(), "w");
    fputs("keep me", f);
    fclose(f);
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/127.0.0.1").c_str()), 0);
    EXPECT_EQ(init_then_release(), MIVO_E_KEYFILE);
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 7);

    // A missing directory is made 0700; an existing key file is kept, not emptied.
    mapf_set_key_dir(keys.path().c_str());
    ASSERT_EQ(init_then_release(), 0);
    ASSERT_EQ(stat(keys.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string key = keys.path() + "/127.0.0.1";
    f = fopen(key.c_str(), "w");
    fputs("x", f);
    fclose(f);
    ASSERT_EQ(init_then_release(), 0);
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1);
    EXPECT_EQ(eth_com_if[0].shmem, nullptr);  // released again

    // A host that does not resolve is keyed as 0.0.0.0.
    char nowhere[] = "no-such-host.invalid";
    ASSERT_EQ(mivo_eth_init(nowhere), 0);
    EXPECT_EQ(stat((keys.path() + "/0.0.0.0").c_str(), &st), 0);
    mivo_eth_close(0);
}

TEST(Segment, FirstSetUpResetsEverySlotAndSizesTheSegment)
{
    rttest::ScopedKeyDir keys;
    ASSERT_EQ(mivo_eth_init(kHost), 0);
    CComMem* seg = dll_ShMemIF[0];
    ASSERT_NE(seg, nullptr);
    shmid_ds ds;
    ASSERT_EQ(shmctl(seg->mf, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, 16u * 105996u + 16u);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
    for (int n = 0; n < 16; ++n) {
        const TShMemIF* b = eth_com_if[n].shmem;
        ASSERT_EQ(reinterpret_cast<const char*>(b), &(*seg)[static_cast<size_t>(n) * 105996]);
        EXPECT_EQ(b->cont_no, -1);
        EXPECT_EQ(b->pid, -1);
        EXPECT_EQ(b->numrobot, 1);
        EXPECT_EQ(std::string(b->kb_mac_addr, 6), std::string(6, '\xFF'));
        EXPECT_EQ(eth_com_if[n].user_sd, -1);
        EXPECT_EQ(eth_com_if[n].nic_no, -1);
    }
    // A controller at another address is counted with a segment of its own
    // that holds no slot; the slots stay in the first.
    char other[] = "127.0.0.2";
    ASSERT_EQ(mivo_eth_init(other), 0);
    ASSERT_NE(dll_ShMemIF[1], nullptr);
    EXPECT_EQ(eth_com_if[0].shmem, reinterpret_cast<TShMemIF*>(&(*seg)[0]));

    // set_numrobot and set_axis_no refuse counts the frames cannot carry.
    eth_com_if[2].shmem->cont_no = 7;
    EXPECT_EQ(set_numrobot(7, 2), 0);
    EXPECT_EQ(set_numrobot(7, 9), MIVO_E_BADARGS);
    EXPECT_EQ(eth_com_if[2].shmem->numrobot, 2);
    EXPECT_EQ(set_axis_no(7, 1, 18), 0);
    EXPECT_EQ(set_axis_no(7, 1, 19), MIVO_E_BADARGS);
    EXPECT_EQ(set_axis_no(7, 8, 6), -1);
    EXPECT_EQ(eth_com_if[2].shmem->dll_send_rtc[1].axis_no, 18);
    EXPECT_EQ(set_numrobot(6, 1), MIVO_E_INTERNAL);
    eth_com_if[2].shmem->cont_no = -1;

    // Sixteen counted controllers at most.
    for (int i = 2; i < 16; ++i)
        ASSERT_EQ(mivo_eth_init(kHost), 0) << i;
    EXPECT_EQ(mivo_eth_init(kHost), MIVO_E_INTERNAL);
    for (int i = 0; i < 16; ++i)
        mivo_eth_close(0);
    for (CComMem* m : dll_ShMemIF)
        EXPECT_EQ(m, nullptr);
    EXPECT_EQ(eth_com_if[0].shmem, nullptr);
}

// One controller stays while others come and go: every close that is not the
// last gives its segment up, so the set-ups never run out of entries.
TEST(Segment, ControllersComingAndGoingNeverRunOutOfEntries)
{
    rttest::ScopedKeyDir keys;
    auto attached = [] {
        int n = 0;
        for (CComMem* m : dll_ShMemIF)
            n += m != nullptr;
        return n;
    };
    ASSERT_EQ(mivo_eth_init(kHost), 0);
    CComMem* const slots = dll_ShMemIF[0];
    char other[] = "127.0.0.2";
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mivo_eth_init(other), 0) << i;
        EXPECT_EQ(attached(), 2);
        ASSERT_EQ(mivo_eth_init(kHost), 0) << i;  // the same address shares its segment
        EXPECT_EQ(attached(), 2);
        mivo_eth_close(2);
        mivo_eth_close(1);
        EXPECT_EQ(attached(), 1) << i;
    }
    EXPECT_EQ(dll_ShMemIF[0], slots);
    EXPECT_EQ(eth_com_if[0].shmem, reinterpret_cast<TShMemIF*>(&(*slots)[0]));
    mivo_eth_close(0);
    EXPECT_EQ(attached(), 0);
    EXPECT_EQ(eth_com_if[0].shmem, nullptr);
}

// The simulator's own codec against the reference packet values, and the
// simulated controller's command ports driven from a plain UDP socket, so the
// peer of every other test is known to be right on its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "sim.h"

using mivosim::Channel;
using mivosim::Controller;
using mivosim::Endpoint;

namespace
{

// Builds the string byte by byte, so zero bytes are kept; a plain literal passed as const char*
// would end at the first one.
std::string bytesOf(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s.push_back(char(b));
    return s;
}

// A plain datagram socket on 127.0.0.1 standing in for the library.
class Client
{
public:
    // Port 0 in the bind lets the system pick a free port, and getsockname reads it back. Binding
    // to the loopback address explicitly matters too: self() must equal the sender endpoint that a
    // controller records, even when the controller sits on another 127.x address.
    Client()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~Client() { close(fd_); }

    Endpoint self() const { return {"127.0.0.1", port_}; }

    // A failed ASSERT returns from this method only, so the test continues and usually fails again
    // at the next receive.
    void send(const std::string& address, int port, const std::string& bytes)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        ASSERT_EQ(
            sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
            ssize_t(bytes.size()));
    }

    struct Got {
        std::string bytes;
        Endpoint from;
    };
    // Returns the next datagram from whoever sent it, or nullopt on timeout or error. The 20
    // second default is only a ceiling for answers that must come; tests that expect silence pass
    // a short wait, which they always use up in full. A datagram over 2048 bytes would be cut; the
    // largest one here is 864.
    std::optional<Got> receive(int ms = 20000)
    {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return std::nullopt;
        char buf[2048];
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0)
            return std::nullopt;
        char a[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &sa.sin_addr, a, sizeof a);
        return Got{std::string(buf, size_t(n)), {a, ntohs(sa.sin_port)}};
    }

    // One request, one answer text (nullopt: none, or not a valid packet).
    std::optional<std::string> ask(const Controller& sim, Channel ch, uint32_t seq,
                                   const std::string& text, int ms = 20000)
    {
        // The answer is taken from the same queue as all other datagrams. A reply left unread by
        // an earlier step would be picked up here and fail the sequence check, so tests must drain
        // what they provoke.
        send(sim.address(), sim.port(ch), mivosim::encodePacket(seq, text));
        auto got = receive(ms);
        if (!got)
            return std::nullopt;
        auto p = mivosim::decodePacket(got->bytes);
        // Timeout, malformed packet, wrong checksum and foreign sequence number all end as
        // nullopt. Tests that care which one it was use send and receive instead.
        if (!p || !p->checksumOk || p->seqno != seq)
            return std::nullopt;
        return p->text;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

TEST(SimCodec, EnqPacketHasTheReferenceBytes)
{
    // The 21 bytes are 0x02, eight hex digits of sequence number, "enq", eight hex digits of
    // checksum ("ff864946") and 0x03. The checksum covers the sequence digits as well as the text,
    // as the "00000000enq" entry of the next test shows.
    const std::string want =
        bytesOf({0x02, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x65, 0x6E,
                 0x71, 0x66, 0x66, 0x38, 0x36, 0x34, 0x39, 0x34, 0x36, 0x03});
    EXPECT_EQ(mivosim::encodePacket(0, "enq"), want);
}

TEST(SimCodec, ChecksumOfKnownTextsGivesReferenceValues)
{
    struct Case {
        std::string in;
        uint32_t want;
    } cases[] = {
        {"", 0x00000000u},
        {std::string(1, '\0'), 0x7FFFFFFFu},
        {"abc", 0xB37F2436u},
        {"00000000enq", 0xFF864946u},
        {"00000000ok", 0x1EDBE936u},
        // The second zero index of a call takes entry 1 (0x77073096), not entry 0.
        {bytesOf({0x00, 0x7F}), 0x77073096u ^ 0xFFFFFF00u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mivosim::checksum(c.in), c.want) << c.in;
}

TEST(SimCodec, DecodeAcceptsUpperCaseAndFlagsBadChecksum)
{
    // The first option writes the hex digits in upper case, the second spoils the checksum. 0x2A
    // is used because its digits include a letter; a number such as 7 would look the same in
    // either case.
    auto up = mivosim::decodePacket(mivosim::encodePacket(0x2A, "ok", {true, false}));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->seqno, 0x2Au);
    EXPECT_EQ(up->text, "ok");
    EXPECT_TRUE(up->checksumOk);

    // A wrong checksum is not a decoding failure: the packet is returned with its text and only
    // checksumOk is false. The controller relies on this to record such requests without answering
    // them.
    auto bad = mivosim::decodePacket(mivosim::encodePacket(7, "abc", {false, true}));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->text, "abc");
    EXPECT_FALSE(bad->checksumOk);

    auto empty = mivosim::decodePacket(mivosim::encodePacket(1, ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
}

TEST(SimCodec, DecodeRejectsMalformedPackets)
{
    // Each malformed copy differs from this valid packet in one respect, so a rejection points at
    // one rule. The 17-byte case is one short of the smallest packet: 1 + 8 + 8 + 1 = 18 with
    // empty text.
    const std::string good = mivosim::encodePacket(5, "hello");
    std::string noStx = good;
    noStx[0] = 'x';
    std::string noEtx = good;
    noEtx.back() = 'x';
    std::string badSeqHex = good;
    badSeqHex[3] = 'g';
    std::string badSumHex = good;
    // The packet has 23 bytes with the checksum digits at indexes 14 to 21, so size - 3 = 20 hits
    // a digit and leaves the closing 0x03 intact.
    badSumHex[good.size() - 3] = 'z';
    const std::string cases[] = {
        "",
        std::string(1, '\x02') + std::string(15, '0') + '\x03',  // 17 bytes
        good.substr(0, good.size() - 1),
        noStx,
        noEtx,
        badSeqHex,
        badSumHex,
    };
    for (const std::string& c : cases) {
        // Declared inside the loop so that each rejection has to supply its own reason; a shared
        // string could keep the text of the case before.
        std::string why;
        EXPECT_FALSE(mivosim::decodePacket(c, &why)) << c;
        EXPECT_FALSE(why.empty());
    }
}

TEST(SimController, TwoControllersAnswerIndependently)
{
    Controller a("127.0.0.2");
    Controller b("127.0.0.3");
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    a.onCommand("who").answer("I am a");
    b.onCommand("who").answer("I am b");
    Client c;

    c.send("127.0.0.2", a.cmdRoPort(), mivosim::encodePacket(0x10, "who"));
    auto ga = c.receive();
    ASSERT_TRUE(ga);
    EXPECT_EQ(ga->bytes, mivosim::encodePacket(0x10, "I am a"));
    // The answer must come from the address and port that was asked, since one client socket talks
    // to both controllers and could not tell them apart otherwise.
    EXPECT_EQ(ga->from, (Endpoint{"127.0.0.2", a.cmdRoPort()}));

    c.send("127.0.0.3", b.cmdRoPort(), mivosim::encodePacket(0x11, "who"));
    auto gb = c.receive();
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->bytes, mivosim::encodePacket(0x11, "I am b"));
    EXPECT_EQ(gb->from, (Endpoint{"127.0.0.3", b.cmdRoPort()}));

    // Each records only what reached it, with the exact bytes and the sender.
    auto ra = a.records(Channel::CmdRo);
    ASSERT_EQ(ra.size(), 1u);
    EXPECT_EQ(ra[0].bytes, mivosim::encodePacket(0x10, "who"));
    EXPECT_EQ(ra[0].seqno, 0x10u);
    EXPECT_EQ(ra[0].peer, c.self());
    ASSERT_EQ(b.records().size(), 1u);
    EXPECT_EQ(b.records()[0].text, "who");
}

TEST(SimController, ReadWritePortServesOnlyConnectedPeers)
{
    Controller sim("127.0.0.2");
    ASSERT_TRUE(sim.start());
    sim.onCommand("hold").answer("done");
    // Returning nullopt means no answer at all, which the client sees as a timeout. That differs
    // from having no fallback, where the controller sends a "No service" text.
    sim.setFallback([](const std::string& t) -> std::optional<std::string> {
        if (t == "model")
            return std::string("from model");
        return std::nullopt;
    });
    Client c;

    // Before "connect" the read/write port answers only the handshakes; a
    // scripted rule still answers, the model does not.
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 1, "enq"), "ok");
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 2, "model", 300), std::nullopt);
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 3, "hold"), "done");

    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 4, "app"), "ok");
    // After "app" the next text on this port is taken as the parameter, whatever it says, and is
    // acknowledged with "ok".
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 5, "my parameter"), "ok");
    EXPECT_EQ(sim.appParam(), "my parameter");
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 6, "connect"), "ok");
    // The connection belongs to the peer's address and port, so a second Client would have to send
    // its own "connect".
    EXPECT_TRUE(sim.isConnected(c.self()));
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 7, "model"), "from model");
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 8, "model"), "from model");
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 9, "other", 300), std::nullopt);  // the model has none
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 10, "disconnect"), "ok");
    EXPECT_FALSE(sim.isConnected(c.self()));

    // Any scripted refusal has to leave the peer out: the client gets "disable" and the number of
    // connected peers stays 0.
    sim.setConnectAnswer("disable");
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 11, "connect"), "disable");
    EXPECT_EQ(sim.connectedPeers(), 0u);

    // Removing the fallback brings back the built-in text. It is compared exactly, including the
    // spelling "comand".
    sim.setFallback(nullptr);
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 12, "curmtn 1"), "No service for comand curmtn 1");
}

TEST(SimController, ScriptedAnswersArriveAsScripted)
{
    Controller sim("127.0.0.4");
    ASSERT_TRUE(sim.start());
    Client c;
    const std::string addr = sim.address();
    const int ro = sim.cmdRoPort();

    sim.onCommand("a").answer("A").withSeqno(0x1234);
    c.send(addr, ro, mivosim::encodePacket(1, "a"));
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(0x1234, "A"));

    sim.onCommand("b").answer("B").withOtherSeqno();
    c.send(addr, ro, mivosim::encodePacket(2, "b"));
    auto other = mivosim::decodePacket(c.receive()->bytes);
    ASSERT_TRUE(other);
    EXPECT_NE(other->seqno, 2u);
    EXPECT_TRUE(other->checksumOk);

    sim.onCommand("c").answer("C").badChecksum().upperCaseHex();
    c.send(addr, ro, mivosim::encodePacket(0xab, "c"));
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(0xab, "C", {true, true}));

    sim.onCommand("d").answerRaw(
        [](uint32_t seq) { return mivosim::encodePacket(seq, "D").substr(0, 12); });
    c.send(addr, ro, mivosim::encodePacket(3, "d"));
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(3, "D").substr(0, 12));

    sim.onCommand("e").answer("E").twice();
    c.send(addr, ro, mivosim::encodePacket(4, "e"));
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(4, "E"));
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(4, "E"));

    sim.onCommand("f").answer("F").fromOtherPort();
    c.send(addr, ro, mivosim::encodePacket(5, "f"));
    auto f = c.receive();
    EXPECT_EQ(f->from.address, addr);
    EXPECT_NE(f->from.port, ro);

    sim.onCommand("g").answer("G").fromAddress("127.0.0.99");
    c.send(addr, ro, mivosim::encodePacket(6, "g"));
    auto g = c.receive();
    EXPECT_EQ(g->from.address, "127.0.0.99");
    EXPECT_EQ(g->bytes, mivosim::encodePacket(6, "G"));

    // Newest rule first; a one-shot rule gives way to the persistent one.
    sim.onCommand("h").answer("always");
    auto once = sim.onNextCommand("h").never();
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 7, "h", 300), std::nullopt);
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 8, "h"), "always");
    EXPECT_EQ(once.hits(), 1);

    // A rule for one port leaves the other alone.
    sim.onAnyCommand().onlyOn(Channel::CmdRw).never();
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 20, "enq", 300), std::nullopt);
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 21, "enq"), "ok");
    sim.clearRules();
    EXPECT_EQ(c.ask(sim, Channel::CmdRw, 22, "enq"), "ok");

    // A request with a wrong checksum is recorded and not answered.
    c.send(addr, ro, mivosim::encodePacket(9, "h", {false, true}));
    ASSERT_TRUE(sim.waitForCount(Channel::CmdRo, 11));
    EXPECT_FALSE(sim.records(Channel::CmdRo).back().checksumOk);
    EXPECT_EQ(c.receive(300), std::nullopt);
}

TEST(SimController, LateAnswerDoesNotHoldUpTheNext)
{
    Controller sim("127.0.0.5");
    ASSERT_TRUE(sim.start());
    sim.onCommand("slow").answer("S").late(3000);
    Client c;
    c.send(sim.address(), sim.cmdRoPort(), mivosim::encodePacket(1, "slow"));
    // The sequence check inside ask() proves the order: had "S" arrived first, its number 1 would
    // not match 2 and the result would be nullopt.
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 2, "enq"), "ok");  // answered before the late one
    auto late = c.receive();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->bytes, mivosim::encodePacket(1, "S"));
    // A send is recorded once it has gone out, so the peer may see it first.
    ASSERT_TRUE(sim.waitForSent(Channel::CmdRo, 2));
    auto sent = sim.sent(Channel::CmdRo);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].text, "S");
    // The delay runs from the arrival of request 1 to the sending of its answer. Both times come
    // from the simulator, so a slow client cannot distort the difference.
    EXPECT_GE(sent[1].at - sim.records(Channel::CmdRo)[0].at, mivosim::milliseconds(3000));

    // A rule without an answer of its own delays the built-in one.
    sim.onNextCommand("enq").late(300);
    c.send(sim.address(), sim.cmdRoPort(), mivosim::encodePacket(3, "enq"));
    // 100 ms is well inside the 300 ms delay, so silence now followed by "ok" shows a late answer
    // and not a missing one.
    EXPECT_EQ(c.receive(100), std::nullopt);
    EXPECT_EQ(c.receive()->bytes, mivosim::encodePacket(3, "ok"));

    // The request arrived long ago; the wait also finds commands that are already recorded, so it
    // can be called after the fact.
    auto rec = sim.waitForCommand("slow");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->seqno, 1u);
    EXPECT_EQ(sim.commandCount("enq"), 2u);
    EXPECT_TRUE(sim.waitForCommandCount("enq", 2));
}

// Stopping while a late answer waits for its time drops it; the timer thread
// must not touch the dropped entry (the sanitizer build shows it).
TEST(SimController, StopDropsAPendingLateAnswer)
{
    Controller sim("127.0.0.5");
    ASSERT_TRUE(sim.start());
    sim.onCommand("slow").answer("S").late(60000);
    Client c;
    c.send(sim.address(), sim.cmdRoPort(), mivosim::encodePacket(1, "slow"));
    ASSERT_TRUE(sim.waitForCommand("slow"));
    sim.stop();
    EXPECT_TRUE(sim.sent(Channel::CmdRo).empty());
}

TEST(SimController, RawBytesAreSentAndARestartKeepsThePorts)
{
    Controller sim("127.0.0.6");
    ASSERT_TRUE(sim.start());
    Client c;
    EXPECT_FALSE(sim.sendRaw(Channel::CmdRo, "x"));  // nobody has sent yet
    c.send(sim.address(), sim.cmdRoPort(), "garbage");
    ASSERT_TRUE(sim.waitForCount(Channel::CmdRo, 1));
    EXPECT_FALSE(sim.records()[0].decoded);
    EXPECT_TRUE(sim.sendRaw(Channel::CmdRo, std::string("\x02no etx", 7)));
    EXPECT_EQ(c.receive()->bytes, std::string("\x02no etx", 7));

    const mivosim::Ports before = sim.ports();
    sim.stop();
    ASSERT_TRUE(sim.start());
    EXPECT_EQ(sim.cmdRoPort(), before.cmdRo);
    EXPECT_EQ(sim.cmdRwPort(), before.cmdRw);
    EXPECT_EQ(c.ask(sim, Channel::CmdRo, 1, "enq"), "ok");
}

TEST(SimController, SeventeenControllersServeAtOnce)
{
    std::vector<std::unique_ptr<Controller>> sims;
    for (int i = 1; i <= 17; ++i) {
        sims.push_back(std::make_unique<Controller>("127.0.0." + std::to_string(i)));
        std::string why;
        ASSERT_TRUE(sims.back()->start(&why)) << why;
        sims.back()->onCommand("who").answer("controller " + std::to_string(i));
    }
    Client c;
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(c.ask(*sims[size_t(i - 1)], Channel::CmdRo, uint32_t(i), "who"),
                  "controller " + std::to_string(i));
    for (auto& s : sims)
        EXPECT_EQ(s->records().size(), 1u);
}

TEST(SimController, SyncPortAnswersCountThenRecords)
{
    Controller sim("127.0.0.7");
    ASSERT_TRUE(sim.start());
    std::vector<std::string> images;
    for (char k = 'a'; k <= 'c'; ++k)
        images.push_back(std::string(432, k));
    sim.setSyncRecords(Controller::SyncKind::Motion, 1, images);
    Client c;
    // Reads a 4-byte little-endian count. The uint8_t casts prevent sign extension, so FF FF FF FF
    // becomes -1. Any other size gives -999, which no expectation uses, so a record datagram in
    // the wrong place cannot pass as a count.
    auto count = [](const std::string& b) {
        return b.size() == 4 ? int(uint8_t(b[0]) | uint8_t(b[1]) << 8 | uint8_t(b[2]) << 16 |
                                   uint32_t(uint8_t(b[3])) << 24)
                             : -999;
    };

    c.send(sim.address(), sim.syncPort(), "SYNC_START 1 2");
    // An answer is two datagrams: the count, then the records joined into one. Two of the three
    // stored images were asked for, so the second holds 2 * 432 = 864 bytes.
    EXPECT_EQ(c.receive()->bytes, bytesOf({2, 0, 0, 0}));
    EXPECT_EQ(c.receive()->bytes, images[0] + images[1]);

    // A requested number of -1 yields one record. It is images[0] again, so the earlier request
    // did not use up the stored records.
    c.send(sim.address(), sim.syncPort(), "SYNC_START 1 -1");
    EXPECT_EQ(count(c.receive()->bytes), 1);
    EXPECT_EQ(c.receive()->bytes, images[0]);

    // No debug records for robot 1: a count of 0 and nothing after it.
    c.send(sim.address(), sim.syncPort(), "SYNC_DEBUG_START 1 5");
    EXPECT_EQ(count(c.receive()->bytes), 0);
    EXPECT_EQ(c.receive(300), std::nullopt);

    // Overrides the count sent, whatever is stored. With a negative count no record datagram
    // follows, although three images are available.
    sim.setSyncCount(-1);
    c.send(sim.address(), sim.syncPort(), "SYNC_START 1 3");
    EXPECT_EQ(count(c.receive()->bytes), -1);
    EXPECT_EQ(c.receive(300), std::nullopt);

    sim.setSyncCount(std::nullopt);
    sim.setSyncSilent(true);
    c.send(sim.address(), sim.syncPort(), "SYNC_START 1 3");
    c.send(sim.address(), sim.syncPort(), "SYNC_START 1");  // malformed: never answered
    // The fifth request is the one sent in silent mode, so being silent stops the answer but not
    // the recording.
    ASSERT_TRUE(sim.waitForCount(Channel::Sync, 5));
    EXPECT_EQ(sim.records(Channel::Sync)[0].bytes, "SYNC_START 1 2");
    EXPECT_EQ(c.receive(300), std::nullopt);
}

TEST(SimController, StartFailsWhenAPortIsTaken)
{
    Controller first("127.0.0.8");
    ASSERT_TRUE(first.start());
    mivosim::Ports same;
    // Same address and same port as the running controller, so the second one cannot bind its
    // read-only command port.
    same.cmdRo = first.cmdRoPort();
    Controller second("127.0.0.8", same);
    std::string why;
    EXPECT_FALSE(second.start(&why));
    EXPECT_NE(why.find("bind"), std::string::npos) << why;
    EXPECT_FALSE(second.running());
    Client c;
    // The failed start must leave the owner of the port untouched and still answering.
    EXPECT_EQ(c.ask(first, Channel::CmdRo, 1, "enq"), "ok");
}

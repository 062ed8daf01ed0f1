// A simulated robot controller for the tests, and the core of `mivo-sim`.
//
// One Controller stands for one controller at one loopback address
// (127.0.0.x). Each of its channels is a server on its own port with its own
// thread; a port given as 0 takes any free one, and the getters return what was
// bound. Every datagram that arrives is recorded with its exact bytes, so tests
// assert what the library put on the wire; answers are scripted in a line that
// reads like the story of the test:
//
//     mivosim::Controller sim("127.0.0.2");
//     sim.start();
//     sim.onCommand("curmtn 1").answer("&1&2&").late(300);
//     sim.onNextCommand("enq").never();
//     auto rec = sim.waitForCommand("curmtn 1");
//
// The class is laid out in one section per channel; each section holds the
// members of that channel only. The core (sockets, threads, timer, recording)
// serves all of them.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim_codec.h"

namespace mivosim
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous by default: the tests also run under qemu.
constexpr milliseconds kDefaultDeadline{20000};

enum class Channel { CmdRw, CmdRo, Term, Telnet, RtRo, RtWo, Sync };
constexpr int kChannelCount = 7;
const char* channelName(Channel ch);

struct Ports {
    int cmdRw = 0;   // command read/write, datagram
    int cmdRo = 0;   // command read-only, datagram
    int term = 0;    // terminal, stream
    int telnet = 0;  // terminal pass-through, stream
    int rtRo = 0;    // real-time read-only, datagram
    int rtWo = 0;    // real-time write-only, datagram
    int sync = 0;    // synchronous queries, datagram

    int& operator[](Channel ch);
    int operator[](Channel ch) const;
};

struct Endpoint {
    std::string address;
    int port = 0;

    bool operator==(const Endpoint& o) const { return port == o.port && address == o.address; }
    bool operator<(const Endpoint& o) const
    {
        return address != o.address ? address < o.address : port < o.port;
    }
};

// One datagram (or one stream read) received or sent by the simulator.
struct Record {
    Channel channel = Channel::CmdRo;
    std::string bytes;  // exactly as on the wire
    Endpoint peer;      // the sender of a received datagram, the receiver of a sent one
    Clock::time_point at;
    // Command ports: set when the bytes are a well-formed command packet.
    bool decoded = false;
    bool checksumOk = false;
    uint32_t seqno = 0;
    std::string text;
};

// How a datagram leaves the simulator: by default from the channel's own
// socket; or from another local port, or from another local address.
struct SendFrom {
    bool otherPort = false;
    std::string address;  // empty: the controller's own
};

class Controller;

// ============================================================================
// Command ports: scripted answers
// ============================================================================

// A scripted answer to a command text. Rules are tried newest first; one that
// matches decides the answer of that request. Without answer() or answerRaw()
// the built-in answer is sent, with the rule's changes (late, twice, ...).
class CommandRule
{
public:
    CommandRule& answer(std::string text);
    // The exact bytes to send instead of a packet, or bytes made from the
    // request's sequence number (truncated packets, bad hex, missing STX/ETX).
    CommandRule& answerRaw(std::string bytes);
    CommandRule& answerRaw(std::function<std::string(uint32_t seqno)> make);
    CommandRule& late(int ms);
    CommandRule& never();
    CommandRule& twice();
    CommandRule& withSeqno(uint32_t seqno);
    CommandRule& withOtherSeqno();  // a number no request near this one carries
    CommandRule& badChecksum();
    CommandRule& upperCaseHex();
    CommandRule& fromOtherPort();
    CommandRule& fromAddress(std::string address);
    CommandRule& onlyOn(Channel ch);  // CmdRo or CmdRw; both by default
    CommandRule& times(int n);        // the rule expires after n uses

    int hits() const;  // requests the rule has answered (or dropped)

    struct Data;

private:
    friend class Controller;
    CommandRule(std::mutex* mu, std::shared_ptr<Data> d) : mu_(mu), d_(std::move(d)) {}
    template <class F>
    CommandRule& edit(F f);

    std::mutex* mu_;
    std::shared_ptr<Data> d_;
};

// ============================================================================
// Terminal and telnet: scripted sessions
// ============================================================================

// How a terminal (or telnet) session greets the library, set per channel.
struct TermConfig {
    // Telnet only: bytes sent first, and whether the session then waits for
    // IAC SB TERMINAL-TYPE ... SE before it shows the login.
    std::string opening = "\xff\xfd\x18";  // IAC DO TERMINAL-TYPE
    bool expectTerminalType = true;
    int loginDelayMs = 0;             // before the banner
    std::vector<std::string> banner;  // lines before the login prompt
    std::string loginPrompt = "login: ";
    int loginAnswerDelayMs = 0;  // between the login name and the answer
    // The terminal's latency: the time before every answer, to the login name
    // (added to loginAnswerDelayMs) and to every line.
    int latencyMs = 0;
    std::string loginAnswer = "\n>";  // each "\n" becomes lineEnd
    std::string lineEnd = "\r\n";     // for the banner and the replies
    std::string prompt = ">";
    bool closeAfterLogin = false;  // drop the connection once the name came
};

// One connection on the terminal or telnet port, as a hook sees it: it may
// read and write freely (file-transfer frames) and then hand the session back.
class TermSession
{
public:
    Channel channel() const { return ch_; }
    // What the library sent, waiting up to ms for something; empty at time-out,
    // close or stop. Recorded like every byte received.
    std::string read(milliseconds ms = kDefaultDeadline);
    // One line without its LF (a trailing CR removed); nullopt at time-out,
    // close or stop.
    std::optional<std::string> readLine(milliseconds ms = kDefaultDeadline);
    bool send(std::string_view bytes);
    // Waits ms (false when the controller stops meanwhile).
    bool pause(int ms);
    void close();
    bool closed() const { return closed_; }

private:
    friend class Controller;
    TermSession(Controller* c, Channel ch, int fd, Endpoint peer)
        : c_(c), ch_(ch), fd_(fd), peer_(std::move(peer))
    {
    }
    bool fill(milliseconds ms);

    Controller* c_;
    Channel ch_;
    int fd_;
    Endpoint peer_;
    std::string pending_;
    bool closed_ = false;
};

// Takes the session after its line; true hands it back to the line loop (the
// hook has sent whatever prompt it wants), false closes it.
using TermHook = std::function<bool(TermSession&)>;

// A scripted answer to a terminal line (the text before LF, without a trailing
// CR). Rules are tried newest first. Without reply() or replyRaw() the answer
// is the prompt alone.
class TermRule
{
public:
    TermRule& reply(std::string text);      // each "\n" becomes the line end
    TermRule& replyRaw(std::string bytes);  // sent as they are
    TermRule& late(int ms);                 // before the reply
    TermRule& promptLate(int ms);           // between the reply and the prompt
    TermRule& noPrompt();
    TermRule& closeAfter();             // close after the reply, no prompt
    TermRule& takeOver(TermHook hook);  // after the reply, instead of the prompt
    TermRule& times(int n);             // the rule expires after n uses
    int hits() const;

    struct Data;

private:
    friend class Controller;
    TermRule(std::mutex* mu, std::shared_ptr<Data> d) : mu_(mu), d_(std::move(d)) {}
    template <class F>
    TermRule& edit(F f);

    std::mutex* mu_;
    std::shared_ptr<Data> d_;
};

// A file transfer driven from the controller's side, for TermRule::takeOver
// after the transfer's command line: the steps run in order on the session's
// thread, and each reply step waits for the library's next reply frame
// (STX ... ETB). Copies share the script and its results, so a test keeps one
// and gives hook() to the rule.
class TransferScript
{
public:
    TransferScript();
    // ENQ, STX, the letter, the body and ETB in one write; then the reply.
    TransferScript& frame(char letter, std::string body = "");
    // The same frame without waiting for a reply.
    TransferScript& frameOnly(char letter, std::string body = "");
    TransferScript& send(std::string bytes);  // as they are: messages, pieces of frames
    TransferScript& awaitReply();
    TransferScript& pause(int ms);  // the controller's own pace between pieces
    TransferScript& hangup();       // ends the session: the connection closes
    TermHook hook() const;

    // The reply frames received so far, each from STX to ETB.
    std::vector<std::string> replies() const;
    // Waits until the script has run; true when every step succeeded.
    bool waitDone(milliseconds deadline = kDefaultDeadline) const;
    static std::string frameBytes(char letter, const std::string& body = "");

    struct Data;

private:
    std::shared_ptr<Data> d_;
};

class Controller
{
public:
    explicit Controller(std::string address = "127.0.0.1", Ports ports = {});
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Binds every channel and starts its thread. A restart binds the same
    // ports again. False (with the reason in *why) when a port cannot be had.
    bool start(std::string* why = nullptr);
    // Stops and joins every thread and closes every socket; pending late
    // answers are dropped. The recording stays.
    void stop();
    bool running() const;

    const std::string& address() const { return address_; }
    Ports ports() const;
    int port(Channel ch) const;
    int cmdRwPort() const { return port(Channel::CmdRw); }
    int cmdRoPort() const { return port(Channel::CmdRo); }
    int termPort() const { return port(Channel::Term); }
    int telnetPort() const { return port(Channel::Telnet); }
    int rtRoPort() const { return port(Channel::RtRo); }
    int rtWoPort() const { return port(Channel::RtWo); }
    int syncPort() const { return port(Channel::Sync); }

    // ========================================================================
    // Command ports (read/write and read-only)
    // ========================================================================

    // Persistent rule for one command text / for the next such request only /
    // for any text.
    CommandRule onCommand(std::string text);
    CommandRule onNextCommand(std::string text);
    CommandRule onAnyCommand();
    void clearRules();

    // Built-in answers: "connect" ("ok"; any other text refuses the
    // connection), "app" and the parameter text that follows it, "enq".
    void setConnectAnswer(std::string text);
    void setAppAnswer(std::string text);
    void setParamAnswer(std::string text);
    void setEnqAnswer(std::string text);

    // Asked for the answer of a command that no rule and no built-in answer
    // takes; nullopt leaves the request unanswered. Without a fallback such a
    // command is answered "No service for comand <text>".
    using Fallback = std::function<std::optional<std::string>(const std::string& text)>;
    void setFallback(Fallback f);

    // The parameter text received after "app" (nullopt before any).
    std::optional<std::string> appParam() const;
    // Peers whose "connect" was answered "ok" and that have not disconnected;
    // the read/write port serves other commands only to them.
    bool isConnected(const Endpoint& peer) const;
    size_t connectedPeers() const;

    // Sends bytes as they are from a channel's socket, to a peer or to the
    // last sender on that channel (false when there is none or the send fails).
    bool sendRaw(Channel from, std::string_view bytes, const Endpoint& to, SendFrom src = {});
    bool sendRaw(Channel from, std::string_view bytes);
    std::optional<Endpoint> lastPeer(Channel ch) const;

    // ========================================================================
    // Recording (every channel)
    // ========================================================================

    std::vector<Record> records() const;  // received, all channels, in order
    std::vector<Record> records(Channel ch) const;
    // What the simulator sent. A send under way is waited for, so that what a
    // peer has received is never missing here.
    std::vector<Record> sent(Channel ch) const;
    size_t commandCount(const std::string& text) const;
    bool waitForCommandCount(const std::string& text, size_t n,
                             milliseconds deadline = kDefaultDeadline) const;
    // The first received command packet with this text.
    std::optional<Record> waitForCommand(const std::string& text,
                                         milliseconds deadline = kDefaultDeadline) const;
    bool waitForCount(Channel ch, size_t n, milliseconds deadline = kDefaultDeadline) const;
    bool waitForSent(Channel ch, size_t n, milliseconds deadline = kDefaultDeadline) const;
    void clearRecords();

    // ========================================================================
    // Terminal and telnet
    // ========================================================================
public:
    // Greeting of the channel's next sessions (Term or Telnet).
    void setTermConfig(const TermConfig& cfg, Channel ch = Channel::Term);
    TermConfig termConfig(Channel ch = Channel::Term) const;
    // Persistent rule for one line / for the next such line / for any line.
    TermRule onLine(std::string line, Channel ch = Channel::Term);
    TermRule onNextLine(std::string line, Channel ch = Channel::Term);
    TermRule onAnyLine(Channel ch = Channel::Term);
    void clearTermRules();

    // Every byte the library sent on the channel, in order, over all sessions.
    std::string termInput(Channel ch = Channel::Term) const;
    // The same cut into lines, each with its LF; an unfinished tail is left out.
    std::vector<std::string> termLines(Channel ch = Channel::Term) const;
    // Lines after the login name of the latest session (the command lines).
    std::vector<std::string> termCommands(Channel ch = Channel::Term) const;
    bool waitForTermLine(const std::string& line, Channel ch = Channel::Term,
                         milliseconds deadline = kDefaultDeadline) const;
    // Sessions accepted / ended on the channel so far.
    int termSessions(Channel ch = Channel::Term) const;
    int termSessionsEnded(Channel ch = Channel::Term) const;
    bool waitForTermSessionsEnded(int n, Channel ch = Channel::Term,
                                  milliseconds deadline = kDefaultDeadline) const;
    // Waits until the peer's socket holds every byte the terminal and telnet
    // sessions have sent (all acknowledged). On a loaded machine a send that
    // has returned may still be on its way.
    bool waitDelivered(milliseconds deadline = kDefaultDeadline) const;

private:
    friend class TermSession;
    bool startTerminalChannels(std::string* why);
    void stopTerminalChannels();
    void termSession(Channel ch, int fd, const Endpoint& peer);
    bool termLogin(TermSession& s, const TermConfig& cfg);
    bool termServeLine(TermSession& s, const TermConfig& cfg, const std::string& line);
    TermRule addTermRule(std::optional<std::string> line, Channel ch, int remaining);
    static int termIndex(Channel ch) { return ch == Channel::Telnet ? 1 : 0; }

    // Under mu_.
    TermConfig termCfg_[2];
    std::vector<std::shared_ptr<TermRule::Data>> termRules_;
    std::string termIn_[2];
    size_t termCommandStart_[2] = {0, 0};  // offset in termIn_ after the latest login
    int termSessions_[2] = {0, 0};
    int termEnded_[2] = {0, 0};

    // ========================================================================
    // Real-time read-only and write-only
    // ========================================================================
public:
    // Frames: 14-byte address header, then type, sequence number, code and a
    // reserved word (16 bits each, little-endian). Every frame the simulator
    // sends ends in the channel's checksum.
    struct RtFrame {
        uint16_t type = 0;  // 1 command or reply, 2 cyclic
        uint16_t seq = 0;
        uint16_t code = 0;  // command code, or the control kinds of a request
        uint16_t data0 = 0;
        std::string bytes;
    };
    static std::optional<RtFrame> decodeRt(const std::string& bytes);
    // The channel checksum over the first len bytes.
    static uint16_t rtChecksum(const std::string& bytes, size_t len);
    // Header, body and checksum; the address header's source is the
    // simulator's own address 02:00:00:00:00:xx.
    std::string rtFrame(uint16_t type, uint16_t seq, uint16_t code, const std::string& body) const;

    // What a cyclic reply reports for one robot; the first rtAxes values of
    // each per-axis block are sent.
    struct RtRobot {
        int16_t rtc[4] = {0, 0, 0, 6};  // rtc_sw, err_flag, rtc_count, axis_no
        float ang[18] = {}, angRef[18] = {}, cur[18] = {}, curRef[18] = {};
        float curSat[18] = {}, curSatRef[18] = {}, angVel[18] = {}, angVelRef[18] = {};
        int32_t enc[18] = {}, encRef[18] = {};
        int16_t errorLamp = 0;
        int32_t errorCode = 0;
        float pose[14] = {};  // xyzoat, its reference, speed, reference speed
        unsigned char status[32] = {};
    };
    void setRtRobots(std::vector<RtRobot> robots);  // one section each; one robot by default
    void setRtAxes(int n);                          // values per axis block, 6 by default
    void setRtSignals(std::string dout, std::string din, std::string internal);  // 120 bytes each
    // Data kinds served: a reply carries those asked for by start code 1 that
    // are offered here (0x17 by default).
    void setRtOffered(uint16_t kinds);
    // Acknowledge every datagram on the write-only port with 10 zero bytes
    // (on by default).
    void setRtAck(bool on);
    // While started, also send a cyclic reply every `ms` (0: only on request).
    void setRtStream(int ms);
    // Answer nothing on the real-time ports.
    void setRtSilent(bool silent);
    // The cyclic reply the simulator would send now with this number.
    std::string rtCyclicReply(uint16_t seq) const;
    bool rtStarted() const;

    // Received on the write-only port: command frames with this code, cyclic
    // requests (type 2); 10-byte zero datagrams on the read-only port.
    size_t rtCommandCount(uint16_t code) const;
    bool waitForRtCommand(uint16_t code, size_t n, milliseconds deadline = kDefaultDeadline) const;
    std::vector<RtFrame> rtRequests() const;
    bool waitForRtRequests(size_t n, milliseconds deadline = kDefaultDeadline) const;
    size_t rtZeroDatagrams() const;

private:
    bool startRealTimeChannels(std::string* why);
    void stopRealTimeChannels();
    void handleRtRo(const Record& rec);
    void handleRtWo(const Record& rec);
    void streamRt(uint64_t epoch);
    std::string rtCyclicReplyLocked(uint16_t seq) const;

    // Under mu_.
    std::vector<RtRobot> rtRobots_ = std::vector<RtRobot>(1);
    int rtAxes_ = 6;
    std::string rtSignals_[3] = {std::string(120, '\0'), std::string(120, '\0'),
                                 std::string(120, '\0')};
    uint16_t rtOffered_ = 0x17;
    uint16_t rtWanted_ = 0;
    bool rtAck_ = true;
    bool rtSilent_ = false;
    int rtStreamMs_ = 0;
    bool rtStarted_ = false;
    uint64_t rtEpoch_ = 0;  // a start or stop ends the stream of the one before
    uint16_t rtStreamSeq_ = 0;
    std::optional<Endpoint> rtPeer_;  // the library's read-only socket, learned from its kicks
    Clock::time_point rtLastKickReply_{};

    // ========================================================================
    // Sync
    // ========================================================================
public:
    // "SYNC_START robot n" asks for motion records, "SYNC_DEBUG_START robot n"
    // for debug records. The answer is a 4-byte count (little-endian) and,
    // when it is above 0, one datagram of the first min(n, set) record images
    // of that robot (n < 0 counts as 1). Other requests are not answered.
    enum class SyncKind { Motion, Debug };
    void setSyncRecords(SyncKind kind, int robot, std::vector<std::string> images);
    // Sends this count in place of the number of records that follow.
    void setSyncCount(std::optional<int32_t> count);
    // Records the requests and answers none.
    void setSyncSilent(bool silent);

private:
    bool startSyncChannel(std::string* why);
    void stopSyncChannel();
    void handleSync(const Record& rec);

    std::map<std::pair<SyncKind, int>, std::vector<std::string>> syncRecords_;  // under mu_
    std::optional<int32_t> syncCount_;
    bool syncSilent_ = false;

    // ========================================================================
    // Core, for every section
    // ========================================================================
private:
    // Binds the channel's socket on its port (0: any free one).
    bool openDatagram(Channel ch, std::string* why);
    bool openStream(Channel ch, std::string* why);
    // Runs a thread that records every datagram arriving on the channel and
    // hands it to the handler (on that thread).
    void serveDatagrams(Channel ch, std::function<void(const Record&)> handle);
    // Runs a thread that accepts connections; each session runs on its own
    // thread, and its descriptor is shut down at stop. ended runs on the
    // session's thread once the descriptor is closed.
    void serveStream(Channel ch, std::function<void(int fd, const Endpoint& peer)> session,
                     std::function<void()> ended = nullptr);
    // 1 readable, 0 time-out, -1 stopping or error. ms < 0 waits without limit.
    int waitReadable(int fd, int ms) const;
    bool stopping() const;
    // Sends one datagram and records it as sent.
    bool sendFrom(Channel ch, std::string_view bytes, const Endpoint& to, const SendFrom& src);
    // Runs fn on the timer thread at due (dropped when the controller stops).
    void at(Clock::time_point due, std::function<void()> fn);
    void record(Record r);
    // Around every send: the record, when the send succeeded, goes in before
    // the send counts as finished.
    void beginSend();
    void endSend(std::optional<Record> r);
    int fd(Channel ch) const { return fds_[int(ch)]; }

    void timerLoop();
    void datagramLoop(Channel ch, std::function<void(const Record&)> handle);
    void acceptLoop(Channel ch, std::function<void(int fd, const Endpoint& peer)> session,
                    std::function<void()> ended);
    int spareSocket(Channel ch);
    void closeAll();

    // Command ports.
    bool startCommandChannels(std::string* why);
    void handleCommand(const Record& rec);
    struct Builtin {
        enum Kind { Text, Silent, AskFallback } kind;
        std::string text;
    };
    Builtin builtinAnswer(Channel ch, const Endpoint& peer, const std::string& text);

    const std::string address_;
    Ports requested_;
    Ports bound_;
    int fds_[kChannelCount];
    int spareFds_[kChannelCount];
    int wake_[2] = {-1, -1};
    bool running_ = false;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Record> received_;
    std::vector<Record> sent_;
    int sending_ = 0;  // sends under way
    std::optional<Endpoint> lastPeer_[kChannelCount];

    mutable std::mutex threadsMu_;
    std::vector<std::thread> threads_;
    std::set<int> sessionFds_;

    std::mutex timerMu_;
    std::condition_variable timerCv_;
    std::multimap<Clock::time_point, std::function<void()>> timers_;
    bool timerStop_ = false;
    std::thread timer_;

    // Command ports, under mu_.
    std::vector<std::shared_ptr<CommandRule::Data>> rules_;
    std::string connectAnswer_ = "ok";
    std::string appAnswer_ = "ok";
    std::string paramAnswer_ = "ok";
    std::string enqAnswer_ = "ok";
    Fallback fallback_;
    std::optional<std::string> appParam_;
    std::set<Endpoint> connected_;
    std::set<Endpoint> expectingParam_;
};

}  // namespace mivosim

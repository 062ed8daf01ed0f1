// The simulated controller's real-time ports. The library kicks the
// read-only port with 10 zero bytes; the simulator answers a kick with a
// reply frame while it is not started, learning where the library reads.
// Command frames arrive on the write-only port and are answered on the
// read-only port; start code 3 is followed by a first cyclic reply, and every
// cyclic request by a reply carrying its sequence number and the agreed data
// kinds. In ack mode every datagram on the write-only port is acknowledged.
//
// The frame codec here is the simulator's own, written from the wire rules
// apart from the library's.
#include <string.h>

#include "sim.h"

namespace mivosim
{

namespace
{

// Serves both ways: an incoming datagram equal to this is a kick on the read-only port, and the
// same ten bytes go out as the acknowledge on the write-only port.
const std::string kZeros(10, '\0');
// Acknowledges of the simulator's own replies look like kicks; one kick
// answer per interval keeps the two from feeding each other.
constexpr milliseconds kKickInterval{100};

// Low byte first, whatever the host's order: 0x1234 is appended as 34 12.
void add16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

// The inverse of add16. It does no bounds check, so callers must make sure that i + 1 is still
// inside the string.
uint16_t at16(const std::string& s, size_t i)
{
    return uint16_t(uint8_t(s[i]) | uint8_t(s[i + 1]) << 8);
}

template <class T>
void addRaw(std::string& s, const T* p, size_t n)
{
    // n counts elements, not bytes. The values go out as they lie in memory, so multi-byte fields
    // take the host's byte order, unlike those written by add16.
    s.append(reinterpret_cast<const char*>(p), n * sizeof(T));
}

}  // namespace

uint16_t Controller::rtChecksum(const std::string& bytes, size_t len)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < len; i += 2)
        sum += at16(bytes, i);
    if (i < len && i + 1 < bytes.size())
        sum += uint32_t(uint8_t(bytes[i + 1])) << 8;  // odd count: the next byte, high
    // Folds the carries back into the low 16 bits. The first fold can itself carry, hence the
    // second: 0x1FFFF becomes 0x10000, then 0x10001, whose low word 0x0001 is inverted to 0xFFFE.
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum += sum >> 16;
    return uint16_t(~sum);
}

std::string Controller::rtFrame(uint16_t type, uint16_t seq, uint16_t code,
                                const std::string& body) const
{
    std::string f(6, char(0xFF));
    // The explicit length is needed because the literal contains NULs; without it the string would
    // end after the first byte and all later offsets would shift.
    f += std::string("\x02\x00\x00\x00\x00", 5);
    f.push_back(char(address_.empty() ? 1 : address_.back()));
    // Placeholder for the length at offset 12, filled in once the body is known. Type, sequence
    // and code follow at 14, 16 and 18, and the body starts at 22, the offsets decodeRt reads.
    add16(f, 0);
    add16(f, type);
    add16(f, seq);
    add16(f, code);
    add16(f, 0);
    f += body;
    // Pads to whole 16-bit words, so the checksum sees an even count and itself lands on an even
    // offset.
    if (f.size() % 2)
        f.push_back('\0');
    // The length counts the two checksum bytes still to come, and must be stored before the sum is
    // taken because the sum covers it. A 40-byte body gives 22 + 40 + 2 = 64.
    const uint16_t total = uint16_t(f.size() + 2);
    f[12] = char(total & 0xFF);
    f[13] = char(total >> 8);
    add16(f, rtChecksum(f, f.size()));
    return f;
}

std::optional<Controller::RtFrame> Controller::decodeRt(const std::string& bytes)
{
    // 22 bytes is the fixed header up to the body. A header without data is accepted, and data0
    // then reads as 0. Length field and checksum are not examined here; the raw datagram stays
    // available in bytes.
    if (bytes.size() < 22)
        return std::nullopt;
    RtFrame f;
    f.type = at16(bytes, 14);
    f.seq = at16(bytes, 16);
    f.code = at16(bytes, 18);
    f.data0 = bytes.size() >= 24 ? at16(bytes, 22) : 0;
    f.bytes = bytes;
    return f;
}

void Controller::setRtRobots(std::vector<RtRobot> robots)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtRobots_ = std::move(robots);
}

// Stored as given. Cyclic replies report this number unchanged but limit the values sent per array
// to 0..18.
void Controller::setRtAxes(int n)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtAxes_ = n;
}

void Controller::setRtSignals(std::string dout, std::string din, std::string internal)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtSignals_[0] = std::move(dout);
    rtSignals_[1] = std::move(din);
    rtSignals_[2] = std::move(internal);
    // Fixes each block at 120 bytes, cutting longer input and zero-filling shorter, so the signal
    // sections of a cyclic reply keep a constant size.
    for (std::string& s : rtSignals_)
        s.resize(120, '\0');
}

void Controller::setRtOffered(uint16_t kinds)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtOffered_ = kinds;
}

void Controller::setRtAck(bool on)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtAck_ = on;
}

void Controller::setRtStream(int ms)
{
    uint64_t epoch;
    bool kick;
    {
        std::lock_guard<std::mutex> lk(mu_);
        // A new timer chain is needed only when streaming goes from off to on in a started
        // session. A running chain picks up a changed interval at its next tick, and a second one
        // would double the replies.
        kick = rtStreamMs_ == 0 && ms > 0 && rtStarted_;
        rtStreamMs_ = ms;
        epoch = rtEpoch_;
    }
    if (kick)
        at(Clock::now(), [this, epoch] { streamRt(epoch); });
}

// While set, both port handlers drop what they receive, and a stream tick that falls due ends its
// chain. Clearing the flag does not revive a chain that has ended.
void Controller::setRtSilent(bool silent)
{
    std::lock_guard<std::mutex> lk(mu_);
    rtSilent_ = silent;
}

bool Controller::rtStarted() const
{
    std::lock_guard<std::mutex> lk(mu_);
    return rtStarted_;
}

// For callers that do not hold mu_. Code already under the lock must use the Locked form, since
// std::mutex cannot be taken twice by one thread.
std::string Controller::rtCyclicReply(uint16_t seq) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return rtCyclicReplyLocked(seq);
}

std::string Controller::rtCyclicReplyLocked(uint16_t seq) const
{
    // A kind is sent only if it was both requested by start code 1 and offered by the test: wanted
    // 0x7 with offered 0x5 gives 0x5, so ang and cur are sent and angRef is left out.
    const uint16_t mask = uint16_t(rtWanted_ & rtOffered_ & 0x1FFF);
    const size_t n = size_t(rtAxes_ < 0 ? 0 : rtAxes_ > 18 ? 18 : rtAxes_);
    std::string body;
    add16(body, uint16_t(rtAxes_));
    add16(body, mask);
    for (const RtRobot& r : rtRobots_) {
        // The sections have no tags. The reader finds them from the mask and axis count alone, so
        // the order below, by rising bit, is part of the format. Bits 0x40 and 0x100 each bring
        // two arrays.
        addRaw(body, r.rtc, 4);
        if (mask & 0x1)
            addRaw(body, r.ang, n);
        if (mask & 0x2)
            addRaw(body, r.angRef, n);
        if (mask & 0x4)
            addRaw(body, r.cur, n);
        if (mask & 0x8)
            addRaw(body, r.enc, n);
        if (mask & 0x10) {
            addRaw(body, &r.errorLamp, 1);
            addRaw(body, &r.errorCode, 1);
        }
        if (mask & 0x20)
            addRaw(body, r.curRef, n);
        if (mask & 0x40) {
            addRaw(body, r.curSat, n);
            addRaw(body, r.curSatRef, n);
        }
        if (mask & 0x80)
            addRaw(body, r.encRef, n);
        if (mask & 0x100) {
            addRaw(body, r.angVel, n);
            addRaw(body, r.angVelRef, n);
        }
        if (mask & 0x200)
            addRaw(body, r.pose, 14);
        // The signal blocks belong to the controller, not to a robot, so they repeat unchanged in
        // each robot's section: 240 bytes here and 120 for the next bit.
        if (mask & 0x400)
            body += rtSignals_[0] + rtSignals_[1];
        if (mask & 0x800)
            body += rtSignals_[2];
        if (mask & 0x1000)
            addRaw(body, r.status, 32);  // each section ends with its robot's status
    }
    return rtFrame(2, seq, 0, body);
}

// Frames received on the write-only port that pass `keep`; under mu_.
template <class Keep>
static size_t countRt(const std::vector<Record>& received, Keep keep)
{
    size_t n = 0;
    for (const Record& r : received) {
        auto f = r.channel == Channel::RtWo ? Controller::decodeRt(r.bytes) : std::nullopt;
        // Datagrams of other channels, and those too short to decode, never reach keep.
        n += f && keep(*f);
    }
    return n;
}

size_t Controller::rtCommandCount(uint16_t code) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return countRt(received_, [&](const RtFrame& f) { return f.type == 1 && f.code == code; });
}

bool Controller::waitForRtCommand(uint16_t code, size_t n, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    // Counts over all of received_, so commands that came before the call count too, and n of 0
    // returns at once. On timeout the result is the condition's last value.
    return cv_.wait_for(lk, deadline, [&] {
        return countRt(received_,
                       [&](const RtFrame& f) { return f.type == 1 && f.code == code; }) >= n;
    });
}

std::vector<Controller::RtFrame> Controller::rtRequests() const
{
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<RtFrame> out;
    // countRt serves here as a plain visitor: the frames are collected on the side and its count
    // is ignored.
    countRt(received_, [&](const RtFrame& f) {
        if (f.type == 2)
            out.push_back(f);
        return false;
    });
    return out;
}

bool Controller::waitForRtRequests(size_t n, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, deadline, [&] {
        return countRt(received_, [](const RtFrame& f) { return f.type == 2; }) >= n;
    });
}

size_t Controller::rtZeroDatagrams() const
{
    std::lock_guard<std::mutex> lk(mu_);
    size_t n = 0;
    for (const Record& r : received_)
        n += r.channel == Channel::RtRo && r.bytes == kZeros;
    return n;
}

bool Controller::startRealTimeChannels(std::string* why)
{
    if (!openDatagram(Channel::RtRo, why) || !openDatagram(Channel::RtWo, why))
        return false;
    {
        // Session state is reset before the handlers are attached, so the first datagram cannot
        // meet an old peer. The new epoch makes stream ticks still queued from an earlier run
        // return without sending.
        std::lock_guard<std::mutex> lk(mu_);
        rtStarted_ = false;
        rtPeer_.reset();
        ++rtEpoch_;
    }
    serveDatagrams(Channel::RtRo, [this](const Record& r) { handleRtRo(r); });
    serveDatagrams(Channel::RtWo, [this](const Record& r) { handleRtWo(r); });
    return true;
}

void Controller::stopRealTimeChannels()
{
    std::lock_guard<std::mutex> lk(mu_);
    rtStarted_ = false;
    ++rtEpoch_;
}

void Controller::handleRtRo(const Record& rec)
{
    if (rec.bytes != kZeros)
        return;
    std::string reply;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (rtSilent_)
            return;
        // A kick from another socket is a new session: whoever was started
        // before is gone.
        if (!rtPeer_ || !(*rtPeer_ == rec.peer)) {
            rtPeer_ = rec.peer;
            rtStarted_ = false;
            ++rtEpoch_;
        }
        const auto now = Clock::now();
        // The interval also holds for a new peer, which is remembered although its kick gets no
        // answer. With kicks at 0, 60 and 120 ms, those at 0 and 120 are answered.
        if (rtStarted_ || now - rtLastKickReply_ < kKickInterval)
            return;
        rtLastKickReply_ = now;
        reply = rtFrame(1, 0, 0, std::string(40, '\0'));
    }
    sendFrom(Channel::RtRo, reply, rec.peer, {});
}

void Controller::handleRtWo(const Record& rec)
{
    bool ack;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (rtSilent_)
            return;
        ack = rtAck_;
    }
    // Acknowledged before decoding, so even a datagram too short to be a frame gets one. It goes
    // to the sender's socket, while replies go to the peer learned on the read-only port.
    if (ack)
        sendFrom(Channel::RtWo, kZeros, rec.peer, {});
    auto f = decodeRt(rec.bytes);
    if (!f)
        return;

    // Replies are built under the lock, in step with the state change, and sent after it is
    // released.
    std::vector<std::string> out;
    std::optional<Endpoint> peer;
    uint64_t epoch = 0;
    int stream = 0;
    {
        std::lock_guard<std::mutex> lk(mu_);
        peer = rtPeer_;
        // Echoes the 32 bytes at offsets 22..53, which need a datagram of at least 54 bytes; a
        // shorter one is answered with zeros. Eight more zero bytes make the 40-byte body.
        if (f->type == 1) {
            // The reply echoes the command's header and data words.
            std::string body =
                rec.bytes.size() >= 54 ? rec.bytes.substr(22, 32) : std::string(32, '\0');
            out.push_back(rtFrame(1, f->seq, f->code, body + std::string(8, '\0')));
            if (f->code == 1) {
                rtWanted_ = f->data0;
                rtStarted_ = false;
                ++rtEpoch_;
            } else if (f->code == 3) {
                rtStarted_ = true;
                // The new epoch retires any stream left from an earlier start, so a repeated start
                // does not leave two chains running.
                epoch = ++rtEpoch_;
                rtStreamSeq_ = 0;
                // The first cyclic reply takes sequence 0 and follows the command's reply in out;
                // streamed replies continue from 1.
                out.push_back(rtCyclicReplyLocked(rtStreamSeq_++));
                stream = rtStreamMs_;
            } else if (f->code == 4) {
                rtStarted_ = false;
                ++rtEpoch_;
            }
        } else if (f->type == 2 && rtStarted_) {
            out.push_back(rtCyclicReplyLocked(f->seq));
        }
    }
    // Without a kick there is no known address to answer. The command's state changes above still
    // stand, but nothing is sent and no stream is scheduled.
    if (!peer)
        return;
    for (const std::string& b : out)
        sendFrom(Channel::RtRo, b, *peer, {});
    if (stream > 0)
        at(Clock::now() + milliseconds(stream), [this, epoch] { streamRt(epoch); });
}

void Controller::streamRt(uint64_t epoch)
{
    std::string bytes;
    std::optional<Endpoint> peer;
    int ms;
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Each tick rechecks everything that may have changed since it was queued. Returning here
        // also ends the chain, because the next tick is scheduled at the bottom.
        if (epoch != rtEpoch_ || !rtStarted_ || rtStreamMs_ <= 0 || !rtPeer_ || rtSilent_)
            return;
        bytes = rtCyclicReplyLocked(rtStreamSeq_++);
        peer = rtPeer_;
        ms = rtStreamMs_;
    }
    sendFrom(Channel::RtRo, bytes, *peer, {});
    at(Clock::now() + milliseconds(ms), [this, epoch] { streamRt(epoch); });
}

}  // namespace mivosim

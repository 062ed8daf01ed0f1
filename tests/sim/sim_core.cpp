// Core of the simulated controller: binding, one thread per channel, the timer
// thread for late sends, and the recording that every channel shares.
//
// Each channel thread waits on its socket and on a wake pipe; stop() writes the
// pipe once (it stays readable), so every wait returns, and then joins them all.
// The sections of other channels are started through hooks that have empty
// defaults here and are defined by their own files (the library is linked
// whole, so the definitions there take the place of these).
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim.h"

namespace mivosim
{

// Runs the sockets and threads of the simulated controller and keeps a record of what it received
// and sent. A received datagram goes from datagramLoop() through makeRecord() and record() to the
// channel's handler, and sendFrom() puts what it sent on a second list. Tests wait on those lists
// through cv_. Three locks split the state: timerMu_ guards the pending callbacks, threadsMu_ the
// threads and session descriptors, and mu_ the channel descriptors, bound ports, records and send
// counter. Threads are joined before closeAll(), because they use the descriptors without holding
// a lock.
const char* channelName(Channel ch)
{
    switch (ch) {
        case Channel::CmdRw:
            return "cmd-rw";
        case Channel::CmdRo:
            return "cmd-ro";
        case Channel::Term:
            return "term";
        case Channel::Telnet:
            return "telnet";
        case Channel::RtRo:
            return "rt-ro";
        case Channel::RtWo:
            return "rt-wo";
        case Channel::Sync:
            return "sync";
    }
    return "?";
}

int& Ports::operator[](Channel ch)
{
    switch (ch) {
        case Channel::CmdRw:
            return cmdRw;
        case Channel::CmdRo:
            return cmdRo;
        case Channel::Term:
            return term;
        case Channel::Telnet:
            return telnet;
        case Channel::RtRo:
            return rtRo;
        case Channel::RtWo:
            return rtWo;
        case Channel::Sync:
            break;
    }
    // Sync shares this return with values outside the enumeration, so a reference to some field is
    // returned in every case.
    return sync;
}

int Ports::operator[](Channel ch) const
{
    // The cast reuses the switch above; the field is only read and its value returned as a copy.
    return (*const_cast<Ports*>(this))[ch];
}

// Empty defaults of the other sections' hooks; their files define the real ones.
__attribute__((weak)) bool Controller::startTerminalChannels(std::string*)
{
    // Reports success, so start() goes on to the next section when this one has no definition of
    // its own.
    return true;
}
__attribute__((weak)) void Controller::stopTerminalChannels() {}
__attribute__((weak)) bool Controller::startRealTimeChannels(std::string*)
{
    return true;
}
__attribute__((weak)) void Controller::stopRealTimeChannels() {}
__attribute__((weak)) bool Controller::startSyncChannel(std::string*)
{
    return true;
}
__attribute__((weak)) void Controller::stopSyncChannel() {}

namespace
{

bool makeAddr(const std::string& address, int port, sockaddr_in* sa)
{
    memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(uint16_t(port));
    // Takes dotted IPv4 only: inet_pton() returns 0 for a name such as "localhost" or for an empty
    // string, and the result is then false.
    return inet_pton(AF_INET, address.c_str(), &sa->sin_addr) == 1;
}

Endpoint toEndpoint(const sockaddr_in& sa)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf);
    return Endpoint{buf, ntohs(sa.sin_port)};
}

// Finds the port the kernel chose when port 0 was asked for. A failure gives 0, which ports()
// reads as not bound.
int boundPort(int fd)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

// A socket of the given type bound to address:port; -1 with the reason.
int bindSocket(int type, const std::string& address, int port, std::string* why)
{
    sockaddr_in sa;
    if (!makeAddr(address, port, &sa)) {
        if (why)
            *why = "bad address " + address;
        return -1;
    }
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why)
            *why = std::string("socket: ") + strerror(errno);
        return -1;
    }
    // Lets a stream port be bound again while old connections linger in TIME_WAIT. Datagram
    // sockets go without it, since on Linux it would let two of them share a port and hide the
    // clash.
    if (type == SOCK_STREAM) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // The reason is built before close(), which may overwrite errno.
        if (why)
            *why = "bind " + address + ":" + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Command-port datagrams are decoded as they are recorded.
Record makeRecord(Channel ch, std::string_view bytes, const Endpoint& peer)
{
    Record r;
    r.channel = ch;
    r.bytes.assign(bytes);
    r.peer = peer;
    r.at = Clock::now();
    if (ch == Channel::CmdRw || ch == Channel::CmdRo) {
        // A datagram that does not decode is still recorded, with decoded left false, so it counts
        // for its channel but matches no command text.
        if (auto p = decodePacket(r.bytes)) {
            r.decoded = true;
            r.checksumOk = p->checksumOk;
            r.seqno = p->seqno;
            r.text = p->text;
        }
    }
    return r;
}

std::vector<Record> onChannel(const std::vector<Record>& v, Channel ch)
{
    std::vector<Record> out;
    for (const Record& r : v) {
        if (r.channel == ch)
            out.push_back(r);
    }
    return out;
}

}  // namespace

Controller::Controller(std::string address, Ports ports)
    : address_(std::move(address)), requested_(ports)
{
    // -1 marks a closed slot, because 0 is a valid descriptor.
    for (int i = 0; i < kChannelCount; ++i) {
        fds_[i] = -1;
        spareFds_[i] = -1;
    }
}

Controller::~Controller()
{
    // The threads capture this, and destroying a joinable std::thread ends the process, so they
    // must be joined first.
    stop();
}

bool Controller::start(std::string* why)
{
    if (running_)
        return true;
    std::string reason;
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        if (why)
            *why = std::string("pipe: ") + strerror(errno);
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(timerMu_);
        timerStop_ = false;
    }
    timer_ = std::thread([this] { timerLoop(); });
    // Set before the channels start, because stop() returns at once when it is false and could not
    // clean up after a failed start.
    running_ = true;
    // The first failure skips the later sections, yet stop() calls the stop hook of each one, so
    // those hooks must cope with a section that was not started.
    bool ok = startCommandChannels(&reason) && startTerminalChannels(&reason) &&
              startRealTimeChannels(&reason) && startSyncChannel(&reason);
    if (!ok) {
        stop();
        if (why)
            *why = reason;
        return false;
    }
    return true;
}

// Must not be called from a timer callback or a channel handler, as it would then join its own
// thread.
void Controller::stop()
{
    if (!running_)
        return;
    {
        // The timer goes first: once it is joined, no callback can send on a descriptor that
        // closeAll() is about to close.
        std::lock_guard<std::mutex> lk(timerMu_);
        timerStop_ = true;
        timers_.clear();
    }
    timerCv_.notify_all();
    if (timer_.joinable())
        timer_.join();
    char b = 1;
    if (write(wake_[1], &b, 1) != 1) {
    }
    std::vector<std::thread> threads;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(threadsMu_);
            // shutdown() wakes a session blocked in a read or write on its socket, which may not
            // be watching the wake pipe. The descriptor stays open; the session's thread closes
            // it.
            for (int sfd : sessionFds_)
                shutdown(sfd, SHUT_RDWR);
            // Taken out under the lock but joined outside it: a session thread needs threadsMu_ to
            // deregister, so joining with the lock held would deadlock.
            threads.swap(threads_);
        }
        if (threads.empty())
            break;
        // An accept thread may still add a session while we join; loop until none.
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }
    stopSyncChannel();
    stopRealTimeChannels();
    stopTerminalChannels();
    closeAll();
    running_ = false;
}

// bound_ is left as it is, so a later start() asks for the same ports again, even those that were
// first requested as 0.
void Controller::closeAll()
{
    std::lock_guard<std::mutex> lk(mu_);
    for (int i = 0; i < kChannelCount; ++i) {
        if (fds_[i] >= 0)
            close(fds_[i]);
        if (spareFds_[i] >= 0)
            close(spareFds_[i]);
        fds_[i] = -1;
        spareFds_[i] = -1;
    }
    for (int& w : wake_) {
        if (w >= 0)
            close(w);
        w = -1;
    }
}

bool Controller::running() const
{
    return running_;
}

Ports Controller::ports() const
{
    std::lock_guard<std::mutex> lk(mu_);
    Ports p = requested_;
    // A bound port replaces the requested one: with 0 requested and 40123 bound, the result is
    // 40123; before binding it is 0.
    for (int i = 0; i < kChannelCount; ++i) {
        if (bound_[Channel(i)] != 0)
            p[Channel(i)] = bound_[Channel(i)];
    }
    return p;
}

int Controller::port(Channel ch) const
{
    return ports()[ch];
}

bool Controller::openDatagram(Channel ch, std::string* why)
{
    // Called before mu_ is taken below, since ports() locks the same non-recursive mutex.
    int p = ports()[ch];
    int s = bindSocket(SOCK_DGRAM, address_, p, why);
    if (s < 0)
        return false;
    std::lock_guard<std::mutex> lk(mu_);
    fds_[int(ch)] = s;
    bound_[ch] = boundPort(s);
    return true;
}

bool Controller::openStream(Channel ch, std::string* why)
{
    int p = ports()[ch];
    int s = bindSocket(SOCK_STREAM, address_, p, why);
    if (s < 0)
        return false;
    if (listen(s, 8) != 0) {
        if (why)
            *why = std::string("listen: ") + strerror(errno);
        close(s);
        return false;
    }
    std::lock_guard<std::mutex> lk(mu_);
    fds_[int(ch)] = s;
    bound_[ch] = boundPort(s);
    return true;
}

// Returns 1 when fd has something to report, 0 on timeout and -1 on stop or a failed poll. A stop
// wins when both are ready. 1 can also mean an error or hangup on fd, which the caller's next call
// on it reports. A negative ms waits without limit, and a signal restarts the full timeout.
int Controller::waitReadable(int fd, int ms) const
{
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        int n = poll(p, 2, ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (p[1].revents & POLLIN))
            return -1;
        if (n == 0)
            return 0;
        return 1;
    }
}

bool Controller::stopping() const
{
    pollfd p = {wake_[0], POLLIN, 0};
    // A zero timeout only looks at the pipe and leaves its byte there for the other threads. A
    // failed poll also counts as stopping.
    return poll(&p, 1, 0) != 0;
}

void Controller::serveDatagrams(Channel ch, std::function<void(const Record&)> handle)
{
    std::lock_guard<std::mutex> lk(threadsMu_);
    threads_.emplace_back([this, ch, h = std::move(handle)] { datagramLoop(ch, h); });
}

void Controller::datagramLoop(Channel ch, std::function<void(const Record&)> handle)
{
    // Read once, so the channel must be open before its thread starts.
    const int s = fd(ch);
    // Larger than any IPv4 UDP payload (65507 bytes), so no datagram is cut short.
    std::string buf(65536, '\0');
    for (;;) {
        if (waitReadable(s, -1) != 1)
            return;
        sockaddr_in sa;
        socklen_t len = sizeof sa;
        // MSG_DONTWAIT matters because poll can report a datagram that is then dropped for a bad
        // checksum; a blocking read would hang where the wake pipe cannot reach it. An empty
        // datagram gives 0 and is recorded like the rest.
        ssize_t n =
            recvfrom(s, &buf[0], buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0)
            continue;
        Record r = makeRecord(ch, std::string_view(buf.data(), size_t(n)), toEndpoint(sa));
        // Recorded before it is handled, so lastPeer() already names the sender when the handler
        // runs. The handler runs on this thread and holds up the channel's next datagram until it
        // returns.
        record(r);
        if (handle)
            handle(r);
    }
}

void Controller::serveStream(Channel ch, std::function<void(int fd, const Endpoint& peer)> session,
                             std::function<void()> ended)
{
    std::lock_guard<std::mutex> lk(threadsMu_);
    threads_.emplace_back(
        [this, ch, s = std::move(session), e = std::move(ended)] { acceptLoop(ch, s, e); });
}

void Controller::acceptLoop(Channel ch, std::function<void(int fd, const Endpoint& peer)> session,
                            std::function<void()> ended)
{
    const int s = fd(ch);
    for (;;) {
        if (waitReadable(s, -1) != 1)
            return;
        sockaddr_in sa;
        socklen_t len = sizeof sa;
        int c = accept4(s, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        Endpoint peer = toEndpoint(sa);
        std::lock_guard<std::mutex> lk(threadsMu_);
        // Checked under threadsMu_, the lock stop() holds for its sweep after writing the pipe. A
        // connection is therefore either in sessionFds_ in time to be shut down, or closed here.
        if (stopping()) {
            close(c);
            return;
        }
        sessionFds_.insert(c);
        threads_.emplace_back([this, c, peer, session, ended] {
            // The session must leave c open, since it is closed below.
            session(c, peer);
            {
                // Erasing and closing under one lock keeps stop() from shutting down a descriptor
                // number that has already been reused.
                std::lock_guard<std::mutex> lk2(threadsMu_);
                sessionFds_.erase(c);
                close(c);
            }
            // Only now: a test that waits for the end may count descriptors.
            if (ended)
                ended();
        });
    }
}

int Controller::spareSocket(Channel ch)
{
    std::lock_guard<std::mutex> lk(mu_);
    // Bound on first use and kept until closeAll(), so repeated sends from the other port share
    // one source port. After a failure the slot stays negative and the next call tries again.
    if (spareFds_[int(ch)] < 0)
        spareFds_[int(ch)] = bindSocket(SOCK_DGRAM, address_, 0, nullptr);
    return spareFds_[int(ch)];
}

bool Controller::sendFrom(Channel ch, std::string_view bytes, const Endpoint& to,
                          const SendFrom& src)
{
    sockaddr_in dst;
    if (!makeAddr(to.address, to.port, &dst))
        return false;
    int s = -1;
    int own = -1;  // a socket made for this one send
    if (!src.address.empty() && src.address != address_) {
        own = bindSocket(SOCK_DGRAM, src.address, 0, nullptr);
        s = own;
    } else if (src.otherPort) {
        s = spareSocket(ch);
    } else {
        s = fd(ch);
    }
    if (s < 0)
        return false;
    // Counted before sendto(), because the peer may react before the record is stored; sent()
    // waits for the counter to return to 0. Each path from here must call endSend().
    beginSend();
    ssize_t n = sendto(s, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    if (own >= 0)
        close(own);
    // A failed send gives -1. An empty datagram gives 0, which equals its size and counts as sent.
    if (n != ssize_t(bytes.size())) {
        endSend(std::nullopt);
        return false;
    }
    endSend(makeRecord(ch, bytes, to));
    return true;
}

bool Controller::sendRaw(Channel from, std::string_view bytes, const Endpoint& to, SendFrom src)
{
    if (!running_)
        return false;
    return sendFrom(from, bytes, to, src);
}

bool Controller::sendRaw(Channel from, std::string_view bytes)
{
    // Fails when nothing has been received on the channel yet.
    auto to = lastPeer(from);
    return to && sendRaw(from, bytes, *to);
}

std::optional<Endpoint> Controller::lastPeer(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return lastPeer_[int(ch)];
}

void Controller::at(Clock::time_point due, std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lk(timerMu_);
        // After stop() has begun, new callbacks are dropped without being run.
        if (timerStop_)
            return;
        timers_.emplace(due, std::move(fn));
    }
    // The new entry may be due before the one the timer thread is waiting for, so it has to look
    // again.
    timerCv_.notify_all();
}

void Controller::timerLoop()
{
    std::unique_lock<std::mutex> lk(timerMu_);
    for (;;) {
        if (timerStop_)
            return;
        if (timers_.empty()) {
            timerCv_.wait(lk);
            continue;
        }
        auto it = timers_.begin();
        if (Clock::now() < it->first) {
            // A copy: the wait reads its deadline again after stop() may
            // have cleared the timers.
            const Clock::time_point due = it->first;
            timerCv_.wait_until(lk, due);
            // Starts over rather than running the entry, since stop() or an earlier callback may
            // have arrived during the wait.
            continue;
        }
        std::function<void()> fn = std::move(it->second);
        timers_.erase(it);
        // Unlocked so that the callback can call at() itself. Callbacks run one at a time, so a
        // slow one delays those behind it.
        lk.unlock();
        fn();
        lk.lock();
    }
}

void Controller::record(Record r)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Set under the same lock as the list, so whoever sees the record also finds its peer. It
        // must come before the move below.
        lastPeer_[int(r.channel)] = r.peer;
        received_.push_back(std::move(r));
    }
    cv_.notify_all();
}

void Controller::beginSend()
{
    std::lock_guard<std::mutex> lk(mu_);
    ++sending_;
}

void Controller::endSend(std::optional<Record> r)
{
    {
        std::lock_guard<std::mutex> lk(mu_);
        // A failed send passes nullopt and still lowers the counter; otherwise sent() would wait
        // out its deadline. Storing and counting down under one lock means a counter of 0 implies
        // the records are in.
        if (r)
            sent_.push_back(std::move(*r));
        --sending_;
    }
    cv_.notify_all();
}

std::vector<Record> Controller::records() const
{
    std::lock_guard<std::mutex> lk(mu_);
    return received_;
}

std::vector<Record> Controller::records(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return onChannel(received_, ch);
}

std::vector<Record> Controller::sent(Channel ch) const
{
    std::unique_lock<std::mutex> lk(mu_);
    // Bounded: a send that blocks on a peer that reads nothing must not hold
    // the caller for ever.
    cv_.wait_for(lk, kDefaultDeadline, [&] { return sending_ == 0; });
    return onChannel(sent_, ch);
}

namespace
{

size_t countText(const std::vector<Record>& v, const std::string& text)
{
    size_t n = 0;
    for (const Record& r : v) {
        // A packet with a wrong checksum also counts, as only decoded and the exact text are
        // compared.
        if (r.decoded && r.text == text)
            ++n;
    }
    return n;
}

}  // namespace

size_t Controller::commandCount(const std::string& text) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return countText(received_, text);
}

bool Controller::waitForCommandCount(const std::string& text, size_t n, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    // Commands already received count too, so n of 0, or one reached earlier, returns at once.
    return cv_.wait_for(lk, deadline, [&] { return countText(received_, text) >= n; });
}

std::optional<Record> Controller::waitForCommand(const std::string& text,
                                                 milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    std::optional<Record> found;
    cv_.wait_for(lk, deadline, [&] {
        for (const Record& r : received_) {
            if (r.decoded && r.text == text) {
                // Copies the oldest match, which may have arrived before the call; clearRecords()
                // beforehand limits the wait to new ones.
                found = r;
                return true;
            }
        }
        return false;
    });
    return found;
}

namespace
{

size_t countOn(const std::vector<Record>& v, Channel ch)
{
    size_t n = 0;
    for (const Record& r : v) {
        if (r.channel == ch)
            ++n;
    }
    return n;
}

}  // namespace

bool Controller::waitForCount(Channel ch, size_t n, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, deadline, [&] { return countOn(received_, ch) >= n; });
}

bool Controller::waitForSent(Channel ch, size_t n, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    // Counts successful sends only, because failed ones leave no record.
    return cv_.wait_for(lk, deadline, [&] { return countOn(sent_, ch) >= n; });
}

void Controller::clearRecords()
{
    std::lock_guard<std::mutex> lk(mu_);
    // lastPeer_ is kept, so sendRaw() without a target still works afterwards.
    received_.clear();
    sent_.clear();
}

}  // namespace mivosim

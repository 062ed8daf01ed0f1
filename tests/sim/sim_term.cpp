// The terminal and telnet ports of the simulated controller.
//
// Each connection is one session on its own thread: the telnet session first
// sends its opening (IAC DO TERMINAL-TYPE) and waits for the library's
// IAC SB TERMINAL-TYPE ... SE; both then show their banner and "login: ",
// read the login name and answer it; after that every line the library sends
// is answered by the newest matching rule (default: the prompt alone). A rule
// may hand the session to a hook, which drives it freely (file-transfer
// frames) and gives it back. Every byte received is recorded, so tests assert
// the exact lines.
#include <errno.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "sim.h"

namespace mivosim
{

namespace
{

std::string withLineEnds(const std::string& text, const std::string& eol)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

// IAC SB TERMINAL-TYPE ... IAC? SE: the library's answer to the opening.
bool hasTerminalType(const std::string& in, size_t* end)
{
    // The marker may stand anywhere in the input; bytes before it are skipped. *end is written on
    // success alone, as the position just after SE.
    const size_t sb = in.find("\xff\xfa\x18");
    if (sb == std::string::npos)
        return false;
    const size_t se = in.find('\xf0', sb + 3);
    if (se == std::string::npos)
        return false;
    *end = se + 1;
    return true;
}

// Each line keeps its "\n" and any "\r" before it, and an unfinished last line is left out:
// "a\r\nb" gives just "a\r\n".
std::vector<std::string> splitLines(const std::string& in, size_t from)
{
    std::vector<std::string> out;
    size_t start = from;
    for (;;) {
        const size_t lf = in.find('\n', start);
        if (lf == std::string::npos)
            break;
        out.push_back(in.substr(start, lf + 1 - start));
        start = lf + 1;
    }
    return out;
}

}  // namespace

// The list in the controller and each TermRule handle share one Data, guarded by the controller's
// mutex. A rule takes effect as soon as it is added, so its setters should have run before the
// line it answers arrives.
struct TermRule::Data {
    Channel channel = Channel::Term;
    std::optional<std::string> match;  // nullopt: any line
    int remaining = -1;                // -1: persistent
    std::string reply;
    bool lineEnds = false;  // turn each "\n" of the reply into the session's line end
    int lateMs = 0;
    int promptLateMs = 0;
    bool prompt = true;
    bool close = false;
    TermHook hook;
    int hits = 0;
};

template <class F>
TermRule& TermRule::edit(F f)
{
    std::lock_guard<std::mutex> lk(*mu_);
    f(*d_);
    return *this;
}

TermRule& TermRule::reply(std::string text)
{
    return edit([&](Data& d) {
        d.reply = std::move(text);
        d.lineEnds = true;
    });
}

TermRule& TermRule::replyRaw(std::string bytes)
{
    return edit([&](Data& d) {
        d.reply = std::move(bytes);
        d.lineEnds = false;
    });
}

TermRule& TermRule::late(int ms)
{
    return edit([&](Data& d) { d.lateMs = ms; });
}

TermRule& TermRule::promptLate(int ms)
{
    return edit([&](Data& d) { d.promptLateMs = ms; });
}

TermRule& TermRule::noPrompt()
{
    return edit([](Data& d) { d.prompt = false; });
}

// termServeLine() ends the session right after the reply, so a hook or prompt set on the same rule
// is not reached.
TermRule& TermRule::closeAfter()
{
    return edit([](Data& d) { d.close = true; });
}

// The hook runs on the session's thread after the reply. It must send any prompt itself, and its
// result decides whether the session goes on.
TermRule& TermRule::takeOver(TermHook hook)
{
    return edit([&](Data& d) { d.hook = std::move(hook); });
}

TermRule& TermRule::times(int n)
{
    // A positive count falls by one per match; at 0 the rule is passed over, and a negative count
    // never runs out.
    return edit([&](Data& d) { d.remaining = n; });
}

int TermRule::hits() const
{
    std::lock_guard<std::mutex> lk(*mu_);
    return d_->hits;
}

// ---- session ---------------------------------------------------------------

bool TermSession::fill(milliseconds ms)
{
    // False may mean no more than a timeout, so callers look at closed() as well before giving up.
    // True can come without new bytes, after EAGAIN or EINTR below.
    if (closed_)
        return false;
    if (c_->waitReadable(fd_, int(ms.count())) != 1)
        return false;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        closed_ = true;
        return false;
    }
    Record r;
    r.channel = ch_;
    r.bytes.assign(buf, size_t(n));
    r.peer = peer_;
    r.at = Clock::now();
    {
        std::lock_guard<std::mutex> lk(c_->mu_);
        c_->termIn_[Controller::termIndex(ch_)] += r.bytes;
    }
    c_->record(r);
    // pending_ is the part not yet consumed of the input just added to termIn_; termLogin()
    // subtracts its size to find where the commands start.
    pending_ += r.bytes;
    return true;
}

std::string TermSession::read(milliseconds ms)
{
    if (pending_.empty())
        fill(ms);
    std::string out;
    out.swap(pending_);
    return out;
}

std::optional<std::string> TermSession::readLine(milliseconds ms)
{
    const auto end = Clock::now() + ms;
    for (;;) {
        // Buffered lines are looked for before closed_ is tested, so complete lines received ahead
        // of a hangup are still delivered. The "\r" is removed, so rules match the bare text.
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        if (left.count() <= 0 || closed_)
            return std::nullopt;
        if (!fill(left) && (closed_ || c_->stopping()))
            return std::nullopt;
    }
}

bool TermSession::send(std::string_view bytes)
{
    if (closed_)
        return false;
    // A send under way is waited for by sent(), so a test that has read the
    // bytes finds them there; no lock is held while a send may block.
    c_->beginSend();
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return instead of a SIGPIPE that would by default kill the process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // beginSend() needs its endSend() on this path too; nullopt passes no record, although
            // part of the bytes may have gone out.
            c_->endSend(std::nullopt);
            return false;
        }
        done += size_t(n);
    }
    Record r;
    r.channel = ch_;
    r.bytes.assign(bytes);
    r.peer = peer_;
    r.at = Clock::now();
    c_->endSend(std::move(r));
    return true;
}

bool TermSession::pause(int ms)
{
    if (ms <= 0)
        return !c_->stopping();
    // With -1 no socket is watched, so incoming bytes do not cut the pause short.
    return c_->waitReadable(-1, ms) == 0;
}

void TermSession::close()
{
    // Shuts down both directions but leaves the descriptor open; a second call does nothing.
    if (!closed_)
        shutdown(fd_, SHUT_RDWR);
    closed_ = true;
}

// ---- controller: terminal section --------------------------------------------

void Controller::setTermConfig(const TermConfig& cfg, Channel ch)
{
    std::lock_guard<std::mutex> lk(mu_);
    // A running session logs in and prompts from the copy it took at its start, so a change
    // applies to connections made later.
    termCfg_[termIndex(ch)] = cfg;
}

TermConfig Controller::termConfig(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return termCfg_[termIndex(ch)];
}

TermRule Controller::addTermRule(std::optional<std::string> line, Channel ch, int remaining)
{
    auto d = std::make_shared<TermRule::Data>();
    d->channel = ch == Channel::Telnet ? Channel::Telnet : Channel::Term;
    d->match = std::move(line);
    d->remaining = remaining;
    std::lock_guard<std::mutex> lk(mu_);
    termRules_.push_back(d);
    return TermRule(&mu_, d);
}

TermRule Controller::onLine(std::string line, Channel ch)
{
    return addTermRule(std::move(line), ch, -1);
}

TermRule Controller::onNextLine(std::string line, Channel ch)
{
    // After its one match the rule is passed over and older rules for that line answer again.
    return addTermRule(std::move(line), ch, 1);
}

TermRule Controller::onAnyLine(Channel ch)
{
    return addTermRule(std::nullopt, ch, -1);
}

void Controller::clearTermRules()
{
    std::lock_guard<std::mutex> lk(mu_);
    // Drops the model's "defsig /n" rule as well, since it sits in the same list. Handles held by
    // tests keep their data through the shared pointer.
    termRules_.clear();
}

std::string Controller::termInput(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return termIn_[termIndex(ch)];
}

std::vector<std::string> Controller::termLines(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return splitLines(termIn_[termIndex(ch)], 0);
}

std::vector<std::string> Controller::termCommands(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    // One start position is kept per port and each login moves it, so this gives the lines since
    // the latest login.
    return splitLines(termIn_[termIndex(ch)], termCommandStart_[termIndex(ch)]);
}

bool Controller::waitForTermLine(const std::string& line, Channel ch, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, deadline, [&] {
        // Compared with the line end included, so the caller passes "dir\r\n" in full if that is
        // what was sent.
        const auto lines = splitLines(termIn_[termIndex(ch)], 0);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

int Controller::termSessions(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return termSessions_[termIndex(ch)];
}

int Controller::termSessionsEnded(Channel ch) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return termEnded_[termIndex(ch)];
}

bool Controller::waitForTermSessionsEnded(int n, Channel ch, milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(mu_);
    // n is compared with a running total of ended sessions, not with the number that end during
    // this call.
    return cv_.wait_for(lk, deadline, [&] { return termEnded_[termIndex(ch)] >= n; });
}

bool Controller::waitDelivered(milliseconds deadline) const
{
    const auto end = Clock::now() + deadline;
    for (;;) {
        bool pending = false;
        {
            std::lock_guard<std::mutex> lk(threadsMu_);
            for (int fd : sessionFds_) {
                int unacked = 0;
                // On Linux SIOCOUTQ gives the bytes not yet acknowledged by the peer, so zero
                // means they reached its TCP stack, not that its program has read them. A failing
                // ioctl counts as nothing pending.
                if (ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked > 0)
                    pending = true;
            }
        }
        if (!pending)
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

bool Controller::startTerminalChannels(std::string* why)
{
    for (Channel ch : {Channel::Term, Channel::Telnet}) {
        if (!openStream(ch, why))
            return false;
        serveStream(
            ch, [this, ch](int fd, const Endpoint& peer) { termSession(ch, fd, peer); },
            [this, ch] {
                {
                    std::lock_guard<std::mutex> lk(mu_);
                    ++termEnded_[termIndex(ch)];
                }
                cv_.notify_all();
            });
    }
    return true;
}

void Controller::stopTerminalChannels() {}

void Controller::termSession(Channel ch, int fd, const Endpoint& peer)
{
    TermConfig cfg;
    {
        std::lock_guard<std::mutex> lk(mu_);
        ++termSessions_[termIndex(ch)];
        lastPeer_[int(ch)] = peer;
        cfg = termCfg_[termIndex(ch)];
    }
    // Every send leaves at once; waitDelivered() tells when it has arrived.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    TermSession s(this, ch, fd, peer);
    if (termLogin(s, cfg)) {
        while (!s.closed()) {
            // The long limit makes an idle session wait in practice until a line, a hangup or the
            // controller's stop.
            auto line = s.readLine(milliseconds(24 * 3600 * 1000));
            if (!line || !termServeLine(s, cfg, *line))
                break;
        }
    }
    s.close();
}

bool Controller::termLogin(TermSession& s, const TermConfig& cfg)
{
    if (s.channel() == Channel::Telnet) {
        if (!s.send(cfg.opening))
            return false;
        if (cfg.expectTerminalType) {
            const auto end = Clock::now() + kDefaultDeadline;
            size_t after = 0;
            while (!hasTerminalType(s.pending_, &after)) {
                const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
                if (left.count() <= 0 || (!s.fill(left) && (s.closed() || stopping())))
                    return false;
            }
            // Whatever came before the negotiation goes with it, while bytes after SE stay as the
            // start of the login line.
            s.pending_.erase(0, after);
        }
    }
    if (!s.pause(cfg.loginDelayMs))
        return false;
    std::string greeting;
    for (const std::string& b : cfg.banner)
        greeting += b + cfg.lineEnd;
    greeting += cfg.loginPrompt;
    if (!s.send(greeting))
        return false;
    if (!s.readLine())
        return false;
    {
        std::lock_guard<std::mutex> lk(mu_);
        const int i = termIndex(s.channel());
        // Bytes already recorded but not yet consumed belong to the commands: with 30 bytes in and
        // 5 pending, the commands start at 25.
        termCommandStart_[i] = termIn_[i].size() - s.pending_.size();
    }
    cv_.notify_all();
    if (cfg.closeAfterLogin)
        return false;
    if (!s.pause(cfg.loginAnswerDelayMs + cfg.latencyMs))
        return false;
    return s.send(withLineEnds(cfg.loginAnswer, cfg.lineEnd));
}

bool Controller::termServeLine(TermSession& s, const TermConfig& cfg, const std::string& line)
{
    // The line is already in termIn_, so waiters in waitForTermLine() are woken before any delay
    // or reply.
    cv_.notify_all();
    std::optional<TermRule::Data> rule;  // a copy, taken under the lock
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Searched from the back, so a newer matching rule hides an older one until its count is
        // spent.
        for (auto it = termRules_.rbegin(); it != termRules_.rend(); ++it) {
            TermRule::Data& d = **it;
            if (d.channel != s.channel() || d.remaining == 0 || (d.match && *d.match != line))
                continue;
            ++d.hits;
            if (d.remaining > 0)
                --d.remaining;
            // Copied after the counts are updated, so later setters or clearTermRules() cannot
            // disturb a reply in progress and the lock is not held over the pauses.
            rule = d;
            break;
        }
    }
    if (!s.pause(cfg.latencyMs))
        return false;
    if (!rule)
        return s.send(cfg.prompt);
    if (!s.pause(rule->lateMs))
        return false;
    const std::string reply = rule->lineEnds ? withLineEnds(rule->reply, cfg.lineEnd) : rule->reply;
    if (!reply.empty() && !s.send(reply))
        return false;
    // The order matters: close wins over the hook, and the hook over the prompt.
    if (rule->close)
        return false;
    if (rule->hook)
        return rule->hook(s);
    if (!rule->prompt)
        return true;
    if (!s.pause(rule->promptLateMs))
        return false;
    return s.send(cfg.prompt);
}

}  // namespace mivosim

// ---- file transfer driven from the controller's side ---------------------------

namespace mivosim
{

struct TransferScript::Data {
    struct Step {
        enum Kind { Send, Reply, Pause, Hangup } kind;
        std::string bytes;
        int ms = 0;
    };
    std::vector<Step> steps;  // fixed before the hook runs

    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::vector<std::string> replies;
    bool done = false;
    bool ok = false;
};

TransferScript::TransferScript() : d_(std::make_shared<Data>()) {}

std::string TransferScript::frameBytes(char letter, const std::string& body)
{
    // ENQ and STX, the letter, the body, then ETB: letter A with body "x" gives the bytes 05 02 41
    // 78 17.
    return std::string("\x05\x02") + letter + body + "\x17";
}

TransferScript& TransferScript::frame(char letter, std::string body)
{
    frameOnly(letter, std::move(body));
    return awaitReply();
}

TransferScript& TransferScript::frameOnly(char letter, std::string body)
{
    return send(frameBytes(letter, body));
}

TransferScript& TransferScript::send(std::string bytes)
{
    d_->steps.push_back({Data::Step::Send, std::move(bytes)});
    return *this;
}

TransferScript& TransferScript::awaitReply()
{
    d_->steps.push_back({Data::Step::Reply, {}});
    return *this;
}

TransferScript& TransferScript::pause(int ms)
{
    d_->steps.push_back({Data::Step::Pause, {}, ms});
    return *this;
}

TransferScript& TransferScript::hangup()
{
    d_->steps.push_back({Data::Step::Hangup, {}});
    return *this;
}

TermHook TransferScript::hook() const
{
    // The hook shares the steps rather than copying them, and it may outlive the script object.
    std::shared_ptr<Data> d = d_;
    return [d](TermSession& s) {
        // Kept across steps, so a second reply that arrives with the first serves the next Reply
        // step.
        std::string in;
        bool ok = true, open = true;
        for (const Data::Step& st : d->steps) {
            switch (st.kind) {
                case Data::Step::Send:
                    ok = s.send(st.bytes);
                    break;
                case Data::Step::Pause:
                    ok = s.pause(st.ms);
                    break;
                case Data::Step::Hangup:
                    s.close();
                    open = false;
                    break;
                case Data::Step::Reply:
                    for (;;) {
                        const size_t stx = in.find('\x02');
                        const size_t etb = stx == std::string::npos ? stx : in.find('\x17', stx);
                        if (etb != std::string::npos) {
                            std::lock_guard<std::mutex> lk(d->mu);
                            // Stored from STX through ETB; bytes ahead of STX are discarded and
                            // those after ETB stay in the buffer.
                            d->replies.push_back(in.substr(stx, etb + 1 - stx));
                            in.erase(0, etb + 1);
                            break;
                        }
                        const std::string more = s.read();
                        if (more.empty()) {
                            ok = false;
                            break;
                        }
                        in += more;
                    }
                    break;
            }
            if (!ok || !open)
                break;
        }
        {
            std::lock_guard<std::mutex> lk(d->mu);
            // Set together with ok under one lock, so waitDone() never sees the end without its
            // result. A failed step also gets here, so waiters need not sit out their deadline.
            d->done = true;
            d->ok = ok;
        }
        d->cv.notify_all();
        // A hangup counts as success for waitDone(), but false is returned here to end the
        // session.
        return ok && open;
    };
}

std::vector<std::string> TransferScript::replies() const
{
    std::lock_guard<std::mutex> lk(d_->mu);
    return d_->replies;
}

bool TransferScript::waitDone(milliseconds deadline) const
{
    std::unique_lock<std::mutex> lk(d_->mu);
    // True needs both the end and its success within the deadline. done is never reset, so a
    // second run of the hook does not make this wait again.
    return d_->cv.wait_for(lk, deadline, [&] { return d_->done; }) && d_->ok;
}

}  // namespace mivosim

// The two command ports of the simulated controller.
//
// Each request is decoded with the simulator's own codec. A request that does
// not decode, or whose checksum is wrong, is recorded and left unanswered. The
// answer comes from the newest matching rule, else from the built-in answers
// (the handshakes and "enq"), else from the fallback; the read/write port
// serves the rest only to peers that connected. Late answers go through the
// timer thread, so a slow answer never holds up the next request.
#include "sim.h"

namespace mivosim
{

// One scripted rule, shared between the list in rules_ and the CommandRule handle that edits it.
// All fields are guarded by the controller's mutex, so a handle must not be used once the
// controller is gone.
struct CommandRule::Data {
    std::optional<std::string> match;  // nullopt: any text
    std::optional<Channel> channel;
    // Counts down to 0, at which point the rule stays in the list but no longer matches.
    int remaining = -1;  // -1: persistent
    std::optional<std::string> text;
    // Takes precedence over text. Its bytes go out as they are, so seqno, otherSeqno and packet
    // have no effect on them.
    std::function<std::string(uint32_t)> raw;
    int lateMs = 0;
    bool never = false;
    int copies = 1;
    // When set, wins over otherSeqno.
    std::optional<uint32_t> seqno;
    bool otherSeqno = false;
    PacketOptions packet;
    SendFrom from;
    int hits = 0;
};

template <class F>
CommandRule& CommandRule::edit(F f)
{
    // The command handler reads and updates the same rule under this mutex, so an edit is seen
    // either whole or not at all.
    std::lock_guard<std::mutex> lk(*mu_);
    f(*d_);
    return *this;
}

CommandRule& CommandRule::answer(std::string text)
{
    return edit([&](Data& d) { d.text = std::move(text); });
}

CommandRule& CommandRule::answerRaw(std::string bytes)
{
    return answerRaw([b = std::move(bytes)](uint32_t) { return b; });
}

CommandRule& CommandRule::answerRaw(std::function<std::string(uint32_t seqno)> make)
{
    return edit([&](Data& d) { d.raw = std::move(make); });
}

CommandRule& CommandRule::late(int ms)
{
    return edit([&](Data& d) { d.lateMs = ms; });
}

CommandRule& CommandRule::never()
{
    return edit([](Data& d) { d.never = true; });
}

CommandRule& CommandRule::twice()
{
    return edit([](Data& d) { d.copies = 2; });
}

CommandRule& CommandRule::withSeqno(uint32_t seqno)
{
    return edit([&](Data& d) { d.seqno = seqno; });
}

CommandRule& CommandRule::withOtherSeqno()
{
    return edit([](Data& d) { d.otherSeqno = true; });
}

CommandRule& CommandRule::badChecksum()
{
    return edit([](Data& d) { d.packet.badChecksum = true; });
}

CommandRule& CommandRule::upperCaseHex()
{
    return edit([](Data& d) { d.packet.upperCaseHex = true; });
}

CommandRule& CommandRule::fromOtherPort()
{
    return edit([](Data& d) { d.from.otherPort = true; });
}

CommandRule& CommandRule::fromAddress(std::string address)
{
    return edit([&](Data& d) { d.from.address = std::move(address); });
}

CommandRule& CommandRule::onlyOn(Channel ch)
{
    return edit([&](Data& d) { d.channel = ch; });
}

CommandRule& CommandRule::times(int n)
{
    // A negative n makes the rule persistent again, and 0 switches it off.
    return edit([&](Data& d) { d.remaining = n; });
}

int CommandRule::hits() const
{
    std::lock_guard<std::mutex> lk(*mu_);
    return d_->hits;
}

CommandRule Controller::onCommand(std::string text)
{
    auto d = std::make_shared<CommandRule::Data>();
    d->match = std::move(text);
    std::lock_guard<std::mutex> lk(mu_);
    // The rule is live from here, before any answer is chained onto it. Until one is set, a match
    // counts as a hit and the built-in answer still goes out.
    rules_.push_back(d);
    return CommandRule(&mu_, d);
}

CommandRule Controller::onNextCommand(std::string text)
{
    CommandRule r = onCommand(std::move(text));
    // Takes the mutex itself, which works because onCommand has already released it.
    r.times(1);
    return r;
}

CommandRule Controller::onAnyCommand()
{
    // match stays nullopt, so every text fits unless onlyOn narrows the port.
    auto d = std::make_shared<CommandRule::Data>();
    std::lock_guard<std::mutex> lk(mu_);
    rules_.push_back(d);
    return CommandRule(&mu_, d);
}

void Controller::clearRules()
{
    std::lock_guard<std::mutex> lk(mu_);
    // Handles still held by a test keep their data alive: hits() stays readable, but further edits
    // no longer affect any request.
    rules_.clear();
}

void Controller::setConnectAnswer(std::string text)
{
    std::lock_guard<std::mutex> lk(mu_);
    connectAnswer_ = std::move(text);
}

void Controller::setAppAnswer(std::string text)
{
    std::lock_guard<std::mutex> lk(mu_);
    appAnswer_ = std::move(text);
}

void Controller::setParamAnswer(std::string text)
{
    std::lock_guard<std::mutex> lk(mu_);
    paramAnswer_ = std::move(text);
}

void Controller::setEnqAnswer(std::string text)
{
    std::lock_guard<std::mutex> lk(mu_);
    enqAnswer_ = std::move(text);
}

void Controller::setFallback(Fallback f)
{
    std::lock_guard<std::mutex> lk(mu_);
    fallback_ = std::move(f);
}

std::optional<std::string> Controller::appParam() const
{
    std::lock_guard<std::mutex> lk(mu_);
    return appParam_;
}

bool Controller::isConnected(const Endpoint& peer) const
{
    std::lock_guard<std::mutex> lk(mu_);
    return connected_.count(peer) != 0;
}

size_t Controller::connectedPeers() const
{
    std::lock_guard<std::mutex> lk(mu_);
    return connected_.size();
}

bool Controller::startCommandChannels(std::string* why)
{
    if (!openDatagram(Channel::CmdRw, why) || !openDatagram(Channel::CmdRo, why))
        return false;
    {
        // Peers of an earlier run must be forgotten before either port starts serving, or their
        // requests would be taken as connected.
        std::lock_guard<std::mutex> lk(mu_);
        connected_.clear();
        expectingParam_.clear();
    }
    serveDatagrams(Channel::CmdRw, [this](const Record& r) { handleCommand(r); });
    serveDatagrams(Channel::CmdRo, [this](const Record& r) { handleCommand(r); });
    return true;
}

// Called with mu_ held. Makes the state changes of "app", its parameter and
// "disconnect"; "connect" is settled by the caller once the answer is known.
Controller::Builtin Controller::builtinAnswer(Channel ch, const Endpoint& peer,
                                              const std::string& text)
{
    const bool rw = ch == Channel::CmdRw;
    // erase both tests and consumes the mark, so exactly one text after an accepted "app" is the
    // parameter. This comes first because that text may be anything, even "enq".
    if (rw && expectingParam_.erase(peer)) {
        appParam_ = text;
        return {Builtin::Text, paramAnswer_};
    }
    if (text == "connect")
        return {Builtin::Text, connectAnswer_};
    if (text == "disconnect") {
        if (rw)
            connected_.erase(peer);
        return {Builtin::Text, "ok"};
    }
    if (text == "app") {
        // The configured answer decides this, even when a rule replaces the text that is sent.
        if (rw && appAnswer_ == "ok")
            expectingParam_.insert(peer);
        return {Builtin::Text, appAnswer_};
    }
    if (text == "enq")
        return {Builtin::Text, enqAnswer_};
    // The commands above are answered without a connection; the read-only port never requires one.
    if (rw && !connected_.count(peer))
        return {Builtin::Silent, {}};
    if (fallback_)
        return {Builtin::AskFallback, {}};
    return {Builtin::Text, "No service for comand " + text};
}

void Controller::handleCommand(const Record& rec)
{
    if (!rec.decoded || !rec.checksumOk)
        return;
    const Channel ch = rec.channel;
    std::optional<CommandRule::Data> rule;  // a copy, taken under the lock
    std::optional<std::string> text;
    std::optional<std::string> bytes;
    Fallback fallback;
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Newest first, so a later rule shadows an older one until it is spent. With a persistent
        // rule for "x" and then onNextCommand("x"), the first "x" takes the new rule (remaining 1
        // to 0) and the second falls back to the old one.
        for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
            CommandRule::Data& d = **it;
            if (d.remaining == 0 || (d.match && *d.match != rec.text) ||
                (d.channel && *d.channel != ch))
                continue;
            if (d.remaining > 0)
                --d.remaining;
            ++d.hits;
            // Edits made after this point do not change the answer to this request.
            rule = d;
            break;
        }
        // Called even when a rule supplies the answer, because its state changes must still
        // happen: a "disconnect" that a rule leaves unanswered still drops the peer.
        const Builtin b = builtinAnswer(ch, rec.peer, rec.text);
        // A rule that sets only delivery, such as late() or twice(), is not scripted; it shapes
        // how the built-in or fallback answer is sent.
        const bool scripted = rule && (rule->never || rule->raw || rule->text);
        if (rule && rule->text && !rule->never && !rule->raw)
            text = rule->text;
        else if (!scripted && b.kind == Builtin::Text)
            text = b.text;
        else if (!scripted && b.kind == Builtin::AskFallback)
            fallback = fallback_;
        // Judged by the text about to be sent, so a rule's text can refuse or grant the
        // connection. never() and raw answers leave text empty and so drop the peer. With late(),
        // the peer counts as connected before its answer leaves.
        if (ch == Channel::CmdRw && rec.text == "connect") {
            if (text && *text == "ok")
                connected_.insert(rec.peer);
            else
                connected_.erase(rec.peer);
        }
    }
    // Test code runs outside the lock, so it may call back into the simulator.
    if (rule && !rule->never && rule->raw)
        bytes = rule->raw(rec.seqno);
    else if (fallback)
        text = fallback(rec.text);
    if (!bytes) {
        // Reached without text by a never() rule or by an unconnected peer on the read/write port.
        if (!text)
            return;
        uint32_t seq = rec.seqno;
        // Flipping the top bit always gives a different number: request 5 is answered with
        // 0x80000005.
        if (rule && rule->seqno)
            seq = *rule->seqno;
        else if (rule && rule->otherSeqno)
            seq = rec.seqno ^ 0x80000000u;
        bytes = encodePacket(seq, *text, rule ? rule->packet : PacketOptions{});
    }
    const int copies = rule ? rule->copies : 1;
    const SendFrom from = rule ? rule->from : SendFrom{};
    // Everything is captured by value, since a late answer runs on the timer thread after rec and
    // the locals are gone.
    auto send = [this, ch, b = *bytes, to = rec.peer, from, copies] {
        for (int i = 0; i < copies; ++i)
            sendFrom(ch, b, to, from);
    };
    // The delay applies once to the whole batch; copies follow each other without a pause.
    if (rule && rule->lateMs > 0)
        at(Clock::now() + milliseconds(rule->lateMs), send);
    else
        send();
}

}  // namespace mivosim

// The simulated controller's model: robots, their state and the data
// buffers, answering the command vocabulary (see sim_model.h).
#include "sim_model.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <sstream>

#include "sim.h"

namespace mivosim
{

namespace
{

// One parsed request: the command word, its arguments, the first two numbers
// and the robot that the first names (null when it names none).
struct Request {
    std::string word;
    std::string args;
    // got is sscanf's count of numbers read: 2 for "0 3", and -1 for empty arguments, so handlers
    // test got < 1 rather than got == 0.
    int a = -1, b = -1, got = 0;
    // Points into ModelState::robots and is valid only while answer() holds the lock, since an
    // edit may resize the vector.
    ModelRobot* r = nullptr;
};

}  // namespace

// Held by shared_ptr from the Model and from the hooks installed in the controller, so the state
// outlives a destroyed Model while a hook still refers to it.
struct Model::Impl {
    mutable std::mutex mu;
    ModelState s;

    // Takes mu itself; the private helpers and handlers below run with it already held and must
    // not lock it again.
    std::optional<std::string> answer(const std::string& text);

private:
    ModelRobot* robot(int r)
    {
        return r >= 0 && size_t(r) < s.robots.size() ? &s.robots[r] : nullptr;
    }
    std::string motion(const ModelRobot& r) const;
    std::string io() const;
    std::string stepper(const ModelStepper& st) const;
    std::string setSignals(const std::string& args, std::array<uint8_t, 64>& image);
    std::string send(const std::string& word, const std::string& args);
    std::string recv(const std::string& word, const std::string& args);
    std::string rtc() const;
    std::string errlist() const;
    std::string ddsig() const;

    using Handler = std::optional<std::string> (*)(Impl&, Request&);
    using Robot = std::string (*)(Impl&, Request&, ModelRobot&);
    // Just one of any and robot is set in each row: answer() tries any first and otherwise calls
    // robot without a null test, so a row with neither would be called through null.
    struct Entry {
        const char* word;
        Handler any;
        Robot robot;
    };
    static const Entry table[];

    // Handlers of the answer table, one per word or group of words.
    static std::string motionAnswer(Impl& m, Request& q, ModelRobot& r);
    static std::string stepperAnswer(Impl& m, Request& q, ModelRobot& r);
    static std::optional<std::string> ioAnswer(Impl& m, Request& q);
    static std::optional<std::string> sendAnswer(Impl& m, Request& q);
    static std::optional<std::string> recvAnswer(Impl& m, Request& q);
    static std::optional<std::string> bufferState(Impl& m, Request& q);
};

namespace
{

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
    // Longer output is cut to 511 characters, so names, programs and messages of free length are
    // joined as std::string by the callers instead of passing through here.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string hexImage(const uint8_t* p, size_t n)
{
    std::string out;
    for (size_t k = 0; k < n; ++k)
        out += fmt("%02X", p[k]);
    return out;
}

// A space follows each value, the last included: 0.5 and 1 under ACTJA give "&ACTJA[2]=0.5 1 &".
// The caller must keep n within the size of values.
template <class T, class F>
std::string list(const char* tag, const T& values, int n, F one)
{
    std::string out = fmt("&%s[%d]=", tag, n);
    for (int k = 0; k < n; ++k)
        out += one(values[k]) + " ";
    return out + "&";
}

std::string quad(const uint8_t* p)
{
    return fmt("%d,%d,%d,%d", p[0], p[1], p[2], p[3]);
}

char typeOf(const std::string& word)
{
    return word.empty() ? '?' : word.back();
}

}  // namespace

ModelRobot sixAxisRobot(std::string name, int code)
{
    ModelRobot r;
    r.code = code;
    r.name = std::move(name);
    r.axes = 6;
    r.links = {100, 200, 300, 400, 500, 600};
    return r;
}

std::string armAnswer(const ModelState& s)
{
    // armNum replaces the count alone; the sections below still follow s.robots, so a test can
    // announce 3 robots and describe 1.
    const long n = s.armNum ? *s.armNum : long(s.robots.size());
    std::string out = fmt("&ARM_NUM=%ld&", n);
    for (size_t i = 0; i < s.robots.size(); ++i) {
        const ModelRobot& r = s.robots[i];
        const int ri = int(i);
        out += fmt("&CODE[%d]=%d&", ri, r.code);
        out += "&NAME[" + std::to_string(ri) + "]=" + r.name + "&";
        out += fmt("&AXES[%d]=%d&", ri, r.axes);
        // Joints stop at the array's size while AXES reports the raw number: axes = 20 gives
        // AXES=20 followed by 18 JOINT segments.
        for (int j = 0; j < r.axes && j < kModelAxes; ++j) {
            const ModelJoint& jt = r.joints[j];
            out += fmt("&JOINT[%d][%d]=%d,%g,%g&", ri, j, jt.kind, jt.lower, jt.upper);
        }
        out += fmt("&LINK[%d]=%g,%g,%g,%g,%g,%g&", ri, r.links[0], r.links[1], r.links[2],
                   r.links[3], r.links[4], r.links[5]);
        if (r.sw)
            out += fmt("&SW[%d]=%d&", ri, *r.sw);
    }
    return out;
}

std::string Model::Impl::motion(const ModelRobot& r) const
{
    const int n = r.axes < kModelAxes ? r.axes : kModelAxes;
    auto f = [](float v) { return fmt("%g", v); };
    // %x shows the two's complement pattern, so an encoder value of -1 goes out as ffffffff.
    auto x = [](int32_t v) { return fmt("%x", uint32_t(v)); };
    return list("ACTJA", r.ang, n, f) + list("ACTENC", r.enc, n, x) + list("ACTVEL", r.vel, n, f) +
           list("REFJA", r.angRef, n, f) + list("REFVEL", r.velRef, n, x) +
           list("REFCUR", r.curRef, n, f);
}

std::string Model::Impl::io() const
{
    return "&DO[64]=" + hexImage(s.ioDo.data(), 64) + "&&DI[64]=" + hexImage(s.ioDi.data(), 64) +
           "&&INTERNAL[64]=" + hexImage(s.internal.data(), 64) + "&";
}

std::string Model::Impl::stepper(const ModelStepper& st) const
{
    return fmt("&STAT=%d&&EXEC=%ld&&REST=%ld&", st.status, st.exec, st.rest) +
           "&PNAME=" + st.program + "&" + fmt("&PRIO=%d&&STEP=%d&", st.priority, st.step) +
           "&SNAME=" + st.stepName + "&";
}

// "N v m v m ... 0": a set mask bit takes the value bit; mask -1 takes all.
std::string Model::Impl::setSignals(const std::string& args, std::array<uint8_t, 64>& image)
{
    std::istringstream in(args);
    size_t n = 0;
    in >> n;
    for (size_t k = 0; k < n && in; ++k) {
        int v = 0, m = 0;
        in >> v >> m;
        if (k >= image.size())
            continue;
        // With image byte 0xF0, value 5 and mask 3, the top six bits stay and the low two become
        // 01, giving 0xF1. If the text ends within a pair, m is still 0 and the byte keeps its
        // value.
        const uint8_t mask = m == -1 ? 0xFF : uint8_t(m);
        image[k] = uint8_t((image[k] & ~mask) | (uint8_t(v) & mask));
    }
    return "ok";
}

// "B CODE NUM values 16": the buffer keeps "CODE NUM values".
std::string Model::Impl::send(const std::string& word, const std::string& args)
{
    const std::string tag = fmt("&SEND%c=", char(toupper(typeOf(word))));
    int b = -1;
    // An unusable buffer number is answered with status -1 under the word's own tag, not with
    // nullopt as in bufferState(), so no refusal text follows.
    if (sscanf(args.c_str(), "%d", &b) != 1 || b < 0 || b > 7)
        return tag + "-1&";
    ModelBuffer& buf = s.buffers[b];
    if (buf.refuseSend)
        return tag + "-1&";
    // Counts down once per send: with busyAnswers = 2, two sends get status 1 and the third goes
    // on to the fromApp test. A refused send does not use up a count.
    if (buf.busyAnswers > 0) {
        --buf.busyAnswers;
        return tag + "1&";
    }
    // No command clears fromApp, so after an accepted send the buffer answers busy until
    // Model::edit() resets it.
    if (buf.fromApp)
        return tag + "1&";
    const size_t sp = args.find(' ');
    const size_t tail = args.rfind(' ');
    // Cuts off the buffer number in front and the last word: "2 1 3 10 20 30 16" leaves "1 3 10 20
    // 30". With fewer than two spaces an empty text is stored, and as the optional is then set the
    // buffer still counts as occupied.
    buf.fromApp =
        sp == std::string::npos || tail <= sp ? std::string() : args.substr(sp + 1, tail - sp - 1);
    return tag + "0&";
}

// "B 16": a data answer when a program left data, else status 0.
std::string Model::Impl::recv(const std::string& word, const std::string& args)
{
    const bool peek = word.compare(0, 4, "peek") == 0;
    const std::string tag = fmt("&%s%c=", peek ? "PEEK" : "RECV", char(toupper(typeOf(word))));
    int b = -1;
    if (sscanf(args.c_str(), "%d", &b) != 1 || b < 0 || b > 7)
        return tag + "-1&";
    ModelBuffer& buf = s.buffers[b];
    if (buf.refuseRecv)
        return tag + "-1&";
    if (!buf.forApp)
        return tag + "0&";
    const std::string out = tag + *buf.forApp + "&";
    // A recv word takes the data, so the next one gets status 0; a peek word leaves it for a later
    // request. The answer is composed first because reset() destroys the text.
    if (!peek)
        buf.forApp.reset();
    return out;
}

// With none of the three values set this gives an empty string, which is still an answer and so
// does not lead to the refusal text.
std::string Model::Impl::rtc() const
{
    std::string out;
    if (s.cyc)
        out += fmt("&CYC=%d&", *s.cyc);
    if (s.buf)
        out += fmt("&BUF=%d&", *s.buf);
    if (s.interpolation)
        out += fmt("&INTERPOLATION=%d&", *s.interpolation);
    return out;
}

std::string Model::Impl::errlist() const
{
    if (s.errors.empty())
        return "empty";
    std::string out;
    for (const auto& e : s.errors)
        out += fmt("$ERROR_CODE=[%d]$", e.first) + "$ERROR_MSG=[" + e.second + "]$";
    return out;
}

std::string Model::Impl::ddsig() const
{
    std::string out = "&DDSIG=8";
    // Each group gives four input bytes, then four output bytes; group 7 uses bytes 28 to 31, the
    // end of both 32-byte images.
    for (int g = 0; g < 8; ++g)
        out += " " + quad(&s.ddDi[4 * g]) + " " + quad(&s.ddDo[4 * g]);
    return out + "&";
}

// A handler answers its word, or gives nullopt when the request does not suit
// it (no such robot, a buffer out of range): then the controller's refusal
// follows. Robot handlers run only when the first number names a robot.
const Model::Impl::Entry Model::Impl::table[] = {
    {"arm", [](Impl& m, Request&) -> std::optional<std::string> { return armAnswer(m.s); },
     nullptr},
    {"rtc", [](Impl& m, Request&) -> std::optional<std::string> { return m.rtc(); }, nullptr},
    {"pnl", nullptr,
     [](Impl&, Request&, ModelRobot& r) {
         static const char* const tags[] = {"ERROR", "MOTOR", "CYCLE", "REPEAT",
                                            "RUN",   "TRIG",  "TLOCK", "EMG"};
         std::string out;
         for (int k = 0; k < 8; ++k)
             out += fmt("&%s=%d&", tags[k], r.lamps[k]);
         return out;
     }},
    {"setpnl", nullptr,
     [](Impl&, Request& q, ModelRobot& r) {
         std::istringstream in(q.args);
         int skip;
         in >> skip;
         for (short& l : r.lamps)
             in >> l;
         return std::string("ok");
     }},
    {"setconvspd", nullptr,
     [](Impl&, Request& q, ModelRobot& r) {
         // A missing speed leaves convSpeed as it was, whereas setconvpos below starts from zeros
         // and stores them for missing numbers.
         sscanf(q.args.c_str(), "%*d %f", &r.convSpeed);
         return std::string("ok");
     }},
    {"setconvpos", nullptr,
     [](Impl&, Request& q, ModelRobot& r) {
         float pos = 0;
         int wk = 0;
         sscanf(q.args.c_str(), "%*d %f %d", &pos, &wk);
         r.convPos = pos;
         r.convWork = wk;
         return std::string("ok");
     }},
    {"mtn", nullptr, &Impl::motionAnswer},
    {"curmtn", nullptr, &Impl::motionAnswer},
    {"mtnex", nullptr,
     [](Impl& m, Request& q, ModelRobot& r) {
         // Logged even when the robot then answers "empty"; "mtnex 0 3" records 3 and "mtnex 0"
         // records -1.
         r.mtnexTypes.push_back(q.got == 2 ? q.b : -1);
         return motionAnswer(m, q, r);
     }},
    {"io", &Impl::ioAnswer, nullptr},
    {"curio", &Impl::ioAnswer, nullptr},
    {"mon", nullptr,
     [](Impl&, Request&, ModelRobot& r) {
         return fmt("&STAT=%d&&MSPD=%g&&ASPD=%g&&ACCU=%g&", r.monStatus, r.monSpeed,
                    r.alwaysSpeed, r.accuracy);
     }},
    {"stpr", nullptr, &Impl::stepperAnswer},
    {"curstpr", nullptr, &Impl::stepperAnswer},
    {"pcstpr",
     [](Impl& m, Request& q) -> std::optional<std::string> {
         if (q.got < 1 || q.a < 0 || q.a >= 3)
             return std::nullopt;
         return m.stepper(m.s.pcSteppers[q.a]);
     },
     nullptr},
    {"setdi",
     [](Impl& m, Request& q) -> std::optional<std::string> {
         return m.setSignals(q.args, m.s.ioDi);
     },
     nullptr},
    {"setdo",
     [](Impl& m, Request& q) -> std::optional<std::string> {
         return m.setSignals(q.args, m.s.ioDo);
     },
     nullptr},
    {"ddsig", [](Impl& m, Request&) -> std::optional<std::string> { return m.ddsig(); },
     nullptr},
    {"err",
     [](Impl&, Request& q) -> std::optional<std::string> {
         return fmt("&ERROR=%d&", q.r ? q.r->errorCode : 0);
     },
     nullptr},
    {"errlist", [](Impl& m, Request&) -> std::optional<std::string> { return m.errlist(); },
     nullptr},
    {"sendf", &Impl::sendAnswer, nullptr},
    {"sendw", &Impl::sendAnswer, nullptr},
    {"sendb", &Impl::sendAnswer, nullptr},
    {"recvf", &Impl::recvAnswer, nullptr},
    {"recvw", &Impl::recvAnswer, nullptr},
    {"recvb", &Impl::recvAnswer, nullptr},
    {"peekf", &Impl::recvAnswer, nullptr},
    {"peekw", &Impl::recvAnswer, nullptr},
    {"peekb", &Impl::recvAnswer, nullptr},
    {"busy", &Impl::bufferState, nullptr},
    {"empty", &Impl::bufferState, nullptr},
};

std::optional<std::string> Model::Impl::answer(const std::string& text)
{
    // Held over the whole lookup and handler, so one request sees a single consistent state and
    // can change it without racing edit().
    std::lock_guard<std::mutex> lock(mu);
    Request q;
    const size_t sp = text.find(' ');
    q.word = text.substr(0, sp);
    q.args = sp == std::string::npos ? std::string() : text.substr(sp + 1);
    q.got = sscanf(q.args.c_str(), "%d %d", &q.a, &q.b);
    q.r = q.got >= 1 ? robot(q.a) : nullptr;

    for (const Entry& e : table) {
        if (q.word != e.word)
            continue;
        std::optional<std::string> out;
        if (e.any)
            out = e.any(*this, q);
        else if (q.r)
            out = e.robot(*this, q, *q.r);
        if (out)
            return out;
        break;
    }
    // Reached by an unknown word, and by a known one whose handler returned nullopt or whose robot
    // does not exist.
    return "No service for comand " + text;
}

std::string Model::Impl::motionAnswer(Impl& m, Request&, ModelRobot& r)
{
    return r.motionEmpty ? std::string("empty") : m.motion(r);
}

std::string Model::Impl::stepperAnswer(Impl& m, Request&, ModelRobot& r)
{
    return m.stepper(r.stepper);
}

std::optional<std::string> Model::Impl::ioAnswer(Impl& m, Request&)
{
    return m.s.ioEmpty ? std::string("empty") : m.io();
}

std::optional<std::string> Model::Impl::sendAnswer(Impl& m, Request& q)
{
    return m.send(q.word, q.args);
}

std::optional<std::string> Model::Impl::recvAnswer(Impl& m, Request& q)
{
    return m.recv(q.word, q.args);
}

std::optional<std::string> Model::Impl::bufferState(Impl& m, Request& q)
{
    if (q.got < 1 || q.a < 0 || q.a >= 8)
        return std::nullopt;
    // "busy" looks at what the application sent and "empty" at what was left for it. A pending
    // busyAnswers count does not show here.
    if (q.word == "busy")
        return std::string(m.s.buffers[q.a].fromApp ? "&BUSY&" : "&READY&");
    return std::string(m.s.buffers[q.a].forApp ? "&DATA&" : "&EMPTY&");
}

Model::Model(Controller& sim) : impl_(std::make_shared<Impl>())
{
    std::shared_ptr<Impl> impl = impl_;
    sim.setFallback([impl](const std::string& text) { return impl->answer(text); });
    Controller* c = &sim;
    sim.onLine("defsig /n").takeOver([impl, c](TermSession& session) {
        std::string listing;
        {
            // Copied under the lock and sent after its release, so a slow peer cannot hold up
            // edit() or other answers.
            std::lock_guard<std::mutex> lock(impl->mu);
            listing = impl->s.defsigListing;
        }
        const TermConfig cfg = c->termConfig(session.channel());
        std::string out;
        for (char ch : listing)
            out += ch == '\n' ? cfg.lineEnd : std::string(1, ch);
        // An empty listing skips the first send and gives the prompt alone. The hook must send the
        // prompt itself, because termServeLine() adds none after a hook; a failed send returns
        // false and ends the session.
        return (out.empty() || session.send(out)) && session.send(cfg.prompt);
    });
}

Model::~Model() = default;

void Model::edit(const std::function<void(ModelState&)>& f)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // f runs with the lock held and must not call answer(), snapshot() or edit() on the same
    // model: the mutex is not recursive.
    f(impl_->s);
}

ModelState Model::snapshot() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->s;
}

std::optional<std::string> Model::answer(const std::string& text)
{
    return impl_->answer(text);
}

}  // namespace mivosim

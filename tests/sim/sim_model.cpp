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

struct Model::Impl {
    mutable std::mutex mu;
    ModelState s;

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
};

namespace
{

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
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
    const long n = s.armNum ? *s.armNum : long(s.robots.size());
    std::string out = fmt("&ARM_NUM=%ld&", n);
    for (size_t i = 0; i < s.robots.size(); ++i) {
        const ModelRobot& r = s.robots[i];
        const int ri = int(i);
        out += fmt("&CODE[%d]=%d&", ri, r.code);
        out += "&NAME[" + std::to_string(ri) + "]=" + r.name + "&";
        out += fmt("&AXES[%d]=%d&", ri, r.axes);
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
    if (sscanf(args.c_str(), "%d", &b) != 1 || b < 0 || b > 7)
        return tag + "-1&";
    ModelBuffer& buf = s.buffers[b];
    if (buf.refuseSend)
        return tag + "-1&";
    if (buf.busyAnswers > 0) {
        --buf.busyAnswers;
        return tag + "1&";
    }
    if (buf.fromApp)
        return tag + "1&";
    const size_t sp = args.find(' ');
    const size_t tail = args.rfind(' ');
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
    if (!peek)
        buf.forApp.reset();
    return out;
}

std::optional<std::string> Model::Impl::answer(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mu);
    const size_t sp = text.find(' ');
    const std::string word = text.substr(0, sp);
    const std::string args = sp == std::string::npos ? std::string() : text.substr(sp + 1);
    int a = -1, b = -1;
    const int got = sscanf(args.c_str(), "%d %d", &a, &b);
    ModelRobot* r = got >= 1 ? robot(a) : nullptr;

    if (word == "arm")
        return armAnswer(s);
    if (word == "rtc") {
        std::string out;
        if (s.cyc)
            out += fmt("&CYC=%d&", *s.cyc);
        if (s.buf)
            out += fmt("&BUF=%d&", *s.buf);
        if (s.interpolation)
            out += fmt("&INTERPOLATION=%d&", *s.interpolation);
        return out;
    }
    if (word == "pnl" && r) {
        static const char* const tags[] = {"ERROR", "MOTOR", "CYCLE", "REPEAT",
                                           "RUN",   "TRIG",  "TLOCK", "EMG"};
        std::string out;
        for (int k = 0; k < 8; ++k)
            out += fmt("&%s=%d&", tags[k], r->lamps[k]);
        return out;
    }
    if (word == "setpnl" && r) {
        std::istringstream in(args);
        int skip;
        in >> skip;
        for (short& l : r->lamps)
            in >> l;
        return "ok";
    }
    if (word == "setconvspd" && r) {
        sscanf(args.c_str(), "%*d %f", &r->convSpeed);
        return "ok";
    }
    if (word == "setconvpos" && r) {
        float pos = 0;
        int wk = 0;
        sscanf(args.c_str(), "%*d %f %d", &pos, &wk);
        r->convPos = pos;
        r->convWork = wk;
        return "ok";
    }
    if ((word == "mtn" || word == "curmtn" || word == "mtnex") && r) {
        if (word == "mtnex")
            r->mtnexTypes.push_back(got == 2 ? b : -1);
        return r->motionEmpty ? std::string("empty") : motion(*r);
    }
    if (word == "io" || word == "curio")
        return s.ioEmpty ? std::string("empty") : io();
    if (word == "mon" && r)
        return fmt("&STAT=%d&&MSPD=%g&&ASPD=%g&&ACCU=%g&", r->monStatus, r->monSpeed,
                   r->alwaysSpeed, r->accuracy);
    if ((word == "stpr" || word == "curstpr") && r)
        return stepper(r->stepper);
    if (word == "pcstpr" && got >= 1 && a >= 0 && a < 3)
        return stepper(s.pcSteppers[a]);
    if (word == "setdi")
        return setSignals(args, s.ioDi);
    if (word == "setdo")
        return setSignals(args, s.ioDo);
    if (word == "ddsig") {
        std::string out = "&DDSIG=8";
        for (int g = 0; g < 8; ++g)
            out += " " + quad(&s.ddDi[4 * g]) + " " + quad(&s.ddDo[4 * g]);
        return out + "&";
    }
    if (word == "err")
        return fmt("&ERROR=%d&", r ? r->errorCode : 0);
    if (word == "errlist") {
        if (s.errors.empty())
            return std::string("empty");
        std::string out;
        for (const auto& e : s.errors)
            out += fmt("$ERROR_CODE=[%d]$", e.first) + "$ERROR_MSG=[" + e.second + "]$";
        return out;
    }
    if (word == "sendf" || word == "sendw" || word == "sendb")
        return send(word, args);
    if (word == "recvf" || word == "recvw" || word == "recvb" || word == "peekf" ||
        word == "peekw" || word == "peekb")
        return recv(word, args);
    if ((word == "busy" || word == "empty") && got >= 1 && a >= 0 && a < 8) {
        if (word == "busy")
            return std::string(s.buffers[a].fromApp ? "&BUSY&" : "&READY&");
        return std::string(s.buffers[a].forApp ? "&DATA&" : "&EMPTY&");
    }
    return "No service for comand " + text;
}

Model::Model(Controller& sim) : impl_(std::make_shared<Impl>())
{
    std::shared_ptr<Impl> impl = impl_;
    sim.setFallback([impl](const std::string& text) { return impl->answer(text); });
    Controller* c = &sim;
    sim.onLine("defsig /n").takeOver([impl, c](TermSession& session) {
        std::string listing;
        {
            std::lock_guard<std::mutex> lock(impl->mu);
            listing = impl->s.defsigListing;
        }
        const TermConfig cfg = c->termConfig(session.channel());
        std::string out;
        for (char ch : listing)
            out += ch == '\n' ? cfg.lineEnd : std::string(1, ch);
        return (out.empty() || session.send(out)) && session.send(cfg.prompt);
    });
}

Model::~Model() = default;

void Model::edit(const std::function<void(ModelState&)>& f)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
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

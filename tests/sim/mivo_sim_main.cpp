// mivo-sim: one simulated controller for people, on one loopback address.
//
//   mivo-sim --address 127.0.0.2 --rw-port 8101 --ro-port 8102 --answer "curmtn 1=&1&"
//
// Every port may be given (0 or absent: any free one); the bound ports are
// printed, and the program runs until SIGINT or SIGTERM. With --motion the
// robots' joints follow a slow trajectory inside their limits, on the
// real-time channel and in the motion queries.
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim.h"
#include "sim_model.h"

namespace
{

void usage()
{
    fprintf(stderr,
            "usage: mivo-sim [--address A] [--rw-port N] [--ro-port N] [--term-port N]\n"
            "                [--telnet-port N] [--rtro-port N] [--rtwo-port N] [--sync-port N]\n"
            "                [--connect-answer TEXT] [--answer COMMAND=TEXT]... [--verbose]\n"
            "                [--motion] [--error CODE=TEXT]...\n"
            "                [--robot NAME[:AXES[:L0,L1,L2,L3,L4,LT[:SW]]]]...\n");
}

// Makes a packet readable on one line: bytes outside printable ASCII become a hex escape, so byte
// 2 followed by A prints as \x02A.
std::string printable(const std::string& bytes)
{
    std::string out;
    // Unsigned, so that bytes from 0x80 up format as two hex digits and are not sign-extended.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
    }
    return out;
}

// NAME[:AXES[:L0,L1,L2,L3,L4,LT[:SW]]]: a robot of the model, rotary joints
// with limits of +-3.14.
bool parseRobot(const std::string& desc, int code, mivosim::ModelRobot* r)
{
    *r = mivosim::sixAxisRobot(desc.substr(0, desc.find(':')), code);
    size_t at = desc.find(':');
    if (at == std::string::npos)
        return !r->name.empty();
    char* end = nullptr;
    r->axes = int(strtol(desc.c_str() + at + 1, &end, 10));
    if (r->axes < 0 || r->axes > mivosim::kModelAxes)
        return false;
    if (*end == '\0')
        return true;
    float l[6];
    int sw = 0;
    const int got =
        sscanf(end, ":%f,%f,%f,%f,%f,%f:%d", &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &sw);
    if (got < 6)
        return false;
    for (int k = 0; k < 6; ++k)
        r->links[k] = l[k];
    if (got == 7)
        r->sw = sw;
    return true;
}

// Joint k of a moving robot at time t (s): a slow swing about a bent posture,
// a tenth of the joint's range at most, each joint at its own period.
float swing(const mivosim::ModelRobot& r, int k, double t)
{
    static const float centre[6] = {0.2f, 0.3f, -0.2f, 0.4f, -0.8f, 0.3f};
    static const float amp[6] = {0.5f, 0.2f, 0.2f, 0.6f, 0.3f, 0.8f};
    const mivosim::ModelJoint& j = r.joints[k];
    const float range = j.upper - j.lower;
    const float c = k < 6 ? centre[k] : 0.5f * (j.upper + j.lower);
    const float a = std::min(k < 6 ? amp[k] : 0.0f, 0.1f * range);
    const float mid = std::max(j.lower + a, std::min(j.upper - a, c));
    return mid + a * float(sin(2 * 3.14159265358979 * t / (6.0 + 1.5 * k)));
}

// Moves every robot to where its trajectory is at time t.
void move(mivosim::Controller& sim, mivosim::Model& model, double t)
{
    std::vector<mivosim::Controller::RtRobot> rt;
    model.edit([&](mivosim::ModelState& st) {
        for (mivosim::ModelRobot& r : st.robots) {
            mivosim::Controller::RtRobot x;
            x.rtc[3] = int16_t(r.axes);
            for (int k = 0; k < r.axes && k < mivosim::kModelAxes; ++k) {
                r.ang[k] = r.angRef[k] = x.ang[k] = x.angRef[k] = swing(r, k, t);
            }
            rt.push_back(x);
        }
    });
    if (!rt.empty())
        sim.setRtRobots(rt);
}

// The transfers of program "demo" as a controller drives them: a save sends
// the program in a few blocks at the controller's pace, a load reads the
// application's file block by block until its end mark.
const char kDemoProgram[] =
    ".PROGRAM demo()\r\n  SPEED 20\r\n  HOME\r\n  JMOVE #p1\r\n  LMOVE #p2\r\n"
    "  LMOVE #p3\r\n  HOME\r\n.END\r\n";

// One reply frame of the application, through its ETB; false at close.
bool awaitReply(mivosim::TermSession& s, std::string* reply)
{
    reply->clear();
    while (reply->find('\x17') == std::string::npos) {
        const std::string got = s.read();
        if (got.empty())
            return false;
        *reply += got;
    }
    return true;
}

bool frame(mivosim::TermSession& s, char letter, const std::string& body, std::string* reply)
{
    return s.send(mivosim::TransferScript::frameBytes(letter, body)) && awaitReply(s, reply);
}

bool serveSave(mivosim::TermSession& s)
{
    std::string reply;
    if (!s.send("Saving demo\r\n") || !frame(s, 'B', "dummy.xxx", &reply))
        return false;
    const std::string program = kDemoProgram;
    for (size_t at = 0; at < program.size(); at += 24) {
        if (!s.pause(150) || !frame(s, 'D', program.substr(at, 24), &reply) ||
            !s.send("block saved\r\n"))
            return false;
    }
    return frame(s, 'E', "", &reply) && s.send("demo saved\r\n>");
}

bool serveLoad(mivosim::TermSession& s)
{
    std::string reply;
    if (!s.send("Loading dummy.xxx\r\n") || !frame(s, 'A', "dummy.xxx", &reply))
        return false;
    for (int block = 0; block < 256 && reply.find('\x1a') == std::string::npos; ++block) {
        if (!s.pause(100) || !frame(s, 'C', "", &reply) || !s.send("block loaded\r\n"))
            return false;
    }
    return frame(s, 'E', "", &reply) && s.send("demo loaded\r\n>");
}

}  // namespace

int main(int argc, char** argv)
{
    using mivosim::Channel;
    std::string address = "127.0.0.1";
    mivosim::Ports ports;
    std::string connectAnswer;
    std::vector<std::pair<std::string, std::string>> answers;
    bool verbose = false;
    bool motion = false;
    std::vector<std::pair<int, std::string>> errors;  // the controller's error list
    std::vector<mivosim::ModelRobot> robots;

    struct PortOption {
        const char* name;
        Channel ch;
    } portOptions[] = {
        {"--rw-port", Channel::CmdRw},  {"--ro-port", Channel::CmdRo},
        {"--term-port", Channel::Term}, {"--telnet-port", Channel::Telnet},
        {"--rtro-port", Channel::RtRo}, {"--rtwo-port", Channel::RtWo},
        {"--sync-port", Channel::Sync},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        bool known = false;
        for (const PortOption& o : portOptions) {
            if (a == o.name && hasValue) {
                char* end = nullptr;
                long v = strtol(argv[++i], &end, 10);
                if (*end != '\0' || v < 0 || v > 65535) {
                    usage();
                    return 2;
                }
                ports[o.ch] = int(v);
                known = true;
            }
        }
        if (known)
            continue;
        if (a == "--address" && hasValue) {
            address = argv[++i];
        } else if (a == "--connect-answer" && hasValue) {
            connectAnswer = argv[++i];
        } else if (a == "--answer" && hasValue) {
            std::string v = argv[++i];
            size_t eq = v.find('=');
            if (eq == std::string::npos) {
                usage();
                return 2;
            }
            answers.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--robot" && hasValue) {
            mivosim::ModelRobot r;
            if (!parseRobot(argv[++i], int(robots.size()) + 1, &r)) {
                usage();
                return 2;
            }
            robots.push_back(r);
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--motion") {
            motion = true;
        } else if (a == "--error" && hasValue) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos) {
                usage();
                return 2;
            }
            errors.emplace_back(atoi(v.substr(0, eq).c_str()), v.substr(eq + 1));
        } else {
            usage();
            return 2;
        }
    }

    // A controller whose description the library cannot read is of no use to
    // anyone: say so now rather than let every open fail.
    mivosim::ModelState described;
    described.robots = robots;
    const size_t armLen = mivosim::armAnswer(described).size();
    if (armLen > mivosim::kAnswerMax) {
        fprintf(stderr,
                "mivo-sim: %zu robots need an \"arm\" answer of %zu characters; the library "
                "reads at most %zu (four six-axis robots)\n",
                robots.size(), armLen, mivosim::kAnswerMax);
        return 2;
    }

    // The simulator's threads inherit the mask, so only sigtimedwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    mivosim::Controller sim(address, ports);
    mivosim::Model model(sim);
    model.edit([&](mivosim::ModelState& st) {
        st.robots = robots;
        st.errors = errors;
    });
    if (!connectAnswer.empty())
        sim.setConnectAnswer(connectAnswer);
    for (const auto& a : answers)
        sim.onCommand(a.first).answer(a.second);
    // The system identification, as a monitor command shows it.
    sim.onLine("ID").reply("mivo-sim simulated controller, " + std::to_string(robots.size()) +
                           " robot(s)" + (robots.empty() ? "" : ", robot 1: " + robots[0].name));
    sim.onLine("SAVE /P dummy.xxx=demo").takeOver(serveSave);
    sim.onLine("LOAD/Z dummy.xxx").takeOver(serveLoad);
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (motion)
        move(sim, model, 0.0);
    std::string why;
    if (!sim.start(&why)) {
        fprintf(stderr, "mivo-sim: %s\n", why.c_str());
        return 1;
    }
    const mivosim::Ports bound = sim.ports();
    for (int c = 0; c < mivosim::kChannelCount; ++c) {
        if (bound[Channel(c)] != 0)
            printf("%s %s:%d\n", mivosim::channelName(Channel(c)), address.c_str(),
                   bound[Channel(c)]);
    }
    fflush(stdout);

    size_t shown = 0;
    const timespec tick = {0, (motion ? 10 : 100) * 1000 * 1000};
    for (;;) {
        int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM)
            break;
        if (motion) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            move(sim, model, double(now.tv_sec - t0.tv_sec) + 1e-9 * (now.tv_nsec - t0.tv_nsec));
        }
        if (!verbose)
            continue;
        const std::vector<mivosim::Record> recs = sim.records();
        for (; shown < recs.size(); ++shown) {
            const mivosim::Record& r = recs[shown];
            printf("%s from %s:%d: %s\n", mivosim::channelName(r.channel), r.peer.address.c_str(),
                   r.peer.port, printable(r.bytes).c_str());
        }
        fflush(stdout);
    }
    sim.stop();
    return 0;
}

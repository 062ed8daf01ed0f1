// Opening and closing a controller against the simulator: every channel up
// and down again, each way an open fails and what it leaves behind, the
// application parameter, and sixteen controllers opened at once.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/auxapi_internal.h"
#include "comm/yon_rtc_internal.h"
#include "open_fixture.h"

using mivosim::Channel;
using mivosim::TransferScript;
using mivotest::wait_until;
using opentest::OpenTest;
using opentest::sim_address;
using opentest::SimController;

namespace
{

// Runs whole opens and closes in one process with the simulator, then compares what the simulator
// received with the library's own global tables. A test scripts the simulated controller, opens
// through the fixture, and looks at three places: the commands recorded, the socket and real-time
// tables, and the process's descriptor count. Since library and simulator share that process,
// descriptor baselines are taken just before the step under test, and effects that arrive on other
// threads are waited for instead of read at once.
const uint16_t kRtStart = 1;
const uint16_t kRtStop = 4;

// Lists the texts received on the read/write command port in order of arrival. Packets that did
// not decode and "enq" are left out, so that a test can index the handshake by position.
std::vector<std::string> rw_texts(const mivosim::Controller& sim)
{
    std::vector<std::string> out;
    for (const mivosim::Record& r : sim.records(Channel::CmdRw))
        if (r.decoded && r.text != "enq")
            out.push_back(r.text);
    return out;
}

// Nothing of the controller is left: no socket row, no real-time slot, no
// real-time segment, and the descriptors back at `fds`.
void expect_nothing_left(int cont, int fds)
{
    // The library's tables are read at once, so they must be clear by the time the call returns.
    // Only the descriptors get a wait, because the simulator's ends of the connections count in
    // this process too and may close later.
    EXPECT_TRUE(dll_SockCtrl.is_empty(cont));
    EXPECT_TRUE(opentest::rt_released(cont));
    EXPECT_EQ(dll_ShMemIF[0], nullptr);
    EXPECT_TRUE(wait_until([&] { return opentest::open_fds() <= fds; }))
        << opentest::open_fds() << " descriptors, " << fds << " before";
}

TEST_F(OpenTest, OpensEveryChannelAndCloseTakesItDown)
{
    ASSERT_EQ(open(), kCont);

    EXPECT_EQ(c.sim.connectedPeers(), 1u);
    // The flag is -1 while the read/write port is connected and 0 otherwise; the close sends
    // "disconnect" only in the first case.
    EXPECT_EQ(yonapi_open_flag[kCont], -1);
    EXPECT_TRUE(c.sim.waitForTermLine("auxapi\n"));
    EXPECT_TRUE(c.sim.rtStarted());
    TEtherComIF* slot = get_eth_com_if(kCont);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->shmem->is_connect, 1);
    EXPECT_EQ(mivo_Controller[kCont].cont_no, kCont);
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 1);
    EXPECT_EQ(mivo_Controller[kCont].dpram_id, nullptr);
    EXPECT_EQ(RtcData[kCont][0].enable, 1);

    ASSERT_EQ(mivo_Close(kCont), 0);
    // The close can return before the simulator has taken the command in, hence a wait and not a
    // plain count.
    EXPECT_TRUE(c.sim.waitForCommand("disconnect").has_value());
    EXPECT_EQ(yonapi_open_flag[kCont], 0);
    EXPECT_TRUE(c.sim.waitForRtCommand(kRtStop, 1));
    EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));
    EXPECT_TRUE(opentest::rt_released(kCont));
    // The table keeps the number after the close.
    EXPECT_EQ(mivo_Controller[kCont].cont_no, kCont);
}

// Each way an open fails after its sockets are open: the step's code, and
// nothing left behind.
struct FailCase {
    // Also becomes the test name's suffix, so it may hold only letters, digits and underscores.
    const char* what;
    // Runs before the open, on the simulator the fixture has already started.
    std::function<void(SimController&)> setup;
    int code;
    bool disconnect;  // the read/write port was connected when it failed
};

class OpenFails : public OpenTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(OpenFails, ReturnsTheStepsCodeAndLeavesNothingBehind)
{
    const FailCase& fc = GetParam();
    fc.setup(c);
    // The parameter makes the open send "app" and its text, which the two refusal cases need. It
    // also lets the test see that a failed open forgets the parameter, just as a close does.
    ASSERT_EQ(mivo_SetAppParam(5, const_cast<char*>("cell")), 0);
    const int fds = opentest::open_fds();

    EXPECT_EQ(open(), fc.code);

    expect_nothing_left(kCont, fds);
    EXPECT_EQ(mivo_cli_app_value, nullptr);
    EXPECT_EQ(yonapi_open_flag[kCont], 0);
    // A "disconnect" that is due may still be on its way, so it is waited for. Where none is due,
    // the count must be 0.
    if (fc.disconnect)
        EXPECT_TRUE(c.sim.waitForCommandCount("disconnect", 1));
    else
        EXPECT_EQ(c.sim.commandCount("disconnect"), 0u);
    EXPECT_TRUE(wait_until([&] { return c.sim.connectedPeers() == 0; }));
}

// The cases follow the handshake: parameter, connect, then the queries made once connected, which
// is why only the last three expect a "disconnect". An answer of "disable" or none at all ends the
// open, while another unexpected answer such as "busy" is tolerated in a test further down.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFails,
    ::testing::Values(
        FailCase{"AppRefused", [](SimController& s) { s.sim.setAppAnswer("no"); }, MIVO_E_CONNECT,
                 false},
        FailCase{"ParamRefused", [](SimController& s) { s.sim.setParamAnswer("no"); },
                 MIVO_E_OPTION, false},
        FailCase{"ConnectDisabled", [](SimController& s) { s.sim.setConnectAnswer("disable"); },
                 MIVO_E_OPTION, false},
        FailCase{"ConnectUnanswered", [](SimController& s) { s.sim.onCommand("connect").never(); },
                 MIVO_E_TIMEOUT, false},
        FailCase{
            "NineRobots",
            [](SimController& s) { s.model.edit([](mivosim::ModelState& m) { m.armNum = 9; }); },
            MIVO_E_INTERNAL, true},
        FailCase{"NoRobot",
                 [](SimController& s) {
                     // Replaces the whole robot list, so the one robot left has a name that the
                     // open does not accept.
                     s.model.edit([](mivosim::ModelState& m) {
                         m.robots = {mivosim::sixAxisRobot("NOTHING")};
                     });
                 },
                 MIVO_E_NOROBOT, true},
        FailCase{"DataKindMissing",
                 [](SimController& s) { s.sim.onCommand("getrtcyclickind").answer("7"); },
                 MIVO_E_RT_DATA_KIND, true}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.what); });

// Undoing a failed open gives its real-time count back, but a failed open is
// no close: other controllers keep their kinematics. The close of the last
// real-time controller still unbinds them all.
TEST_F(OpenTest, FailedOpenLeavesOtherControllersKinematicsBound)
{
    const int other = kCont + 1;
    SimController d(sim_address(1));
    ASSERT_TRUE(start(d, other));
    ASSERT_EQ(open_nortc(other, sim_address(1)), other);
    const float joint[18] = {0.1f, 0.2f, 0.3f};
    float xyz[6];
    ASSERT_EQ(mivo_JointToXyzoat(other, 0, joint, xyz), 0);

    c.sim.setAppAnswer("no");
    ASSERT_EQ(mivo_SetAppParam(5, const_cast<char*>("cell")), 0);
    EXPECT_EQ(open(), MIVO_E_CONNECT);
    EXPECT_EQ(mivo_JointToXyzoat(other, 0, joint, xyz), 0);
    EXPECT_EQ(dll_ShMemIF[0], nullptr);  // the count went back to 0

    c.sim.setAppAnswer("ok");
    ASSERT_EQ(open(), kCont);
    ASSERT_EQ(mivo_Close(kCont), 0);
    EXPECT_EQ(mivo_JointToXyzoat(other, 0, joint, xyz), MIVO_E_KINE_NOT_INIT);
    EXPECT_EQ(mivo_CloseNortc(other), 0);
}

TEST_F(OpenTest, ControllerSixteenIsRefusedAfterThePortTables)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(open(16), MIVO_E_BADARGS);
    EXPECT_EQ(open(-1), MIVO_E_BADARGS);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message shows that the port tables are looked for before the number is checked. It needs
    // a working directory without such tables.
    EXPECT_NE(out.find("No port_*.tbl. MIVO uses default port setting.\n"), std::string::npos);
    EXPECT_TRUE(c.sim.records().empty());
}

TEST_F(OpenTest, SecondOpenIsRefusedAndTheFirstStaysIntact)
{
    ASSERT_EQ(open(), kCont);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open(), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(open_nortc(), MIVO_E_ALREADY_OPEN);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("allapi_open error ret=-8201\n"), std::string::npos);

    // The refused opens must not run the clean-up of a failed one: that would disconnect the first
    // open's port and free its real-time slot. The query below proves that the command channel
    // still answers.
    EXPECT_EQ(yonapi_open_flag[kCont], -1);
    ASSERT_NE(get_eth_com_if(kCont), nullptr);
    TMivoArmInfo info;
    EXPECT_EQ(mivo_GetArmInfo(kCont, &info), 0);
    EXPECT_EQ(c.sim.commandCount("disconnect"), 0u);
    EXPECT_EQ(mivo_Close(kCont), 0);
}

TEST_F(OpenTest, HostThatDoesNotResolveOpensNothing)
{
    const int fds = opentest::open_fds();
    // The top-level domain "invalid" is reserved and never resolves, so the result does not depend
    // on the machine's network.
    EXPECT_EQ(open(kCont, "no-such-host.invalid"), MIVO_E_HOSTNAME);
    expect_nothing_left(kCont, fds);
    EXPECT_TRUE(c.sim.records().empty());
}

TEST_F(OpenTest, ConnectAnsweredOtherwiseIsToleratedWithoutReadWriteOrCyclicStart)
{
    c.sim.setConnectAnswer("busy");
    testing::internal::CaptureStdout();
    ASSERT_EQ(open(), kCont);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("yonapi_connect error, but ignored\n"), std::string::npos);

    // Without the read/write port no cyclic start is sent, though the real-time data is still
    // marked enabled. The close then has nothing to disconnect.
    EXPECT_EQ(yonapi_open_flag[kCont], 0);
    EXPECT_EQ(c.sim.rtCommandCount(kRtStart), 0u);
    EXPECT_EQ(RtcData[kCont][0].enable, 1);
    ASSERT_EQ(mivo_Close(kCont), 0);
    EXPECT_EQ(c.sim.commandCount("disconnect"), 0u);
    EXPECT_TRUE(opentest::rt_released(kCont));
}

TEST_F(OpenTest, MissingLoginPromptIsPrintedByOpenAndFailsOpenNortc)
{
    mivosim::TermConfig cfg;
    // The simulator now prompts with a text the login does not recognise. The full open prints the
    // failure and carries on; the open without real time returns it and must release its sockets.
    cfg.loginPrompt = "Password: ";
    c.sim.setTermConfig(cfg);

    testing::internal::CaptureStdout();
    ASSERT_EQ(open(), kCont);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("auxapi_login error ret=-8200\n"), std::string::npos);
    ASSERT_EQ(mivo_Close(kCont), 0);
    // A terminal session that is still ending holds descriptors in this process; counted in the
    // baseline below, they would hide a leak of the same size.
    ASSERT_TRUE(c.sim.waitForTermSessionsEnded(c.sim.termSessions()));

    const int fds = opentest::open_fds();
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_nortc(), MIVO_E_LOGIN);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("auxapi_login error ret=-8200\n"), std::string::npos);
    EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));
    EXPECT_TRUE(wait_until([&] { return opentest::open_fds() <= fds; }));
}

TEST_F(OpenTest, ApplicationParameterGoesAsAppThenTypeColonText)
{
    EXPECT_EQ(mivo_SetAppParam(5, const_cast<char*>("")), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetAppParam(5, nullptr), MIVO_E_BADARGS);
    // A second call replaces the stored text: "-12:x" gives way to "5:cell", and only the latter
    // is sent.
    ASSERT_EQ(mivo_SetAppParam(-12, const_cast<char*>("x")), 0);
    EXPECT_STREQ(mivo_cli_app_value, "-12:x");
    ASSERT_EQ(mivo_SetAppParam(5, const_cast<char*>("cell")), 0);
    EXPECT_STREQ(mivo_cli_app_value, "5:cell");
    EXPECT_EQ(mivo_cli_app_type, 5);

    ASSERT_EQ(open(), kCont);
    const std::vector<std::string> texts = rw_texts(c.sim);
    // Stops the test here if the handshake was shorter, before the positions below are read.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "app");
    EXPECT_EQ(texts[1], "5:cell");
    EXPECT_EQ(texts[2], "connect");
    EXPECT_EQ(c.sim.appParam(), std::optional<std::string>("5:cell"));
    // A successful open keeps it, a close forgets it.
    EXPECT_STREQ(mivo_cli_app_value, "5:cell");
    ASSERT_EQ(mivo_Close(kCont), 0);
    EXPECT_EQ(mivo_cli_app_value, nullptr);

    // Drops the first open's records, so the count below speaks for the second open alone.
    c.sim.clearRecords();
    ASSERT_EQ(open(), kCont);
    EXPECT_EQ(c.sim.commandCount("app"), 0u);
}

TEST_F(OpenTest, OpenNortcUsesNoRealTimeChannel)
{
    ASSERT_EQ(open_nortc(), kCont);
    EXPECT_EQ(yonapi_open_flag[kCont], -1);
    EXPECT_EQ(mivo_Controller[kCont].robot_num, 1);
    EXPECT_EQ(dll_ShMemIF[0], nullptr);
    EXPECT_TRUE(opentest::rt_released(kCont));
    EXPECT_EQ(mivo_CloseNortc(kCont), 0);
    EXPECT_TRUE(c.sim.waitForCommand("disconnect").has_value());
    EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));
}

TEST_F(OpenTest, CloseNortcOfAFullOpenAlsoReleasesTheRealTimeSide)
{
    const int fds = opentest::open_fds();
    ASSERT_EQ(open(), kCont);
    ASSERT_NE(get_eth_com_if(kCont), nullptr);
    // The shorter close must find the real-time side by itself: it still sends the stop command
    // and frees slot and segment.
    EXPECT_EQ(mivo_CloseNortc(kCont), 0);
    EXPECT_TRUE(c.sim.waitForRtCommand(kRtStop, 1));
    expect_nothing_left(kCont, fds);
}

TEST_F(OpenTest, ClosingAControllerThatIsNotOpenChangesNothing)
{
    // A valid number that is not open gives the socket error, a number out of range the argument
    // error. Neither sends anything, and a later open still works.
    EXPECT_EQ(mivo_Close(kCont), MIVO_E_SOCKET);
    EXPECT_EQ(mivo_CloseNortc(kCont), MIVO_E_SOCKET);
    EXPECT_EQ(mivo_Close(16), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_CloseNortc(-1), MIVO_E_BADARGS);
    EXPECT_TRUE(c.sim.records().empty());
    ASSERT_EQ(open(), kCont);
    EXPECT_EQ(mivo_Close(kCont), 0);
}

// Sixteen controllers at sixteen addresses, opened from sixteen threads at
// once (the opens take turns) and all closed again.
TEST_F(OpenTest, SixteenControllersOpenFromSixteenThreadsAndCloseAgain)
{
    // Held by pointer, so a simulator keeps its address while the vector grows.
    std::vector<std::unique_ptr<SimController>> sims;
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        sims.push_back(std::make_unique<SimController>(sim_address(i)));
        ASSERT_TRUE(start(*sims.back(), i));
    }
    int result[MIVO_MAX_CONTROLLER];
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes it while the threads run. Each
    // thread writes only its own element of the results, so no lock is needed, and the joins come
    // before the first read.
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
        threads.emplace_back([&, i] { result[i] = open(i, sim_address(i)); });
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        EXPECT_EQ(result[i], i);
        EXPECT_EQ(sims[i]->sim.connectedPeers(), 1u) << i;
        EXPECT_NE(get_eth_com_if(i), nullptr) << i;
    }
    // The joined thread objects are dropped so that the second loop joins only the closing
    // threads; joining a thread twice throws.
    threads.clear();
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
        threads.emplace_back([&, i] { result[i] = mivo_Close(i); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        EXPECT_EQ(result[i], 0);
        EXPECT_TRUE(sims[i]->sim.waitForCommand("disconnect").has_value()) << i;
        EXPECT_TRUE(dll_SockCtrl.is_empty(i));
        EXPECT_TRUE(opentest::rt_released(i));
    }
    // Read only after the last close, since any controller still open could be using the segment.
    EXPECT_EQ(dll_ShMemIF[0], nullptr);
}

// How long a close, an open, or a call cut short by a close may take. Far
// above what they need, also under qemu, and far below the waits of the calls
// in flight below.
const long kPromptlyMs = 10000;

using Clock = std::chrono::steady_clock;

long since(Clock::time_point t0)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// How a round opens and closes the controller.
struct Lifecycle {
    const char* what;
    bool rt;
};
const Lifecycle kLifecycles[] = {{"mivo_Open/mivo_Close", true},
                                 {"mivo_OpenNortc/mivo_CloseNortc", false}};

// An application's read/write exchange that the controller leaves unanswered
// while another thread closes the controller: the exchange ends at once with
// MIVO_E_SOCKET (never with an answer of a later connection), the close does
// not wait for it, nor does an open of another controller meanwhile, and the
// controller opened again answers. A timed and an unbounded wait, each with
// either pair of open and close, several rounds.
// A synchronous query takes no lock that a close takes: a close while the
// controller keeps the query waiting ends both, the query with an error.
TEST_F(OpenTest, CloseDuringASyncQueryEndsBoth)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(open_nortc(), kCont);
        c.sim.setSyncSilent(true);
        std::atomic<long> tid{0};
        std::atomic<int> queried{1};
        std::thread app([&] {
            tid = syscall(SYS_gettid);
            TMivoMotionInfo rec[1];
            queried = mivo_GetMotionInfoSync(kCont, 0, rec, 1);
        });
        ASSERT_TRUE(mivotest::wait_until(
            [&] { return tid.load() != 0 && mivotest::thread_state(tid) == 'S'; }));
        std::atomic<int> closed{1};
        std::thread closer([&] { closed = mivo_CloseNortc(kCont); });
        if (!mivotest::wait_until([&] { return closed.load() != 1 && queried.load() != 1; },
                                  std::chrono::milliseconds(15000))) {
            ADD_FAILURE() << "close " << closed.load() << ", query " << queried.load()
                          << " after 15 s";
            _exit(1);  // the two threads would never end
        }
        app.join();
        closer.join();
        EXPECT_EQ(closed.load(), 0);
        EXPECT_LT(queried.load(), 0);
        c.sim.setSyncSilent(false);
    }
}

TEST_F(OpenTest, CloseDuringAnUnansweredExchangeEndsItAtOnce)
{
    const int other = 5;
    SimController d(sim_address(1));
    ASSERT_TRUE(start(d, other));
    // Answered, but only long after any wait below should have ended.
    c.sim.onCommand("hold").late(40000);
    size_t sent = 0;
    for (int tmo : {30000, -1}) {
        for (const Lifecycle& lc : kLifecycles) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(std::string(lc.what) + " tmo " + std::to_string(tmo) + " round " +
                             std::to_string(round));
                ASSERT_EQ(lc.rt ? open() : open_nortc(), kCont);
                int exchanged = 1;
                long exchange_took = 0;
                std::thread app([&] {
                    char cmd[] = "hold";
                    char ans[256];
                    const Clock::time_point t0 = Clock::now();
                    exchanged = mivo_YonapiSendCommandEx(kCont, cmd, ans, sizeof ans, tmo);
                    exchange_took = since(t0);
                });
                ASSERT_TRUE(c.sim.waitForCommandCount("hold", ++sent));

                int closed = 1;
                long close_took = 0;
                std::thread closer([&] {
                    const Clock::time_point t0 = Clock::now();
                    closed = lc.rt ? mivo_Close(kCont) : mivo_CloseNortc(kCont);
                    close_took = since(t0);
                });
                const Clock::time_point t0 = Clock::now();
                const int opened = open_nortc(other, sim_address(1));
                const long open_took = since(t0);
                closer.join();
                app.join();

                EXPECT_EQ(closed, 0);
                EXPECT_EQ(exchanged, MIVO_E_SOCKET);
                EXPECT_LT(close_took, kPromptlyMs);
                EXPECT_LT(exchange_took, kPromptlyMs);
                EXPECT_EQ(opened, other);
                EXPECT_LT(open_took, kPromptlyMs);
                EXPECT_EQ(mivo_CloseNortc(other), 0);
                EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));

                ASSERT_EQ(lc.rt ? open() : open_nortc(), kCont);
                char cmd[] = "enq";
                char ans[256];
                EXPECT_EQ(mivo_YonapiSendCommandEx(kCont, cmd, ans, sizeof ans, 5000), 0);
                ASSERT_EQ(lc.rt ? mivo_Close(kCont) : mivo_CloseNortc(kCont), 0);
                if (HasFailure())
                    return;
            }
        }
    }
}

std::string file_text(const char* name)
{
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A terminal call in flight while another thread closes the controller and
// opens it again at once: a save (the controller paused after its open
// frame) and a signal read whose reply line never comes. The call ends with
// MIVO_E_SOCKET as soon as its connection is gone, never writes to nor reads
// from the new connection, and the save leaves the old file as it was; the
// reopen logs in and the next terminal command runs at once.
TEST_F(OpenTest, CloseDuringATerminalCallEndsItAndTheReopenWorksAtOnce)
{
    {
        std::ofstream f("prog.as", std::ios::binary);
        f << "old\n";
    }
    struct KeepTimeout {
        int old = dll_AuxApiTmoMsec[kCont];
        ~KeepTimeout() { dll_AuxApiTmoMsec[kCont] = old; }
    } keep;
    mivosim::Controller& sim = c.sim;
    struct Case {
        const char* what;
        // The terminal time-out: a call that only counted its failed reads
        // would run for ten of these (a transfer) or for one (a reply line).
        int tmo;
        // Scripts the controller; the result tells when the call is in flight.
        std::function<std::function<bool()>()> arm;
        std::function<int()> call;
    } cases[] = {
        {"save paused after its open frame", 3000,
         [&] {
             TransferScript t;
             t.frame('B').pause(3000).frame('D', "stale data").frame('E');
             sim.onNextLine("SAVE  dummy.xxx=p").takeOver(t.hook());
             return std::function<bool()>([t] { return t.replies().size() == 1; });
         },
         [] { return mivo_Save(kCont, "prog.as", "p", 0); }},
        {"signal read without its reply line", 30000,
         [&] {
             sim.onNextLine("TYPE SIG(1)").noPrompt();
             return std::function<bool()>([&] {
                 const std::vector<std::string> lines = sim.termCommands();
                 return std::find(lines.begin(), lines.end(), "TYPE SIG(1)\n") != lines.end();
             });
         },
         [] {
             int status = 0, err = 0;
             return mivo_GetSignal(kCont, 1, &status, &err);
         }},
    };
    for (const Case& tc : cases) {
        for (int round = 0; round < 4; ++round) {
            const Lifecycle& lc = kLifecycles[round % 2];
            SCOPED_TRACE(std::string(tc.what) + ", " + lc.what + " round " + std::to_string(round));
            ASSERT_EQ(lc.rt ? open() : open_nortc(), kCont);
            dll_AuxApiTmoMsec[kCont] = tc.tmo;
            const std::function<bool()> in_flight = tc.arm();

            int result = 1;
            Clock::time_point ended;
            std::thread app([&] {
                result = tc.call();
                ended = Clock::now();
            });
            ASSERT_TRUE(wait_until(in_flight));
            const int sessions = sim.termSessions();

            const Clock::time_point cut = Clock::now();
            ASSERT_EQ(lc.rt ? mivo_Close(kCont) : mivo_CloseNortc(kCont), 0);
            EXPECT_EQ(lc.rt ? open() : open_nortc(), kCont);
            app.join();
            EXPECT_EQ(result, MIVO_E_SOCKET);
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - cut).count(),
                      kPromptlyMs);

            // The new session got its login and nothing else; the next command
            // takes the terminal at once.
            EXPECT_EQ(sim.termSessions(), sessions + 1);
            EXPECT_EQ(sim.termCommands(), std::vector<std::string>{});
            int err = 0;
            const Clock::time_point t0 = Clock::now();
            char prog[] = "p";
            EXPECT_EQ(mivo_Execute(kCont, 0, prog, 1, 0, &err), 0);
            EXPECT_LT(since(t0), kPromptlyMs);
            EXPECT_EQ(sim.termCommands().size(), 2u);  // the prompt request and the line

            EXPECT_EQ(file_text("prog.as"), "old\n");
            EXPECT_EQ(mivotest::dir_names(), (std::vector<std::string>{"keys", "prog.as"}));
            ASSERT_EQ(lc.rt ? mivo_Close(kCont) : mivo_CloseNortc(kCont), 0);
            if (HasFailure())
                return;
        }
    }
}

}  // namespace

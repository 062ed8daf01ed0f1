// The terminal transport against the simulated controller: the login on the
// terminal and on the pass-through connection, the prompt and error-marker
// rules as the transaction sees them, the raw exchange, the pass-through calls
// and the bounds of every wait.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "comm/auxapi_internal.h"
#include "term_fixture.h"

using mivosim::Channel;
using mivosim::TermConfig;
using mivosim::TermSession;
using termtest::kHost;

namespace
{

class AuxapiTest : public termtest::TermFixture
{
protected:
    // The pass-through login does not wait for the controller's answer to the
    // name: once it has arrived, clear it as an application would.
    void takeLoginAnswer()
    {
        ASSERT_TRUE(sim.waitForSent(Channel::Telnet, 3));
        ASSERT_TRUE(sim.waitDelivered());
        while (mivo_YonTermGetc(kCont) > 0) {
        }
    }
};

// The login takes exactly the prompt that answers the login name, whenever it
// comes: an erroring command right after it must read its own reply, which a
// prompt left in flight would cut short (the command then returns 0).
TEST_F(AuxapiTest, LoginLeavesNoPromptInFlightWhetherTheControllerAnswersAtOnceOrLate)
{
    struct Case {
        int answerDelayMs;
        int latencyMs;
        const char* lineEnd;
    } cases[] = {{0, 0, "\r\n"}, {0, 0, "\n"},   {150, 0, "\r\n"}, {150, 0, "\n"},
                 {0, 2, "\r\n"}, {0, 5, "\r\n"}, {0, 20, "\r\n"},  {150, 20, "\n"}};
    sim.onLine("SIGNAL 5").reply("&ER=-1000&\n");
    for (const Case& c : cases) {
        TermConfig cfg = sim.termConfig();
        cfg.loginAnswerDelayMs = c.answerDelayMs;
        cfg.latencyMs = c.latencyMs;
        cfg.lineEnd = c.lineEnd;
        cfg.loginAnswer = "\nWelcome\n>";
        sim.setTermConfig(cfg);
        const int ended = sim.termSessionsEnded();
        const size_t before = sim.termInput().size();
        ASSERT_EQ(openTerminal(), kCont) << c.answerDelayMs << " ms, latency " << c.latencyMs;
        // The name is the first and only thing the login wrote.
        EXPECT_EQ(sim.termInput().substr(before), "auxapi\n");
        int err = 0;
        EXPECT_EQ(mivo_SetSignal(kCont, 5, 1, &err), MIVO_E_CONTROLLER_ERROR)
            << c.answerDelayMs << " ms, latency " << c.latencyMs;
        EXPECT_EQ(err, -1000);
        EXPECT_EQ(mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]), 0);
        ASSERT_TRUE(sim.waitForTermSessionsEnded(ended + 1));
    }
}

TEST_F(AuxapiTest, LoginPromptAfterBannerLines)
{
    const std::string longLine(150, 'b');
    struct Case {
        const char* what;
        std::vector<std::string> banner;
        const char* prompt;
        int want;
    } cases[] = {
        {"no banner", {}, "login: ", kCont},
        {"ten banner lines", std::vector<std::string>(10, "banner"), "login: ", kCont},
        {"eleven banner lines", std::vector<std::string>(11, "banner"), "login: ", MIVO_E_LOGIN},
        {"a long banner line", {longLine}, "login: ", kCont},
        {"leading blanks", {"x"}, " \t login: ", kCont},
        {"no login prompt", {}, "password: ", MIVO_E_LOGIN},
    };
    for (const Case& c : cases) {
        TermConfig cfg = sim.termConfig();
        cfg.banner = c.banner;
        cfg.loginPrompt = c.prompt;
        sim.setTermConfig(cfg);
        const int ended = sim.termSessionsEnded();
        const size_t before = sim.termInput().size();
        EXPECT_EQ(openTerminal(), c.want) << c.what;
        if (c.want == kCont) {
            // The name went out whole, as one line.
            EXPECT_EQ(sim.termInput().substr(before, 7), "auxapi\n") << c.what;
            EXPECT_EQ(mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]), 0);
        } else {
            // A failed login closed the connection and freed the row.
            EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), MIVO_E_SOCKET) << c.what;
        }
        ASSERT_TRUE(sim.waitForTermSessionsEnded(ended + 1)) << c.what;
    }
}

TEST_F(AuxapiTest, LoginOnAClaimedRowFailsAndLeavesTheConnection)
{
    ASSERT_EQ(openTerminal(), kCont);
    EXPECT_EQ(openTerminal(), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), 0);
}

// The transaction as every simple command runs it: the error marker, the
// read limit and the line limit of the prompt wait.
TEST_F(AuxapiTest, PromptWaitEndsAtErrorMarkerReadLimitOrLineLimit)
{
    ASSERT_EQ(openTerminal(), kCont);
    const std::string longRest = std::string(2100, 'x');
    std::string manyLines;
    for (int i = 0; i < 300; ++i)
        manyLines += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string reply;
        int want;
        int wantCode;
    } cases[] = {
        {"error line", "&ER=-1000&\n", MIVO_E_CONTROLLER_ERROR, -1000},
        {"positive error number", "&ER=5&\n", 0, 0},
        {"zero error number", "&ER=0&\n", 0, 0},
        {"last error line wins", "&ER=-1&\ntext\n&ER=-2&\n", MIVO_E_CONTROLLER_ERROR, -2},
        {"error marker without number", "&ER=&\n", 0, 0},
        {"1023 characters", std::string(1023, 'y') + "\n", 0, 0},
        {"1024 characters", std::string(1024, 'y') + "\n", MIVO_E_INTERNAL, 0},
        {"2100 characters in lines", manyLines, MIVO_E_PROMPT_LIMIT, 0},
    };
    for (const Case& c : cases) {
        sim.onNextLine("ABORT 1:").replyRaw(c.reply);
        const size_t sent = sim.sent(Channel::Term).size();
        int code = 12345;
        EXPECT_EQ(mivo_Abort(kCont, 0, &code), c.want) << c.what;
        if (c.want == MIVO_E_CONTROLLER_ERROR || c.want == 0) {
            EXPECT_EQ(code, c.wantCode) << c.what;
        }
        // Prompt, reply, prompt: once all is here, what was left unread is
        // drained by the next transaction.
        ASSERT_TRUE(waitSimSent(sent, 3)) << c.what;
        EXPECT_EQ(mivo_Hold(kCont, 0, nullptr), 0) << c.what;
    }
}

// A peer that closes in the middle of a reply: the readers see nothing more
// and end with their own limits.
TEST_F(AuxapiTest, PeerClosingMidReplyEndsWithTheReadersLimit)
{
    ASSERT_EQ(openTerminal(), kCont);
    sim.onNextLine("ABORT 1:").replyRaw("half a li").closeAfter();
    int code = 7;
    EXPECT_EQ(mivo_Abort(kCont, 0, &code), MIVO_E_PROMPT_LIMIT);
    // The connection is gone: the next readiness check cannot get a prompt.
    EXPECT_EQ(mivo_Hold(kCont, 0, nullptr) < 0, true);
}

TEST_F(AuxapiTest, PeerClosingMidReplyLineTimesOutTheLineReader)
{
    ASSERT_EQ(openTerminal(), kCont);
    dll_AuxApiTmoMsec[kCont] = 300;
    sim.onNextLine("TOOL /N 1:").replyRaw("0 0 10").closeAfter();
    float f[6];
    EXPECT_EQ(mivo_GetToolMatrix(kCont, 0, f, nullptr), MIVO_E_TIMEOUT);
}

// A peer that never stops talking and never prompts: the drain and the
// prompt wait give up in bounded real time.
TEST_F(AuxapiTest, FloodingPeerCannotHoldTheReadinessCheck)
{
    ASSERT_EQ(openTerminal(), kCont);
    dll_AuxApiTmoMsec[kCont] = 200;
    // The flood runs on the simulator's thread until teardown closes the
    // connection, after this body has returned: it owns its flags.
    struct Flood {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
    };
    auto flood = std::make_shared<Flood>();
    sim.onNextLine("").noPrompt().takeOver([flood](TermSession& s) {
        const std::string chunk(256, 'z');
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!flood->stop && std::chrono::steady_clock::now() < end) {
            if (!s.send(chunk))
                break;
        }
        flood->ended = true;
        return false;
    });
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), MIVO_E_TIMEOUT);
    EXPECT_FALSE(flood->ended);
    flood->stop = true;
}

TEST_F(AuxapiTest, NegativeStoredTimeoutDoesNotHangThePromptWait)
{
    ASSERT_EQ(openTerminal(), kCont);
    dll_AuxApiTmoMsec[kCont] = -1;
    sim.onLine("").noPrompt();
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), MIVO_E_TIMEOUT);
}

TEST_F(AuxapiTest, SendCommandCollectsUntilSilenceOrFull)
{
    ASSERT_EQ(openTerminal(), kCont);
    sim.onLine("twenty").replyRaw("abcdefghijklmnopqrst").noPrompt();
    sim.onLine("three").replyRaw("abc").noPrompt();

    char rcv[10];
    char twenty[] = "twenty\n";
    const int r = mivo_AuxapiSendCommand(kCont, twenty, rcv, (int)sizeof rcv, 500);
    EXPECT_GT(r, 0);
    EXPECT_STREQ(rcv, "abcdefghi");

    char big[64];
    char three[] = "three\n";
    EXPECT_EQ(mivo_AuxapiSendCommand(kCont, three, big, (int)sizeof big, 200), MIVO_E_TIMEOUT);
    // What the first exchange left waiting comes first.
    EXPECT_NE(std::string(big).find("abc"), std::string::npos);
    EXPECT_EQ(commandLines().back(), "three\n");
}

TEST_F(AuxapiTest, BuffersAndNumbersAreCheckedBeforeUse)
{
    ASSERT_EQ(openTerminal(), kCont);
    char buf[8];
    char text[] = "x\n";
    EXPECT_EQ(mivo_AuxapiSendCommand(kCont, text, nullptr, 8, 10), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_AuxapiSendCommand(kCont, text, buf, 0, 10), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_AuxapiSendCommand(kCont, nullptr, buf, 8, 10), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_AuxapiSendCommand(16, text, buf, 8, 10), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermGets(kCont, nullptr, 8), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermGets(kCont, buf, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermGets(-1, buf, 8), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermPuts(kCont, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermPutc(16, 'a'), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermGetc(16), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermOpen(-1, kHost), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_YonTermClose(16), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_AuxapiOpen(16, kHost, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_AuxapiClose(-1, 1), MIVO_E_BADARGS);
    EXPECT_TRUE(commandLines().empty());
}

TEST_F(AuxapiTest, TimeoutSetterStoresValidValuesAndRefusesOthers)
{
    EXPECT_EQ(mivo_SetAuxApiTimeoutPeriod(kCont, 250), 0);
    EXPECT_EQ(dll_AuxApiTmoMsec[kCont], 250);
    EXPECT_EQ(mivo_SetAuxApiTimeoutPeriod(kCont, -1), MIVO_E_BADARGS);
    EXPECT_EQ(dll_AuxApiTmoMsec[kCont], 250);
    EXPECT_EQ(mivo_SetAuxApiTimeoutPeriod(16, 100), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetAuxApiTimeoutPeriod(-1, 100), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetAuxApiTimeoutPeriod(kCont, 0), 0);
    EXPECT_EQ(dll_AuxApiTmoMsec[kCont], 0);
}

// ---- pass-through ------------------------------------------------------------

TEST_F(AuxapiTest, PassThroughAnswersTheTelnetNegotiationThenLogsIn)
{
    TermConfig tcfg = sim.termConfig(Channel::Telnet);
    tcfg.opening = "\xff\xfb\x01\xff\xfd\x18";  // IAC WILL ECHO, IAC DO TERMINAL-TYPE
    tcfg.banner = {"Telnet banner"};
    sim.setTermConfig(tcfg, Channel::Telnet);
    ASSERT_EQ(openTerminal(), kCont);
    ASSERT_EQ(mivo_YonTermOpen(kCont, kHost), kCont);
    ASSERT_TRUE(sim.waitForTermLine("\xff\xfa\x18\xf0yon\n", Channel::Telnet));
    EXPECT_EQ(sim.termInput(Channel::Telnet), std::string("\xff\xfa\x18\xf0yon\n"));
    takeLoginAnswer();

    // Raw characters both ways.
    sim.onLine("hello", Channel::Telnet).replyRaw("world").noPrompt();
    char hello[] = "hel";
    EXPECT_EQ(mivo_YonTermPuts(kCont, hello), 0);
    EXPECT_EQ(mivo_YonTermPutc(kCont, 'l'), 0);
    EXPECT_EQ(mivo_YonTermPutc(kCont, 'o'), 0);
    EXPECT_EQ(mivo_YonTermPutc(kCont, '\n'), 0);
    std::string got;
    ASSERT_TRUE(mivotest::wait_until([&] {
        const int c = mivo_YonTermGetc(kCont);
        if (c > 0)
            got += char(c);
        return got.size() >= 5;
    }));
    EXPECT_EQ(got, "world");
    EXPECT_EQ(mivo_YonTermGetc(kCont), 0);

    sim.onLine("more", Channel::Telnet).replyRaw("0123456789").noPrompt();
    char more[] = "more\n";
    EXPECT_EQ(mivo_YonTermPuts(kCont, more), 0);
    char buf[6];
    std::string chunks;
    while (chunks.size() < 10) {
        const int n = mivo_YonTermGets(kCont, buf, (int)sizeof buf);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 5);
        chunks += std::string(buf, size_t(n));
    }
    EXPECT_EQ(chunks, "0123456789");
    dll_AuxApiTmoMsec[kCont] = 50;
    EXPECT_EQ(mivo_YonTermGets(kCont, buf, (int)sizeof buf), MIVO_E_TIMEOUT);

    // Closing the pass-through keeps the terminal connection.
    EXPECT_EQ(mivo_YonTermClose(kCont), 0);
    EXPECT_TRUE(sim.waitForTermSessionsEnded(1, Channel::Telnet));
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), 0);
}

// The pass-through belongs to its row: a second one is refused, and freeing
// the row closes it instead of leaving a descriptor nobody can close.
TEST_F(AuxapiTest, PassThroughIsOnePerRowAndGoesWithTheRow)
{
    ASSERT_EQ(openTerminal(), kCont);
    ASSERT_EQ(mivo_YonTermOpen(kCont, kHost), kCont);
    ASSERT_TRUE(sim.waitForTermLine("\xff\xfa\x18\xf0yon\n", Channel::Telnet));
    const int first = dll_SockCtrl.get_sd(kCont, IDX_MISC);
    ASSERT_GE(first, 0);

    EXPECT_EQ(mivo_YonTermOpen(kCont, kHost), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(dll_SockCtrl.get_sd(kCont, IDX_MISC), first);
    EXPECT_TRUE(sim.waitForTermSessionsEnded(1, Channel::Telnet)) << "the refused one is closed";
    EXPECT_EQ(mivo_YonTermPutc(kCont, 'x'), 0) << "the first still works";

    ASSERT_EQ(mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]), 0);
    EXPECT_TRUE(sim.waitForTermSessionsEnded(2, Channel::Telnet));
    EXPECT_EQ(fcntl(first, F_GETFD), -1);

    // The next claim of the row starts without a pass-through.
    ASSERT_EQ(openTerminal(), kCont);
    EXPECT_EQ(mivo_YonTermPutc(kCont, 'x'), MIVO_E_SOCKET);
}

TEST_F(AuxapiTest, FailedPassThroughOpenLeavesNoConnectionInTheRow)
{
    // Without a terminal connection the row is free.
    EXPECT_EQ(mivo_YonTermOpen(kCont, kHost), MIVO_E_SOCKET);

    ASSERT_EQ(openTerminal(), kCont);
    TermConfig tcfg = sim.termConfig(Channel::Telnet);
    tcfg.opening = "\xff\xfb\x01";  // never asks for the terminal type
    tcfg.expectTerminalType = false;
    tcfg.closeAfterLogin = true;
    tcfg.loginPrompt = "";
    sim.setTermConfig(tcfg, Channel::Telnet);
    dll_AuxApiTmoMsec[kCont] = 200;
    EXPECT_EQ(mivo_YonTermOpen(kCont, kHost), MIVO_E_INTERNAL);
    // The failed open took its connection out of the row again.
    EXPECT_EQ(mivo_YonTermPutc(kCont, 'a'), MIVO_E_SOCKET);
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), 0);
}

TEST_F(AuxapiTest, CycleTimeIsReadOverThePassThrough)
{
    // The closing empty line stays unanswered, so every prompt the query
    // waits for is the one its line asked for.
    sim.onLine("", Channel::Telnet).noPrompt();
    ASSERT_EQ(openTerminal(), kCont);
    ASSERT_EQ(mivo_YonTermOpen(kCont, kHost), kCont);
    takeLoginAnswer();
    struct Case {
        const char* listing;
        int want;
        int wantCycle;
    } cases[] = {
        {"TSK_YONCYC   =   4\r\nTSK_OTHER = 9\r\n", 0, 4},
        {"TSK_YONCYC=2\r\nTSK_YONCYC = 8\r\n", 0, 8},
        {"TSK_OTHER = 9\r\n", -1, 77},
    };
    for (const Case& c : cases) {
        sim.onNextLine("AD", Channel::Telnet).replyRaw(std::string("\r\n>") + c.listing);
        int cycle = 77;
        EXPECT_EQ(mivo_GetYONCycle(kCont, &cycle), c.want) << c.listing;
        EXPECT_EQ(cycle, c.wantCycle) << c.listing;
    }
    const auto lines = commandLines(Channel::Telnet);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ZODT\n");
    EXPECT_EQ(lines[1], "AD\n");
    EXPECT_EQ(lines[2], "E\n");
    int cycle = 0;
    EXPECT_EQ(mivo_GetYONCycle(16, &cycle), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetYONCycle(kCont, nullptr), MIVO_E_BADARGS);
}

}  // namespace

// The terminal commands against the simulated controller: the exact line of
// each, the one-line replies of signals, frames and steps, the listings into
// the caller's buffer, and the refusal of caller text that would break a line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "term_fixture.h"

using mivosim::Channel;

namespace
{

// Each test starts with the terminal connection of row kCont already open, so the bodies go
// straight to the commands. A line for which a test sets no reply still gets its prompt, and the
// simple commands take that as success.
class AuxapiCmdTest : public termtest::TermFixture
{
protected:
    // The base fixture is set up first because openTerminal works on it. A failed ASSERT here is a
    // fatal failure in SetUp, after which GoogleTest skips the test body, so no command is tried
    // on a row that did not open.
    void SetUp() override
    {
        TermFixture::SetUp();
        ASSERT_EQ(openTerminal(), kCont);
    }
};

using Call = std::function<int(int*)>;

// The table pins how arguments turn into text. In ABORT, HOLD, CONTINUE and EXECUTE the number
// counts from 0 in the call and from 1 in the line, so mivo_Hold(c, 1) gives "HOLD 2:". The PC
// calls send their number as it is, except that 0 becomes 1: 2 gives "PCABORT 2:" and 0 gives
// "PCABORT 1:". EXECUTE turns the zeros after the program name into 1 and keeps -1, while PRIME
// sends its zeros unchanged.
TEST_F(AuxapiCmdTest, SimpleCommandsWriteTheirExactLine)
{
    const int c = kCont;
    // ZDELETENW builds its switches from a bit mask: 0x11 has bits 0 and 4 set and gives /P/INT.
    // With the twenty low bits set just twelve switches appear, so the surplus bits add nothing.
    // The 15-letter name in that row is the longest accepted, as 16 letters are refused in a later
    // test. SIGNAL carries its state in the sign: 5 switched off goes out as -5.
    struct Case {
        const char* line;
        // Takes the address for the controller's code, so that the loop can hand each call its own
        // variable and look at what was stored there.
        Call call;
    } cases[] = {
        {"ABORT 1:\n", [&](int* e) { return mivo_Abort(c, 0, e); }},
        {"HOLD 2:\n", [&](int* e) { return mivo_Hold(c, 1, e); }},
        {"CONTINUE 1: NEXT\n", [&](int* e) { return mivo_Continue(c, 0, 1, e); }},
        {"CONTINUE 3: \n", [&](int* e) { return mivo_Continue(c, 2, 0, e); }},
        {"EXECUTE 1: prog,1,1\n", [&](int* e) { return mivo_Execute(c, 0, "prog", 0, 0, e); }},
        {"EXECUTE 2: p,-1,7\n", [&](int* e) { return mivo_Execute(c, 1, "p", -1, 7, e); }},
        {"EXECUTE 1: ,1,1\n", [&](int* e) { return mivo_Execute(c, 0, nullptr, 0, 0, e); }},
        {"KILL /N 1:\n", [&](int* e) { return mivo_Kill(c, 0, e); }},
        {"SPEED 1: 50.500000\n", [&](int* e) { return mivo_SetMonSpeed(c, 0, 50.5f, e); }},
        {"PCABORT 1:\n", [&](int* e) { return mivo_PcAbort(c, 0, e); }},
        {"PCABORT 2:\n", [&](int* e) { return mivo_PcAbort(c, 2, e); }},
        {"PCEND 1:\n", [&](int* e) { return mivo_PcEnd(c, 0, e); }},
        {"PCCONTINUE 3: NEXT\n", [&](int* e) { return mivo_PcContinue(c, 3, 1, e); }},
        {"PCEXECUTE 1: bg,1,5\n", [&](int* e) { return mivo_PcExecute(c, 0, "bg", 0, 5, e); }},
        {"PCKILL /N 4:\n", [&](int* e) { return mivo_PcKill(c, 4, e); }},
        {"ERESET 3:\n", [&](int* e) { return mivo_Ereset(c, 2, e); }},
        {"RESET\n", [&](int* e) { return mivo_Reset(c, e); }},
        {"DO 1: JMOVE #a,b\n", [&](int* e) { return mivo_Do(c, 0, "JMOVE #a,b", e); }},
        {"PRIME  1: prog,0,0\n", [&](int* e) { return mivo_Prime(c, 0, "prog", 0, 0, 0, e); }},
        {"PRIME /C 2: prog,3,4\n", [&](int* e) { return mivo_Prime(c, 1, "prog", 3, 4, 1, e); }},
        {"ZDELETENW /P/INT X\n", [&](int* e) { return mivo_Delete(c, "X", 0x11, e); }},
        {"ZDELETENW \n", [&](int* e) { return mivo_Delete(c, nullptr, 0, e); }},
        {"ZDELETENW /P/L/R/S/INT/SYS/ROB/A/ARC/IF/ELOG/FLT ABCDEFGHIJKLMNO\n",
         [&](int* e) { return mivo_Delete(c, "ABCDEFGHIJKLMNO", 0xFFFFF, e); }},
        {"SIGNAL -5\n", [&](int* e) { return mivo_SetSignal(c, 5, 0, e); }},
        {"SIGNAL 5\n", [&](int* e) { return mivo_SetSignal(c, 5, 1, e); }},
        {"ZENVERR_WARM 3\n", [&](int* e) { return mivo_SetEnvErrWarm(c, 7, 3, e); }},
        {"ID\n",
         [&](int* e) {
             char buf[16];
             return mivo_ExecMon(c, "ID", buf, (int)sizeof buf, e);
         }},
        {"ID\n",
         [&](int* e) {
             // Same command as the row before, but with its LF already there: the line written
             // must not end in two of them, since an extra empty line would ask for another
             // prompt.
             char buf[16];
             return mivo_ExecMon(c, "ID\n", buf, (int)sizeof buf, e);
         }},
    };
    for (const Case& cs : cases) {
        // No row expects 99, so reading 0 afterwards proves that the call stores a code on success
        // too.
        int code = 99;
        EXPECT_EQ(cs.call(&code), 0) << cs.line;
        EXPECT_EQ(code, 0) << cs.line;
        // The empty lines that ask for a prompt are not in this list, so its last entry is the
        // command just sent. The ASSERT on the next line has to come before back(), which is
        // undefined on an empty vector.
        const auto lines = commandLines();
        ASSERT_FALSE(lines.empty()) << cs.line;
        EXPECT_EQ(lines.back(), cs.line);
    }
    // Every line went out alone, after its own prompt request.
    EXPECT_EQ(commandLines().size(), sizeof cases / sizeof cases[0]);
}

// Only a negative number in an error line is a failure. &ER=5& gives 0 as result and 0 as code,
// not 5, and an error line between two text lines is still found, because the wait reads on to the
// prompt.
TEST_F(AuxapiCmdTest, ErrorLinesGiveControllerErrorWithTheirCode)
{
    struct Case {
        const char* reply;
        int want;
        int wantCode;
    } cases[] = {
        {"&ER=-1000&\n", MIVO_E_CONTROLLER_ERROR, -1000},
        {"&ER=5&\n", 0, 0},
        {"note\n&ER=-3000&\nmore\n", MIVO_E_CONTROLLER_ERROR, -3000},
    };
    for (const Case& c : cases) {
        sim.onNextLine("EXECUTE 1: prog,1,1").reply(c.reply);
        // Starts at 1, which no row expects, so an untouched code would show as a mismatch.
        int code = 1;
        EXPECT_EQ(mivo_Execute(kCont, 0, "prog", 1, 1, &code), c.want) << c.reply;
        EXPECT_EQ(code, c.wantCode) << c.reply;
        // The channel is back at the prompt.
        EXPECT_EQ(mivo_Hold(kCont, 0, nullptr), 0);
    }
    // The result must not depend on the code being wanted: with a null pointer the error line
    // still gives MIVO_E_CONTROLLER_ERROR.
    sim.onNextLine("ABORT 1:").reply("&ER=-1&\n");
    EXPECT_EQ(mivo_Abort(kCont, 0, nullptr), MIVO_E_CONTROLLER_ERROR);
}

// Text that would end the line early, start a second command or shift the
// fields after it is refused before anything of the command is written.
TEST_F(AuxapiCmdTest, UnsafeOrOversizedCallerTextIsRefused)
{
    const int c = kCont;
    char buf[64];
    float frame[6] = {0, 0, 0, 0, 0, 0};
    int status = 0;
    const std::string name16(16, 'n');
    const std::string long79(79, 'm');
    struct Case {
        const char* what;
        Call call;
    } cases[] = {
        {"LF in a program", [&](int* e) { return mivo_Execute(c, 0, "p\nKILL", 0, 0, e); }},
        {"CR in a program", [&](int* e) { return mivo_PcExecute(c, 0, "p\r", 0, 0, e); }},
        {"comma in a program", [&](int* e) { return mivo_Execute(c, 0, "a,9", 0, 0, e); }},
        {"16-character program",
         [&](int* e) { return mivo_Execute(c, 0, name16.c_str(), 0, 0, e); }},
        {"prime without program", [&](int* e) { return mivo_Prime(c, 0, nullptr, 0, 0, 0, e); }},
        {"comma in a prime", [&](int* e) { return mivo_Prime(c, 0, "a,b", 0, 0, 0, e); }},
        {"LF in DO", [&](int* e) { return mivo_Do(c, 0, "HOME\nKILL", e); }},
        {"DO without text", [&](int* e) { return mivo_Do(c, 0, nullptr, e); }},
        {"DO of 79 characters",
         [&](int* e) { return mivo_Do(c, 0, std::string(73, 'd').c_str(), e); }},
        {"TAB in an element", [&](int* e) { return mivo_Delete(c, "a\tb", 1, e); }},
        {"16-character element", [&](int* e) { return mivo_Delete(c, name16.c_str(), 1, e); }},
        {"quote in step data", [&](int* e) { return mivo_RecOneStep(c, "prog", 1, "a\"b", 0, e); }},
        {"LF in step data", [&](int* e) { return mivo_RecOneStep(c, "prog", 1, "a\nb", 0, e); }},
        {"comma in a step's program",
         [&](int* e) { return mivo_RecOneStep(c, "p,q", 1, "x", 0, e); }},
        {"79-character step data",
         [&](int* e) { return mivo_RecOneStep(c, "p", 1, long79.c_str(), 0, e); }},
        {"step line over 79 characters",
         [&](int* e) { return mivo_RecOneStep(c, "prog", 1, std::string(62, 's').c_str(), 0, e); }},
        {"LF inside a monitor command",
         [&](int* e) { return mivo_ExecMon(c, "ID\nKILL\n", buf, (int)sizeof buf, e); }},
        {"79-character monitor command",
         [&](int* e) { return mivo_ExecMon(c, long79.c_str(), buf, (int)sizeof buf, e); }},
        {"monitor without buffer", [&](int* e) { return mivo_ExecMon(c, "ID", nullptr, 8, e); }},
        {"monitor with empty buffer", [&](int* e) { return mivo_ExecMon(c, "ID", buf, 0, e); }},
        {"LF in a listed name", [&](int* e) { return mivo_List(c, "a\n", 1, buf, 64, e); }},
        {"listing without buffer", [&](int* e) { return mivo_List(c, "a", 1, nullptr, 64, e); }},
        {"listing with empty buffer", [&](int* e) { return mivo_List(c, "a", 1, buf, 0, e); }},
        {"signal 0", [&](int* e) { return mivo_SetSignal(c, 0, 1, e); }},
        {"signal read without status", [&](int* e) { return mivo_GetSignal(c, 3, nullptr, e); }},
        {"signal read of 0", [&](int* e) { return mivo_GetSignal(c, 0, &status, e); }},
        {"frame read without frame", [&](int* e) { return mivo_GetBaseMatrix(c, 0, nullptr, e); }},
        {"frame write without frame", [&](int* e) { return mivo_SetToolMatrix(c, 0, nullptr, e); }},
        {"warm switch robot 8", [&](int* e) { return mivo_SetEnvErrWarm(c, 8, 1, e); }},
        {"warm switch negative bits", [&](int* e) { return mivo_SetEnvErrWarm(c, 0, -1, e); }},
        {"controller 16", [&](int* e) { return mivo_Abort(16, 0, e); }},
        {"controller -1", [&](int* e) { return mivo_GetToolMatrix(-1, 0, frame, e); }},
    };
    // The calls get a null code pointer, so a refusal has to work without one. The count is
    // checked in each round, not once at the end, so that the label names the row that let a line
    // out.
    for (const Case& cs : cases) {
        EXPECT_EQ(cs.call(nullptr), MIVO_E_BADARGS) << cs.what;
        EXPECT_EQ(commandLines().size(), 0u) << cs.what;
    }
    // The longest accepted forms still go out.
    EXPECT_EQ(mivo_Do(kCont, 0, std::string(72, 'd').c_str(), nullptr), 0);
    // 78 characters are accepted with or without a LF of the caller's own, so that LF does not
    // count towards the limit.
    EXPECT_EQ(mivo_ExecMon(kCont, std::string(78, 'm').c_str(), buf, (int)sizeof buf, nullptr), 0);
    EXPECT_EQ(
        mivo_ExecMon(kCont, (std::string(78, 'm') + "\n").c_str(), buf, (int)sizeof buf, nullptr),
        0);
    // Exactly three lines after more than thirty refusals: the accepted calls are the only ones
    // that wrote a command.
    EXPECT_EQ(commandLines().size(), 3u);
    EXPECT_EQ(commandLines()[0], "DO 1: " + std::string(72, 'd') + "\n");
}

// The reply holds three lengths, passed on as they are, and three angles in degrees, which the
// caller gets in radians: 90 becomes 1.5707963. Fewer than six numbers is a format error, and a
// prompt in place of a line means that there is no value. The two have different results, so a
// caller can tell a bad reply from none.
TEST_F(AuxapiCmdTest, FrameReadsParseTheReplyOrGiveItsCode)
{
    struct Case {
        const char* what;
        const char* reply;  // nullptr: the prompt comes first
        int want;
        int wantCode;
    } cases[] = {
        {"six numbers", "0 0 100 90 0 0\n", 0, 0},
        {"five numbers", "0 0 100 90 0\n", MIVO_E_XYZOAT_FORMAT, 0},
        {"error line", "&ER=-2001&\n", MIVO_E_CONTROLLER_ERROR, -2001},
        {"prompt first", nullptr, MIVO_E_NOVALUE, 0},
    };
    for (const Case& c : cases) {
        // The rule is set up in two steps because a row without reply text must still consume the
        // command and answer with the prompt alone.
        auto rule = sim.onNextLine("TOOL /N 1:");
        if (c.reply)
            rule.reply(c.reply);
        // Filled with -1 so that the 0 expected in f[4] can only come from the parsed reply.
        float f[6] = {-1, -1, -1, -1, -1, -1};
        int code = 5;
        EXPECT_EQ(mivo_GetToolMatrix(kCont, 0, f, &code), c.want) << c.what;
        if (c.want == MIVO_E_CONTROLLER_ERROR) {
            EXPECT_EQ(code, c.wantCode);
        }
        if (c.want == 0) {
            EXPECT_FLOAT_EQ(f[2], 100.0f);
            EXPECT_FLOAT_EQ(f[3], 1.5707963f);
            EXPECT_FLOAT_EQ(f[4], 0.0f);
        }
    }
    // Index 1 asks for "2:", and fractions and negative numbers are parsed as well: -90 degrees
    // comes back as about -1.5708 and 180 as about 3.1416.
    sim.onNextLine("BASE /N 2:").reply("1.5 -2 3 -90 180 45\n");
    float f[6];
    ASSERT_EQ(mivo_GetBaseMatrix(kCont, 1, f, nullptr), 0);
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    EXPECT_FLOAT_EQ(f[1], -2.0f);
    EXPECT_FLOAT_EQ(f[3], -90.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(f[4], 180.0f * 0.017453292f);
}

// The way back from the reads: angles go in as radians and out as degrees. Each number is printed
// with three decimals, padded on the left to eight characters. -12.3456 is rounded to " -12.346",
// and 1000 fills its field, so it follows the comma with no blank.
TEST_F(AuxapiCmdTest, FrameWritesSendTransLinesInDegrees)
{
    const float pi2 = 1.5707963f;
    const float xyzoat[6] = {1, 2, 3, pi2, pi2, pi2};
    EXPECT_EQ(mivo_SetBaseMatrix(kCont, 0, xyzoat, nullptr), 0);
    EXPECT_EQ(commandLines().back(),
              "BASE /N 1: TRANS(   1.000,   2.000,   3.000,  90.000,  90.000,  90.000)\n");

    const float tool[6] = {-12.3456f, 0, 1000, -pi2, 0, 0};
    EXPECT_EQ(mivo_SetToolMatrix(kCont, 2, tool, nullptr), 0);
    EXPECT_EQ(commandLines().back(),
              "TOOL /N 3: TRANS( -12.346,   0.000,1000.000, -90.000,   0.000,   0.000)\n");

    // The rule matches the full text with its padding. A change of the number format would
    // therefore miss the rule, and the call would return 0 instead of the controller's error.
    sim.onNextLine("TOOL /N 1: TRANS(   1.000,   2.000,   3.000,  90.000,  90.000,  90.000)")
        .reply("&ER=-7&\n");
    int code = 0;
    EXPECT_EQ(mivo_SetToolMatrix(kCont, 0, xyzoat, &code), MIVO_E_CONTROLLER_ERROR);
    EXPECT_EQ(code, -7);
}

// The status is stored only when the reply is a number; otherwise the caller's 42 stays. Text that
// is no number is printed between angle brackets with its line end removed, control characters
// written as \x and two hex digits and a backslash doubled. Thus the ESC sequence in the fifth row
// reaches standard output as visible text and cannot act on a terminal. An error line prints
// nothing.
TEST_F(AuxapiCmdTest, SignalReadsGiveTheStatusOrTheirCode)
{
    struct Case {
        const char* reply;  // nullptr: the prompt comes first
        int want;
        int wantStatus;
        const char* printed;
    } cases[] = {
        {"-1\n", 0, -1, ""},
        {"0\n", 0, 0, ""},
        {"ON\n", MIVO_E_NOVALUE, 42, "<ON>\n"},
        {nullptr, MIVO_E_NOVALUE, 42, "<>\n"},
        {"\x1b[2J\x07\\\n", MIVO_E_NOVALUE, 42, "<\\x1b[2J\\x07\\\\>\n"},
        {"&ER=-4&\n", MIVO_E_CONTROLLER_ERROR, 42, ""},
    };
    for (const Case& c : cases) {
        auto rule = sim.onNextLine("TYPE SIG(2001)");
        if (c.reply)
            rule.replyRaw(c.reply);
        int status = 42;
        // Standard output is captured around the call alone, and the capture ends before the
        // checks, so their failure messages do not get into the text compared.
        testing::internal::CaptureStdout();
        const int r = mivo_GetSignal(kCont, 2001, &status, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, c.want) << (c.reply ? c.reply : "(prompt)");
        EXPECT_EQ(status, c.wantStatus);
        EXPECT_EQ(out, c.printed);
    }
}

// The data goes out between quotes, which is why its comma and blank are allowed here while a
// quote inside it is refused. The argument after the data picks the command: 0 sends ZYONREC and 1
// sends ZYONRECI.
TEST_F(AuxapiCmdTest, RecordStepSendsItsLineAndReportsControllerErrors)
{
    EXPECT_EQ(mivo_RecOneStep(kCont, "prog", 3, "JMOVE #a, b", 0, nullptr), 0);
    EXPECT_EQ(commandLines().back(), "ZYONREC prog,3,\"JMOVE #a, b\"\n");
    sim.onNextLine("ZYONRECI prog,4,\"X\"").reply("&ER=-9&\n");
    int code = 0;
    EXPECT_EQ(mivo_RecOneStep(kCont, "prog", 4, "X", 1, &code), MIVO_E_CONTROLLER_ERROR);
    EXPECT_EQ(code, -9);
}

// The buffer takes whole lines only, and running out of room is not an error: the rest is read and
// dropped up to the prompt. "abc" and "def" with their LFs take 8 bytes and the NUL makes 9 of 10;
// "ghi" would need 13.
TEST_F(AuxapiCmdTest, ListingsIntoTheCallersBuffer)
{
    // Three lines into ten bytes: the whole lines that fit with the NUL.
    sim.onNextLine("LIST /N/P prog").replyRaw("abc\ndef\nghi\n");
    char small[10];
    // Filled with a visible character so that a missing NUL after the last line would show in the
    // comparison.
    memset(small, '#', sizeof small);
    EXPECT_EQ(mivo_List(kCont, "prog", 1, small, (int)sizeof small, nullptr), 0);
    EXPECT_STREQ(small, "abc\ndef\n");

    // A last line cut by the prompt counts; a '>' inside a line is text.
    sim.onNextLine("LIST /N/L").replyRaw("a>b\r\n\r\nlast");
    char buf[64];
    // The mask value 2 selects /L, and a null name leaves nothing after the switch. The cut last
    // line gets a LF added, so each line in the buffer ends the same way.
    EXPECT_EQ(mivo_List(kCont, nullptr, 2, buf, (int)sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "a>b\r\n\r\nlast\n");

    // No line: the buffer stays as it was.
    strcpy(buf, "untouched");
    EXPECT_EQ(mivo_List(kCont, "none", 1, buf, (int)sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "untouched");

    // The error line is kept and its number passed out.
    sim.onNextLine("LIST /N/P bad").replyRaw("&ER=-3000&\n");
    int code = 0;
    EXPECT_EQ(mivo_List(kCont, "bad", 1, buf, (int)sizeof buf, &code), MIVO_E_CONTROLLER_ERROR);
    EXPECT_EQ(code, -3000);
    EXPECT_STREQ(buf, "&ER=-3000&\n");

    // A monitor command's listing, and one whose rest is too long to drain.
    sim.onNextLine("ID").replyRaw("model X\nversion 9\n");
    EXPECT_EQ(mivo_ExecMon(kCont, "ID", buf, (int)sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "model X\nversion 9\n");
    // The first line takes 7 of the 8 bytes with its NUL. The 2731 characters after it are more
    // than the wait for the prompt will read, so the call reports the limit, yet the line already
    // stored stays usable.
    std::string longRest = "first\n" + std::string(300, 'q') + "\n";
    for (int i = 0; i < 30; ++i)
        longRest += std::string(80, 'r') + "\n";
    sim.onNextLine("DIR").replyRaw(longRest);
    EXPECT_EQ(mivo_ExecMon(kCont, "DIR", buf, 8, nullptr), MIVO_E_PROMPT_LIMIT);
    EXPECT_STREQ(buf, "first\n");
    // With no output mivo_ExecMon empties the buffer, unlike mivo_List above, which leaves the old
    // text in it. The call also proves that the unread rest of the DIR listing does not leak into
    // the next command.
    sim.onNextLine("EMPTY");
    strcpy(buf, "stale");
    EXPECT_EQ(mivo_ExecMon(kCont, "EMPTY", buf, (int)sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
}

// Commands of one controller run one at a time: a second thread's command
// waits for the first one's slow reply instead of mixing into it.
TEST_F(AuxapiCmdTest, CommandsOfOneControllerDoNotInterleave)
{
    sim.onNextLine("ABORT 1:").late(300).reply("slow\n");
    int r1 = 1, r2 = 1;
    std::thread t([&] { r1 = mivo_Abort(kCont, 0, nullptr); });
    // Waits until the first command is on the wire; without this the second thread might start
    // late and HOLD could go out first. From here the reply is still 300 ms away, so HOLD is
    // called while ABORT is unfinished.
    ASSERT_TRUE(sim.waitForTermLine("ABORT 1:\n"));
    r2 = mivo_Hold(kCont, 0, nullptr);
    // r1 is written by the other thread, so it may be read only after the join.
    t.join();
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    const auto lines = commandLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ABORT 1:\n");
    EXPECT_EQ(lines[1], "HOLD 1:\n");
}

}  // namespace

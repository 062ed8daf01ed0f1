/*
 * Checks file transfer at two levels: first the scanner that splits the incoming bytes into
 * frames, messages and prompts, then whole loads and saves over the terminal connection. In a
 * transfer the controller leads: after the command line it sends request frames to open, read,
 * write or close, and the library answers each with a status and works on the local file. A
 * TransferScript plays the controller's side on the simulator and keeps the replies, so it must be
 * hooked to the command line before the call is made. The tests then compare replies, callback
 * messages, the result code and what is left in the work directory.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/auxapi_file_internal.h"
#include "comm/term_fixture.h"

namespace
{

// Feeds the stream in chunks of the given sizes (the last one takes the rest),
// as successive reads would deliver it, and records every event as text:
// "F<letter>:<body>", "M:<message>" or "P".
std::vector<std::string> scan(TXferScan& s, const std::string& stream,
                              const std::vector<size_t>& cuts = {})
{
    // The scanner is fed one character at a time and keeps its state between calls, so the chunk
    // borders leave no trace in it. Its body and message are copied into strings at once, because
    // they live in buffers that later input reuses.
    std::vector<std::string> out;
    size_t pos = 0, k = 0;
    while (pos < stream.size()) {
        // When the list of cuts is used up, the chunk is whatever remains; the inner loop also
        // stops at the end of the stream, so a cut that is too large does no harm.
        size_t n = k < cuts.size() ? cuts[k++] : stream.size() - pos;
        for (size_t i = pos; i < pos + n && i < stream.size(); ++i) {
            switch (s.put(static_cast<unsigned char>(stream[i]))) {
                case TXferScan::XS_FRAME:
                    out.push_back(std::string("F") + s.letter() + ":" +
                                  std::string(s.body(), s.body_len()));
                    break;
                case TXferScan::XS_MESSAGE:
                    out.push_back("M:" + std::string(s.message()));
                    // A finished message has to be released before the next character is put in,
                    // otherwise the following text would not start a new one. Frames need no such
                    // step.
                    s.next_message();
                    break;
                case TXferScan::XS_PROMPT:
                    out.push_back("P");
                    break;
                case TXferScan::XS_NONE:
                    break;
            }
        }
        pos += n;
    }
    return out;
}

// Builds ENQ, optional junk, STX, the letter, the body and ETB. The body is a std::string so that
// it can hold NUL characters.
std::string frame(char letter, const std::string& body, const std::string& junk = "")
{
    return std::string("\x05") + junk + "\x02" + letter + body + "\x17";
}

}  // namespace

// The stream mixes the difficult parts: junk with a second ENQ before STX, a NUL inside a body, an
// empty body and text that only the prompt ends. The length 15 is given because a plain literal
// would stop at the NUL; the scanner drops that NUL, so 14 characters are expected. Each cut gets
// a new scanner, since the close frame changes how later text is read.
TEST(XferScan, FrameSplitAtEveryPointGivesTheSameEvents)
{
    const std::string stream = "Saving\r\n" + frame('B', "dummy.xxx", "z\x05q") +
                               frame('D', std::string("line 1\nline\0 2\n", 15)) + frame('E', "") +
                               "done>";
    const std::vector<std::string> want = {"M:Saving\r\n", "FB:dummy.xxx", "FD:line 1\nline 2\n",
                                           "FE:", "M:done"};
    {
        TXferScan s(true);
        EXPECT_EQ(scan(s, stream), want);
    }
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        TXferScan s(true);
        EXPECT_EQ(scan(s, stream, {cut}), want) << "cut at " << cut;
    }
    TXferScan s(true);  // one byte per read
    EXPECT_EQ(scan(s, stream, std::vector<size_t>(stream.size(), 1)), want);
}

// The close frame switches the rule because the text after it is the last of the transfer and may
// have no LF before the prompt. Before it, '>' can be part of a message and must not end one.
// "a>b" followed by LF shows both sides: one message before a close, but cut at '>' after it.
TEST(XferScan, MessageRuleBeforeAndAfterTheCloseFrame)
{
    struct Case {
        const char* what;
        std::string stream;
        std::vector<std::string> want;
    } cases[] = {
        // Before the close frame a message ends only at LF, which it keeps; '>' is text.
        {"lf ends", "a>b\nc\n", {"M:a>b\n", "M:c\n"}},
        {"nul dropped", std::string("ab\0c\n", 5), {"M:abc\n"}},
        {"frame inside a message", "pro" + frame('C', "") + "gress\n", {"FC:", "M:progress\n"}},
        {"no lf no message", "partial", {}},
        // After it, the prompt or a NUL ends a message that holds text; neither is kept.
        {"prompt ends", frame('E', "") + "done\r\n>", {"FE:", "M:done\r\n"}},
        {"nul ends", frame('E', "") + std::string("ok\0", 3), {"FE:", "M:ok"}},
        {"lf is text", frame('E', "") + "a\nb>", {"FE:", "M:a\nb"}},
        {"bare prompt", frame('E', "") + ">", {"FE:", "P"}},
        {"leading nul skipped", frame('E', "") + std::string("\0x>", 3), {"FE:", "M:x"}},
        // Another frame after the close brings the rule before it back.
        {"open after close", frame('E', "") + frame('A', "") + "a>b\n", {"FE:", "FA:", "M:a>b\n"}},
    };
    for (const Case& c : cases) {
        TXferScan s(true);
        EXPECT_EQ(scan(s, c.stream), c.want) << c.what;
    }
}

// An ETB before STX is junk too, so "AB" and its ETB vanish and the frame that follows is read as
// C with body "x". Letter Z yields no event at all, and the scanner is ready for the next frame.
TEST(XferScan, JunkUnknownLettersAndObsoleteMode)
{
    {
        // Bytes between ENQ and STX are junk; an unknown letter drops its frame.
        TXferScan s(true);
        EXPECT_EQ(scan(s, std::string("\x05") + "AB\x17" + "\x02" + "Cx\x17" + frame('Z', "q") +
                              frame('A', "f")),
                  (std::vector<std::string>{"FC:x", "FA:f"}));
    }
    {
        // Without messages the text between frames is ignored, also after the close.
        TXferScan s(false);
        EXPECT_EQ(scan(s, "hello\n" + frame('A', "n") + "&ER=-1&\n" + frame('E', "") + "bye>"),
                  (std::vector<std::string>{"FA:n", "FE:"}));
    }
}

// A body of exactly XFER_TEXT_MAX characters fits. With ten more the frame is still reported once,
// its length stays at the maximum and the overflow flag is set, so the caller has to ask for the
// flag to learn that data was lost. A message is treated differently: it is passed on in pieces
// and loses nothing.
TEST(XferScan, LongBodiesAndMessagesStayInsideTheBuffers)
{
    TXferScan s(true);
    EXPECT_EQ(scan(s, frame('D', std::string(XFER_TEXT_MAX, 'x'))).size(), 1u);
    EXPECT_FALSE(s.body_overflow());

    EXPECT_EQ(scan(s, frame('D', std::string(XFER_TEXT_MAX + 10, 'y'))).size(), 1u);
    EXPECT_TRUE(s.body_overflow());
    EXPECT_EQ(s.body_len(), XFER_TEXT_MAX);

    // A message without LF is cut into pieces of XFER_TEXT_MAX characters.
    const auto ev = scan(s, std::string(XFER_TEXT_MAX + 3, 'm') + "\n");
    // The first piece has the 2 characters of "M:" and a full buffer; the remaining three letters
    // and the LF form the second.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].size(), 2u + XFER_TEXT_MAX);
    EXPECT_EQ(ev[1], "M:mmm\n");
}

// ---- transfers against the simulated controller ----------------------------

namespace
{

using mivosim::TransferScript;

// The temporary stream is destroyed at the end of the statement, so the data is flushed and the
// file closed before a transfer opens it.
void writeFile(const std::string& name, const std::string& data)
{
    std::ofstream(name, std::ios::binary) << data;
}

// A file that does not exist reads as an empty string, so a test that expects no file has to look
// at the directory names instead.
std::string readFile(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Descriptors of this process that refer to something inside dir.
int descriptorsUnder(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (struct dirent64* e = d ? readdir64(d) : nullptr) {
        char link[PATH_MAX + 1];
        const std::string p = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t len = readlink(p.c_str(), link, PATH_MAX);
        if (len > 0 && std::string(link, len).rfind(dir + "/", 0) == 0)
            ++n;
    }
    if (d)
        closedir(d);
    return n;
}

// The answer as it goes over the line: STX, the letter of the request, the status right-aligned in
// five characters, the data of a read if there is one, and ETB. A status of 2 is "    2", while
// -1014 fills the field.
std::string reply(char letter, const char* status, const std::string& block = "")
{
    return std::string("\x02") + letter + status + block + "\x17";
}

// The callback: records what it got and answers FALSE from call falseAt on.
struct Messages {
    std::vector<std::pair<long, std::string>> got;
    int falseAt = -1;

    // Static so that it fits a plain callback pointer; the object comes back through self, so the
    // same Messages must be passed next to it in the call. The text is copied into a string and
    // stays valid after the call.
    static BOOL cb(void* self, long pos, const char* msg)
    {
        auto* m = static_cast<Messages*>(self);
        m->got.emplace_back(pos, msg);
        return m->falseAt >= 0 && int(m->got.size()) > m->falseAt ? FALSE : TRUE;
    }
};

class XferTest : public termtest::TermFixture
{
protected:
    // The command lines, without the prompt requests and the reply frames.
    std::vector<std::string> xferLines() const
    {
        std::vector<std::string> out;
        for (const std::string& l : commandLines()) {
            if (l[0] != '\x02')
                out.push_back(l);
        }
        return out;
    }

    // With 200 ms per time-out and ten of them in a row needed, a transfer whose peer falls silent
    // ends after about two seconds, so a broken script fails the test instead of blocking it for
    // long.
    void SetUp() override
    {
        termtest::TermFixture::SetUp();
        ASSERT_EQ(openTerminal(), kCont);
        // Read failures only end a transfer after ten time-outs in a row.
        dll_AuxApiTmoMsec[kCont] = 200;
    }
};

}  // namespace

// The pauses push the pieces into separate reads, with borders between STX and the letter, inside
// the name and between CR and LF. The D frame is written as two literals because "\x02D" would be
// taken as one hex number. The command and the controller know only the placeholder name; the
// library writes to prog.as and puts that name into the messages.
TEST_F(XferTest, SaveWithFramesSplitAcrossReads)
{
    writeFile("prog.as", "old\n");
    TransferScript t;
    t.send("Saving dummy.xxx and dummy.xxx\r\n")
        .send("\x05junk")
        .pause(30)
        .send("\x02")
        .pause(30)
        .send("Bdum")
        .pause(30)
        .send("my.xxx\x17")
        .awaitReply()
        .send(
            "\x05\x02"
            "Dline 1\r")
        .pause(30)
        .send(std::string("\n\0line 2\r\n\x17", 11))
        .awaitReply()
        .frame('E')
        .send("prog saved\r\n>");
    sim.onNextLine("SAVE /P dummy.xxx=prog").takeOver(t.hook());
    Messages m;
    EXPECT_EQ(mivo_SaveEx(kCont, "prog.as", "prog", 0x1, Messages::cb, &m), 0);
    ASSERT_TRUE(t.waitDone());
    EXPECT_EQ(t.replies(), (std::vector<std::string>{reply('B', "    0"), reply('D', "    0"),
                                                     reply('E', "    0")}));
    EXPECT_EQ(readFile("prog.as"), "line 1\r\nline 2\r\n");
    struct stat st;
    ASSERT_EQ(lstat("prog.as", &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. The
    // expected mode then holds under any umask of the test run.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
    // Only the caller's file: no placeholder file, no leftover.
    EXPECT_EQ(mivotest::dir_names(), std::vector<std::string>{"prog.as"});
    // Only the first placeholder in a message is replaced. The number is the position in the file:
    // 0 before it is opened, and 16 after two lines of 8 bytes, a value that outlives the close.
    // The NUL in the data is not counted, as it was dropped.
    EXPECT_EQ(m.got, (std::vector<std::pair<long, std::string>>{
                         {0, "Saving prog.as and dummy.xxx\r\n"}, {16, "prog saved\r\n"}}));
    EXPECT_EQ(commandLines(), std::vector<std::string>{"SAVE /P dummy.xxx=prog\n"});
}

// A read request gets at most 512 bytes, so 600 bytes go as 512 and 88. The third request finds
// the end of the file and is answered with the single byte 0x1a, which does not move the position:
// "done" still reports 600.
TEST_F(XferTest, LoadOf600BytesGoesInBlocksThenTheEndMark)
{
    std::string data;
    for (int i = 0; i < 600; ++i)
        data += char('a' + i % 26);
    writeFile("src.pg", data);
    TransferScript t;
    t.frame('A', "dummy.xxx")
        .frame('C')
        .send("Loading\r\n")
        .send("dummy.xxx " + std::string(290, 'x') + "\r\n")
        .frame('C')
        .frame('C')
        .frame('E')
        .send("done>");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    Messages m;
    EXPECT_EQ(mivo_LoadEx(kCont, "src.pg", Messages::cb, &m), 0);
    ASSERT_TRUE(t.waitDone());
    EXPECT_EQ(t.replies(), (std::vector<std::string>{
                               reply('A', "    0"), reply('C', "    0", data.substr(0, 512)),
                               reply('C', "    0", data.substr(512)), reply('C', "    0", "\x1a"),
                               reply('E', "    0")}));
    // The placeholder replaced, the result cut to 255 characters.
    const std::string long_msg = ("src.pg " + std::string(290, 'x')).substr(0, 255);
    EXPECT_EQ(m.got, (std::vector<std::pair<long, std::string>>{
                         {512, "Loading\r\n"}, {512, long_msg}, {600, "done"}}));
    EXPECT_EQ(readFile("src.pg"), data);
    EXPECT_EQ(descriptorsUnder(dir.path()), 0);
}

// A transfer that opens the file again after a close frame goes on: the
// message after the second open ends at LF and does not end the transfer.
TEST_F(XferTest, SecondOpenAfterACloseIsServedToTheEnd)
{
    writeFile("src.pg", "abc");
    TransferScript t;
    t.frame('A', "dummy.xxx")
        .frame('C')
        .frame('E')
        .frame('A', "dummy.xxx")
        .send("again\r\n")
        .frame('C')
        .frame('E')
        .send("done>");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    Messages m;
    EXPECT_EQ(mivo_LoadEx(kCont, "src.pg", Messages::cb, &m), 0);
    ASSERT_TRUE(t.waitDone());
    EXPECT_EQ(t.replies(),
              (std::vector<std::string>{reply('A', "    0"), reply('C', "    0", "abc"),
                                        reply('E', "    0"), reply('A', "    0"),
                                        reply('C', "    0", "abc"), reply('E', "    0")}));
    EXPECT_EQ(m.got, (std::vector<std::pair<long, std::string>>{{0, "again\r\n"}, {3, "done"}}));
}

// ZLOAD works with the placeholder, whereas the older pair puts the caller's own file name into
// the command line. That is why its names are checked more strictly in a later test.
TEST_F(XferTest, ZLoadAndObsoletePairSendTheirLines)
{
    writeFile("in.pg", "abc");
    writeFile("out.pg", "old");
    {
        TransferScript t;
        t.frame('A').frame('C').frame('E').send(">");
        sim.onNextLine("ZLOAD dummy.xxx").takeOver(t.hook());
        EXPECT_EQ(mivo_ZLoad(kCont, "in.pg"), 0);
        ASSERT_TRUE(t.waitDone());
        EXPECT_EQ(t.replies()[1], reply('C', "    0", "abc"));
    }
    {
        // The older pair serves frames only: text between them is not looked at.
        TransferScript t;
        t.send("&ER=-1&\r\n").frame('A').frame('C').frame('E').send("\r\n>");
        sim.onNextLine("LOAD in.pg").takeOver(t.hook());
        EXPECT_EQ(mivo_LoadObsolete(kCont, 0, "in.pg"), 0);
        ASSERT_TRUE(t.waitDone());
        EXPECT_EQ(t.replies()[1], reply('C', "    0", "abc"));
    }
    {
        TransferScript t;
        t.frame('B', "out.pg").frame('D', "new").frame('E').send("\r\n>");
        sim.onNextLine("SAVE  out.pg=main").takeOver(t.hook());
        EXPECT_EQ(mivo_SaveObsolete(kCont, 0, "out.pg", "main", 0), 0);
        ASSERT_TRUE(t.waitDone());
        EXPECT_EQ(readFile("out.pg"), "new");
    }
    {
        // A controller error line after the obsolete transfer is still seen.
        TransferScript t;
        t.frame('B').frame('E').send("&ER=-1000&\r\n>");
        sim.onNextLine("SAVE  out.pg").takeOver(t.hook());
        EXPECT_EQ(mivo_SaveObsolete(kCont, 3, "out.pg", nullptr, 0), MIVO_E_CONTROLLER_ERROR);
    }
    EXPECT_EQ(xferLines(), (std::vector<std::string>{"ZLOAD dummy.xxx\n", "LOAD in.pg\n",
                                                     "SAVE  out.pg=main\n", "SAVE  out.pg\n"}));
}

// No close frame is sent, so the library itself has to close the file that request A opened; the
// descriptor count at the end checks that.
TEST_F(XferTest, ErrorLineEndsTheTransferWithControllerError)
{
    writeFile("src.pg", "abc");
    TransferScript t;
    t.frame('A').send("&ER=0&\r\n").send("&ER=-3000&\r\n>");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    Messages m;
    EXPECT_EQ(mivo_LoadEx(kCont, "src.pg", Messages::cb, &m), MIVO_E_CONTROLLER_ERROR);
    ASSERT_TRUE(t.waitDone());
    // &ER=0& is an ordinary message; the error line reaches no callback.
    ASSERT_EQ(m.got.size(), 1u);
    EXPECT_EQ(m.got[0].second, "&ER=0&\r\n");
    EXPECT_EQ(descriptorsUnder(dir.path()), 0);
}

// Stopping from the callback is not a failure: the result is 0, so a caller cannot tell it from a
// finished transfer by the code alone. The second message is still read off the line but reaches
// no callback.
TEST_F(XferTest, CallbackReturningFalseEndsTheTransfer)
{
    writeFile("src.pg", "abc");
    TransferScript t;
    t.frame('A').send("first\r\n").send("second\r\n").send(">");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    Messages m;
    m.falseAt = 0;
    EXPECT_EQ(mivo_LoadEx(kCont, "src.pg", Messages::cb, &m), 0);
    ASSERT_TRUE(t.waitDone());
    ASSERT_EQ(m.got.size(), 1u);
    EXPECT_EQ(m.got[0].second, "first\r\n");
    // The file the controller opened is closed again.
    EXPECT_EQ(descriptorsUnder(dir.path()), 0);
}

// After the close a prompt with no text before it ends the transfer without a message, so the
// callback is not called with an empty string.
TEST_F(XferTest, BarePromptAfterTheCloseEndsWithSuccess)
{
    writeFile("src.pg", "abc");
    TransferScript t;
    t.frame('A').frame('C').frame('E').send(">");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    Messages m;
    EXPECT_EQ(mivo_LoadEx(kCont, "src.pg", Messages::cb, &m), 0);
    EXPECT_TRUE(m.got.empty());
}

// Argument errors and unsafe names: refused before anything goes out.
TEST_F(XferTest, RefusalsSendNothing)
{
    writeFile("src.pg", "abc");
    const std::string before = sim.termInput();
    const std::string longName(260, 'p');
    const char* placeholder = dummy_filename;
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"missing local file", mivo_LoadEx(kCont, "nope.pg", nullptr, nullptr), MIVO_E_NOFILE},
        {"missing local file, plain", mivo_Load(kCont, "nope.pg"), MIVO_E_NOFILE},
        {"load without name", mivo_Load(kCont, nullptr), MIVO_E_BADARGS},
        {"zload without name", mivo_ZLoad(kCont, nullptr), MIVO_E_BADARGS},
        {"save without name", mivo_Save(kCont, nullptr, "p", 0), MIVO_E_BADARGS},
        {"save empty name", mivo_Save(kCont, "", "p", 0), MIVO_E_BADARGS},
        {"controller 16", mivo_Load(16, "src.pg"), MIVO_E_BADARGS},
        {"controller -1", mivo_Save(-1, "x", "p", 0), MIVO_E_BADARGS},
        {"line too long", mivo_Save(kCont, "x", longName.c_str(), 0), MIVO_E_BADARGS},
        {"program name with LF", mivo_Save(kCont, "x", "p\nKILL /N 1:", 0), MIVO_E_BADARGS},
        {"obsolete blank", mivo_LoadObsolete(kCont, 0, "src.pg KILL"), MIVO_E_BADARGS},
        {"obsolete LF", mivo_LoadObsolete(kCont, 0, "src.pg\nKILL /N 1:"), MIVO_E_BADARGS},
        {"obsolete CR", mivo_SaveObsolete(kCont, 0, "a\rb", "p", 0), MIVO_E_BADARGS},
        {"obsolete tab", mivo_SaveObsolete(kCont, 0, "a\tb", nullptr, 0), MIVO_E_BADARGS},
        {"obsolete long", mivo_LoadObsolete(kCont, 0, longName.c_str()), MIVO_E_BADARGS},
        {"obsolete empty", mivo_SaveObsolete(kCont, 0, "", nullptr, 0), MIVO_E_BADARGS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    // Without the placeholder no command line can be built, so the load is refused. The pointer is
    // a global shared with the other tests; EXPECT does not leave the function, so the line that
    // restores it is reached even on failure.
    dummy_filename = nullptr;
    EXPECT_EQ(mivo_Load(kCont, "src.pg"), MIVO_E_BADARGS);
    dummy_filename = const_cast<char*>(placeholder);
    EXPECT_EQ(sim.termInput(), before);
}

// A load only reads: write, open-for-writing and delete requests are refused
// and the source survives.
TEST_F(XferTest, LoadRefusesRequestsThatWouldChangeTheSource)
{
    writeFile("src.pg", "keep me");
    TransferScript t;
    t.frame('A')
        .frame('F', "dummy.xxx")
        .frame('B', "dummy.xxx")
        .frame('D', "junk")
        .frame('C')
        .frame('E')
        .send(">");
    sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
    EXPECT_EQ(mivo_Load(kCont, "src.pg"), 0);
    ASSERT_TRUE(t.waitDone());
    const auto r = t.replies();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[1], reply('F', "   -1"));
    EXPECT_EQ(r[2], reply('B', "    1"));  // EPERM
    EXPECT_EQ(r[3], reply('D', "    1"));
    EXPECT_EQ(r[4], reply('C', "    0", "keep me"));
    EXPECT_EQ(readFile("src.pg"), "keep me");
}

// The mirror case: in a save the requests A and C get status 1, the C reply carries no data, and
// the writing between them works as usual. With a null program the command line has no "=" part.
TEST_F(XferTest, SaveRefusesReadRequests)
{
    writeFile("prog.as", "old");
    TransferScript t;
    t.frame('A').frame('B').frame('C').frame('D', "new").frame('E').send(">");
    sim.onNextLine("SAVE  dummy.xxx").takeOver(t.hook());
    EXPECT_EQ(mivo_Save(kCont, "prog.as", nullptr, 0), 0);
    ASSERT_TRUE(t.waitDone());
    EXPECT_EQ(t.replies(), (std::vector<std::string>{reply('A', "    1"), reply('B', "    0"),
                                                     reply('C', "    1"), reply('D', "    0"),
                                                     reply('E', "    0")}));
    EXPECT_EQ(readFile("prog.as"), "new");
}

// A save that ends before its close frame keeps the old file and leaves no
// descriptor and no partial file behind.
TEST_F(XferTest, AbortedSaveKeepsTheOldFile)
{
    struct Case {
        const char* what;
        std::function<void(TransferScript&)> end;
        int want;
    } cases[] = {
        {"error line", [](TransferScript& t) { t.send("&ER=-2000&\r\n>"); },
         MIVO_E_CONTROLLER_ERROR},
        {"callback false", [](TransferScript& t) { t.send("stop\r\n>"); }, 0},
        {"hang-up", [](TransferScript& t) { t.hangup(); }, MIVO_E_RECV},  // last: ends the session
    };
    for (const Case& c : cases) {
        writeFile("prog.as", "old\n");
        TransferScript t;
        t.frame('B').frame('D', "new data").frame('B').frame('D', "more");
        c.end(t);
        sim.onNextLine("SAVE  dummy.xxx=p").takeOver(t.hook());
        // The first message stops the transfer in the callback row. The error line is not passed
        // to the callback, so the same setting does not change that row.
        Messages m;
        m.falseAt = 0;
        EXPECT_EQ(mivo_SaveEx(kCont, "prog.as", "p", 0, Messages::cb, &m), c.want) << c.what;
        EXPECT_EQ(readFile("prog.as"), "old\n") << c.what;
        EXPECT_EQ(mivotest::dir_names(), std::vector<std::string>{"prog.as"}) << c.what;
        EXPECT_EQ(descriptorsUnder(dir.path()), 0) << c.what;
    }
}

// The target's name is replaced, never followed: a link to another file is
// replaced by the saved file and its destination stays as it was.
TEST_F(XferTest, SaveReplacesALinkInsteadOfFollowingIt)
{
    writeFile("victim", "precious");
    ASSERT_EQ(symlink("victim", "prog.as"), 0);
    TransferScript t;
    t.frame('B').frame('D', "saved").frame('E').send(">");
    sim.onNextLine("SAVE  dummy.xxx").takeOver(t.hook());
    EXPECT_EQ(mivo_Save(kCont, "prog.as", "", 0), 0);
    EXPECT_EQ(readFile("victim"), "precious");
    EXPECT_EQ(readFile("prog.as"), "saved");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat("prog.as", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The first block expects an empty directory, so it has to run before the others create src.pg.
// Its second D is sent with frameOnly because a script waiting for a reply to the empty write
// would wait in vain; only the two answers with -1014 come back.
TEST_F(XferTest, RequestsWithoutAnOpenFile)
{
    {
        // Writes and closes are answered with the status; an empty write gets no reply.
        TransferScript t;
        t.frame('D', "x").frameOnly('D').frame('E').send("\r\n>");
        sim.onNextLine("SAVE  dummy.xxx").takeOver(t.hook());
        EXPECT_EQ(mivo_Save(kCont, "prog.as", nullptr, 0), 0);
        ASSERT_TRUE(t.waitDone());
        EXPECT_EQ(t.replies(),
                  (std::vector<std::string>{reply('D', "-1014"), reply('E', "-1014")}));
        EXPECT_EQ(mivotest::dir_names(), std::vector<std::string>{});
    }
    {
        // A read request ends the transfer at once, without reply.
        writeFile("src.pg", "abc");
        TransferScript t;
        t.frameOnly('C').send(">");
        sim.onNextLine("LOAD/Z dummy.xxx").takeOver(t.hook());
        EXPECT_EQ(mivo_Load(kCont, "src.pg"), MIVO_E_FILE_NOT_OPEN);
        ASSERT_TRUE(t.waitDone());
        EXPECT_TRUE(t.replies().empty());
    }
    {
        // A file the controller cannot have is answered with the system's error number.
        writeFile("src.pg", "abc");
        TransferScript t;
        t.frame('A').frame('E').send(">");
        sim.onNextLine("ZLOAD dummy.xxx").takeOver(t.hook());
        // Unlike mivo_Load, mivo_ZLoad does not refuse a missing local file before sending. The
        // open request is answered with 2, which is ENOENT, the close with -1014 as nothing is
        // open, and the call itself still returns 0.
        EXPECT_EQ(mivo_ZLoad(kCont, "gone.pg"), 0);
        ASSERT_TRUE(t.waitDone());
        EXPECT_EQ(t.replies(),
                  (std::vector<std::string>{reply('A', "    2"), reply('E', "-1014")}));
    }
}

// Repeating _tell at offset 2 shows that asking does not move the position, and the read that
// follows starts there and gives "cde". On a closed or negative descriptor the answer is 0, the
// same as at the start of a file, so 0 alone does not prove that a descriptor is usable.
TEST(XferShims, TellReportsTheOffsetWithoutMovingIt)
{
    mivotest::ScopedWorkDir dir;
    const int fd = _open("f", O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "abcdef", 6), 6);
    EXPECT_EQ(_tell(fd), 6);
    EXPECT_EQ(lseek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(_tell(fd), 2);
    EXPECT_EQ(_tell(fd), 2);
    char buf[8] = {0};
    EXPECT_EQ(_read(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "cde");
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(_tell(fd), 0);  // no longer usable
    EXPECT_EQ(_tell(-1), 0);
    // The mode is passed through as ordinary permission bits, and chmod is not subject to the
    // umask, so 0400 can be compared exactly.
    EXPECT_EQ(_chmod("f", 0400), 0);
    struct stat st;
    ASSERT_EQ(stat("f", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    const int ro = _open("f", O_RDONLY);
    EXPECT_GE(ro, 0);
    EXPECT_EQ(_close(ro), 0);
    EXPECT_EQ(_unlink("f"), 0);
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/auxapi_file_internal.h"

namespace
{

// Feeds the stream in chunks of the given sizes (the last one takes the rest),
// as successive reads would deliver it, and records every event as text:
// "F<letter>:<body>", "M:<message>" or "P".
std::vector<std::string> scan(TXferScan& s, const std::string& stream,
                              const std::vector<size_t>& cuts = {})
{
    std::vector<std::string> out;
    size_t pos = 0, k = 0;
    while (pos < stream.size()) {
        size_t n = k < cuts.size() ? cuts[k++] : stream.size() - pos;
        for (size_t i = pos; i < pos + n && i < stream.size(); ++i) {
            switch (s.put(static_cast<unsigned char>(stream[i]))) {
                case TXferScan::XS_FRAME:
                    out.push_back(std::string("F") + s.letter() + ":" +
                                  std::string(s.body(), s.body_len()));
                    break;
                case TXferScan::XS_MESSAGE:
                    out.push_back("M:" + std::string(s.message()));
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

std::string frame(char letter, const std::string& body, const std::string& junk = "")
{
    return std::string("\x05") + junk + "\x02" + letter + body + "\x17";
}

}  // namespace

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
    };
    for (const Case& c : cases) {
        TXferScan s(true);
        EXPECT_EQ(scan(s, c.stream), c.want) << c.what;
    }
}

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
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].size(), 2u + XFER_TEXT_MAX);
    EXPECT_EQ(ev[1], "M:mmm\n");
}

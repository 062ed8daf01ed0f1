#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "comm/crc_internal.h"
#include "sim_codec.h"

namespace
{

uint32_t crc_of(const std::string& s)
{
    return static_cast<uint32_t>(calc_crc(s.data(), static_cast<int>(s.size())));
}

std::string build(const std::string& text, int seq, int buflen = 1024)
{
    // The filler has no NUL in it, so the string cut out below ends at the right place only if the
    // builder wrote its own terminator.
    std::string buf(static_cast<size_t>(buflen), 'Z');
    if (make_yonapi_packet(text.c_str(), &buf[0], buflen, seq) != 0)
        return "<error>";
    return std::string(buf.c_str());
}

// Frames text with a given sequence field and checksum field.
std::string frame(const std::string& seq, const std::string& text, const std::string& sum)
{
    // Nothing is validated or computed here: the caller supplies both fields, which lets a test
    // pair a bad number with a matching checksum or the reverse.
    return "\x02" + seq + text + sum + "\x03";
}

std::string hex8(uint32_t v, bool upper = false)
{
    char b[9];
    snprintf(b, sizeof b, upper ? "%08X" : "%08x", v);
    return b;
}

}  // namespace

TEST(Checksum, KnownTextsGiveTheirReferenceValues)
{
    EXPECT_EQ(crc_of(""), 0x00000000u);
    EXPECT_EQ(crc_of(std::string(1, '\0')), 0x7FFFFFFFu);
    EXPECT_EQ(crc_of("abc"), 0xB37F2436u);
    EXPECT_EQ(crc_of("00000000enq"), 0xFF864946u);
    EXPECT_EQ(crc_of("00000000ok"), 0x1EDBE936u);
}

// A single byte k indexes entry k: entries 1..255 are the reflected CRC-32
// table, computed here independently.
TEST(Checksum, TableEntriesAreTheReflectedCrcTable)
{
    for (uint32_t k = 1; k < 256; ++k) {
        uint32_t c = k;
        for (int i = 0; i < 8; ++i)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
        const char b = static_cast<char>(k);
        // The running value starts at 0, so a single byte is its own index and the result is the
        // bare table entry. Byte 0 is left out because its entry does not follow this formula.
        EXPECT_EQ(static_cast<uint32_t>(calc_crc(&b, 1)), c) << k;
    }
}

// Zero indices take entries 0, 1, 2, ... in turn within one call, and every
// call starts again at entry 0.
TEST(Checksum, ZeroIndexCounterRestartsPerCall)
{
    const std::string two_zeros(2, '\0');
    // c = T[0] = 0x7FFFFFFF; then index 0x7F ^ 0 = 0x7F, no zero index.
    const uint32_t c1 = 0x7FFFFFFFu;
    // Each step xors the top byte of the running value with the input byte to get the index, then
    // xors that entry with the running value shifted left by 8. After the first zero byte the
    // shifted part is 0xFFFFFF00.
    EXPECT_EQ(crc_of(two_zeros), static_cast<uint32_t>(calc_crc("\x7f", 1) ^ (c1 << 8)));
    EXPECT_EQ(crc_of(two_zeros), crc_of(two_zeros));
    // Byte 0x7F after a zero byte gives index 0 again: the second one takes entry 1.
    const std::string s("\0\x7f", 2);
    // Entry 1 is 0x77073096, so the expected result is 0x88F8CF96. A counter that stayed at entry
    // 0 would give another value.
    EXPECT_EQ(crc_of(s), 0x77073096u ^ (c1 << 8));
    // The simulator's checksum agrees on texts with many zero indices.
    std::string mixed;
    for (int i = 0; i < 600; ++i)
        mixed += static_cast<char>(i % 3 == 0 ? 0 : i);
    EXPECT_EQ(crc_of(mixed), mivosim::checksum(mixed));
}

TEST(Packet, EnqWithNumberZeroIsExact)
{
    // STX, eight '0' digits, "enq", the checksum ff864946 in lower case, and ETX: 21 bytes.
    const unsigned char want[] = {0x02, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x65, 0x6E,
                                  0x71, 0x66, 0x66, 0x38, 0x36, 0x34, 0x39, 0x34, 0x36, 0x03};
    EXPECT_EQ(build("enq", 0), std::string(reinterpret_cast<const char*>(want), sizeof want));
    // Negative numbers are written as their unsigned 32-bit form.
    EXPECT_EQ(build("", -1).substr(1, 8), "ffffffff");
    EXPECT_EQ(build("", 0x2a).size(), 18u);
}

TEST(Packet, BuildNeedsRoomForPacketAndNul)
{
    // With 18 bytes of framing, 1004 characters make a packet of 1022 bytes, and its NUL fills the
    // 1023-byte buffer exactly. One more character no longer fits.
    const std::string t1004(1004, 'a'), t1005(1005, 'a');
    char buf[1023];
    EXPECT_EQ(make_yonapi_packet(t1004.c_str(), buf, sizeof buf, 7), 0);
    EXPECT_EQ(strlen(buf), 1022u);
    EXPECT_EQ(buf[1021], 0x03);
    EXPECT_EQ(make_yonapi_packet(t1005.c_str(), buf, sizeof buf, 7), MIVO_E_INTERNAL);
    EXPECT_EQ(make_yonapi_packet(nullptr, buf, sizeof buf, 7), MIVO_E_INTERNAL);
    EXPECT_EQ(make_yonapi_packet("enq", nullptr, 100, 7), MIVO_E_INTERNAL);
    EXPECT_EQ(make_yonapi_packet("enq", buf, 21, 7), MIVO_E_INTERNAL);
    EXPECT_EQ(make_yonapi_packet("enq", buf, 22, 7), 0);
}

TEST(Packet, RoundTripThroughBothCodecs)
{
    for (const std::string& text : {std::string(), std::string("ok"), std::string("&1&2&"),
                                    std::string("curmtn 1"), std::string(1005, 'q')}) {
        // Close to the largest int yet still positive: the longest text gives 0x7ffff3ed.
        const int seq = 0x7ffff000 + static_cast<int>(text.size());
        std::string pkt(1100, '\0');
        ASSERT_EQ(make_yonapi_packet(text.c_str(), &pkt[0], 1100, seq), 0);
        // The simulator's decoder gets the string with its size, so the unused zero bytes behind
        // the packet have to go first.
        pkt.resize(strlen(pkt.c_str()));
        auto dec = mivosim::decodePacket(pkt);
        ASSERT_TRUE(dec);
        EXPECT_TRUE(dec->checksumOk);
        EXPECT_EQ(dec->seqno, static_cast<uint32_t>(seq));
        EXPECT_EQ(dec->text, text);

        for (bool upper : {false, true}) {
            mivosim::PacketOptions opt;
            opt.upperCaseHex = upper;
            const std::string theirs = mivosim::encodePacket(static_cast<uint32_t>(seq), text, opt);
            char out[1100];
            int got = 0;
            EXPECT_EQ(parse_yonapi_packet(theirs.c_str(), out, sizeof out, seq, &got), 0);
            EXPECT_EQ(std::string(out), text);
            EXPECT_EQ(got, seq);
        }
    }
}

TEST(Packet, UpperCaseSequenceDigitsAreAccepted)
{
    // The checksum covers the digits as they were sent, here with a capital A, not a number
    // rewritten in lower case.
    const std::string sum = hex8(crc_of("0000002Aok"), true);
    char out[32];
    int got = 0;
    EXPECT_EQ(parse_yonapi_packet(frame("0000002A", "ok", sum).c_str(), out, 32, 0x2a, &got), 0);
    EXPECT_EQ(got, 0x2a);
    EXPECT_STREQ(out, "ok");
}

// Malformed input from the peer gives MIVO_E_INTERNAL and nothing else.
TEST(Packet, MalformedPacketsAreRefused)
{
    const std::string good = build("ok", 5);
    // The rows with a bad number carry a checksum that matches their bytes, so only the number
    // field can cause the refusal. The framed row of 17 bytes is one short of the smallest packet,
    // which has empty text.
    struct Case {
        const char* what;
        std::string pkt;
    } cases[] = {
        {"empty", ""},
        {"17 bytes framed", "\x02" + std::string(15, '0') + "\x03"},
        {"truncated", good.substr(0, good.size() - 3)},
        {"no STX", "\x01" + good.substr(1)},
        {"no ETX", good.substr(0, good.size() - 1) + "\x04"},
        {"STX missing entirely", good.substr(1)},
        {"bad hex in number", frame("0000000g", "ok", hex8(crc_of("0000000gok")))},
        {"sign in number", frame("-0000005", "ok", hex8(crc_of("-0000005ok")))},
        {"space in number", frame(" 0000005", "ok", hex8(crc_of(" 0000005ok")))},
    };
    for (const Case& c : cases) {
        char out[64] = "untouched";
        // A value no packet here carries, to show that a refused packet leaves the caller's number
        // unwritten.
        int got = -77;
        EXPECT_EQ(parse_yonapi_packet(c.pkt.c_str(), out, 64, 5, &got), MIVO_E_INTERNAL) << c.what;
        EXPECT_EQ(got, -77) << c.what;
    }
    char out[8];
    int got;
    EXPECT_EQ(parse_yonapi_packet(nullptr, out, 8, 5, &got), MIVO_E_INTERNAL);
    EXPECT_EQ(parse_yonapi_packet(good.c_str(), nullptr, 8, 5, &got), MIVO_E_INTERNAL);
    // 20 bytes leave 3 for "ok" and its NUL.
    EXPECT_EQ(parse_yonapi_packet(good.c_str(), out, 2, 5, &got), MIVO_E_INTERNAL);
    EXPECT_EQ(parse_yonapi_packet(good.c_str(), out, 3, 5, &got), 0);
}

TEST(Packet, WrongChecksumStillDeliversTheText)
{
    // One checksum is a single bit off and the other is not hex at all. Both fail, but the text
    // has been copied out by then, so a filled buffer does not mean success.
    for (const std::string& sum : {hex8(crc_of("00000005hello") ^ 1), std::string("zzzzzzzz")}) {
        char out[32] = {};
        int got = 0;
        EXPECT_EQ(parse_yonapi_packet(frame("00000005", "hello", sum).c_str(), out, 32, 5, &got),
                  MIVO_E_INTERNAL);
        EXPECT_STREQ(out, "hello");
    }
}

TEST(Packet, AnotherNumberIsReportedWhateverTheChecksum)
{
    // The call expects 5 and the packet says 9. A matching checksum and a wrong one give the same
    // MIVO_E_SEQNO, so the number decides first, and the text is not copied.
    for (const std::string& sum : {hex8(crc_of("00000009ok")), std::string("00000000")}) {
        char out[32] = "untouched";
        int got = 0;
        EXPECT_EQ(parse_yonapi_packet(frame("00000009", "ok", sum).c_str(), out, 32, 5, &got),
                  MIVO_E_SEQNO);
        EXPECT_EQ(got, 9);
        EXPECT_STREQ(out, "untouched");
    }
}

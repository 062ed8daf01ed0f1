// Command packet codec of the simulator (see sim_codec.h).
#include "sim_codec.h"

#include <array>

namespace mivosim
{

namespace
{

// Turns a sequence number and a text into a framed packet and back, with a checksum taken from a
// table built at compile time. encodePacket() sums the bytes after STX before it appends the sum,
// and decodePacket() runs the same checksum() over the same range of what it received. No state is
// kept between calls, so several threads can use these functions at once.
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t k = 0; k < 256; ++k) {
        uint32_t v = k;
        for (int s = 0; s < 8; ++s)
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        t[k] = v;
    }
    t[0] = 0x7FFFFFFFu;
    return t;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

void appendHex8(std::string& out, uint32_t v, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out.push_back(digits[(v >> shift) & 0xFu]);
}

bool parseHex8(std::string_view s, uint32_t* v)
{
    uint32_t r = 0;
    for (char c : s) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return false;
        r = (r << 4) | d;
    }
    *v = r;
    return true;
}

}  // namespace

uint32_t checksum(const void* data, size_t len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = 0;
    unsigned zeroIndex = 0;
    for (size_t n = 0; n < len; ++n) {
        unsigned i = (c >> 24) ^ p[n];
        if (i == 0) {
            // Index 0 is replaced by a running index that starts at 0 in each call: a single zero
            // byte picks entry 0 and gives 0x7FFFFFFF, and the next zero index picks entry 1.
            i = zeroIndex;
            zeroIndex = (zeroIndex + 1) & 0xFFu;
        }
        c = kTable[i] ^ (c << 8);
    }
    return c;
}

std::string encodePacket(uint32_t seqno, std::string_view text, PacketOptions opt)
{
    std::string out;
    out.reserve(text.size() + kPacketOverhead);
    out.push_back(kStx);
    appendHex8(out, seqno, opt.upperCaseHex);
    out.append(text);
    uint32_t sum = checksum(out.data() + 1, out.size() - 1);
    // Adding 1 changes the sum even at 0xFFFFFFFF, which wraps to 0.
    if (opt.badChecksum)
        sum += 1;
    appendHex8(out, sum, opt.upperCaseHex);
    out.push_back(kEtx);
    return out;
}

std::optional<Packet> decodePacket(std::string_view bytes, std::string* why)
{
    auto fail = [why](const char* reason) -> std::optional<Packet> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (bytes.size() < kPacketOverhead)
        return fail("shorter than 18 bytes");
    if (bytes.front() != kStx)
        return fail("no STX");
    if (bytes.back() != kEtx)
        return fail("no ETX");
    Packet p;
    if (!parseHex8(bytes.substr(1, 8), &p.seqno))
        return fail("bad sequence digits");
    // For 21 bytes n is 3: the text is at 9 to 11, the checksum digits at 12 to 19 and ETX at 20.
    const size_t n = bytes.size() - kPacketOverhead;
    if (!parseHex8(bytes.substr(9 + n, 8), &p.checksum))
        return fail("bad checksum digits");
    p.text.assign(bytes.substr(9, n));
    if (p.text.find('\0') != std::string::npos)
        return fail("NUL in text");
    p.checksumOk = checksum(bytes.data() + 1, 8 + n) == p.checksum;
    return p;
}

}  // namespace mivosim

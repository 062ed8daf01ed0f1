// The simulator's own codec of command packets. It is written apart from the
// library's on purpose, so that one misreading of the packet rules cannot pass
// on both ends of a test.
//
// A packet is STX, 8 hex digits of the sequence number, the text, 8 hex digits
// of the checksum over digits and text, ETX.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace mivosim
{

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr size_t kPacketOverhead = 18;

// The packet checksum: a CRC-32 table walked most significant byte first,
// whose entry 0 is 0x7FFFFFFF and whose zero indices take successive entries.
uint32_t checksum(const void* data, size_t len);
inline uint32_t checksum(std::string_view s)
{
    return checksum(s.data(), s.size());
}

struct PacketOptions {
    bool upperCaseHex = false;
    bool badChecksum = false;  // the checksum field is off by one
};

std::string encodePacket(uint32_t seqno, std::string_view text, PacketOptions opt = {});

struct Packet {
    uint32_t seqno = 0;
    std::string text;
    uint32_t checksum = 0;    // as received
    bool checksumOk = false;  // received checksum equals the computed one
};

// Framing and hex digits must be right; a wrong checksum still decodes (see
// checksumOk). Returns nullopt and, when why is given, the reason otherwise.
std::optional<Packet> decodePacket(std::string_view bytes, std::string* why = nullptr);

}  // namespace mivosim

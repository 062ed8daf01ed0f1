// The command packet and its checksum. The controller computes the checksum by
// the same rule, including the table's entry 0 and the counter that replaces a
// zero index, so neither may be "corrected" into a standard CRC.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "comm/crc_internal.h"
#include "comm/dll_low_internal.h"

namespace
{

// The constexpr constructor fills the table at compile time, so the checksum needs no start-up
// step and never sees a half-built table.
struct CrcTable {
    uint32_t e[256];
    constexpr CrcTable() : e()
    {
        for (uint32_t k = 0; k < 256; ++k) {
            uint32_t c = k;
            for (int i = 0; i < 8; ++i)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            e[k] = c;
        }
        // The loop leaves 0 here, since shifting and folding zero changes nothing; this value
        // replaces it.
        e[0] = 0x7FFFFFFFu;
    }
};

constexpr CrcTable kTable;
static_assert(kTable.e[1] == 0x77073096u && kTable.e[2] == 0xEE0E612Cu &&
                  kTable.e[3] == 0x990951BAu,
              "checksum table");

int hex_value(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Eight hex digits of either case; false for anything else.
bool read_hex8(const char* p, uint32_t* out)
{
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = hex_value(p[i]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
}

uint32_t checksum(const char* buf, int len)
{
    uint32_t c = 0;
    unsigned k = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf);
    for (int n = 0; n < len; ++n) {
        unsigned i = ((c >> 24) ^ p[n]) & 0xFFu;
        // The index is zero when the byte equals the top byte of c. The counter k then picks the
        // entry and steps on, wrapping after 255. For bytes 00 7F, the first takes entry 0 and
        // gives 7FFFFFFF; the second matches the top byte 7F, takes entry 1 and gives 77073096 ^
        // FFFFFF00 = 88F8CF96. k restarts at 0 on each call, so equal input gives equal sums.
        if (i == 0) {
            i = k;
            k = (k + 1) & 0xFFu;
        }
        c = kTable.e[i] ^ (c << 8);
    }
    return c;
}

}  // namespace

extern "C" {

MIVO_EXPORT unsigned long calc_crc(const char* buf, int len)
{
    if (!buf)
        return 0;
    return checksum(buf, len);
}

MIVO_EXPORT int make_yonapi_packet(const char* cmd, char* buf, int buflen, int seq_no)
{
    if (!cmd || !buf) {
        DLL_LOG(LOG_MASK_ERROR, "Error: make_yonapi_packet pointer is null\n");
        return MIVO_E_INTERNAL;
    }
    const size_t n = strlen(cmd);
    // The extra 1 is the final NUL: a 2-character command needs 21 bytes. The sign test comes
    // first because a negative buflen would turn huge in the cast.
    if (buflen < 0 || n + YONAPI_PACKET_OVERHEAD + 1 > static_cast<size_t>(buflen)) {
        DLL_LOG(LOG_MASK_ERROR, "Error: make_yonapi_packet buf is too short\n");
        return MIVO_E_INTERNAL;
    }
    buf[0] = YONAPI_STX;
    // Size 9 lets snprintf write its NUL at buf[9], which the text or the checksum then
    // overwrites.
    snprintf(buf + 1, 9, "%08x", static_cast<unsigned>(seq_no));
    memcpy(buf + 9, cmd, n);
    const uint32_t c = checksum(buf + 1, static_cast<int>(n) + 8);
    snprintf(buf + 9 + n, 9, "%08x", static_cast<unsigned>(c));
    buf[17 + n] = YONAPI_ETX;
    buf[18 + n] = '\0';
    return 0;
}

MIVO_EXPORT int parse_yonapi_packet(const char* rcv, char* buf, int buflen, int seq_no,
                                    int* recv_seq_no)
{
    if (!rcv || !buf) {
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet pointer is null\n");
        return MIVO_E_INTERNAL;
    }
    const long len = static_cast<long>(strlen(rcv));
    // The text is len-18 bytes, plus its NUL.
    if (len - 17 > buflen) {
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet buffer is too short\n");
        return MIVO_E_INTERNAL;
    }
    uint32_t seq = 0;
    // The length test must stay first: it keeps the indexing below inside the string.
    if (len < YONAPI_PACKET_OVERHEAD || rcv[0] != YONAPI_STX || rcv[len - 1] != YONAPI_ETX ||
        !read_hex8(rcv + 1, &seq)) {
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet invalid format\n");
        return MIVO_E_INTERNAL;
    }
    // Stored before the comparison, so the caller learns the number on a mismatch too; buf is then
    // untouched.
    if (recv_seq_no)
        *recv_seq_no = static_cast<int>(seq);
    if (seq != static_cast<uint32_t>(seq_no))
        return MIVO_E_SEQNO;

    uint32_t received = 0;
    const bool digits_ok = read_hex8(rcv + len - 9, &received);
    const size_t text_len = static_cast<size_t>(len - YONAPI_PACKET_OVERHEAD);
    // The copy precedes the checksum verdict, so buf changes even when that check fails.
    memcpy(buf, rcv + 9, text_len);
    buf[text_len] = '\0';
    // Covers the 8 sequence digits and the text, leaving out STX, the checksum digits and ETX.
    const uint32_t computed = checksum(rcv + 1, static_cast<int>(len - 10));
    if (!digits_ok || computed != received) {
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet crc %d %d\n",
                static_cast<int>(computed), static_cast<int>(received));
        return MIVO_E_INTERNAL;
    }
    return 0;
}

}  // extern "C"

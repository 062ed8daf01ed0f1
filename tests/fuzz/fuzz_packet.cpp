// The command packet check on arbitrary received text, into a buffer of the
// exact length the caller claims; and every packet the library builds must
// check back to the same text under its own number.
#include <vector>

#include "comm/crc_internal.h"
#include "comm/yonapi_answer_internal.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    const int seq_no = static_cast<int>(sel * 0x01010101u);
    const std::string rcv = fuzzutil::as_text(data, size, 4096);

    const int buflen = (sel & 1) ? YONAPI_ANS_LEN : 1 + static_cast<int>(rcv.size() / 2);
    std::vector<char> buf(static_cast<size_t>(buflen));
    int recv_seq = 0;
    const int r = parse_yonapi_packet(rcv.c_str(), buf.data(), buflen, seq_no, &recv_seq);
    fuzzutil::check(r == 0 || r == MIVO_E_INTERNAL || r == MIVO_E_SEQNO, "packet result");
    if (r == 0)
        fuzzutil::check(strlen(buf.data()) + YONAPI_PACKET_OVERHEAD == rcv.size(), "text length");

    if (rcv.size() <= YONAPI_CMD_MAX) {
        char pkt[YONAPI_CMD_MAX + YONAPI_PACKET_OVERHEAD + 1];
        fuzzutil::check(make_yonapi_packet(rcv.c_str(), pkt, sizeof pkt, seq_no) == 0, "build");
        std::vector<char> back(rcv.size() + 1);
        fuzzutil::check(parse_yonapi_packet(pkt, back.data(), static_cast<int>(back.size()), seq_no,
                                            &recv_seq) == 0,
                        "round trip");
        fuzzutil::check(rcv == back.data(), "round-trip text");
    }
    return 0;
}

// The file-transfer frame scanner on an arbitrary terminal stream, with and
// without messages: every event it reports carries a terminated text that
// fits its buffer.
#include "comm/auxapi_file_internal.h"
#include "fuzz_util.h"

namespace
{

TXferScan scan_msgs(true);
TXferScan scan_plain(false);

void run(TXferScan& s, const uint8_t* data, size_t size)
{
    s = TXferScan(&s == &scan_msgs);
    for (size_t i = 0; i < size; ++i) {
        switch (s.put(data[i])) {
            case TXferScan::XS_FRAME:
                fuzzutil::check(s.letter() >= 'A' && s.letter() <= 'F', "frame letter");
                fuzzutil::check(s.body_len() >= 0 && s.body_len() <= XFER_TEXT_MAX, "body length");
                fuzzutil::check(s.body()[s.body_len()] == '\0', "body terminated");
                break;
            case TXferScan::XS_MESSAGE:
                fuzzutil::check(s.message_len() > 0 && s.message_len() <= XFER_TEXT_MAX,
                                "message length");
                fuzzutil::check(s.message()[s.message_len()] == '\0', "message terminated");
                s.next_message();
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    run(scan_msgs, data, size);
    run(scan_plain, data, size);
    return 0;
}

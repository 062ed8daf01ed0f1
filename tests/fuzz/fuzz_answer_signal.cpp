// The signal parsers: the dedicated-signal masks, the error list and the
// lines of the dedicated-signal listing.
#include <string.h>

#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"
#include "fuzz_util.h"

using namespace sigparse;

// One selector byte, taken modulo 3, picks the parser, and the remaining bytes become its text.
// The mask parser only has to return, while the error list must end with a count from 0 to 10. The
// listing is cut into lines that share one header buffer, and it fills row 0 of ddsig_info, which
// outlives the call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    const std::string ans =
        fuzzutil::as_text(data, size, sel % 3 == 2 ? kListingLen : YONAPI_ANS_LEN);
    switch (sel % 3) {
        case 0: {
            char di[kMaskBytes], dout[kMaskBytes];
            parse_ddsig(ans.c_str(), di, dout);
            break;
        }
        case 1: {
            TMivoErrorList list;
            memset(&list, 0, sizeof list);
            yonans::scan_segments(ans.c_str(), '$',
                                  [&](const char* seg) { return errlist_segment(seg, &list); });
            fuzzutil::check(list.error_num >= 0 && list.error_num <= 10, "error count");
            break;
        }
        default: {
            // The listing arrives line by line; the table is refilled per listing.
            memset(ddsig_info[0], 0, sizeof ddsig_info[0]);
            std::string text = ans;
            char header[256] = "";
            size_t start = 0;
            // The <= also passes on an empty last line: unless the parser stops earlier, "a\n"
            // gives "a" and then "", and an empty text gives one empty line.
            while (start <= text.size()) {
                size_t nl = text.find('\n', start);
                if (nl == std::string::npos)
                    nl = text.size();
                std::string line = text.substr(start, nl - start);
                if (defsig_line(0, &line[0], header, sizeof header))
                    break;
                start = nl + 1;
            }
            break;
        }
    }
    return 0;
}

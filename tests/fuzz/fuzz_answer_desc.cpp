// The controller description parsers ("arm" and "rtc" answers) and the
// segment primitives they are built on.
#include "comm/yonapi_answer_internal.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string ans = fuzzutil::as_text(data, size, YONAPI_ANS_LEN);
    TMivoArmInfo arm;
    unpack_arminfo(ans.c_str(), &arm, 0);
    TMivoRtcInfo rtc;
    unpack_rtcinfo(ans.c_str(), &rtc, 0);

    // Every segment the scan hands out fits its buffer and lies inside the text.
    char seg[YONAPI_SEG_MAX + 1] = "";
    for (const char* p = ans.c_str(); *p; ++p) {
        const char* end = get_one_segment(p, seg);
        fuzzutil::check(end >= p && end <= ans.c_str() + ans.size(), "segment end");
        fuzzutil::check(strlen(seg) <= YONAPI_SEG_MAX, "segment length");
    }
    return 0;
}

// The value list of a data-buffer answer, into an array of exactly the
// count the answer announced.
#include <vector>

#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"
#include "fuzz_util.h"

using namespace bufparse;

// Two selector bytes choose the element type and the count, and the rest is parsed as answer text
// into a heap array with no spare elements.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    const uint8_t cnt = fuzzutil::take_byte(&data, &size);
    const TParam type = static_cast<TParam>(sel % 3);
    const int count = cnt % (max_count(type) + 1);
    const std::string ans = fuzzutil::as_text(data, size, YONAPI_ANS_LEN);
    const size_t elem = type == T_FLOAT ? sizeof(float) : type == T_WORD ? sizeof(short) : 1;
    // A count of 0 still gets one byte, so data() points at real storage.
    std::vector<char> val(elem * static_cast<size_t>(count) + (count == 0 ? 1 : 0));
    // Starts outside the accepted range, so a failure that leaves it unset is caught below.
    int num = -1;
    const int r = read_values(ans.c_str(), val.data(), count, type, &num);
    fuzzutil::check(r == 0 || r == MIVO_E_INTERNAL, "values result");
    if (r)
        fuzzutil::check(num >= 0 && num < count, "values read");
    return 0;
}

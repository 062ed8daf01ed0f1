// The state-query parsers (panel, motion, signal images, monitor, steppers).
#include <string.h>

#include "comm/yonapi_answer_internal.h"
#include "comm/yonapi_parse_internal.h"
#include "fuzz_util.h"

using namespace stateparse;

// One selector byte, taken modulo 5, sends the remaining text to one of five parsers, so 7 reaches
// the signal images. Each parser fills a structure that is zeroed first, which keeps leftover
// stack contents out of the result. Only the stepper branch checks what was written; the others
// just have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    const std::string ans = fuzzutil::as_text(data, size, YONAPI_ANS_LEN);
    const char* a = ans.c_str();
    switch (sel % 5) {
        case 0: {
            TMivoPanelInfo p;
            memset(&p, 0, sizeof p);
            parse_panel(a, &p);
            break;
        }
        case 1: {
            TMivoMotionInfo m;
            memset(&m, 0, sizeof m);
            parse_motion(a, &m);
            break;
        }
        case 2: {
            TMivoIoInfo io;
            memset(&io, 0, sizeof io);
            parse_io(a, &io);
            break;
        }
        case 3: {
            TMivoMonInfo m;
            memset(&m, 0, sizeof m);
            parse_mon(a, &m);
            break;
        }
        default: {
            TMivoStepperInfo st;
            memset(&st, 0, sizeof st);
            parse_stpr(a, &st);
            // The search is bounded by the array size, so it stays inside the field even without a
            // terminator. As the field began as zeros, it fails only when the parser has
            // overwritten every zero.
            fuzzutil::check(memchr(st.program_name, 0, sizeof st.program_name) != nullptr,
                            "program name terminated");
            fuzzutil::check(memchr(st.step_name, 0, sizeof st.step_name) != nullptr,
                            "step name terminated");
            break;
        }
    }
    return 0;
}

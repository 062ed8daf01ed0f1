// Opening and closing controllers, the controller table, and the small
// utilities: controller error-code conversion and the version text.
#include <string.h>

#include "comm/dll_low_internal.h"

namespace {

// Name part, then build time: 42 characters on i386, 43 on armel.
const char kVersionText[] = "MIVO " MIVO_TARGET_NAME " DEV " MIVO_VERSION_NUMBER " " MIVO_BUILD_TIME;
static_assert(sizeof kVersionText <= 128, "version text fits its buffer");

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_NotSupport(void)
{
    return MIVO_E_NOTSUPPORT;
}

MIVO_EXPORT int mivo_ConvertErrorCode(int* error_code, char* error_level)
{
    if (!error_code || !error_level)
        return MIVO_E_BADARGS;

    struct Block {
        int top;  // the block is top-9999 .. top
        char level;
    };
    static const Block blocks[] = {{-10000, 'P'}, {-20000, 'W'}, {-30000, 'E'}, {-40000, 'D'}};

    const int c = *error_code;
    for (const Block& b : blocks) {
        if (c <= b.top && c > b.top - 10000) {
            *error_code = b.top - c;
            error_level[0] = b.level;
            error_level[1] = '\0';
            return 0;
        }
    }
    if (c == -1) {
        *error_code = 1;
        error_level[0] = 'E';
        error_level[1] = '\0';
    }
    return 0;
}

MIVO_EXPORT int mivo_GetMivoVersion(char* ver_text, int ver_len)
{
    TApiSem sem(0, API_KIND_VERSION, 1);
    if (sem.error())
        return sem.error();
    if (!ver_text || ver_len < 0)
        return MIVO_E_BADARGS;

    char buf[128];
    memset(buf, 0, sizeof buf);
    memcpy(buf, kVersionText, sizeof kVersionText);
    // strncpy semantics on purpose: a short buffer gets no terminating NUL.
    strncpy(ver_text, buf, static_cast<size_t>(ver_len));
    return 0;
}

}  // extern "C"

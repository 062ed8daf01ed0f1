// Opening and closing controllers, the controller table, and the small
// utilities: controller error-code conversion and the version text.
#include <string.h>

#include "comm/common_internal.h"
#include "comm/dll_low_internal.h"

namespace {

// Name part, then build time: 42 characters on i386, 43 on armel.
const char kVersionText[] = "MIVO " MIVO_TARGET_NAME " DEV " MIVO_VERSION_NUMBER " " MIVO_BUILD_TIME;
static_assert(sizeof kVersionText <= 128, "version text fits its buffer");

}  // namespace

extern "C" {

// Zero at load: before the first reset every controller reads as number 0
// with no robots, so check_args refuses everything.
MIVO_EXPORT TMivoControllerInfo mivo_Controller[MIVO_MAX_CONTROLLER];

MIVO_EXPORT void controller_Init(void)
{
    for (TMivoControllerInfo& c : mivo_Controller) {
        c.cont_no = -1;
        c.robot_num = 0;
        c.dpram_id = nullptr;
    }
}

MIVO_EXPORT int check_args(int cont_no, int robot_no)
{
    // The callers have checked the ranges; this only keeps a stray caller
    // from reading outside the table.
    if (cont_no < 0 || cont_no >= MIVO_MAX_CONTROLLER || robot_no < 0)
        return MIVO_E_BADARGS;
    const TMivoControllerInfo& c = mivo_Controller[cont_no];
    if (c.cont_no == -1 || robot_no >= c.robot_num)
        return MIVO_E_BADARGS;
    return 0;
}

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

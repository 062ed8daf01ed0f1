// The terminal readers on a stream that carries the fuzzer's bytes and then
// a line end and the prompt: the prompt wait, the two line readers, the chunk
// reader and the character wait must each stay inside their buffers and end
// on the data (an empty poll costs its whole wait, which no input needs).
#include <sys/socket.h>
#include <unistd.h>

#include "comm/auxapi_internal.h"
#include "comm/sockctrl_internal.h"
#include "comm/socklib_internal.h"
#include "fuzz_util.h"

namespace
{

const int kRow = 0;

// Puts one end of a fresh stream pair into the controller's terminal slot.
int attach(int fd)
{
    TSockInfo info[IDX_MAX];
    memset(info, 0, sizeof info);
    for (TSockInfo& s : info)
        s.sd = -1;
    info[IDX_AUX].sd = fd;
    info[IDX_AUX].addr.sin_family = AF_INET;
    info[IDX_AUX].addr.sin_port = htons(static_cast<uint16_t>(AUXAPI_PORT[kRow]));
    return dll_SockCtrl.add_addr(kRow, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;  // stays inside one socket buffer, so the write never blocks
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    dll_AuxApiTmoMsec[kRow] = 5;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return 0;
    fuzzutil::check(attach(sv[0]) == kRow, "attach");
    std::string feed(reinterpret_cast<const char*>(data), size);
    feed += "\n>";
    fuzzutil::check(write(sv[1], feed.data(), feed.size()) == static_cast<ssize_t>(feed.size()),
                    "feed");
    const int calls = static_cast<int>(feed.size()) + 1;

    int err = 0;
    char line[256];
    int r = 0;
    switch (sel % 5) {
        case 0:
            r = wait_prompt(kRow, &err);
            fuzzutil::check(r == 0 || r == MIVO_E_CONTROLLER_ERROR || r == MIVO_E_PROMPT_LIMIT ||
                                r == MIVO_E_INTERNAL,
                            "wait_prompt result");
            break;
        case 1:
        case 2: {
            const int room = 1 + sel % sizeof line;
            for (int i = 0; i < calls; ++i) {
                r = (sel % 5 == 1) ? get_one_line(kRow, line, room, &err)
                                   : get_one_line_for_gt(kRow, line, room, &err);
                fuzzutil::check(r < room && strlen(line) < static_cast<size_t>(room), "line");
                if (r < 0)
                    break;
            }
            break;
        }
        case 3: {
            const int room = 2 + sel % (sizeof line - 1);
            for (int got = 0; got < static_cast<int>(feed.size());) {
                r = auxapi_gets(kRow, line, room, 2, AUXAPI_PORT[kRow]);
                fuzzutil::check(r > 0 && r < room && line[r] == '\0', "chunk");
                got += r;
            }
            break;
        }
        default:
            wait_char(kRow, AUXAPI_PROMPT, 2);
            break;
    }
    dll_SockCtrl.del_addr(kRow);
    close(sv[0]);
    close(sv[1]);
    return 0;
}

// The port-table loader on arbitrary table files: the input is split at its
// first NUL into "port_ref.tbl" and "port_def.tbl" in a private directory.
#include <unistd.h>

#include "comm/port_load_internal.h"
#include "comm/socklib_internal.h"
#include "fuzz_util.h"

namespace
{

// Set once by LLVMFuzzerInitialize and shared by all inputs, each of which overwrites the same two
// files.
char dir[64];

void write_file(const char* name, const uint8_t* p, size_t n)
{
    char path[128];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    fuzzutil::check(f != nullptr, "table file");
    // With no bytes the file still ends up empty, because mode "wb" has already truncated what the
    // previous input left.
    if (n)
        fwrite(p, 1, n, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // mkdtemp replaces the X characters in place, so dir holds the real name afterwards.
    snprintf(dir, sizeof dir, "/dev/shm/mivo-fuzz-port-XXXXXX");
    fuzzutil::check(mkdtemp(dir) != nullptr, "directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t ref_len = nul ? static_cast<size_t>(nul - data) : size;
    write_file(refFileName, data, ref_len);
    // The five bytes "ab", NUL, "cd" give ref_len 2 and 5 - 2 - 1 = 2 bytes here; without a NUL
    // this file is empty.
    write_file(defFileName, nul ? nul + 1 : data, nul ? size - ref_len - 1 : 0);
    if (loadPortTbl(dir)) {
        for (int n = 0; n < MIVO_MAX_CONTROLLER; ++n)
            fuzzutil::check(YONAPI_RW_PORT[n] >= 0 && YONAPI_RW_PORT[n] <= 65535 &&
                                AUXAPI_PORT[n] >= 0 && AUXAPI_PORT[n] <= 65535,
                            "port in range");
    }
    return 0;
}

// Helpers shared by the fuzz targets: the fuzzer's bytes as the library sees
// them (a NUL-terminated answer of bounded length), and a check that stops the
// run with a message the fuzzer reports as a crash.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace fuzzutil
{

// At most max - 1 bytes, cut at the first NUL as a received C string would be.
inline std::string as_text(const uint8_t* data, size_t size, size_t max)
{
    size_t n = size < max - 1 ? size : max - 1;
    const void* nul = memchr(data, 0, n);
    if (nul)
        n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    return std::string(reinterpret_cast<const char*>(data), n);
}

inline void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

// Consumes one byte as a selector (0 when there is none).
inline uint8_t take_byte(const uint8_t** data, size_t* size)
{
    if (*size == 0)
        return 0;
    const uint8_t b = **data;
    ++*data;
    --*size;
    return b;
}

}  // namespace fuzzutil

// Fuzz target: tv_util_decompress on arbitrary blobs; a success must give
// exactly the stated length.
#include "torvid.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Claims above 16 MiB are left to the unit tests: a genuine bzip2 stream
    // can expand that far, and the fuzzer's malloc limit would report it.
    if (size >= 4 && ((uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 | (uint32_t)data[2] << 8 | data[3]) >
                         (16u << 20))
        return 0;
    void *out = nullptr;
    int32_t n = tv_util_decompress(data, (int32_t)size, &out);
    if (n < 0) {
        if (out)
            __builtin_trap();
        return 0;
    }
    if ((uint32_t)n != ((uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 | (uint32_t)data[2] << 8 | data[3]))
        __builtin_trap();
    free(out);
    return 0;
}

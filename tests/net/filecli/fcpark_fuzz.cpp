// Parked copies read back from the archive: the trailer check must accept only lengths that fit.
#include "net/filecli/fcarchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    // A copy of the exact size, so that any read past it is caught.
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    if (size) memcpy(copy, data, size);
    u32 crc = 0, outputBytes = 0, compressedBytes = 0;
    if (FcArchiveParkedValid((u32)size, copy, &crc, &outputBytes, &compressedBytes)) {
        u32 length = compressedBytes ? compressedBytes : outputBytes;
        if (!length || length > size - FC_PARKED_TRAILER_BYTES) abort();
        volatile uint8_t sum = 0;
        for (u32 i = 0; i < length; ++i) sum = sum + copy[i];
    }
    free(copy);
    return 0;
}

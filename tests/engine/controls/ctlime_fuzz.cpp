// The strings of an input-method record over arbitrary bytes: the first byte picks how many strings the
// record claims, the next two how many bytes it claims (at most those given); every string found must lie
// inside the block, be terminated in the copy, and follow the one before.
#include "engine/controls/ctlime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const u32 count = data[0] % 24;
    u32 bytes = (u32)data[1] | (u32)data[2] << 8;
    data += 3;
    size -= 3;
    if (bytes > size) bytes = (u32)size;
    // An unaligned block, as the frame system's records may be.
    uint8_t *block = (uint8_t *)malloc(bytes + 1);
    memcpy(block + 1, data, bytes);
    TArray<wchar> copy;
    TArray<u32> starts;
    CtlImeSplitStrings(bytes ? block + 1 : nullptr, bytes, count, &copy, &starts);
    const u32 chars = bytes / 2;
    Check(copy.Count() == chars + 1 && copy[chars] == 0);
    Check(starts.Count() <= count);
    for (u32 i = 0; i < starts.Count(); ++i) {
        Check(starts[i] < chars);
        if (i) Check(starts[i] > starts[i - 1] && copy[starts[i] - 1] == 0);
        u32 end = starts[i];
        while (copy[end]) ++end;
        Check(end <= chars);
    }
    free(block);
    return 0;
}

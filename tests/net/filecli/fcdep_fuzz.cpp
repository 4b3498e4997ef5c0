// Dependency lists from the file servers: validation, the table, expansion of every base id and of a few
// chosen ones, and the sorted pairs of the delta pass.
#include "net/filecli/fcdep.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20) return 0;
    TArray<FcDepPair> pairs;
    FcDepParsePairs((u32)size, data, &pairs);
    if (FcDepLoad((u32)size, data) == 0) {
        CFcDepEmitted all;
        TArray<FcDepPair> out;
        FcDepExpand(nullptr, 0, true, false, &all, &out);
        CFcDepEmitted some;
        u32 start[3] = {4097, 8192, 1};
        for (u32 i = 0; i < 3 && 4 * (i + 2) <= size; ++i) memcpy(&start[i], data + 4 * (i + 1), 4);
        for (u32 &id : start)
            if (!id) id = 1;
        FcDepExpand(start, 3, false, size & 1, &some, &out);
        FcDepGetPairs(&pairs);
    }
    FcDepFree();
    return 0;
}

// libFuzzer target of the height codec: the first byte chooses 1 to 4 chunks a side, the rest is the stream.
// A decode never reads past its end and, when it succeeds, moves the cursor no further than the end.
#include "engine/map/terrain/trncodecheight.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const TrnDims dims = {32u * (1u + (data[0] & 3u)), 32u * (1u + (data[0] >> 2 & 3u))};
    const u8 *cursor = data + 1, *end = data + size;
    TArray<u8> out;
    if (TrnHeightDecode(dims, &cursor, end, &out) && (cursor > end || out.Count() != dims.x * dims.y * 4)) {
        fprintf(stderr, "height fuzzer: the cursor passed the end or the output is short\n");
        abort();
    }
    return 0;
}

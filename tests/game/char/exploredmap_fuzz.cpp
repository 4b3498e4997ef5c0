// libFuzzer target of the explored map's run-length image: the first two bytes pick the width (a multiple
// of 32, sometimes not) and the height, the rest is the image. The decoder must stay inside the bits it
// sizes, refuse what it cannot take, and leave every bit past the decoded strips clear.
#include "game/char/cli/chcliquest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 2) return 0;
    const u32 width = (data[0] & 0x80) ? data[0] & 0x7F : (u32)(data[0] % 16 + 1) * 32;
    const u32 height = data[1];
    TArray<u32> bits;
    const bool done = CharMapDecode(data + 2, (u32)(size - 2), width, height, &bits);
    if (done != (width % 32 == 0)) abort();
    if (!done) return 0;
    if (bits.Count() != width * height / 32) abort();
    // Rows past the last whole strip of sixteen stay unexplored.
    for (u32 w = width * (height / 16 * 16) / 32; w < bits.Count(); ++w)
        if (bits[w]) abort();
    return 0;
}

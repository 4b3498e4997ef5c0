// libFuzzer target for particle streaks and cloth: the first byte chooses the effect, the rest is its
// sequence (tests/engine/gr/streakcloth_fuzz_ops.cpp).
#include "tests/engine/gr/streakcloth_fuzz_ops.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    if (data[0] & 1) {
        StreakFuzzRun(data + 1, size - 1);
    } else {
        ClothFuzzRun(data + 1, size - 1);
    }
    return 0;
}

// The input of the graphics fuzzers: values taken from the front of the bytes, zero-filled past their end,
// and the check that ends a run with a finding.
#pragma once

#include "base/core/types.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct GrFuzzBytes {
    const u8 *data;
    size_t size;

    template <typename T> T Take() {
        T value{};
        const size_t n = size < sizeof(T) ? size : sizeof(T);
        if (n) memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

// A finding: prints what failed under the fuzzer's name and aborts, so libFuzzer keeps the input.
inline void GrFuzzCheck(bool condition, const char *fuzzer, const char *what) {
    if (!condition) {
        fprintf(stderr, "%s: %s\n", fuzzer, what);
        abort();
    }
}

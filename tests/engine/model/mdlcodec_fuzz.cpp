// libFuzzer target for the decoders of shipped model files on any bytes: signed delta words, delta-delta key
// times, rotation tracks (whose quaternions must come out of unit length whatever the words), packed normals
// (unit length) and texture-coordinate runs. What decodes must encode and decode back to the same values.
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "model codec finding: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    const u8 mode = data[0], count = data[1];
    const u8 *begin = data + 2, *end = data + size;
    switch (mode % 5) {
    case 0: {
        // Words until the bytes end.
        u16 word = 0;
        for (const u8 *p = begin; p < end;) {
            const u16 before = word;
            const u8 *at = p;
            if (!ExpandSignedDeltaVLEToWord(&p, end, &word, before)) break;
            if (p <= at || p > at + 3) Fail("a word of more than three bytes");
            std::vector<u8> again;
            CompressSignedDeltaVLEFromWord(&again, word, before);
            const u8 *q = again.data();
            u16 back;
            if (!ExpandSignedDeltaVLEToWord(&q, q + again.size(), &back, before) || back != word)
                Fail("word round trip");
        }
        break;
    }
    case 1: {
        std::vector<u8> out(4 * (size_t)count);
        u8 *o = out.data();
        const u8 *p = begin;
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&o, &p, end, count)) break;
        std::vector<u32> values(count);
        for (u32 i = 0; i < count; ++i) {
            values[i] = MdlGetU32(out.data() + 4 * i);
            if (i && values[i] < values[i - 1]) Fail("decreasing times decoded");
        }
        std::vector<u8> again;
        if (!CompressUnsignedDeltaDeltaVLEFromDword(&again, values.data(), count))
            Fail("times do not encode");
        std::vector<u8> out2(4 * (size_t)count);
        o = out2.data();
        const u8 *q = again.data();
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&o, &q, q + again.size(), count) || out2 != out)
            Fail("times round trip");
        break;
    }
    case 2: {
        std::vector<u8> out(20 * (size_t)count);
        u8 *o = out.data();
        const u8 *p = begin;
        if (!ExpandRotationTrack(&o, &p, end, count)) break;
        for (u32 k = 0; k < count; ++k) {
            f32 length = 0;
            for (u32 i = 0; i < 4; ++i) {
                const f32 c = MdlGetF32(out.data() + 4 * count + 16 * k + 4 * i);
                length += c * c;
            }
            if (!(std::fabs(length - 1) < 1e-3f)) Fail("a rotation not of unit length");
        }
        break;
    }
    case 3: {
        const u32 n = (u32)((end - begin) / 4);
        std::vector<f32> out(3 * (size_t)n);
        MdlUnpackNormals(n, begin, out.data());
        for (u32 i = 0; i < n; ++i) {
            const f32 l =
                out[3 * i] * out[3 * i] + out[3 * i + 1] * out[3 * i + 1] + out[3 * i + 2] * out[3 * i + 2];
            if (!(std::fabs(l - 1) < 1e-3f)) Fail("a normal not of unit length");
        }
        break;
    }
    default: {
        // p and q from the first bytes, then runs and fractions as far as the bytes go.
        if (end - begin < 2) break;
        const u32 p = begin[0] % 16, q = begin[1] % 16;
        const u8 *runs = begin + 2;
        if ((size_t)(end - runs) < 4 * ((size_t)p + q)) break;
        const u8 *fractions = runs + 4 * (p + q);
        const u32 pairs = std::min<u32>(count, (u32)((end - fractions) / 4));
        std::vector<f32> uv(2 * (size_t)pairs);
        MdlUnpackTexCoords(runs, p, q, fractions, pairs, uv.data());
        break;
    }
    }
    return 0;
}

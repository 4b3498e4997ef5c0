// Helpers of the image file tests: byte builders for hand-made files, and decoding a file into an image.
#pragma once

#include "base/core/heap.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>
#include <vector>

using TestBytes = std::vector<u8>;

inline void TestPut16(TestBytes &b, size_t at, u32 v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = (u8)v;
    b[at + 1] = (u8)(v >> 8);
}
inline void TestPut32(TestBytes &b, size_t at, u32 v) {
    if (b.size() < at + 4) b.resize(at + 4);
    memcpy(&b[at], &v, 4);
}
inline u32 TestGet16(const u8 *p) {
    return p[0] | p[1] << 8;
}
inline u32 TestGet32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// A decoded file: probe and read through the given codec.
struct TestDecoded {
    bool ok = false;
    u32 format = GR_FORMATS, levels = 0;
    ImgDims dims = {0, 0};
    void **image = nullptr;
    u32 palette[256] = {};
    ~TestDecoded() {
        if (image) MemFree(image);
    }
    const u8 *Bits(u32 level = 0) const { return (const u8 *)image[level]; }
};

template <typename Probe, typename Read>
inline void TestDecode(TestDecoded *out, const TestBytes &file, Probe probe, Read read) {
    out->ok = probe(file.data(), (u32)file.size(), &out->format, &out->dims, &out->levels);
    if (!out->ok) return;
    out->image = ImgAlloc(out->format, out->dims, out->levels, nullptr);
    bool paletted = ImgFmtClassify(out->format) & IMG_FMT_PALETTED;
    read(file.data(), (u32)file.size(), out->format, out->dims, out->levels, out->image,
         paletted ? out->palette : nullptr);
}

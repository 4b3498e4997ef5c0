// Art the frame tests draw with, written as TGA files (ARGB 8888): a 256 x 128 sheet of numbered 32 x 32
// cells (cell n is its own colour with a dark border and n in binary as white squares along its foot, bit 0
// on the left) and a 32 x 32 cursor image.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"

#include <fstream>
#include <string>
#include <vector>

inline u32 TestArtCellColor(u32 n) {
    return 0xFF000000u | (40 + n * 53 % 200) << 16 | (40 + n * 97 % 200) << 8 | (40 + n * 29 % 200);
}

inline void TestWriteImage(const std::string &path, const std::vector<u32> &pixels, ImgDims dims, bool tga) {
    const void *bits = pixels.data();
    TArray<u8> out;
    if (tga)
        ImgTgaWrite(&bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out);
    else
        ImgBmpWrite(&bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char *)out.Ptr(), out.Count());
}

inline void TestWriteArtSheet(const std::string &path) {
    const ImgDims dims{256, 128};
    std::vector<u32> pixels(dims.cx * dims.cy);
    for (u32 y = 0; y < dims.cy; ++y) {
        for (u32 x = 0; x < dims.cx; ++x) {
            const u32 n = y / 32 * 8 + x / 32, cx = x % 32, cy = y % 32;
            u32 color = TestArtCellColor(n);
            if (cx == 0 || cy == 0 || cx == 31 || cy == 31) color = 0xFF202020;
            const u32 bit = (cx - 3) / 6;
            if (cy >= 24 && cy < 28 && cx >= 3 && (cx - 3) % 6 < 4 && bit < 5 && (n >> bit & 1)) color = 0xFFFFFFFF;
            pixels[y * dims.cx + x] = color;
        }
    }
    TestWriteImage(path, pixels, dims, true);
}

// A 32 x 32 cursor: a filled yellow diamond with a blue outline around its centre, transparent elsewhere.
inline void TestWriteCursorImage(const std::string &path) {
    std::vector<u32> pixels(32 * 32, 0);
    for (i32 y = 0; y < 32; ++y) {
        for (i32 x = 0; x < 32; ++x) {
            const i32 d = (x > 15 ? x - 15 : 15 - x) + (y > 15 ? y - 15 : 15 - y);
            if (d <= 10) pixels[y * 32 + x] = d >= 9 ? 0xFF0000FF : 0xFFFFFF00;
        }
    }
    TestWriteImage(path, pixels, {32, 32}, true);
}

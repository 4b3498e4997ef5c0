// libFuzzer target for glyph ranges as they come from downloaded files. The first two input bytes choose
// the cell height and where the line is cut; the rest is a range. The range is walked as the font loader
// walks it (each accepted glyph entered in a glyph table), its histogram is built, and every accepted glyph
// is profiled and drawn into the pieces of a band. Nothing may crash or assert, the histogram must agree
// with the walk about where the range stops decoding, and drawing stays inside the band.
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntglyph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "fuzz_glyph: %s\n", what);
        abort();
    }
}

struct Placed {
    FntGlyph glyph;
    ImgDims dims;
    u32 x;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 2) return 0;
    const ImgDims cell = {18, 1u + input[0] % 64};
    const u32 cut = input[1];
    // The range in a block of its own, so that any read past its end is seen.
    std::vector<u8> range(input + 2, input + size);
    const u8 *data = range.data(), *end = data + range.size();

    FntGlyphTable table;
    FntGlyphTableInit(&table);
    FntGlyphTableSetMask(&table, 256);
    std::vector<Placed> placed;
    FntPen pen;
    FntPenClear(&pen);
    u32 offset = 0, code = 1;
    while (offset < range.size() && code < 0x10000) {
        Placed p;
        u32 bytes = FntGlyphInit(&p.glyph, data, end, offset, 0);
        if (!bytes) break;
        Check(bytes <= range.size() - offset, "a glyph ends past its range");
        p.dims = FntGlyphGetDims(&p.glyph, data);
        FntGlyphComputeProfile(&p.glyph, data, cell, 128, code & 1);
        for (u32 q = 0; q < 4; ++q) {
            Check(!p.glyph.profile.width[q] ||
                      p.glyph.profile.minX[q] + p.glyph.profile.width[q] <= p.dims.cx,
                  "a profile wider than its glyph");
        }
        p.x = FntPenPlace(&pen, p.glyph.profile, 1, code & 2);
        FntPenAdvance(&pen, p.glyph.profile, 1);
        FntGlyphTableInsert(&table, code, &p.glyph);
        placed.push_back(p);
        offset += bytes;
        ++code;
    }
    for (u32 c = 1; c < code; ++c)
        Check(FntGlyphTableFind(&table, c) != nullptr, "an entered glyph is missing");

    u32 counts[256];
    bool whole = FntHistBuild(counts, data, end);
    Check(whole == (offset == range.size()), "the histogram and the walk disagree");

    // The line of all glyphs, its right part cut off by the visible rectangle.
    u32 width = 1;
    for (const Placed &p : placed) width = std::max(width, p.x + p.dims.cx);
    width = std::min(width, 4096u);
    FntBand band;
    f32 visibleRight = (f32)width * (f32)(cut + 1) / 256.0f;
    FntBandInit(&band, (f32)cell.cy, {0, 0}, {0, 0, visibleRight, (f32)cell.cy}, {width, cell.cy});
    ImgDims dims;
    FntRect clip;
    for (u32 piece = 0; FntBandPiece(&band, piece, &dims, &clip, nullptr); ++piece) {
        // The piece in a block of exactly its size.
        FntBandClear(&band, dims);
        std::vector<u8> level((size_t)dims.cx * dims.cy);
        long long left = (i32)clip.x0;
        Check(clip.y1 - clip.y0 <= dims.cy, "a piece taller than its band");
        for (const Placed &p : placed) {
            long long from = std::max<long long>(left - p.x, 0), to = (long long)clip.x1 - p.x;
            to = std::min<long long>(to, (long long)dims.cx + left - p.x);
            if (to <= from || from >= p.dims.cx) continue;
            FntRect glyphClip = {(u32)from, clip.y0, (u32)std::min<long long>(to, p.dims.cx), clip.y1};
            FntGlyphDraw(&p.glyph, level.data() + (p.x + from - left), data, dims.cx, glyphClip);
        }
    }
    FntBandFree(&band);
    return 0;
}

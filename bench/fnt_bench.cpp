// Glyphs: decoding the run-length encoded coverage of the built-in range, drawing its glyphs into a band,
// and FontConvert turning a band piece into ARGB 4444 page texels for each effect, beside a plain copy of the
// same page bytes.
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/img/imgfmt.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Builtin {
    u32 m_first, m_bytes;
    const u8 *m_data;
    ImgDims m_cell;
    std::vector<FntGlyph> m_glyphs;
    Builtin() {
        FntGetBuiltinFont(&m_first, &m_data, &m_bytes, &m_cell);
        for (u32 offset = 0; offset < m_bytes;) {
            FntGlyph glyph;
            u32 size = FntGlyphInit(&glyph, m_data, m_data + m_bytes, offset, 0);
            if (!size) break;
            m_glyphs.push_back(glyph);
            offset += size;
        }
    }
};

const Builtin &GetBuiltin() {
    static const Builtin builtin;
    return builtin;
}

// Every glyph's spans, counted into a histogram: the decoder alone.
void BM_RleDecode(benchmark::State &state) {
    const Builtin &font = GetBuiltin();
    u32 counts[256];
    for (auto _ : state) {
        FntHistBuild(counts, font.m_data, font.m_data + font.m_bytes);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * font.m_bytes);
}
BENCHMARK(BM_RleDecode);

// Every glyph validated as the font loader walks a range.
void BM_RangeWalk(benchmark::State &state) {
    const Builtin &font = GetBuiltin();
    for (auto _ : state) {
        FntGlyph glyph;
        for (u32 offset = 0; offset < font.m_bytes;)
            offset += FntGlyphInit(&glyph, font.m_data, font.m_data + font.m_bytes, offset, 0);
        benchmark::DoNotOptimize(glyph);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * font.m_bytes);
}
BENCHMARK(BM_RangeWalk);

// Every glyph drawn whole into a band of the cell's height.
void BM_GlyphDraw(benchmark::State &state) {
    const Builtin &font = GetBuiltin();
    const u32 pitch = 256;
    std::vector<u8> band(pitch * font.m_cell.cy);
    u64 pixels = 0;
    for (const FntGlyph &glyph : font.m_glyphs) {
        ImgDims dims = FntGlyphGetDims(&glyph, font.m_data);
        pixels += dims.cx * dims.cy;
    }
    for (auto _ : state) {
        memset(band.data(), 0, band.size());
        u32 x = 0;
        for (const FntGlyph &glyph : font.m_glyphs) {
            FntGlyphDraw(&glyph, band.data() + x % 200, font.m_data, pitch, {0, 0, 64, font.m_cell.cy});
            x += 9;
        }
        benchmark::DoNotOptimize(band.data());
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * pixels));
}
BENCHMARK(BM_GlyphDraw);

u32 ConvertFromArgb(u32 format, u32 argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

// A full piece of 256 x 16 coverage texels: the built-in glyphs drawn side by side.
struct Piece {
    static constexpr ImgDims dims = {256, 16};
    std::vector<u8> m_coverage;
    std::vector<u16> m_page;
    const u32 *m_ramp;
    Piece() : m_coverage(dims.cx * dims.cy), m_page(dims.cx * dims.cy) {
        const Builtin &font = GetBuiltin();
        u32 x = 0;
        for (const FntGlyph &glyph : font.m_glyphs) {
            ImgDims glyphDims = FntGlyphGetDims(&glyph, font.m_data);
            if (x + glyphDims.cx > dims.cx) break;
            FntGlyphDraw(&glyph, m_coverage.data() + x, font.m_data, dims.cx,
                         {0, 2, glyphDims.cx, 2 + dims.cy});
            x += glyphDims.cx + 1;
        }
        FntRampSetPixelFunc(ConvertFromArgb);
        m_ramp = FntRampGet(GR_FORMAT_ARGB4444, 0xffe0c080, {0, 255}, {255, 255});
    }
};

void BM_FontConvert(benchmark::State &state) {
    static Piece piece;
    u8 *dest = (u8 *)piece.m_page.data();
    u8 *source = piece.m_coverage.data();
    const u32 effects = (u32)state.range(0);
    for (auto _ : state) {
        FontConvert(&dest, {0, 0}, Piece::dims.cx, &source, Piece::dims, 1, effects, piece.m_ramp, 2);
        benchmark::DoNotOptimize(dest);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * Piece::dims.cx * Piece::dims.cy));
    state.SetBytesProcessed((int64_t)(state.iterations() * Piece::dims.cx * Piece::dims.cy * 2));
}
BENCHMARK(BM_FontConvert)
    ->ArgName("effects")
    ->Arg(0)
    ->Arg(FONT_EFFECT_BOLD)
    ->Arg(FONT_EFFECT_INVERT)
    ->Arg(FONT_EFFECT_OUTLINE)
    ->Arg(FONT_EFFECT_SHADOW)
    ->Arg(FONT_EFFECT_SHADOW_REVERSE)
    ->Arg(FONT_EFFECT_GLOW);

// The yardstick: copying the page bytes the conversion writes.
void BM_PageMemcpy(benchmark::State &state) {
    static Piece piece;
    std::vector<u16> copy(piece.m_page.size());
    for (auto _ : state) {
        memcpy(copy.data(), piece.m_page.data(), piece.m_page.size() * sizeof(u16));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * Piece::dims.cx * Piece::dims.cy));
    state.SetBytesProcessed((int64_t)(state.iterations() * Piece::dims.cx * Piece::dims.cy * 2));
}
BENCHMARK(BM_PageMemcpy);

} // namespace

BENCHMARK_MAIN();

// Fonts: text models built from the built-in font (layout, band rendering, page conversion, sheet cells,
// materials, geosets and the model) and text measured with the pen, beside FreeType doing the like work on
// the same string from DejaVu Sans at the same pixel size when FreeType and the font are installed: the
// measure beside FreeType's advances alone (no outline loaded), the models beside its glyph bitmaps with
// their advances (the models also lay out, convert and upload, which FreeType does not).
#include "engine/gr/grfont.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"

#include <benchmark/benchmark.h>

#include <vector>

#ifdef TN_BENCH_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#endif

namespace {

const char TEXT[] = "Hello, 1,234 - the quick brown fox jumps over the lazy dog.";
constexpr u32 LENGTH = sizeof(TEXT) - 1;
constexpr u32 PIXELS = 18; // the built-in font's size, pixels per em

std::vector<wchar> WideText() {
    return std::vector<wchar>(TEXT, TEXT + LENGTH + 1);
}

struct Fonts {
    Fonts() {
        GrMaterialRegister();
        GrTextureRegister();
        GrFontRegister();
        font = GrFontCreateDefault();
    }
    HGrFont font;
};

HGrFont DefaultFont() {
    static Fonts s_fonts;
    return s_fonts.font;
}

// Text models, each built and released, so its sheet cell goes back at once.
void BM_TextModelBuild(benchmark::State &state) {
    HGrFont font = DefaultFont();
    const std::vector<wchar> text = WideText();
    for (auto _ : state) {
        HGrModel model =
            GrFontBuildModel(font, text.data(), LENGTH, 21, {0, 0, 0}, {0, 0, 1024, 768}, 0xFFFFFFFF, 0);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        GrFontFrameUpdate();
    }
    // Models per second; a thousandth of it is the models per millisecond.
    state.counters["models"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextModelBuild);

void BM_TextMeasure(benchmark::State &state) {
    HGrFont font = DefaultFont();
    const std::vector<wchar> text = WideText();
    for (auto _ : state) {
        u32 chars;
        f32 width;
        GrFontMeasureText(font, text.data(), LENGTH, 1e6f, 21, 0, &chars, &width);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LENGTH);
}
BENCHMARK(BM_TextMeasure);

#ifdef TN_BENCH_FREETYPE
// DejaVu Sans at the benchmark's size; face is null when it is not installed.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace() {
        if (FT_Init_FreeType(&library)) return;
        if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
            face = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, PIXELS);
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// FreeType: the string's glyphs rendered to 8-bit coverage with their advances summed.
void BM_FreeTypeRender(benchmark::State &state) {
    FreeTypeFace font;
    if (!font.face) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    FT_Face face = font.face;
    for (auto _ : state) {
        long pen = 0;
        for (u32 i = 0; i < LENGTH; ++i) {
            FT_Load_Char(face, (u8)TEXT[i], FT_LOAD_RENDER);
            pen += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LENGTH);
}
BENCHMARK(BM_FreeTypeRender);

// FreeType: the string's advances summed, as a measure needs them (unhinted, from the metrics tables).
void BM_FreeTypeMeasure(benchmark::State &state) {
    FreeTypeFace font;
    if (!font.face) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    FT_Face face = font.face;
    for (auto _ : state) {
        FT_Fixed pen = 0;
        for (u32 i = 0; i < LENGTH; ++i) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, (u8)TEXT[i]), FT_LOAD_NO_HINTING, &advance);
            pen += advance;
        }
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LENGTH);
}
BENCHMARK(BM_FreeTypeMeasure);
#endif

} // namespace

BENCHMARK_MAIN();

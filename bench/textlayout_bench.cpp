// Frame text layout: FrameTextLayout breaking a Latin and a CJK paragraph into lines of a 400-unit rectangle
// (line records only, and with one text model per line), reported as characters and lines per second;
// beside it Pango laying out the same text in the same width with DejaVu Sans at the same pixel height
// (PangoFT2 font map, word-and-character wrapping) when Pango is installed. The two do not break the same
// lines (17 against 23 for the Latin paragraph: a frame glyph advances 8 units, DejaVu Sans by its own
// widths), so the figure to compare is characters per second; the line counts say how the work differs.
//
// The frame fonts are fixed-advance range files the benchmark writes (solid 6 x 10 glyphs in an 8 x 16
// cell for ASCII and U+3000..U+9FFF), so the measure is the layout's, not glyph decoding's.
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "tests/engine/gr/grfontrange.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TN_BENCH_PANGO
#include <fontconfig/fontconfig.h>
#include <pango/pangoft2.h>
#endif

namespace {

constexpr float WIDTH = 400;
constexpr u32 PIXELS = 16;

std::u16string Paragraph(bool cjk) {
    std::u16string text;
    if (cjk) {
        const char16_t sentence[] = u"\u3053\u308C\u306F\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002"
                                    u"\u300C\u884C\u982D\u300D\u3068\u884C\u672B\u306E\u898F\u5247\u3092\u5B88\u308B\u3002";
        while (text.size() < 1000) text += sentence;
    } else {
        while (text.size() < 1000) text += u"The quick brown fox jumps over the lazy dog, and then (again) some. ";
    }
    return text;
}

struct Setup {
    Setup() {
        GrMaterialRegister();
        GrTextureRegister();
        GrFontRegister();
        FrameTextRegister();
        FrameCoreStartup(800, 600, 1);
        char dir[] = "/tmp/tn-textlayout-XXXXXX";
        if (!mkdtemp(dir)) abort();
        folder = dir;
        ascii = Write("ascii.rng", SolidRange(0x7F - 0x21, 2, 6, 10));
        cjk = Write("cjk.rng", SolidRange(0xA000 - 0x3000, 2, 6, 10));
        const u32 extents[2] = {8, PIXELS};
        const wchar *names[2] = {ascii.c_str(), cjk.c_str()};
        const FrameFontRange ranges[2] = {{0x21, 0x7F}, {0x3000, 0xA000}};
        FrameFontDefine(0, 0, 0, 0, extents, 2, names, ranges);
        const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        FrameTextStyleSet(0, 0, 0, white, nullptr);
    }
    std::u16string Write(const char *name, const std::vector<u8> &bytes) {
        const std::string path = folder + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return std::u16string(path.begin(), path.end());
    }
    std::string folder;
    std::u16string ascii, cjk;
};

Setup *s_setup;

void Prepare() {
    if (!s_setup) s_setup = new Setup;
}

// Ended by main after the runs, while the handle and id tables the fonts and frames live in are still there
// (a static setup was ended after them).
void Finish() {
    if (!s_setup) return;
    FrameCoreShutdown();
    FrameFontShutdown();
    for (const std::u16string *name : {&s_setup->ascii, &s_setup->cjk})
        unlink(std::string(name->begin(), name->end()).c_str());
    rmdir(s_setup->folder.c_str());
    delete s_setup;
    s_setup = nullptr;
}

void Layout(benchmark::State &state, bool cjk, bool models) {
    Prepare();
    const std::u16string text = Paragraph(cjk);
    const FrameRect rect{0, 0, WIDTH, 100000};
    TArray<FrameTextLine> lines{64};
    TArray<HGrModel> built{64};
    u32 lineCount = 0;
    for (auto _ : state) {
        lines.SetCount(0);
        FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
        FrameTextLayout(FrameGetRoot(), (const wchar *)text.c_str(), (u32)text.size(), &rect, 0, 0, 0, 0,
                        &params, models ? &built : nullptr);
        lineCount = lines.Count();
        for (u32 i = 0; i < built.Count(); ++i) HandleClose(built[i]);
        built.SetCount(0);
    }
    state.counters["chars/s"] = benchmark::Counter((double)text.size(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines/s"] = benchmark::Counter((double)lineCount, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = lineCount;
}

void BM_FrameLayoutLatin(benchmark::State &state) {
    Layout(state, false, false);
}
void BM_FrameLayoutCjk(benchmark::State &state) {
    Layout(state, true, false);
}
void BM_FrameLayoutLatinModels(benchmark::State &state) {
    Layout(state, false, true);
}
BENCHMARK(BM_FrameLayoutLatin);
BENCHMARK(BM_FrameLayoutCjk);
BENCHMARK(BM_FrameLayoutLatinModels);

#ifdef TN_BENCH_PANGO
void PangoLayoutText(benchmark::State &state, bool cjk) {
    const std::u16string text16 = Paragraph(cjk);
    // UTF-8 of the paragraph (all of it in the basic plane).
    std::string text;
    for (char16_t c : text16) {
        if (c < 0x80) {
            text.push_back((char)c);
        } else if (c < 0x800) {
            text.push_back((char)(0xC0 | c >> 6));
            text.push_back((char)(0x80 | (c & 0x3F)));
        } else {
            text.push_back((char)(0xE0 | c >> 12));
            text.push_back((char)(0x80 | (c >> 6 & 0x3F)));
            text.push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    PangoFontMap *map = pango_ft2_font_map_new();
    PangoContext *context = pango_font_map_create_context(map);
    PangoFontDescription *font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, PIXELS * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        PangoLayout *layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, (int)WIDTH * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.c_str(), (int)text.size());
        lines = pango_layout_get_line_count(layout);
        g_object_unref(layout);
    }
    state.counters["chars/s"] =
        benchmark::Counter((double)text16.size(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines/s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = lines;
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
}
void BM_PangoLayoutLatin(benchmark::State &state) {
    PangoLayoutText(state, false);
}
void BM_PangoLayoutCjk(benchmark::State &state) {
    PangoLayoutText(state, true);
}
BENCHMARK(BM_PangoLayoutLatin);
BENCHMARK(BM_PangoLayoutCjk);
#else
void BM_PangoLayoutSkipped(benchmark::State &state) {
    state.SkipWithError("Pango is not installed (libpango1.0-dev): the comparison is skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_PangoLayoutSkipped);
#endif

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Finish();
#ifdef TN_BENCH_PANGO
    // Pango's font maps are gone; the font configuration they loaded (the system's fonts) is ended too, so
    // that its caches are not reported as leaked at exit.
    FcFini();
#endif
    return 0;
}

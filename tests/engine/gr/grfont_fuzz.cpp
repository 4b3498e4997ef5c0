// libFuzzer target for font range files as they come from downloaded content. The first input byte picks
// the cell height and the text flags, the rest is the range file of the characters 'A' .. 'Z' of an
// automatic-level font (and, read again, of the digits). A text of those characters and some without a
// glyph is measured and built into a model. Nothing may crash or assert, the range must end up loaded or
// failed, and the model's page quads must lie within the line and their texture coordinates in the sheet.
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "tests/engine/gr/grfont_fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "grfont_fuzzer: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 1) return 0;
    static bool s_registered = [] {
        GrMaterialRegister();
        GrTextureRegister();
        GrFontRegister();
        return true;
    }();
    (void)s_registered;
    const ImgDims cell = {16, 4u + input[0] % 48};
    const u32 flags = (input[0] >> 6) * 0x41 & 0x43; // none, bold with glow, mnemonics, or all three
    GrFontFuzzSetRange(input + 1, size - 1);

    HGrFont font = GrFontCreate(true, cell);
    GrFontAddRange(font, 'A', 'Z' + 1, (const wchar *)u"fuzz.rng");
    GrFontAddRange(font, '0', '9' + 1, (const wchar *)u"fuzz.rng");
    const wchar text[] = u"AZ_QUICK Brown 12 FOX__ JUMPS";
    const u32 length = (u32)(sizeof(text) / sizeof(text[0]) - 1);
    u32 chars = 0;
    f32 width = 0;
    GrFontMeasureText(font, text, length, 1e6f, (f32)cell.cy, flags, &chars, &width);
    Check(chars == length, "the whole text fits an unlimited width");
    Check(width >= 0 && width < 1e6f, "a width out of range");
    const u32 state = GrFontGetRangeState(font, 0);
    Check(state == GR_FONT_RANGE_LOADED || state == GR_FONT_RANGE_FAILED,
          "the range neither loaded nor failed");
    u32 half = 0;
    GrFontMeasureText(font, text, length, width / 2, (f32)cell.cy, flags, &half, nullptr);
    Check(half <= chars, "half the width holds more characters");

    const GrRect bounds = {0, 0, 4096, 4096};
    HGrModel model = GrFontBuildModel(font, text, length, (f32)cell.cy, {0, 0, 0}, bounds, 0xFFFFFFFF, flags);
    Check(model != nullptr, "no model");
    CIGrModel *ptr = GrModelGetObject(model);
    Check(ptr->m_submodel.Count() >= 1, "a model without pages");
    for (u32 i = 0; i < ptr->m_submodel.Count(); ++i) {
        const CIGrGeosetData *data = ptr->m_submodel[i].geoset->m_data;
        const auto *vertex = (const FntVertex *)data->m_vertex.Ptr();
        for (u32 v = 0; v < data->m_vertexCount; ++v) {
            Check(vertex[v].x >= 0 && vertex[v].x <= width + 2, "a quad outside the line");
            Check(vertex[v].u >= 0 && vertex[v].u <= 1 && vertex[v].v >= 0 && vertex[v].v <= 1,
                  "texture coordinates outside the sheet");
        }
    }
    HandleClose(model);
    GrFontTrimRanges();
    HandleClose(font);
    Check(GrFontGetSheetCount() == 0, "sheets outlive the fonts");
    return 0;
}

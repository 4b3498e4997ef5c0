// Fonts and text models: ranges loaded on first use from range files (a fixed-advance range the tests
// encode, and DejaVu Sans rendered by tools/fntbuild), measuring with the pen and mnemonics, text models
// built into the shared font sheets, and the unloading of unused ranges on the font clock.
#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grfontrange.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grfont_test {

namespace {

std::vector<std::string> s_log;
void Sink(u32, const wchar *text) {
    std::string narrow;
    for (const wchar *c = text; *c; ++c) narrow += (char)*c;
    s_log.push_back(narrow);
}

u32 CountLogged(const std::string &text) {
    u32 count = 0;
    for (const std::string &line : s_log) count += line.find(text) != std::string::npos;
    return count;
}

void WriteFile(const std::string &path, const std::vector<u8> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The cell and glyph block of the fixed-advance range.
constexpr ImgDims CELL = {8, 16};

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

class GrFontTest : public testing::Test {
protected:
    void SetUp() override {
        GrMaterialRegister();
        GrTextureRegister();
        GrFontRegister();
        s_log.clear();
        LogSinkAdd(Sink);
        // Characters 0x21 .. 0x7E, each a solid block 6 wide and 10 high from row 2.
        m_fixed = m_dir.File("fixed.rng");
        WriteFile(m_fixed, SolidRange(0x7F - 0x21, 2, 6, 10));
    }
    void TearDown() override {
        for (HGrModel model : m_models) HandleClose(model);
        for (HGrFont font : m_fonts) HandleClose(font);
        EXPECT_EQ(GrFontGetSheetCount(), 0u);
        LogSinkRemove(Sink);
        ExeFileWaitAllClosed();
        g_grFontSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
    }
    HGrFont FixedFont(const std::string &path = "") {
        HGrFont font = GrFontCreate(false, CELL);
        GrFontAddRange(font, 0x21, 0x7F, Wide(path.empty() ? m_fixed : path).c_str());
        m_fonts.push_back(font);
        return font;
    }
    // Width in cell pixels (height = cell height) and characters.
    std::pair<u32, f32> Measure(HGrFont font, const std::u16string &text, u32 flags = 0, f32 max = 1e9f) {
        u32 chars = 0;
        f32 width = -1;
        GrFontMeasureText(font, (const wchar *)text.c_str(), (u32)text.size(), max, (f32)CELL.cy, flags,
                          &chars, &width);
        return {chars, width};
    }
    HGrModel Build(HGrFont font, const std::u16string &text, u32 flags = 0, u32 color = 0xFFFFFFFF) {
        HGrModel model = GrFontBuildModel(font, (const wchar *)text.c_str(), (u32)text.size(), 16, {0, 0, 1},
                                          {0, 0, 1024, 1024}, color, flags);
        EXPECT_NE(model, nullptr);
        m_models.push_back(model);
        return model;
    }
    void Release(HGrModel model) {
        for (size_t i = 0; i < m_models.size(); ++i) {
            if (m_models[i] == model) m_models.erase(m_models.begin() + (long)i);
        }
        HandleClose(model);
    }

    TestTempDir m_dir;
    std::string m_fixed;
    std::vector<HGrFont> m_fonts;
    std::vector<HGrModel> m_models;
};

TEST_F(GrFontTest, FixedLevelsSpacingAndSpaceFromTheCell) {
    HGrFont font = FixedFont();
    GrFontLevels levels = GrFontGetLevels(font);
    EXPECT_EQ(levels.black, 0);
    EXPECT_EQ(levels.low, 0xFF);
    EXPECT_EQ(levels.white, 0xFF);
    EXPECT_EQ(levels.high, 0xFF);
    EXPECT_EQ(levels.spacing, (16u + 23) / 24);
    EXPECT_EQ(levels.spaceWidth, (16u + 3) / 4);
    EXPECT_EQ(GrFontGetCellSize(font).cy, 16u);
    // Nothing is read before a character of the range is needed.
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_PENDING);
    // A space is never a glyph: one space width.
    EXPECT_EQ(Measure(font, u" ").second, 4);
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_PENDING);
    // Letters are kerned by their profiles: A at 0 (ink 0..5), B after A's ink and the spacing.
    EXPECT_EQ(Measure(font, u"A").second, 7);
    EXPECT_EQ(Measure(font, u"AB").second, 14);
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
    // Measured in other units: a line twice the cell's height is twice as wide.
    f32 width = 0;
    GrFontMeasureText(font, (const wchar *)u"AB", 2, 1e9f, 32, 0, nullptr, &width);
    EXPECT_EQ(width, 28);
}

// The edge cases of measuring, as a table: text, flags, maximum width in cell pixels, characters, width.
TEST_F(GrFontTest, MeasuringEdgeCases) {
    HGrFont font = FixedFont();
    const u32 ab = (u32)Measure(font, u"AB").second, bold = (u32)Measure(font, u"AB", GR_TEXT_BOLD).second;
    EXPECT_GT(bold, ab);
    struct Case {
        std::u16string text;
        u32 flags;
        f32 max;
        u32 chars;
        f32 width; // -1: not checked here
    };
    const Case cases[] = {
        {u"A_B", GR_TEXT_MNEMONIC, 1e9f, 3, (f32)ab},        // '_' counts, is not laid out
        {u"A__B", GR_TEXT_MNEMONIC, 1e9f, 4, -1},            // "__" lays out one '_'
        {u"A_B", 0, 1e9f, 3, -1},                            // without the flag '_' is a glyph
        {u"AB", 0, 5, 0, 0},                                 // below the first glyph
        {u"AB", 0, 13.4f, 1, 7},                             // 13.4 rounds to 13: only A fits
        {u"AB", 0, 13.5f, 2, (f32)ab},                       // 13.5 rounds to 14: both fit
        {std::u16string(u"AB\0CD", 5), 0, 1e9f, 2, (f32)ab}, // a NUL ends the text
        {u"_", GR_TEXT_MNEMONIC, 0, 1, 0},                   // a lone mnemonic counts even with no room
    };
    for (const Case &c : cases) {
        auto [chars, width] = Measure(font, c.text, c.flags, c.max);
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_EQ(chars, c.chars) << name << " " << c.max;
        if (c.width >= 0) EXPECT_EQ(width, c.width) << name << " " << c.max;
    }
    EXPECT_GT(Measure(font, u"A__B", GR_TEXT_MNEMONIC).second, (f32)ab);
    EXPECT_EQ(Measure(font, u"A__B", GR_TEXT_MNEMONIC).second, Measure(font, u"A_B").second);
}

TEST_F(GrFontTest, MissingRangeMeasuresAsSpacesAndLogsOnce) {
    HGrFont font = FixedFont(m_dir.File("absent.rng"));
    EXPECT_EQ(Measure(font, u"A"), std::make_pair(1u, 4.0f));
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_FAILED);
    EXPECT_EQ(Measure(font, u"AB"), std::make_pair(2u, 8.0f));
    EXPECT_EQ(CountLogged("Failed to load font range 0x21 - 0x7f"), 1u);
    // Its text still builds: a model of blank pages.
    Build(font, u"AB");
}

// Range files are downloaded content: a glyph that does not decode, or more glyphs than the range has
// characters, makes the range count as missing.
TEST_F(GrFontTest, BadRangeFilesCountAsMissing) {
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        u32 first, end;
    };
    std::vector<u8> badType = SolidRange(1, 2, 6, 10), second = SolidRange(1, 2, 6, 10, 5);
    badType.insert(badType.end(), second.begin(), second.end()); // the second glyph's run type is 5
    const Case cases[] = {
        {"badtype.rng", badType, 0x41, 0x44},
        {"extra.rng", SolidRange(4, 2, 6, 10), 0x41, 0x44},
        {"cut.rng", std::vector<u8>{0x02}, 0x41, 0x44},
    };
    for (const Case &c : cases) {
        WriteFile(m_dir.File(c.name), c.bytes);
        HGrFont font = GrFontCreate(false, CELL);
        m_fonts.push_back(font);
        GrFontAddRange(font, c.first, c.end, Wide(m_dir.File(c.name)).c_str());
        s_log.clear();
        EXPECT_EQ(Measure(font, u"B"), std::make_pair(1u, 4.0f)) << c.name;
        EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_FAILED) << c.name;
        EXPECT_EQ(CountLogged("Failed to load font range 0x41 - 0x44"), 1u) << c.name;
    }
    // Exactly as many glyphs as characters is fine.
    WriteFile(m_dir.File("exact.rng"), SolidRange(3, 2, 6, 10));
    HGrFont font = GrFontCreate(false, CELL);
    m_fonts.push_back(font);
    GrFontAddRange(font, 0x41, 0x44, Wide(m_dir.File("exact.rng")).c_str());
    EXPECT_EQ(Measure(font, u"C").second, 7);
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
}

TEST_F(GrFontTest, CharacterOutsideEveryRangeIsASpace) {
    HGrFont font = FixedFont();
    GrFontAddRange(font, 0xA1, 0xFF, Wide(m_dir.File("latin.rng")).c_str());
    EXPECT_EQ(Measure(font, u"\u00FF"), std::make_pair(1u, 4.0f));
    // Neither range was needed for it.
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_PENDING);
    EXPECT_EQ(GrFontGetRangeState(font, 1), GR_FONT_RANGE_PENDING);
    EXPECT_EQ(s_log.size(), 0u);
}

// The colour of a sheet texel under a model's page, in line pixels (column, row from the top).
struct PageTexels {
    const u16 *bits;
    ImgRect rect;
    u16 At(u32 column, u32 row) const {
        // Band column 0 is the margin column left of the line.
        return bits[(size_t)(rect.y0 + row) * GR_FONT_SHEET_SIZE + rect.x0 + column + 1];
    }
};

PageTexels PageOf(HGrModel model, u32 page) {
    CIGrModel *ptr = GrModelGetObject(model);
    const GrSubmodel &submodel = ptr->m_submodel[page];
    auto *texture = (CIGrTexture *)submodel.material->m_textureSet->m_texture[0];
    auto *data = (CIGrTexture2dData *)texture->m_data;
    EXPECT_EQ(data->m_format, GR_FORMAT_ARGB4444);
    EXPECT_EQ(data->m_dims.cx, GR_FONT_SHEET_SIZE);
    // The cell's corner from the first quad's top-left texture coordinate.
    const auto *vertex = (const FntVertex *)submodel.geoset->m_data->m_vertex.Ptr();
    const u32 x0 = (u32)(vertex[0].u * GR_FONT_SHEET_SIZE), y0 = (u32)(vertex[0].v * GR_FONT_SHEET_SIZE);
    return {(const u16 *)data->m_bits[0], {x0, y0, 0, 0}};
}

TEST_F(GrFontTest, TextModelPagesQuadsAndMaterials) {
    HGrFont font = FixedFont();
    HGrModel model = Build(font, u"AB", 0, 0xFF00FF00);
    CIGrModel *ptr = GrModelGetObject(model);
    EXPECT_EQ(ptr->m_layer, 6u);
    ASSERT_EQ(ptr->m_submodel.Count(), 1u);
    const GrSubmodel &submodel = ptr->m_submodel[0];
    const CIGrGeosetData *geometry = submodel.geoset->m_data;
    EXPECT_EQ(geometry->m_vertexFvf, 0x101u);
    ASSERT_EQ(geometry->m_vertexCount, 4u);
    EXPECT_EQ(geometry->m_index.Count(), 6u);
    EXPECT_EQ(submodel.material->m_materialFlags, 0x3E0u);
    EXPECT_EQ(submodel.material->m_shader->m_desc->m_texOp[0], GR_TEXOP_BLEND_ALPHA);
    EXPECT_EQ(submodel.material->m_shader->m_desc->m_texFlags[0], 0x19Au);
    // The quad: 14 pixels wide and 16 high at one unit per pixel, from the position up.
    const auto *v = (const FntVertex *)geometry->m_vertex.Ptr();
    EXPECT_EQ(v[2].x, 0);
    EXPECT_EQ(v[2].y, 0);
    EXPECT_EQ(v[0].y, 16);
    EXPECT_EQ(v[1].x, 15); // the piece's columns, its margin column included, less one
    EXPECT_EQ(v[0].z, 1);
    // Texture coordinates in the sheet, moved half a texel inwards from the left and right and down.
    EXPECT_FLOAT_EQ(v[0].u * 512, 1);
    EXPECT_FLOAT_EQ(v[1].u * 512, 16 * 2 - 1);
    EXPECT_FLOAT_EQ(v[0].v * 512, 1);
    EXPECT_FLOAT_EQ(v[2].v * 512, 16 * 2 + 1);
    // The page: green where A and B are, transparent between them and above.
    PageTexels page = PageOf(model, 0);
    EXPECT_EQ(page.At(0, 2), 0xF0F0);
    EXPECT_EQ(page.At(5, 11), 0xF0F0);
    EXPECT_EQ(page.At(6, 5) >> 12, 0);
    EXPECT_EQ(page.At(7, 5), 0xF0F0);
    EXPECT_EQ(page.At(0, 1) >> 12, 0);
    EXPECT_EQ(page.At(0, 12) >> 12, 0);
}

// Mnemonic, underline and strike-through lines are full coverage in the band.
TEST_F(GrFontTest, TextLines) {
    HGrFont font = FixedFont();
    struct Case {
        const char16_t *text;
        u32 flags;
        bool underA, underB, strike;
    };
    const Case cases[] = {
        {u"A_B", GR_TEXT_MNEMONIC, false, true, false},
        {u"_AB", GR_TEXT_MNEMONIC, true, false, false},
        {u"AB", GR_TEXT_UNDERLINE, true, true, false},
        {u"A_B", GR_TEXT_MNEMONIC | GR_TEXT_UNDERLINE, true, true, false},
        {u"AB", GR_TEXT_STRIKE, false, false, true},
        {u"AB", 0, false, false, false},
    };
    for (const Case &c : cases) {
        HGrModel model = Build(font, c.text, c.flags);
        PageTexels page = PageOf(model, 0);
        EXPECT_EQ(page.At(2, 15) >> 12 != 0, c.underA) << c.flags;
        EXPECT_EQ(page.At(9, 15) >> 12 != 0, c.underB) << c.flags;
        // The strike-through in the middle row of the cell: between the glyphs only when struck.
        EXPECT_EQ(page.At(6, 8) >> 12 != 0, c.strike) << c.flags;
        Release(model);
    }
}

TEST_F(GrFontTest, TwoBuildsTakeTwoCellsFreedWithTheirModels) {
    HGrFont font = FixedFont();
    HGrModel first = Build(font, u"Hello");
    ASSERT_EQ(GrFontGetSheetCount(), 1u);
    const u64 whole = (u64)GR_FONT_SHEET_SIZE * GR_FONT_SHEET_SIZE;
    const u64 afterOne = GrFontGetSheetFreeTexels(0);
    EXPECT_LT(afterOne, whole);
    HGrModel second = Build(font, u"Hello");
    EXPECT_EQ(GrFontGetSheetCount(), 1u);
    EXPECT_EQ(whole - GrFontGetSheetFreeTexels(0), 2 * (whole - afterOne));
    // The two models show different cells.
    const auto *a = (const FntVertex *)GrModelGetObject(first)->m_submodel[0].geoset->m_data->m_vertex.Ptr();
    const auto *b = (const FntVertex *)GrModelGetObject(second)->m_submodel[0].geoset->m_data->m_vertex.Ptr();
    EXPECT_TRUE(a[0].u != b[0].u || a[0].v != b[0].v);
    Release(first);
    EXPECT_EQ(GrFontGetSheetFreeTexels(0), afterOne);
    Release(second);
    EXPECT_EQ(GrFontGetSheetFreeTexels(0), whole);
    // The sheets are counted at every end of frame.
    const u32 before = g_grCounter[GR_COUNTER_FONTS];
    GrFontFrameUpdate();
    EXPECT_EQ(g_grCounter[GR_COUNTER_FONTS], before + 1);
}

TEST_F(GrFontTest, FullSheetsAddAnother) {
    HGrFont font = FixedFont();
    // 36 letters are 252 pixels: one band piece on a 256 x 32 page whose cell keeps 20 rows. Twelve such
    // cells fill a sheet but for 16 rows.
    const std::u16string line(36, u'W');
    for (u32 i = 0; i < 12; ++i) Build(font, line);
    EXPECT_EQ(GrFontGetSheetCount(), 1u);
    EXPECT_EQ(GrFontGetSheetFreeTexels(0), 256u * 16);
    Build(font, line);
    EXPECT_EQ(GrFontGetSheetCount(), 2u);
}

// A range unused for more than five minutes of the font clock is unloaded and read again on its next use;
// one unused for exactly five minutes stays.
TEST_F(GrFontTest, IdleRangesUnloadOnTheFontClock) {
    HGrFont font = FixedFont();
    ExeTimeTestClockSet(1000);
    GrFontFrameUpdate();
    Measure(font, u"A");
    ASSERT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
    ExeTimeTestClockSet(1000 + 300000);
    GrFontFrameUpdate();
    GrFontTrimRanges();
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
    ExeTimeTestClockSet(1000 + 300001);
    GrFontFrameUpdate();
    GrFontTrimRanges();
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_UNLOADED);
    // Read again on demand, from the file as it is now.
    WriteFile(m_fixed, SolidRange(0x7F - 0x21, 2, 3, 10));
    EXPECT_EQ(Measure(font, u"A").second, 4);
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
    // Built-in ranges never unload.
    HGrFont builtin = GrFontCreateDefault();
    m_fonts.push_back(builtin);
    Measure(builtin, u"A");
    ExeTimeTestClockSet(1000 + 900000);
    GrFontFrameUpdate();
    GrFontTrimRanges();
    EXPECT_EQ(GrFontGetRangeState(builtin, 0), GR_FONT_RANGE_BUILTIN);
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_UNLOADED);
}

TEST_F(GrFontTest, BuiltInFont) {
    HGrFont font = GrFontCreateDefault();
    m_fonts.push_back(font);
    EXPECT_EQ(GrFontGetCellSize(font).cx, 18u);
    EXPECT_EQ(GrFontGetCellSize(font).cy, 21u);
    // 33 .. 126 have glyphs; 127 lies past the range.
    EXPECT_GT(Measure(font, u"~").second, 0);
    EXPECT_FLOAT_EQ(Measure(font, u"\u007F").second, 6.0f * 16 / 21); // a space of (21 + 3) / 4 pixels
    HGrModel model = Build(font, u"Hello, 1,234");
    EXPECT_EQ(GrModelGetObject(model)->m_submodel.Count(), 1u);
}

// DejaVu Sans rendered by fntbuild into two ranges, with every level derived from the glyphs' coverage.
TEST_F(GrFontTest, DejaVuRangesWithAutomaticLevels) {
#ifndef TN_FNTBUILD
    GTEST_SKIP() << "fntbuild is not built (FreeType missing)";
#else
    const std::string ascii = m_dir.File("ascii.rng"), latin = m_dir.File("latin.rng");
    ASSERT_EQ(
        system((std::string(TN_FNTBUILD) + " range --size 18 --cell 18,21 33 127 " + ascii + " >/dev/null")
                   .c_str()),
        0);
    ASSERT_EQ(
        system((std::string(TN_FNTBUILD) + " range --size 18 --cell 18,21 161 384 " + latin + " >/dev/null")
                   .c_str()),
        0);
    HGrFont font = GrFontCreate(true, {18, 21});
    m_fonts.push_back(font);
    GrFontAddRange(font, 33, 127, Wide(ascii).c_str());
    GrFontAddRange(font, 161, 384, Wide(latin).c_str());
    auto [chars, width] = Measure(font, u"Hello, 1,234");
    EXPECT_EQ(chars, 12u);
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 160);
    GrFontLevels levels = GrFontGetLevels(font);
    EXPECT_EQ(levels.black, 0);
    EXPECT_GT(levels.white, 0);
    EXPECT_LE(levels.white, 254);
    EXPECT_GE(levels.high, levels.white);
    EXPECT_GE(levels.low, levels.black);
    EXPECT_EQ(GrFontGetRangeState(font, 1), GR_FONT_RANGE_PENDING);
    // A Latin-1 letter loads the second range and kerns like the first.
    EXPECT_GT(Measure(font, u"\u00C9t\u00E9").second, 0);
    EXPECT_EQ(GrFontGetRangeState(font, 1), GR_FONT_RANGE_LOADED);
    // A long line takes two band pieces on one page.
    std::u16string line;
    for (u32 i = 0; i < 4; ++i) line += u"The quick brown fox. ";
    HGrModel model = Build(font, line);
    CIGrModel *ptr = GrModelGetObject(model);
    ASSERT_EQ(ptr->m_submodel.Count(), 1u);
    EXPECT_GE(ptr->m_submodel[0].geoset->m_data->m_vertexCount, 8u);
    EXPECT_EQ(ptr->m_submodel[0].geoset->m_data->m_vertexCount % 4, 0u);
#endif
}

// On a device, a text model goes through the render queue into a draw batch like any model: one draw item
// per page, under its page material.
TEST_F(GrFontTest, TextModelsReachTheBackEndAsDrawBatches) {
    RecordingBackEnd backEnd;
    GrTransformInit();
    GrModelRegister();
    GrLightRegister();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(device, nullptr);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    GrDeviceValidate(device);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, 640, 480}, 2);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    HGrFont font = FixedFont();
    HGrModel model = Build(font, u"AB");
    GrModelCaptureView(model);
    backEnd.Clear();
    GrDeviceRenderModels(device, 1, &model, 0);
    GrDeviceFlush(device);
    u32 batches = 0;
    for (const RecordedCommand &command : backEnd.m_log) batches += command.m_type == DDI_CMD_DRAW_BATCH;
    EXPECT_EQ(batches, 1u);
    // The model's view snapshot goes back to the device's spares before the last device goes.
    Release(model);
    HandleClose(device);
    g_grModelSeam.Register(nullptr);
    g_grLightSeam.Register(nullptr);
    GrTransformInit();
}

} // namespace

} // namespace grfont_test

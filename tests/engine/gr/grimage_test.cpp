// The graphics core's image functions: decode by content (probe order, depalettizing), encode by
// extension, conversion and scaling through ARGB 8888.
#include "base/rtl/arc/arcfile.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "platform/gdiplus/pgptest.h"

#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace grimage_test {

namespace {

// Holds a copy of the encoded bytes, which stays valid after the array that received them is gone.
struct Encoded {
    u32 result;
    std::vector<u8> bytes;
};

// Runs GrImageEncode on an array that already has three elements and returns its result with the
// array's final content. A successful writer has to replace the three elements; a refused name has
// to leave the count at three, which the GIF case below relies on.
Encoded Encode(const wchar *name, void *const *levels, const u32 *palette, u32 format, ImgDims dims,
               u32 count) {
    TArray<u8> out;
    out.SetCount(3); // what the array held before is replaced
    u32 result = GrImageEncode(&out, name, levels, palette, format, dims, count);
    return {result, std::vector<u8>(out.Ptr(), out.Ptr() + out.Count())};
}

// The names pin how the extension is found: letter case does not matter, a name without a dot
// counts as an extension itself, and a dot in a directory part is passed over. The raw case
// expects the first pixel, 0xFF102030, in little-endian memory order: 30 20 10 FF.
TEST(GrImage, EncodeChoosesTheWriterByExtension) {
    u32 pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    void *levels[1] = {pixels};
    struct Case {
        const wchar *name;
        u32 format;
        const char *magic;
    } const cases[] = {
        {u"shot.bmp", GR_FORMAT_XRGB8888, "BM"}, {u"BMP", GR_FORMAT_XRGB8888, "BM"},
        {u".bmp", GR_FORMAT_XRGB8888, "BM"},     {u"a.b/c\\d.Bmp", GR_FORMAT_XRGB8888, "BM"},
        {u"x.dds", GR_FORMAT_ARGB8888, "DDS "},  {u"x.psd", GR_FORMAT_ARGB8888, "8BPS"},
        {u"x.tga", GR_FORMAT_ARGB8888, ""},      {u"x.raw", GR_FORMAT_ARGB8888, "\x30\x20\x10\xFF"},
    };
    for (const Case &c : cases) {
        Encoded e = Encode(c.name, levels, nullptr, c.format, {2, 2}, 1);
        EXPECT_EQ(e.result, 1u);
        // Asserted before the comparison, which would otherwise read past the end of a short
        // result.
        ASSERT_GE(e.bytes.size(), strlen(c.magic));
        EXPECT_EQ(memcmp(e.bytes.data(), c.magic, strlen(c.magic)), 0);
    }
    Encoded gif = Encode(u"x.gif", levels, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1);
    EXPECT_EQ(gif.result, 0u);
    EXPECT_EQ(gif.bytes.size(), 3u); // nothing written
    // The JPEG writer depends on an encoder that may not be built in, so the expected result
    // follows PgTestEncoderBuilt. The byte checked is the second of the JPEG start marker FF D8.
    Encoded jpeg = Encode(u"SHOT.JPG", levels, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1);
    EXPECT_EQ(jpeg.result, PgTestEncoderBuilt() ? 1u : 0u);
    if (jpeg.result) {
        EXPECT_EQ(jpeg.bytes[1], 0xD8);
    }
}

// Both sources are 64 bytes: an 8 x 8 DXT5 level has four blocks of 16 bytes, an 8 x 8 L8 level
// one byte a pixel. GrImageDecode gets no name, so it has to tell the formats apart by the bytes
// alone.
TEST(GrImage, DecodeFindsEachFormatByContent) {
    std::vector<u8> blocks(16 * 4, 0);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = (u8)(i * 7);
    void *dxt[1] = {blocks.data()};
    u8 grey[64];
    for (u32 i = 0; i < 64; ++i) grey[i] = (u8)(i * 3);
    void *greyLevels[1] = {grey};
    struct Case {
        const wchar *name;
        void **levels;
        u32 format, decoded;
    } const cases[] = {
        {u"atex", dxt, GR_FORMAT_DXT5, GR_FORMAT_DXT5},   {u"dds", dxt, GR_FORMAT_DXT5, GR_FORMAT_DXT5},
        {u"pcx", greyLevels, GR_FORMAT_L8, GR_FORMAT_L8}, {u"dcx", greyLevels, GR_FORMAT_L8, GR_FORMAT_L8},
        {u"psd", greyLevels, GR_FORMAT_L8, GR_FORMAT_L8}, {u"tga", greyLevels, GR_FORMAT_L8, GR_FORMAT_L8},
    };
    for (const Case &c : cases) {
        Encoded e = Encode(c.name, c.levels, nullptr, c.format, {8, 8}, 1);
        ASSERT_EQ(e.result, 1u);
        void **levels = nullptr;
        u32 format = 0, count = 0;
        ImgDims dims = {};
        ASSERT_TRUE(
            GrImageDecode((u32)e.bytes.size(), e.bytes.data(), &levels, nullptr, &format, &dims, &count));
        EXPECT_EQ(format, c.decoded);
        EXPECT_EQ(dims.cx, 8u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(memcmp(levels[0], c.levels[0], (size_t)ImgFmtCalcLevelSize(c.format, {8, 8}, 0)), 0);
        GrImageFree(levels);
    }
    // The start values differ from the expected ones, so the checks prove that a failed decode
    // overwrites its outputs.
    u32 format = 1;
    ImgDims dims = {1, 1};
    EXPECT_FALSE(GrImageDecode(5, "hello", nullptr, nullptr, &format, &dims, nullptr));
    EXPECT_EQ(format, (u32)GR_FORMATS);
    EXPECT_EQ(dims.cx, 0u);
}

// A caller that passes no palette pointer could not interpret indices, so the decoder resolves
// them: to RGB 888 when the palette is opaque, to ARGB 8888 when an entry has a lower alpha. Entry
// 2 alone makes the difference between the two rounds.
TEST(GrImage, PalettedFilesWithoutAPaletteAreConverted) {
    u8 indices[4] = {0, 1, 2, 3};
    void *levels[1] = {indices};
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x111111;
    for (bool translucent : {false, true}) {
        palette[2] = translucent ? 0x40ABCDEF : 0xFF222222;
        Encoded e = Encode(u"tga", levels, palette, GR_FORMAT_P8, {2, 2}, 1);
        ASSERT_EQ(e.result, 1u);
        void **image = nullptr;
        u32 format = 0;
        ASSERT_TRUE(
            GrImageDecode((u32)e.bytes.size(), e.bytes.data(), &image, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(format, translucent ? (u32)GR_FORMAT_ARGB8888 : (u32)GR_FORMAT_RGB888);
        if (translucent) {
            EXPECT_EQ(((u32 *)image[0])[2], 0x40ABCDEFu);
        }
        GrImageFree(image);
        // Asked for the format alone, the answer is the same.
        format = 0;
        ASSERT_TRUE(
            GrImageDecode((u32)e.bytes.size(), e.bytes.data(), nullptr, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(format, translucent ? (u32)GR_FORMAT_ARGB8888 : (u32)GR_FORMAT_RGB888);
        // With a palette the indices stay.
        u32 *readPalette = nullptr;
        ASSERT_TRUE(GrImageDecode((u32)e.bytes.size(), e.bytes.data(), &image, &readPalette, &format, nullptr,
                                  nullptr));
        EXPECT_EQ(format, (u32)GR_FORMAT_P8);
        // The palette is compared before the image is freed, and it is not freed on its own.
        EXPECT_EQ(readPalette[2], palette[2]);
        EXPECT_EQ(memcmp(image[0], indices, 4), 0);
        GrImageFree(image);
    }
}

// The source has one colour throughout, so the result does not depend on filter weights. Green is
// at its six-bit maximum (63 << 5 = 0x07E0) and widens to 255; RGB 565 stores no alpha, so the
// blit has to fill in FF.
TEST(GrImage, ScaleAndBltThroughArgb) {
    u16 source[16];
    for (u16 &p : source) p = 0x07E0; // green in RGB 565
    u16 dest[4] = {};
    GrImageScale(dest, nullptr, GR_FORMAT_RGB565, {2, 2}, source, nullptr, GR_FORMAT_RGB565, {4, 4}, 0.5f);
    for (u16 p : dest) EXPECT_EQ(p, 0x07E0);
    void **image = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr);
    // The sides halve down to one pixel: 4, 2, 1.
    EXPECT_EQ(GrImageCalcLevelCount({4, 4}), 3u);
    const void *sourceLevels[1] = {source};
    GrImageBlt(image, nullptr, GR_FORMAT_ARGB8888, sourceLevels, nullptr, GR_FORMAT_RGB565, {4, 4}, 1, 0);
    EXPECT_EQ(((u32 *)image[0])[0], 0xFF00FF00u);
    GrImageFree(image);
}

// A palette may be requested only together with the levels. The string is the text of the
// assertion that has to fire.
TEST(GrImageDeathTest, PaletteWithoutLevelsIsACallerError) {
    TestExpectAssertion(
        [] {
            u32 *palette = nullptr;
            GrImageDecode(4, "abcd", nullptr, &palette, nullptr, nullptr, nullptr);
        },
        "bits || !palette");
}

} // namespace

TEST(GrImage, MipsRectanglesAndCubes) {
    // Building mips: a full chain is left alone; a missing level is resampled through ARGB 8888.
    std::vector<u16> texels(16 + 4 + 1, 0xF800); // RGB 565 red, 4 x 4 chain
    // The chain lies in one array: level 0 at 0 (16 texels), level 1 at 16 (4 texels), level 2 at
    // 20 (1 texel).
    void *levels[3] = {texels.data(), texels.data() + 16, texels.data() + 20};
    // A marker that differs from red shows whether level 1 is rewritten. With three levels given
    // as present it survives; with one, levels 1 and 2 are rebuilt from the red level 0.
    texels[16] = 0x1234;
    GrImageBuildMips(levels, nullptr, GR_FORMAT_RGB565, {4, 4}, 3, 0, 0);
    EXPECT_EQ(texels[16], 0x1234);
    GrImageBuildMips(levels, nullptr, GR_FORMAT_RGB565, {4, 4}, 1, 0, 0);
    EXPECT_EQ(texels[16], 0xF800);
    EXPECT_EQ(texels[20], 0xF800);
    // A rectangle of level 0 into a larger image.
    std::vector<u32> dest(8 * 8, 0), source(4 * 4, 0xFF00FF00);
    void *destLevel[1] = {dest.data()};
    const void *sourceLevel[1] = {source.data()};
    // The 2 x 2 rectangle lands on columns 4 to 5 and rows 2 to 3. The checks below take its first
    // pixel, its last pixel, and the pixel just right of its top row, which has to stay 0.
    GrImageBltRect(destLevel, nullptr, GR_FORMAT_ARGB8888, {4, 2}, {8, 8}, sourceLevel, nullptr,
                   GR_FORMAT_ARGB8888, {0, 0, 2, 2}, {4, 4}, 1, 0);
    EXPECT_EQ(dest[2 * 8 + 4], 0xFF00FF00u);
    EXPECT_EQ(dest[3 * 8 + 5], 0xFF00FF00u);
    EXPECT_EQ(dest[2 * 8 + 6], 0u);
    // Cube maps decode as six faces; a plain DDS is no cube.
    u32 pixels[16] = {};
    void *face[1] = {pixels};
    TArray<u8> plain;
    ASSERT_TRUE(ImgDdsWrite(face, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &plain));
    void ***faces = nullptr;
    u32 format = 0, count = 0;
    ImgDims dims = {1, 1};
    EXPECT_FALSE(GrImageDecodeCube(plain.Count(), plain.Ptr(), &faces, &format, &dims, &count));
    EXPECT_EQ(format, (u32)GR_FORMATS);
    EXPECT_EQ(faces, nullptr);
    // Texture expansion answers only "ATEX" data.
    TArray<u8> out;
    EXPECT_EQ(GrImageExpandAtex(plain.Count(), plain.Ptr(), &out), 0u);
    std::vector<u8> blocks(16 * 16, 0x5A); // DXT5 16 x 16, level 0
    void *atexLevel[1] = {blocks.data()};
    TArray<u8> atex;
    ASSERT_TRUE(ImgAtexWrite(atexLevel, nullptr, GR_FORMAT_DXT5, {16, 16}, 1, &atex));
    // One level of 16 x 16 goes in and five come out (16, 8, 4, 2, 1), so the expansion completes
    // the chain. The level count is read back from the new header by the probe.
    EXPECT_EQ(GrImageExpandAtex(atex.Count(), atex.Ptr(), &out), 1u);
    EXPECT_TRUE(ImgAtexProbe(out.Ptr(), out.Count(), &format, &dims, &count));
    EXPECT_EQ(count, 5u);
}

TEST(GrImage, SaveAndLoadFiles) {
    TestTempDir dir;
    std::string path = dir.File("saved.tga");
    // Widens the path one byte to one code unit, which is right for ASCII paths.
    std::u16string wide(path.begin(), path.end());
    u32 pixels[16];
    for (u32 i = 0; i < 16; ++i) pixels[i] = 0xFF000000 | i * 0x010203;
    void *level[1] = {pixels};
    ASSERT_TRUE(GrImageSave(wide.c_str(), level, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1));
    // The load below opens the same path, so the save must have finished with the file first.
    ExeFileWaitAllClosed();
    void **levels = nullptr;
    u32 format, count;
    ImgDims dims;
    ASSERT_TRUE(GrImageLoad(wide.c_str(), &levels, nullptr, &format, &dims, &count));
    EXPECT_EQ(dims.cx, 4u);
    // Pixel 5 is column 1 of row 1 and was saved as 0x050A0F. The mask leaves alpha out of the
    // comparison.
    EXPECT_EQ(((u32 *)levels[0])[5] & 0xFFFFFF, 5 * 0x010203u);
    GrImageFree(levels);
    std::u16string missing = wide + u".none";
    // levels still holds the pointer freed above, so the null check after this call proves that a
    // failed load clears it.
    EXPECT_FALSE(GrImageLoad(missing.c_str(), &levels, nullptr, &format, &dims, &count));
    EXPECT_EQ(levels, nullptr);
    std::u16string gif = wide + u".gif";
    EXPECT_FALSE(GrImageSave(gif.c_str(), level, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1));
}

// DXT5 stores blocks of 4 x 4 pixels, so a destination rectangle has to start on a block edge.
// Here x is 2 and the width 8: (2 | 8) & 3 is 2, not 0, and the assertion fires.
TEST(GrImageDeathTest, RectanglesKeepToTheDestinationsBlocks) {
    std::vector<u8> dest(8 * 8), source(8 * 8 * 4);
    void *destLevel[1] = {dest.data()};
    const void *sourceLevel[1] = {source.data()};
    TestExpectAssertion(
        [&] {
            GrImageBltRect(destLevel, nullptr, GR_FORMAT_DXT5, {2, 0}, {8, 8}, sourceLevel, nullptr,
                           GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {8, 8}, 1, 0);
        },
        "!((destPos.x | destDims.x) & (destBlock.x - 1))");
}

} // namespace grimage_test

/*
 * Checks the format tables, the pixel conversion between packed formats, the channel precision
 * table and the converter registry against fixed values. The first two groups call stateless
 * lookups by format number, where GR_FORMATS stands for "no format" and is out of range as an
 * input. The precision tests read one shared table by sub-table offset plus value, and damage only
 * a copy of it. The registry test fills a table of its own, whose entries live as long as their
 * registration objects.
 */
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/imgreg.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace imgfmt_test {

namespace {

TEST(ImgFmt, ClassNamesAndBlocks) {
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_ARGB8888), 0xb2u);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_P8), 0x78u);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_DXTN), 0x201u);
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_RGB565)), u"RGB 565");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_R32F)), u"R 32F");
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_RGB888), 24u);
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_DXT1), 4u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_ARGB1555), 1u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_P8), 1u);
    // This ties the numbering to the layout: DXT1 and every format after it are compressed in 4 x
    // 4 blocks, and every format before it has 1 x 1 blocks. A format added on the wrong side
    // fails here.
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        ImgDims dims;
        ImgFmtGetBlockDims(&dims, format);
        u32 expected = format >= GR_FORMAT_DXT1 ? 4 : 1;
        EXPECT_EQ(dims.cx, expected) << format;
        EXPECT_EQ(dims.cy, expected) << format;
        EXPECT_EQ((ImgFmtClassify(format) & IMG_FMT_COMPRESSED) != 0, format >= GR_FORMAT_DXT1) << format;
    }
    // GR_FORMATS is the first number past the valid ones, so it tests the bound exactly.
    TestExpectAssertion([] { ImgFmtGetBitCount(GR_FORMATS); }, "format < GR_FORMATS");
}

// Luminance is reported in the red mask, and in AL8 the same byte serves as red and alpha. Float,
// paletted and block formats have no channel masks and give four zeros.
TEST(ImgFmt, ChannelMasks) {
    struct Case {
        u32 format;
        ImgFmtChannelMasks masks;
    } cases[] = {
        {GR_FORMAT_ARGB8888, {0xff, 0xff00, 0xff0000, 0xff000000}},
        {GR_FORMAT_RGB888, {0xff, 0xff00, 0xff0000, 0}},
        {GR_FORMAT_ARGB4444, {0xf, 0xf0, 0xf00, 0xf000}},
        {GR_FORMAT_ARGB1555, {0x1f, 0x3e0, 0x7c00, 0x8000}},
        {GR_FORMAT_RGB565, {0x1f, 0x7e0, 0xf800, 0}},
        {GR_FORMAT_AL88, {0, 0, 0xff, 0xff00}},
        {GR_FORMAT_AL44, {0, 0, 0xf, 0xf0}},
        {GR_FORMAT_AL8, {0, 0, 0xff, 0xff}},
        {GR_FORMAT_A8, {0, 0, 0, 0xff}},
        {GR_FORMAT_VU88, {0, 0xff00, 0xff, 0}},
        {GR_FORMAT_R32F, {0, 0, 0, 0}},
        {GR_FORMAT_P8, {0, 0, 0, 0}},
        {GR_FORMAT_DXT5, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ImgFmtChannelMasks masks;
        ImgFmtGetChannelMasks(&masks, c.format);
        EXPECT_EQ(masks.blue, c.masks.blue) << c.format;
        EXPECT_EQ(masks.green, c.masks.green) << c.format;
        EXPECT_EQ(masks.red, c.masks.red) << c.format;
        EXPECT_EQ(masks.alpha, c.masks.alpha) << c.format;
    }
}

// The second argument changes which formats can match: the 565 masks find RGB565 with false, but
// with true they give GR_FORMATS, the answer for no match.
TEST(ImgFmt, FromMasks) {
    EXPECT_EQ(ImgFmtFromMasks({0x1f, 0x7e0, 0xf800, 0}, false), (u32)GR_FORMAT_RGB565);
    EXPECT_EQ(ImgFmtFromMasks({0x1f, 0x7e0, 0xf800, 0}, true), (u32)GR_FORMATS);
    EXPECT_EQ(ImgFmtFromMasks({0, 0, 0xff, 0xff}, true), (u32)GR_FORMAT_AL8);
    // RGB888 has these same masks, as the table above shows, yet the search must answer XRGB8888.
    EXPECT_EQ(ImgFmtFromMasks({0xff, 0xff00, 0xff0000, 0}, false), (u32)GR_FORMAT_XRGB8888);
    EXPECT_EQ(ImgFmtFromMasks({0, 0, 0, 0xff}, false), (u32)GR_FORMAT_A8);
    EXPECT_EQ(ImgFmtFromMasks({0, 0, 0xff, 0}, true), (u32)GR_FORMAT_L8);
}

// Each case reads destination, source, value, expected. Channels the source lacks are filled in:
// A8 becomes white, and a format without alpha becomes opaque. Going to one alpha bit, 0x7f gives
// 0 and 0x80 gives 1. Widening 4 bits repeats the digit, so 0x1234 becomes 0x11223344.
TEST(ImgFmt, ConvertPixel) {
    struct Case {
        u32 dest, source, value, expected;
    } cases[] = {
        {GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x80123456, 128},
        {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 128, 0x80ffffff},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xff102030, 32},
        {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 32, 0xff202020},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 64, 0x40404040},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7fffffff, 0x7fff},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456, 0xff123456},
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x80123456, 0x00123456},
        // Grey 128 in RGB 565 is red 16, green 32, blue 16; back it reads 132, 130, 132.
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xff808080, (16u << 11) | (32u << 5) | 16u},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, (16u << 11) | (32u << 5) | 16u, 0xff848284},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xffffffff, 0xffff},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0x1234, 0x11223344},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80306090, 0x8060}, // (0x30 + 0x60 + 0x90) / 3 = 0x60
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0x5a, 0x55aaaaaa},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ImgFmtConvertPixel(c.dest, c.source, c.value), c.expected)
            << std::hex << c.dest << " <- " << c.source << " " << c.value;
    }
    // Both formats must be packed colour or packed luminance; each call breaks the rule on one
    // side, and the assertion text tells which.
    TestExpectAssertion([] { ImgFmtConvertPixel(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0); },
                    "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    TestExpectAssertion([] { ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0); },
                    "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
}

TEST(ImgPrec, SampleValuesAndEnds) {
    // Going from 5 to 8 bits repeats the top bits below the value: 4 gives 32 + 1 = 33, and 30
    // gives 240 + 7 = 247.
    const u32 up85[] = {0, 8, 16, 24, 33, 41};
    for (u32 a = 0; a < 6; ++a) EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + a], up85[a]);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 30], 247u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 31], 255u);
    // The expected values going down to 5 bits agree with (a + 4) / 8 capped at 31: 3 gives 0, 4
    // and 11 give 1, and 255 would reach 32 without the cap.
    for (u32 a = 0; a <= 3; ++a) EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + a], 0u);
    for (u32 a = 4; a <= 11; ++a) EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + a], 1u);
    for (u32 a = 251; a <= 255; ++a) EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + a], 31u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + 128], 32u);
    struct Widening {
        u32 first, sourceMax, destMax;
    } widenings[] = {
        {IMG_PREC_UP_5_4, 15, 31}, {IMG_PREC_UP_6_4, 15, 63},  {IMG_PREC_UP_8_4, 15, 255},
        {IMG_PREC_UP_6_5, 31, 63}, {IMG_PREC_UP_8_5, 31, 255}, {IMG_PREC_UP_8_6, 63, 255},
    };
    // Zero must stay zero and the largest value must become the largest, or black and full white
    // would shift when widened.
    for (const Widening &w : widenings) {
        EXPECT_EQ(g_imgPrecTable[w.first], 0u);
        EXPECT_EQ(g_imgPrecTable[w.first + w.sourceMax], w.destMax) << w.first;
    }
}

TEST(ImgPrec, CheckNamesTheBrokenSubTable) {
    // The real table has to pass first, so that the failure below can only come from the changed
    // entry.
    ImgPrecTableCheck(g_imgPrecTable);
    // The table is shared by the other tests, so the damage is done to a copy.
    std::vector<u32> broken(g_imgPrecTable, g_imgPrecTable + IMG_PREC_ENTRIES);
    broken[IMG_PREC_DN_5_6 + 7] += 1;
    TestExpectAssertion([&] { ImgPrecTableCheck(broken.data()); }, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)");
}

// The registry gives back the registered address, so the tests compare pointers and not contents.
struct TestConverter {
    int id;
};

// The registry is built on first use and outlives the registrations, which are local to the test.
CImgRegistry &TestRegistry() {
    static CImgRegistry registry;
    return registry;
}

TEST(ImgRegistry, FindsByEveryKeyField) {
    TestConverter a{1}, b{2}, c{3};
    // The converters are declared before their registrations and so are destroyed after them; no
    // entry is left pointing at a dead object.
    CImgRegistration ra(TestRegistry(), &a, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0);
    CImgRegistration rb(TestRegistry(), &b, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 1);
    CImgRegistration rc(TestRegistry(), &c, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0);
    // The keys differ from one another in as little as one field: kb changes only the last, kc
    // swaps the first two, and kd joins parts of both and must not be found.
    const u32 ka[3] = {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0},
              kb[3] = {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 1},
              kc[3] = {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0},
              kd[3] = {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 1};
    EXPECT_EQ(TestRegistry().Find(ka), &a);
    EXPECT_EQ(TestRegistry().Find(kb), &b);
    EXPECT_EQ(TestRegistry().Find(kc), &c);
    EXPECT_EQ(TestRegistry().Find(kd), nullptr);
    EXPECT_EQ(TestRegistry().GetSlotCount(), 8u);

    // Many registrations grow the table; lookups still compare every field.
    std::vector<TestConverter> many(200);
    std::vector<CImgRegistration *> registrations;
    // The last field is 7, so none of these 200 keys can equal the earlier ones, which end in 0 or
    // 1. Each registration is allocated separately and keeps its address while the vector grows.
    for (u32 i = 0; i < many.size(); ++i) {
        registrations.push_back(new CImgRegistration(TestRegistry(), &many[i], i, 100 + i, 7));
    }
    EXPECT_GT(TestRegistry().GetSlotCount(), 8u);
    for (u32 i = 0; i < many.size(); ++i) {
        const u32 key[3] = {i, 100 + i, 7};
        EXPECT_EQ(TestRegistry().Find(key), &many[i]);
    }
    // After the extra registrations are gone, the first entry must still be found in the grown
    // table.
    for (CImgRegistration *r : registrations) delete r;
    EXPECT_EQ(TestRegistry().Find(ka), &a);
}

} // namespace

} // namespace imgfmt_test

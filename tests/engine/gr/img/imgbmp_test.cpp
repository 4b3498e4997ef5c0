// BMP and TGA files: hand-made files of the documented layouts, the probes' refusals, the run-length
// coders and write-read round trips.
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgpal.h"
#include "tests/engine/gr/img/imgdxttestutil.h"
#include "tests/engine/gr/img/imgfiletestutil.h"

#include <gtest/gtest.h>

namespace imgbmp_test {

namespace {

// ---- BMP

struct Bmp {
    // The defaults describe an uncompressed 24-bit image of 2 x 2 pixels with a 40-byte info
    // header, so a test sets just the fields it is about. Rows of 6 bytes are padded to 8 in the
    // file, which makes 16 bytes of pixels.
    u32 bitCount = 24, width = 2, height = 2, compression = 0, infoSize = 40, colorsUsed = 0;
    std::vector<u32> masks; // red, green, blue (and alpha) after a 40-byte header
    u32 paletteEntries = 0;
    TestBytes pixels; // from the pixel data offset
};

// Builds the file in layout order: 14-byte file header, info header, masks, palette, pixels.
// Header fields are filled in last because the total size and the data offset are known only then.
TestBytes MakeBmp(const Bmp &b) {
    TestBytes file(14 + b.infoSize, 0);
    // After a 40-byte header the masks take extra room; a longer header has them inside itself,
    // from the same offset 54, so they must not be counted twice.
    u32 maskBytes = b.infoSize == 40 ? (u32)b.masks.size() * 4 : 0;
    // This write at the end of the buffer needs a TestPut32 that grows the vector.
    for (size_t i = 0; i < b.masks.size(); ++i) TestPut32(file, 54 + 4 * i, b.masks[i]);
    // With a 40-byte header, three masks and no palette this gives 14 + 40 + 12 = 66; with four
    // palette entries and no masks it gives 14 + 40 + 16 = 70.
    u32 dataOffset = 14 + b.infoSize + maskBytes + 4 * b.paletteEntries;
    file.resize(dataOffset, 0);
    // Each channel gets a different multiple of the index, so swapped channels show up: entry 2 is
    // blue 2, green 4, red 6. The fourth byte stays 0, and the reader is still expected to return
    // alpha 255.
    for (u32 i = 0; i < b.paletteEntries; ++i) {
        file[14 + b.infoSize + maskBytes + 4 * i] = (u8)i;           // blue
        file[14 + b.infoSize + maskBytes + 4 * i + 1] = (u8)(2 * i); // green
        file[14 + b.infoSize + maskBytes + 4 * i + 2] = (u8)(3 * i); // red
    }
    file.insert(file.end(), b.pixels.begin(), b.pixels.end());
    file[0] = 'B';
    file[1] = 'M';
    // Has to follow the insertion of the pixels: the probe refuses a file whose stated size is off
    // by even one byte.
    TestPut32(file, 2, (u32)file.size());
    TestPut32(file, 10, dataOffset);
    TestPut32(file, 14, b.infoSize);
    TestPut32(file, 18, b.width);
    TestPut32(file, 22, b.height);
    TestPut16(file, 26, 1);
    TestPut16(file, 28, b.bitCount);
    // These fields can lie beyond the end of a shorter info header, where writing them would
    // overwrite the palette or the pixels.
    if (b.infoSize >= 40) {
        TestPut32(file, 30, b.compression);
        TestPut32(file, 34, (u32)b.pixels.size());
        TestPut32(file, 46, b.colorsUsed);
    }
    return file;
}

// Joins the BMP probe and reader, so that a test sees a refusal as ok being false and otherwise
// finds the result in format, Bits() and palette.
void DecodeBmp(TestDecoded *out, const TestBytes &file) {
    TestDecode(out, file, ImgBmpProbe, ImgBmpRead);
}

TEST(ImgBmp, ThirtyTwoBitsWithoutBitFieldsReadAsRgb888) {
    Bmp b;
    b.bitCount = 32;
    // Bottom row first: (1, 2, 3, 4) (5, 6, 7, 8) then the top row.
    b.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    TestDecoded d;
    DecodeBmp(&d, MakeBmp(b));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_RGB888);
    // The rows are swapped to top first and the fourth byte of each pixel (14, 18, 4 and 8) is
    // dropped, which leaves 12 of the 16 bytes.
    const u8 expected[] = {11, 12, 13, 15, 16, 17, 1, 2, 3, 5, 6, 7};
    EXPECT_EQ(memcmp(d.Bits(), expected, sizeof(expected)), 0);
}

TEST(ImgBmp, SixteenBitsAreRgb555OrByTheirBitFields) {
    Bmp b;
    b.bitCount = 16;
    // Two pixels make a 4-byte row, so no padding is needed. The little-endian values are 0x1234
    // and 0x5678 at the bottom, 0x9ABC and 0xDEF0 at the top.
    b.pixels = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
    TestDecoded plain;
    DecodeBmp(&plain, MakeBmp(b));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.format, (u32)GR_FORMAT_RGB555);
    EXPECT_EQ(TestGet16(plain.Bits()), 0x9ABCu); // top row first in memory
    // Compression 3 says that masks follow the header. The pixel bytes stay the same, so the masks
    // alone turn the result from RGB 555 into RGB 565.
    b.compression = 3;
    b.masks = {0xF800, 0x7E0, 0x1F};
    TestDecoded fields;
    DecodeBmp(&fields, MakeBmp(b));
    ASSERT_TRUE(fields.ok);
    EXPECT_EQ(fields.format, (u32)GR_FORMAT_RGB565);
    // The blue mask has lost its lowest bit and matches no supported layout; the probe has to
    // refuse it instead of taking the nearest format.
    b.masks = {0xF800, 0x7E0, 0x1E};
    TestDecoded none;
    DecodeBmp(&none, MakeBmp(b));
    EXPECT_FALSE(none.ok);
}

TEST(ImgBmp, ProbeRefusals) {
    Bmp b;
    b.pixels.assign(16, 7);
    TestBytes good = MakeBmp(b);
    TestDecoded d;
    // The unchanged file must pass first; otherwise the refusals below could have a cause other
    // than the one field that each case overwrites.
    DecodeBmp(&d, good);
    EXPECT_TRUE(d.ok);
    struct Case {
        const char *name;
        size_t at;
        u32 value;
    } const cases[] = {
        {"file size off by one", 2, (u32)good.size() + 1},
        {"reserved", 6, 1},
        {"planes", 26, 2},
        {"bit count", 28, 4},
        {"negative height", 22, (u32)-2},
        {"zero width", 18, 0},
        {"rows beyond the data", 22, 3},
        {"run-length at 24 bits", 30, 1},
        {"data offset inside the header", 10, 40},
    };
    for (const Case &c : cases) {
        TestBytes file = good;
        // Planes and bit count are neighbouring 16-bit fields. A 32-bit write at 26 would also
        // clear the bit count at 28, and the file could then be refused for the wrong reason.
        if (c.at == 26 || c.at == 28) {
            TestPut16(file, c.at, c.value);
        } else {
            TestPut32(file, c.at, c.value);
        }
        // Three rows of 8 bytes need 24 bytes and the file has 16. The size field is cleared so
        // that its old value of 16 cannot be what causes the refusal.
        if (c.at == 22 && c.value == 3) TestPut32(file, 34, 0); // image size 0: the rows are not there
        TestDecoded refused;
        DecodeBmp(&refused, file);
        EXPECT_FALSE(refused.ok) << c.name;
    }
}

TEST(ImgBmp, PalettesAndRunLengthLines) {
    // A 16 x 3 image: row 0 (bottom) ends early, row 1 has a delta of (3, 1) from its start.
    Bmp b;
    b.bitCount = 8;
    b.width = 16;
    b.height = 3;
    b.compression = 1;
    b.colorsUsed = 4;
    b.paletteEntries = 4;
    // Delta trace: after the end of line the position is x = 0 on row 1. Moving by (3, 1) skips
    // the 16 pixels of that row and 3 of the next, so the run of 5 lands on x = 3 and 4 of the top
    // row.
    b.pixels = {3, 9, 0, 0,  // three pixels of 9, then end of line (the rest 255)
                0, 2, 3, 1,  // delta (3, 1): 19 pixels skipped, written 0
                2, 5, 0, 1}; // two of 5 on the top row, then end of bitmap
    TestDecoded d;
    DecodeBmp(&d, MakeBmp(b));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_P8);
    // The coded rows run from the bottom up while the decoded image starts with the top row, so
    // the first coded row is the last one in memory.
    const u8 *top = d.Bits(), *middle = top + 16, *bottom = top + 32;
    for (u32 x = 0; x < 16; ++x) {
        EXPECT_EQ(bottom[x], x < 3 ? 9 : 255) << x;
        EXPECT_EQ(middle[x], 0) << x;
        // Three fills meet in this row: 0 for the pixels the delta skipped, 5 for the run, and 255
        // for what is left when the bitmap ends.
        EXPECT_EQ(top[x], x < 3 ? 0 : x < 5 ? 5 : 255) << x;
    }
    EXPECT_EQ(d.palette[2], 0xFF000000u | 6 << 16 | 4 << 8 | 2);
    EXPECT_EQ(d.palette[4], 0xFF000000u); // beyond the stored entries
}

TEST(ImgBmp, RunLengthDecoderNeverWritesOutsideTheImage) {
    // Runs and literals far past the width, a delta past the end, then a truncated stream.
    u8 image[4 + 4 * 2 + 4];
    // The 8 image bytes sit between two guards of 4 bytes. The fill value appears nowhere in the
    // stream, so a changed guard byte proves a write outside the image.
    memset(image, 0xAA, sizeof(image));
    // The stream reads as a run of 200 ones, a literal of five bytes with its padding byte, an end
    // of line, and a delta of (255, 255). It stops there, without an end-of-bitmap code.
    const u8 stream[] = {200, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 2, 255, 255};
    // The decoder is given the bottom row, which is 4 guard bytes plus one row of 4 into the
    // buffer, and moves towards lower addresses for the rows above.
    ImgBmpDecodeRle(image + 4 + 4, stream, stream + sizeof(stream), {4, 2});
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(image[i], 0xAA) << "guard " << i;
    for (u32 i = 12; i < sizeof(image); ++i) EXPECT_EQ(image[i], 0xAA) << "guard " << i;
    EXPECT_EQ(image[8], 1); // bottom row: the run of 200 cut to the width
    EXPECT_EQ(image[4], 0); // top row: the delta's skipped pixels
}

TEST(ImgBmp, RunLengthCoderRoundTrips) {
    // A width of 300 is more than the 255 pixels a run's count byte can hold, so the constant row
    // has to be split into several runs.
    ImgDims dims = {300, 5};
    TestRandom random(11);
    std::vector<u8> pixels(dims.cx * dims.cy);
    // The rows cover different cases: one constant value, noise that has hardly any runs, runs of
    // exactly three, and a mixture of short runs and single values.
    for (u32 y = 0; y < dims.cy; ++y)
        for (u32 x = 0; x < dims.cx; ++x)
            pixels[y * dims.cx + x] = (u8)(y == 0   ? 7
                                           : y == 1 ? random.Next()
                                           : y == 2 ? x / 3
                                                    : x / (x % 5 + 1));
    // The 0x55 fill keeps pixels that the decoder never reaches from passing as decoded zeros.
    std::vector<u8> coded(4 * pixels.size()), back(pixels.size(), 0x55);
    // Coder and decoder both take a pointer to the bottom row, the last one in memory, and work
    // upwards. Passing the start of the image would make them run off its front.
    u32 bytes =
        ImgBmpEncodeRle(coded.data(), coded.data() + coded.size(), &pixels[(dims.cy - 1) * dims.cx], dims);
    ASSERT_GT(bytes, 0u);
    EXPECT_EQ(coded[bytes - 2], 0);
    EXPECT_EQ(coded[bytes - 1], 1); // end of bitmap
    ImgBmpDecodeRle(&back[(dims.cy - 1) * dims.cx], coded.data(), coded.data() + bytes, dims);
    EXPECT_EQ(back, pixels);
}

TEST(ImgBmp, WritersAndTheirLayouts) {
    ImgDims dims = {3, 2};
    u32 palette[256];
    // The products carry from channel to channel, and for 255 the result is 0x010100FD, which even
    // reaches the alpha byte. The OR keeps each entry opaque, as the reader returns them.
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x010203;
    u8 pixels[3 * 2 * 4];
    for (u32 i = 0; i < sizeof(pixels); ++i) pixels[i] = (u8)(i * 7 + 1);
    void *levels[1] = {pixels};
    struct Case {
        u32 format;
        bool rle;
        u32 dataOffset, compression;
    } const cases[] = {
        {GR_FORMAT_RGB888, false, 56, 0},
        {GR_FORMAT_RGB555, false, 56, 0},
        {GR_FORMAT_XRGB8888, false, 68, 3},
        {GR_FORMAT_RGB565, false, 68, 3},
        {GR_FORMAT_P8, false, 1080, 0},
        {GR_FORMAT_P8, true, 1080, 0}, // six different pixels: the coded form is not shorter
    };
    // The expected offsets are rounded up to a multiple of 4: 54 becomes 56, 54 + 12 bytes of
    // masks becomes 68, and 54 + 1024 bytes of palette becomes 1080.
    for (const Case &c : cases) {
        TArray<u8> out;
        // Both writers take the same arguments. The run-length one may fall back to plain rows,
        // and the table expects compression 0 from it for this tiny image.
        ASSERT_TRUE((c.rle ? ImgBmpWriteRle : ImgBmpWrite)(levels, palette, c.format, dims, 1, &out))
            << c.format;
        TestBytes file(out.Ptr(), out.Ptr() + out.Count());
        EXPECT_EQ(TestGet32(&file[10]), c.dataOffset) << c.format;
        EXPECT_EQ(TestGet32(&file[30]), c.compression) << c.format;
        if (c.format == GR_FORMAT_RGB888) {
            // The two bytes between the headers and the pixel data at 56 are padding and must be
            // written as zero.
            EXPECT_EQ(TestGet16(&file[54]), 0u);
        }
        TestDecoded d;
        DecodeBmp(&d, file);
        ASSERT_TRUE(d.ok) << c.format;
        EXPECT_EQ(d.format, c.format);
        // The image in memory has no row padding: RGB 888 compares 2 x 9 = 18 bytes although the
        // file stores 12 bytes a row. For XRGB 8888 the unused fourth byte has to survive as well.
        EXPECT_EQ(memcmp(d.Bits(), pixels, (size_t)ImgFmtCalcLevelSize(c.format, dims, 0)), 0) << c.format;
        if (c.format == GR_FORMAT_P8) {
            EXPECT_EQ(memcmp(d.palette, palette, sizeof(palette)), 0);
        }
    }
    TArray<u8> out;
    // The writer must refuse ARGB 8888, and on the next line also a supported format with more
    // than one level.
    EXPECT_FALSE(ImgBmpWrite(levels, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out));
    EXPECT_FALSE(ImgBmpWrite(levels, nullptr, GR_FORMAT_RGB888, dims, 2, &out));

    // A P 8 image of long runs is written run-length coded right after the palette.
    u8 flat[64 * 4];
    memset(flat, 9, sizeof(flat));
    void *flatLevels[1] = {flat};
    ASSERT_TRUE(ImgBmpWriteRle(flatLevels, palette, GR_FORMAT_P8, {64, 4}, 1, &out));
    TestBytes file(out.Ptr(), out.Ptr() + out.Count());
    // 54 + 1024 = 1078: the coded data follows the palette without the two padding bytes that the
    // plain form has.
    EXPECT_EQ(TestGet32(&file[10]), 1078u);
    EXPECT_EQ(TestGet32(&file[30]), 1u);
    TestDecoded d;
    DecodeBmp(&d, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(memcmp(d.Bits(), flat, sizeof(flat)), 0);
}

// ---- TGA

struct Tga {
    // The defaults give an uncompressed true-colour image of 2 x 2 pixels at 24 bits, with no
    // colour map, no identification text and rows stored from the bottom up.
    u32 type = 2, depth = 24, width = 2, height = 2, descriptor = 0, mapType = 0, mapFirst = 0, mapLength = 0,
        mapBits = 0, idLength = 0;
    TestBytes map, pixels;
    // Null means that no footer is written. Otherwise it must point to at least 17 characters,
    // since MakeTga copies that many without looking for the end.
    const char *footer = nullptr;
    u32 extension = 0;
};

// Lays the file out as header, identification bytes, colour map, pixels and optional footer. The
// stated map and image sizes are not checked against the data, so tests can build files that
// contradict themselves.
TestBytes MakeTga(const Tga &t) {
    TestBytes file(18, 0);
    file[0] = (u8)t.idLength;
    file[1] = (u8)t.mapType;
    file[2] = (u8)t.type;
    TestPut16(file, 3, t.mapFirst);
    TestPut16(file, 5, t.mapLength);
    file[7] = (u8)t.mapBits;
    TestPut16(file, 12, t.width);
    TestPut16(file, 14, t.height);
    file[16] = (u8)t.depth;
    file[17] = (u8)t.descriptor;
    file.resize(18 + t.idLength, 'i');
    file.insert(file.end(), t.map.begin(), t.map.end());
    file.insert(file.end(), t.pixels.begin(), t.pixels.end());
    // The footer is 26 bytes long: the extension offset, a second offset of zero, 17 signature
    // characters and a closing zero byte. It has to be the very end of the file to count as a
    // footer.
    if (t.footer) {
        size_t at = file.size();
        TestPut32(file, at, t.extension);
        TestPut32(file, at + 4, 0);
        file.insert(file.end(), t.footer, t.footer + 17);
        file.push_back(0);
    }
    return file;
}

void DecodeTga(TestDecoded *out, const TestBytes &file) {
    TestDecode(out, file, ImgTgaProbe, ImgTgaRead);
}

TEST(ImgTga, RowOrderFollowsTheDescriptor) {
    Tga t;
    t.depth = 8;
    t.type = 3;
    t.pixels = {1, 2, 3, 4}; // file order: first row then second
    struct Case {
        u32 descriptor;
        u8 memory[4];
    } const cases[] = {
        {0x00, {3, 4, 1, 2}}, {0x20, {1, 2, 3, 4}}, {0x10, {4, 3, 2, 1}}, {0x30, {2, 1, 4, 3}}};
    // Bit 0x20 means the top row comes first and bit 0x10 means pixels run from right to left.
    // With 0x10 alone both orders are reversed, so the file's 1, 2, 3, 4 becomes 4, 3, 2, 1.
    for (const Case &c : cases) {
        t.descriptor = c.descriptor;
        TestDecoded d;
        DecodeTga(&d, MakeTga(t));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, (u32)GR_FORMAT_L8);
        EXPECT_EQ(memcmp(d.Bits(), c.memory, 4), 0) << c.descriptor;
    }
}

TEST(ImgTga, FormatsByDepthAndAlphaBits) {
    struct Case {
        u32 type, depth, alphaBits, format;
    } const cases[] = {
        {2, 16, 1, GR_FORMAT_ARGB1555}, {2, 16, 0, GR_FORMAT_RGB555},   {2, 15, 0, GR_FORMAT_RGB555},
        {2, 24, 0, GR_FORMAT_RGB888},   {2, 32, 8, GR_FORMAT_ARGB8888}, {3, 8, 8, GR_FORMAT_A8},
        {3, 8, 0, GR_FORMAT_L8},        {2, 24, 2, GR_FORMATS},         {2, 12, 0, GR_FORMATS},
        {4, 8, 0, GR_FORMATS},
    };
    for (const Case &c : cases) {
        Tga t;
        t.type = c.type;
        t.depth = c.depth;
        // The low four bits of the descriptor state the number of alpha bits. That is what
        // separates ARGB 1555 from RGB 555 and A 8 from L 8 at the same depth.
        t.descriptor = c.alphaBits;
        // Depths are rounded up to whole bytes, so 12 and 15 bits take 2 bytes a pixel. There is
        // enough data in each case, and a refusal is about the format.
        t.pixels.assign(4 * ((c.depth + 7) / 8), 0x5A);
        TestDecoded d;
        DecodeTga(&d, MakeTga(t));
        EXPECT_EQ(d.ok, c.format != GR_FORMATS) << c.depth << " " << c.alphaBits;
        if (d.ok) {
            EXPECT_EQ(d.format, c.format);
        }
    }
}

TEST(ImgTga, TrueColourAfterAColourMapAndColourMappedImages) {
    Tga t;
    t.mapType = 1;
    t.mapFirst = 2;
    t.mapLength = 2;
    t.mapBits = 24;
    t.map = {10, 20, 30, 40, 50, 60};
    t.idLength = 3;
    t.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TestDecoded d;
    // The map is not needed for a true-colour image but must still be skipped: the pixels start at
    // 18 + 3 + 6 = 27.
    DecodeTga(&d, MakeTga(t));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_RGB888);
    EXPECT_EQ(d.Bits()[0], 7); // top row is the file's second
    t.type = 1;
    t.depth = 8;
    // Indices count from mapFirst, so 2 and 3 name the two stored entries. Index 0 lies before
    // them and is expected to be opaque black.
    t.pixels = {2, 3, 0, 3};
    TestDecoded mapped;
    DecodeTga(&mapped, MakeTga(t));
    ASSERT_TRUE(mapped.ok);
    EXPECT_EQ(mapped.format, (u32)GR_FORMAT_P8);
    // The map bytes are in blue, green, red order: 10, 20, 30 becomes red 0x1E, green 0x14, blue
    // 0x0A.
    EXPECT_EQ(mapped.palette[2], 0xFF1E140Au);
    EXPECT_EQ(mapped.palette[3], 0xFF3C3228u);
    EXPECT_EQ(mapped.palette[0], 0xFF000000u);
    // 16-bit map entries: alpha from bit 15.
    u32 palette[256];
    // The entries are 0x801F, blue 31 with the alpha bit set, and 0x03E0, green 31 with it clear.
    // A 5-bit 31 must widen to the full 255.
    const u8 entries[] = {0x1F, 0x80, 0xE0, 0x03};
    ImgTgaReadColorMap(palette, entries, 0, 2, 16);
    EXPECT_EQ(palette[0], 0xFF0000FFu);
    EXPECT_EQ(palette[1], 0x0000FF00u);
}

TEST(ImgTga, LowerCaseFooterIsRecognised) {
    // A footer naming an extension area inside the pixels is refused, which shows it was recognised.
    Tga t;
    t.pixels.assign(12, 1);
    // The 12 pixel bytes occupy offsets 18 to 29, so 20 points into them.
    t.extension = 20;
    for (const char *signature : {"TRUEVISION-XFILE.", "truevision-xfile."}) {
        t.footer = signature;
        TestDecoded d;
        DecodeTga(&d, MakeTga(t));
        EXPECT_FALSE(d.ok) << signature;
    }
    // Only the last of the 17 characters differs. The signature no longer matches, the bad
    // extension offset is not looked at, and the file is accepted despite the extra bytes at its
    // end.
    t.footer = "TRUEVISION-XFILEX";
    TestDecoded other;
    DecodeTga(&other, MakeTga(t));
    EXPECT_TRUE(other.ok);
}

TEST(ImgTga, RepeatPacketsHoldAtMost128Pixels) {
    for (u32 count : {128u, 129u}) {
        std::vector<u8> pixels(count, 42);
        std::vector<u8> out(1024);
        u32 bytes = ImgTgaEncodeRle(out.data(), out.data() + out.size(), pixels.data(), 1, {count, 1});
        if (count == 128) {
            ASSERT_EQ(bytes, 2u);
            // The top bit marks a repeat packet and the low seven bits hold the count minus one:
            // 0x80 | 127 stands for 128 pixels.
            EXPECT_EQ(out[0], 0xFF);
        } else {
            ASSERT_EQ(bytes, 4u);
            EXPECT_EQ(out[0], 0xFF);
            EXPECT_EQ(out[2], 0x00); // a literal packet of one
            EXPECT_EQ(out[3], 42);
        }
    }
}

TEST(ImgTga, TruncatedRunLengthDataReadAsZero) {
    Tga t;
    t.type = 11;
    t.depth = 8;
    t.width = 4;
    t.height = 1;
    // Type 11 is the run-length form of grey images. The second packet promises two literals and
    // the data ends after one; the file is still accepted and the missing pixel becomes 0.
    t.pixels = {0x81, 7, 0x01, 9}; // two of 7, then a literal of two with one pixel missing
    TestDecoded d;
    DecodeTga(&d, MakeTga(t));
    ASSERT_TRUE(d.ok);
    const u8 expected[] = {7, 7, 9, 0};
    EXPECT_EQ(memcmp(d.Bits(), expected, 4), 0);
}

TEST(ImgTga, WritersRoundTrip) {
    ImgDims dims = {5, 3};
    TestRandom random(12);
    u8 pixels[5 * 3 * 4];
    // The first 24 bytes are equal and give the coder repeat packets; the random rest gives it
    // literals.
    for (u32 i = 0; i < sizeof(pixels); ++i) pixels[i] = (u8)(i < 24 ? 3 : random.Next());
    void *levels[1] = {pixels};
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x030507;
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                       GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8}) {
        for (bool alphaEntry : {false, true}) {
            if (alphaEntry && format != GR_FORMAT_P8) continue;
            // A single translucent entry is enough to require 32-bit map entries instead of 24-bit
            // ones. The opaque value is put back in the other passes.
            palette[7] = alphaEntry ? 0x80102030 : 0xFF000000 | 7 * 0x030507;
            // This changes the shared pixels for good, so ARGB 1555 has to come earlier in the
            // list, while its bit 15 is still random.
            if (format == GR_FORMAT_RGB555)
                for (u32 i = 1; i < sizeof(pixels); i += 2) pixels[i] &= 0x7F; // bit 15 is not stored
            TArray<u8> out;
            ASSERT_TRUE(ImgTgaWrite(levels, palette, format, dims, 1, &out)) << format;
            TestBytes file(out.Ptr(), out.Ptr() + out.Count());
            if (format == GR_FORMAT_P8) {
                EXPECT_EQ(file[7], alphaEntry ? 32 : 24);
                // Descriptor 8 states 8 alpha bits and leaves the row-order bits clear, so rows
                // are stored from the bottom up.
                EXPECT_EQ(file[17], 8);
            }
            TestDecoded d;
            DecodeTga(&d, file);
            ASSERT_TRUE(d.ok) << format;
            EXPECT_EQ(d.format, format);
            EXPECT_EQ(memcmp(d.Bits(), pixels, (size_t)ImgFmtCalcLevelSize(format, dims, 0)), 0) << format;
            if (format == GR_FORMAT_P8) {
                EXPECT_EQ(memcmp(d.palette, palette, sizeof(palette)), 0);
            }
        }
    }
    TArray<u8> out;
    EXPECT_FALSE(ImgTgaWrite(levels, nullptr, GR_FORMAT_RGB565, dims, 1, &out));
}

} // namespace

} // namespace imgbmp_test

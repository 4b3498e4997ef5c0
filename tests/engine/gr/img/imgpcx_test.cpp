// PCX, DCX, PSD, RAW and JPEG files: hand-made files of the documented layouts, refusals and round trips;
// the JPEG writer over the imaging-library stand-in, with its absence, failed start-up and missing encoder.
#include "engine/gr/img/imgfile.h"
#include "platform/gdiplus/pgptest.h"
#include "tests/engine/gr/img/imgdxttestutil.h"
#include "tests/engine/gr/img/imgfiletestutil.h"

#include <gtest/gtest.h>

namespace imgpcx_test {

namespace {

// ---- PCX and DCX

struct Pcx {
    u32 width = 4, height = 2, planes = 1, kind = 1, bytesPerLine = 0;
    TestBytes lines; // coded
    bool trailer = true;
};

// Lays out a 128-byte header, the coded lines as given and, if asked, a 769-byte palette trailer.
// Nothing is checked or coded here, so a test can pass lines and header fields that contradict
// each other.
TestBytes MakePcx(const Pcx &p) {
    TestBytes file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    TestPut16(file, 8, p.width - 1);
    TestPut16(file, 10, p.height - 1);
    file[65] = (u8)p.planes;
    TestPut16(file, 66, p.bytesPerLine ? p.bytesPerLine : p.width);
    TestPut16(file, 68, p.kind);
    file.insert(file.end(), p.lines.begin(), p.lines.end());
    if (p.trailer) {
        file.push_back(12);
        // Red, green and blue follow different rules, so a swapped channel or a shifted index
        // shows: entry 3 is red 3, green 252, blue 1.
        for (u32 i = 0; i < 256; ++i) {
            file.push_back((u8)i);
            file.push_back((u8)(255 - i));
            file.push_back((u8)(i / 2));
        }
    }
    return file;
}

void DecodePcx(TestDecoded *out, const TestBytes &file) {
    TestDecode(out, file, ImgPcxProbe, ImgPcxRead);
}

TEST(ImgPcx, EightBitFilesAndTheirRuns) {
    Pcx p;
    // Row 0: a run of 3 of 200 then 5; row 1: literal 1, 2, a run of 2 of 9.
    p.lines = {0xC3, 200, 5, 1, 2, 0xC2, 9};
    TestDecoded d;
    DecodePcx(&d, MakePcx(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_P8);
    // A byte with its top two bits set is a run whose count is in the low six: 0xC3 is 3 copies,
    // 0xC2 is 2, while 5, 1 and 2 stand for themselves. The result is two rows of four.
    const u8 expected[] = {200, 200, 200, 5, 1, 2, 9, 9};
    EXPECT_EQ(memcmp(d.Bits(), expected, 8), 0);
    EXPECT_EQ(d.palette[3], 0xFF03FC01u);
    p.kind = 2;
    p.trailer = false;
    TestDecoded grey;
    DecodePcx(&grey, MakePcx(p));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.format, (u32)GR_FORMAT_L8);
}

TEST(ImgPcx, ThreePlanesReadAsRgb888WhateverThePaletteKind) {
    Pcx p;
    p.width = 2;
    p.height = 1;
    p.planes = 3;
    p.kind = 2;
    p.trailer = false;
    p.lines = {10, 11, 20, 21, 30, 31}; // red, green, blue plane lines
    TestDecoded d;
    DecodePcx(&d, MakePcx(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_RGB888);
    // A line stores its planes one after another, while RGB888 lies as blue, green, red in memory:
    // pixel 0 gathers 10, 20 and 30 and comes out as 30, 20, 10.
    const u8 expected[] = {30, 20, 10, 31, 21, 11};
    EXPECT_EQ(memcmp(d.Bits(), expected, 6), 0);
}

TEST(ImgPcx, Refusals) {
    Pcx p;
    p.lines = {1, 2, 3, 4, 5, 6, 7, 8};
    p.bytesPerLine = 6; // padded lines
    TestDecoded padded;
    DecodePcx(&padded, MakePcx(p));
    EXPECT_FALSE(padded.ok);
    // Back to unpadded lines, which the eight literals fill exactly at 4 x 2; the absent trailer
    // is then the only thing wrong.
    p.bytesPerLine = 0;
    p.trailer = false; // P 8 without its trailer
    TestDecoded noTrailer;
    DecodePcx(&noTrailer, MakePcx(p));
    EXPECT_FALSE(noTrailer.ok);
    TestBytes file = MakePcx(Pcx{});
    file[64] = 1; // reserved
    TestDecoded reserved;
    DecodePcx(&reserved, file);
    EXPECT_FALSE(reserved.ok);
}

TEST(ImgPcx, WritersRoundTripAndGreyTrailer) {
    ImgDims dims = {70, 3};
    TestRandom random(13);
    std::vector<u8> pixels(70 * 3 * 3);
    // The first 80 bytes are equal, so in the one-byte formats row 0 is 70 times 250. A run count
    // has six bits and ends at 63, so one run can't cover the row. 250 also has both run bits set,
    // so it can't be written as a plain literal.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (u8)(i < 80 ? 250 : random.Next());
    void *levels[1] = {pixels.data()};
    u32 palette[256];
    // The product outgrows 24 bits for entries 254 and 255, but the carry lands in the alpha byte,
    // which is already 0xFF, so the whole palette stays opaque.
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x010305;
    for (u32 format : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        TArray<u8> out;
        ASSERT_TRUE(ImgPcxWrite(levels, palette, format, dims, 1, &out));
        TestBytes file(out.Ptr(), out.Ptr() + out.Count());
        TestDecoded d;
        DecodePcx(&d, file);
        ASSERT_TRUE(d.ok) << format;
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(memcmp(d.Bits(), pixels.data(), (size_t)ImgFmtCalcLevelSize(format, dims, 0)), 0) << format;
        if (format == GR_FORMAT_L8) {
            EXPECT_EQ(TestGet16(&file[68]), 2u);
            // The trailer is the last 1 + 3 * 256 = 769 bytes: the marker 12, then triples. Entry
            // 77 starts at 1 + 3 * 77 = 232 and holds 77, as a grey ramp does.
            const u8 *trailer = &file[file.size() - 769];
            EXPECT_EQ(trailer[0], 12);
            EXPECT_EQ(trailer[1 + 3 * 77], 77);
            EXPECT_EQ(file[16], 240); // the 16-colour field holds trailer entries 240 to 255
        }
        if (format == GR_FORMAT_P8) {
            EXPECT_EQ(memcmp(d.palette, palette, sizeof(palette)), 0);
        }
    }
    TArray<u8> out;
    EXPECT_FALSE(ImgPcxWrite(levels, palette, GR_FORMAT_ARGB8888, dims, 1, &out));
}

TEST(ImgDcx, PagesHalveAndMustMatch) {
    ImgDims dims = {64, 32};
    std::vector<std::vector<u8>> levelPixels;
    std::vector<void *> levels;
    for (u32 i = 0; i < 4; ++i) levelPixels.emplace_back((64 >> i) * (32 >> i), (u8)(i * 40 + 3));
    for (auto &level : levelPixels) levels.push_back(level.data());
    TArray<u8> out;
    ASSERT_TRUE(ImgDcxWrite(levels.data(), nullptr, GR_FORMAT_L8, dims, 4, &out));
    TestBytes file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(TestGet32(&file[0]), 0x3ADE68B1u);
    EXPECT_EQ(TestGet32(&file[20]), 0u); // the closing 0
    TestDecoded d;
    TestDecode(&d, file, ImgDcxProbe, ImgDcxRead);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.levels, 4u);
    EXPECT_EQ(d.dims.cx, 64u);
    for (u32 i = 0; i < 4; ++i) {
        u32 page = TestGet32(&file[4 + 4 * i]);
        // Each page is a whole PCX file at its table offset, and its header holds the size less
        // one: 63 and 31 for page 0.
        EXPECT_EQ(TestGet16(&file[page + 8]) + 1, 64u >> i);
        EXPECT_EQ(TestGet16(&file[page + 10]) + 1, 32u >> i);
        EXPECT_EQ(d.Bits(i)[0], (u8)(i * 40 + 3));
    }
    // Page 1 made 32 x 32: refused.
    TArray<u8> square;
    std::vector<u8> big(32 * 32, 1);
    void *wrong[4] = {levels[0], big.data(), levels[2], levels[3]};
    ASSERT_TRUE(ImgPcxWrite(&wrong[1], nullptr, GR_FORMAT_L8, {32, 32}, 1, &square));
    // Splices the file: all bytes before old page 1, the new page, then all from old page 2 on.
    // That leaves the wrong height as the only cause of refusal.
    TestBytes bad(file.begin(), file.begin() + TestGet32(&file[8]));
    // New start of page 2 less its old start. Pages 2 and 3 move together, so one shift serves
    // both entries; entry 1 keeps its offset because nothing before it changed. The unsigned sum
    // would also work for a smaller page, by wrapping around.
    u32 shift = (u32)bad.size() + square.Count() - TestGet32(&file[12]);
    bad.insert(bad.end(), square.Ptr(), square.Ptr() + square.Count());
    bad.insert(bad.end(), file.begin() + TestGet32(&file[12]), file.end());
    TestPut32(bad, 12, TestGet32(&file[12]) + shift);
    TestPut32(bad, 16, TestGet32(&file[16]) + shift);
    TestDecoded refused;
    TestDecode(&refused, bad, ImgDcxProbe, ImgDcxRead);
    EXPECT_FALSE(refused.ok);
}

TEST(ImgDcx, AFullTableHasNoClosingZeroAndPagesBeyondTheChainAreCut) {
    u8 pixel = 77;
    std::vector<void *> levels(IMG_DCX_MAX_PAGES, &pixel);
    TArray<u8> out(65536); // the growth step the graphics core gives its encoders
    ASSERT_TRUE(ImgDcxWrite(levels.data(), nullptr, GR_FORMAT_L8, {1, 1}, IMG_DCX_MAX_PAGES, &out));
    TestBytes file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(TestGet32(&file[4]), 4u + 4 * IMG_DCX_MAX_PAGES);
    TestDecoded d;
    TestDecode(&d, file, ImgDcxProbe, ImgDcxRead);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.levels, 1u);
    EXPECT_EQ(d.Bits()[0], 77);
    // The list holds one pointer fewer than the count given here, so the count has to be refused
    // before the list is read to its end.
    EXPECT_FALSE(ImgDcxWrite(levels.data(), nullptr, GR_FORMAT_L8, {1, 1}, IMG_DCX_MAX_PAGES + 1, &out));
}

// ---- PSD

struct Psd {
    u32 channels = 3, mode = 3, width = 2, height = 1, compression = 0, colorModeLength = 0;
    TestBytes data; // after the compression field
};

TestBytes MakePsd(const Psd &p) {
    TestBytes file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    auto be16 = [&](u32 v) {
        file.push_back((u8)(v >> 8));
        file.push_back((u8)v);
    };
    auto be32 = [&](u32 v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    };
    be16(p.channels);
    be32(p.height);
    be32(p.width);
    be16(8);
    be16(p.mode);
    be32(p.colorModeLength);
    // The table is three planes of 256 bytes, and plane n holds i + n, which tells the planes
    // apart: index 1 reads 1, 2 and 3.
    for (u32 i = 0; i < p.colorModeLength; ++i) file.push_back((u8)(i % 256 + i / 256));
    be32(2); // resources: two bytes
    file.push_back(0xEE);
    file.push_back(0xEE);
    be32(0);
    be16(p.compression);
    file.insert(file.end(), p.data.begin(), p.data.end());
    return file;
}

void DecodePsd(TestDecoded *out, const TestBytes &file) {
    TestDecode(out, file, ImgPsdProbe, ImgPsdRead);
}

TEST(ImgPsd, ChannelsAndModes) {
    Psd p;
    p.channels = 5;
    p.data = {1, 2, 11, 12, 21, 22, 31, 32, 41, 42}; // red, green, blue, alpha, a fifth channel
    TestDecoded d;
    DecodePsd(&d, MakePsd(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, (u32)GR_FORMAT_ARGB8888);
    // Channels are stored plane after plane, and ARGB8888 lies as blue, green, red, alpha: pixel 0
    // gathers 1, 11, 21 and 31. The fifth plane is dropped.
    const u8 argb[] = {21, 11, 1, 31, 22, 12, 2, 32};
    EXPECT_EQ(memcmp(d.Bits(), argb, 8), 0);
    p.channels = 3;
    p.mode = 1; // grey with three channels: channel 0
    TestDecoded grey;
    DecodePsd(&grey, MakePsd(p));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.format, (u32)GR_FORMAT_L8);
    EXPECT_EQ(grey.Bits()[0], 1);
    EXPECT_EQ(grey.Bits()[1], 2);
    p.mode = 2; // indexed needs one channel
    TestDecoded indexed;
    DecodePsd(&indexed, MakePsd(p));
    EXPECT_FALSE(indexed.ok);
    p.channels = 1;
    p.colorModeLength = 0x300;
    TestDecoded mapped;
    DecodePsd(&mapped, MakePsd(p));
    ASSERT_TRUE(mapped.ok);
    EXPECT_EQ(mapped.format, (u32)GR_FORMAT_P8);
    EXPECT_EQ(mapped.palette[1], 0xFF010203u); // the planes' bytes 1, 257 and 513 of the table
    p.colorModeLength = 0x2FF;
    TestDecoded shortTable;
    DecodePsd(&shortTable, MakePsd(p));
    EXPECT_FALSE(shortTable.ok);
}

TEST(ImgPsd, RunLengthRowsMustEndAtTheirCount) {
    Psd p;
    p.channels = 1;
    p.mode = 1;
    p.width = 4;
    p.height = 1;
    p.compression = 1;
    // A control byte from 0 to 127 announces that many plus one literals. Read as a negative
    // number n, it repeats the next byte 1 - n times: 0xFD is -3, so 4 copies. A row passes only
    // if its pixels reach the width just as its coded bytes run out.
    struct Case {
        TestBytes row;
        bool accepted;
    } const cases[] = {
        {{0xFD, 9}, true},             // 4 of 9
        {{0x01, 1, 2, 0xFF, 3}, true}, // literal 1, 2, then 2 of 3
        {{0xFE, 9}, false},            // 3 pixels: short of the width
        {{0xFD, 9, 0}, false},         // bytes left after the row
        {{0x03, 1, 2}, false},         // literal past the count
    };
    for (const Case &c : cases) {
        // Run-length data opens with a two-byte big-endian byte count per row; one channel and one
        // row need a single count, whose high byte is 0.
        p.data = {0, (u8)c.row.size()};
        p.data.insert(p.data.end(), c.row.begin(), c.row.end());
        TestDecoded d;
        DecodePsd(&d, MakePsd(p));
        EXPECT_EQ(d.ok, c.accepted) << c.row.size();
        if (d.ok) {
            EXPECT_EQ(d.Bits()[3], c.row.size() == 2 ? 9 : 3);
        }
    }
    p.compression = 2;
    TestDecoded other;
    DecodePsd(&other, MakePsd(p));
    EXPECT_FALSE(other.ok);
}

TEST(ImgPsd, WritersRoundTrip) {
    ImgDims dims = {3, 2};
    u8 pixels[24];
    for (u32 i = 0; i < 24; ++i) pixels[i] = (u8)(i * 11);
    void *levels[1] = {pixels};
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x010101;
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        TArray<u8> out;
        ASSERT_TRUE(ImgPsdWrite(levels, palette, format, dims, 1, &out));
        TestBytes file(out.Ptr(), out.Ptr() + out.Count());
        if (format == GR_FORMAT_P8) {
            EXPECT_EQ(file[13], 1);
            EXPECT_EQ(file[25], 2);
            // Header 26, table length 4, table 0x300, two empty sections of 4 each, compression
            // field 2 and six pixels, 814 in all: the pixels are stored without run-length coding.
            EXPECT_EQ(file.size(), 26u + 4 + 0x300 + 8 + 2 + 6);
        }
        TestDecoded d;
        DecodePsd(&d, file);
        ASSERT_TRUE(d.ok) << format;
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(memcmp(d.Bits(), pixels, (size_t)ImgFmtCalcLevelSize(format, dims, 0)), 0) << format;
    }
}

// ---- RAW and JPEG

TEST(ImgRaw, LevelBytesAsTheyLie) {
    u8 pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    void *levels[1] = {pixels};
    TArray<u8> out;
    ASSERT_TRUE(ImgRawWrite(levels, nullptr, GR_FORMAT_RGB565, {2, 2}, 1, &out));
    ASSERT_EQ(out.Count(), 8u);
    EXPECT_EQ(memcmp(out.Ptr(), pixels, 8), 0);
    EXPECT_FALSE(ImgRawWrite(levels, nullptr, GR_FORMAT_P8, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgRawWrite(levels, nullptr, GR_FORMAT_L8, {2, 2}, 2, &out));
}

bool JpegPresent() {
    return PgTestEncoderBuilt();
}

TEST(ImgJpeg, RefusesOtherFormatsLevelsAndEmptyImages) {
    u32 pixels[4] = {};
    void *levels[1] = {pixels};
    TArray<u8> out;
    EXPECT_FALSE(ImgJpegWrite(levels, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 2, &out));
    EXPECT_FALSE(ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {0, 2}, 1, &out));
    EXPECT_FALSE(ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {2, 0}, 1, &out));
}

TEST(ImgJpeg, WritesAJpegFileAtQuality95) {
    if (!JpegPresent()) GTEST_SKIP() << "built without libjpeg (libjpeg62-turbo-dev): the encoder is absent";
    std::vector<u32> pixels(16 * 8);
    // Red is i * 16 modulo 256, a ramp from 0 to 240 along each row of 16. From row 1 on the
    // product's upper bits fall into the alpha byte, which is already 0xFF.
    for (u32 i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000 | (i * 16) << 16 | 0x4080;
    void *levels[1] = {pixels.data()};
    TArray<u8> out;
    ASSERT_TRUE(ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {16, 8}, 1, &out));
    ASSERT_GT(out.Count(), 4u);
    // A JPEG file starts with the marker FF D8 and ends with FF D9, so checking both ends shows
    // that the stream was finished.
    EXPECT_EQ(out.Ptr()[0], 0xFF);
    EXPECT_EQ(out.Ptr()[1], 0xD8);
    EXPECT_EQ(out.Ptr()[out.Count() - 2], 0xFF);
    EXPECT_EQ(out.Ptr()[out.Count() - 1], 0xD9);
    // The library is loaded and started once per process.
    u32 startups = PgTestStartupCount();
    TArray<u8> again;
    ASSERT_TRUE(ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {16, 8}, 1, &again));
    EXPECT_EQ(PgTestStartupCount(), startups);
    EXPECT_EQ(PgTestLoadCount(), 1u);
}

// The library is loaded once per process: these run only where no earlier test loaded it (ctest runs
// every test in a process of its own).
class ImgJpegScripted : public testing::Test {
protected:
    void SetUp() override {
        // A load, successful or not, is remembered for the life of the process, so a later script
        // could not take effect. Skipping in SetUp keeps the test body from running.
        if (PgTestLoadCount()) GTEST_SKIP() << "the library was loaded earlier in this process";
        PgTestReset();
    }
    void TearDown() override { PgTestReset(); }
    // Makes a request that passes the writer's own checks (one XRGB8888 level, not empty), so a
    // false answer comes from the scripted library.
    bool Write() {
        u32 pixels[4] = {};
        void *levels[1] = {pixels};
        TArray<u8> out;
        return ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {2, 2}, 1, &out);
    }
};

TEST_F(ImgJpegScripted, AbsentLibraryAnswersZeroForGood) {
    PgTestSetLibraryPresent(false);
    EXPECT_FALSE(Write());
    PgTestSetLibraryPresent(true);
    // The library is present by now, yet the first failure stands: no second load is tried, and
    // the count stays at 1.
    EXPECT_FALSE(Write());
    EXPECT_EQ(PgTestLoadCount(), 1u);
    EXPECT_EQ(PgTestStartupCount(), 0u);
}

TEST_F(ImgJpegScripted, FailedStartUpIsNotRetried) {
    if (!JpegPresent()) GTEST_SKIP() << "built without libjpeg: the library is absent";
    PgTestSetStartupStatus(PG_GENERIC_ERROR);
    EXPECT_FALSE(Write());
    PgTestSetStartupStatus(PG_OK);
    EXPECT_FALSE(Write());
    EXPECT_EQ(PgTestStartupCount(), 1u);
    EXPECT_EQ(PgTestShutdownCount(), 0u);
}

TEST_F(ImgJpegScripted, NoJpegEncoderShutsTheLibraryDown) {
    if (!JpegPresent()) GTEST_SKIP() << "built without libjpeg: the library is absent";
    PgTestSetJpegEncoderListed(false);
    EXPECT_FALSE(Write());
    EXPECT_EQ(PgTestStartupCount(), 1u);
    // Start-up succeeded here, so one shutdown has to balance it once the encoder turns out to be
    // missing.
    EXPECT_EQ(PgTestShutdownCount(), 1u);
    PgTestSetJpegEncoderListed(true);
    EXPECT_FALSE(Write());
}

} // namespace

} // namespace imgpcx_test

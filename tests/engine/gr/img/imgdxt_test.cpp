// The DXT block codec: its edge cases, decoding rules and a hash over a generated corpus that pins every
// bit the encoder writes.
#include "base/rtl/cpu.h"
#include "engine/gr/img/imgdxt.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/engine/gr/img/imgdxttestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgdxt_test {

namespace {

using Block = std::vector<u32>;

Block Solid(u32 pixel) {
    return Block(16, pixel);
}

std::vector<u32> Encode(Block pixels, u32 alphaEnc, u32 mode) {
    u32 words[4] = {}, count = 0;
    ImgDxtEncodeBlock(words, &count, pixels.data(), alphaEnc, mode);
    return std::vector<u32>(words, words + count);
}

u32 AlphaIndex(const std::vector<u32> &words, u32 pixel) {
    u64 bits = (u64)(words[0] >> 16) | (u64)words[1] << 16;
    return (bits >> (3 * pixel)) & 7;
}

TEST(ImgDxtEncode, ColourBlockEdgeCases) {
    // Every alpha below 128: all transparent, end points one apart around pixel 0's colour.
    std::vector<u32> words = Encode(Solid(0x7f804020), BLT_KIND_COLOR, BLT_MODE_PLAIN);
    ASSERT_EQ(words.size(), 2u);
    u32 c = 16 << 11 | 16 << 5 | 4; // 0x80, 0x40, 0x20 reduced to 5:6:5
    EXPECT_EQ(words[0], (c - 1) | c << 16);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(Encode(Solid(0x00000000), BLT_KIND_COLOR, BLT_MODE_PLAIN), (std::vector<u32>{0x00010000, ~0u}));

    // Some transparent pixels: three-colour mode, index 3 exactly there, and their colour plays no part.
    Block mixed(16);
    for (u32 i = 0; i < 16; ++i) mixed[i] = i % 3 ? 0xff000000 | i * 0x0f0a05 : 0x00ff00ff;
    Block recoloured = mixed;
    for (u32 i = 0; i < 16; i += 3) recoloured[i] = 0x0000ff00;
    words = Encode(mixed, BLT_KIND_COLOR, BLT_MODE_PLAIN);
    EXPECT_LE(words[0] & 0xffff, words[0] >> 16);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ((words[1] >> (2 * i) & 3) == 3, i % 3 == 0) << i;
    EXPECT_EQ(Encode(recoloured, BLT_KIND_COLOR, BLT_MODE_PLAIN), words);

    // Opaque blocks always come out in four-colour mode and decode opaque.
    TestRandom random(5);
    for (u32 n = 0; n < 500; ++n) {
        Block pixels(16);
        u32 base = random.Next();
        for (u32 &p : pixels) p = 0xff000000 | (n % 2 ? random.Next() : base ^ (random.Next() & 0x070707));
        words = Encode(pixels, BLT_KIND_COLOR, BLT_MODE_PLAIN);
        EXPECT_GT(words[0] & 0xffff, words[0] >> 16) << n;
        u32 decoded[16];
        ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_COLOR, BLT_MODE_PLAIN);
        for (u32 p : decoded) EXPECT_EQ(p >> 24, 255u) << n;
    }

    // An exact two-colour block is reproduced exactly.
    Block two(16);
    for (u32 i = 0; i < 16; ++i) two[i] = i & 1 ? 0xffff0000 : 0xff0000ff;
    words = Encode(two, BLT_KIND_COLOR, BLT_MODE_PLAIN);
    u32 decoded[16];
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_COLOR, BLT_MODE_PLAIN);
    EXPECT_EQ(Block(decoded, decoded + 16), two);
}

TEST(ImgDxtEncode, AlphaBlocks) {
    // Only 0 and 255: six-value mode with end points 254 and 255, indices 6 and 7.
    Block pixels(16);
    for (u32 i = 0; i < 16; ++i) pixels[i] = i & 1 ? 0xff000000 : 0;
    u32 words[2];
    ImgDxtEncodeAlphaBlock(words, pixels.data());
    EXPECT_EQ(words[0] & 0xffff, 254u | 255u << 8);
    std::vector<u32> w(words, words + 2);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(AlphaIndex(w, i), i & 1 ? 7u : 6u);

    // 10 to 200 spread evenly: eight-value mode, 200 and 10, every alpha within a step.
    for (u32 i = 0; i < 16; ++i) pixels[i] = (10 + i * 190 / 15) << 24;
    ImgDxtEncodeAlphaBlock(words, pixels.data());
    EXPECT_EQ(words[0] & 0xffff, 200u | 10u << 8);
    Block decoded = pixels;
    ImgDxtDecodeAlphaBlock(decoded.data(), words);
    for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(decoded[i] >> 24, pixels[i] >> 24, 14) << i;

    // Explicit alpha: (a * 15 + 128) / 255, read back as 17 times the nibble.
    Block ramp(16);
    for (u32 i = 0; i < 16; ++i) ramp[i] = (i * 17) << 24 | 0x123456;
    std::vector<u32> block = Encode(ramp, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN);
    EXPECT_EQ(block[0], 0x76543210u);
    EXPECT_EQ(block[1], 0xfedcba98u);

    ImgDxtSolidAlphaBlock(words, 0x80);
    EXPECT_EQ(words[0], 0x8080u);
    EXPECT_EQ(words[1], 0u);
    TestExpectAssertion(
        [] {
            u32 out[2];
            ImgDxtSolidAlphaBlock(out, 256);
        },
        "alpha <= 0xff");

    // Alpha only: two words.
    EXPECT_EQ(Encode(ramp, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY).size(), 2u);
}

TEST(ImgDxtEncode, SolidColour) {
    u32 words[2];
    ImgDxtEncodeSolid(words, 0xFFFFFF, false);
    EXPECT_EQ(words[0], 0xFFFFu | 0xFFFEu << 16);
    EXPECT_EQ(words[1], 0u);
    // Three-colour mode when allowed and the colour is exact: index 2 everywhere, end points equal.
    ImgDxtEncodeSolid(words, 0xFFFFFF, true);
    EXPECT_EQ(words[0], 0xFFFFu | 0xFFFFu << 16);
    EXPECT_EQ(words[1], 0xAAAAAAAAu);
    // Every solid colour decodes to within half a quantisation step of itself.
    TestRandom random(3);
    for (u32 n = 0; n < 2000; ++n) {
        u32 color = random.Next() & 0xffffff;
        for (bool three : {false, true}) {
            ImgDxtEncodeSolid(words, color, three);
            u32 decoded[16];
            ImgDxtDecodeBlock(decoded, words, BLT_KIND_COLOR, BLT_MODE_PLAIN);
            EXPECT_EQ(decoded[0] >> 24, 255u);
            for (u32 shift : {0u, 8u, 16u})
                EXPECT_NEAR((decoded[5] >> shift) & 0xff, (color >> shift) & 0xff, shift == 8 ? 2 : 4)
                    << std::hex << color << " " << three;
            u32 index = words[1] & 3;
            EXPECT_EQ(words[1], index * 0x55555555u);
            bool fourColor = (words[0] & 0xffff) > (words[0] >> 16);
            EXPECT_TRUE(fourColor || (three && index == 2)) << std::hex << color;
        }
    }
}

TEST(ImgDxtEncode, LuminanceAndPremultiplied) {
    // DXTL of black: luminance 0, colour 0, reads black and opaque.
    std::vector<u32> words = Encode(Solid(0xff000000), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    u32 decoded[16];
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    for (u32 p : decoded) EXPECT_EQ(p, 0xff000000u);
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
    for (u32 p : decoded) EXPECT_EQ(p >> 24, 0u);
    // A coloured DXTL block reads back close to its colour.
    words = Encode(Solid(0xff806040), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    EXPECT_EQ(decoded[0] >> 24, 255u);
    EXPECT_NEAR((decoded[0] >> 16) & 0xff, 0x80, 4);
    EXPECT_NEAR((decoded[0] >> 8) & 0xff, 0x60, 4);
    EXPECT_NEAR(decoded[0] & 0xff, 0x40, 4);
    // Premultiplied: stored colour times alpha; read back divided again.
    words = Encode(Solid(0x80808080), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PREMULTIPLIED);
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
    EXPECT_NEAR(decoded[0] & 0xff, 0x40, 2);
    ImgDxtDecodeBlock(decoded, words.data(), BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PREMULTIPLIED);
    EXPECT_NEAR(decoded[0] & 0xff, 0x80, 4);
    // No alpha block: every pixel counts as opaque, two words.
    EXPECT_EQ(Encode(Solid(0x00102030), 0, BLT_MODE_PLAIN).size(), 2u);
}

TEST(ImgDxtDecode, Palettes) {
    struct Case {
        const char *what;
        std::vector<u8> block;
        u32 alphaEnc, mode;
        u32 pixel, expected;
    } const cases[] = {
        {"white/black index 2",
         {0xff, 0xff, 0, 0, 0xaa, 0xaa, 0xaa, 0xaa},
         BLT_KIND_COLOR,
         BLT_MODE_PLAIN,
         0,
         0xffaaaaaa},
        {"white/black index 3",
         {0xff, 0xff, 0, 0, 0xff, 0xff, 0xff, 0xff},
         BLT_KIND_COLOR,
         BLT_MODE_PLAIN,
         0,
         0xff555555},
        {"equal end points: index 3 transparent midpoint",
         {0x1f, 0, 0x1f, 0, 0xff, 0xff, 0xff, 0xff},
         BLT_KIND_COLOR,
         BLT_MODE_PLAIN,
         0,
         0x000000ff},
        {"three-colour index 2: midpoint",
         {0, 0, 0x1f, 0, 0xaa, 0xaa, 0xaa, 0xaa},
         BLT_KIND_COLOR,
         BLT_MODE_PLAIN,
         0,
         0xff000080},
        {"six-value: index 2",
         {0, 255, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         51u << 24},
        {"six-value: index 6",
         {0, 255, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         0},
        {"six-value: index 7",
         {0, 255, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         255u << 24},
        {"eight-value: index 2",
         {255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         219u << 24},
        {"eight-value: index 7",
         {255, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         36u << 24},
        {"200/100 index 2",
         {200, 100, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         186u << 24},
        {"100/200 index 2",
         {100, 200, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         0,
         120u << 24},
        // Pixel 9 sits in the upper index bytes: bits 27-29 of the 48-bit field.
        {"index of pixel 9",
         {255, 0, 0, 0, 0, 0x38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PLAIN,
         9,
         36u << 24},
        // Colour 0x42, 0x41, 0x42 at alpha 0x88 (nibble 8): (c * 255 + 0x44) / 0x88.
        {"DXT2 un-premultiplied",
         {0x88, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x42, 0x08, 0x42, 0, 0, 0, 0},
         BLT_KIND_EXPLICIT_ALPHA,
         BLT_MODE_PREMULTIPLIED,
         0,
         0x887c7a7c},
        {"DXT2 alpha 0 keeps its colour",
         {0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x42, 0x08, 0x42, 0, 0, 0, 0},
         BLT_KIND_EXPLICIT_ALPHA,
         BLT_MODE_PREMULTIPLIED,
         0,
         0x00424142},
        // At alpha 0x80: (c * 255 + 0x40) / 0x80, so a stored 0x40 would read 0x80.
        {"DXT4 un-premultiplied",
         {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x08, 0x42, 0x08, 0x42, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_PREMULTIPLIED,
         0,
         0x80838183},
        {"DXTA colour 0",
         {9, 9, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_ALPHA_ONLY,
         3,
         0x09000000},
        {"DXTL scaled by the level",
         {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0},
         BLT_KIND_INTERPOLATED_ALPHA,
         BLT_MODE_LUMINANCE,
         0,
         0xff808080},
    };
    for (const Case &c : cases) {
        u32 pixels[16];
        ImgDxtDecodeBlock(pixels, c.block.data(), c.alphaEnc, c.mode);
        EXPECT_EQ(pixels[c.pixel], c.expected) << c.what << std::hex << " got " << pixels[c.pixel];
    }
    TestExpectAssertion(
        [] {
            u8 block[16] = {};
            u32 pixels[16];
            ImgDxtDecodeBlock(pixels, block, 4, BLT_MODE_PLAIN);
        },
        "No valid case for switch variable 'alphaEnc'");
}

TEST(ImgDxtEncode, YuvRoundTrip) {
    for (u32 c : {0x000000u, 0xffffffu, 0xff0000u, 0x00ff00u, 0x0000ffu, 0x808080u, 0x123456u}) {
        u32 r = c >> 16, g = (c >> 8) & 0xff, b = c & 0xff;
        u32 y = 13992 * r + 47053 * g + 4748 * b, u = 32897 * b - 7540 * r - 25356 * g + 0x7FFF80,
            v = 32897 * r - 29881 * g - 3015 * b + 0x7FFF80;
        u32 back = ImgDxtYuvToRgb(y, u, v);
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((back >> shift) & 0xff, (c >> shift) & 0xff, 1) << std::hex << c;
    }
    // Out of range: clamped.
    EXPECT_EQ(ImgDxtYuvToRgb(0xFFFFFFFF, 0x7FFF80, 0x7FFF80), 0xffffffu);
    EXPECT_EQ(ImgDxtYuvToRgb(0, 0x7FFF80, 0x7FFF80), 0u);
}

TEST(ImgDxtEncode, EarlyStopOnlyEndsTheSearch) {
    // Without the early stop the search goes on from where it stopped: its error can only be lower.
    for (const DxtCorpusBlock &block : DxtCorpus(300)) {
        Block a(block.pixels, block.pixels + 16), b = a;
        u32 wordsA[4], wordsB[4], countA, countB;
        ImgDxtEncodeBlock(wordsA, &countA, a.data(), BLT_KIND_COLOR, BLT_MODE_PLAIN);
        ImgDxtEncodeBlockExhaustive(wordsB, &countB, b.data(), BLT_KIND_COLOR, BLT_MODE_PLAIN);
        ASSERT_EQ(countA, countB);
        Block original(block.pixels, block.pixels + 16);
        EXPECT_LE(DxtBlockError(original, wordsB), DxtBlockError(original, wordsA));
    }
}

TEST(ImgDxtEncode, PortableRoadGivesTheSameBytes) {
    // Every coding of every block, with and without the early stop, on the portable road and on the one
    // the processor offers: word for word the same.
    std::vector<DxtCorpusBlock> corpus = DxtCorpus(6000), flat = DxtFlatCorpus(3000),
                                repeated = DxtRepeatedFlatCorpus(2000);
    corpus.insert(corpus.end(), flat.begin(), flat.end());
    corpus.insert(corpus.end(), repeated.begin(), repeated.end());
    for (const DxtCorpusBlock &block : corpus) {
        for (const DxtCoding &coding : s_dxtCodings) {
            for (bool exhaustive : {false, true}) {
                u32 words[2][4] = {}, count[2] = {};
                for (u32 road = 0; road < 2; ++road) {
                    u32 pixels[16];
                    for (u32 i = 0; i < 16; ++i) {
                        u32 p = block.pixels[i];
                        pixels[i] = coding.redToAlpha ? (p & 0xff0000) << 8 | 0x800000 | (p & 0xffff) : p;
                    }
                    CpuForcePortable(road == 0);
                    if (exhaustive) {
                        ImgDxtEncodeBlockExhaustive(words[road], &count[road], pixels, coding.alphaEnc,
                                                    coding.mode);
                    } else {
                        ImgDxtEncodeBlock(words[road], &count[road], pixels, coding.alphaEnc, coding.mode);
                    }
                }
                CpuForcePortable(false);
                ASSERT_EQ(count[0], count[1]);
                for (u32 w = 0; w < count[0]; ++w)
                    ASSERT_EQ(words[0][w], words[1][w])
                        << "word " << w << " alphaEnc " << coding.alphaEnc << " mode " << coding.mode;
            }
        }
    }
    if (!CpuHas(CPU_FEATURE_AVX2)) GTEST_SKIP() << "this processor has no AVX2: one road only";
}

TEST(ImgDxtEncode, GoldenHash) {
    // Every format's coding over the generated corpora. A change here changes stored textures: only ever
    // update the value for a deliberate change of the encoder.
    EXPECT_EQ(DxtCorpusHash(DxtCorpus(4000)), 0x710107690d648713ull);
    EXPECT_EQ(DxtCorpusHash(DxtFlatCorpus(3000)), 0x577015506063a843ull);
    EXPECT_EQ(DxtCorpusHash(DxtRepeatedFlatCorpus(2000)), 0xc6bbc20b15967474ull);
}

} // namespace

} // namespace imgdxt_test

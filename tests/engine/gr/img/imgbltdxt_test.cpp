// The block blitters: decoders, encoders, blending, transcoding and the alpha tables, through ImgBlt and
// ImgBltRect as the graphics core calls them.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/engine/gr/img/imgdxttestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgbltdxt_test {

namespace {

using Bytes = std::vector<u8>;

Bytes Words(std::initializer_list<u32> words) {
    Bytes out(words.size() * 4);
    memcpy(out.data(), words.begin(), out.size());
    return out;
}

// One level of dims blitted from source to dest (both single-level byte buffers, packed pitches).
u32 Blit(Bytes &dest, u32 destFormat, const Bytes &source, u32 sourceFormat, ImgDims dims, u32 flags) {
    void *destBits[1] = {dest.data()};
    const void *sourceBits[1] = {source.data()};
    u32 passes = 0;
    ImgBlt(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr, dims, 1, flags,
           &passes);
    return passes;
}

Bytes Decode(const Bytes &source, u32 format, ImgDims dims) {
    Bytes out((size_t)dims.cx * dims.cy * 4, 0xee);
    Blit(out, GR_FORMAT_ARGB8888, source, format, dims, 0);
    return out;
}

u32 Load32Of(const Bytes &bytes, u32 offset) {
    u32 v;
    memcpy(&v, bytes.data() + offset, 4);
    return v;
}

u32 Pixel(const Bytes &argb, u32 index) {
    u32 p;
    memcpy(&p, argb.data() + 4 * index, 4);
    return p;
}

Bytes Argb(const std::vector<u32> &pixels) {
    Bytes out(pixels.size() * 4);
    memcpy(out.data(), pixels.data(), out.size());
    return out;
}

TEST(ImgAlphaTables, ValuesAndCheck) {
    EXPECT_EQ(g_alphaBlendTable[7][255], 119u);
    EXPECT_EQ(g_alphaBlendTable[8][255], 136u);
    EXPECT_EQ(g_alphaBlendTable[1][7], 1u);
    EXPECT_EQ(g_alphaBlendTable[2][4], 1u);
    EXPECT_EQ(g_alphaBlendTable[8][2], 1u);
    EXPECT_EQ(g_alphaExpandTable[15], 0xFF000000u);
    EXPECT_EQ(g_alphaExpandTable[1], 0x11000000u);
    ImgAlphaTablesCheck();
    static u32 blend[16][256], expand[16];
    memcpy(blend, g_alphaBlendTable, sizeof(blend));
    memcpy(expand, g_alphaExpandTable, sizeof(expand));
    blend[12][40] += 1;
    TestExpectAssertion([] { ImgAlphaTablesCheck(blend, expand); },
                        "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
    blend[12][40] -= 1;
    expand[3] = 0;
    TestExpectAssertion([] { ImgAlphaTablesCheck(blend, expand); },
                        "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

TEST(ImgBltDxt, Decoders) {
    // White and black end points: index 2 is 170, index 3 is 85; a 2 x 2 image writes 2 pixels on 2 rows.
    Bytes block = Words({0x0000FFFF, 0xFFFFFFAA});
    Bytes out(16 * 4, 0xee);
    Blit(out, GR_FORMAT_ARGB8888, block, GR_FORMAT_DXT1, {2, 2}, 0);
    EXPECT_EQ(Pixel(out, 0), 0xffaaaaaau);
    EXPECT_EQ(Pixel(out, 1), 0xffaaaaaau);
    EXPECT_EQ(Pixel(out, 2), 0xff555555u); // second row of a 2-wide image
    EXPECT_EQ(Pixel(out, 3), 0xff555555u);
    for (u32 i = 4; i < 16; ++i) EXPECT_EQ(Pixel(out, i), 0xeeeeeeeeu) << i;

    // The direct decoders into packed formats give what decoding and reducing gives.
    Bytes three = Words({0x001f0000, 0x1b1b1b1b}); // three-colour: black, blue, midpoint, transparent
    struct Direct {
        u32 dest, source;
        Bytes block;
    } const directs[] = {
        {GR_FORMAT_RGB565, GR_FORMAT_DXT1, three},
        {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, three},
        {GR_FORMAT_L8, GR_FORMAT_DXT1, three},
        {GR_FORMAT_A8, GR_FORMAT_DXT1, three},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, Words({0x76543210, 0xfedcba98, 0x001f8410, 0x1b1b1b1b})},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, Words({0x76543210, 0xfedcba98, 0x001f8410, 0x1b1b1b1b})},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, Words({0x000010c8, 0x12345678, 0x001f8410, 0x1b1b1b1b})},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, Words({0x000010c8, 0x12345678, 0x001f8410, 0x1b1b1b1b})},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, Words({0x000010c8, 0x12345678})},
        {GR_FORMAT_RGB565, GR_FORMAT_DXTL, Words({0x000010c8, 0x12345678, 0x001f8410, 0x1b1b1b1b})},
    };
    for (const Direct &d : directs) {
        u32 bytes = ImgFmtGetBitCount(d.dest) / 8;
        Bytes direct(16 * bytes), viaArgb(16 * bytes);
        EXPECT_EQ(Blit(direct, d.dest, d.block, d.source, {4, 4}, 0), 1u);
        Bytes argb = Decode(d.block, d.source, {4, 4});
        Blit(viaArgb, d.dest, argb, GR_FORMAT_ARGB8888, {4, 4}, 0);
        EXPECT_EQ(direct, viaArgb) << d.dest << " <- " << d.source;
    }
    // DXT1 into A 8: 0 only where the three-colour block is transparent (pixel 0 of each row, index 3).
    Bytes alpha(16);
    Blit(alpha, GR_FORMAT_A8, three, GR_FORMAT_DXT1, {4, 4}, 0);
    EXPECT_EQ(alpha[0], 0x00);
    EXPECT_EQ(alpha[1], 0xff);
    EXPECT_EQ(alpha[3], 0xff);
    // DXTA decodes white with its alpha.
    Bytes dxta = Decode(Words({0x000040c0, 0}), GR_FORMAT_DXTA, {4, 4});
    EXPECT_EQ(Pixel(dxta, 5), 0xc0ffffffu);
}

TEST(ImgBltDxt, Encoders) {
    // A 1 x 1 image is a block of sixteen copies of its pixel.
    Bytes one = Argb({0xff336699}), block(8), sixteen(8);
    Blit(block, GR_FORMAT_DXT1, one, GR_FORMAT_ARGB8888, {1, 1}, 0);
    Blit(sixteen, GR_FORMAT_DXT1, Argb(std::vector<u32>(16, 0xff336699)), GR_FORMAT_ARGB8888, {4, 4}, 0);
    EXPECT_EQ(block, sixteen);

    // A partial block repeats the last real pixel of each row, and below the image the last real pixel.
    std::vector<u32> partial = {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0, 0xffd0e0f0, 0xff010203};
    std::vector<u32> padded = {partial[0], partial[1], partial[2], partial[2], partial[3], partial[4],
                               partial[5], partial[5], partial[5], partial[5], partial[5], partial[5],
                               partial[5], partial[5], partial[5], partial[5]};
    Bytes a(16), b(16);
    Blit(a, GR_FORMAT_DXT5, Argb(partial), GR_FORMAT_ARGB8888, {3, 2}, 0);
    Blit(b, GR_FORMAT_DXT5, Argb(padded), GR_FORMAT_ARGB8888, {4, 4}, 0);
    EXPECT_EQ(a, b);

    // DXTN: red travels in the alpha block; the source alpha is lost.
    Bytes n(16);
    Blit(n, GR_FORMAT_DXTN, Argb(std::vector<u32>(16, 0x00ff8040)), GR_FORMAT_ARGB8888, {4, 4}, 0);
    u32 decoded = Pixel(Decode(n, GR_FORMAT_DXTN, {4, 4}), 0);
    EXPECT_EQ(decoded >> 24, 255u);
    EXPECT_EQ((decoded >> 16) & 0xff, 255u);
    EXPECT_NEAR((decoded >> 8) & 0xff, 0x80, 2);
    EXPECT_NEAR(decoded & 0xff, 0x40, 4);

    // Every block format reads back close to what was encoded (a block of a gradient that is not a
    // straight line in colour costs DXT up to about 12; DXTL's colour divided by its level more).
    TestRandom random(9);
    std::vector<u32> image(64);
    for (u32 i = 0; i < 64; ++i) image[i] = TestArgb(255, 100 + i, 60 + (i & 7) * 3, 200 - i);
    for (u32 format : {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5,
                       GR_FORMAT_DXTL, GR_FORMAT_DXTN}) {
        Bytes encoded(ImgFmtCalcLevelSize(format, {8, 8}, 0));
        EXPECT_EQ(Blit(encoded, format, Argb(image), GR_FORMAT_ARGB8888, {8, 8}, 0), 1u);
        Bytes back = Decode(encoded, format, {8, 8});
        for (u32 i = 0; i < 64; ++i)
            for (u32 shift : {0u, 8u, 16u, 24u})
                EXPECT_NEAR((Pixel(back, i) >> shift) & 0xff, (image[i] >> shift) & 0xff,
                            format == GR_FORMAT_DXTL ? 24 : 12)
                    << format << " " << i;
    }
}

TEST(ImgBltDxt, PartialWrites) {
    // Alpha only: the colour half stays.
    Bytes dxt5 = Words({0, 0, 0x12345678, 0x9abcdef0});
    Blit(dxt5, GR_FORMAT_DXT5, Argb(std::vector<u32>(16, 0x80ffffff)), GR_FORMAT_ARGB8888, {4, 4},
         GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(Bytes(dxt5.begin() + 8, dxt5.end()), Words({0x12345678, 0x9abcdef0}));
    EXPECT_EQ(Pixel(Decode(dxt5, GR_FORMAT_DXT5, {4, 4}), 0) >> 24, 0x80u);
    Bytes dxt3 = Words({0, 0, 0x12345678, 0x9abcdef0});
    Blit(dxt3, GR_FORMAT_DXT3, Argb(std::vector<u32>(16, 0xffffffff)), GR_FORMAT_ARGB8888, {4, 4},
         GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(dxt3, Words({0xffffffff, 0xffffffff, 0x12345678, 0x9abcdef0}));

    // DXT1 keeping its colour takes the source's transparency; keeping its alpha takes the colour.
    Bytes red = Words({0x0000f800, 0}); // four-colour, every pixel red
    std::vector<u32> holes(16, 0xff0000ff);
    holes[5] = 0x000000ff;
    Bytes masked = red;
    Blit(masked, GR_FORMAT_DXT1, Argb(holes), GR_FORMAT_ARGB8888, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    Bytes pixels = Decode(masked, GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(Pixel(pixels, 5) >> 24, 0u);
    EXPECT_EQ(Pixel(pixels, 0), 0xffff0000u);
    Bytes recoloured = masked;
    Blit(recoloured, GR_FORMAT_DXT1, Argb(std::vector<u32>(16, 0xff0000ff)), GR_FORMAT_ARGB8888, {4, 4},
         GR_BLT_PRESERVE_DEST_ALPHA);
    pixels = Decode(recoloured, GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(Pixel(pixels, 5) >> 24, 0u);
    EXPECT_EQ(Pixel(pixels, 0), 0xff0000ffu);

    // DXTA into DXT5: white colour words; into DXT3's alpha, nibbles.
    Bytes dxta = Words({0x000080ff, 0}), five(16, 0x5a), three(16, 0x5a);
    Blit(five, GR_FORMAT_DXT5, dxta, GR_FORMAT_DXTA, {4, 4}, 0);
    EXPECT_EQ(five, Words({0x000080ff, 0, 0xfffeffff, 0}));
    five.assign(16, 0x5a);
    Blit(five, GR_FORMAT_DXT5, dxta, GR_FORMAT_DXTA, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(Bytes(five.begin(), five.begin() + 8), dxta);
    EXPECT_EQ(five[8], 0x5a);
    Blit(three, GR_FORMAT_DXT3, dxta, GR_FORMAT_DXTA, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(Bytes(three.begin(), three.begin() + 8), Words({0xffffffff, 0xffffffff}));
    EXPECT_EQ(three[15], 0x5a);
}

TEST(ImgBltDxt, Dxt1OntoDxt1) {
    Bytes dest = Words({0x0000f800, 0}); // four-colour, every pixel red
    Bytes before = dest;
    // A wholly transparent source leaves the destination byte for byte, blending or keeping alpha.
    Bytes transparent = Words({0x001f0000, 0xffffffff});
    Blit(dest, GR_FORMAT_DXT1, transparent, GR_FORMAT_DXT1, {4, 4}, GR_BLT_BLEND);
    EXPECT_EQ(dest, before);
    Blit(dest, GR_FORMAT_DXT1, transparent, GR_FORMAT_DXT1, {4, 4},
         GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(dest, before);
    // An opaque source is copied.
    Bytes opaque = Words({0x001f07e0, 0x55555555});
    Blit(dest, GR_FORMAT_DXT1, opaque, GR_FORMAT_DXT1, {4, 4}, GR_BLT_BLEND);
    EXPECT_EQ(dest, opaque);
    // A source with holes shows the destination through them.
    dest = before;
    Bytes holes = Words({0xf8000000, 0xfffffff4}); // pixel 0 black, pixel 1 red, the rest holes
    Blit(dest, GR_FORMAT_DXT1, holes, GR_FORMAT_DXT1, {4, 4}, GR_BLT_BLEND);
    Bytes pixels = Decode(dest, GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(Pixel(pixels, 0), 0xff000000u);
    EXPECT_EQ(Pixel(pixels, 1), 0xffff0000u);
    EXPECT_EQ(Pixel(pixels, 9), 0xffff0000u);

    // The mask: two four-colour blocks change nothing; otherwise c0 <= c1 and indices 0 or 3 only.
    Bytes four = Words({0x0000f800, 0x12345678}), other = Words({0x0000001f, 0xffffffff});
    Bytes kept = four;
    Blit(kept, GR_FORMAT_DXT1, other, GR_FORMAT_DXT1, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(kept, four);
    Blit(kept, GR_FORMAT_DXT1, holes, GR_FORMAT_DXT1, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(kept, Words({0xf8000000, 0xfffffff0}));
    // A four-colour source is opaque everywhere, its index 3 included.
    Bytes opaqueAll = Words({0x0000001f, 0xffffffff});
    Bytes three = Words({0xf8000000, 0xfffffff0});
    Blit(three, GR_FORMAT_DXT1, opaqueAll, GR_FORMAT_DXT1, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(three, Words({0xf8000000, 0}));
}

TEST(ImgBltDxt, BlendShortcuts) {
    // DXT3 with an opaque source block: a byte copy, or only its colour half keeping destination alpha.
    Bytes source = Words({0xffffffff, 0xffffffff, 0x001ff800, 0x1b1b1b1b});
    Bytes dest = Words({0x11111111, 0x22222222, 0x33333333, 0x44444444}), copy = dest;
    Blit(copy, GR_FORMAT_DXT3, source, GR_FORMAT_DXT3, {4, 4}, GR_BLT_BLEND);
    EXPECT_EQ(copy, source);
    copy = dest;
    Blit(copy, GR_FORMAT_DXT3, source, GR_FORMAT_DXT3, {4, 4}, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(copy, Words({0x11111111, 0x22222222, 0x001ff800, 0x1b1b1b1b}));
    // DXT5 with a0 = 0 and every index 0, or a1 = 0 and every index 1: the destination untouched.
    for (Bytes clear : {Words({0x0000ff00, 0, 1, 2}), Words({0x924900ff, 0x24924924, 1, 2})}) {
        for (u32 flags : {GR_BLT_BLEND, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                          GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB}) {
            copy = dest;
            Blit(copy, GR_FORMAT_DXT5, clear, GR_FORMAT_DXT5, {4, 4}, flags);
            EXPECT_EQ(copy, dest) << flags;
        }
    }
    // An opaque DXT5 block keeping destination colour gives only its alpha block.
    Bytes opaque5 = Words({0x000000ff, 0, 0x001ff800, 0x1b1b1b1b});
    copy = dest;
    Blit(copy, GR_FORMAT_DXT5, opaque5, GR_FORMAT_DXT5, {4, 4}, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(copy, Words({0x000000ff, 0, 0x33333333, 0x44444444}));
    // An opaque DXT3 source with c0 <= c1 blended into DXT1 is copied: its index-3 pixels go transparent.
    Bytes dxt1 = Words({0x0000f800, 0});
    Blit(dxt1, GR_FORMAT_DXT1, source, GR_FORMAT_DXT3, {4, 4}, GR_BLT_BLEND);
    EXPECT_EQ(dxt1, Words({0x001ff800, 0x1b1b1b1b}));
    // The DXT5 variant copies only over a four-colour destination.
    Bytes dxt1Three = Words({0xf8000000, 0xffffffff}); // wholly transparent: stays so
    Blit(dxt1Three, GR_FORMAT_DXT1, opaque5, GR_FORMAT_DXT5, {4, 4},
         GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(Load32Of(dxt1Three, 4), 0xffffffffu);
    Bytes dxt1Four = Words({0x0000f800, 0});
    Blit(dxt1Four, GR_FORMAT_DXT1, opaque5, GR_FORMAT_DXT5, {4, 4},
         GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(dxt1Four, Words({0x001ff800, 0x1b1b1b1b}));
}

TEST(ImgBltDxt, PerPixelBlends) {
    // Half-transparent grey over a red DXT5 block: the blend rule per pixel, larger alpha.
    Bytes dest(16);
    Blit(dest, GR_FORMAT_DXT5, Argb(std::vector<u32>(16, 0xffff0000)), GR_FORMAT_ARGB8888, {4, 4}, 0);
    Bytes grey(16);
    Blit(grey, GR_FORMAT_DXT5, Argb(std::vector<u32>(16, 0x800000ff)), GR_FORMAT_ARGB8888, {4, 4}, 0);
    Bytes blended = dest;
    Blit(blended, GR_FORMAT_DXT5, grey, GR_FORMAT_DXT5, {4, 4}, GR_BLT_BLEND);
    u32 p = Pixel(Decode(blended, GR_FORMAT_DXT5, {4, 4}), 0);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR((p >> 16) & 0xff, 255 - 136, 4); // weight 8 of 15 for the source
    EXPECT_NEAR(p & 0xff, 136, 4);

    // ARGB 8888 blended into DXT1: only the pixels inside dims change, apart from the re-encoding.
    Bytes dxt1(8);
    Blit(dxt1, GR_FORMAT_DXT1, Argb(std::vector<u32>(16, 0xff000000)), GR_FORMAT_ARGB8888, {4, 4}, 0);
    Blit(dxt1, GR_FORMAT_DXT1, Argb({0xffffffff, 0xffffffff}), GR_FORMAT_ARGB8888, {1, 1}, GR_BLT_BLEND);
    Bytes pixels = Decode(dxt1, GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(Pixel(pixels, 0), 0xffffffffu);
    for (u32 i = 1; i < 16; ++i) EXPECT_EQ(Pixel(pixels, i), 0xff000000u) << i;

    // Blending into packed formats: alpha 0 leaves RGB 565 as it was, 8 gives weight 0, 9 weight 1.
    u16 rgb = 0x1234;
    Bytes packed(2);
    memcpy(packed.data(), &rgb, 2);
    for (u32 alpha : {0u, 8u}) {
        Bytes copy = packed;
        Blit(copy, GR_FORMAT_RGB565, Argb({alpha << 24 | 0xffffff}), GR_FORMAT_ARGB8888, {1, 1},
             GR_BLT_BLEND);
        EXPECT_EQ(copy, packed) << alpha;
    }
    Bytes full = packed;
    Blit(full, GR_FORMAT_RGB565, Argb({0xffffffff}), GR_FORMAT_ARGB8888, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(full, Bytes({0xff, 0xff}));
    // ARGB 1555 takes the alpha bit when either side is at least 128; A 8 keeps the larger alpha.
    Bytes bit = {0x00, 0x00};
    Blit(bit, GR_FORMAT_ARGB1555, Argb({0x80000000}), GR_FORMAT_ARGB8888, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(bit[1] & 0x80, 0x80);
    Bytes a8 = {0x90};
    Blit(a8, GR_FORMAT_A8, Argb({0x40ffffff}), GR_FORMAT_ARGB8888, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(a8[0], 0x90);
    // L 8 gets the luminance of the mixed colour.
    Bytes l8 = {0x00};
    Blit(l8, GR_FORMAT_L8, Argb({0xff0000ff}), GR_FORMAT_ARGB8888, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(l8[0], 18);
    // P 8: a mixed alpha below 128 writes the transparent index.
    std::vector<u32> palette(256, 0xff000000);
    palette[7] = 0x00000000;
    palette[9] = 0xffffffff;
    Bytes index = {7};
    void *destBits[1] = {index.data()};
    Bytes source = Argb({0x10ffffff});
    const void *sourceBits[1] = {source.data()};
    ImgBlt(destBits, palette.data(), GR_FORMAT_P8, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
           {1, 1}, 1, GR_BLT_BLEND, nullptr);
    EXPECT_EQ(palette[index[0]] >> 24, 0u);
}

TEST(ImgBltDxt, Transcoders) {
    // DXT1 to DXT3: four-colour blocks opaque; index 3 of a three-colour block transparent.
    Bytes dxt3(16);
    Blit(dxt3, GR_FORMAT_DXT3, Words({0x0000f800, 0x12345678}), GR_FORMAT_DXT1, {4, 4}, 0);
    EXPECT_EQ(dxt3, Words({0xffffffff, 0xffffffff, 0x0000f800, 0x12345678}));
    Blit(dxt3, GR_FORMAT_DXT3, Words({0xf8000000, 0xffffffff}), GR_FORMAT_DXT1, {4, 4}, 0);
    EXPECT_EQ(dxt3, Words({0, 0, 0xf8000000, 0xffffffff}));
    Blit(dxt3, GR_FORMAT_DXT3, Words({0xf8000000, 0xfffffff0}), GR_FORMAT_DXT1, {4, 4}, 0);
    EXPECT_EQ(dxt3, Words({0x000000ff, 0, 0xf8000000, 0xfffffff0}));
    // DXT1 to DXT5: opaque alpha words or the encoded 0/255 alphas.
    Bytes dxt5(16);
    Blit(dxt5, GR_FORMAT_DXT5, Words({0x0000f800, 0x12345678}), GR_FORMAT_DXT1, {4, 4}, 0);
    EXPECT_EQ(dxt5, Words({0xffffffff, 0xffffffff, 0x0000f800, 0x12345678}));
    Blit(dxt5, GR_FORMAT_DXT5, Words({0xf8000000, 0xfffffff0}), GR_FORMAT_DXT1, {4, 4}, 0);
    Bytes pixels = Decode(dxt5, GR_FORMAT_DXT5, {4, 4});
    EXPECT_EQ(Pixel(pixels, 0) >> 24, 255u);
    EXPECT_EQ(Pixel(pixels, 2) >> 24, 0u);
    // DXT3 to DXT1: a transparent block keeps c0 on both ends with every index 3.
    Bytes dxt1(8);
    Blit(dxt1, GR_FORMAT_DXT1, Words({0, 0, 0x1234abcd, 0x55555555}), GR_FORMAT_DXT3, {4, 4}, 0);
    EXPECT_EQ(dxt1, Words({0xabcdabcd, 0xffffffff}));
    Blit(dxt1, GR_FORMAT_DXT1, Words({0xffffffff, 0xffffffff, 0x1234abcd, 0x55555555}), GR_FORMAT_DXT3,
         {4, 4}, 0);
    EXPECT_EQ(dxt1, Words({0x1234abcd, 0x55555555}));
    // DXT5 to DXT3: nibbles of the interpolated alphas, colour copied.
    Blit(dxt3, GR_FORMAT_DXT3, Words({0x000080ff, 0, 1, 2}), GR_FORMAT_DXT5, {4, 4}, 0);
    EXPECT_EQ(dxt3, Words({0xffffffff, 0xffffffff, 1, 2}));
    // DXTL to DXT1: factor all zero gives black in four-colour mode; opaque copies the colour.
    Blit(dxt1, GR_FORMAT_DXT1, Words({0, 0, 0x1234abcd, 0x55555555}), GR_FORMAT_DXTL, {4, 4}, 0);
    EXPECT_EQ(dxt1, Words({0x00000001, 0x55555555}));
    Blit(dxt1, GR_FORMAT_DXT1, Words({0x000000ff, 0, 0x1234abcd, 0x55555555}), GR_FORMAT_DXTL, {4, 4}, 0);
    EXPECT_EQ(dxt1, Words({0x1234abcd, 0x55555555}));
    // A half factor: opaque, colour halved.
    Blit(dxt1, GR_FORMAT_DXT1, Words({0x00008080, 0, 0x0000ffff, 0}), GR_FORMAT_DXTL, {4, 4}, 0);
    u32 half = Pixel(Decode(dxt1, GR_FORMAT_DXT1, {4, 4}), 0);
    EXPECT_EQ(half >> 24, 255u);
    EXPECT_NEAR(half & 0xff, 128, 4);

    // Through ARGB 8888 where no direct converter exists: DXT1 to DXT3 blending.
    Bytes d3(16);
    EXPECT_EQ(Blit(d3, GR_FORMAT_DXT3, Words({0x0000f800, 0}), GR_FORMAT_DXT1, {4, 4}, GR_BLT_BLEND), 2u);
    EXPECT_EQ(Pixel(Decode(d3, GR_FORMAT_DXT3, {4, 4}), 0), 0xffff0000u);
}

TEST(ImgBltDxt, RectanglesAcrossBlockSizes) {
    // An ARGB 8888 rectangle into a DXT5 image and back: the blocks the rectangle covers take its
    // pixels; the next level down is converted from the source where the phases agree.
    TestRandom random(4);
    ImgDims sourceDims = {8, 8}, destDims = {16, 16};
    void **source = ImgAlloc(GR_FORMAT_ARGB8888, sourceDims, 2, nullptr);
    void **dest = ImgAlloc(GR_FORMAT_DXT5, destDims, 3, nullptr);
    for (u32 level = 0; level < 2; ++level) {
        // A gradient with a little noise.
        u32 *p = (u32 *)source[level], width = sourceDims.cx >> level;
        for (u32 i = 0; i < width * width; ++i)
            p[i] = TestArgb(255, 0x40 + (i % width) * 8, 0x40 + (i / width) * 8, 0x80) +
                   (random.Next() & 0x030303);
    }
    for (u32 level = 0; level < 3; ++level)
        memset(dest[level], 0, ImgFmtCalcLevelSize(GR_FORMAT_DXT5, destDims, level));
    u32 passes = 0;
    ImgBltRect(dest, nullptr, GR_FORMAT_DXT5, {8, 0}, destDims, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 8, 8}, sourceDims, nullptr, 3, 0, &passes);
    EXPECT_EQ(passes, 1u);
    // Level 0: the covered blocks hold exactly the source's own encoding.
    void **encoded = ImgAlloc(GR_FORMAT_DXT5, sourceDims, 1, nullptr);
    ImgBlt(encoded, nullptr, GR_FORMAT_DXT5, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr,
           sourceDims, 1, 0, nullptr);
    for (u32 row = 0; row < 2; ++row)
        EXPECT_EQ(memcmp((u8 *)dest[0] + row * 64 + 32, (u8 *)encoded[0] + row * 32, 32), 0) << row;
    MemFree(encoded);
    void **back = ImgAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
    ImgBlt(back, nullptr, GR_FORMAT_ARGB8888, nullptr, dest, nullptr, GR_FORMAT_DXT5, nullptr, destDims, 1, 0,
           nullptr);
    // Untouched blocks stay zero.
    EXPECT_EQ(((u32 *)back[0])[0], 0u);
    // And the other way: a DXT5 rectangle into ARGB 8888.
    void **argb = ImgAlloc(GR_FORMAT_ARGB8888, destDims, 2, nullptr);
    for (u32 level = 0; level < 2; ++level)
        memset(argb[level], 0, ImgFmtCalcLevelSize(GR_FORMAT_ARGB8888, destDims, level));
    ImgBltRect(argb, nullptr, GR_FORMAT_ARGB8888, {4, 4}, destDims, nullptr, dest, nullptr, GR_FORMAT_DXT5,
               {8, 0, 16, 8}, destDims, nullptr, 2, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(((u32 *)argb[0])[4 * 16 + 4], ((u32 *)back[0])[8]);
    EXPECT_EQ(((u32 *)argb[0])[11 * 16 + 11], ((u32 *)back[0])[7 * 16 + 15]);
    EXPECT_EQ(((u32 *)argb[0])[0], 0u);
    MemFree(source);
    MemFree(dest);
    MemFree(back);
    MemFree(argb);
}

} // namespace

} // namespace imgbltdxt_test

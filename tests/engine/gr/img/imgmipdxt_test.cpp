// Mip filters of the block formats.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgmipint.h"
#include "tests/engine/gr/img/imgdxttestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgmipdxt_test {

namespace {

using Bytes = std::vector<u8>;

std::vector<u32> DecodeLevel(const Bytes &level, u32 format, ImgDims dims) {
    std::vector<u32> out((size_t)dims.cx * dims.cy);
    void *destBits[1] = {out.data()};
    const void *sourceBits[1] = {level.data()};
    ImgBlt(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, format, nullptr, dims, 1, 0,
           nullptr);
    return out;
}

Bytes EncodeLevel(const std::vector<u32> &pixels, u32 format, ImgDims dims) {
    Bytes out(ImgFmtCalcLevelSize(format, dims, 0));
    void *destBits[1] = {out.data()};
    const void *sourceBits[1] = {pixels.data()};
    ImgBlt(destBits, nullptr, format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
           nullptr);
    return out;
}

// Level 1 of a one-level image built by the format's filter.
Bytes Shrink(const Bytes &level0, u32 format, ImgDims dims) {
    Bytes level1(ImgFmtCalcLevelSize(format, dims, 1), 0xee);
    void *levels[2] = {const_cast<u8 *>(level0.data()), level1.data()};
    ImgBuildMips(levels, format, dims, nullptr, 1, 2);
    return level1;
}

TEST(ImgMipDxt, EveryBlockFormatHasAFilter) {
    for (u32 format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format)
        EXPECT_NE(ImgMipFind(format), nullptr);
    EXPECT_EQ(ImgMipFind(GR_FORMAT_DXTN), nullptr);
    u32 count = 0;
    for (const ImgRegEntry *e = ImgMipRegistry().Head(); e; e = ImgMipRegistry().Next(e)) ++count;
    EXPECT_EQ(count, 19u);
}

TEST(ImgMipDxt, Dxt1FourByFourToTwoByTwo) {
    // Quadrants red, blue, green and white; each 2 x 2 reduces to its colour, and the one destination
    // block repeats its top-left quadrant in the other three.
    const u32 quad[4] = {0xffff0000, 0xff0000ff, 0xff00ff00, 0xffffffff};
    std::vector<u32> pixels(16);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) pixels[4 * y + x] = quad[(y / 2) * 2 + x / 2];
    Bytes level0 = EncodeLevel(pixels, GR_FORMAT_DXT1, {4, 4});
    std::vector<u32> source = DecodeLevel(level0, GR_FORMAT_DXT1, {4, 4});
    Bytes level1 = Shrink(level0, GR_FORMAT_DXT1, {4, 4});
    ASSERT_EQ(level1.size(), 8u);
    std::vector<u32> block = DecodeLevel(level1, GR_FORMAT_DXT1, {4, 4});
    // The destination texels against the filter rule over the decoded source, within the encoding's error.
    for (u32 v = 0; v < 2; ++v)
        for (u32 u = 0; u < 2; ++u) {
            u32 want = ImgMipMean4(source[8 * v + 2 * u], source[8 * v + 2 * u + 1],
                                   source[8 * v + 4 + 2 * u], source[8 * v + 4 + 2 * u + 1]);
            for (u32 copy : {0u, 2u, 8u, 10u}) {
                u32 got = block[4 * v + u + copy];
                for (u32 shift : {0u, 8u, 16u, 24u})
                    EXPECT_NEAR((got >> shift) & 0xff, (want >> shift) & 0xff, 48) << u << v << copy;
            }
        }
    EXPECT_EQ(block[0], block[2]);
    EXPECT_EQ(block[0], block[8]);
    EXPECT_EQ(block[5], block[15]);
}

TEST(ImgMipDxt, Dxt5FourBySixteen) {
    // Four source blocks one above the other, each of one alpha; with no pitch the rows of blocks are 16
    // bytes apart and the two destination blocks follow each other.
    const u32 alphas[4] = {0x20, 0x60, 0xa0, 0xe0};
    std::vector<u32> pixels(4 * 16);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 4; ++x) pixels[4 * y + x] = alphas[y / 4] << 24 | 0x404040;
    Bytes level0 = EncodeLevel(pixels, GR_FORMAT_DXT5, {4, 16});
    Bytes level1 = Shrink(level0, GR_FORMAT_DXT5, {4, 16});
    ASSERT_EQ(level1.size(), 32u);
    std::vector<u32> blocks = DecodeLevel(level1, GR_FORMAT_DXT5, {4, 8});
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(blocks[4 * y + x] >> 24, alphas[(y / 4) * 2 + (y % 4) / 2]) << x << ", " << y;
}

TEST(ImgMipDxt, TexelRules) {
    // DXT1 coverage. Blue and red end points in three-colour mode; texel 0 blue, texel 4 red, the rest of
    // the top-left 2 x 2 transparent: two opaque texels give their floor mean, opaque.
    Bytes level0 = {0x1f, 0x00, 0x00, 0xf8, 0, 0, 0, 0};
    const u32 twoOpaque = 0xfffffdfc, oneOpaque = 0xfffffffc;
    memcpy(level0.data() + 4, &twoOpaque, 4);
    std::vector<u32> decoded = DecodeLevel(Shrink(level0, GR_FORMAT_DXT1, {4, 4}), GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(decoded[0] >> 24, 255u);
    EXPECT_NEAR((decoded[0] >> 16) & 0xff, 127, 4);
    EXPECT_NEAR(decoded[0] & 0xff, 127, 4);
    // Only texel 0 opaque: transparent.
    memcpy(level0.data() + 4, &oneOpaque, 4);
    decoded = DecodeLevel(Shrink(level0, GR_FORMAT_DXT1, {4, 4}), GR_FORMAT_DXT1, {4, 4});
    EXPECT_EQ(decoded[0] >> 24, 0u);
    // ShrinkX over an opaque and a transparent texel: the opaque one.
    decoded = DecodeLevel(Shrink(level0, GR_FORMAT_DXT1, {2, 1}), GR_FORMAT_DXT1, {1, 1});
    EXPECT_EQ(decoded[0], 0xff0000ffu);

    // Un-premultiplying truncates; alpha 0 passes unchanged.
    EXPECT_EQ(ImgUnpremultiply(0x000a141e), 0x000a141eu);
    EXPECT_EQ(ImgUnpremultiply(0x80404040), 0x807f7f7fu);
    EXPECT_EQ(ImgUnpremultiply(0x10ff0000), 0x10ff0000u);

    // DXTA: alphas 0, 0, 0, 2 give (2 + 2) / 4 = 1 (a0 = 2, a1 = 0, texel 5 index 0, the rest index 1).
    Bytes alpha = {2, 0, 0x49, 0x12, 0x24, 0x49, 0x92, 0x24};
    std::vector<u32> texels = DecodeLevel(Shrink(alpha, GR_FORMAT_DXTA, {4, 4}), GR_FORMAT_DXTA, {4, 4});
    EXPECT_EQ(texels[0] >> 24, 1u);
    // A 1 x 8 column, ShrinkY: alphas 1 and 2 give (3 + 1) / 2 = 2.
    Bytes column(16, 0);
    column[0] = 2;
    column[1] = 1;
    column[2] = 1; // texel 0 index 1 (alpha 1), texel 4 index 0 (alpha 2)
    std::vector<u32> down = DecodeLevel(Shrink(column, GR_FORMAT_DXTA, {1, 8}), GR_FORMAT_DXTA, {1, 4});
    EXPECT_EQ(down[0] >> 24, 2u);
}

// The filters' rules written out plainly: texel reduction per format, and the assembly of each destination
// block from quadrants or halves, a part that starts outside the level repeating the last decoded block.
struct RefCoding {
    u32 format, alphaEnc, mode, bytes;
};

u32 RefReduce(u32 format, const std::vector<u32> &t) {
    u32 n = (u32)t.size(), out = 0;
    auto channel = [](u32 c, u32 shift) { return (c >> shift) & 0xff; };
    auto roundedMean = [&](u32 shift) {
        u32 sum = 0;
        for (u32 c : t) sum += channel(c, shift);
        return (sum + n / 2) / n;
    };
    if (format == GR_FORMAT_DXTA) return roundedMean(24) << 24;
    bool equal = true;
    u32 opaque = 0, weight = 0;
    for (u32 c : t) {
        equal = equal && c >> 24 == t[0] >> 24;
        opaque += c >> 24 == 255;
        weight += c >> 24;
    }
    if (format == GR_FORMAT_DXTL || equal) {
        for (u32 shift : {0u, 8u, 16u, 24u}) out |= roundedMean(shift) << shift;
        return out;
    }
    if (format == GR_FORMAT_DXT1) {
        if (n == 2) return t[0] >> 24 ? t[0] : t[1];
        for (u32 shift : {0u, 8u, 16u}) {
            u32 sum = 0;
            for (u32 c : t) sum += c >> 24 ? channel(c, shift) : 0;
            out |= sum / opaque << shift;
        }
        return out | (opaque >= 2 ? 0xff000000 : 0);
    }
    for (u32 shift : {0u, 8u, 16u}) {
        u32 sum = 0;
        for (u32 c : t) sum += channel(c, shift) * (c >> 24);
        out |= sum / weight << shift;
    }
    return out | (weight / n) << 24;
}

Bytes RefShrink(const Bytes &source, const RefCoding &coding, ImgDims dims) {
    ImgDims next = {dims.cx > 1 ? dims.cx / 2 : 1, dims.cy > 1 ? dims.cy / 2 : 1};
    bool halveX = next.cx < dims.cx, halveY = next.cy < dims.cy;
    u32 sourcePitch = (dims.cx + 3) / 4 * coding.bytes, destPitch = (next.cx + 3) / 4 * coding.bytes;
    Bytes dest((size_t)destPitch * ((next.cy + 3) / 4));
    for (u32 by = 0; by < next.cy; by += 4) {
        for (u32 bx = 0; bx < next.cx; bx += 4) {
            u32 decoded[16], texels[16];
            for (u32 qy = 0; qy < (halveY ? 2u : 1u); ++qy) {
                for (u32 qx = 0; qx < (halveX ? 2u : 1u); ++qx) {
                    u32 partX = halveX ? 2 * qx : 0, partY = halveY ? 2 * qy : 0;
                    if (bx + partX < next.cx && by + partY < next.cy) {
                        u32 column = halveX ? 2 * (bx / 4) + qx : bx / 4,
                            row = halveY ? 2 * (by / 4) + qy : by / 4;
                        ImgDxtDecodeBlock(decoded, source.data() + row * sourcePitch + column * coding.bytes,
                                          coding.alphaEnc,
                                          coding.mode == BLT_MODE_ALPHA_ONLY ? coding.mode : BLT_MODE_PLAIN);
                    }
                    // The destination texels of this part and the source texels each one reduces.
                    for (u32 v = 0; v < (halveY ? 2u : 4u); ++v) {
                        for (u32 u = 0; u < (halveX ? 2u : 4u); ++u) {
                            std::vector<u32> from;
                            for (u32 dy = 0; dy < (halveY ? 2u : 1u); ++dy)
                                for (u32 dx = 0; dx < (halveX ? 2u : 1u); ++dx)
                                    from.push_back(
                                        decoded[4 * ((halveY ? 2 * v : v) + dy) + (halveX ? 2 * u : u) + dx]);
                            texels[4 * (partY + v) + partX + u] = RefReduce(coding.format, from);
                        }
                    }
                }
            }
            u32 words[4], count;
            ImgDxtEncodeBlock(words, &count, texels, coding.alphaEnc, coding.mode);
            memcpy(dest.data() + (by / 4) * destPitch + (bx / 4) * coding.bytes, words, count * 4);
        }
    }
    return dest;
}

TEST(ImgMipDxt, AssemblyAgainstTheRules) {
    // Random blocks (three-colour blocks, six-value alpha blocks and all) over sizes that take each of the
    // three reductions, with destination blocks that lie partly outside their level.
    const RefCoding codings[] = {
        {GR_FORMAT_DXT1, BLT_KIND_COLOR, BLT_MODE_PLAIN, 8},
        {GR_FORMAT_DXT3, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN, 16},
        {GR_FORMAT_DXT5, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16},
        {GR_FORMAT_DXTA, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY, 8},
        {GR_FORMAT_DXTL, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16},
    };
    const ImgDims sizes[] = {{8, 8}, {12, 8}, {8, 12}, {16, 4}, {4, 2}, {16, 1}, {1, 16}, {2, 1}, {32, 8}};
    TestRandom random(11);
    for (const RefCoding &coding : codings) {
        for (ImgDims dims : sizes) {
            Bytes level0(ImgFmtCalcLevelSize(coding.format, dims, 0));
            for (u8 &b : level0) b = (u8)random.Next();
            Bytes expected = RefShrink(level0, coding, dims);
            Bytes got = Shrink(level0, coding.format, dims);
            ASSERT_EQ(got.size(), expected.size()) << coding.format;
            EXPECT_EQ(got, expected) << "format " << coding.format << ", " << dims.cx << " x " << dims.cy;
        }
    }
}

} // namespace

} // namespace imgmipdxt_test

// Blending into every format that is not ARGB 8888, DXT onto DXT blending, transcoding between DXT
// formats and the alpha-only copies. Blends weigh the source by its alpha reduced to 16 levels through
// g_alphaBlendTable; opaque and transparent source blocks skip the decode and encode.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgbltint.h"
#include "engine/gr/img/imgdxtblk.h"

namespace {

using namespace imgpix;

// Each colour channel weighted by k / 15; alpha 0.
inline u32 Weighted(u32 c, u32 k) {
    // k runs from 0 to 15: with k = 5 a channel of 255 becomes 85. Alpha is left 0 so that the
    // caller can put its own in.
    const u32 *row = g_alphaBlendTable[k];
    return Argb(0, row[ChannelR(c)], row[ChannelG(c)], row[ChannelB(c)]);
}

// Only the alpha bits come back, ready to be joined to a colour whose alpha bits are clear.
inline u32 MaxAlpha(u32 a, u32 b) {
    return (ChannelA(a) > ChannelA(b) ? a : b) & 0xff000000;
}

// ARGB 8888 blended into a packed format: the destination pixel read as ARGB 8888, the blend rule, written
// back.
template <typename Dest> class ImgBltBlendPacked final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *destPalette, const u8 *destInverse, u32 destPitch,
             const void *sourceBits, const u32 *, u32 sourcePitch, const ImgDims &dims) const override {
        ForEachPixel<Dest::BYTES, 4>(
            destBits, destPitch, sourceBits, sourcePitch, dims, [&](u8 *d, const u8 *s) {
                // A paletted destination needs both tables: the palette to turn the old index into
                // a colour, and the inverse to find an index for the blended one.
                Dest::Write(d, ImgBlendArgb(Load32(s), Dest::Read(d, destPalette)), destInverse);
            });
    }
};

// ARGB 8888 or ARGB 4444 blended into a DXT format: each destination block decoded, the pixels inside dims
// blended, the block encoded again. KEEP_ALPHA keeps the decoded destination alpha.
template <u32 FORMAT, typename Source, bool KEEP_ALPHA> class ImgBltBlendIntoDxt final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        constexpr DxtPair pair = DxtPairOf(FORMAT);
        ForEachBlockOverPixels<pair.bytes, Source::BYTES>(
            destBits, destPitch, sourceBits, sourcePitch, dims,
            [&](u8 *block, const u8 *pixel, const BlockExtent &extent) {
                // All 16 pixels are decoded even where the source covers fewer. Those outside
                // extent keep their decoded value and go through the encoder with the rest, as a
                // block can only be written whole.
                u32 pixels[DXT_BLOCK_PIXELS];
                ImgDxtDecodeBlock(pixels, block, pair.alphaEnc, pair.mode);
                // Blocks at the right and bottom edges may have an extent below 4 x 4; going on to
                // 4 there would read past the source rectangle.
                for (u32 y = 0; y < extent.h; ++y) {
                    for (u32 x = 0; x < extent.w; ++x) {
                        u32 &dest = pixels[4 * y + x];
                        u32 blended = ImgBlendArgb(
                            Source::Read(pixel + y * sourcePitch + x * Source::BYTES, nullptr), dest);
                        // dest still holds the old pixel on the right-hand side, so its alpha byte
                        // can be joined to the blended colour before being overwritten.
                        dest = KEEP_ALPHA ? (blended & 0xffffff) | (dest & 0xff000000) : blended;
                    }
                }
                u32 words[4], resultCount;
                // The same alphaEnc and mode as in the decode, so that the block goes back in the
                // layout it came in.
                ImgDxtEncodeBlock(words, &resultCount, pixels, pair.alphaEnc, pair.mode);
                // The encoder reports how many words it made: a DXT1 block is two, a block with an
                // alpha part four.
                StoreWords(block, words, resultCount);
            });
    }
};

// ARGB 4444 into DXT5.
class ImgBltEncodeDxt5From4444 final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // A DXT5 block takes 16 bytes and an ARGB 4444 pixel 2. The old block is never read, so
        // the destination's former content has no influence.
        ForEachBlockOverPixels<16, 2>(destBits, destPitch, sourceBits, sourcePitch, dims,
                                      [&](u8 *block, const u8 *pixel, const BlockExtent &extent) {
                                          u32 pixels[DXT_BLOCK_PIXELS], words[4], resultCount;
                                          GatherBlock<FmtArgb4444>(pixels, pixel, sourcePitch, extent);
                                          ImgDxtEncodeBlock(words, &resultCount, pixels,
                                                            BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
                                          StoreWords(block, words, resultCount);
                                      });
    }
};

// By definition of the formats, DXT2 and DXT4 hold colours already multiplied by alpha, and the
// blend must not weigh such a colour by alpha again.
constexpr bool Premultiplied(u32 format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4;
}

// A 16-byte DXT source blended onto a DXT destination block by block. FLAGS: GR_BLT_BLEND, with
// GR_BLT_PRESERVE_DEST_ALPHA (the destination alpha stays) or GR_BLT_PRESERVE_DEST_RGB (the destination
// colour stays, the larger alpha is taken). Premultiplied sources add their colour as stored.
template <u32 DEST, u32 SOURCE, u32 FLAGS> class ImgBltBlendDxt final : public ImgBlitter {
public:
    static constexpr DxtPair DEST_PAIR = DxtPairOf(DEST), SOURCE_PAIR = DxtPairOf(SOURCE);
    // Tells which of the two 8-byte alpha layouts the source has, and so which of the opaque and
    // transparent tests can read it.
    static constexpr bool EXPLICIT = SOURCE_PAIR.alphaEnc == BLT_KIND_EXPLICIT_ALPHA;
    static constexpr bool KEEP_ALPHA = FLAGS & GR_BLT_PRESERVE_DEST_ALPHA;
    static constexpr bool KEEP_COLOR = FLAGS & GR_BLT_PRESERVE_DEST_RGB;

    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachBlockPair<DEST_PAIR.bytes, 16>(destBits, destPitch, sourceBits, sourcePitch, dims,
                                              [](u8 *d, const u8 *s) { BlendBlock(d, s); });
    }

private:
    // Sorts a block into three cases, cheapest first: a transparent source changes nothing, an
    // opaque one is copied as far as the options allow, and the rest is decoded, blended pixel by
    // pixel and encoded. The first two also spare the destination the loss of another encode.
    static void BlendBlock(u8 *d, const u8 *s) {
        if (EXPLICIT ? ExplicitAlphaTransparent(s) : InterpAlphaTransparent(s)) return;
        // The copies below rely on the 16-byte layout: alpha in bytes 0 to 7, colour in bytes 8 to
        // 15.
        if (EXPLICIT ? ExplicitAlphaOpaque(s) : InterpAlphaOpaque(s)) {
            if constexpr (DEST == GR_FORMAT_DXT1) {
                // The source colour block as the DXT1 block; keeping the destination alpha only where the
                // destination is wholly opaque.
                if (!KEEP_ALPHA || Dxt1FourColor(d)) {
                    memcpy(d, s + 8, 8);
                    return;
                }
            } else if constexpr (KEEP_ALPHA) {
                memcpy(d + 8, s + 8, 8);
                return;
            } else if constexpr (KEEP_COLOR) {
                // No alpha can be larger than an opaque source's, so here taking the larger one
                // amounts to copying the source's alpha block.
                memcpy(d, s, 8);
                return;
            } else {
                memcpy(d, s, 16);
                return;
            }
        }
        // Mixed source blocks arrive here, and so does an opaque one over a DXT1 block that is not
        // four-colour when its alpha must be kept: a plain copy would wipe out the destination's
        // transparent pixels.
        u32 source[DXT_BLOCK_PIXELS], dest[DXT_BLOCK_PIXELS];
        // Plain mode even for a premultiplied source: its colour has to arrive as stored, because
        // the sum below counts on alpha being in it already.
        ImgDxtDecodeBlock(source, s, SOURCE_PAIR.alphaEnc, BLT_MODE_PLAIN);
        ImgDxtDecodeBlock(dest, d, DEST_PAIR.alphaEnc, DEST_PAIR.mode);
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            u32 S = source[i], D = dest[i];
            // The colour is the destination's own, but it still passes through the decode and
            // encode with the new alpha.
            if (KEEP_COLOR) {
                dest[i] = (D & 0xffffff) | MaxAlpha(S, D);
                continue;
            }
            u32 h = s_weights.weight[ChannelA(S)]; // for a 4-bit alpha, the nibble itself
            // With h = 5, a source channel of 255 over 150 gives 85 + 100 = 185; a premultiplied
            // source stores the 85 itself and adds the same 100. The weights h and 15 - h make up
            // the whole, so the plain case needs no clamp, whereas a stored colour may be larger
            // than its alpha allows and is added with saturation.
            u32 color = Premultiplied(SOURCE) ? ImgAddSaturate(S & 0xffffff, Weighted(D, 15 - h))
                                              : Weighted(S, h) + Weighted(D, 15 - h);
            u32 alpha;
            if (DEST == GR_FORMAT_DXT1 && !KEEP_ALPHA) {
                // A DXT1 pixel is either opaque or transparent. The OR leaves an opaque
                // destination pixel opaque, while a transparent one takes the source's alpha at
                // its 16-level value.
                alpha = g_alphaExpandTable[h] | (D & 0xff000000);
            } else {
                alpha = KEEP_ALPHA ? D & 0xff000000 : MaxAlpha(S, D);
            }
            dest[i] = color | alpha;
        }
        u32 words[4], resultCount;
        ImgDxtEncodeBlock(words, &resultCount, dest, DEST_PAIR.alphaEnc, DEST_PAIR.mode);
        // A DXT1 block has 8 bytes, so storing four words would run into the next block.
        if (DEST == GR_FORMAT_DXT1) ASSERTMSG(resultCount == 2, "resultCount == 2");
        StoreWords(d, words, resultCount);
    }
};

// One block format rewritten as another without options. Only the blocks that mix colour and alpha are
// decoded and encoded again; the others copy their colour block and rewrite only alpha or end points.
template <u32 DEST, u32 SOURCE> class ImgBltTranscodeDxt final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // Each side steps by its own block size, since DXT1 blocks take 8 bytes and those of the
        // other formats here 16.
        ForEachBlockPair<DxtPairOf(DEST).bytes, DxtPairOf(SOURCE).bytes>(
            destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) { Block(d, s); });
    }

private:
    static void Block(u8 *d, const u8 *s) {
        // The pair is chosen at compile time, and the static_assert in the last branch stops an
        // unlisted pair from compiling.
        if constexpr (DEST == GR_FORMAT_DXT3 && SOURCE == GR_FORMAT_DXT1) {
            // Opaque where four-colour; otherwise transparent exactly at index 3.
            u32 words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
            if (!Dxt1FourColor(s)) {
                u32 indices = Load32(s + 4);
                words[0] = words[1] = 0;
                // Pixel i has its index at bit 2 * i and its alpha nibble in word i / 8. For pixel
                // 9 that means index bits 18 and 19, and bits 4 to 7 of the second word.
                for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
                    if ((indices >> (2 * i) & 3) != 3) words[i >> 3] |= 15u << ((i & 7) * 4);
            }
            StoreWords(d, words, 2);
            memcpy(d + 8, s, 8);
        } else if constexpr (DEST == GR_FORMAT_DXT5 && SOURCE == GR_FORMAT_DXT1) {
            u32 words[2] = {0xFFFFFFFF, 0xFFFFFFFF}; // a0 = a1 = 255, every index 7: opaque
            if (!Dxt1FourColor(s)) {
                u32 indices = Load32(s + 4), alphas[DXT_BLOCK_PIXELS];
                for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
                    alphas[i] = (indices >> (2 * i) & 3) == 3 ? 0 : 0xff000000;
                // The alphas are only 0 or 255 here; the encoder replaces both preset words.
                ImgDxtEncodeAlphaBlock(words, alphas);
            }
            StoreWords(d, words, 2);
            memcpy(d + 8, s, 8);
        } else if constexpr (DEST == GR_FORMAT_DXT1 && SOURCE == GR_FORMAT_DXT3) {
            if (ExplicitAlphaOpaque(s)) {
                memcpy(d, s + 8, 8);
            } else if (ExplicitAlphaTransparent(s)) {
                // Equal end points select the three-colour mode, where index 3 is transparent, and
                // 0xFFFFFFFF is index 3 for all 16 pixels. The source's first end point is kept as
                // the colour.
                u32 c0 = Load16(s + 8);
                const u32 words[2] = {c0 | c0 << 16, 0xFFFFFFFF};
                StoreWords(d, words, 2);
            } else {
                u32 pixels[DXT_BLOCK_PIXELS];
                ImgDxtDecodeBlock(pixels, s, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN);
                // Alphas that are neither all opaque nor all transparent have to be reduced to
                // what DXT1 can express, so this case goes through decoded pixels.
                EncodeDxt1(d, pixels, BLT_KIND_COLOR, BLT_MODE_PLAIN);
            }
        } else if constexpr (DEST == GR_FORMAT_DXT3 && SOURCE == GR_FORMAT_DXT5) {
            // Each interpolated alpha as a nibble; the colour block copied.
            u32 pixels[DXT_BLOCK_PIXELS] = {}, words[2] = {0, 0};
            ImgDxtDecodeAlphaBlock(pixels, s);
            // Rounds to the nearest of 16 steps: 255 gives 3953 / 255 = 15, 128 gives 2048 / 255 =
            // 8, and 8 gives 248 / 255 = 0.
            for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
                words[i >> 3] |= (ChannelA(pixels[i]) * 15 + 128) / 255 << ((i & 7) * 4);
            StoreWords(d, words, 2);
            memcpy(d + 8, s + 8, 8);
        } else {
            static_assert(DEST == GR_FORMAT_DXT1 && SOURCE == GR_FORMAT_DXTL);
            // The colour scaled by the luminance factor, every pixel opaque.
            if (InterpAlphaOpaque(s)) {
                memcpy(d, s + 8, 8);
            } else if (InterpAlphaTransparent(s)) {
                // End point 0 is 1 and end point 1 is 0; the first being larger selects the
                // four-colour mode, and 0x55555555 is index 1 for each pixel, which picks the zero
                // end point. Two zero end points would have selected the three-colour mode.
                const u32 words[2] = {0x00000001, 0x55555555}; // every pixel black, four-colour mode
                StoreWords(d, words, 2);
            } else {
                u32 pixels[DXT_BLOCK_PIXELS];
                ImgDxtDecodeBlock(pixels, s, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
                // The luminance factor sits in the alpha of the decoded pixels. Decoding plain and
                // encoding as premultiplied makes the scaling happen once, in this step.
                EncodeDxt1(d, pixels, 0, BLT_MODE_PREMULTIPLIED);
            }
        }
    }
};

// DXT1 with GR_BLT_PRESERVE_DEST_RGB: the destination takes the source's transparency. Where that changes
// anything, the destination is reduced to its smaller end point's colour, transparent where the source
// is.
class ImgBltDxt1Mask final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachBlockPair<8, 8>(destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) {
            u32 s0 = Load16(s), s1 = Load16(s + 2), sourceIndices = Load32(s + 4);
            u32 d0 = Load16(d), d1 = Load16(d + 2), destIndices = Load32(d + 4);
            // Both blocks are wholly transparent already, so the destination keeps even its end
            // points.
            if (s0 < s1 && sourceIndices == 0xFFFFFFFF && d0 < d1 && destIndices == sourceIndices) return;
            // Both are in four-colour mode and so have no transparent pixel; the destination keeps
            // its full colours.
            if (s0 > s1 && d0 > d1) return;
            // Only a three-colour source has transparent pixels.
            u32 indices = 0;
            // A four-colour source skips the loop and leaves indices at 0, which makes each
            // destination pixel opaque.
            if (s0 <= s1) {
                for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
                    if ((sourceIndices >> (2 * i) & 3) == 3) indices |= 3u << (2 * i);
            }
            // Putting the smaller end point first selects the three-colour mode, without which
            // index 3 would be a visible colour, and makes index 0 that end point. From 0xF800 and
            // 0x001F the block gets 0x001F, 0xF800, and its visible pixels show 0x001F.
            const u32 words[2] = {(d0 < d1 ? d0 : d1) | (d0 < d1 ? d1 : d0) << 16, indices};
            StoreWords(d, words, 2);
        });
    }
};

// DXT3 or DXT5 with GR_BLT_PRESERVE_DEST_RGB: the source's alpha block over the destination's.
class ImgBltCopyDxtAlpha final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // The alpha block is the first 8 bytes and the colour in the last 8 is not touched. The
        // bytes are copied undecoded, so both sides must have the same alpha layout.
        ForEachBlockPair<16, 16>(destBits, destPitch, sourceBits, sourcePitch, dims,
                                 [](u8 *d, const u8 *s) { memcpy(d, s, 8); });
    }
};

// One instance per format is enough, as converters hold no state. These names are local to this
// file; the g_ references at its end give access to them.
const ImgBltBlendPacked<FmtArgb4444> s_blendIntoArgb4444{};
const ImgBltBlendPacked<FmtArgb1555> s_blendIntoArgb1555{};
const ImgBltBlendPacked<FmtRgb888> s_blendIntoRgb888{};
const ImgBltBlendPacked<FmtRgb565> s_blendIntoRgb565{};
const ImgBltBlendPacked<FmtRgb555> s_blendIntoRgb555{};
const ImgBltBlendPacked<FmtAl88> s_blendIntoAl88{};
const ImgBltBlendPacked<FmtAl44> s_blendIntoAl44{};
const ImgBltBlendPacked<FmtAl8> s_blendIntoAl8{};
const ImgBltBlendPacked<FmtL8> s_blendIntoL8{};
const ImgBltBlendPacked<FmtA8> s_blendIntoA8{};
const ImgBltBlendPacked<FmtP8> s_blendIntoP8{};

// Makes two instances per format, the second keeping the destination's alpha, with the format's
// token pasted into both names.
#define INTO_DXT(format)                                                                                     \
    const ImgBltBlendIntoDxt<GR_FORMAT_##format, FmtArgb8888, false> s_blendInto##format{};                  \
    const ImgBltBlendIntoDxt<GR_FORMAT_##format, FmtArgb8888, true> s_blendInto##format##KeepAlpha{};
INTO_DXT(DXT1)
INTO_DXT(DXT2)
INTO_DXT(DXT3)
INTO_DXT(DXT4)
INTO_DXT(DXT5)
INTO_DXT(DXTA)
INTO_DXT(DXTL)
#undef INTO_DXT
const ImgBltBlendIntoDxt<GR_FORMAT_DXT5, FmtArgb4444, false> s_blend4444IntoDxt5{};
const ImgBltEncodeDxt5From4444 s_encodeDxt5From4444{};

// The options are template arguments, so each combination used below is a class of its own and Blt
// tests no flags at run time.
constexpr u32 BLEND = GR_BLT_BLEND, BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
              BLEND_KEEP_COLOR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
const ImgBltBlendDxt<GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND> s_blendDxt2{};
const ImgBltBlendDxt<GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA> s_blendDxt2KeepAlpha{};
const ImgBltBlendDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND> s_blendDxt3{};
const ImgBltBlendDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_KEEP_ALPHA> s_blendDxt3KeepAlpha{};
const ImgBltBlendDxt<GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND> s_blendDxt4{};
const ImgBltBlendDxt<GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_KEEP_ALPHA> s_blendDxt4KeepAlpha{};
const ImgBltBlendDxt<GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND> s_blendDxt5{};
const ImgBltBlendDxt<GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA> s_blendDxt5KeepAlpha{};
const ImgBltBlendDxt<GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_COLOR> s_blendDxt5KeepColor{};
// The template takes the destination first, while the names put the source first: DXT2 into DXT3
// is written as DXT3, DXT2. The transcoders below follow the same order.
const ImgBltBlendDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND> s_blendDxt2IntoDxt3{};
const ImgBltBlendDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA> s_blendDxt2IntoDxt3KeepAlpha{};
const ImgBltBlendDxt<GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND> s_blendDxt2IntoDxt1{};
const ImgBltBlendDxt<GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND> s_blendDxt3IntoDxt1{};
const ImgBltBlendDxt<GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA> s_blendDxt5IntoDxt1KeepAlpha{};

const ImgBltTranscodeDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT1> s_dxt1ToDxt3{};
const ImgBltTranscodeDxt<GR_FORMAT_DXT5, GR_FORMAT_DXT1> s_dxt1ToDxt5{};
const ImgBltTranscodeDxt<GR_FORMAT_DXT1, GR_FORMAT_DXT3> s_dxt3ToDxt1{};
const ImgBltTranscodeDxt<GR_FORMAT_DXT3, GR_FORMAT_DXT5> s_dxt5ToDxt3{};
const ImgBltTranscodeDxt<GR_FORMAT_DXT1, GR_FORMAT_DXTL> s_dxtlToDxt1{};
const ImgBltDxt1Mask s_dxt1Mask{};
const ImgBltCopyDxtAlpha s_copyDxtAlpha{};

} // namespace

// Both arguments must have a zero alpha byte, and so has the sum. Channels are added separately,
// so 200 + 100 stops at 255 instead of carrying into its neighbour.
u32 ImgAddSaturate(u32 a, u32 b) {
    ASSERTMSG(!(a & ~0xffffff), "!(a & ~0xffffff)");
    ASSERTMSG(!(b & ~0xffffff), "!(b & ~0xffffff)");
    auto add = [](u32 x, u32 y) { return x + y > 255 ? 255 : x + y; };
    return Argb(0, add(ChannelR(a), ChannelR(b)), add(ChannelG(a), ChannelG(b)),
                add(ChannelB(a), ChannelB(b)));
}

// References to the base class, bound to static objects that last as long as the program.
// ImgBlitter's destructor is protected, so outside code cannot delete through them.
const ImgBlitter &g_imgBltBlendIntoArgb4444 = s_blendIntoArgb4444,
                 &g_imgBltBlendIntoArgb1555 = s_blendIntoArgb1555,
                 &g_imgBltBlendIntoRgb888 = s_blendIntoRgb888, &g_imgBltBlendIntoRgb565 = s_blendIntoRgb565,
                 &g_imgBltBlendIntoRgb555 = s_blendIntoRgb555, &g_imgBltBlendIntoAl88 = s_blendIntoAl88,
                 &g_imgBltBlendIntoAl44 = s_blendIntoAl44, &g_imgBltBlendIntoAl8 = s_blendIntoAl8,
                 &g_imgBltBlendIntoL8 = s_blendIntoL8, &g_imgBltBlendIntoA8 = s_blendIntoA8,
                 &g_imgBltBlendIntoP8 = s_blendIntoP8;
const ImgBlitter &g_imgBltBlendIntoDxt1 = s_blendIntoDXT1, &g_imgBltBlendIntoDxt2 = s_blendIntoDXT2,
                 &g_imgBltBlendIntoDxt3 = s_blendIntoDXT3, &g_imgBltBlendIntoDxt4 = s_blendIntoDXT4,
                 &g_imgBltBlendIntoDxt5 = s_blendIntoDXT5, &g_imgBltBlendIntoDxta = s_blendIntoDXTA,
                 &g_imgBltBlendIntoDxtl = s_blendIntoDXTL;
// How alpha is treated is settled by picking one of these over its plain counterpart above, as Blt
// itself takes no options.
const ImgBlitter &g_imgBltBlendIntoDxt1KeepAlpha = s_blendIntoDXT1KeepAlpha,
                 &g_imgBltBlendIntoDxt2KeepAlpha = s_blendIntoDXT2KeepAlpha,
                 &g_imgBltBlendIntoDxt3KeepAlpha = s_blendIntoDXT3KeepAlpha,
                 &g_imgBltBlendIntoDxt4KeepAlpha = s_blendIntoDXT4KeepAlpha,
                 &g_imgBltBlendIntoDxt5KeepAlpha = s_blendIntoDXT5KeepAlpha,
                 &g_imgBltBlendIntoDxtaKeepAlpha = s_blendIntoDXTAKeepAlpha,
                 &g_imgBltBlendIntoDxtlKeepAlpha = s_blendIntoDXTLKeepAlpha;
// Two ways from ARGB 4444 into DXT5: the first blends over the old block, the second overwrites
// it.
const ImgBlitter &g_imgBltBlend4444IntoDxt5 = s_blend4444IntoDxt5,
                 &g_imgBltEncodeDxt5From4444 = s_encodeDxt5From4444;
const ImgBlitter &g_imgBltBlendDxt2 = s_blendDxt2, &g_imgBltBlendDxt2KeepAlpha = s_blendDxt2KeepAlpha,
                 &g_imgBltBlendDxt3 = s_blendDxt3, &g_imgBltBlendDxt3KeepAlpha = s_blendDxt3KeepAlpha,
                 &g_imgBltBlendDxt4 = s_blendDxt4, &g_imgBltBlendDxt4KeepAlpha = s_blendDxt4KeepAlpha,
                 &g_imgBltBlendDxt5 = s_blendDxt5, &g_imgBltBlendDxt5KeepAlpha = s_blendDxt5KeepAlpha,
                 &g_imgBltBlendDxt5KeepColor = s_blendDxt5KeepColor,
                 &g_imgBltBlendDxt2IntoDxt3 = s_blendDxt2IntoDxt3,
                 &g_imgBltBlendDxt2IntoDxt3KeepAlpha = s_blendDxt2IntoDxt3KeepAlpha,
                 &g_imgBltBlendDxt2IntoDxt1 = s_blendDxt2IntoDxt1,
                 &g_imgBltBlendDxt3IntoDxt1 = s_blendDxt3IntoDxt1,
                 &g_imgBltBlendDxt5IntoDxt1KeepAlpha = s_blendDxt5IntoDxt1KeepAlpha;
// None of these weighs source against destination: the transcoders replace the block, while the
// mask and the alpha copy take over the source's transparency.
const ImgBlitter &g_imgBltDxt1ToDxt3 = s_dxt1ToDxt3, &g_imgBltDxt1ToDxt5 = s_dxt1ToDxt5,
                 &g_imgBltDxt3ToDxt1 = s_dxt3ToDxt1, &g_imgBltDxt5ToDxt3 = s_dxt5ToDxt3,
                 &g_imgBltDxtlToDxt1 = s_dxtlToDxt1, &g_imgBltDxt1Mask = s_dxt1Mask,
                 &g_imgBltCopyDxtAlpha = s_copyDxtAlpha;

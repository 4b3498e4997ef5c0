// Block blitters: DXT formats decoded into ARGB 8888 and a few packed formats, ARGB 8888 encoded into
// every DXT format, alpha-only and part-keeping encoders, DXTA transcoders and DXT1 onto DXT1.
#include "engine/gr/img/imgbltint.h"
#include "engine/gr/img/imgdxtblk.h"

namespace {

using namespace imgpix;

// Decodes a block of a DXT format as the blitters read it: DXTA is white with its alpha, DXTN has its
// red in the alpha block and reads opaque.
template <u32 FORMAT> inline void DecodeForBlt(u32 *pixels, const u8 *block) {
    // The pair is worked out at compile time from FORMAT and gives the alpha encoding and the
    // mode, so the decoder call below carries no runtime format test.
    constexpr DxtPair pair = DxtPairOf(FORMAT);
    ImgDxtDecodeBlock(pixels, block, pair.alphaEnc, pair.mode);
    if constexpr (FORMAT == GR_FORMAT_DXTA) {
        // The OR touches just the low 24 bits, so the decoded alpha survives: a pixel with alpha
        // 0x40 ends as 0x40FFFFFF whatever colour the decoder left.
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) pixels[i] |= 0xffffff;
    } else if constexpr (FORMAT == GR_FORMAT_DXTN) {
        // The decoded alpha moves down eight bits into the red place and replaces the red that was
        // there, while green and blue stay: 0x80FF1234 becomes 0xFF801234.
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = 0xff000000 | (pixels[i] >> 8 & 0xff0000) | (pixels[i] & 0xffff);
    }
}

// DXT source into a packed destination: each block decoded, the pixels inside dims written.
template <typename Dest, u32 FORMAT> class ImgBltDecodeDxt final : public ImgBlitter {
public:
    // The unnamed pointer parameters are ignored. destInverse is not read here but handed on to
    // Dest::Write for every pixel.
    void Blt(void *destBits, const u32 *, const u8 *destInverse, u32 destPitch, const void *sourceBits,
             const u32 *, u32 sourcePitch, const ImgDims &dims) const override {
        // The walk takes the block side first and the pixel side second, so a decoder passes the
        // source before the destination. The template arguments follow the same order: bytes per
        // block, then bytes per pixel.
        ForEachBlockOverPixels<DxtPairOf(FORMAT).bytes, Dest::BYTES>(
            sourceBits, sourcePitch, destBits, destPitch, dims,
            [&](const u8 *block, u8 *pixel, const BlockExtent &extent) {
                // A block is decoded whole, all sixteen pixels, even where dims cut it short, so
                // the buffer keeps its full size whatever the extent.
                u32 pixels[DXT_BLOCK_PIXELS];
                DecodeForBlt<FORMAT>(pixels, block);
                // The extent bounds the writes, so a destination whose size is no multiple of four
                // is not overrun. The index keeps a stride of 4 in a narrow block too: with w 1
                // and h 4, pixels 0, 4, 8 and 12 are written.
                for (u32 y = 0; y < extent.h; ++y)
                    for (u32 x = 0; x < extent.w; ++x)
                        Dest::Write(pixel + y * destPitch + x * Dest::BYTES, pixels[4 * y + x], destInverse);
            });
    }
};

// ARGB 8888 into a DXT format, whole blocks.
template <u32 FORMAT> class ImgBltEncodeDxt final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        constexpr DxtPair pair = DxtPairOf(FORMAT);
        // Here the destination is the block side and therefore comes first, the reverse of the
        // decoder. Swapping the two pairs would still compile up to constness but would walk the
        // wrong memory.
        ForEachBlockOverPixels<pair.bytes, 4>(
            destBits, destPitch, sourceBits, sourcePitch, dims,
            [&](u8 *block, const u8 *pixel, const BlockExtent &extent) {
                u32 pixels[DXT_BLOCK_PIXELS];
                GatherBlock<FmtArgb8888>(pixels, pixel, sourcePitch, extent);
                // The inverse of the DXTN step in DecodeForBlt. The source alpha is dropped, and
                // the colour block gets a constant red of 0x80, which the decoder discards:
                // 0xFF801234 becomes 0x80801234.
                if constexpr (FORMAT == GR_FORMAT_DXTN) {
                    // Red goes into the alpha block; the colour block keeps green and blue.
                    for (u32 &p : pixels) p = (p & 0xff0000) << 8 | 0x800000 | (p & 0xffff);
                }
                // The array has room for the largest block, four words or 16 bytes. The encoder
                // reports how many it filled, and that count decides how much is stored, so one
                // body serves both block sizes.
                u32 words[4], resultCount;
                ImgDxtEncodeBlock(words, &resultCount, pixels, pair.alphaEnc, pair.mode);
                StoreWords(block, words, resultCount);
            });
    }
};

// ARGB 8888 alpha into the alpha block of DXT3 or DXT5; the colour block stays.
template <u32 FORMAT> class ImgBltEncodeDxtAlpha final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        constexpr DxtPair pair = DxtPairOf(FORMAT);
        // The block size is fixed at 16 rather than taken from the pair, so this template fits
        // only formats with an alpha block followed by a colour block.
        ForEachBlockOverPixels<16, 4>(destBits, destPitch, sourceBits, sourcePitch, dims,
                                      [&](u8 *block, const u8 *pixel, const BlockExtent &extent) {
                                          u32 pixels[DXT_BLOCK_PIXELS];
                                          GatherBlock<FmtArgb8888>(pixels, pixel, sourcePitch, extent);
                                          u32 words[4], resultCount;
                                          // A full block is encoded although half of it is thrown
                                          // away. The plain mode replaces the format's own mode,
                                          // which is harmless for DXT3 and DXT5 because the colour
                                          // result is not stored.
                                          ImgDxtEncodeBlock(words, &resultCount, pixels, pair.alphaEnc,
                                                            BLT_MODE_PLAIN);
                                          // Four words mean that the alpha block is present in
                                          // words 0 and 1. With a two-word result the store below
                                          // would put colour data over the alpha.
                                          ASSERTMSG(resultCount == 4, "resultCount == 4");
                                          // Two words cover bytes 0 to 7; bytes 8 to 15 of the
                                          // destination are never written and so keep their colour
                                          // exactly.
                                          StoreWords(block, words, 2);
                                      });
    }
};

// ARGB 8888 into DXT1 keeping the destination's colour (KEEP_COLOR) or its alpha.
template <bool KEEP_COLOR> class ImgBltEncodeDxt1Keeping final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachBlockOverPixels<8, 4>(destBits, destPitch, sourceBits, sourcePitch, dims,
                                     [&](u8 *block, const u8 *pixel, const BlockExtent &extent) {
                                         u32 pixels[DXT_BLOCK_PIXELS];
                                         // The destination block is read before it is written,
                                         // because the part to keep exists only there in
                                         // compressed form. Its previous contents must therefore
                                         // be valid.
                                         ImgDxtDecodeBlock(pixels, block, BLT_KIND_COLOR, BLT_MODE_PLAIN);
                                         // Declared outside both loops so that it carries over
                                         // from pixel to pixel and from row to row. Positions
                                         // outside the extent repeat the latest merged pixel: with
                                         // w 2 a row reads A B B B, and with w 4 and h 1 the lower
                                         // three rows repeat pixel 3. The encoder thus sees no
                                         // colours from outside the image.
                                         u32 last = 0;
                                         for (u32 y = 0; y < 4; ++y) {
                                             for (u32 x = 0; x < 4; ++x) {
                                                 if (x < extent.w && y < extent.h) {
                                                     // The source is loaded inside the extent test, which
                                                     // keeps reads within the image. The destination
                                                     // pixel is fetched before the assignment below
                                                     // overwrites its slot.
                                                     u32 source = Load32(pixel + y * sourcePitch + x * 4),
                                                         dest = pixels[4 * y + x];
                                                     // With source 0x00FFFFFF over destination
                                                     // 0xFF102030, keeping the colour gives 0x00102030
                                                     // and keeping the alpha gives 0xFFFFFFFF.
                                                     last = KEEP_COLOR
                                                                ? (dest & 0xffffff) | (source & 0xff000000)
                                                                : (source & 0xffffff) | (dest & 0xff000000);
                                                 }
                                                 pixels[4 * y + x] = last;
                                             }
                                         }
                                         // Colour and transparency share one DXT1 block, so the
                                         // whole block is encoded anew. The kept part passes
                                         // through the encoder as well and need not come back bit
                                         // for bit.
                                         EncodeDxt1(block, pixels, BLT_KIND_COLOR, BLT_MODE_PLAIN);
                                     });
    }
};

// DXTA into DXT5: the alpha block as it is, white colour (or, keeping the colour, the colour block stays).
template <bool KEEP_COLOR> class ImgBltDxtaToDxt5 final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // The block sizes differ, 16 bytes against 8, so the two sides advance at different rates.
        // The callback receives no extent: edge blocks are converted whole.
        ForEachBlockPair<16, 8>(destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) {
            // The DXTA block serves directly as the first half of a DXT5 block, so the alphas move
            // over without decoding or loss.
            memcpy(d, s, 8);
            if (!KEEP_COLOR) {
                // The low half, 0xFFFF, is the first endpoint, white in 565; the high half,
                // 0xFFFE, is the second. The zero index word makes all sixteen pixels pick the
                // first endpoint, so the block is pure white.
                const u32 white[2] = {0xFFFEFFFF, 0};
                StoreWords(d + 8, white, 2);
            }
        });
    }
};

// DXTA alphas into the explicit alpha block of DXT3; the colour block stays.
class ImgBltDxtaToDxt3Alpha final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachBlockPair<16, 8>(destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) {
            u32 pixels[DXT_BLOCK_PIXELS] = {};
            ImgDxtDecodeAlphaBlock(pixels, s);
            u32 words[2] = {0, 0};
            // Each alpha is rounded to the nearest of 16 levels: 8 gives 0, 9 gives 1, 128 gives
            // 2048 / 255 = 8, and 255 gives 15. Eight pixels fill a word from its low nibble up,
            // so pixel 10 lands in word 1 at bit 8.
            for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i)
                words[i >> 3] |= (ChannelA(pixels[i]) * 15 + 128) / 255 << ((i & 7) * 4);
            StoreWords(d, words, 2);
        });
    }
};

// DXT1 onto DXT1. Blending is a per-pixel choice: the source where it is opaque. Keeping the destination
// alpha, an opaque source pixel gives only its colour.
template <bool KEEP_ALPHA> class ImgBltBlendDxt1 final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachBlockPair<8, 8>(destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) {
            // A four-colour block has no transparent index, so every pixel in it is opaque; both
            // shortcuts below rest on this.
            bool fourColor = Dxt1FourColor(s);
            // An opaque block replaces the destination outright, and copying its bytes avoids a
            // lossy decode and encode. When the destination alpha must stay, the block still has
            // to be merged pixel by pixel.
            if (!KEEP_ALPHA && fourColor) {
                memcpy(d, s, 8);
                return;
            }
            // In a three-colour block index 3 means transparent, and an index word of all ones is
            // index 3 sixteen times. The mode test is needed because in a four-colour block the
            // same bits name a real colour. Returning early also spares the destination a
            // re-encode.
            if (!fourColor && Load32(s + 4) == 0xFFFFFFFF) return; // wholly transparent
            u32 source[DXT_BLOCK_PIXELS], dest[DXT_BLOCK_PIXELS];
            ImgDxtDecodeBlock(source, s, BLT_KIND_COLOR, BLT_MODE_PLAIN);
            ImgDxtDecodeBlock(dest, d, BLT_KIND_COLOR, BLT_MODE_PLAIN);
            for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) {
                // A transparent source pixel leaves the decoded destination pixel as it was.
                if (!ChannelA(source[i])) continue;
                // Source 0xFF112233 over a transparent destination pixel gives 0xFF112233 when
                // blending, but 0x00112233 when the alpha is kept, so the pixel stays transparent.
                dest[i] = KEEP_ALPHA ? (source[i] & 0xffffff) | (dest[i] & 0xff000000) : source[i];
            }
            u32 words[4], resultCount;
            // The merged block is compressed afresh, so destination pixels the source did not
            // touch may shift slightly too. Two words make up the complete DXT1 block.
            ImgDxtEncodeBlock(words, &resultCount, dest, BLT_KIND_COLOR, BLT_MODE_PLAIN);
            StoreWords(d, words, 2);
        });
    }
};

// The blitter classes here add no data members and Blt is const, so one shared object per template
// instance is enough.
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXT1> s_decodeDxt1{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXT2> s_decodeDxt2{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXT3> s_decodeDxt3{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXT4> s_decodeDxt4{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXT5> s_decodeDxt5{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXTA> s_decodeDxta{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXTL> s_decodeDxtl{};
const ImgBltDecodeDxt<FmtArgb8888, GR_FORMAT_DXTN> s_decodeDxtn{};

const ImgBltDecodeDxt<FmtRgb565, GR_FORMAT_DXT1> s_dxt1ToRgb565{};
const ImgBltDecodeDxt<FmtArgb1555, GR_FORMAT_DXT1> s_dxt1ToArgb1555{};
const ImgBltDecodeDxt<FmtL8, GR_FORMAT_DXT1> s_dxt1ToL8{};
const ImgBltDecodeDxt<FmtA8, GR_FORMAT_DXT1> s_dxt1ToA8{};
const ImgBltDecodeDxt<FmtArgb4444, GR_FORMAT_DXT2> s_dxt2ToArgb4444{};
const ImgBltDecodeDxt<FmtArgb4444, GR_FORMAT_DXT3> s_dxt3ToArgb4444{};
const ImgBltDecodeDxt<FmtArgb4444, GR_FORMAT_DXT4> s_dxt4ToArgb4444{};
const ImgBltDecodeDxt<FmtArgb4444, GR_FORMAT_DXT5> s_dxt5ToArgb4444{};
const ImgBltDecodeDxt<FmtArgb4444, GR_FORMAT_DXTA> s_dxtaToArgb4444{};
const ImgBltDecodeDxt<FmtRgb565, GR_FORMAT_DXTL> s_dxtlToRgb565{};

const ImgBltEncodeDxt<GR_FORMAT_DXT1> s_encodeDxt1{};
const ImgBltEncodeDxt<GR_FORMAT_DXT2> s_encodeDxt2{};
const ImgBltEncodeDxt<GR_FORMAT_DXT3> s_encodeDxt3{};
const ImgBltEncodeDxt<GR_FORMAT_DXT4> s_encodeDxt4{};
const ImgBltEncodeDxt<GR_FORMAT_DXT5> s_encodeDxt5{};
const ImgBltEncodeDxt<GR_FORMAT_DXTA> s_encodeDxta{};
const ImgBltEncodeDxt<GR_FORMAT_DXTL> s_encodeDxtl{};
const ImgBltEncodeDxt<GR_FORMAT_DXTN> s_encodeDxtn{};

const ImgBltEncodeDxtAlpha<GR_FORMAT_DXT3> s_encodeDxt3Alpha{};
const ImgBltEncodeDxtAlpha<GR_FORMAT_DXT5> s_encodeDxt5Alpha{};
// The flag names what survives in the destination: true keeps its colour and takes the source
// alpha, false does the opposite.
const ImgBltEncodeDxt1Keeping<true> s_encodeDxt1KeepColor{};
const ImgBltEncodeDxt1Keeping<false> s_encodeDxt1KeepAlpha{};
// Here false also writes the white colour block, while true, published under the Alpha name,
// writes the alpha half alone.
const ImgBltDxtaToDxt5<false> s_dxtaToDxt5{};
const ImgBltDxtaToDxt5<true> s_dxtaToDxt5Alpha{};
const ImgBltDxtaToDxt3Alpha s_dxtaToDxt3Alpha{};
const ImgBltBlendDxt1<false> s_blendDxt1{};
const ImgBltBlendDxt1<true> s_blendDxt1KeepAlpha{};

} // namespace

// The objects above are local to this file; these references give them names that match the extern
// declarations in imgbltint.h. They bind to static objects, so they stay valid as long as the
// program runs.
const ImgBlitter &g_imgBltDecodeDxt1 = s_decodeDxt1, &g_imgBltDecodeDxt2 = s_decodeDxt2,
                 &g_imgBltDecodeDxt3 = s_decodeDxt3, &g_imgBltDecodeDxt4 = s_decodeDxt4,
                 &g_imgBltDecodeDxt5 = s_decodeDxt5, &g_imgBltDecodeDxta = s_decodeDxta,
                 &g_imgBltDecodeDxtl = s_decodeDxtl, &g_imgBltDecodeDxtn = s_decodeDxtn;
const ImgBlitter &g_imgBltDxt1ToRgb565 = s_dxt1ToRgb565, &g_imgBltDxt1ToArgb1555 = s_dxt1ToArgb1555,
                 &g_imgBltDxt1ToL8 = s_dxt1ToL8, &g_imgBltDxt1ToA8 = s_dxt1ToA8,
                 &g_imgBltDxt2ToArgb4444 = s_dxt2ToArgb4444, &g_imgBltDxt3ToArgb4444 = s_dxt3ToArgb4444,
                 &g_imgBltDxt4ToArgb4444 = s_dxt4ToArgb4444, &g_imgBltDxt5ToArgb4444 = s_dxt5ToArgb4444,
                 &g_imgBltDxtaToArgb4444 = s_dxtaToArgb4444, &g_imgBltDxtlToRgb565 = s_dxtlToRgb565;
const ImgBlitter &g_imgBltEncodeDxt1 = s_encodeDxt1, &g_imgBltEncodeDxt2 = s_encodeDxt2,
                 &g_imgBltEncodeDxt3 = s_encodeDxt3, &g_imgBltEncodeDxt4 = s_encodeDxt4,
                 &g_imgBltEncodeDxt5 = s_encodeDxt5, &g_imgBltEncodeDxta = s_encodeDxta,
                 &g_imgBltEncodeDxtl = s_encodeDxtl, &g_imgBltEncodeDxtn = s_encodeDxtn;
const ImgBlitter &g_imgBltEncodeDxt3Alpha = s_encodeDxt3Alpha, &g_imgBltEncodeDxt5Alpha = s_encodeDxt5Alpha,
                 &g_imgBltEncodeDxt1KeepColor = s_encodeDxt1KeepColor,
                 &g_imgBltEncodeDxt1KeepAlpha = s_encodeDxt1KeepAlpha;
const ImgBlitter &g_imgBltDxtaToDxt5 = s_dxtaToDxt5, &g_imgBltDxtaToDxt5Alpha = s_dxtaToDxt5Alpha,
                 &g_imgBltDxtaToDxt3Alpha = s_dxtaToDxt3Alpha;
const ImgBlitter &g_imgBltBlendDxt1 = s_blendDxt1, &g_imgBltBlendDxt1KeepAlpha = s_blendDxt1KeepAlpha;

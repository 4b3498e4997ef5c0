// Converters between the packed formats: copies, expansion into ARGB 8888, reduction from it, the few
// direct conversions and blending onto the same format. Every channel rescale goes through the precision
// sub-tables and every blend through g_alphaBlendTable.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgbltint.h"
#include "engine/gr/img/imgpix.h"

#include <cstring>

namespace {

using namespace imgpix;

// A plain copy of rows of bytes; one copy when both sides are contiguous.
inline void CopyRows(void *destBits, u32 destPitch, const void *sourceBits, u32 sourcePitch, u64 rowBytes,
                     u32 rows) {
    // An empty area returns here, before either pointer is used.
    if (!rowBytes || !rows) return;
    // Rows lie back to back only when both pitches equal the row length, and only then is the
    // whole area one run of bytes. With 10 pixels of 3 bytes and pitches of 32, a single copy
    // would shift the later rows, so that case goes row by row and leaves the 2 bytes after each
    // destination row as they were.
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        memcpy(destBits, sourceBits, (size_t)(rowBytes * rows));
        return;
    }
    auto *d = (u8 *)destBits;
    auto *s = (const u8 *)sourceBits;
    for (u32 y = 0; y < rows; ++y, d += destPitch, s += sourcePitch) memcpy(d, s, (size_t)rowBytes);
}

// Copies pixels as raw bytes, so only the pixel size matters and one instance serves several
// formats of that size. The palettes are ignored: a P 8 copy keeps the indices as they are, which
// gives the same colours only if both sides use the same palette.
template <u32 BYTES> class ImgBltCopy final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // The width is widened before the multiplication, so that a large row does not wrap in 32
        // bits.
        CopyRows(destBits, destPitch, sourceBits, sourcePitch, (u64)dims.cx * BYTES, dims.cy);
    }
};

// Rows of 4 x 4 blocks of BLOCK_BYTES each.
template <u32 BLOCK_BYTES> class ImgBltCopyBlocks final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        // A partly covered block is stored whole, so both sizes are rounded up: 5 x 5 pixels make
        // 2 blocks across and 2 rows of blocks. Adding the 3 in 64 bits keeps a size near the top
        // of the range from wrapping to zero. Both pitches count bytes from one row of blocks to
        // the next, not from one row of pixels to the next.
        u64 blocksWide = ((u64)dims.cx + 3) >> 2;
        u32 blockRows = (u32)(((u64)dims.cy + 3) >> 2);
        CopyRows(destBits, destPitch, sourceBits, sourcePitch, blocksWide * BLOCK_BYTES, blockRows);
    }
};

// Source format to destination format through ARGB 8888, pixel by pixel.
template <typename Dest, typename Source> class ImgBltConvert final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *destInverse, u32 destPitch, const void *sourceBits,
             const u32 *sourcePalette, u32 sourcePitch, const ImgDims &dims) const override {
        // Read turns the source bytes into one ARGB 8888 value and Write packs it for the
        // destination. The source palette and the destination's inverse palette are handed to each
        // pair of formats, though formats without a palette have no need of them, so one template
        // serves them all.
        ForEachPixel<Dest::BYTES, Source::BYTES>(
            destBits, destPitch, sourceBits, sourcePitch, dims,
            [&](u8 *d, const u8 *s) { Dest::Write(d, Source::Read(s, sourcePalette), destInverse); });
    }
};

// The blend rule onto the same format: both pixels read as ARGB 8888, mixed, written back.
template <typename Format> class ImgBltBlend final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *destPalette, const u8 *destInverse, u32 destPitch,
             const void *sourceBits, const u32 *sourcePalette, u32 sourcePitch,
             const ImgDims &dims) const override {
        ForEachPixel<Format::BYTES, Format::BYTES>(
            destBits, destPitch, sourceBits, sourcePitch, dims, [&](u8 *d, const u8 *s) {
                // The order of the arguments matters: the source comes first because its alpha
                // sets the weights in ImgBlendArgb. The destination is read in full before Write
                // replaces it.
                Format::Write(d, ImgBlendArgb(Format::Read(s, sourcePalette), Format::Read(d, destPalette)),
                              destInverse);
            });
    }
};

// ARGB 1555 blends by choice, not by mixing: a source pixel with its alpha bit set replaces the
// destination pixel.
class ImgBltBlend1555 final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *, const u8 *, u32 destPitch, const void *sourceBits, const u32 *,
             u32 sourcePitch, const ImgDims &dims) const override {
        ForEachPixel<2, 2>(destBits, destPitch, sourceBits, sourcePitch, dims, [](u8 *d, const u8 *s) {
            // The alpha bit is bit 15 of the little-endian pixel, which is the top bit of its
            // second byte. Pixels without it are left untouched, and the two bytes are copied
            // without needing an aligned address.
            if (s[1] & 0x80) memcpy(d, s, 2);
        });
    }
};

// P 8 takes the source's palette colour where it is opaque and keeps the destination's own colour
// elsewhere; either is then mapped through the destination's inverse palette.
class ImgBltBlendPaletted final : public ImgBlitter {
public:
    void Blt(void *destBits, const u32 *destPalette, const u8 *destInverse, u32 destPitch,
             const void *sourceBits, const u32 *sourcePalette, u32 sourcePitch,
             const ImgDims &dims) const override {
        ForEachPixel<1, 1>(destBits, destPitch, sourceBits, sourcePitch, dims, [&](u8 *d, const u8 *s) {
            // The top bit of the colour is the top bit of its alpha, so an alpha of 128 or more
            // counts as opaque. A kept pixel also goes through the inverse lookup, so its index
            // can change when the table gives another index for the same colour.
            u32 source = sourcePalette[*s];
            *d = InverseLookup(destInverse, source >> 31 ? source : destPalette[*d]);
        });
    }
};

// The direct conversions that skip ARGB 8888.
struct FmtP8AsRgb888 {
    // This and the two types below have only a Read, so they can stand as the Source of
    // ImgBltConvert but not as its Dest.
    static constexpr u32 BYTES = 1;
    static u32 Read(const u8 *s, const u32 *palette) { return palette[*s]; } // RGB 888 drops the alpha
};
struct FmtL8AsRgb565 {
    static constexpr u32 BYTES = 1;
    // The single byte supplies the grey level, and no palette is consulted.
    static u32 Read(const u8 *s, const u32 *) { return Grey(255, *s); }
};
struct FmtA8AsArgb4444 {
    static constexpr u32 BYTES = 1;
    // The byte becomes the alpha over white, so 0x80 gives 0x80FFFFFF. The cast comes before the
    // shift because a promoted byte is a signed int, and 0x80 << 24 does not fit in one.
    static u32 Read(const u8 *s, const u32 *) { return (u32)*s << 24 | 0xffffff; }
};

// The blitters below hold no data of their own and Blt is const, so one shared instance of each is
// enough for all callers.
const ImgBltCopy<1> s_copy1{};
const ImgBltCopy<2> s_copy2{};
const ImgBltCopy<3> s_copy3{};
const ImgBltCopy<4> s_copy4{};
const ImgBltCopyBlocks<8> s_copyBlock8{};
const ImgBltCopyBlocks<16> s_copyBlock16{};

// The template takes the destination first and the source second, the same order as the rows of
// the registration table.
const ImgBltConvert<FmtArgb8888, FmtXrgb8888> s_xrgbToArgb{};
const ImgBltConvert<FmtRgb888, FmtP8AsRgb888> s_p8ToRgb888{};
const ImgBltConvert<FmtRgb565, FmtL8AsRgb565> s_l8ToRgb565{};
const ImgBltConvert<FmtArgb4444, FmtA8AsArgb4444> s_a8ToArgb4444{};

// Expansion uses only the Read of the packed format, since the destination here is ARGB 8888
// throughout.
const ImgBltConvert<FmtArgb8888, FmtArgb4444> s_expandArgb4444{};
const ImgBltConvert<FmtArgb8888, FmtArgb1555> s_expandArgb1555{};
const ImgBltConvert<FmtArgb8888, FmtRgb888> s_expandRgb888{};
const ImgBltConvert<FmtArgb8888, FmtRgb565> s_expandRgb565{};
const ImgBltConvert<FmtArgb8888, FmtRgb555> s_expandRgb555{};
const ImgBltConvert<FmtArgb8888, FmtR32f> s_expandR32f{};
const ImgBltConvert<FmtArgb8888, FmtAl88> s_expandAl88{};
const ImgBltConvert<FmtArgb8888, FmtAl44> s_expandAl44{};
const ImgBltConvert<FmtArgb8888, FmtAl8> s_expandAl8{};
const ImgBltConvert<FmtArgb8888, FmtL8> s_expandL8{};
const ImgBltConvert<FmtArgb8888, FmtA8> s_expandA8{};
const ImgBltConvert<FmtArgb8888, FmtP8> s_expandP8{};
const ImgBltConvert<FmtArgb8888, FmtVu88> s_expandVu88{};

// Reduction is the mirror case: the packed format supplies Write, and what it cannot hold is lost.
const ImgBltConvert<FmtXrgb8888, FmtArgb8888> s_reduceXrgb8888{};
const ImgBltConvert<FmtArgb4444, FmtArgb8888> s_reduceArgb4444{};
const ImgBltConvert<FmtArgb1555, FmtArgb8888> s_reduceArgb1555{};
const ImgBltConvert<FmtRgb888, FmtArgb8888> s_reduceRgb888{};
const ImgBltConvert<FmtRgb565, FmtArgb8888> s_reduceRgb565{};
const ImgBltConvert<FmtRgb555, FmtArgb8888> s_reduceRgb555{};
const ImgBltConvert<FmtAl88, FmtArgb8888> s_reduceAl88{};
const ImgBltConvert<FmtAl44, FmtArgb8888> s_reduceAl44{};
// It serves both L 8 and AL 8 as destination in the registration table.
const ImgBltConvert<FmtL8, FmtArgb8888> s_reduceLuminance{};
const ImgBltConvert<FmtA8, FmtArgb8888> s_reduceA8{};
const ImgBltConvert<FmtP8, FmtArgb8888> s_reduceP8{};
const ImgBltConvert<FmtVu88, FmtArgb8888> s_reduceVu88{};

// Formats that can be mixed share the template; ARGB 1555 and P 8 have their own classes because
// they choose between two pixels instead.
const ImgBltBlend<FmtArgb8888> s_blendArgb8888{};
const ImgBltBlend<FmtArgb4444> s_blendArgb4444{};
const ImgBltBlend1555 s_blendArgb1555{};
const ImgBltBlend<FmtAl88> s_blendAl88{};
const ImgBltBlend<FmtAl44> s_blendAl44{};
const ImgBltBlend<FmtAl8> s_blendAl8{};
const ImgBltBlend<FmtA8> s_blendA8{};
const ImgBltBlendPaletted s_blendP8{};

} // namespace

// Mixes two ARGB 8888 pixels by the source's alpha. The weight table reduces that alpha to a row
// number h, and the colours are sums of two table entries, so no multiplication is done here.
u32 ImgBlendArgb(u32 source, u32 dest) {
    // The weight has to lie in 0 to 15, because 15 - h is unsigned and would wrap for anything
    // larger.
    u32 h = s_weights.weight[ChannelA(source)];
    // The two row numbers add up to 15: with h = 5 the source uses row 5 and the destination row
    // 10.
    const u32 *sourceRow = g_alphaBlendTable[h], *destRow = g_alphaBlendTable[15 - h];
    // Alpha is not mixed; the larger one wins. A source alpha of 0x40 over a destination alpha of
    // 0xFF leaves 0xFF, so blending cannot make a pixel more transparent.
    u32 alpha = ChannelA(source) > ChannelA(dest) ? ChannelA(source) : ChannelA(dest);
    return Argb(alpha, sourceRow[ChannelR(source)] + destRow[ChannelR(dest)],
                sourceRow[ChannelG(source)] + destRow[ChannelG(dest)],
                sourceRow[ChannelB(source)] + destRow[ChannelB(dest)]);
}

// The objects above are local to this source file and are reached from outside through these
// references. They bind to objects of static storage without running code at start-up, so the
// registration table can take the addresses while it is being built, whichever source file is
// initialised first.
const ImgBlitter &g_imgBltCopy1 = s_copy1, &g_imgBltCopy2 = s_copy2, &g_imgBltCopy3 = s_copy3,
                 &g_imgBltCopy4 = s_copy4;
const ImgBlitter &g_imgBltCopyBlock8 = s_copyBlock8, &g_imgBltCopyBlock16 = s_copyBlock16;
const ImgBlitter &g_imgBltXrgb8888ToArgb8888 = s_xrgbToArgb, &g_imgBltP8ToRgb888 = s_p8ToRgb888,
                 &g_imgBltL8ToRgb565 = s_l8ToRgb565, &g_imgBltA8ToArgb4444 = s_a8ToArgb4444;
const ImgBlitter &g_imgBltExpandArgb4444 = s_expandArgb4444, &g_imgBltExpandArgb1555 = s_expandArgb1555,
                 &g_imgBltExpandRgb888 = s_expandRgb888, &g_imgBltExpandRgb565 = s_expandRgb565,
                 &g_imgBltExpandRgb555 = s_expandRgb555, &g_imgBltExpandR32f = s_expandR32f,
                 &g_imgBltExpandAl88 = s_expandAl88, &g_imgBltExpandAl44 = s_expandAl44,
                 &g_imgBltExpandAl8 = s_expandAl8, &g_imgBltExpandL8 = s_expandL8,
                 &g_imgBltExpandA8 = s_expandA8, &g_imgBltExpandP8 = s_expandP8,
                 &g_imgBltExpandVu88 = s_expandVu88;
const ImgBlitter &g_imgBltReduceXrgb8888 = s_reduceXrgb8888, &g_imgBltReduceArgb4444 = s_reduceArgb4444,
                 &g_imgBltReduceArgb1555 = s_reduceArgb1555, &g_imgBltReduceRgb888 = s_reduceRgb888,
                 &g_imgBltReduceRgb565 = s_reduceRgb565, &g_imgBltReduceRgb555 = s_reduceRgb555,
                 &g_imgBltReduceAl88 = s_reduceAl88, &g_imgBltReduceAl44 = s_reduceAl44,
                 &g_imgBltReduceLuminance = s_reduceLuminance, &g_imgBltReduceA8 = s_reduceA8,
                 &g_imgBltReduceP8 = s_reduceP8, &g_imgBltReduceVu88 = s_reduceVu88;
const ImgBlitter &g_imgBltBlendArgb8888 = s_blendArgb8888, &g_imgBltBlendArgb4444 = s_blendArgb4444,
                 &g_imgBltBlendArgb1555 = s_blendArgb1555, &g_imgBltBlendAl88 = s_blendAl88,
                 &g_imgBltBlendAl44 = s_blendAl44, &g_imgBltBlendAl8 = s_blendAl8,
                 &g_imgBltBlendA8 = s_blendA8, &g_imgBltBlendP8 = s_blendP8;

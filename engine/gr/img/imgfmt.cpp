/*
 * Answers questions about pixel formats from two constant tables indexed by format, and converts
 * single packed pixels. Channel masks are not stored but computed from the field widths, with two
 * formats handled apart, and the search by masks runs over the same computation. Conversion goes
 * through four 8-bit channels: unpack and widen, reconcile luminance with colour, then narrow and
 * pack. There is no state beyond the constant tables, and a format out of range is caught by an
 * assertion.
 */
#include "engine/gr/img/imgfmt.h"

#include "base/core/assert.h"
#include "engine/gr/img/imgprec.h"

namespace {

// Widths that are all 0 mark formats without packed channel fields, such as the block formats and
// P 8.
struct FormatInfo {
    const wchar *name;
    u32 bits;
    u32 alphaBits;
    u8 width[4]; // blue, green, red, alpha
};

// Rows are found by GR_FORMAT value, so they must keep the order of the enum; the same goes for
// s_flags.
const FormatInfo s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 32, 8, {8, 8, 8, 8}}, {u"XRGB 8888", 32, 8, {8, 8, 8, 0}},
    {u"ARGB 4444", 16, 4, {4, 4, 4, 4}}, {u"ARGB 1555", 16, 1, {5, 5, 5, 1}},
    {u"RGB 888", 24, 0, {8, 8, 8, 0}},   {u"RGB 565", 16, 0, {5, 6, 5, 0}},
    {u"RGB 555", 16, 0, {5, 5, 5, 0}},   {u"R 32F", 32, 0, {0, 0, 32, 0}},
    {u"AL 88", 16, 8, {0, 0, 8, 8}},     {u"AL 44", 8, 4, {0, 0, 4, 4}},
    {u"AL 8", 8, 8, {0, 0, 8, 0}},       {u"L 8", 8, 0, {0, 0, 8, 0}},
    {u"A 8", 8, 8, {0, 0, 0, 8}},        {u"P 8", 8, 1, {0, 0, 0, 0}},
    {u"VU 88", 16, 0, {0, 0, 0, 0}},     {u"DXT1", 4, 1, {0, 0, 0, 0}},
    {u"DXT2", 8, 4, {0, 0, 0, 0}},       {u"DXT3", 8, 4, {0, 0, 0, 0}},
    {u"DXT4", 8, 4, {0, 0, 0, 0}},       {u"DXT5", 8, 4, {0, 0, 0, 0}},
    {u"DXTA", 4, 4, {0, 0, 0, 0}},       {u"DXTL", 8, 0, {0, 0, 0, 0}},
    {u"DXTN", 8, 0, {0, 0, 0, 0}},
};

// Sums of the IMG_FMT class bits. ARGB 1555, for example, has 0x72 = 0x40 + 0x20 + 0x10 + 0x2:
// one-bit alpha, alpha, colour, packed colour.
const u32 s_flags[GR_FORMATS] = {
    0xb2, 0x12, 0xb2,  0x72, 0x12, 0x12, 0x12, 0x100, 0x1a4, 0x1a4, 0x1a4, 0x104,
    0xa2, 0x78, 0x400, 0x71, 0xb1, 0xb1, 0xb1, 0xb1,  0xa1,  0x11,  0x201,
};

const FormatInfo &Info(u32 format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format];
}

// Masks of the four fields computed from the widths; a full-width field gives 0.
void MasksFromWidths(const FormatInfo &info, ImgFmtChannelMasks *masks) {
    u32 out[4];
    u32 shift = 0;
    for (int c = 0; c < 4; ++c) {
        u32 width = info.width[c];
        // Shifting a u32 by 32 is undefined, hence the two tests. RGB 565 gives blue 0x1f, green
        // 0x7e0 and red 0xf800.
        u32 mask = width >= 32 ? 0 : ((1u << width) - 1);
        out[c] = shift >= 32 ? 0 : mask << shift;
        shift += width;
    }
    *masks = {out[0], out[1], out[2], out[3]};
}

// Scales a field to 0..255. value must fit in width bits, since it is added to the start of that
// width's part of the table.
u32 Widen(u32 value, u32 width) {
    switch (width) {
    case 0: return 255; // an absent channel reads as full
    case 1: return value ? 255 : 0;
    case 4: return g_imgPrecTable[IMG_PREC_UP_8_4 + value];
    case 5: return g_imgPrecTable[IMG_PREC_UP_8_5 + value];
    case 6: return g_imgPrecTable[IMG_PREC_UP_8_6 + value];
    case 8: return value;
    default: FATAL("unsupported channel width");
    }
}

// The reverse of Widen, for value 0..255. Width 0 has no case, so the caller must skip absent
// channels. One bit is set from 128 upwards.
u32 Narrow(u32 value, u32 width) {
    switch (width) {
    case 1: return value >> 7;
    case 4: return g_imgPrecTable[IMG_PREC_DN_4_8 + value];
    case 5: return g_imgPrecTable[IMG_PREC_DN_5_8 + value];
    case 6: return g_imgPrecTable[IMG_PREC_DN_6_8 + value];
    case 8: return value;
    default: FATAL("unsupported channel width");
    }
}

} // namespace

u32 ImgFmtClassify(u32 format) {
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

const wchar *ImgFmtGetName(u32 format) {
    return Info(format).name;
}

u32 ImgFmtGetBitCount(u32 format) {
    return Info(format).bits;
}

u32 ImgFmtGetAlphaBits(u32 format) {
    return Info(format).alphaBits;
}

ImgDims *ImgFmtGetBlockDims(ImgDims *dims, u32 format) {
    ASSERT(format < GR_FORMATS);
    if (s_flags[format] & IMG_FMT_COMPRESSED) {
        *dims = {DXT_BLOCK_CX, DXT_BLOCK_CY};
    } else {
        *dims = {1, 1};
    }
    return dims;
}

ImgFmtChannelMasks *ImgFmtGetChannelMasks(ImgFmtChannelMasks *masks, u32 format) {
    const FormatInfo &info = Info(format);
    // The widths cannot express these two: the AL 8 fields share the same byte, and VU 88 has no
    // widths at all.
    if (format == GR_FORMAT_AL8) {
        *masks = {0, 0, 0xff, 0xff};
    } else if (format == GR_FORMAT_VU88) {
        *masks = {0, 0xff00, 0xff, 0};
    } else {
        MasksFromWidths(info, masks);
    }
    return masks;
}

u32 ImgFmtFromMasks(const ImgFmtChannelMasks &masks, bool luminance) {
    u32 family = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    // Table order decides between equal masks. XRGB 8888 and RGB 888 share theirs, so the search
    // answers XRGB 8888, and a caller with 24-bit pixels has to tell them apart itself.
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        if (!(s_flags[format] & family)) continue;
        ImgFmtChannelMasks own;
        ImgFmtGetChannelMasks(&own, format);
        if (own.blue == masks.blue && own.green == masks.green && own.red == masks.red &&
            own.alpha == masks.alpha) {
            return format;
        }
    }
    return GR_FORMATS;
}

u32 ImgFmtConvertPixel(u32 destFormat, u32 sourceFormat, u32 value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Unpack into 8 bits per channel, in the order blue, green, red, alpha.
    const FormatInfo &source = s_formats[sourceFormat];
    u32 channel[4];
    u32 shift = 0;
    for (int c = 0; c < 4; ++c) {
        u32 width = source.width[c];
        // The width test also keeps the shift below 32, as an absent field may start past the last
        // one.
        u32 field = width ? (value >> shift) & ((1u << width) - 1) : 0;
        channel[c] = Widen(field, width);
        shift += width;
    }
    // The single byte serves as alpha too, but its alpha width is 0 and would have read as 255.
    if (sourceFormat == GR_FORMAT_AL8) channel[0] = channel[1] = channel[2] = channel[3] = value & 0xff;

    bool sourceLum = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
    bool destLum = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
    if (sourceLum && !destLum) {
        // Luminance was unpacked into red; blue and green are absent there and read 255 until
        // replaced.
        channel[0] = channel[1] = channel[2];
    } else if (destLum && !sourceLum) {
        // A plain average without weights: ARGB 8888 0xff302010 has 16, 32 and 48, so L 8 becomes
        // 96 / 3 = 32.
        channel[0] = channel[1] = channel[2] = (channel[0] + channel[1] + channel[2]) / 3;
    }

    const FormatInfo &dest = s_formats[destFormat];
    u32 out = 0;
    shift = 0;
    for (int c = 0; c < 4; ++c) {
        u32 width = dest.width[c];
        if (width) out |= Narrow(channel[c], width) << shift;
        shift += width;
    }
    return out;
}

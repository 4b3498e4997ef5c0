/*
 * Reads and writes flat 8-bit-per-channel Photoshop images, and also writes bare level bytes with
 * no header. ParseLayout does the checking for both probe and reader: it walks the header, the
 * colour table, two skipped sections and the pixel data, and records where the channels lie. The
 * reader parses the same bytes again and asserts that format and dims agree with the caller's, so
 * a file must pass ImgPsdProbe first. Files hold one plane per channel while memory holds
 * interleaved pixels; ChannelByte maps between the two in both directions.
 */
#include "base/core/assert.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr u32 PSD_SIGNATURE = 0x38425053; // "8BPS"
constexpr u32 HEADER_BYTES = 26;
constexpr u32 MODE_GREY = 1, MODE_INDEXED = 2, MODE_RGB = 3;
constexpr u32 PSD_COMP_RAW = 0, PSD_COMP_RLE = 1;
constexpr u32 COLOR_TABLE_BYTES = 0x300;

inline u32 Be16(const u8 *p) {
    return p[0] << 8 | p[1];
}
inline u32 Be32(const u8 *p) {
    // The cast keeps a first byte of 0x80 or more from being shifted into the sign bit of an int.
    return (u32)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void PutBe16(u8 *p, u32 v) {
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}
inline void PutBe32(u8 *p, u32 v) {
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

struct PsdLayout {
    u32 format, channels, channelsRead, colorModeLength;
    ImgDims dims;
    u64 compressionOffset, dataOffset; // the compression field; the channel data (after the row table)
    u32 compression;
};

// The memory byte of a pixel that channel c fills: red, green, blue, alpha for colour images.
inline u32 ChannelByte(u32 channel, u32 pixelBytes) {
    // Memory order is blue, green, red, alpha, so file channel 0 (red) lands in byte 2 of each
    // pixel.
    static const u32 rgba[4] = {2, 1, 0, 3};
    return pixelBytes == 1 ? 0 : rgba[channel];
}

// Decodes one packed row into width bytes at dest (pixelBytes apart); false unless the row yields exactly
// width bytes and ends exactly at rowEnd.
bool DecodeRow(const u8 *row, const u8 *rowEnd, u8 *dest, u32 width, u32 pixelBytes) {
    u32 k = 0;
    while (row < rowEnd) {
        u32 header = *row++;
        // A header below 128 announces header + 1 literal bytes, so 2 is followed by three bytes
        // to copy.
        if (header < 128) {
            u32 count = header + 1;
            if ((u64)(rowEnd - row) < count || k + count > width) return false;
            for (u32 i = 0; i < count; ++i, ++k)
                if (dest) dest[(u64)k * pixelBytes] = row[i];
            row += count;
        } else {
            // Otherwise the next byte repeats 257 - header times: 254 gives three copies. The
            // width check comes before the writes, so a row that is too long cannot run past dest.
            u32 count = 257 - header;
            if (row >= rowEnd || k + count > width) return false;
            for (u32 i = 0; i < count; ++i, ++k)
                if (dest) dest[(u64)k * pixelBytes] = *row;
            ++row;
        }
    }
    return k == width;
}

// Everything the reader reads, checked inside the data; false for a file to refuse.
bool ParseLayout(const u8 *data, u32 bytes, PsdLayout *l) {
    if (bytes <= 25 || Be32(data) != PSD_SIGNATURE || Be16(data + 4) != 1 || Be16(data + 22) != 8)
        return false;
    l->channels = Be16(data + 12);
    l->dims = {Be32(data + 18), Be32(data + 14)};
    u32 mode = Be16(data + 24);
    if (mode == MODE_GREY && l->channels >= 1) {
        // Grey images are read from channel 0 alone, whatever else they carry.
        l->format = GR_FORMAT_L8;
    } else if (mode == MODE_INDEXED && l->channels == 1) {
        l->format = GR_FORMAT_P8;
    } else if (mode == MODE_RGB && l->channels >= 3) {
        l->format = l->channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
    } else {
        return false;
    }
    if (!l->dims.cx || !l->dims.cy || !ImgCheckSize(l->format, l->dims, 1)) return false;
    l->channelsRead = ImgFmtGetBitCount(l->format) / 8;
    if (bytes < HEADER_BYTES + 4) return false;
    l->colorModeLength = Be32(data + 26);
    // ImgPsdRead copies 768 table bytes for a paletted image, so another length is refused; the
    // other formats skip this block whatever its length.
    if (l->format == GR_FORMAT_P8 && l->colorModeLength != COLOR_TABLE_BYTES) return false;
    u64 offset = 30ull + l->colorModeLength;
    for (u32 section = 0; section < 2; ++section) { // image resources, then layers and masks
        // A huge section length may already have carried the offset past the end; being 64 bits
        // wide it does not wrap, and this test catches it before the next read.
        if (offset + 4 > bytes) return false;
        offset += 4ull + Be32(data + offset);
    }
    if (offset + 2 > bytes) return false;
    l->compressionOffset = offset;
    l->compression = Be16(data + offset);
    offset += 2;
    u64 plane = (u64)l->dims.cx * l->dims.cy;
    if (l->compression == PSD_COMP_RAW) {
        l->dataOffset = offset;
        return offset + plane * l->channelsRead <= bytes;
    }
    if (l->compression != PSD_COMP_RLE) return false;
    // The row table covers every channel; the rows read must each decode to the width exactly.
    u64 tableBytes = 2ull * l->channels * l->dims.cy;
    // A grey image with 2 channels and 4 rows has a table of 16 bytes although only the first 8
    // are used; counting channelsRead here would start the pixel data 8 bytes too early.
    if (offset + tableBytes > bytes) return false;
    l->dataOffset = offset + tableBytes;
    u64 row = l->dataOffset;
    for (u64 i = 0; i < (u64)l->channelsRead * l->dims.cy; ++i) {
        u32 count = Be16(data + offset + 2 * i);
        if (row + count > bytes) return false;
        // Trial decoding here, with no dest, lets the reader write straight into the image, as
        // each row is known to fill its width exactly.
        if (!DecodeRow(data + row, data + row + count, nullptr, l->dims.cx, 1)) return false;
        row += count;
    }
    return true;
}

} // namespace

bool ImgPsdProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    PsdLayout layout;
    if (!ParseLayout((const u8 *)data, bytes, &layout)) return false;
    *format = layout.format;
    *dims = layout.dims;
    *levels = 1;
    return true;
}

u32 ImgPsdRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    const u8 *data = (const u8 *)bytesIn;
    PsdLayout l;
    bool parsed = ParseLayout(data, bytes, &l);
    ASSERT(parsed && l.format == format && l.dims.cx == dims.cx && l.dims.cy == dims.cy);
    // The palette is filled here although the parameter is const, so the caller must pass writable
    // memory. The table holds 256 reds, then 256 greens, then 256 blues; it has no alpha, so the
    // entries become opaque.
    if (palette) {
        ASSERTMSG(l.colorModeLength == COLOR_TABLE_BYTES, "colorModeLength == 0x300");
        const u8 *table = data + 30;
        u32 *out = const_cast<u32 *>(palette);
        for (u32 i = 0; i < 256; ++i)
            out[i] = 0xFF000000 | table[i] << 16 | table[256 + i] << 8 | table[512 + i];
    }
    u8 *image = (u8 *)levelBits[0];
    u32 pixelBytes = l.channelsRead;
    u64 plane = (u64)dims.cx * dims.cy;
    u64 row = l.dataOffset;
    for (u32 c = 0; c < l.channelsRead; ++c) {
        u8 *dest = image + ChannelByte(c, pixelBytes);
        if (l.compression == PSD_COMP_RAW) {
            const u8 *source = data + l.dataOffset + plane * c;
            for (u64 i = 0; i < plane; ++i) dest[i * pixelBytes] = source[i];
            continue;
        }
        // Packed rows follow each other across channels, so row carries on from one channel to the
        // next, while the table is indexed by c * cy + y.
        for (u32 y = 0; y < dims.cy; ++y) {
            u32 count = Be16(data + l.compressionOffset + 2 + 2 * ((u64)c * dims.cy + y));
            bool whole = DecodeRow(data + row, data + row + count, dest + (u64)y * dims.cx * pixelBytes,
                                   dims.cx, pixelBytes);
            ASSERTMSG(whole, "currSource == rowTerm");
            row += count;
        }
    }
    return 0;
}

bool ImgPsdWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output) {
    if (levels != 1) return false;
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 &&
        format != GR_FORMAT_P8)
        return false;
    u32 channels = ImgFmtGetBitCount(format) / 8;
    u32 colorBytes = format == GR_FORMAT_P8 ? COLOR_TABLE_BYTES : 0;
    u64 plane = (u64)dims.cx * dims.cy;
    // Header, table length and table, two empty section lengths, compression field, planes: a 4 x
    // 4 RGB888 image takes 40 + 48 = 88 bytes.
    u64 total = HEADER_BYTES + 4 + colorBytes + 4 + 4 + 2 + plane * channels;
    if (total > 0xFFFFFFFFu) return false;
    output->SetCount((u32)total);
    u8 *data = output->Ptr();
    memset(data, 0, (size_t)total);
    PutBe32(data, PSD_SIGNATURE);
    PutBe16(data + 4, 1);
    PutBe16(data + 12, channels);
    PutBe32(data + 14, dims.cy);
    PutBe32(data + 18, dims.cx);
    PutBe16(data + 22, 8);
    PutBe16(data + 24, format == GR_FORMAT_L8 ? MODE_GREY : format == GR_FORMAT_P8 ? MODE_INDEXED : MODE_RGB);
    PutBe32(data + 26, colorBytes);
    u8 *p = data + 30;
    // Only the paletted format enters this loop. Palette alpha is lost: reading the file back
    // gives 0xFF.
    for (u32 i = 0; i < 256 && colorBytes; ++i) {
        p[i] = (u8)(palette[i] >> 16);
        p[256 + i] = (u8)(palette[i] >> 8);
        p[512 + i] = (u8)palette[i];
    }
    p += colorBytes + 4 + 4; // empty resources and layers
    PutBe16(p, PSD_COMP_RAW);
    p += 2;
    const u8 *image = (const u8 *)levelBits[0];
    for (u32 c = 0; c < channels; ++c) {
        const u8 *source = image + ChannelByte(c, channels);
        for (u64 i = 0; i < plane; ++i) *p++ = source[i * channels];
    }
    return true;
}

bool ImgRawWrite(const void *const *levelBits, const u32 *, u32 format, const ImgDims &dims, u32 levels,
                 TArray<u8> *output) {
    // The output has no place for a palette, so paletted formats are refused.
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED)) return false;
    u64 size = ImgFmtCalcLevelSize(format, dims, 0);
    if (size > 0xFFFFFFFFu) return false;
    output->Copy((const u8 *)levelBits[0], (u32)size);
    return true;
}

/*
 * Converts between BMP data in memory and images whose rows run from top to bottom without
 * padding. ImgBmpProbe checks the data and reports the format and size, from which the caller
 * provides the memory; ImgBmpRead then parses the same header again and relies on the probe having
 * accepted it. In the other direction WriteBmp lays out headers, palette and pixels in one array
 * for both public writers, with ImgBmpEncodeRle as the optional coder and ImgBmpDecodeRle as its
 * counterpart. BMP stores the bottom row first, so both directions start at the last row in memory
 * and step backwards.
 */
#include "base/core/assert.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr u32 BMP_SIGNATURE = 0x4D42; // "BM"
// The info header follows these bytes directly, so a field's offset in the file is 14 more than
// its offset in that header.
constexpr u32 FILE_HEADER_BYTES = 14;
constexpr u32 INFO_BYTES = 40;
// Three masks of 4 bytes, which follow a 40-byte info header as a separate block.
constexpr u32 MASK_BYTES = 12;
// From this size on the info header itself holds all four masks: 14 + 56 = 70, which is where the
// alpha mask at offset 66 ends.
constexpr u32 INFO_WITH_ALPHA_MASK = 56;
constexpr u32 COMPRESSION_NONE = 0, COMPRESSION_RLE8 = 1, COMPRESSION_BITFIELDS = 3;

// Field offsets from the start of the file.
constexpr u32 OFFSET_FILE_SIZE = 2, OFFSET_RESERVED = 6, OFFSET_DATA = 10, OFFSET_INFO_SIZE = 14,
              OFFSET_WIDTH = 18, OFFSET_HEIGHT = 22, OFFSET_PLANES = 26, OFFSET_BIT_COUNT = 28,
              OFFSET_COMPRESSION = 30, OFFSET_IMAGE_SIZE = 34, OFFSET_COLORS_USED = 46,
              OFFSET_COLORS_IMPORTANT = 50, OFFSET_RED_MASK = 54, OFFSET_GREEN_MASK = 58,
              OFFSET_BLUE_MASK = 62, OFFSET_ALPHA_MASK = 66;

// Fills the rest of a line (and of the image at its end) with this index.
constexpr u8 RLE_FILL = 255;

// The fields sit at offsets such as 2 and 10, which are not multiples of 4, so the value is copied
// instead of read through a pointer. The bytes are taken in the machine's own order, which matches
// the format on a little-endian machine.
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline u32 Load16(const u8 *p) {
    return p[0] | p[1] << 8;
}
inline void Store32(u8 *p, u32 v) {
    memcpy(p, &v, 4);
}
inline void Store16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

// Bytes of a padded row.
inline u64 RowBytes(u64 width, u32 bitCount) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // as 16. The 64-bit width keeps the product from wrapping.
    return (width * bitCount / 8 + 3) & ~3ull;
}

// The values are kept as stored. The height is still unsigned here, so its sign is left to the
// probe, and imageSize and colorsUsed are 0 when the header is too short to hold them.
struct BmpHeader {
    u32 dataOffset, infoSize, width, height, bitCount, compression, imageSize, colorsUsed;
    u32 paletteStart; // after the headers and the masks
};

// The header fields the probe checks, read only inside the data; false for a file to refuse.
bool ParseHeader(const u8 *data, u32 bytes, BmpHeader *h, u32 *format) {
    // The bit count ends at byte 30, so shorter data cannot hold the fields read first. The stored
    // file size must match the data exactly, so both truncated data and trailing bytes are
    // refused.
    if (bytes < 30 || Load16(data) != BMP_SIGNATURE || Load32(data + OFFSET_FILE_SIZE) != bytes ||
        Load32(data + OFFSET_RESERVED))
        return false;
    h->infoSize = Load32(data + OFFSET_INFO_SIZE);
    h->dataOffset = Load32(data + OFFSET_DATA);
    // An info header of 16 bytes ends right after the bit count, as 14 + 16 = 30. The pixel data
    // may not begin inside the headers, and the sum is made in 64 bits so that a huge infoSize
    // cannot wrap past the test.
    if (h->infoSize < 16 || h->infoSize > bytes || (u64)h->dataOffset < (u64)h->infoSize + FILE_HEADER_BYTES)
        return false;
    h->bitCount = Load16(data + OFFSET_BIT_COUNT);
    if (Load16(data + OFFSET_PLANES) != 1) return false;
    if (h->bitCount != 8 && h->bitCount != 16 && h->bitCount != 24 && h->bitCount != 32) return false;
    bool full = h->infoSize >= INFO_BYTES; // the 40-byte layout's later fields are there
    h->compression = full ? Load32(data + OFFSET_COMPRESSION) : COMPRESSION_NONE;
    // Run-length coding is accepted for 8-bit pixels only; any other compression code is refused.
    if (h->compression != COMPRESSION_NONE && h->compression != COMPRESSION_BITFIELDS &&
        !(h->compression == COMPRESSION_RLE8 && h->bitCount == 8))
        return false;
    h->imageSize = full ? Load32(data + OFFSET_IMAGE_SIZE) : 0;
    h->colorsUsed = full ? Load32(data + OFFSET_COLORS_USED) : 0;
    h->width = Load32(data + OFFSET_WIDTH);
    h->height = Load32(data + OFFSET_HEIGHT);
    // The blue mask ends at byte 66, so fewer bytes cannot hold the three colour masks.
    bool masks = h->compression == COMPRESSION_BITFIELDS && full && bytes > 65;
    // With a 40-byte info header the masks come after it and the palette starts at 14 + 40 + 12 =
    // 66. Larger headers contain the masks, so nothing is added for them.
    h->paletteStart = FILE_HEADER_BYTES + h->infoSize +
                      (h->compression == COMPRESSION_BITFIELDS && h->infoSize == INFO_BYTES ? MASK_BYTES : 0);

    u32 fileFormat;
    if (masks) {
        ImgFmtChannelMasks m = {Load32(data + OFFSET_BLUE_MASK), Load32(data + OFFSET_GREEN_MASK),
                                Load32(data + OFFSET_RED_MASK), 0};
        if (h->infoSize >= INFO_WITH_ALPHA_MASK) {
            if (bytes < OFFSET_ALPHA_MASK + 4) return false;
            m.alpha = Load32(data + OFFSET_ALPHA_MASK);
        }
        // Four zero masks describe no channels, so 8-bit pixels that declare colours are taken as
        // palette indices.
        if (h->bitCount == 8 && h->colorsUsed && !m.blue && !m.green && !m.red && !m.alpha) {
            fileFormat = GR_FORMAT_P8;
        } else {
            fileFormat = ImgFmtFromMasks(m, false);
            // GR_FORMATS stands for masks that match no format. A format narrower than the stored
            // pixel is allowed, as ImgBmpRead skips the extra bytes, but a wider one would make it
            // read beyond the pixel.
            if (fileFormat == GR_FORMATS || ImgFmtGetBitCount(fileFormat) > h->bitCount) return false;
        }
    } else {
        // Without masks, 16 bits mean 5 bits per channel. Both 24 and 32 bits give RGB 888, so the
        // fourth byte of a 32-bit pixel is dropped on reading.
        fileFormat = h->bitCount == 8    ? GR_FORMAT_P8
                     : h->bitCount == 16 ? GR_FORMAT_RGB555
                                         : GR_FORMAT_RGB888;
    }
    if (fileFormat == GR_FORMAT_P8) {
        // The declared colours must end before the pixel data: after a 40-byte header, 256 entries
        // need a data offset of at least 54 + 1024 = 1078. This also ensures that the subtraction
        // in ImgBmpRead does not wrap.
        if (!full || (u64)h->paletteStart + (u64)h->colorsUsed * 4 > h->dataOffset) return false;
    }
    // The test also rejects a data offset beyond the end when imageSize is 0.
    if ((u64)bytes < (u64)h->dataOffset + h->imageSize) return false;
    *format = fileFormat;
    return true;
}

} // namespace

// Accepts or refuses the data without decoding pixels. The three results are written only on
// success.
bool ImgBmpProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    const u8 *data = (const u8 *)bytesIn;
    BmpHeader h;
    u32 fileFormat;
    if (!ParseHeader(data, bytes, &h, &fileFormat)) return false;
    // A negative height (rows stored top-down) is refused rather than read as a huge one.
    if ((i32)h.height <= 0 || !h.width || !ImgCheckSize(fileFormat, {h.width, h.height}, 1)) return false;
    u64 plain = (u64)h.height * RowBytes(h.width, h.bitCount);
    // The length of coded rows cannot be told from the size, so only plain rows are measured here;
    // the decoder watches the end of the data itself.
    if (h.compression != COMPRESSION_RLE8) {
        // A size of 0 counts as not given, and one larger than needed is accepted.
        if (h.imageSize && h.imageSize < plain) return false;
        // Rows the data do not hold are refused rather than read.
        if ((u64)h.dataOffset + plain > bytes) return false;
    }
    *format = fileFormat;
    *dims = {h.width, h.height};
    *levels = 1;
    return true;
}

// Fills levelBits[0] with dims.cx * dims.cy packed pixels, so format and dims must be those the
// probe reported. Despite its const type, a non-null palette is written to and needs room for 256
// entries.
u32 ImgBmpRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    const u8 *data = (const u8 *)bytesIn;
    BmpHeader h;
    u32 fileFormat;
    bool parsed = ParseHeader(data, bytes, &h, &fileFormat);
    ASSERT(parsed && fileFormat == format);
    if (palette) {
        // The number of entries comes from the gap before the pixel data, not from colorsUsed,
        // which may be 0 for a full palette. With a start of 54 and a data offset of 1078 that is
        // 256 entries; anything missing becomes opaque black.
        u32 entries = (h.dataOffset - h.paletteStart) / 4;
        if (entries > 256) entries = 256;
        u32 *out = const_cast<u32 *>(palette);
        for (u32 i = 0; i < 256; ++i) {
            const u8 *entry = data + h.paletteStart + 4 * i;
            // An entry is stored as blue, green, red and a fourth byte that is ignored, so alpha
            // is set to 255.
            out[i] = i < entries ? 0xFF000000 | entry[2] << 16 | entry[1] << 8 | entry[0] : 0xFF000000;
        }
    }
    u8 *image = (u8 *)levelBits[0];
    u32 pixelBytes = ImgFmtGetBitCount(format) / 8;
    u64 destPitch = (u64)dims.cx * pixelBytes;
    u8 *bottomRow = image + destPitch * (dims.cy - 1);
    if (h.compression == COMPRESSION_RLE8) {
        ImgBmpDecodeRle(bottomRow, data + h.dataOffset, data + bytes, dims);
        return 0;
    }
    u32 fileBytes = h.bitCount / 8;
    // The file's rows are padded and the image's are not: 5 pixels of 24 bits advance the source
    // by 16 bytes and the destination by 15.
    u64 sourcePitch = RowBytes(dims.cx, h.bitCount);
    for (u32 row = 0; row < dims.cy; ++row) {
        const u8 *source = data + h.dataOffset + sourcePitch * row;
        u8 *dest = bottomRow - destPitch * row;
        if (fileBytes == pixelBytes) {
            memcpy(dest, source, destPitch);
        } else {
            // Only the low bytes of each stored pixel are kept. A 32-bit pixel read as RGB 888
            // gives its first three bytes, and the fourth is stepped over.
            for (u32 x = 0; x < dims.cx; ++x)
                memcpy(dest + x * pixelBytes, source + x * fileBytes, pixelBytes);
        }
    }
    return 0;
}

// Decodes pairs of bytes into 8-bit indices, moving up from the bottom row. Damaged input cannot
// write outside the image, because put drops pixels off the grid, and cannot loop forever, because
// missing bytes read as 0. The pair 0, 0 means end of line, so each remaining row is filled and
// finished.
void ImgBmpDecodeRle(u8 *bottomRow, const u8 *source, const u8 *sourceEnd, const ImgDims &dims) {
    u32 width = dims.cx, height = dims.cy, x = 0, y = 0;
    auto next = [&]() -> u32 { return source < sourceEnd ? *source++ : (source++, 0u); };
    auto put = [&](u32 value) {
        // The offset is negative above the bottom row, hence the signed 64-bit product. A pixel
        // beyond the width is dropped but still advances x, so a run that is too long does not
        // spill into the next row.
        if (x < width && y < height) bottomRow[x - (i64)y * width] = (u8)value;
        ++x;
    };
    while (y < height) {
        u32 count = next(), value = next();
        if (count) {
            // A non-zero count repeats one index: 3, 7 gives 7 7 7.
            for (u32 i = 0; i < count; ++i) put(value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            while (x < width) put(RLE_FILL);
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            while (y < height) {
                while (x < width) put(RLE_FILL);
                x = 0;
                ++y;
            }
            break;
        case 2: { // delta: skipped pixels become 0
            u32 dx = next(), dy = next();
            // The jump is made as a walk in storage order. With a width of 10, x = 3, dx = 2 and
            // dy = 1 there are 12 pixels: 7 finish the row and 5 start the next, which ends at x =
            // 5 one row up.
            u64 skip = dx + (u64)dy * width;
            // Dropped pixels can have carried x past the width, and the wrap below tests for
            // equality only.
            if (x > width) x = width;
            for (u64 i = 0; i < skip && y < height; ++i) {
                if (x == width) {
                    x = 0;
                    ++y;
                    if (y == height) break;
                }
                put(0);
            }
            break;
        }
        default: // literal bytes, padded to a whole pair
            for (u32 i = 0; i < value; ++i) put(next());
            // An odd count is followed by a filler byte, which has to be consumed or all later
            // pairs would be read one byte off.
            if (value & 1) next();
            break;
        }
    }
}

// Codes the rows from the bottom up and returns the bytes written. A last row of 5 5 5 5 9 becomes
// 4, 5, 1, 9, 0, 1. Output that does not fit is dropped silently, so a result equal to the room
// given may be incomplete, and the caller has to treat it that way.
u32 ImgBmpEncodeRle(u8 *output, const u8 *outputEnd, const u8 *bottomRow, const ImgDims &dims) {
    u8 *out = output;
    auto emit = [&](u32 byte) {
        if (out < outputEnd) *out++ = (u8)byte;
    };
    // The count has to fit in one byte, and 254 is the largest even one, so a full buffer needs no
    // filler.
    u8 literal[254];
    u32 literalCount = 0;
    auto flush = [&]() {
        // After a 0 the values 1 and 2 mean end of bitmap and delta, so a literal block needs at
        // least 3 bytes. One or two pixels go out as runs of length 1 instead.
        if (literalCount >= 3) {
            emit(0);
            emit(literalCount);
            for (u32 i = 0; i < literalCount; ++i) emit(literal[i]);
            if (literalCount & 1) emit(0);
        } else {
            for (u32 i = 0; i < literalCount; ++i) {
                emit(1);
                emit(literal[i]);
            }
        }
        literalCount = 0;
    };
    for (u32 row = 0; row < dims.cy; ++row) {
        const u8 *line = bottomRow - (i64)row * dims.cx;
        for (u32 x = 0; x < dims.cx;) {
            u32 run = 1;
            while (x + run < dims.cx && line[x + run] == line[x] && run < 255) ++run;
            if (run >= 4) {
                // Literals collected so far belong before this run, so they must go out first.
                flush();
                emit(run);
                emit(line[x]);
            } else {
                for (u32 i = 0; i < run; ++i) {
                    literal[literalCount++] = line[x + i];
                    if (literalCount == 254) flush();
                }
            }
            x += run;
        }
        // Literals may not cross a row, since the end-of-line code follows here.
        flush();
        emit(0);
        emit(row + 1 == dims.cy ? 1 : 0);
    }
    return (u32)(out - output);
}

namespace {

// Refuses unsuitable input before touching the output. For P 8 the palette must have 256 entries,
// and the pixel rows must be packed without padding.
bool WriteBmp(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims, u32 levels,
              TArray<u8> *output, bool rle) {
    if (levels != 1) return false;
    if (format != GR_FORMAT_XRGB8888 && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB565 &&
        format != GR_FORMAT_RGB555 && format != GR_FORMAT_P8)
        return false;
    if (!dims.cx || !dims.cy || dims.cx > 0x7FFFFFFF || dims.cy > 0x7FFFFFFF) return false;
    // ParseHeader shows why these two need masks: without them 16 bits are read as RGB 555 and 32
    // bits as RGB 888.
    bool bitfields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    bool paletted = format == GR_FORMAT_P8;
    rle = rle && paletted;
    u32 bitCount = ImgFmtGetBitCount(format), pixelBytes = bitCount / 8;
    u32 headerEnd = FILE_HEADER_BYTES + INFO_BYTES + (bitfields ? MASK_BYTES : 0) + (paletted ? 1024 : 0);
    // Plain rows start at a multiple of 4: a header end of 54 becomes 56, 66 becomes 68 and 1078
    // becomes 1080. Coded data begins at the header end itself.
    u32 plainOffset = (headerEnd + 3) & ~3u;
    u64 rowBytes = RowBytes(dims.cx, bitCount), plainSize = rowBytes * dims.cy;
    // The file size is stored in 32 bits, so anything larger is refused, and the narrowing below
    // loses nothing.
    if (plainOffset + plainSize > 0xFFFFFFFFu) return false;
    const u8 *image = (const u8 *)levelBits[0];
    u64 pitch = (u64)dims.cx * pixelBytes;
    const u8 *bottomRow = image + pitch * (dims.cy - 1);

    u32 dataOffset = plainOffset, compression = bitfields ? COMPRESSION_BITFIELDS : COMPRESSION_NONE;
    u32 fileSize = (u32)(plainOffset + plainSize);
    output->SetCount(fileSize);
    u8 *data = output->Ptr();
    // Row padding, the gap before the pixels and the header fields not stored below all rely on
    // this zero fill.
    memset(data, 0, fileSize);
    if (rle) {
        // Coded into the room of the plain rows; kept only when shorter.
        u32 coded = ImgBmpEncodeRle(data + headerEnd, data + headerEnd + plainSize, bottomRow, dims);
        // Coding that runs out of room returns exactly plainSize, so this test also rejects a
        // cut-off result.
        if (coded < plainSize) {
            dataOffset = headerEnd;
            compression = COMPRESSION_RLE8;
            fileSize = headerEnd + coded;
        } else {
            // Clears the abandoned code, which would otherwise remain in the row padding.
            memset(data + headerEnd, 0, plainSize);
        }
    }
    if (compression != COMPRESSION_RLE8) {
        for (u32 row = 0; row < dims.cy; ++row)
            memcpy(data + dataOffset + rowBytes * row, bottomRow - pitch * row, pitch);
    }
    // The header is written after the pixels because the offset, the compression and the file size
    // depend on whether the coded form was kept.
    Store16(data, BMP_SIGNATURE);
    Store32(data + OFFSET_FILE_SIZE, fileSize);
    Store32(data + OFFSET_DATA, dataOffset);
    Store32(data + OFFSET_INFO_SIZE, INFO_BYTES);
    Store32(data + OFFSET_WIDTH, dims.cx);
    Store32(data + OFFSET_HEIGHT, dims.cy);
    Store16(data + OFFSET_PLANES, 1);
    Store16(data + OFFSET_BIT_COUNT, bitCount);
    Store32(data + OFFSET_COMPRESSION, compression);
    Store32(data + OFFSET_IMAGE_SIZE, fileSize - dataOffset);
    Store32(data + OFFSET_COLORS_USED, paletted ? 256 : 0);
    Store32(data + OFFSET_COLORS_IMPORTANT, paletted ? 256 : 0);
    u32 tableStart = FILE_HEADER_BYTES + INFO_BYTES;
    if (bitfields) {
        ImgFmtChannelMasks masks;
        ImgFmtGetChannelMasks(&masks, format);
        Store32(data + OFFSET_RED_MASK, masks.red);
        Store32(data + OFFSET_GREEN_MASK, masks.green);
        Store32(data + OFFSET_BLUE_MASK, masks.blue);
        // The palette branch below is not reached with masks, since P 8 is not one of the two mask
        // formats; its table starts at 54.
        tableStart += MASK_BYTES;
    }
    if (paletted) {
        for (u32 i = 0; i < 256; ++i) {
            u8 *entry = data + tableStart + 4 * i;
            // Entries are stored as blue, green, red and 0, so the palette's alpha is lost and
            // reads back as 255.
            entry[0] = (u8)palette[i];
            entry[1] = (u8)(palette[i] >> 8);
            entry[2] = (u8)(palette[i] >> 16);
            entry[3] = 0;
        }
    }
    // Cuts the array to the coded length; for plain rows the count stays the same.
    output->SetCount(fileSize);
    return true;
}

} // namespace

bool ImgBmpWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output) {
    return WriteBmp(levelBits, palette, format, dims, levels, output, false);
}

// Only P 8 can be coded. Other formats, and P 8 images that coding does not shorten, come out the
// same as from ImgBmpWrite.
bool ImgBmpWriteRle(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                    u32 levels, TArray<u8> *output) {
    return WriteBmp(levelBits, palette, format, dims, levels, output, true);
}

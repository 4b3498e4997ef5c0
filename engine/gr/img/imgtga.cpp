/*
 * Reads and writes Targa images, plain or run-length packed. ImgTgaProbe validates the header and
 * picks the format; ImgTgaRead parses the header again without repeating those checks, so it must
 * be given a file that passed the probe, with the format and dims the probe returned. The reader
 * places pixels through one index-to-address function that handles the four possible origins, and
 * takes bytes past the image data as zeros. ImgTgaWrite has ImgTgaEncodeRle pack into room for the
 * plain pixels, and falls back to plain rows when packing saves nothing.
 */
#include "base/core/assert.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

#include <cstring>

namespace {

constexpr u32 HEADER_BYTES = 18;
constexpr u32 FOOTER_BYTES = 26;
constexpr char FOOTER_SIGNATURE[] = "TRUEVISION-XFILE."; // then a zero byte
constexpr u32 TYPE_MAPPED = 1, TYPE_TRUE_COLOR = 2, TYPE_GREY = 3, TYPE_RLE = 8;
constexpr u32 DESC_ALPHA_BITS = 0xF, DESC_RIGHT_TO_LEFT = 0x10, DESC_TOP_DOWN = 0x20;
constexpr u32 MAX_PACKET = 128;

inline u32 Load16(const u8 *p) {
    return p[0] | p[1] << 8;
}
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

struct TgaHeader {
    u32 idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, depth, descriptor;
    u32 mapBytes, pixelStart; // the colour map's bytes, where the pixels start
    bool footer;
};

// Only decodes: the caller must make sure that the 18 header bytes exist, and lengths such as
// pixelStart are not yet compared with the file size.
TgaHeader ParseHeader(const u8 *data, u32 bytes) {
    TgaHeader h;
    h.idLength = data[0];
    h.mapType = data[1];
    h.type = data[2];
    h.mapFirst = Load16(data + 3);
    h.mapLength = Load16(data + 5);
    h.mapBits = data[7];
    h.width = Load16(data + 12);
    h.height = Load16(data + 14);
    h.depth = data[16];
    h.descriptor = data[17];
    h.mapBytes = h.mapType & 1 ? h.mapLength * ((h.mapBits + 7) / 8) : 0;
    h.pixelStart = HEADER_BYTES + h.idLength + h.mapBytes;
    h.footer = false;
    if (bytes > FOOTER_BYTES) {
        // The footer is two 4-byte offsets and an 18-byte signature with its zero byte; letters
        // match in either case.
        const u8 *signature = data + bytes - 18;
        bool match = !signature[17];
        for (u32 i = 0; i < 17 && match; ++i) {
            u8 c = signature[i];
            if (c >= 'a' && c <= 'z') c = (u8)(c - 32);
            match = c == (u8)FOOTER_SIGNATURE[i];
        }
        h.footer = match;
    }
    return h;
}

bool ValidMapBits(u32 bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Where the image data end: the footer's start, cut to the extension and developer areas below it.
u32 ImageEnd(const TgaHeader &h, const u8 *data, u32 bytes) {
    if (!h.footer) return bytes;
    u32 end = bytes - FOOTER_BYTES;
    u32 extension = Load32(data + end), developer = Load32(data + end + 4);
    // Zero means that the area is absent, and an offset at or past the footer does not shorten the
    // data.
    if (extension && extension < end) end = extension;
    if (developer && developer < end) end = developer;
    return end;
}

} // namespace

bool ImgTgaProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    const u8 *data = (const u8 *)bytesIn;
    if (bytes < HEADER_BYTES) return false;
    TgaHeader h = ParseHeader(data, bytes);
    u32 base = h.type & ~TYPE_RLE;
    // Leaves types 1, 2 and 3 and their packed forms 9, 10 and 11; type 8 alone has base 0 and
    // fails.
    if (h.type & ~(TYPE_RLE | 3) || !base) return false;
    if (base == TYPE_MAPPED && (!(h.mapType & 1) || h.depth != 8)) return false;
    if (base == TYPE_TRUE_COLOR && h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 &&
        h.depth != 32)
        return false;
    if (base == TYPE_GREY && h.depth != 8) return false;
    u32 alphaBits = h.descriptor & DESC_ALPHA_BITS;
    if (alphaBits > h.depth || alphaBits > 8) return false;
    if ((h.depth == 15 || h.depth == 16 || h.depth == 24) && alphaBits > 1) return false;
    // A map is checked even when the pixels do not use it, since ImgTgaRead loads it whenever a
    // palette is passed.
    if (h.mapType & 1) {
        if (!h.mapLength || h.mapFirst + h.mapLength > 256 || !ValidMapBits(h.mapBits)) return false;
    }
    if (!h.width || !h.height) return false;
    u64 imageEnd = h.pixelStart;
    // The size of packed pixels is unknown before decoding, so for them only the start is checked,
    // and the reader copes with data that end early.
    if (!(h.type & TYPE_RLE)) imageEnd += (u64)h.width * h.height * ((h.depth + 7) / 8);
    if (imageEnd > bytes) return false;
    if (h.footer) {
        if (imageEnd + FOOTER_BYTES > bytes) return false;
        u32 extension = Load32(data + bytes - FOOTER_BYTES),
            developer = Load32(data + bytes - FOOTER_BYTES + 4);
        // An area that began inside the plain pixels would make ImageEnd cut them short.
        if (extension && (extension < imageEnd || extension > bytes)) return false;
        if (developer && (developer < imageEnd || developer > bytes)) return false;
    }
    u32 fileFormat;
    if (base == TYPE_MAPPED) {
        fileFormat = GR_FORMAT_P8;
    } else {
        switch (h.depth) {
        // L8 and A8 share the 8-bit depth; the descriptor's alpha bits tell them apart, and
        // ImgTgaWrite sets them to match.
        case 8: fileFormat = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8; break;
        case 15: fileFormat = GR_FORMAT_RGB555; break;
        case 16: fileFormat = alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555; break;
        case 24: fileFormat = GR_FORMAT_RGB888; break;
        default: fileFormat = GR_FORMAT_ARGB8888; break;
        }
    }
    if (!ImgCheckSize(fileFormat, {h.width, h.height}, 1)) return false;
    *format = fileFormat;
    *dims = {h.width, h.height};
    *levels = 1;
    return true;
}

void ImgTgaReadColorMap(u32 *palette, const u8 *colorMap, u32 first, u32 length, u32 entryBits) {
    for (u32 i = 0; i < 256; ++i) palette[i] = 0xFF000000;
    u32 entryBytes = (entryBits + 7) / 8;
    for (u32 i = 0; i < length && first + i < 256; ++i) {
        const u8 *entry = colorMap + i * entryBytes;
        u32 value;
        switch (entryBits) {
        case 15:
        case 16: {
            u32 v = Load16(entry);
            // 0x7C00 is opaque in a 15-bit map but has alpha 0 in a 16-bit one, where bit 15
            // carries the alpha.
            u32 alpha = entryBits == 15 || (v & 0x8000) ? 0xFF : 0;
            value = alpha << 24 | s_expand5[(v >> 10) & 0x1F] << 16 | s_expand5[(v >> 5) & 0x1F] << 8 |
                    s_expand5[v & 0x1F];
            break;
        }
        case 24: value = 0xFF000000 | entry[2] << 16 | entry[1] << 8 | entry[0]; break;
        default: value = Load32(entry); break;
        }
        palette[first + i] = value;
    }
}

u32 ImgTgaRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    const u8 *data = (const u8 *)bytesIn;
    TgaHeader h = ParseHeader(data, bytes);
    if (palette && (h.mapType & 1))
        ImgTgaReadColorMap(const_cast<u32 *>(palette), data + HEADER_BYTES + h.idLength, h.mapFirst,
                           h.mapLength, h.mapBits);
    u32 end = ImageEnd(h, data, bytes);
    u32 pixelBytes = (h.depth + 7) / 8;
    ASSERT(pixelBytes == ImgFmtGetBitCount(format) / 8);
    u8 *image = (u8 *)levelBits[0];
    u64 pitch = (u64)dims.cx * pixelBytes;
    bool topDown = h.descriptor & DESC_TOP_DOWN, rightToLeft = h.descriptor & DESC_RIGHT_TO_LEFT;
    // Pixel i of the file's order goes here.
    auto destOf = [&](u64 i) {
        u64 row = i / dims.cx, column = i % dims.cx;
        // Without the top-down bit the file starts with the bottom row: in a 4 x 3 image pixel 1
        // goes to row 2, column 1, or column 2 when right to left.
        if (!topDown) row = dims.cy - 1 - row;
        if (rightToLeft) column = dims.cx - 1 - column;
        return image + row * pitch + column * pixelBytes;
    };
    u64 pixels = (u64)dims.cx * dims.cy, offset = h.pixelStart;
    // Bytes past the image data read as 0.
    auto readPixel = [&](u8 *dest) {
        for (u32 b = 0; b < pixelBytes; ++b, ++offset) dest[b] = offset < end ? data[offset] : 0;
    };
    if (!(h.type & TYPE_RLE)) {
        for (u64 i = 0; i < pixels; ++i) readPixel(destOf(i));
        return 0;
    }
    for (u64 i = 0; i < pixels;) {
        // Past the end the header reads as 0, a literal packet of one pixel, so the rest of the
        // image fills with zeros and the loop still ends.
        u32 header = offset < end ? data[offset] : 0;
        ++offset;
        u64 count = (header & 0x7F) + 1;
        // Packets may cross rows, but one that claims more pixels than remain is cut so that it
        // cannot write past the image.
        if (count > pixels - i) count = pixels - i;
        if (header & 0x80) {
            u8 pixel[4];
            readPixel(pixel);
            for (u64 k = 0; k < count; ++k) memcpy(destOf(i + k), pixel, pixelBytes);
        } else {
            for (u64 k = 0; k < count; ++k) readPixel(destOf(i + k));
        }
        i += count;
    }
    return 0;
}

u32 ImgTgaEncodeRle(u8 *output, const u8 *outputEnd, const u8 *bottomRow, u32 bytesPerPixel,
                    const ImgDims &dims) {
    u8 *out = output;
    // Once the output is full, further bytes are dropped and out stays at outputEnd, so a result
    // equal to the capacity tells the caller that packing gained nothing.
    auto emit = [&](const u8 *bytes, u32 count) {
        for (u32 i = 0; i < count; ++i)
            if (out < outputEnd) *out++ = bytes[i];
    };
    u64 pitch = (u64)dims.cx * bytesPerPixel, pixels = (u64)dims.cx * dims.cy;
    auto pixelAt = [&](u64 i) {
        // Rows are walked upwards in memory from the bottom row, the order in which the file
        // stores them; the signed casts allow the step back.
        return bottomRow - (i64)(i / dims.cx) * (i64)pitch + (i % dims.cx) * bytesPerPixel;
    };
    u8 *literalHeader = nullptr; // the open literal packet's header byte, when it lies in the output
    u32 literalCount = 0;
    for (u64 i = 0; i < pixels;) {
        const u8 *pixel = pixelAt(i);
        // Counts the equal pixels that follow, at most 127, so a run covers 2 to 128 pixels and
        // its header is 0x80 | same. One-byte pixels 5 5 5 7 8 pack to 0x82 5 0x01 7 8, which is 5
        // bytes and no gain.
        u32 same = 0;
        while (same < MAX_PACKET - 1 && i + same + 1 < pixels &&
               !memcmp(pixelAt(i + same + 1), pixel, bytesPerPixel))
            ++same;
        if (same) {
            u8 header = (u8)(0x80 | same);
            emit(&header, 1);
            emit(pixel, bytesPerPixel);
            literalCount = 0;
            i += same + 1;
            continue;
        }
        if (literalCount && literalCount < MAX_PACKET) {
            // The header stores the count less one, so each added literal raises it by one; the
            // pointer is null when that byte was dropped.
            if (literalHeader) ++*literalHeader;
            ++literalCount;
        } else {
            u8 header = 0;
            literalHeader = out < outputEnd ? out : nullptr;
            emit(&header, 1);
            literalCount = 1;
        }
        emit(pixel, bytesPerPixel);
        ++i;
    }
    return (u32)(out - output);
}

bool ImgTgaWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output) {
    if (levels != 1) return false;
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_ARGB1555 && format != GR_FORMAT_RGB888 &&
        format != GR_FORMAT_RGB555 && format != GR_FORMAT_L8 && format != GR_FORMAT_A8 &&
        format != GR_FORMAT_P8)
        return false;
    if (!dims.cx || !dims.cy || dims.cx > 0xFFFF || dims.cy > 0xFFFF) return false;
    u32 bitCount = ImgFmtGetBitCount(format), pixelBytes = bitCount / 8;
    bool paletted = format == GR_FORMAT_P8;
    u32 mapBits = paletted ? (ImgPalHasAlpha(palette) ? 32 : 24) : 0;
    u32 mapBytes = paletted ? 256 * mapBits / 8 : 0;
    u64 plainSize = (u64)dims.cx * dims.cy * pixelBytes;
    u64 total = HEADER_BYTES + mapBytes + plainSize + FOOTER_BYTES;
    if (total > 0xFFFFFFFFu) return false;
    output->SetCount((u32)total);
    u8 *data = output->Ptr();
    memset(data, 0, (size_t)total);
    data[1] = paletted ? 1 : 0;
    data[2] = (u8)(paletted ? TYPE_MAPPED : bitCount == 8 ? TYPE_GREY : TYPE_TRUE_COLOR);
    if (paletted) {
        data[5] = 0; // 256 entries from index 0
        data[6] = 1;
        data[7] = (u8)mapBits;
    }
    data[12] = (u8)dims.cx;
    data[13] = (u8)(dims.cx >> 8);
    data[14] = (u8)dims.cy;
    data[15] = (u8)(dims.cy >> 8);
    data[16] = (u8)bitCount;
    // No top-down bit is set, so both the packed and the plain rows below go out bottom first.
    data[17] = (u8)(paletted ? 8 : ImgFmtGetAlphaBits(format));
    u8 *p = data + HEADER_BYTES;
    for (u32 i = 0; i < 256 && paletted; ++i) {
        memcpy(p, &palette[i], mapBits / 8);
        p += mapBits / 8;
    }
    const u8 *image = (const u8 *)levelBits[0];
    u64 pitch = (u64)dims.cx * pixelBytes;
    const u8 *bottomRow = image + pitch * (dims.cy - 1);
    u64 written = ImgTgaEncodeRle(p, p + plainSize, bottomRow, pixelBytes, dims);
    if (written < plainSize) {
        data[2] |= TYPE_RLE;
    } else {
        for (u32 row = 0; row < dims.cy; ++row) memcpy(p + pitch * row, bottomRow - pitch * row, pitch);
        written = plainSize;
    }
    p += written;
    // Zero offsets say that there is no extension or developer area, as ImageEnd and the probe
    // read them.
    memset(p, 0, 8);
    memcpy(p + 8, FOOTER_SIGNATURE, 18);
    // The buffer was sized for plain pixels; packed output gives back the difference.
    output->SetCount((u32)(p + FOOTER_BYTES - data));
    return true;
}

/*
 * Reads and writes PCX images, and DCX files that hold one PCX page per mip level. A probe checks
 * the headers and reports format, size and level count; the read functions then decode into level
 * buffers the caller supplies, relying on those checks instead of repeating them. Writing goes the
 * other way, into a byte array. The DCX functions handle only the page table and the halving of
 * sizes, and hand each page to the PCX functions as a complete file of its own.
 */
#include "base/core/assert.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr u32 HEADER_BYTES = 128;
constexpr u32 TRAILER_BYTES = 769; // the byte 12, then 256 red, green, blue triples
constexpr u8 MANUFACTURER = 10, ENCODING_RLE = 1, TRAILER_SIGNATURE = 12;
constexpr u32 PALETTE_COLOR = 1, PALETTE_GREY = 2;
constexpr u32 RUN_FLAG = 0xC0, MAX_RUN = 63;
constexpr u32 DCX_MAGIC = 0x3ADE68B1;

inline u32 Load16(const u8 *p) {
    return p[0] | p[1] << 8;
}
// Copied bytewise because DCX pages and their data may start at any offset, aligned or not. The
// value is in the machine's own byte order, unlike Load16, which puts the low byte first
// everywhere.
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store16(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
inline void Store32(u8 *p, u32 v) {
    memcpy(p, &v, 4);
}

} // namespace

// Writes format, dims and levels only on success, so a refused file leaves the caller's values
// alone.
bool ImgPcxProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    const u8 *data = (const u8 *)bytesIn;
    if (bytes < HEADER_BYTES) return false;
    if (data[0] != MANUFACTURER || data[1] <= 4 || data[2] != ENCODING_RLE || data[3] != 8 || data[64])
        return false;
    u32 xMin = Load16(data + 4), yMin = Load16(data + 6), xMax = Load16(data + 8), yMax = Load16(data + 10);
    if (xMax < xMin || yMax < yMin) return false;
    u32 planes = data[65], kind = Load16(data + 68);
    ImgDims fileDims = {xMax - xMin + 1, yMax - yMin + 1};
    // The bytes per plane line must equal the width, so lines carry no padding and the decoder can
    // treat every decoded byte as a pixel. A file 5 wide with 6-byte lines is refused.
    if ((planes != 1 && planes != 3) || Load16(data + 66) != fileDims.cx) return false;
    if (kind != PALETTE_COLOR && kind != PALETTE_GREY) return false;
    u32 fileFormat = planes == 3 ? GR_FORMAT_RGB888 : kind == PALETTE_GREY ? GR_FORMAT_L8 : GR_FORMAT_P8;
    // A lower bound, counting one byte for each plane line. For P8 it also guarantees that the
    // trailer index two checks below does not wrap under zero.
    u64 least = (u64)planes * fileDims.cy +
                (fileFormat == GR_FORMAT_P8 ? HEADER_BYTES + TRAILER_BYTES : HEADER_BYTES);
    if (bytes < least) return false;
    if (fileFormat == GR_FORMAT_P8 && data[bytes - TRAILER_BYTES] != TRAILER_SIGNATURE) return false;
    if (!ImgCheckSize(fileFormat, fileDims, 1)) return false;
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return true;
}

// Expects data that ImgPcxProbe accepted, with the format it reported. Rows are written tightly
// packed, dims.cx * planes bytes apart.
u32 ImgPcxRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    ASSERTMSG(levels == 1, "levels == 1");
    const u8 *data = (const u8 *)bytesIn;
    u32 planes = data[65];
    ASSERT(planes * 8 == ImgFmtGetBitCount(format));
    u32 end = format == GR_FORMAT_P8 ? bytes - TRAILER_BYTES : bytes;
    u32 offset = HEADER_BYTES;
    // Past the end this supplies zeros, so truncated data fills the remaining pixels with 0 and
    // the loops still finish.
    auto next = [&]() -> u32 { return offset < end ? data[offset++] : (++offset, 0u); };
    u8 *image = (u8 *)levelBits[0];
    for (u32 y = 0; y < dims.cy; ++y) {
        u8 *row = image + (u64)y * dims.cx * planes;
        for (u32 j = 0; j < planes; ++j) {
            // The file stores a red, a green and a blue line per row, while memory holds blue,
            // green, red per pixel. Plane 0 therefore starts at byte 2 of the row and plane 2 at
            // byte 0; a single plane starts at byte 0.
            u8 *dest = row + (planes - 1 - j);
            // A run does not carry over into the next plane line.
            for (u32 k = 0; k < dims.cx;) {
                u32 byte = next(), count = 1;
                if (byte >= RUN_FLAG) {
                    // The low six bits are the run length. 0xC0 itself gives a count of 0: its
                    // value byte is consumed and no pixel is written.
                    count = byte & 0x3F;
                    byte = next();
                }
                for (; count && k < dims.cx; --count, ++k) dest[(u64)k * planes] = (u8)byte;
            }
        }
    }
    // The palette is an output here despite its const type, so a P8 caller must pass 256 writable
    // entries, or null to skip them. Entries come out opaque.
    if (format == GR_FORMAT_P8 && palette) {
        const u8 *trailer = data + bytes - TRAILER_BYTES;
        ASSERTMSG(trailer[0] == TRAILER_SIGNATURE, "footer.signature2 == SIGNATURE2");
        u32 *out = const_cast<u32 *>(palette);
        for (u32 i = 0; i < 256; ++i)
            out[i] = 0xFF000000 | trailer[1 + 3 * i] << 16 | trailer[2 + 3 * i] << 8 | trailer[3 + 3 * i];
    }
    return 0;
}

// Returns false for a format or size the file cannot express. A P8 image needs a palette of 256
// entries, whose alpha is dropped.
bool ImgPcxWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output) {
    if (levels != 1 || (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return false;
    if (!dims.cx || !dims.cy || dims.cx > 0xFFFF || dims.cy > 0xFFFF) return false;
    u32 planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    bool eightBit = planes == 1;
    // At most two bytes per pixel byte.
    u64 worst = HEADER_BYTES + 2ull * dims.cx * dims.cy * planes + TRAILER_BYTES;
    if (worst > 0xFFFFFFFFu) return false;
    // Sized for the worst case up front so the encoder can write through a raw pointer without
    // bounds checks; the count is cut to the real length at the end.
    output->SetCount((u32)worst);
    u8 *data = output->Ptr();
    memset(data, 0, HEADER_BYTES);
    data[0] = MANUFACTURER;
    data[1] = 5;
    data[2] = ENCODING_RLE;
    data[3] = 8;
    Store16(data + 8, dims.cx - 1);
    Store16(data + 10, dims.cy - 1);
    Store16(data + 12, 72);
    Store16(data + 14, 72);
    data[65] = (u8)planes;
    Store16(data + 66, dims.cx);
    Store16(data + 68, format == GR_FORMAT_L8 ? PALETTE_GREY : PALETTE_COLOR);

    u8 *out = data + HEADER_BYTES;
    const u8 *image = (const u8 *)levelBits[0];
    for (u32 y = 0; y < dims.cy; ++y) {
        const u8 *row = image + (u64)y * dims.cx * planes;
        for (u32 j = 0; j < planes; ++j) {
            const u8 *source = row + (planes - 1 - j);
            for (u32 k = 0; k < dims.cx;) {
                u8 byte = source[(u64)k * planes];
                u32 count = 1;
                // Runs stop at the end of the plane line, as the reader expects, and at 63, the
                // most six bits hold. A line of 100 equal bytes v becomes FF v E5 v, for 63 and 37
                // pixels.
                while (k + count < dims.cx && count < MAX_RUN && source[(u64)(k + count) * planes] == byte)
                    ++count;
                // A lone byte of 0xC0 or more would read back as a run marker, so it is stored as
                // a run of one: 200 becomes C1 C8.
                if (count > 1 || byte >= RUN_FLAG) *out++ = (u8)(RUN_FLAG | count);
                *out++ = byte;
                k += count;
            }
        }
    }
    if (eightBit) {
        u8 *trailer = out;
        *out++ = TRAILER_SIGNATURE;
        for (u32 i = 0; i < 256; ++i) {
            u32 entry = format == GR_FORMAT_P8 ? palette[i] : i * 0x010101;
            *out++ = (u8)(entry >> 16);
            *out++ = (u8)(entry >> 8);
            *out++ = (u8)entry;
        }
        // The last 16 palette entries, 240 to 255, are repeated in the header's own 48-byte
        // palette. Taken from the trailer, they are already in red, green, blue order.
        memcpy(data + 16, trailer + 1 + 3 * 240, 48);
    }
    output->SetCount((u32)(out - data));
    return true;
}

namespace {

struct DcxPages {
    u32 count;
    u32 offsets[IMG_DCX_MAX_PAGES];
};

// The offset table, strictly increasing and inside the data; false for a file to refuse.
bool ReadPages(const u8 *data, u32 bytes, DcxPages *pages) {
    if (bytes <= 11 || Load32(data) != DCX_MAGIC) return false;
    pages->count = 0;
    for (u32 i = 0; i < IMG_DCX_MAX_PAGES; ++i) {
        // Checked before each load, so a table that runs off the end of the data is refused.
        if (4 + 4ull * (i + 1) > bytes) return false;
        u32 offset = Load32(data + 4 + 4 * i);
        if (!offset) break;
        if (i && offset <= pages->offsets[i - 1]) return false;
        pages->offsets[pages->count++] = offset;
    }
    if (!pages->count) return false;
    // A zero offset ends the table unless all IMG_DCX_MAX_PAGES slots are used. Three pages give 4
    // + 12 + 4 = 20, the lowest offset the first page may have.
    u64 tableEnd = 4 + 4ull * pages->count + (pages->count < IMG_DCX_MAX_PAGES ? 4 : 0);
    return pages->offsets[0] >= tableEnd && pages->offsets[pages->count - 1] < bytes;
}

// A page reaches to the start of the next one, so bytes between pages count towards the earlier
// page. That matters for P8, whose trailer is located from the page's end.
inline u32 PageEnd(const DcxPages &pages, u32 i, u32 bytes) {
    return i + 1 < pages.count ? pages.offsets[i + 1] : bytes;
}

} // namespace

// Accepts the file only if its pages form a mip chain: one format throughout, each size half the
// previous, rounded down and at least 1. After 16x4 come 8x2, 4x1, 2x1.
bool ImgDcxProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels) {
    const u8 *data = (const u8 *)bytesIn;
    DcxPages pages;
    if (!ReadPages(data, bytes, &pages)) return false;
    u32 firstFormat = GR_FORMATS, count = pages.count;
    ImgDims firstDims = {0, 0}, expected = {0, 0};
    for (u32 i = 0; i < count; ++i) {
        u32 pageFormat, pageLevels;
        ImgDims pageDims;
        u32 start = pages.offsets[i];
        if (!ImgPcxProbe(data + start, PageEnd(pages, i, bytes) - start, &pageFormat, &pageDims,
                         &pageLevels) ||
            pageLevels != 1)
            return false;
        if (!i) {
            firstFormat = pageFormat;
            firstDims = expected = pageDims;
            // Pages beyond the chain of the dims are left out.
            u32 full = ImgCalcLevelCount(firstDims);
            if (count > full) count = full;
        } else if (pageFormat != firstFormat || pageDims.cx != expected.cx || pageDims.cy != expected.cy) {
            return false;
        }
        expected = {expected.cx > 1 ? expected.cx / 2 : 1, expected.cy > 1 ? expected.cy / 2 : 1};
    }
    if (!ImgCheckSize(firstFormat, firstDims, count)) return false;
    *format = firstFormat;
    *dims = firstDims;
    *levels = count;
    return true;
}

// May read fewer levels than the file has pages. With P8 each page overwrites the palette, so the
// caller ends up with that of the last level read.
u32 ImgDcxRead(const void *bytesIn, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    const u8 *data = (const u8 *)bytesIn;
    DcxPages pages;
    bool read = ReadPages(data, bytes, &pages);
    ASSERT(read && levels <= pages.count);
    ImgDims pageDims = dims;
    for (u32 i = 0; i < levels; ++i) {
        u32 start = pages.offsets[i];
        ImgPcxRead(data + start, PageEnd(pages, i, bytes) - start, format, pageDims, 1, levelBits + i,
                   palette);
        pageDims = {pageDims.cx > 1 ? pageDims.cx / 2 : 1, pageDims.cy > 1 ? pageDims.cy / 2 : 1};
    }
    return 0;
}

// On failure the output may already hold the table and some pages, so the caller must discard it.
bool ImgDcxWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output) {
    if (!levels || levels > IMG_DCX_MAX_PAGES) return false;
    u32 tableEnd = 4 + 4 * levels + (levels < IMG_DCX_MAX_PAGES ? 4 : 0);
    output->SetCount(tableEnd);
    // Zeroing also provides the terminating entry when the table is not full.
    memset(output->Ptr(), 0, tableEnd);
    Store32(output->Ptr(), DCX_MAGIC);
    ImgDims pageDims = dims;
    TArray<u8> page;
    for (u32 i = 0; i < levels; ++i) {
        if (!ImgPcxWrite(levelBits + i, palette, format, pageDims, 1, &page)) return false;
        u32 offset = output->Count();
        if ((u64)offset + page.Count() > 0xFFFFFFFFu) return false;
        // The pointer is fetched again for each page instead of being kept across AddCount, which
        // grows the array.
        Store32(output->Ptr() + 4 + 4 * i, offset);
        output->AddCount(page.Ptr(), page.Count());
        pageDims = {pageDims.cx > 1 ? pageDims.cx / 2 : 1, pageDims.cy > 1 ? pageDims.cy / 2 : 1};
    }
    return true;
}

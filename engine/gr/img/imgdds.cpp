/*
 * Turns DDS bytes into separate level buffers and level buffers back into DDS bytes. A caller
 * probes first: that step checks the header and yields the format, dims, level count and kind,
 * which are then passed to the matching read. The reads look up only the header size again and
 * test each level against the data's length, so wrong arguments are not noticed there. The writer
 * builds a header that keeps to the probe's rules and appends the chain. The reading and writing
 * sides share one code table and hold no state between calls.
 */
#include "engine/gr/img/imgdds.h"

#include "base/core/assert.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr u32 DDS_MAGIC = 0x20534444; // "DDS "
constexpr u32 DDS_HEADER_SIZE = 124;
constexpr u32 DDS_OLD_HEADER_SIZE = 120;
constexpr u32 DDS_FILE_HEADER_BYTES = 4 + DDS_HEADER_SIZE;
constexpr u32 DDS_PIXEL_FORMAT_SIZE = 32;

// Header fields by offset from the start of the file.
constexpr u32 OFFSET_HEADER_SIZE = 4, OFFSET_FLAGS = 8, OFFSET_HEIGHT = 12, OFFSET_WIDTH = 16,
              OFFSET_PITCH = 20, OFFSET_MIP_COUNT = 28, OFFSET_PF_SIZE = 76, OFFSET_PF_FLAGS = 80,
              OFFSET_FOURCC = 84, OFFSET_BIT_COUNT = 88, OFFSET_RED_MASK = 92, OFFSET_GREEN_MASK = 96,
              OFFSET_BLUE_MASK = 100, OFFSET_ALPHA_MASK = 104, OFFSET_CAPS = 108, OFFSET_CAPS2 = 112;

// Header flags.
constexpr u32 DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
              DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr u32 DDSD_REQUIRED = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
// Pixel-format flags.
constexpr u32 DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
              DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
// Caps.
constexpr u32 DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
// 0xFC00 is six bits, one for each face.
constexpr u32 DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;
// The code a single-channel float surface is stored under: a format number, not four characters.
constexpr u32 FOURCC_R32F = 114;

// The first character lands in the lowest byte, as a little-endian read of the file gives it:
// "DXT1" becomes 0x31545844. The u8 casts keep a negative char from spreading its sign over the
// higher bytes.
constexpr u32 FourCc(const char (&code)[5]) {
    return (u32)(u8)code[0] | (u32)(u8)code[1] << 8 | (u32)(u8)code[2] << 16 | (u32)(u8)code[3] << 24;
}

struct CodeFormat {
    u32 code, format;
};
// Searched by code when reading and by format when writing. A compressed format without an entry
// would be written with code 0, which the probe refuses.
constexpr CodeFormat s_codes[] = {
    {FourCc("DXT1"), GR_FORMAT_DXT1}, {FourCc("DXT2"), GR_FORMAT_DXT2}, {FourCc("DXT3"), GR_FORMAT_DXT3},
    {FourCc("DXT4"), GR_FORMAT_DXT4}, {FourCc("DXT5"), GR_FORMAT_DXT5}, {FourCc("DXTA"), GR_FORMAT_DXTA},
    {FourCc("DXTL"), GR_FORMAT_DXTL}, {FourCc("DXTN"), GR_FORMAT_DXTN}, {FOURCC_R32F, GR_FORMAT_R32F},
};

// memcpy, since data may have any alignment. The value takes the host's byte order, which is the
// file's on a little-endian machine.
inline u32 Read32(const u8 *data, u32 offset) {
    u32 v;
    memcpy(&v, data + offset, 4);
    return v;
}
inline void Write32(u8 *data, u32 offset, u32 v) {
    memcpy(data + offset, &v, 4);
}

// The format of a pixel-format record; GR_FORMATS when the engine has none.
u32 ReadFormat(const u8 *data) {
    u32 flags = Read32(data, OFFSET_PF_FLAGS), bitCount = Read32(data, OFFSET_BIT_COUNT);
    if (flags & DDPF_FOURCC) {
        u32 code = Read32(data, OFFSET_FOURCC);
        for (const CodeFormat &entry : s_codes)
            if (entry.code == code) return entry.format;
        // An unknown code ends the search; the masks are not tried in its place.
        return GR_FORMATS;
    }
    if (flags & DDPF_BUMPDUDV) {
        bool vu = bitCount == 16 && Read32(data, OFFSET_RED_MASK) == 0xFF &&
                  Read32(data, OFFSET_GREEN_MASK) == 0xFF00;
        return vu ? GR_FORMAT_VU88 : GR_FORMATS;
    }
    // Without its flag the alpha mask is ignored, whatever the field holds.
    u32 alpha = flags & DDPF_ALPHAPIXELS ? Read32(data, OFFSET_ALPHA_MASK) : 0;
    ImgFmtChannelMasks masks;
    if (flags & DDPF_ALPHA) {
        masks = {0, 0, 0, Read32(data, OFFSET_ALPHA_MASK)};
    } else if (flags & DDPF_LUMINANCE) {
        // Luminance is described by the red mask alone, so a file that repeats the mask in green
        // and blue still matches.
        masks = {0, 0, Read32(data, OFFSET_RED_MASK), alpha};
    } else {
        masks = {Read32(data, OFFSET_BLUE_MASK), Read32(data, OFFSET_GREEN_MASK),
                 Read32(data, OFFSET_RED_MASK), alpha};
    }
    // Masks alone cannot tell RGB 888 from XRGB 8888: a format with the file's bit count comes first.
    u32 family = flags & DDPF_LUMINANCE ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    // The first format whose masks fit but whose bit count differs, kept as the fallback.
    u32 found = GR_FORMATS;
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        if (!(ImgFmtClassify(format) & family)) continue;
        ImgFmtChannelMasks own;
        ImgFmtGetChannelMasks(&own, format);
        if (own.blue != masks.blue || own.green != masks.green || own.red != masks.red ||
            own.alpha != masks.alpha)
            continue;
        // With masks FF0000, FF00 and FF, no alpha and a bit count of 32, RGB 888 is only
        // remembered and XRGB 8888 is returned. If no bit count agrees, the fallback's own bit
        // count governs all later sizes, not the file's.
        if (ImgFmtGetBitCount(format) == bitCount) return format;
        if (found == GR_FORMATS) found = format;
    }
    return found;
}

u64 ChainSize(u32 format, const ImgDims &dims, u32 levels) {
    ImgDims blockDims;
    return ImgDdsCalcChainSize(ImgFmtGetBitCount(format), *ImgFmtGetBlockDims(&blockDims, format), dims,
                               levels);
}

// Copies one chain from *offset on, each level only when the data holds all of it (else it is zeroed).
bool CopyChain(const u8 *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels, void *const *levelBits,
               u64 *offset) {
    bool whole = true;
    for (u32 level = 0; level < levels; ++level) {
        u64 size = ImgFmtCalcLevelSize(format, dims, level);
        if (*offset + size <= bytes) {
            memcpy(levelBits[level], data + *offset, (size_t)size);
        } else {
            // The offset moves on past a missing level too, so every later level is missing as
            // well. Take DXT1 levels of 2048, 512 and 128 bytes with 200 bytes left after level 0:
            // level 1 does not fit, and level 2 must not be filled from those 200 bytes, which
            // belong to level 1.
            memset(levelBits[level], 0, (size_t)size);
            whole = false;
        }
        *offset += size;
    }
    return whole;
}

// Where the pixel data of a file start; 0 when the data are too short for a header.
u64 DataOffset(const u8 *data, u32 bytes) {
    // 0 can mark failure because a real result is at least 4. The sum is 64-bit, so a huge stated
    // header size cannot wrap to a small offset.
    if (bytes < DDS_FILE_HEADER_BYTES) return 0;
    return 4 + (u64)Read32(data, OFFSET_HEADER_SIZE);
}

} // namespace

u64 ImgDdsCalcChainSize(u32 bitCount, const ImgDims &blockDims, const ImgDims &dims, u32 levels) {
    u64 bytes = 0;
    for (u32 level = levels; level-- > 0;) bytes += ImgCalcLevelSize(bitCount, blockDims, dims, level);
    return bytes;
}

bool ImgDdsProbe(const void *bytesIn, u32 bytes, u32 *format, ImgDims *dims, u32 *levels, u32 *kind) {
    const u8 *data = (const u8 *)bytesIn;
    // The length comes first: every header field read below lies within these 128 bytes. A file
    // with the old 120-byte header must have them too, though its pixels start at byte 124.
    if (bytes < DDS_FILE_HEADER_BYTES || Read32(data, 0) != DDS_MAGIC) return false;
    u32 headerSize = Read32(data, OFFSET_HEADER_SIZE);
    if (headerSize < DDS_HEADER_SIZE && headerSize != DDS_OLD_HEADER_SIZE) return false;
    // bytes is at least 128 here, so the subtraction cannot wrap.
    if (headerSize > bytes - 4) return false;
    u32 flags = Read32(data, OFFSET_FLAGS), mipCount = Read32(data, OFFSET_MIP_COUNT);
    if ((flags & DDSD_REQUIRED) != DDSD_REQUIRED) return false;
    if ((flags & DDSD_MIPMAPCOUNT) && !mipCount) return false;
    if (Read32(data, OFFSET_PF_SIZE) != DDS_PIXEL_FORMAT_SIZE) return false;
    bool codeFlag = Read32(data, OFFSET_PF_FLAGS) & DDPF_FOURCC;
    // The flag and a nonzero code must come together; either one alone is refused.
    if (codeFlag != (Read32(data, OFFSET_FOURCC) != 0)) return false;

    u32 caps2 = Read32(data, OFFSET_CAPS2), fileKind = IMG_DDS_KIND_PLAIN;
    // Tested before the volume bit, so a file with both counts as a cube map. All six faces are
    // required because the reader expects six chains in a row.
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES) return false;
        fileKind = IMG_DDS_KIND_CUBE;
    } else if (caps2 & DDSCAPS2_VOLUME) {
        fileKind = IMG_DDS_KIND_VOLUME;
    }
    u32 fileFormat = ReadFormat(data);
    if (fileFormat == GR_FORMATS) return false;
    ImgDims fileDims = {Read32(data, OFFSET_WIDTH), Read32(data, OFFSET_HEIGHT)};
    if (!fileDims.cx || !fileDims.cy) return false;

    // The stated chain, cut to the full chain of the dims and to what the data hold.
    u32 full = fileDims.cx <= IMG_MAX_DIM && fileDims.cy <= IMG_MAX_DIM ? ImgCalcLevelCount(fileDims) : 1;
    // Without the flag the count field is ignored and the file has one level.
    u32 count = flags & DDSD_MIPMAPCOUNT ? mipCount : 1;
    if (count > full) count = full;
    bool cube = fileKind == IMG_DDS_KIND_CUBE;
    if (cube ? !ImgCheckSizeCube(fileFormat, fileDims, count) : !ImgCheckSize(fileFormat, fileDims, count))
        return false;
    // For 256 x 256 DXT1 the first levels take 32768, 8192 and 2048 bytes. A file of 41216 bytes
    // with start 128 holds two levels (41088) but not three (43136), so a stated count of 9
    // becomes 2.
    u64 start = 4 + (u64)headerSize;
    while (count && start + ChainSize(fileFormat, fileDims, count) > bytes) --count;
    if (!count) return false;
    // Missing data never shortens a cube map's chains, it refuses the file: each face starts one
    // whole chain after the last, so a smaller count would misplace faces 1 to 5.
    if (cube && start + IMG_CUBE_FACES * ChainSize(fileFormat, fileDims, count) > bytes) return false;

    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    *kind = fileKind;
    // The outputs are set only on this path; after false they are as the caller left them.
    return true;
}

u32 ImgDdsRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette) {
    ASSERT(!palette);
    u64 offset = DataOffset((const u8 *)data, bytes);
    // Half the 64-bit range rather than its top, so that adding level sizes cannot wrap round to
    // an offset that fits.
    if (!offset) offset = ~0ull >> 1; // nothing fits
    return CopyChain((const u8 *)data, bytes, format, dims, levels, levelBits, &offset) ? 0 : 1;
}

u32 ImgDdsReadCube(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                   void *const *const *faces) {
    u64 offset = DataOffset((const u8 *)data, bytes);
    if (!offset) offset = ~0ull >> 1;
    bool whole = true;
    // One offset runs through all six faces. The copy stands before the && so that it still runs
    // after a failure and zeroes the remaining levels.
    for (u32 face = 0; face < IMG_CUBE_FACES; ++face)
        whole = CopyChain((const u8 *)data, bytes, format, dims, levels, faces[face], &offset) && whole;
    return whole ? 0 : 1;
}

bool ImgDdsWrite(const void *const *levelBits, const u32 *, u32 format, const ImgDims &dims, u32 levels,
                 TArray<u8> *output) {
    u32 formatClass = ImgFmtClassify(format);
    // Refused before output is touched, so it keeps what it held.
    if (formatClass & IMG_FMT_PALETTED) return false;
    ASSERT(levels);
    u64 chain = ChainSize(format, dims, levels);
    ASSERT(DDS_FILE_HEADER_BYTES + chain <= 0xFFFFFFFFu);
    output->SetCount((u32)(DDS_FILE_HEADER_BYTES + chain));
    u8 *data = output->Ptr();
    // Header fields not written below, the second caps word among them, stay 0, which the probe
    // reads as a plain chain.
    memset(data, 0, DDS_FILE_HEADER_BYTES);

    bool compressed = formatClass & IMG_FMT_COMPRESSED;
    u32 bitCount = ImgFmtGetBitCount(format);
    u32 flags = DDSD_CAPS | DDSD_REQUIRED | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    if (levels > 1) flags |= DDSD_MIPMAPCOUNT;
    Write32(data, 0, DDS_MAGIC);
    Write32(data, OFFSET_HEADER_SIZE, DDS_HEADER_SIZE);
    Write32(data, OFFSET_FLAGS, flags);
    Write32(data, OFFSET_HEIGHT, dims.cy);
    Write32(data, OFFSET_WIDTH, dims.cx);
    // Compressed formats state the bytes of level 0, the others the bytes of one row: 256 pixels
    // of 32 bits give 1024.
    Write32(data, OFFSET_PITCH,
            compressed ? (u32)ImgFmtCalcLevelSize(format, dims, 0) : (u32)((u64)dims.cx * bitCount / 8));
    if (levels > 1) Write32(data, OFFSET_MIP_COUNT, levels);
    Write32(data, OFFSET_PF_SIZE, DDS_PIXEL_FORMAT_SIZE);

    u32 pfFlags = 0, code = 0;
    if (compressed) {
        pfFlags = DDPF_FOURCC;
        for (const CodeFormat &entry : s_codes)
            if (entry.format == format) code = entry.code;
    } else if (format == GR_FORMAT_R32F) {
        // No channel mask describes a float: stored under its format number, as other writers do.
        pfFlags = DDPF_FOURCC;
        code = FOURCC_R32F;
    } else if (format == GR_FORMAT_VU88) {
        // On reading, this flag is accepted only with 16 bits, red mask FF and green mask FF00.
        pfFlags = DDPF_BUMPDUDV;
    } else if ((formatClass & IMG_FMT_ALPHA) && !(formatClass & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE))) {
        pfFlags = DDPF_ALPHA;
    } else {
        if (formatClass & IMG_FMT_LUMINANCE) pfFlags |= DDPF_LUMINANCE;
        if (formatClass & IMG_FMT_COLOR) pfFlags |= DDPF_RGB;
        if (formatClass & IMG_FMT_ALPHA) pfFlags |= DDPF_ALPHAPIXELS;
    }
    Write32(data, OFFSET_PF_FLAGS, pfFlags);
    Write32(data, OFFSET_FOURCC, code);
    // A format stored by code leaves the bit count and masks at 0; ReadFormat does not use them
    // once the code flag is set.
    if (!code) {
        ImgFmtChannelMasks masks;
        ImgFmtGetChannelMasks(&masks, format);
        Write32(data, OFFSET_BIT_COUNT, bitCount);
        Write32(data, OFFSET_RED_MASK, masks.red);
        Write32(data, OFFSET_GREEN_MASK, masks.green);
        Write32(data, OFFSET_BLUE_MASK, masks.blue);
        Write32(data, OFFSET_ALPHA_MASK, masks.alpha);
    }
    Write32(data, OFFSET_CAPS, DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0));

    u64 offset = DDS_FILE_HEADER_BYTES;
    for (u32 level = 0; level < levels; ++level) {
        u64 size = ImgFmtCalcLevelSize(format, dims, level);
        // Levels follow each other without padding, as CopyChain expects; each levelBits entry
        // must hold its level's full size.
        memcpy(data + offset, levelBits[level], (size_t)size);
        offset += size;
    }
    return true;
}

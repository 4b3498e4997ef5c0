/*
 * Mirrors image levels in place through converters that are looked up by kind and direction.
 * Static ImgFlipper objects register the converters at program start, and ImgFlip turns a format
 * into a kind and a pitch and runs the matching converter down the mip chain. A block converter
 * first mirrors the texel fields inside its blocks and then exchanges the blocks. Where a level no
 * longer suits the converter, ImgFlip goes on from the same level, first with single blocks, then
 * through an ARGB 8888 buffer. The registrations must have run before the first flip.
 */
#include "engine/gr/img/imgflip.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

// The 16 texel fields of a block part (bits wide each, texel 0 lowest, rows of four) with the texels
// inside w x h moved to their mirrored places; fields outside keep their values.
u64 MirrorFields(u64 fields, u32 bits, u32 w, u32 h, bool flipX, bool flipY) {
    // Reads come from the untouched input and writes go to a copy, so no field is read after it
    // was replaced. With w 3, h 1 and flipX, texels 0, 1 and 2 take the values of 2, 1 and 0, and
    // texel 3 keeps its own.
    u64 mask = (1ull << bits) - 1, out = fields;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            u32 from = (flipY ? h - 1 - y : y) * 4 + (flipX ? w - 1 - x : x), to = y * 4 + x;
            out = (out & ~(mask << (to * bits))) | ((fields >> (from * bits)) & mask) << (to * bits);
        }
    }
    return out;
}

inline u64 LoadBytes(const u8 *p, u32 count) {
    // Starting from 0 clears the bytes above count. The first byte must land in the lowest bits
    // for texel 0 to be the lowest field, which holds on a little-endian machine.
    u64 v = 0;
    memcpy(&v, p, count);
    return v;
}
inline void StoreBytes(u8 *p, u64 v, u32 count) {
    memcpy(p, &v, count);
}

// Mirrors the texels of one block of a kind inside its w x h corner.
void MirrorBlock(u8 *block, u32 kind, u32 w, u32 h, bool flipX, bool flipY) {
    u8 *color = nullptr;
    switch (kind) {
    case IMG_FLIP_KIND_DXT1: color = block; break;
    case IMG_FLIP_KIND_EXPLICIT:
        // Sixteen alpha values of 4 bits fill all 8 bytes, so the whole half is mirrored; the
        // colour block follows it.
        StoreBytes(block, MirrorFields(LoadBytes(block, 8), 4, w, h, flipX, flipY), 8);
        color = block + 8;
        break;
    case IMG_FLIP_KIND_INTERP:
    case IMG_FLIP_KIND_DXTA:
        // The first two bytes are the end values of the alpha ramp and stay; the 16 indices of 3
        // bits are the other 48 bits, 6 bytes.
        StoreBytes(block + 2, MirrorFields(LoadBytes(block + 2, 6), 3, w, h, flipX, flipY), 6);
        if (kind == IMG_FLIP_KIND_INTERP) color = block + 8;
        break;
    default: FATAL("No valid case for switch variable 'format'");
    }
    // The two end colours in the first 4 bytes stay as they are, because their order decides what
    // the indices mean; just the 16 indices of 2 bits move. DXTA leaves color null and skips this.
    if (color) StoreBytes(color + 4, MirrorFields(LoadBytes(color + 4, 4), 2, w, h, flipX, flipY), 4);
}

inline void SwapBytes(u8 *a, u8 *b, u32 count) {
    // Sixteen bytes hold the largest unit swapped, a block with alpha and colour; a larger count
    // would overrun the buffer.
    u8 t[16];
    memcpy(t, a, count);
    memcpy(a, b, count);
    memcpy(b, t, count);
}

// Plain kinds: pixels of BYTES bytes.
template <u32 BYTES, bool X, bool Y> class PlainFlip final : public ImgFlipConverter {
public:
    void Flip(void *bitsIn, const ImgDims &dims, u32 pitch) const override {
        u8 *bits = (u8 *)bitsIn;
        u32 w = dims.cx, h = dims.cy;
        auto at = [&](u32 x, u32 y) { return bits + (u64)y * pitch + (u64)x * BYTES; };
        if (X && !Y) {
            // Each swap settles two pixels, so half the width is enough: in a row of 5, pixels 0
            // and 1 trade with 4 and 3, and pixel 2 stays.
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w / 2; ++x) SwapBytes(at(x, y), at(w - 1 - x, y), BYTES);
        } else if (Y && !X) {
            for (u32 y = 0; y < h / 2; ++y)
                for (u32 x = 0; x < w; ++x) SwapBytes(at(x, y), at(x, h - 1 - y), BYTES);
        } else {
            for (u32 y = 0; y < h / 2; ++y)
                for (u32 x = 0; x < w; ++x) SwapBytes(at(x, y), at(w - 1 - x, h - 1 - y), BYTES);
            // The middle row of an odd height is its own partner, so it is swapped over half its
            // width; a pass over the full width would swap each pair back.
            if (h & 1)
                for (u32 x = 0; x < w / 2; ++x) SwapBytes(at(x, h / 2), at(w - 1 - x, h / 2), BYTES);
        }
    }
};

// Block kinds: exchange blocks, mirror the texels of every block (a block that stays is mirrored in place).
template <u32 KIND, bool X, bool Y> class BlockFlip final : public ImgFlipConverter {
public:
    static constexpr u32 BLOCK_BYTES = KIND == IMG_FLIP_KIND_DXT1 || KIND == IMG_FLIP_KIND_DXTA ? 8 : 16;
    void Flip(void *bitsIn, const ImgDims &dims, u32 pitch) const override {
        ASSERTMSG(!(dims.cx % DXT_BLOCK_CX), "!(dims.x % DXT_BLOCK_CX)");
        if (Y) ASSERTMSG(!(dims.cy % DXT_BLOCK_CY), "!(dims.y % DXT_BLOCK_CY)");
        u8 *bits = (u8 *)bitsIn;
        // Rounding the height up lets a purely horizontal flip of an 8 x 2 level cover its one row
        // of blocks.
        u32 wide = dims.cx / 4, high = (dims.cy + 3) / 4;
        auto at = [&](u32 bx, u32 by) { return bits + (u64)by * pitch + (u64)bx * BLOCK_BYTES; };
        // Mirroring comes as a separate pass over the whole level, so blocks in a middle row or
        // column, which the exchange below leaves in place, are mirrored too.
        for (u32 by = 0; by < high; ++by)
            for (u32 bx = 0; bx < wide; ++bx) MirrorBlock(at(bx, by), KIND, 4, 4, X, Y);
        if (X && !Y) {
            for (u32 by = 0; by < high; ++by)
                for (u32 bx = 0; bx < wide / 2; ++bx)
                    SwapBytes(at(bx, by), at(wide - 1 - bx, by), BLOCK_BYTES);
        } else if (Y && !X) {
            for (u32 by = 0; by < high / 2; ++by)
                for (u32 bx = 0; bx < wide; ++bx) SwapBytes(at(bx, by), at(bx, high - 1 - by), BLOCK_BYTES);
        } else {
            for (u32 by = 0; by < high / 2; ++by)
                for (u32 bx = 0; bx < wide; ++bx)
                    SwapBytes(at(bx, by), at(wide - 1 - bx, high - 1 - by), BLOCK_BYTES);
            if (high & 1)
                for (u32 bx = 0; bx < wide / 2; ++bx)
                    SwapBytes(at(bx, high / 2), at(wide - 1 - bx, high / 2), BLOCK_BYTES);
        }
    }
};

// A flip registration: the converter and its key (kind, flipX, flipY).
template <typename Converter> struct ImgFlipper {
    static const Converter s_converter;
    CImgRegistration registration;
    // The kind, x, y order is the key order that ImgFlipFind builds; the two must change together.
    ImgFlipper(u32 kind, bool x, bool y) : registration(ImgFlipRegistry(), &s_converter, kind, x, y) {}
};
template <typename Converter> const Converter ImgFlipper<Converter>::s_converter{};

// The kind of a plain format is its bit count, so 3 bytes register as kind 24.
#define PLAIN_FLIPS(BYTES)                                                                                   \
    ImgFlipper<PlainFlip<BYTES, true, false>> s_plainH##BYTES(BYTES * 8, true, false);                       \
    ImgFlipper<PlainFlip<BYTES, false, true>> s_plainV##BYTES(BYTES * 8, false, true);                       \
    ImgFlipper<PlainFlip<BYTES, true, true>> s_plainHV##BYTES(BYTES * 8, true, true);
// KIND is both the key and part of the object names. The arguments 0 to 3 are the IMG_FLIP_KIND
// values, which cannot collide with the bit counts 8, 16, 24 and 32.
#define BLOCK_FLIPS(KIND)                                                                                    \
    ImgFlipper<BlockFlip<KIND, true, false>> s_blockH##KIND(KIND, true, false);                              \
    ImgFlipper<BlockFlip<KIND, false, true>> s_blockV##KIND(KIND, false, true);                              \
    ImgFlipper<BlockFlip<KIND, true, true>> s_blockHV##KIND(KIND, true, true);

PLAIN_FLIPS(1)
PLAIN_FLIPS(2)
PLAIN_FLIPS(3)
PLAIN_FLIPS(4)
BLOCK_FLIPS(0)
BLOCK_FLIPS(1)
BLOCK_FLIPS(2)
BLOCK_FLIPS(3)

u32 BlockKind(u32 format) {
    switch (format) {
    case GR_FORMAT_DXT1: return IMG_FLIP_KIND_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return IMG_FLIP_KIND_EXPLICIT;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
    case GR_FORMAT_DXTN: return IMG_FLIP_KIND_INTERP;
    case GR_FORMAT_DXTA: return IMG_FLIP_KIND_DXTA;
    default: FATAL("No valid case for switch variable 'format'");
    }
}

inline ImgDims Half(const ImgDims &dims) {
    return {dims.cx > 1 ? dims.cx / 2 : 1, dims.cy > 1 ? dims.cy / 2 : 1};
}

} // namespace

CImgRegistry &ImgFlipRegistry() {
    // A local static is built on first use, so the registry exists for whichever registration
    // object is constructed first.
    static CImgRegistry g_imgFlippers;
    return g_imgFlippers;
}

const ImgFlipConverter *ImgFlipFind(u32 kind, bool flipX, bool flipY) {
    const u32 key[IMG_REG_MAX_KEYS] = {kind, flipX, flipY};
    return (const ImgFlipConverter *)ImgFlipRegistry().Find(key);
}

void ImgFlip(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, bool flipX, bool flipY) {
    if (!flipX && !flipY) return;
    bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    u32 bitCount = ImgFmtGetBitCount(format);
    ImgDims block;
    ImgFmtGetBlockDims(&block, format);
    u32 kind = compressed ? BlockKind(format) : bitCount;
    const ImgFlipConverter *converter = ImgFlipFind(kind, flipX, flipY);
    ASSERTMSG(converter, "fullFlip");

    u32 level = 0;
    ImgDims levelDims = dims;
    while (level < levels && (!flipX || !(levelDims.cx % block.cx)) &&
           (!flipY || !(levelDims.cy % block.cy))) {
        // For a plain format this is one packed row. For DXT1 at width 8 it is 8 * 4 * 4 / 8 = 16
        // bytes, two blocks of 8.
        u64 pitch = (u64)MathAlignUp(levelDims.cx, block.cx) * bitCount * block.cy / 8;
        converter->Flip(levelBits[level], levelDims, (u32)pitch);
        levelDims = Half(levelDims);
        ++level;
    }
    // With 1 x 1 blocks the loop above can stop only at the last level, so plain formats are
    // finished here.
    if (!compressed) return;
    // Such a level occupies a single block. A 16 x 16 chain flipped horizontally has sizes 16, 8
    // and 4 done above and 2 and 1 done here.
    while (level < levels && levelDims.cx <= DXT_BLOCK_CX && levelDims.cy <= DXT_BLOCK_CY) {
        ASSERTMSG(levelDims.cx, "dims.x");
        ASSERTMSG(levelDims.cy, "dims.y");
        MirrorBlock((u8 *)levelBits[level], kind, levelDims.cx, levelDims.cy, flipX && levelDims.cx > 1,
                    flipY && levelDims.cy > 1);
        levelDims = Half(levelDims);
        ++level;
    }
    if (level >= levels) return;
    // What is left is decoded, flipped and encoded again.
    const ImgFlipConverter *buffered = ImgFlipFind(32, flipX, flipY);
    ASSERTMSG(buffered, "bufferedFlip");
    // Sized for the first level left and reused, since later levels are no larger. A 12 x 12 chain
    // arrives here at 6 x 6, which needs 144 bytes.
    auto *buffer = (u8 *)ALLOC((u32)((u64)levelDims.cx * levelDims.cy * 4));
    for (; level < levels; ++level) {
        void *argb = buffer;
        const void *source = levelBits[level];
        ImgBlt(&argb, nullptr, GR_FORMAT_ARGB8888, nullptr, &source, nullptr, format, nullptr, levelDims, 1,
               0, nullptr);
        buffered->Flip(buffer, levelDims, levelDims.cx * 4);
        const void *flipped = buffer;
        ImgBlt(levelBits + level, nullptr, format, nullptr, &flipped, nullptr, GR_FORMAT_ARGB8888, nullptr,
               levelDims, 1, 0, nullptr);
        levelDims = Half(levelDims);
    }
    FREE(buffer);
}

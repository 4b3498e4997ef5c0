/*
 * Lays out an image as one heap block: a table of level pointers, an optional palette, then the
 * levels from smallest to largest. A cube map puts a table of face pointers in front of such
 * areas, one per face. The size checks, the allocators and the validators compute sizes through
 * the same Layout helpers, so a change to the layout has to be made there for all of them. Because
 * the largest level lies last, ImgSetLevelCount can add or drop top levels at the end of the
 * block. One FREE of the table releases everything.
 */
#include "engine/gr/img/imgmem.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/math.h"
#include "base/rtl/rtlmath.h"

#include <cstring>

namespace {

constexpr u64 SLOT_BYTES = sizeof(void *);
constexpr u32 MIN_LEVEL_SLOTS = 12;
constexpr u32 EXTRA_LEVEL_SLOTS = 5;
constexpr u64 CUBE_TABLE_BYTES = IMG_CUBE_FACES * sizeof(void *);
// How much larger than the computed layout a block may be and still validate.
constexpr u64 VALIDATE_SLACK = 4096;

struct Layout {
    u32 bitCount;
    ImgDims blockDims;
    ImgDims dims;
    u32 levels;
};

Layout FormatLayout(u32 format, const ImgDims &dims, u32 levels) {
    Layout layout = {ImgFmtGetBitCount(format), {}, dims, levels};
    ImgFmtGetBlockDims(&layout.blockDims, format);
    return layout;
}

// Zero, or more levels than the chain has, means the full chain. dims must not be zero, as
// ImgCalcLevelCount asserts.
u32 CapLevels(const ImgDims &dims, u32 levels) {
    u32 full = ImgCalcLevelCount(dims);
    return !levels || levels > full ? full : levels;
}

// Spare entries let a chain grow later without moving the levels: 1 level gets 12 entries, 10
// levels get 15.
u32 LevelSlots(u32 levels) {
    return levels + EXTRA_LEVEL_SLOTS > MIN_LEVEL_SLOTS ? levels + EXTRA_LEVEL_SLOTS : MIN_LEVEL_SLOTS;
}

u64 PaddedLevelSize(const Layout &layout, u32 level) {
    // Padding keeps each level start on a multiple of 4; one RGB 888 pixel takes 3 bytes and
    // occupies 4.
    return MathAlignUp<u64>(ImgCalcLevelSize(layout.bitCount, layout.blockDims, layout.dims, level), 4);
}

// Bytes of the level data alone.
u64 LevelBytes(const Layout &layout) {
    u64 bytes = 0;
    for (u32 level = layout.levels; level-- > 0;) bytes += PaddedLevelSize(layout, level);
    return bytes;
}

// Table, palette and levels.
u64 LayoutSize(const Layout &layout, u64 levelSlots, u64 paletteBytes) {
    // At least one entry past the levels must stay null, since ImgSetLevelCount counts levels up
    // to the first null.
    ASSERT(levelSlots > layout.levels);
    return levelSlots * SLOT_BYTES + paletteBytes + LevelBytes(layout);
}

// Points the table's entries at the levels, smallest first from firstOffset, and clears the rest.
void FillTable(void **table, u8 *base, u64 firstOffset, const Layout &layout, u32 levelSlots) {
    // L 8 at 4 x 4 with 12 entries of 8 bytes puts level 2 at 96, level 1 at 100 and level 0 at
    // 104, and ends at 120, which is what LayoutSize gives.
    u64 offset = firstOffset;
    for (u32 level = layout.levels; level-- > 0;) {
        table[level] = base + offset;
        offset += PaddedLevelSize(layout, level);
    }
    for (u32 slot = layout.levels; slot < levelSlots; ++slot) table[slot] = nullptr;
}

// A cube face's area: its table and levels, padded so that the next face's table is aligned.
u64 FaceBytes(const Layout &layout, u64 levelSlots) {
    return MathAlignUp<u64>(LayoutSize(layout, levelSlots, 0), SLOT_BYTES);
}

u32 AllocBytes(u64 bytes) {
    // Checked while still 64 bits wide, so an oversized image cannot wrap to a small allocation.
    ASSERT(bytes < MAX_ALLOC);
    return (u32)bytes;
}

// Checks a level table laid out from base + firstOffset against the layout.
bool TableMatches(void *const *table, const u8 *base, u64 firstOffset, const Layout &layout, u64 levelSlots) {
    u64 offset = firstOffset;
    for (u32 level = layout.levels; level-- > 0;) {
        if ((const u8 *)table[level] != base + offset) return false;
        offset += PaddedLevelSize(layout, level);
    }
    for (u64 slot = layout.levels; slot < levelSlots; ++slot) {
        if (table[slot]) return false;
    }
    return true;
}

// The table size a block implies: the distance from the table start to its smallest level, less the
// palette, in entries; 0 when that distance cannot be a table of more than `levels` entries inside
// `usable` bytes.
u64 DerivedLevelSlots(void *const *table, u32 levels, u64 paletteBytes, u64 usable) {
    // Compared as integers, since the pointer read may be anything. A distance that is not a whole
    // number of entries is rounded down here and then refused by TableMatches. The caller must
    // have made sure that entry levels - 1 lies inside the block.
    unsigned_ptr start = (unsigned_ptr)table, smallest = (unsigned_ptr)table[levels - 1];
    if (smallest < start + paletteBytes || smallest - start > usable) return 0;
    u64 slots = (smallest - start - paletteBytes) / SLOT_BYTES;
    return slots > levels ? slots : 0;
}

} // namespace

u32 ImgCalcLevelCount(const ImgDims &dims) {
    ASSERTMSG(dims.cx, "dims.x");
    ASSERTMSG(dims.cy, "dims.y");
    u32 larger = dims.cx > dims.cy ? dims.cx : dims.cy;
    u32 high = MathHighBitPos(larger);
    // A side of at least one and a half times its highest power of two gets one more level: 256
    // and 300 give 9, but 384 gives 10, whose last two levels are both 1 wide.
    if (high > 0 && !MathIsPow2(larger) && (larger >> (high - 1)) & 1) return high + 2;
    return high + 1;
}

u64 ImgCalcLevelSize(u32 bitCount, const ImgDims &blockDims, const ImgDims &dims, u32 level) {
    // A shift by 32 or more is undefined, so such levels count as 0 and are raised to 1 below.
    // DXT1 at 10 x 6, level 1, is 5 x 3, rounded up to 8 x 4, so 32 * 4 / 8 = 16 bytes.
    u64 x = level < 32 ? dims.cx >> level : 0, y = level < 32 ? dims.cy >> level : 0;
    x = MathAlignUp<u64>(x ? x : 1, blockDims.cx);
    y = MathAlignUp<u64>(y ? y : 1, blockDims.cy);
    return x * y * bitCount / 8;
}

u64 ImgFmtCalcLevelSize(u32 format, const ImgDims &dims, u32 level) {
    ImgDims blockDims;
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), *ImgFmtGetBlockDims(&blockDims, format), dims, level);
}

bool ImgCheckSize(u32 format, const ImgDims &dims, u32 levels) {
    // These tests come first because the helpers below assert on a bad format or a zero side.
    if (format >= GR_FORMATS || !dims.cx || !dims.cy || dims.cx > IMG_MAX_DIM || dims.cy > IMG_MAX_DIM)
        return false;
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    u64 paletteBytes = ImgFmtClassify(format) & IMG_FMT_PALETTED ? IMG_PALETTE_BYTES : 0;
    return LayoutSize(layout, LevelSlots(layout.levels), paletteBytes) <= IMG_MAX_BYTES;
}

bool ImgCheckSizeCube(u32 format, const ImgDims &dims, u32 levels) {
    // Paletted cubes are refused because a face area has no room for a palette.
    if (!ImgCheckSize(format, dims, levels) || (ImgFmtClassify(format) & IMG_FMT_PALETTED)) return false;
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    return CUBE_TABLE_BYTES + IMG_CUBE_FACES * FaceBytes(layout, LevelSlots(layout.levels)) <= IMG_MAX_BYTES;
}

void **ImgAlloc(u32 format, const ImgDims &dims, u32 levels, u32 **palette) {
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    ASSERTMSG(MathIsPow2(layout.blockDims.cx), "MathIsPow2(blockSize.x)");
    ASSERTMSG(MathIsPow2(layout.blockDims.cy), "MathIsPow2(blockSize.y)");
    u32 levelSlots = LevelSlots(layout.levels);
    // A null palette argument reserves no room for one, even for a paletted format. The palette
    // and the levels are returned unfilled.
    bool withPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    u64 paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    auto **table = (void **)ALLOC(AllocBytes(LayoutSize(layout, levelSlots, paletteBytes)));
    u64 tableBytes = levelSlots * SLOT_BYTES;
    FillTable(table, (u8 *)table, tableBytes + paletteBytes, layout, levelSlots);
    if (palette) *palette = withPalette ? (u32 *)((u8 *)table + tableBytes) : nullptr;
    return table;
}

void ***ImgAllocCube(u32 format, const ImgDims &dims, u32 levels) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    u32 levelSlots = LevelSlots(layout.levels);
    u64 faceBytes = FaceBytes(layout, levelSlots);
    auto ***faces = (void ***)ALLOC(AllocBytes(CUBE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes));
    for (u32 face = 0; face < IMG_CUBE_FACES; ++face) {
        auto **table = (void **)((u8 *)faces + CUBE_TABLE_BYTES + face * faceBytes);
        // Each face has its own table, so faces[face] can be used like the result of ImgAlloc, but
        // only the whole cube can be freed.
        faces[face] = table;
        FillTable(table, (u8 *)table, levelSlots * SLOT_BYTES, layout, levelSlots);
    }
    return faces;
}

void **ImgSetLevelCount(void **block, u32 format, const ImgDims &dims, u32 levels) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    // dims is the size of the new level 0. Existing levels are matched from the small end: a 64 x
    // 64 block with 3 levels, given 128 x 128 and 4, keeps its old level 0 as level 1, and the new
    // level 0 is left unfilled.
    u32 newLevels = CapLevels(dims, levels);
    ASSERTMSG(newLevels, "levels");
    u32 prevLevels = 0;
    while (block[prevLevels]) ++prevLevels;
    ASSERT(prevLevels);
    if (newLevels == prevLevels) return block;

    Layout layout = FormatLayout(format, dims, newLevels);
    // The smallest level starts right behind the table, so its distance gives the table size; this
    // holds only without a palette, hence the assertion above.
    u64 levelSlots = (u64)((u8 *)block[prevLevels - 1] - (u8 *)block) / SLOT_BYTES;
    if (levelSlots >= newLevels + 1) {
        // The smallest levels keep their places; only the top end of the block grows or shrinks.
        u64 bytes = LayoutSize(layout, levelSlots, 0);
        // The block may not move here, as its table points into itself. If the heap refuses, the
        // code falls through to a copy.
        if (MemRealloc(block, AllocBytes(bytes), MEM_REALLOC_IN_PLACE, __FILE__, __LINE__)) {
            FillTable(block, (u8 *)block, levelSlots * SLOT_BYTES, layout, (u32)levelSlots);
            return block;
        }
    }

    void **fresh = ImgAlloc(format, dims, newLevels, nullptr);
    if (newLevels > prevLevels) {
        u32 added = newLevels - prevLevels;
        // Old level 0 lands at index added; the larger levels before it stay for the caller to
        // fill.
        for (u32 level = added; level < newLevels; ++level)
            memcpy(fresh[level], block[level - added], (size_t)ImgFmtCalcLevelSize(format, dims, level));
    } else {
        u32 dropped = prevLevels - newLevels;
        for (u32 level = 0; level < newLevels; ++level)
            memcpy(fresh[level], block[level + dropped], (size_t)ImgFmtCalcLevelSize(format, dims, level));
    }
    // The old block is gone after this, so the caller must go on with the returned pointer.
    FREE(block);
    return fresh;
}

bool ImgValidate(const void *block, u32 format, const ImgDims &dims, u32 levels, bool palette) {
    if (!block) return false;
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    u64 usable = MemSize(block);
    // Makes sure the table entries read next lie inside the block.
    if (usable <= (layout.levels + 1) * SLOT_BYTES) return false;
    auto *const *table = (void *const *)block;
    u64 paletteBytes = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? IMG_PALETTE_BYTES : 0;
    // The table size is derived rather than computed by LevelSlots, because a chain grown in place
    // keeps its old table: 1 level grown to 9 still has 12 entries where a new block would have
    // 14.
    u64 levelSlots = DerivedLevelSlots(table, layout.levels, paletteBytes, usable);
    if (!levelSlots) return false;
    u64 bytes = LayoutSize(layout, levelSlots, paletteBytes);
    if (usable < bytes || usable > bytes + VALIDATE_SLACK) return false;
    return TableMatches(table, (const u8 *)block, levelSlots * SLOT_BYTES + paletteBytes, layout, levelSlots);
}

bool ImgValidateCube(const void *block, u32 format, const ImgDims &dims, u32 levels) {
    if (!block) return false;
    Layout layout = FormatLayout(format, dims, CapLevels(dims, levels));
    u64 usable = MemSize(block);
    if (usable <= CUBE_TABLE_BYTES + (layout.levels + 1) * SLOT_BYTES) return false;
    auto *const *faces = (void *const *const *)block;
    const u8 *base = (const u8 *)block;
    // The first face pointer must be right before anything is read through it.
    if ((const u8 *)faces[0] != base + CUBE_TABLE_BYTES) return false;
    u64 levelSlots = DerivedLevelSlots(faces[0], layout.levels, 0, usable - CUBE_TABLE_BYTES);
    if (!levelSlots) return false;
    u64 faceBytes = FaceBytes(layout, levelSlots);
    u64 bytes = CUBE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes;
    // Once the size holds for all faces, the loop can read each face's table, after first checking
    // that its pointer is the expected one.
    if (usable < bytes || usable > bytes + VALIDATE_SLACK) return false;
    for (u32 face = 0; face < IMG_CUBE_FACES; ++face) {
        const u8 *faceStart = base + CUBE_TABLE_BYTES + face * faceBytes;
        if ((const u8 *)faces[face] != faceStart) return false;
        if (!TableMatches(faces[face], faceStart, levelSlots * SLOT_BYTES, layout, levelSlots)) return false;
    }
    return true;
}

/*
 * Chooses converters for a pair of formats and runs them over an image's levels, either whole
 * levels or a rectangle followed down the chain. Pass selection comes first: one registered
 * converter, or two joined by an ARGB 8888 scratch level. The scratch and the destination's
 * inverse palette are made once per call, shared by its levels and freed on return. Whole images
 * convert each level independently, while a rectangle goes from level 0 down, because parts that
 * miss whole blocks are filtered from the destination level just finished above. That walk counts
 * positions in blocks, and pitches are bytes per block row.
 */
#include "engine/gr/img/imgblt.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/math.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

namespace {

constexpr u32 SCRATCH_BYTES_PER_PIXEL = 4;

// What one call owns while it runs: the ARGB 8888 scratch level of a two-pass conversion and the
// destination's inverse palette.
class CBltResources {
public:
    // scratchPixels is the size of level 0; lower levels are never larger, so one buffer serves
    // them. With a single pass, or no pixels, m_scratch stays null.
    CBltResources(const ImgBlitter *passTwo, u64 scratchPixels, const u32 *destPalette) {
        u64 bytes = scratchPixels * SCRATCH_BYTES_PER_PIXEL;
        if (passTwo && bytes) {
            ASSERT(bytes < MAX_ALLOC);
            m_scratch = (u8 *)ALLOC((u32)bytes);
        }
        if (destPalette) m_inverse = ImgPalBuildInverse(destPalette);
    }
    ~CBltResources() {
        if (m_inverse) ImgPalFreeInverse(m_inverse);
        if (m_scratch) FREE(m_scratch);
    }
    // A copy would free both buffers a second time.
    CBltResources(const CBltResources &) = delete;
    CBltResources &operator=(const CBltResources &) = delete;

    u8 *m_scratch = nullptr;
    u8 *m_inverse = nullptr;
};

// Palettes count only for paletted formats, and a paletted side must have one.
const u32 *SidePalette(u32 format, const u32 *palette, const char *expression) {
    // Nulling the palette of an unpaletted side also serves the callers' samePalette test: two
    // unpaletted sides compare equal and may use a direct same-format copy.
    if (!(ImgFmtClassify(format) & IMG_FMT_PALETTED)) return nullptr;
    ASSERTMSG(palette, expression);
    return palette;
}

// One rectangle through the chosen passes.
void RunPasses(const ImgBlitter *passOne, const ImgBlitter *passTwo, const CBltResources &resources,
               void *dest, const u32 *destPalette, u32 destPitch, const void *source,
               const u32 *sourcePalette, u32 sourcePitch, const ImgDims &dims) {
    if (!passTwo) {
        passOne->Blt(dest, destPalette, resources.m_inverse, destPitch, source, sourcePalette, sourcePitch,
                     dims);
        return;
    }
    // Scratch rows are packed to the width of this rectangle, so a 64-pixel row takes 256 bytes.
    // Both passes must be given the same pitch.
    u32 scratchPitch = dims.cx * SCRATCH_BYTES_PER_PIXEL;
    passOne->Blt(resources.m_scratch, nullptr, nullptr, scratchPitch, source, sourcePalette, sourcePitch,
                 dims);
    passTwo->Blt(dest, destPalette, resources.m_inverse, destPitch, resources.m_scratch, nullptr,
                 scratchPitch, dims);
}

u32 LevelSide(u32 side, u32 level) {
    // A shift by 32 or more is undefined for a u32, hence the test. Sides stop at 1: side 8 gives
    // 8, 4, 2, 1, 1.
    u32 value = level < 32 ? side >> level : 0;
    return value ? value : 1;
}

struct FormatBlocks {
    ImgDims dims;
    u32 logX, logY;
    u32 bytes; // per block
};

FormatBlocks BlocksOf(u32 format) {
    FormatBlocks blocks;
    ImgFmtGetBlockDims(&blocks.dims, format);
    blocks.logX = MathHighBitPos(blocks.dims.cx);
    blocks.logY = MathHighBitPos(blocks.dims.cy);
    // Bits per pixel times pixels per block, in bytes: 4 bits in a 4 x 4 block give (4 << 4) >> 3
    // = 8.
    blocks.bytes = (ImgFmtGetBitCount(format) << (blocks.logX + blocks.logY)) >> 3;
    return blocks;
}

// One axis of a rectangle blit's walk down the levels, in blocks of each side's own format. The exact
// starts on level L are m_destStart / 2^L and m_sourceStart / 2^L (level-0 block positions halved L times).
struct AxisWalk {
    // The starts stay at level 0 for the whole walk, so each level rounds from the exact position.
    // m_outer0, m_outer1 and m_innerEnd belong to the current level and change with Descend.
    u64 m_destStart, m_sourceStart;
    u32 m_destLog, m_sourceLog;     // log2 of the block sizes on this axis
    u64 m_destPixel, m_sourcePixel; // the level-0 starts in pixels
    u64 m_outer0, m_outer1;         // the destination blocks the rectangle touches
    u64 m_innerEnd;

    // The first whole destination block and the source block that falls on the same pixel.
    void InnerStart(u32 level, u64 *dest, u64 *source) const {
        u64 one = 1ull << level;
        u64 destCeil = (m_destStart + one - 1) >> level, sourceCeil = (m_sourceStart + one - 1) >> level;
        i64 destSkip = (i64)((destCeil << level) - m_destStart),
            sourceSkip = (i64)((sourceCeil << level) - m_sourceStart);
        *dest = destCeil;
        *source = sourceCeil;
        // The side with the wider blocks fixes the start, and the other is moved to the same
        // pixel. With 4-pixel destination blocks, a 1-pixel source and both starts at pixel 4,
        // level 1 has destCeil 1 with one block skipped and sourceCeil 2 with none, so the source
        // becomes 2 + (1 * 4 - 0) / 2 = 4, where destination block 1 begins. The division is exact
        // as long as PhasesAgree holds for the level.
        if (m_sourceLog < m_destLog) {
            *source = (u64)((i64)sourceCeil +
                            (destSkip * (1ll << (m_destLog - m_sourceLog)) - sourceSkip) / (i64)one);
        } else if (m_destLog < m_sourceLog) {
            *dest = (u64)((i64)destCeil +
                          (sourceSkip * (1ll << (m_sourceLog - m_destLog)) - destSkip) / (i64)one);
        }
    }
    void Descend() {
        // Outer edges round outwards and the inner end rounds down. Blocks 3 to 9 become outer 1
        // to 5 with inner end 4, then outer 0 to 3 with inner end 2.
        m_outer0 >>= 1;
        m_outer1 = (m_outer1 + 1) >> 1;
        m_innerEnd >>= 1;
    }
    // Whether both sides still start on the same phase on the given level: their pixel starts agree
    // modulo the narrower block width times 2^level.
    bool PhasesAgree(u32 level) const {
        // With 4-pixel blocks on both sides and starts at pixels 4 and 8, level 0 compares modulo
        // 4 and agrees, while level 1 compares 4 with 0 modulo 8 and does not. The modulus doubles
        // per level, so a phase once lost stays lost further down.
        u32 narrowerLog = m_destLog < m_sourceLog ? m_destLog : m_sourceLog;
        u64 modulus = 1ull << (narrowerLog + level);
        return m_destPixel % modulus == m_sourcePixel % modulus;
    }
};

// The walk of one axis from the level-0 rectangle's destination span and source start, in pixels.
AxisWalk MakeAxisWalk(u64 destPixel0, u64 destPixel1, u64 sourcePixel0, u32 destLog, u32 sourceLog) {
    // Outer and inner spans start out equal because ImgBltRect accepts only block-aligned
    // rectangles. The initializers follow the order of AxisWalk's fields.
    return {destPixel0 >> destLog,
            sourcePixel0 >> sourceLog,
            destLog,
            sourceLog,
            destPixel0,
            sourcePixel0,
            destPixel0 >> destLog,
            destPixel1 >> destLog,
            destPixel1 >> destLog};
}

} // namespace

const ImgBlitter *ImgBltFind(u32 destFormat, u32 sourceFormat, u32 bltFlags) {
    const u32 key[IMG_REG_MAX_KEYS] = {destFormat, sourceFormat, bltFlags};
    return (const ImgBlitter *)ImgBltRegistry().Find(key);
}

namespace {

// The pass selection without its checks; false when the second lookup of two finds nothing.
bool SelectPasses(u32 destFormat, u32 sourceFormat, u32 bltFlags, bool samePalette,
                  const ImgBlitter **passOne, const ImgBlitter **passTwo) {
    *passTwo = nullptr;
    // A same-format copy between two different palettes must not copy indices: it goes through colours.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || samePalette) {
        *passOne = ImgBltFind(destFormat, sourceFormat, bltFlags);
        // A missing direct converter is not yet a failure: the request falls through to the ARGB
        // 8888 route.
        if (*passOne) return true;
    }
    *passOne = ImgBltFind(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltFind(destFormat, GR_FORMAT_ARGB8888, bltFlags);
    // The options go to the second lookup alone, since the first pass merely fills the scratch. On
    // failure either pointer may be null.
    return *passOne && *passTwo;
}

} // namespace

void ImgBltFindPasses(u32 destFormat, u32 sourceFormat, u32 bltFlags, bool samePalette,
                      const ImgBlitter **passOne, const ImgBlitter **passTwo) {
    if (SelectPasses(destFormat, sourceFormat, bltFlags, samePalette, passOne, passTwo)) return;
    // Reached only after a failed selection, so these asserts tell which half of the chain is not
    // registered.
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

u32 ImgBltCountPasses(u32 destFormat, u32 sourceFormat, u32 bltFlags, bool samePalette) {
    const ImgBlitter *passOne, *passTwo;
    // The same selection without asserts, so a caller can ask whether a conversion exists before
    // requesting it.
    if (!SelectPasses(destFormat, sourceFormat, bltFlags, samePalette, &passOne, &passTwo)) return 0;
    return passTwo ? 2 : 1;
}

void ImgBltCalcPitches(u32 format, u32 width, u32 levels, u32 *pitches) {
    ImgDims blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    u64 bitCount = ImgFmtGetBitCount(format);
    for (u32 level = 0; level < levels; ++level) {
        // Bytes in one row of blocks, with the width rounded up to whole blocks. Width 10 at 4
        // bits in 4 x 4 blocks gives 12 * 4 * 4 / 8 = 24, three blocks of 8 bytes.
        u64 pitch = (MathAlignUp<u64>(width, blockDims.cx) * blockDims.cy * bitCount) >> 3;
        ASSERT(pitch <= 0xFFFFFFFFu);
        pitches[level] = (u32)pitch;
        width = width > 1 ? width >> 1 : 1;
    }
}

namespace {

// The caller's pitches, or packed ones computed into a buffer of MAX_LEVEL_COUNT entries.
const u32 *PitchesOrPacked(const u32 *pitches, u32 format, u32 width, u32 levels, u32 *buffer) {
    // The result may point into buffer, which therefore has to live as long as the pitches are
    // used.
    if (pitches) return pitches;
    ImgBltCalcPitches(format, width, levels, buffer);
    return buffer;
}

} // namespace

void ImgBlt(void *const *destBits, const u32 *destPalette, u32 destFormat, const u32 *destPitches,
            const void *const *sourceBits, const u32 *sourcePalette, u32 sourceFormat,
            const u32 *sourcePitches, const ImgDims &dims, u32 levels, u32 bltFlags, u32 *passCount) {
    // Must come before the pass selection, which compares the two palettes by address once
    // unpaletted sides are null.
    destPalette = SidePalette(destFormat, destPalette, "destPalette");
    sourcePalette = SidePalette(sourceFormat, sourcePalette, "sourcePalette");
    ASSERT(levels < MAX_LEVEL_COUNT);
    u32 destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    destPitches = PitchesOrPacked(destPitches, destFormat, dims.cx, levels, destDefault);
    sourcePitches = PitchesOrPacked(sourcePitches, sourceFormat, dims.cx, levels, sourceDefault);

    const ImgBlitter *passOne, *passTwo;
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, sourcePalette == destPalette, &passOne, &passTwo);
    CBltResources resources(passTwo, (u64)dims.cx * dims.cy, destPalette);
    for (u32 level = 0; level < levels; ++level) {
        ASSERTMSG(destBits[level], "destBits[level]");
        ASSERTMSG(sourceBits[level], "sourceBits[level]");
        // Both sides share these pixel dims, so a low level of a block format may be smaller than
        // one block; the converter then handles the covering block.
        ImgDims levelDims = {LevelSide(dims.cx, level), LevelSide(dims.cy, level)};
        RunPasses(passOne, passTwo, resources, destBits[level], destPalette, destPitches[level],
                  sourceBits[level], sourcePalette, sourcePitches[level], levelDims);
    }
    if (passCount) *passCount = passTwo ? 2 : 1;
}

void ImgBltRebuildRect(void *const *destBits, u32 destFormat, const ImgDims &destDims, const u32 *destPitches,
                       const ImgDims &blockDims, u32 blockBytes, const ImgRect &rect, u32 level) {
    ASSERT(level >= 1);
    ASSERTMSG(destBits[level - 1], "destBits[level - 1]");
    ASSERTMSG(destBits[level], "destBits[level]");
    // Block (x0, y0) is filtered from the blocks starting at (2 * x0, 2 * y0) above, hence the
    // doubled offset. The source is the destination's own level - 1, which has to be finished
    // first.
    void *bits[2] = {
        (u8 *)destBits[level - 1] + 2 * ((u64)destPitches[level - 1] * rect.y0 + (u64)blockBytes * rect.x0),
        (u8 *)destBits[level] + (u64)destPitches[level] * rect.y0 + (u64)blockBytes * rect.x0,
    };
    // The rectangle on the level above, in pixels, at most that whole level.
    ImgDims dims = {2 * (rect.x1 - rect.x0) * blockDims.cx, 2 * (rect.y1 - rect.y0) * blockDims.cy};
    // A block can be wider than the level it lies in. For an 8-pixel image in 4-pixel blocks,
    // block 0 of level 2 asks for 8 pixels of level 1, which has only 4; 8 << 1 exceeds 8, so the
    // width becomes 4. The shift is done in 64 bits so that it cannot wrap.
    if ((u64)dims.cx << (level - 1) > destDims.cx) dims.cx = LevelSide(destDims.cx, level - 1);
    if ((u64)dims.cy << (level - 1) > destDims.cy) dims.cy = LevelSide(destDims.cy, level - 1);
    ImgBuildMips(bits, destFormat, dims, destPitches + level - 1, 1, 2);
}

void ImgBltRect(void *const *destBits, const u32 *destPalette, u32 destFormat, const ImgPoint &destPos,
                const ImgDims &destDims, const u32 *destPitches, const void *const *sourceBits,
                const u32 *sourcePalette, u32 sourceFormat, const ImgRect &sourceRect,
                const ImgDims &sourceDims, const u32 *sourcePitches, u32 levels, u32 bltFlags,
                u32 *passCount) {
    destPalette = SidePalette(destFormat, destPalette, "destPalette");
    sourcePalette = SidePalette(sourceFormat, sourcePalette, "sourcePalette");

    ASSERTMSG(MathIsPow2(destDims.cx), "MathIsPow2(destDims.x)");
    ASSERTMSG(MathIsPow2(destDims.cy), "MathIsPow2(destDims.y)");
    ASSERTMSG(MathIsPow2(sourceDims.cx), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(MathIsPow2(sourceDims.cy), "MathIsPow2(sourceDims.y)");
    // These bounds keep the subtraction in the clipping from wrapping. Equality passes here, but
    // leaves an empty rectangle, which the walk asserts against on level 0.
    ASSERTMSG(destPos.x <= destDims.cx, "destPos.x <= destDims.x");
    ASSERTMSG(destPos.y <= destDims.cy, "destPos.y <= destDims.y");
    ASSERTMSG(sourceRect.x0 <= sourceDims.cx, "sourceRect.x0 <= sourceDims.x");
    ASSERTMSG(sourceRect.y0 <= sourceDims.cy, "sourceRect.y0 <= sourceDims.y");
    ASSERTMSG(sourceRect.x1 >= sourceRect.x0, "sourceRect.x1 >= sourceRect.x0");
    ASSERTMSG(sourceRect.y1 >= sourceRect.y0, "sourceRect.y1 >= sourceRect.y0");
    // The source rectangle must lie inside the source; the conversion reads all of what is left after
    // clipping to the destination.
    ASSERTMSG(sourceRect.x1 <= sourceDims.cx, "sourceRect.x1 <= sourceDims.x");
    ASSERTMSG(sourceRect.y1 <= sourceDims.cy, "sourceRect.y1 <= sourceDims.y");
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    FormatBlocks dest = BlocksOf(destFormat), source = BlocksOf(sourceFormat);
    u32 destBlockMaskX = dest.dims.cx - 1, destBlockMaskY = dest.dims.cy - 1;
    u32 sourceBlockMaskX = source.dims.cx - 1, sourceBlockMaskY = source.dims.cy - 1;
    // Block sides are powers of two, so a mask tests for whole blocks: a side of 2 with 4-pixel
    // blocks fails, as 2 & 3 is 2.
    ASSERTMSG(!(destDims.cx & destBlockMaskX), "!(destDims.x & destBlockMaskX)");
    ASSERTMSG(!(destDims.cy & destBlockMaskY), "!(destDims.y & destBlockMaskY)");
    ASSERTMSG(!(sourceDims.cx & sourceBlockMaskX), "!(sourceDims.x & sourceBlockMaskX)");
    ASSERTMSG(!(sourceDims.cy & sourceBlockMaskY), "!(sourceDims.y & sourceBlockMaskY)");

    // Clipped against the destination only.
    u32 width = sourceRect.x1 - sourceRect.x0, height = sourceRect.y1 - sourceRect.y0;
    // The top left part survives: 128 pixels placed at x 192 of a 256-pixel image are cut to 64,
    // and the source start stays where it was.
    if (width > destDims.cx - destPos.x) width = destDims.cx - destPos.x;
    if (height > destDims.cy - destPos.y) height = destDims.cy - destPos.y;
    ImgRect destRect = {destPos.x, destPos.y, destPos.x + width, destPos.y + height};

    ASSERT(levels);
    // With both ends on block borders, level 0 is converted whole, and partly covered blocks can
    // arise only on lower levels.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    const ImgBlitter *passOne, *passTwo;
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, sourcePalette == destPalette, &passOne, &passTwo);
    ASSERT(levels < MAX_LEVEL_COUNT);
    u32 destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    destPitches = PitchesOrPacked(destPitches, destFormat, destDims.cx, levels, destDefault);
    sourcePitches = PitchesOrPacked(sourcePitches, sourceFormat, sourceDims.cx, levels, sourceDefault);
    CBltResources resources(passTwo, (u64)width * height, destPalette);

    AxisWalk ax = MakeAxisWalk(destRect.x0, destRect.x1, sourceRect.x0, dest.logX, source.logX);
    AxisWalk ay = MakeAxisWalk(destRect.y0, destRect.y1, sourceRect.y0, dest.logY, source.logY);
    auto rebuild = [&](u64 x0, u64 y0, u64 x1, u64 y1, u32 level) {
        ImgRect rect = {(u32)x0, (u32)y0, (u32)x1, (u32)y1};
        ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dest.dims, dest.bytes, rect, level);
    };

    // Goes from true to false once and never back; from then on levels are only filtered from the
    // one above.
    bool converting = true;
    for (u32 level = 0;; ++level) {
        if (converting) {
            u64 sx, ssx, sy, ssy;
            ax.InnerStart(level, &sx, &ssx);
            ay.InnerStart(level, &sy, &ssy);
            u64 ex = ax.m_innerEnd, ey = ay.m_innerEnd;
            // Rounding can leave no whole block. Blocks 3 to 5 have their inner start at 2 on
            // level 1 and their inner end at 2 as well, so outer blocks 1 to 3 are rebuilt
            // instead.
            if (sx >= ex || sy >= ey) {
                ASSERT(level); // nothing is left of the rectangle after clipping
                converting = false;
            } else {
                ASSERTMSG(destBits[level], "destBits[level]");
                ASSERTMSG(sourceBits[level], "sourceBits[level]");
                u8 *d = (u8 *)destBits[level] + sx * dest.bytes + sy * destPitches[level];
                const u8 *s = (const u8 *)sourceBits[level] + ssx * source.bytes + ssy * sourcePitches[level];
                ImgDims dims = {(u32)(ex - sx) * dest.dims.cx, (u32)(ey - sy) * dest.dims.cy};
                RunPasses(passOne, passTwo, resources, d, destPalette, destPitches[level], s, sourcePalette,
                          sourcePitches[level], dims);
                // The blocks the rectangle covers only in part are filtered from the level above.
                if (ay.m_outer0 < sy) rebuild(ax.m_outer0, ay.m_outer0, ax.m_outer1, sy, level);
                // The bands above and below span the full outer width, so the side rims need only
                // the rows from sy to ey and no corner is filtered twice.
                if (ey < ay.m_outer1) rebuild(ax.m_outer0, ey, ax.m_outer1, ay.m_outer1, level);
                if (ax.m_outer0 < sx) rebuild(ax.m_outer0, sy, sx, ey, level);
                if (ex < ax.m_outer1) rebuild(ex, sy, ax.m_outer1, ey, level);
            }
        }
        // Also taken in the same turn of the loop when the inner part has just proved empty. Level
        // 0 has nothing above it to filter from, which is why the assert above demands a level
        // other than 0.
        if (!converting) rebuild(ax.m_outer0, ay.m_outer0, ax.m_outer1, ay.m_outer1, level);
        if (level + 1 == levels) break;
        ax.Descend();
        ay.Descend();
        if (converting) {
            // Looks at the next level, to which the walks have already been stepped. This is a
            // first test only: the inner part can still turn out empty once InnerStart has
            // rounded.
            converting = ax.m_innerEnd > ax.m_outer0 && ay.m_innerEnd > ay.m_outer0 &&
                         ax.PhasesAgree(level + 1) && ay.PhasesAgree(level + 1);
        }
    }
    if (passCount) *passCount = passTwo ? 2 : 1;
}

// Blitters and the blit driver. Every change of pixel format goes through ImgBlt (whole images, level by
// level) or ImgBltRect (a rectangle through every level). The driver converts no pixels itself: it finds
// the converter registered for (destination format, source format, options), or chains two through an
// ARGB 8888 scratch image when there is no direct one, and calls it once per level.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

// Blit options (bltFlags).
constexpr u32 GR_BLT_BLEND = 0x1;               // blend the source over the destination
constexpr u32 GR_BLT_PRESERVE_DEST_ALPHA = 0x2; // write colour only; the destination keeps its alpha
constexpr u32 GR_BLT_PRESERVE_DEST_RGB = 0x4;   // write alpha only; the destination keeps its colour

// A blit handles fewer levels than this: enough for the full chain of the largest side an image may have.
constexpr u32 MAX_LEVEL_COUNT = 18;

struct ImgPoint {
    u32 x, y;
};

// x1 and y1 exclusive.
struct ImgRect {
    u32 x0, y0, x1, y1;
};

// A converter between two formats under one set of options. Converters hold no state: one may serve
// several registrations.
class ImgBlitter {
public:
    // Converts dims.y rows of dims.x pixels (for block formats the covering rows of 4 x 4 blocks), stepping
    // each side by its pitch in bytes (block rows for block formats), and touches nothing outside the
    // rectangle. destPalette and sourcePalette are the 256-entry palettes of paletted sides (else null);
    // destInverse is the destination's inverse palette (ImgPalBuildInverse) when it is paletted.
    virtual void Blt(void *destBits, const u32 *destPalette, const u8 *destInverse, u32 destPitch,
                     const void *sourceBits, const u32 *sourcePalette, u32 sourcePitch,
                     const ImgDims &dims) const = 0;

protected:
    ~ImgBlitter() = default;
};

// The blitter registry, keyed by destination format, source format and options.
CImgRegistry &ImgBltRegistry();

// The blitter registered for exactly these fields, or null.
const ImgBlitter *ImgBltFind(u32 destFormat, u32 sourceFormat, u32 bltFlags);
// Pass selection: a direct blitter (passTwo null) when the formats differ, the options blend or the
// palettes are the same; otherwise the source decoded into ARGB 8888 without options, then ARGB 8888
// written with the options. A request with no such pair is a caller error.
void ImgBltFindPasses(u32 destFormat, u32 sourceFormat, u32 bltFlags, bool samePalette,
                      const ImgBlitter **passOne, const ImgBlitter **passTwo);
// The passes a request takes, as ImgBltFindPasses chooses them: 1, 2, or 0 when it cannot be blitted.
u32 ImgBltCountPasses(u32 destFormat, u32 sourceFormat, u32 bltFlags, bool samePalette);
// Packed row pitches of levels levels starting at width (halved per level, never below 1).
void ImgBltCalcPitches(u32 format, u32 width, u32 levels, u32 *pitches);

// Converts levels whole levels (fewer than MAX_LEVEL_COUNT) of dims (level 0). Null pitch arrays mean
// packed rows. passCount, when given, receives 2 when the conversion went through ARGB 8888, else 1.
void ImgBlt(void *const *destBits, const u32 *destPalette, u32 destFormat, const u32 *destPitches,
            const void *const *sourceBits, const u32 *sourcePalette, u32 sourceFormat,
            const u32 *sourcePitches, const ImgDims &dims, u32 levels, u32 bltFlags, u32 *passCount);
// Converts sourceRect of the source (level 0) to destPos of the destination, clipped to the destination,
// and the corresponding rectangles of the lower levels. Parts of a lower level that cannot be converted
// texel-exactly from the source (rims, or whole levels once the two sides' phases differ) are rebuilt by
// the mip filters from the level above. Both images' dims are powers of two.
void ImgBltRect(void *const *destBits, const u32 *destPalette, u32 destFormat, const ImgPoint &destPos,
                const ImgDims &destDims, const u32 *destPitches, const void *const *sourceBits,
                const u32 *sourcePalette, u32 sourceFormat, const ImgRect &sourceRect,
                const ImgDims &sourceDims, const u32 *sourcePitches, u32 levels, u32 bltFlags,
                u32 *passCount);
// Rebuilds rect (in blocks of level, level >= 1) of the destination from level - 1.
void ImgBltRebuildRect(void *const *destBits, u32 destFormat, const ImgDims &destDims, const u32 *destPitches,
                       const ImgDims &blockDims, u32 blockBytes, const ImgRect &rect, u32 level);

// Registers the image module with the graphics core (the conversion of captured frames). Made once by
// the program's start-up; tests make it too.
void ImgRegister();

// Glyph colour ramps and effect converters. Text is rendered as 8-bit coverage and coloured only when a
// band piece becomes pixels of a glyph page (FontConvert): a colour ramp maps every coverage value to a
// finished pixel of the page's format, and the effect converters pick ramp entries from a pixel's coverage
// and its neighbours'. Ramps are cached by page format, colour and the font's two threshold pairs; the
// cache and the converters are used only by the thread that renders.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

#include <cstddef>

// Effect bits of the text's effect word (0x2 and 0x80 belong to the text layout and are ignored here).
constexpr u32 FONT_EFFECT_BOLD = 0x1;            // coverage widened one pixel to the right
constexpr u32 FONT_EFFECT_INVERT = 0x4;          // coverage inverted
constexpr u32 FONT_EFFECT_OUTLINE = 0x8;         // dark rim from the 3x3 neighbourhood
constexpr u32 FONT_EFFECT_SHADOW = 0x10;         // black shadow one pixel down and right
constexpr u32 FONT_EFFECT_SHADOW_REVERSE = 0x20; // black shadow one pixel up and left
constexpr u32 FONT_EFFECT_GLOW = 0x40;           // dark halo from the 5x5 neighbourhood
constexpr u32 FONT_EFFECT_CONVERTED = 0x7d;      // the bits the converters handle

// Ramp entries: the normal ramp N[v] at FONT_RAMP_NORMAL + v; the ramps blended over black,
// B[r][v] at FONT_RAMP_BLENDED_BLACK + 256 r + v: coverage v over a black layer of coverage 16 r.
constexpr u32 FONT_RAMP_NORMAL = 0;
constexpr u32 FONT_RAMP_BLENDED_BLACK = 256;
constexpr u32 FONT_RAMP_ENTRIES = FONT_RAMP_BLENDED_BLACK + 16 * 256;

// Ramps age by one per trim and are freed when they reach this age unused.
constexpr u32 FONT_RAMP_MAX_AGE = 6001;

// A threshold pair of the font's levels: edge (black level, low threshold) or glow (white level, high
// threshold). The glow pair's low value divides and must be at least 1.
struct FntRampPair {
    u8 low, high;
};

struct FntRamp {
    u32 m_format;
    u8 m_color[4]; // ARGB 8888 in memory order: blue, green, red, alpha
    FntRampPair m_edge;
    FntRampPair m_glow;
    u32 m_ramp[FONT_RAMP_ENTRIES];
    u32 m_age; // trims since the ramp was last asked for
    THashLink m_link;
};

// The ramp cache, hashed by the format plus the other eight key bytes. Ramps still cached at exit are freed
// with it.
class CFntRampCache : public THashDeclare<FntRamp, HashKeyNone, offsetof(FntRamp, m_link)> {
public:
    CFntRampCache() = default;
    ~CFntRampCache();
};
extern CFntRampCache g_fntRamps;

// (format, ARGB 8888 value) -> pixel value in the format; used whenever a ramp is built.
using FntPixelFunc = u32 (*)(u32 format, u32 argb);
void FntRampSetPixelFunc(FntPixelFunc func);
// The ramp for the key, built and cached when there is none; its age becomes 0. Valid until a trim
// frees it.
const u32 *FntRampGet(u32 format, u32 color, FntRampPair edge, FntRampPair glow);
// Without all, every ramp ages by one and those reaching FONT_RAMP_MAX_AGE are freed; with all, every ramp
// is freed. Called at the end of every frame and when the last device goes.
void FntRampCacheTrim(bool all);

// A glyph converter: turns dims->cx x dims->cy coverage bytes (rows dims->cx apart) into pixels of the
// ramp, each the ramp entry cut to the page's bytes per pixel, dest rows destPitch pixels apart.
class FntConverter {
public:
    virtual void Convert(void *dest, u32 destPitch, const u8 *source, const ImgDims *dims,
                         const u32 *ramp) const = 0;

protected:
    ~FntConverter() = default;
};

// Converters by bytes per pixel and effects.
extern CImgRegistry g_fntConverters;

// Converts levels 0 .. levels - 1 of a band piece into the glyph page levels at the piece's position. An
// effect combination without a converter is logged and converted plainly.
void FontConvert(u8 *const *destLevels, const FntPos &position, u32 destWidth, u8 *const *sourceLevels,
                 const ImgDims &bandDims, u32 levels, u32 effects, const u32 *ramp, u32 bytesPerPixel);

// Registers the module's procedures with the graphics core (the ramp cache trim). Called once at start-up.
void FntRegister();

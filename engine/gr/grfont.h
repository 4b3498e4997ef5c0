// Fonts and text models. An HGrFont is a bitmap font made of character ranges; each range's glyphs come
// from a range file, loaded (synchronously) on the first use of one of its characters and unloaded after
// five minutes without use, or from the glyph range compiled into the program. A font measures text and
// builds text models: the line is rendered into glyph pages, the pages are placed into 256 x 256 font
// sheets shared by all fonts, and a model with one textured quad per band piece shows them (render layer
// 6). Interactive thread only.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/img/imgfmt.h"

HANDLE_DECLARE(HGrFont);

constexpr u32 GR_FONT_ACCESS_KEY = GrTag("grfo");

// Text flags of measuring and building. Bits 0x4 to 0x40 are glyph effects (the converters' effect word;
// 0x1 also widens them by one pixel).
constexpr u32 GR_TEXT_BOLD = 0x1;     // one more pixel of character spacing
constexpr u32 GR_TEXT_MNEMONIC = 0x2; // '_' underlines the next character and is not drawn; "__" is one '_'
constexpr u32 GR_TEXT_STRIKE = 0x80;  // a line through the middle
constexpr u32 GR_TEXT_UNDERLINE = 0x100; // a line under the whole text

// Level configuration flags: which levels are derived from the glyphs' coverage.
constexpr u32 GR_FONT_LEVEL_BLACK_ZERO = 0x1;
constexpr u32 GR_FONT_LEVEL_LOW = 0x2;
constexpr u32 GR_FONT_LEVEL_WHITE = 0x4;
constexpr u32 GR_FONT_LEVEL_HIGH = 0x8;
constexpr u32 GR_FONT_LEVEL_SPACING = 0x10;
constexpr u32 GR_FONT_LEVEL_SPACE_WIDTH = 0x20;

// Range states.
constexpr u32 GR_FONT_RANGE_LOADED = 0;
constexpr u32 GR_FONT_RANGE_FAILED = 1;   // never retried
constexpr u32 GR_FONT_RANGE_PENDING = 2;  // not read yet
constexpr u32 GR_FONT_RANGE_BUILTIN = 3;  // never unloads
constexpr u32 GR_FONT_RANGE_UNLOADED = 4; // dropped after disuse, read again on demand

// Unused loaded ranges are dropped after this long (font clock milliseconds).
constexpr u32 GR_FONT_RANGE_IDLE_MS = 300000;
// Font sheets: one texture each, handed out in cells to the pages of text models.
constexpr u32 GR_FONT_SHEET_SIZE = 256;

// With autoLevels every level is derived; otherwise black 0, the others 255, and only the spacing and the
// space width come from the cell height.
HGrFont GrFontCreate(bool autoLevels, const ImgDims &cellDims);
// The font of the built-in glyph range.
HGrFont GrFontCreateDefault();
// Adds the characters first <= c < end, read from path when first needed.
void GrFontAddRange(HGrFont font, u32 first, u32 end, const wchar *path);
ImgDims GrFontGetCellSize(HGrFont font);
// The characters of text (up to length or a NUL) that fit in maxWidth and their width, both in the units
// of a line height of height. At least one of chars and width must be given.
void GrFontMeasureText(HGrFont font, const wchar *text, u32 length, f32 maxWidth, f32 height, u32 flags,
                       u32 *chars, f32 *width);
// A model showing the text with its lower-left corner at position, clipped to bounds; null when the
// assertions are continued.
HGrModel GrFontBuildModel(HGrFont font, const wchar *text, u32 length, f32 height, const GrVec3 &position,
                          const GrRect &bounds, u32 color, u32 flags);
// Drops the glyphs of every loaded range unused for more than GR_FONT_RANGE_IDLE_MS.
void GrFontTrimRanges();
// At every end of frame and device destruction: counts the sheets, keeps the build statistics and sets the
// font clock to TimeGetMs.
void GrFontFrameUpdate();

// Registers GrFontFrameUpdate with the device; run once at start-up.
void GrFontRegister();

// For tools and tests: the font sheets alive, the free texels of sheet i, and a range's state.
u32 GrFontGetSheetCount();
u64 GrFontGetSheetFreeTexels(u32 sheet);
u32 GrFontGetRangeState(HGrFont font, u32 range);
// The levels in use: black, low threshold, white, high threshold, and the character spacing and space width.
struct GrFontLevels {
    u8 black, low, white, high;
    u32 spacing, spaceWidth, middle;
};
GrFontLevels GrFontGetLevels(HGrFont font);

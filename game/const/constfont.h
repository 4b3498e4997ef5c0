// Font and text-style tables: what the interface's start defines with the frame system.
#pragma once

#include "base/core/types.h"
#include "game/const/consttext.h"

constexpr u32 CONST_FONTS = 120;
constexpr u32 CONST_GLYPH_RANGES = 13;
constexpr u32 CONST_TEXT_STYLES = 15;

// A font: three font indices, a value, the extents (y never 0), and per glyph range the glyph file that
// covers it (null where the font has no glyphs for the range).
struct ConstFont {
    u32 slot;
    u32 sizeIndex;
    u32 styleIndex;
    u32 value;
    u32 extentX;
    u32 extentY;
    const ConstFileId *glyphFiles[CONST_GLYPH_RANGES];
};

// UTF-16 code units first..last, both included.
struct ConstGlyphRange {
    wchar first;
    wchar last;
};

struct ConstTextStyle {
    u32 id;
    u32 font;
    u32 flags;
    u32 red;
    u32 green;
    u32 blue;
    const wchar *name; // null for styles without a name
};

const ConstFont *ConstFontGet(u32 font);            // font < 120
const ConstGlyphRange *ConstFontGetGlyphRanges();   // 13 ranges, in the order of ConstFont::glyphFiles
const ConstTextStyle *ConstTextStyleGet(u32 style); // style < 15

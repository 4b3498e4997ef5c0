/*
 * Serves the font table and the character ranges its glyph files cover. The fonts are computed at
 * run time by the ConstSynth functions, all at once on the first ConstFontGet call.
 */
#include "game/const/constfont.h"

#include "base/core/assert.h"
#include "game/const/constsynth.h"

namespace {

// Not in ascending order: 44032 stands before 19968, so a binary search over the list would go
// wrong.
const ConstGlyphRange s_glyphRanges[CONST_GLYPH_RANGES] = {
    {33, 127},      {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
    {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
    {19968, 40870}, {63744, 64107}, {65281, 65511},
};

// The fonts point into m_glyphFiles of the same object, so a copy would still refer to the
// original.
struct FontTable {
    ConstFileId m_glyphFiles[CONST_FONTS][CONST_GLYPH_RANGES];
    ConstFont m_fonts[CONST_FONTS];

    FontTable() {
        for (u32 font = 0; font < CONST_FONTS; ++font) {
            u32 row[6];
            // The six values go into the ConstFont members by position, slot first and extentY
            // last.
            ConstSynthFontRow(font, row);
            ConstFont &entry = m_fonts[font];
            entry = {row[0], row[1], row[2], row[3], row[4], row[5], {}};
            for (u32 range = 0; range < CONST_GLYPH_RANGES; ++range) {
                m_glyphFiles[font][range] = {ConstSynthGlyphFileId(font, range), 0};
                entry.glyphFiles[range] = &m_glyphFiles[font][range];
            }
        }
    }
};

const FontTable &Fonts() {
    static const FontTable s_font;
    return s_font;
}

} // namespace

const ConstFont *ConstFontGet(u32 font) {
    ASSERTMSG(font < CONST_FONTS, "index < arrsize(s_font)");
    return &Fonts().m_fonts[font];
}

const ConstGlyphRange *ConstFontGetGlyphRanges() {
    return s_glyphRanges;
}

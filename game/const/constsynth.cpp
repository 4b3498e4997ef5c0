#include "game/const/constsynth.h"

#include "base/core/assert.h"

namespace {

// Archive ids of the stand-in files: a range no other file of the client uses.
constexpr u32 STRING_FILE_BASE = 0x50000;
constexpr u32 STRING_FILES_PER_LANGUAGE = 99;
constexpr u32 GLYPH_FILE_BASE = 0x58000;
constexpr u32 GLYPH_RANGES = 13;

// String ids of the stand-in names, in a range no table gives a meaning to.
constexpr u32 KEY_TEXT_BASE = 90000;    // + key code
constexpr u32 COUNTRY_TEXT_FIRST = 205; // country 0 (given); the others follow it

} // namespace

u32 ConstSynthStringFileId(u32 language, u32 index) {
    ASSERT(index < STRING_FILES_PER_LANGUAGE);
    return STRING_FILE_BASE + language * STRING_FILES_PER_LANGUAGE + index;
}

void ConstSynthFontRow(u32 font, u32 row[6]) {
    // Font 0 is 0, 0, 0, 0, 14, 12; the others walk the three index ranges with growing extents.
    row[0] = font;
    row[1] = font % 4;
    row[2] = font / 4 % 3;
    row[3] = 0;
    row[4] = 14 + 2 * (font % 8);
    row[5] = 12 + 2 * (font % 8);
}

u32 ConstSynthGlyphFileId(u32 font, u32 range) {
    ASSERT(range < GLYPH_RANGES);
    return GLYPH_FILE_BASE + font * GLYPH_RANGES + range;
}

u32 ConstSynthKeyTextId(u32 key) {
    return KEY_TEXT_BASE + key;
}

u32 ConstSynthCountryTextId(u32 index) {
    return COUNTRY_TEXT_FIRST + index;
}

// Stand-in game data. The numbers below belong to the game's content: which archive files hold the
// string files and glyph files, the font rows, and which string ids name keys and countries. That content
// does not exist for this client yet, so the tables take them from the fixed rules here, in this one
// place; the tables' given data (text styles, key bindings, time and state texts, country codes, the
// first font row and the first country text) stays in the tables themselves.
#pragma once

#include "base/core/types.h"

// String file `index` of `language`.
u32 ConstSynthStringFileId(u32 language, u32 index);
// The first six words of a font row: slot, size index, style index, value, extent x, extent y.
void ConstSynthFontRow(u32 font, u32 row[6]);
// The glyph file of a font for a glyph range.
u32 ConstSynthGlyphFileId(u32 font, u32 range);
// The name text of a key code, system (0..116) or game (128..297); a numbered family of keys shares the
// text of its first key.
u32 ConstSynthKeyTextId(u32 key);
// The name text of a country (index 1 and up; country 0's text is given).
u32 ConstSynthCountryTextId(u32 index);

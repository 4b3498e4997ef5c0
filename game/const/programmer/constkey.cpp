/*
 * Holds the default bindings and turns key codes into coded texts. Two tables of text ids, one for
 * the game's codes and one for the system's, are filled together on the first name lookup and only
 * read afterwards. A name is then encoded from the key's text id and, for a key in a numbered
 * family, its number within that family.
 */
#include "game/const/programmer/constkey.h"

#include "base/core/assert.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "game/const/constsynth.h"

namespace {

const u32 s_defaultKeys[CONST_KEY_BINDINGS] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
    136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
    184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
    116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
    191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
};
static_assert(sizeof(s_defaultKeys) == 468);

// Numbered key families: codes first..last show number code - offset, and the families 1 to 7 their
// family number too.
struct KeyFamily {
    // Both ends are inclusive; family 0 means the text takes the key's number alone.
    u32 first, last, offset, family;
};
// Code 239 lies in the row 237 to 244, so its number is 239 - 236 = 3 and its family is 2.
const KeyFamily s_gameKeyFamilies[] = {
    {128, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0},
    {198, 201, 189, 0}, {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
    {262, 269, 261, 4}, {270, 277, 269, 5}, {278, 285, 277, 6}, {286, 293, 285, 7},
};
// The offset of the middle row equals its first code, so 95 to 104 count from 0 to 9; the other
// two rows count from 1.
const KeyFamily s_osKeyFamilies[] = {{32, 43, 31, 0}, {95, 104, 95, 0}, {107, 111, 106, 0}};

const KeyFamily *FindFamily(const KeyFamily *families, u32 count, u32 key) {
    for (u32 i = 0; i < count; ++i) {
        if (key >= families[i].first && key <= families[i].last) return &families[i];
    }
    return nullptr;
}

// The keys of a family share the text of its first key.
u32 TextIdOf(const KeyFamily *families, u32 count, u32 key) {
    const KeyFamily *family = FindFamily(families, count, key);
    return ConstSynthKeyTextId(family ? family->first : key);
}

// Text ids by game key code - 128 and by system key code; filled once from the stand-in data.
u32 s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST];
u32 s_osKeyName[KEYS];

void FillKeyNames() {
    for (u32 key = CONST_KEY_FIRST; key < CONST_KEY_TERM; ++key)
        s_keyInfo[key - CONST_KEY_FIRST] = TextIdOf(s_gameKeyFamilies, arrsize(s_gameKeyFamilies), key);
    for (u32 key = 0; key < KEYS; ++key)
        s_osKeyName[key] = TextIdOf(s_osKeyFamilies, arrsize(s_osKeyFamilies), key);
}

void EnsureKeyNames() {
    // The static's initialiser runs the fill once, on the first call; later calls find the tables
    // ready.
    static const bool s_filled = (FillKeyNames(), true);
    (void)s_filled;
}

// The text id must be that of the family's first key, as the number here is what tells the members
// apart.
const TextCoded *EncodeKey(u32 textId, const KeyFamily *family, u32 key) {
    if (!family) return TextEncodeId(textId);
    if (!family->family) return TextEncode(textId, {TextParamNumber(1, key - family->offset)});
    return TextEncode(textId, {TextParamNumber(1, key - family->offset), TextParamNumber(2, family->family)});
}

// The literal-text string: its one parameter shows as it stands.
constexpr u32 TEXT_LITERAL = 8;

} // namespace

const u32 *ConstKeyGetDefaultBindings() {
    return s_defaultKeys;
}

const TextCoded *ConstKeyGetName(u32 key) {
    ASSERTMSG(key >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERTMSG(key < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    EnsureKeyNames();
    return EncodeKey(s_keyInfo[key - CONST_KEY_FIRST],
                     FindFamily(s_gameKeyFamilies, arrsize(s_gameKeyFamilies), key), key);
}

const TextCoded *ConstKeyGetDisplayName(u32 key) {
    if (key >= CONST_KEY_FIRST && key < CONST_KEY_TERM) return ConstKeyGetName(key);
    EnsureKeyNames();
    // Codes from KEYS up that are not game keys have no row of their own, so they are caught
    // before the table is indexed.
    if (key >= KEYS) return TextEncodeId(s_osKeyName[CONST_KEY_NONE]);
    // Codes 91 to 106, which include the family numbered 0 to 9, skip the character lookup and
    // take their names from the table.
    if (key < 91 || key > 106) {
        u32 ch = OsInputKeyToChar(key);
        // Control characters, the space and delete would show nothing readable, so these keys keep
        // their table names.
        if (ch > 32 && ch != 127) {
            // Room for a surrogate pair and the terminating zero.
            wchar text[3] = {};
            StrEncodeUtf16(ch, text);
            return TextEncode(TEXT_LITERAL, {TextParamText(7, text)});
        }
    }
    return EncodeKey(s_osKeyName[key], FindFamily(s_osKeyFamilies, arrsize(s_osKeyFamilies), key), key);
}

// Text tables: the string files of each language, the strings stored enciphered, and the fallback texts
// shown before the string files can be read.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

// An archive file named by id: the pair {file id, 0} the tables point to.
struct ConstFileId {
    u32 fileId;
    u32 zero;
};
static_assert(sizeof(ConstFileId) == 8);

constexpr u32 CONST_TEXT_LANGUAGES = 18;
constexpr u32 CONST_TEXT_FILES = 99; // string files per language

// The 99 string files of a language (language < 18).
const ConstFileId *const *ConstTextGetFileIds(u32 language);
// One bit per string id (bit i mod 32 of word i / 32), CONST_TEXT_STRINGS bits: a set bit marks a
// string stored enciphered, which the text encoder refuses.
const u32 *ConstTextGetSecurityBits();

// Fallback texts: narrow (UTF-8) texts in 11 columns, chosen by the system's code-page group and the
// user's language.
constexpr u32 TEXTEMBS = 72;
constexpr u32 CONST_TEXTEMB_COLUMNS = 11;
constexpr u32 CONST_TEXTEMB_INSTALL_FIRST = 27; // the 15 install texts
constexpr u32 CONST_TEXTEMB_CRASH_FIRST = 42;   // the 10 crash dialog texts
const char *ConstTextEmbGet(u32 textEmb);
// The column for a code-page group and a user language (0, the default, for any other combination).
u32 ConstTextEmbGetColumn(u32 codePageGroup, u32 userLanguage);
// The text of a column (textEmb < 72, column < 11).
const char *ConstTextEmbGetInColumn(u32 textEmb, u32 column);

// Rules for the names a player chooses (character names, guild names, guild tags) and for e-mail
// addresses. A check copies the text into the caller's buffer, replaces each offending character of the
// copy with '#' and reports the failed rules as flags, so that a naming screen can show the marked copy.
#pragma once

#include "base/core/types.h"

// Name modes: the script a name is written in.
constexpr u32 NAME_MODE_CHS = 0; // simplified Chinese
constexpr u32 NAME_MODE_CHT = 1; // traditional Chinese
constexpr u32 NAME_MODE_ENGLISH = 2;
constexpr u32 NAME_MODE_JPN = 3;
constexpr u32 NAME_MODE_KOREAN = 4;
constexpr u32 NAME_MODES = 5;

// Rule flags; the same bits report the failed rules.
constexpr u32 NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
constexpr u32 NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
constexpr u32 NAME_RULE_FLAG_NATIVE_CHARS = 0x04;     // one character of the mode's own script
constexpr u32 NAME_RULE_FLAG_TWO_WORDS = 0x08;        // at least one space
constexpr u32 NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10; // outside the mode's set, or out of place
constexpr u32 NAME_RULE_FLAG_NO_DIGITS = 0x20;
constexpr u32 NAME_RULE_FLAG_NO_SPACES = 0x40;

// The rules each mode's check cannot do without.
constexpr u32 NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr u32 NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr u32 NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr u32 NAME_RULE_FLAGS_JPN_FORCE = 0x73;

// Caller flags of the checks.
constexpr u32 NAME_CHECK_ONE_WORD = 0x01;         // the two-word rule is waived
constexpr u32 NAME_CHECK_FREE_CASE = 0x02;        // small first letter, capitals after letters
constexpr u32 NAME_CHECK_SINGLE_WIDTH_CJK = 0x04; // double-width characters count once

u32 GmNameGetRuleFlags(u32 nameMode);
u32 GmTagGetRuleFlags(u32 nameMode);
void GmNameGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax);
void GmGuildNameGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax);
void GmTagGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax);
// The modes a territory offers (a territory of 7 or more, or a negative one, counts as 0).
const u32 *GmNameGetLanguageModes(i32 territory, u32 *nameModeCount);
const u32 *GmGuildNameGetModes(i32 territory, u32 *nameModeCount);

// The checks: the marked copy in dst (cchMaxDst characters with the terminator), the failed rules in
// *failedRuleFlags (also the result) and the room left below the maximum length in *vacantEnglishCount.
u32 GmNameValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                   u32 *vacantEnglishCount);
u32 GmGuildNameValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                        u32 *vacantEnglishCount);
u32 GmTagValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                  u32 *vacantEnglishCount);

// In place: white space trimmed and folded to single spaces, each word capitalised, the rest small.
// 27 when fewer than 2 non-space characters remain, else 0.
u32 GmNameTrimSpaces(wchar *name);

// E-mail check flags.
constexpr u32 EMAIL_FLAG_NO_DOT = 0x02;       // "*@*" instead of "*@*.*"
constexpr u32 EMAIL_FLAG_BACKSLASH_AT = 0x04; // '\\' stands for '@'; ';' allowed
// Results of the e-mail check.
constexpr u32 EMAIL_RESULT_OK = 0;
constexpr u32 EMAIL_RESULT_INCOMPLETE = 27;
constexpr u32 EMAIL_RESULT_BAD_CHARS = 28;
constexpr u32 EMAIL_RESULT_TOO_LONG = 30;
u32 GmEmailValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 flags);
bool ValidateEmailChar(wchar ch, u32 flags);
inline bool GmIsEmailChar(wchar ch, u32 flags) {
    return ValidateEmailChar(ch, flags);
}

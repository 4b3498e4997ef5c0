/*
 * Checks player-chosen text and produces a copy in which offending characters become '#'. Names,
 * guild names and tags share one routine, NameCheck, which is driven by a per-mode table of limits
 * and class masks: it classifies each character, judges it by the class before it, and turns the
 * totals into rule flags. Separate tables tell which modes a territory offers. The e-mail check
 * works differently, matching a small '@' and '.' pattern while it marks characters. The tables
 * are constant and no state is kept between calls.
 */
#include "net/gamelib/gmname.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/services/charclass.h"

namespace {

// Character classes of the checks; a class is also the "previous class" the next character is tested
// against.
enum : u32 {
    // Also used as a neutral previous class: both letter masks include it, so a letter after a
    // foreign character is not marked as well.
    CLASS_OTHER = 1,
    CLASS_SPACE = 2,
    CLASS_SMALL = 4,
    CLASS_CAPITAL = 8,
    CLASS_DIGIT = 16,
    CLASS_HANGUL = 32,
    CLASS_IDEOGRAPH = 64,
    CLASS_KANA = 128,
    CLASS_MIDDLE_DOT = 256,
    CLASS_PROLONGED = 512,
};
constexpr u32 CLASSES_DOUBLE_WIDTH = CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT | CLASS_PROLONGED;

// One row per name mode. The "after" masks hold CLASS_ bits that are tested against the class of
// the preceding character.
struct ModeInfo {
    u32 ruleFlags;
    u32 nameMin, nameMax;
    u32 guildMin, guildMax;
    u32 smallAfter;         // previous classes a small letter may follow
    u32 capitalAfter;       // ... a capital may follow
    u32 capitalAfterFree;   // ... also, with NAME_CHECK_FREE_CASE
    u32 scriptClasses;      // the mode's own script (rule 0x04)
    u32 allowedClasses;     // what a name without failures may hold
};

// Indexed by NAME_MODE_ value, so the order of the rows must match those constants. The bare
// numbers are CLASS_ bits: a capital after 1 | 2 may follow a foreign character or a space, and no
// smallAfter mask has 2, so a word cannot begin with a small letter.
const ModeInfo s_modes[NAME_MODES] = {
    // simplified Chinese
    {0x77, 4, 16, 4, 16, 1 | 4 | 8 | 64, 1 | 2, 4 | 8 | 64, CLASS_IDEOGRAPH, 4 | 8 | 64},
    // traditional Chinese
    {0x77, 3, 16, 3, 16, 1 | 4 | 8 | 64, 1 | 2, 4 | 8 | 64, CLASS_IDEOGRAPH, 4 | 8 | 64},
    // English
    {0x3B, 3, 19, 3, 31, 1 | 4 | 8, 1 | 2, 4 | 8, 0, 2 | 4 | 8},
    // Japanese
    {0x77, 4, 16, 4, 16, 1 | 4 | 8 | 64 | 128, 1 | 2, 4 | 8 | 64 | 128, CLASS_IDEOGRAPH | CLASS_KANA,
     4 | 8 | 64 | 128 | 256 | 512},
    // Korean
    {0x17, 3, 19, 3, 31, 1 | 4 | 8 | 16 | 32, 1 | 2, 4 | 8 | 32, CLASS_HANGUL, 2 | 4 | 8 | 16 | 32},
};

// Contains the forced rules of all modes, which lets one value pass the asserts of NameCheck. It
// lacks the native-script bit, so a tag of Latin letters passes in an Asian mode.
constexpr u32 TAG_RULE_FLAGS = 0x73;
constexpr u32 TAG_MIN = 2, TAG_MAX = 4;
constexpr u32 TAG_CALLER_FLAGS = NAME_CHECK_FREE_CASE | NAME_CHECK_SINGLE_WIDTH_CJK;

const u32 s_modesEnglish[] = {NAME_MODE_ENGLISH};
// Character names may also be written in English in these territories; the guild lists below offer
// the native mode alone.
const u32 s_modesKorean[] = {NAME_MODE_KOREAN, NAME_MODE_ENGLISH};
const u32 s_modesCht[] = {NAME_MODE_CHT, NAME_MODE_ENGLISH};
const u32 s_modesJpn[] = {NAME_MODE_JPN, NAME_MODE_ENGLISH};
const u32 s_modesChs[] = {NAME_MODE_CHS, NAME_MODE_ENGLISH};
const u32 s_guildKorean[] = {NAME_MODE_KOREAN};
const u32 s_guildCht[] = {NAME_MODE_CHT};
const u32 s_guildJpn[] = {NAME_MODE_JPN};
const u32 s_guildChs[] = {NAME_MODE_CHS};

struct ModeList {
    const u32 *modes;
    u32 count;
};
#define MODE_LIST(a) {a, arrsize(a)}
// Indexed by territory: 0 and 2 share the English list, 5 and 6 the simplified Chinese one.
const ModeList s_nameModes[7] = {MODE_LIST(s_modesEnglish), MODE_LIST(s_modesKorean), MODE_LIST(s_modesEnglish),
                                 MODE_LIST(s_modesCht),     MODE_LIST(s_modesJpn),    MODE_LIST(s_modesChs),
                                 MODE_LIST(s_modesChs)};
const ModeList s_guildModes[7] = {MODE_LIST(s_modesEnglish), MODE_LIST(s_guildKorean), MODE_LIST(s_modesEnglish),
                                  MODE_LIST(s_guildCht),     MODE_LIST(s_guildJpn),    MODE_LIST(s_guildChs),
                                  MODE_LIST(s_guildChs)};
#undef MODE_LIST

// ASCII is settled before the mode is looked at, so Latin letters and digits have the same class
// in all modes. Script characters count only in their own mode: a Hangul syllable is CLASS_OTHER
// in Japanese mode.
u32 Classify(wchar ch, u32 mode) {
    if (ch == ' ') return CLASS_SPACE;
    if (ch >= 'a' && ch <= 'z') return CLASS_SMALL;
    if (ch >= 'A' && ch <= 'Z') return CLASS_CAPITAL;
    if (ch >= '0' && ch <= '9') return CLASS_DIGIT;
    switch (mode) {
    case NAME_MODE_KOREAN:
        if (ch >= 0xAC00 && ch <= 0xD7A3) return CLASS_HANGUL;
        break;
    case NAME_MODE_CHS:
        if (CharGetCjkFlags(ch) & CHAR_CJK_SIMPLIFIED) return CLASS_IDEOGRAPH;
        break;
    case NAME_MODE_CHT:
        if (CharGetCjkFlags(ch) & CHAR_CJK_TRADITIONAL) return CLASS_IDEOGRAPH;
        break;
    case NAME_MODE_JPN:
        if (CharGetCjkFlags(ch) & CHAR_CJK_JAPANESE) return CLASS_IDEOGRAPH;
        if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA)) return CLASS_KANA;
        if (ch == 0x30FB) return CLASS_MIDDLE_DOT;
        if (ch == 0x30FC) return CLASS_PROLONGED;
        break;
    default: break;
    }
    return CLASS_OTHER;
}

// The check of every mode with the given limits, rules and caller flags.
u32 NameCheck(wchar *dst, const wchar *src, u32 cchMaxDst, u32 mode, u32 ruleFlags, u32 cchMin, u32 cchMax,
              u32 callerFlags, u32 *failedRuleFlags, u32 *vacantEnglishCount) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(src, "src");
    ASSERTMSG(cchMaxDst, "cchMaxDst");
    ASSERTMSG(failedRuleFlags, "failedRuleFlags");
    ASSERTMSG(vacantEnglishCount, "vacantEnglishCount");
    ASSERTMSG(mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    // The length and foreign-character rules below run whatever ruleFlags says, so the caller must
    // have asked for them; the asserts hold the two in step.
    switch (mode) {
    case NAME_MODE_ENGLISH:
        ASSERTMSG((ruleFlags & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE,
                  "(ruleFlags & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE");
        break;
    case NAME_MODE_KOREAN: ASSERTMSG(ruleFlags & 0x13, "ruleFlags & 0x13"); break;
    default:
        ASSERTMSG((ruleFlags & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE,
                  "(ruleFlags & NAME_RULE_FLAGS_FORCE) == NAME_RULE_FLAGS_FORCE");
        break;
    }
    const ModeInfo &info = s_modes[mode];
    const bool latinSpaces = mode == NAME_MODE_ENGLISH || mode == NAME_MODE_KOREAN;
    // The Asian modes other than Korean refuse spaces regardless of the flag; likewise only Korean
    // can accept digits.
    const bool noSpaces = !latinSpaces || (ruleFlags & NAME_RULE_FLAG_NO_SPACES);
    const bool digitsFail = mode != NAME_MODE_KOREAN || (ruleFlags & NAME_RULE_FLAG_NO_DIGITS);
    const u32 capitalAfter =
        info.capitalAfter | ((callerFlags & NAME_CHECK_FREE_CASE) ? info.capitalAfterFree : 0);
    const u32 doubleCount = (callerFlags & NAME_CHECK_SINGLE_WIDTH_CJK) ? 1 : 2;

    u32 failed = 0;
    u32 allFlags = 0;
    u32 count = 0;
    // Room left, counted in single-width characters. An ideograph takes 2 here even when
    // doubleCount is 1: a tag of two ideographs has count 2 but vacant 0 of 4.
    u32 vacant = cchMax;
    bool foreign = false, digit = false, space = false;
    // Starting as if after a space demands a capital first and marks a leading space. With free
    // case the start is CLASS_OTHER, which admits small letters and capitals alike.
    u32 prev = (callerFlags & NAME_CHECK_FREE_CASE) ? CLASS_OTHER : CLASS_SPACE;
    u32 len = 0;
    // Stops one short of cchMaxDst to keep room for the terminator.
    for (; src[len] && len + 1 < cchMaxDst; ++len) {
        const wchar ch = src[len];
        const u32 cls = Classify(ch, mode);
        bool mark = false;
        switch (cls) {
        case CLASS_OTHER: mark = foreign = true; break;
        case CLASS_SPACE:
            space = true;
            // A forbidden space is marked but reported only under its own rule; a doubled or
            // leading one, where spaces are allowed, counts as foreign. Digits likewise have a
            // rule of their own.
            if (noSpaces) mark = true;
            else if (prev == CLASS_SPACE) mark = foreign = true;
            break;
        case CLASS_SMALL:
            if (!(prev & info.smallAfter)) mark = foreign = true;
            break;
        case CLASS_CAPITAL:
            if (!(prev & capitalAfter)) mark = foreign = true;
            break;
        case CLASS_DIGIT:
            digit = true;
            if (digitsFail) mark = true;
            break;
        case CLASS_MIDDLE_DOT:
            // The dot needs a letter, digit, ideograph or kana before it, so it cannot come first
            // or follow another dot.
            if (!(prev & (CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_IDEOGRAPH | CLASS_KANA)))
                mark = foreign = true;
            break;
        case CLASS_PROLONGED:
            // Lengthens the sound before it, so it cannot open a name or follow itself or a Latin
            // letter.
            if (!(prev & (CLASS_IDEOGRAPH | CLASS_KANA))) mark = foreign = true;
            break;
        default: break; // Hangul, ideographs and kana stand anywhere
        }
        dst[len] = mark ? '#' : ch;
        // Marked characters are recorded too, so an ideograph beyond the limit still satisfies the
        // native-script rule.
        allFlags |= cls;
        const bool wide = (cls & CLASSES_DOUBLE_WIDTH) != 0;
        count += wide ? doubleCount : 1;
        const u32 used = wide ? 2 : 1;
        // Clamped at 0, since the unsigned subtraction would wrap.
        vacant = vacant > used ? vacant - used : 0;
        // In English the digit itself is already marked; treating it as CLASS_OTHER keeps the next
        // letter from being marked too. In "A1b" only the 1 becomes '#'.
        prev = (mode == NAME_MODE_ENGLISH && cls == CLASS_DIGIT) ? CLASS_OTHER : cls;
    }
    dst[len] = 0;
    const bool overflow = src[len] != 0;

    if (count < cchMin) failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    // Source text that did not fit dst counts as too long even when the copied part is within
    // cchMax.
    if (count > cchMax || overflow) failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (digit && digitsFail) failed |= NAME_RULE_FLAG_NO_DIGITS;
    if (space && noSpaces) failed |= NAME_RULE_FLAG_NO_SPACES;
    if (latinSpaces && !(ruleFlags & NAME_RULE_FLAG_NO_SPACES)) {
        // The loop sees only what comes before a space, so a trailing one has to be caught here.
        // It still counts as a space: "Bob " fails as foreign, not for lacking two words.
        if (len && src[len - 1] == ' ') {
            dst[len - 1] = '#';
            foreign = true;
        }
        if (mode == NAME_MODE_ENGLISH && !space && !(callerFlags & NAME_CHECK_ONE_WORD))
            failed |= NAME_RULE_FLAG_TWO_WORDS;
    }
    // A middle dot joins two parts, so it may not end the name.
    if (mode == NAME_MODE_JPN && len && (src[len - 1] == ' ' || src[len - 1] == 0x30FB)) {
        dst[len - 1] = '#';
        foreign = true;
    }
    if (foreign) failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    // English has no script classes, so a rule set with this bit would fail every English text.
    if ((ruleFlags & NAME_RULE_FLAG_NATIVE_CHARS) && !(allFlags & info.scriptClasses))
        failed |= NAME_RULE_FLAG_NATIVE_CHARS;
    // Set for an empty text whatever ruleFlags holds. An empty English name yields 0x0A: too short
    // and not two words.
    if (!len) failed |= mode == NAME_MODE_ENGLISH ? NAME_RULE_FLAG_TWO_WORDS : NAME_RULE_FLAG_NATIVE_CHARS;

    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // Mark, from the end, what lies beyond the maximum, so that the part left unmarked fits.
        u32 position = 0;
        // Stays len when the text failed only because dst was short, and then nothing more is
        // marked.
        u32 keep = len;
        for (u32 i = 0; i < len; ++i) {
            if (position >= cchMax) {
                keep = i;
                break;
            }
            // Classifies src, because a '#' in dst would lose the width of the character it
            // replaced. With a maximum of 19, a name of 21 letters has the last two marked.
            position += (Classify(src[i], mode) & CLASSES_DOUBLE_WIDTH) ? doubleCount : 1;
        }
        for (u32 i = keep; i < len; ++i) dst[i] = '#';
    }
    // Cross-checks the table: a passing text is not empty, so it has at least one class, and it
    // holds none outside allowedClasses.
    if (!failed) {
        ASSERTMSG(allFlags & info.allowedClasses, "allFlags & MASK");
        ASSERTMSG(!(allFlags & ~info.allowedClasses), "! (allFlags & ~MASK)");
    }
    *failedRuleFlags = failed;
    *vacantEnglishCount = vacant;
    return failed;
}

bool IsWhite(wchar ch) {
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
}

} // namespace

u32 GmNameGetRuleFlags(u32 nameMode) {
    return nameMode < NAME_MODES ? s_modes[nameMode].ruleFlags : 0;
}

u32 GmTagGetRuleFlags(u32) {
    return TAG_RULE_FLAGS;
}

void GmNameGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax) {
    ASSERTMSG(cchMin, "cchMin");
    ASSERTMSG(cchMax, "cchMax");
    *cchMin = nameMode < NAME_MODES ? s_modes[nameMode].nameMin : 0;
    *cchMax = nameMode < NAME_MODES ? s_modes[nameMode].nameMax : 0;
}

void GmGuildNameGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax) {
    ASSERTMSG(cchMin, "cchMin");
    ASSERTMSG(cchMax, "cchMax");
    *cchMin = nameMode < NAME_MODES ? s_modes[nameMode].guildMin : 0;
    *cchMax = nameMode < NAME_MODES ? s_modes[nameMode].guildMax : 0;
}

void GmTagGetLength(u32 nameMode, u32 *cchMin, u32 *cchMax) {
    ASSERTMSG(cchMin, "cchMin");
    ASSERTMSG(cchMax, "cchMax");
    *cchMin = nameMode < NAME_MODES ? TAG_MIN : 0;
    *cchMax = nameMode < NAME_MODES ? TAG_MAX : 0;
}

// The cast turns a negative territory into a large number, so one comparison covers both ends. The
// list returned is static and must not be freed.
const u32 *GmNameGetLanguageModes(i32 territory, u32 *nameModeCount) {
    ASSERTMSG(nameModeCount, "nameModeCount");
    const ModeList &list = s_nameModes[(u32)territory < 7 ? territory : 0];
    *nameModeCount = list.count;
    return list.modes;
}

const u32 *GmGuildNameGetModes(i32 territory, u32 *nameModeCount) {
    ASSERTMSG(nameModeCount, "nameModeCount");
    const ModeList &list = s_guildModes[(u32)territory < 7 ? territory : 0];
    *nameModeCount = list.count;
    return list.modes;
}

u32 GmNameValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                   u32 *vacantEnglishCount) {
    ASSERTMSG(nameMode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    const ModeInfo &info = s_modes[nameMode];
    return NameCheck(dst, src, cchMaxDst, nameMode, info.ruleFlags, info.nameMin, info.nameMax, 0,
                     failedRuleFlags, vacantEnglishCount);
}

// Differs from the character name check only in its limits. No caller flags are passed, so an
// English guild name also needs two words.
u32 GmGuildNameValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                        u32 *vacantEnglishCount) {
    ASSERTMSG(nameMode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    const ModeInfo &info = s_modes[nameMode];
    return NameCheck(dst, src, cchMaxDst, nameMode, info.ruleFlags, info.guildMin, info.guildMax, 0,
                     failedRuleFlags, vacantEnglishCount);
}

// With single-width counting, four ideographs fit the maximum of 4; free case lets a tag be
// written "abC".
u32 GmTagValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 nameMode, u32 *failedRuleFlags,
                  u32 *vacantEnglishCount) {
    return NameCheck(dst, src, cchMaxDst, nameMode, TAG_RULE_FLAGS, TAG_MIN, TAG_MAX, TAG_CALLER_FLAGS,
                     failedRuleFlags, vacantEnglishCount);
}

// Works in place because out never passes in: a space is written only after at least one white
// character was skipped. "  jOHN   smith " becomes "John Smith", with 9 letters counted.
u32 GmNameTrimSpaces(wchar *name) {
    ASSERTMSG(name, "name");
    u32 out = 0;
    u32 letters = 0;
    bool wordStart = true;
    bool pendingSpace = false;
    for (u32 in = 0; name[in]; ++in) {
        wchar ch = name[in];
        if (IsWhite(ch)) {
            // White space is held back until another word follows, so leading and trailing runs
            // are never written.
            if (out) pendingSpace = true;
            wordStart = true;
            continue;
        }
        if (pendingSpace) {
            name[out++] = ' ';
            pendingSpace = false;
        }
        name[out++] = wordStart ? CharToUpperAscii(ch) : CharToLowerAscii(ch);
        wordStart = false;
        ++letters;
    }
    name[out] = 0;
    return letters < 2 ? 27 : 0;
}

// Capitals are refused, so an address has to be in lower case before it is checked.
bool ValidateEmailChar(wchar ch, u32 flags) {
    if (ch == '+' || ch == '-' || ch == '.' || ch == '@' || ch == '_') return true;
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) return true;
    if (ch == ';' || ch == '\\') return (flags & EMAIL_FLAG_BACKSLASH_AT) != 0;
    return false;
}

u32 GmEmailValidate(wchar *dst, const wchar *src, u32 cchMaxDst, u32 flags) {
    ASSERTMSG(cchMaxDst, "cchMaxDst");
    ASSERT(dst);
    ASSERT(src);
    // The source may be the destination: check from a copy of it (on the stack when short).
    wchar local[128];
    wchar *copy = cchMaxDst <= arrsize(local) ? local : (wchar *)ALLOC(cchMaxDst * sizeof(wchar));
    u32 len = 0;
    while (len + 1 < cchMaxDst && src[len]) {
        copy[len] = src[len];
        ++len;
    }
    // Read before dst is written, since dst may be the same buffer.
    const bool tooLong = src[len] != 0;
    copy[len] = 0;

    static const wchar s_patternFull[] = {'@', '.'};
    const u32 patternLen = (flags & EMAIL_FLAG_NO_DOT) ? 1 : 2;
    u32 pattern = 0;
    u32 result = EMAIL_RESULT_OK;
    bool atSeen = false;
    for (u32 i = 0; i < len; ++i) {
        wchar ch = copy[i];
        wchar as = (ch == '\\' && (flags & EMAIL_FLAG_BACKSLASH_AT)) ? '@' : ch;
        const wchar prevAs = i ? ((copy[i - 1] == '\\' && (flags & EMAIL_FLAG_BACKSLASH_AT)) ? '@' : copy[i - 1]) : 0;
        bool valid = ValidateEmailChar(ch, flags);
        // The last character must be a digit or letter, so an address cannot end in a dot or '@'.
        if (valid && i + 1 == len) valid = (ch >= '0' && ch <= '9') || CharIsLetter(ch);
        if (valid && as == '+' && atSeen) valid = false;
        if (valid && (as == '.' || as == '@') && (prevAs == '.' || prevAs == '@')) valid = false;
        const bool literal = pattern < patternLen && as == s_patternFull[pattern];
        if (valid && as == '@' && !literal) valid = false;
        dst[i] = valid ? ch : '#';
        if (!valid) result = EMAIL_RESULT_BAD_CHARS;
        // A literal of the pattern advances it even where it is marked for its place.
        if (literal) {
            ++pattern;
            if (as == '@') atSeen = true;
            // Nothing stands before the '@'. A bad character later on replaces this result with
            // EMAIL_RESULT_BAD_CHARS.
            if (!i) result = EMAIL_RESULT_INCOMPLETE;
        }
    }
    dst[len] = 0;
    if (copy != local) FREE(copy);
    // Excess length outranks a missing '@' or dot, which outranks bad characters. An empty address
    // is incomplete, while "a@.b" has its pattern and reports bad characters.
    if (tooLong) return EMAIL_RESULT_TOO_LONG;
    if (pattern < patternLen) return EMAIL_RESULT_INCOMPLETE;
    return result;
}

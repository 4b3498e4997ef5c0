/*
 * Reads generated character tables by index and converts appearance choices to stored values and
 * back. Count underlies the conversion: the encoders use it to lay the chapters' values one after
 * the other, and Decode inverts an encoder by trying its choices until one yields the value, so a
 * changed encoder changes both directions. A profession outside the list simply has no choices
 * there, while the plain getters assert on it. The rest picks weekly entries by the clock and
 * serves the country and state lists. Nothing here keeps state between calls.
 */
#include "game/const/programmer/constchar.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "game/const/consthero.h"
#include "game/const/constsynth.h"

namespace {

struct ConstAppearanceCounts {
    // The last dimension leaves out profession 0, which has no choices; profession p is found at p
    // - 1.
    u8 counts[CHAR_APPEARANCES][CHAR_APPEARANCE_CHAPTERS][CHAR_APPEARANCE_SEXES][CHAR_PROFESSIONS - 1];
};

// Stored hair colours of the chapter-1 choices of professions 1 to 6.
struct ConstHairColorChoices {
    u8 values[6][16];
};

} // namespace

#include "game/const/constgen/constchar.inc"

static_assert(arrsize(s_charProfession) == CHAR_PROFESSIONS);
static_assert(arrsize(s_charCondition) == CHAR_CONDITIONS);
static_assert(arrsize(s_charDamage) == CHAR_DAMAGE_TYPES && arrsize(s_charDamageItem) == CHAR_DAMAGE_TYPES);
static_assert(arrsize(s_charFaction) == CHAR_FACTIONS);
static_assert(arrsize(s_charKind) == CHAR_KINDS && arrsize(s_charKindSlaying) == CHAR_KINDS);
static_assert(arrsize(s_charMissionMedal) == CHAR_MISSION_MEDALS);

namespace {

// Rotations count whole weeks from this minute (since 2001-01-01 UTC).
constexpr u32 ROTATION_EPOCH_MINUTES = 222660;
// 7 * 24 * 60. The rotation's start lies 154 days and 15 hours after a Monday midnight, so entries
// change on Mondays at 15:00 UTC.
constexpr u32 MINUTES_PER_WEEK = 10080;
constexpr u32 PROFESSIONS_WITH_CHAPTER_RULES = 6; // professions 1 to 6 store their own values per chapter
constexpr u32 CHOICE_STORED_AS_ZERO = 5;          // the chapter-1 skin choice that stores 0
constexpr u32 ALLEGIANCE_NON_COMBAT[] = {0x6E6F6E63, 0x6E6F6E6E}; // "cnon", "nnon"

// Appearance, chapter and sex come from the program and are asserted; the profession is not, and
// an unknown one gives 0, which ends the loops in Decode at once.
u32 Count(u32 appearance, u32 chapter, u32 profession, u32 sex) {
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < CHAR_APPEARANCE_CHAPTERS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    // Professions come with character data from the server: one without choices offers none.
    if (!profession || profession >= CHAR_PROFESSIONS) return 0;
    return s_appearanceCount[0].counts[appearance][chapter][sex][profession - 1];
}

// The other professions store a choice's index unchanged for hair and skin colour; the tables for
// these rules have no entries for them, so this test must come before any lookup by profession -
// 1.
bool HasChapterRules(u32 profession) {
    return profession >= 1 && profession <= PROFESSIONS_WITH_CHAPTER_RULES;
}

using EncodeProc = u32 (*)(u32 index, u32 chapter, u32 profession, u32 sex);

// This and the next two wrappers give the encoders one signature, so that Decode can take any of
// them; the colours ignore the sex.
u32 EncodeHairColor(u32 index, u32 chapter, u32 profession, u32) {
    return ConstCharEncodeHairColor(index, chapter, profession);
}

u32 EncodeSkinColor(u32 index, u32 chapter, u32 profession, u32) {
    return ConstCharEncodeSkinColor(index, chapter, profession);
}

u32 EncodeHairStyle(u32 index, u32 chapter, u32 profession, u32 sex) {
    return ConstCharEncodeHairStyle(index, chapter, profession, sex);
}

// Inverts an encoding: chapter 0's values first, then the values only chapter 1 produces, then chapter 2's.
void Decode(u32 appearance, EncodeProc encode, u32 value, u32 profession, u32 sex, u32 *index, u32 *group) {
    // The caller sets group beforehand, since it stays untouched when nothing matches; index is
    // written in every case.
    ASSERT(index && group);
    if (value >= CHAR_APPEARANCE_VALUES) value = 0;
    // Chapter 0 stores the index itself, so no search is needed. A later chapter's choice that
    // repeats such a value is reported as chapter 0's, and does not come back as it was encoded.
    if (value < Count(appearance, 0, profession, sex)) {
        *index = value;
        *group = 0;
        return;
    }
    // The lower chapter wins when both produce the value.
    for (u32 chapter = 1; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
        for (u32 choice = 0, n = Count(appearance, chapter, profession, sex); choice < n; ++choice) {
            // When no choice fits, the loops run out and index receives the value itself, which is
            // already 0 if it was out of range.
            if (encode(choice, chapter, profession, sex) != value) continue;
            *index = choice;
            *group = chapter;
            return;
        }
    }
    *index = value;
}

u32 Rotation(const u32 *entries, u32 count) {
    // Division drops the started week: 25000 minutes after the start is week 2, and a list of 2
    // entries is then back at entry 0.
    u32 week = (TimeGetMinutes() - ROTATION_EPOCH_MINUTES) / MINUTES_PER_WEEK;
    return entries[week % count];
}

} // namespace

u32 ConstCharGetProfessionName(u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_charProfession[profession];
}

u32 ConstCharGetProfessionAbbrev(u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_charProfessionAbbrev[profession];
}

u32 ConstCharGetProfessionInfoText(u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_charProfessionInfo[profession];
}

u32 ConstCharGetProfessionChapter(u32 profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_profChapter[profession];
}

u32 ConstCharGetConditionName(u32 condition) {
    ASSERT(condition < CHAR_CONDITIONS);
    return s_charCondition[condition];
}

u32 ConstCharGetDamageName(u32 damage) {
    ASSERT(damage < CHAR_DAMAGE_TYPES);
    return s_charDamage[damage];
}

u32 ConstCharGetDamageItemName(u32 damage) {
    ASSERT(damage < CHAR_DAMAGE_TYPES);
    return s_charDamageItem[damage];
}

u32 ConstCharGetFactionName(u32 faction) {
    ASSERT(faction < CHAR_FACTIONS);
    return s_charFaction[faction];
}

u32 ConstCharGetKindName(u32 kind) {
    ASSERT(kind < CHAR_KINDS);
    return s_charKind[kind];
}

u32 ConstCharGetKindSlayingName(u32 kind) {
    ASSERT(kind < CHAR_KINDS);
    return s_charKindSlaying[kind];
}

// Medal 0 means none and has no text to give, so callers must sort it out first.
u32 ConstCharGetMissionMedal(u32 missionMedal) {
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    ASSERT(missionMedal < CHAR_MISSION_MEDALS);
    return s_charMissionMedal[missionMedal];
}

u32 ConstCharGetAppearanceCount(u32 appearance, u32 chapter, u32 profession, u32 sex) {
    return Count(appearance, chapter, profession, sex);
}

u32 ConstCharGetHairColorCount(u32 profession) {
    return profession && profession < CHAR_PROFESSIONS ? s_hairColorCount[profession - 1] : 0;
}

// One flat table, first all professions of sex 0, then those of sex 1: with ten professions, sex 1
// and profession 3 read entry 10 + 3 - 1 = 12.
u32 ConstCharGetHairStyleCount(u32 profession, u32 sex) {
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    return profession && profession < CHAR_PROFESSIONS
               ? s_hairStyleCount[sex * (CHAR_PROFESSIONS - 1) + profession - 1]
               : 0;
}

u32 ConstCharGetSkinColorCount(u32 profession) {
    return profession && profession < CHAR_PROFESSIONS ? s_skinColorCount[profession - 1] : 0;
}

// Chapter 0 must stay the identity, as Decode relies on it. Chapter 1 reads each value from a
// table, chapter 2 adds one offset per profession.
u32 ConstCharEncodeHairColor(u32 index, u32 chapter, u32 profession) {
    if (!chapter || !HasChapterRules(profession)) return index;
    if (chapter == 1) {
        // Only this branch uses the index to read a table, so it alone checks it. Sex 0 stands for
        // both, as hair colour is encoded without a sex.
        ASSERT(index < Count(CHAR_APPEARANCE_HAIR_COLOR, 1, profession, 0));
        return s_hairColorChapter1[0].values[profession - 1][index];
    }
    return index + s_hairColorChapter2[profession - 1];
}

u32 ConstCharEncodeSkinColor(u32 index, u32 chapter, u32 profession) {
    if (!chapter || !HasChapterRules(profession)) return index;
    if (chapter == 1) {
        // This choice reuses value 0, so the choices after it need an offset other than the ones
        // before it.
        if (index == CHOICE_STORED_AS_ZERO) return 0;
        // Two offsets per profession: for profession 2, choice 4 adds entry 2 and choice 7 adds
        // entry 3.
        return index + s_skinColorChapter1[(profession - 1) * 2 + (index < CHOICE_STORED_AS_ZERO ? 0 : 1)];
    }
    // This one choice is stored as a fixed 6, outside the profession's offset.
    if (profession == 5 && index == 7) return 6;
    return index + s_skinColorChapter2[profession - 1];
}

// Values run on through the chapters: with 8 choices in chapter 0 and 7 in chapter 1, choice 3 of
// chapter 2 is stored as 18. Professions 1 and 3 have exceptions with fixed numbers, which do not
// follow the counts; whoever changes the counts must adjust them by hand.
u32 ConstCharEncodeHairStyle(u32 index, u32 chapter, u32 profession, u32 sex) {
    if (!chapter) return index;
    u32 n0 = Count(CHAR_APPEARANCE_HAIR_STYLE, 0, profession, sex);
    u32 n1 = Count(CHAR_APPEARANCE_HAIR_STYLE, 1, profession, sex);
    if (profession == 3) {
        if (chapter == 1) {
            // Choices 0 to 5 give 10 to 15, choice 6 gives 4, and choice 7 goes on at 16 without a
            // gap.
            if (sex) return index < 6 ? index + 10 : index == 6 ? 4 : index + 9;
            // Choice 0 reuses value 0; choice 1 starts at 12.
            return index ? index + 11 : 0;
        }
        // The same pattern: 0 to 2 give 19 to 21, 3 gives 4, and 4 goes on at 22.
        if (sex) return index < 3 ? index + 19 : index == 3 ? 4 : index + 18;
        return index ? index + 18 : 0;
    }
    // Here the second choice is the one that reuses 0: choices 0, 1 and 2 give 18, 0 and 19.
    if (profession == 1 && chapter == 2 && !sex) return index == 0 ? 18 : index == 1 ? 0 : index + 17;
    return chapter == 1 ? index + n0 : index + n0 + n1;
}

void ConstCharDecodeHairColor(u32 value, u32 profession, u32 *index, u32 *group) {
    Decode(CHAR_APPEARANCE_HAIR_COLOR, EncodeHairColor, value, profession, 0, index, group);
}

// The sex comes last, after the two results, unlike in the encoder.
void ConstCharDecodeHairStyle(u32 value, u32 profession, u32 *index, u32 *group, u32 sex) {
    Decode(CHAR_APPEARANCE_HAIR_STYLE, EncodeHairStyle, value, profession, sex, index, group);
}

void ConstCharDecodeSkinColor(u32 value, u32 profession, u32 *index, u32 *group) {
    Decode(CHAR_APPEARANCE_SKIN_COLOR, EncodeSkinColor, value, profession, 0, index, group);
}

u32 ConstCharGetWeeklyRotationA() {
    return Rotation(s_rotationA, arrsize(s_rotationA));
}

u32 ConstCharGetWeeklyRotationB() {
    return Rotation(s_rotationB, arrsize(s_rotationB));
}

u32 ConstCharGetMercenaryHeroId(u32 id) {
    ASSERTMSG(id < HERO_MERCENARY_SLOTS, "id < 8");
    return id < HERO_MERCENARY_SLOTS ? HERO_MERCENARY_FIRST + id : HEROES;
}

bool ConstCharIsNonCombatAllegiance(u32 code) {
    for (u32 allegiance : ALLEGIANCE_NON_COMBAT)
        if (code == allegiance) return true;
    return false;
}

namespace {

// Two-letter codes as the account screens store them; some repeat.
const wchar *const s_countryCode[CONST_COUNTRIES] = {
    u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY", u"BE", u"BA", u"BR", u"BG", u"CA", u"CL",
    u"CN", u"CO", u"CR", u"HR", u"CY", u"CZ", u"DK", u"EC", u"EG", u"SV", u"EE", u"FO", u"FI", u"FR",
    u"DE", u"GI", u"GR", u"GL", u"HK", u"HU", u"IS", u"IN", u"ID", u"IE", u"IL", u"IT", u"JP", u"JO",
    u"KP", u"KR", u"LV", u"LB", u"LI", u"LT", u"LU", u"MK", u"MY", u"MT", u"MX", u"MD", u"MC", u"MA",
    u"NL", u"NZ", u"NO", u"PK", u"PE", u"PH", u"PL", u"PT", u"PR", u"RO", u"RU", u"SM", u"SA", u"RS",
    u"SG", u"SK", u"SI", u"ZA", u"ES", u"SE", u"CH", u"TW", u"TH", u"TR", u"UM", u"UA", u"AE", u"GB",
    u"US", u"VA", u"VE", u"ME", u"AO", u"AG", u"AM", u"AW", u"AZ", u"BS", u"BH", u"BD", u"BB", u"BZ",
    u"BJ", u"BM", u"BO", u"BW", u"BN", u"BF", u"BI", u"KH", u"CM", u"CV", u"KY", u"TD", u"CG", u"CU",
    u"DJ", u"DM", u"DO", u"ET", u"FK", u"FJ", u"GF", u"PF", u"GA", u"GM", u"GH", u"GD", u"GP", u"GT",
    u"GN", u"GY", u"HT", u"AN", u"HN", u"IR", u"IQ", u"CI", u"JM", u"KZ", u"KE", u"KW", u"KG", u"LA",
    u"LS", u"LY", u"MO", u"MG", u"MW", u"MV", u"MQ", u"MR", u"MU", u"YT", u"MN", u"MZ", u"MM", u"NA",
    u"NP", u"AN", u"NC", u"NI", u"NE", u"NG", u"OM", u"PA", u"PG", u"PY", u"QA", u"RW", u"LC", u"SV",
    u"SN", u"SC", u"SK", u"SO", u"LK", u"KN", u"LC", u"VC", u"SD", u"SR", u"PF", u"TJ", u"TZ", u"AU",
    u"TG", u"TO", u"TT", u"TN", u"TM", u"TV", u"UG", u"UY", u"UZ", u"VU", u"VN", u"YE", u"ZM", u"ZW",
};

const wchar *const s_stateCode[CONST_STATES] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL", u"GA",
    u"GU", u"HI", u"ID", u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP", u"MD", u"MA",
    u"MI", u"MN", u"MS", u"MO", u"MT", u"NE", u"NV", u"NH", u"NJ", u"NM", u"NY", u"NC", u"ND",
    u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN", u"TX", u"UT", u"VT", u"VI",
    u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP", u"Ot",
};
// State names are consecutive texts in the order of s_stateCode: "CA" at index 5 has text 40405.
// Moving a code without its text would pair it with another name.
constexpr u32 STATE_TEXT_FIRST = 40400;

} // namespace

// Some codes stand in the list twice, such as "SK", so a code does not lead back to a single
// index; keep the index where the entry matters.
const wchar *ConstCountryGetCode(u32 index) {
    return index < CONST_COUNTRIES ? s_countryCode[index] : nullptr;
}

const TextCoded *ConstCountryGetName(u32 index) {
    return index < CONST_COUNTRIES ? TextEncodeId(ConstSynthCountryTextId(index)) : nullptr;
}

const wchar *ConstStateGetCode(u32 index) {
    return index < CONST_STATES ? s_stateCode[index] : nullptr;
}

const TextCoded *ConstStateGetName(u32 index) {
    return index < CONST_STATES ? TextEncodeId(STATE_TEXT_FIRST + index) : nullptr;
}

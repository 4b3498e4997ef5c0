#include "game/const/programmer/constchar.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "game/const/consthero.h"

namespace {

struct ConstAppearanceCounts {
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
constexpr u32 MINUTES_PER_WEEK = 10080;
constexpr u32 PROFESSIONS_WITH_CHAPTER_RULES = 6; // professions 1 to 6 store their own values per chapter
constexpr u32 CHOICE_STORED_AS_ZERO = 5;          // the chapter-1 skin choice that stores 0
constexpr u32 ALLEGIANCE_NON_COMBAT[] = {0x6E6F6E63, 0x6E6F6E6E}; // "cnon", "nnon"

u32 Count(u32 appearance, u32 chapter, u32 profession, u32 sex) {
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < CHAR_APPEARANCE_CHAPTERS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    // Professions come with character data from the server: one without choices offers none.
    if (!profession || profession >= CHAR_PROFESSIONS) return 0;
    return s_appearanceCount[0].counts[appearance][chapter][sex][profession - 1];
}

bool HasChapterRules(u32 profession) {
    return profession >= 1 && profession <= PROFESSIONS_WITH_CHAPTER_RULES;
}

using EncodeProc = u32 (*)(u32 index, u32 chapter, u32 profession, u32 sex);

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
    ASSERT(index && group);
    if (value >= CHAR_APPEARANCE_VALUES) value = 0;
    if (value < Count(appearance, 0, profession, sex)) {
        *index = value;
        *group = 0;
        return;
    }
    for (u32 chapter = 1; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
        for (u32 choice = 0, n = Count(appearance, chapter, profession, sex); choice < n; ++choice) {
            if (encode(choice, chapter, profession, sex) != value) continue;
            *index = choice;
            *group = chapter;
            return;
        }
    }
    *index = value;
}

u32 Rotation(const u32 *entries, u32 count) {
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

u32 ConstCharGetHairStyleCount(u32 profession, u32 sex) {
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    return profession && profession < CHAR_PROFESSIONS
               ? s_hairStyleCount[sex * (CHAR_PROFESSIONS - 1) + profession - 1]
               : 0;
}

u32 ConstCharGetSkinColorCount(u32 profession) {
    return profession && profession < CHAR_PROFESSIONS ? s_skinColorCount[profession - 1] : 0;
}

u32 ConstCharEncodeHairColor(u32 index, u32 chapter, u32 profession) {
    if (!chapter || !HasChapterRules(profession)) return index;
    if (chapter == 1) {
        ASSERT(index < Count(CHAR_APPEARANCE_HAIR_COLOR, 1, profession, 0));
        return s_hairColorChapter1[0].values[profession - 1][index];
    }
    return index + s_hairColorChapter2[profession - 1];
}

u32 ConstCharEncodeSkinColor(u32 index, u32 chapter, u32 profession) {
    if (!chapter || !HasChapterRules(profession)) return index;
    if (chapter == 1) {
        if (index == CHOICE_STORED_AS_ZERO) return 0;
        return index + s_skinColorChapter1[(profession - 1) * 2 + (index < CHOICE_STORED_AS_ZERO ? 0 : 1)];
    }
    if (profession == 5 && index == 7) return 6;
    return index + s_skinColorChapter2[profession - 1];
}

u32 ConstCharEncodeHairStyle(u32 index, u32 chapter, u32 profession, u32 sex) {
    if (!chapter) return index;
    u32 n0 = Count(CHAR_APPEARANCE_HAIR_STYLE, 0, profession, sex);
    u32 n1 = Count(CHAR_APPEARANCE_HAIR_STYLE, 1, profession, sex);
    if (profession == 3) {
        if (chapter == 1) {
            if (sex) return index < 6 ? index + 10 : index == 6 ? 4 : index + 9;
            return index ? index + 11 : 0;
        }
        if (sex) return index < 3 ? index + 19 : index == 3 ? 4 : index + 18;
        return index ? index + 18 : 0;
    }
    if (profession == 1 && chapter == 2 && !sex) return index == 0 ? 18 : index == 1 ? 0 : index + 17;
    return chapter == 1 ? index + n0 : index + n0 + n1;
}

void ConstCharDecodeHairColor(u32 value, u32 profession, u32 *index, u32 *group) {
    Decode(CHAR_APPEARANCE_HAIR_COLOR, EncodeHairColor, value, profession, 0, index, group);
}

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

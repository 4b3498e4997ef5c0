// Profession, condition, damage, creature and medal texts; appearance choices and their stored values;
// weekly rotations, mercenary heroes and allegiances; the country and state lists of the account screens.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"

constexpr u32 CHAR_APPEARANCES = 8;
constexpr u32 CHAR_APPEARANCE_FACE = 0;
constexpr u32 CHAR_APPEARANCE_HAIR_COLOR = 1;
constexpr u32 CHAR_APPEARANCE_HAIR_STYLE = 2;
constexpr u32 CHAR_APPEARANCE_SKIN_COLOR = 7;
constexpr u32 CHAR_APPEARANCE_CHAPTERS = 3; // the chapter groups of appearance choices
constexpr u32 CHAR_CONDITIONS = 9;
constexpr u32 CHAR_DAMAGE_TYPES = 14;
constexpr u32 CHAR_FACTIONS = 4;
constexpr u32 CHAR_KINDS = 12;
constexpr u32 CHAR_MISSION_MEDAL_NONE = 0;
constexpr u32 CHAR_MISSION_MEDALS = 4;
constexpr u32 CHAR_APPEARANCE_VALUES = 32; // stored values of 32 and above count as 0

u32 ConstCharGetProfessionName(u32 profession);
u32 ConstCharGetProfessionAbbrev(u32 profession);
u32 ConstCharGetProfessionInfoText(u32 profession);
u32 ConstCharGetProfessionChapter(u32 profession);
u32 ConstCharGetConditionName(u32 condition);
u32 ConstCharGetDamageName(u32 damage);
u32 ConstCharGetDamageItemName(u32 damage);
u32 ConstCharGetFactionName(u32 faction);
u32 ConstCharGetKindName(u32 kind);
u32 ConstCharGetKindSlayingName(u32 kind);
u32 ConstCharGetMissionMedal(u32 missionMedal);

// Choices offered for an appearance property in a chapter group (0 to 2) by profession (1 to 10) and sex.
u32 ConstCharGetAppearanceCount(u32 appearance, u32 chapter, u32 profession, u32 sex);
// Distinct stored values by profession.
u32 ConstCharGetHairColorCount(u32 profession);
u32 ConstCharGetHairStyleCount(u32 profession, u32 sex);
u32 ConstCharGetSkinColorCount(u32 profession);

// A chapter's choice to the value stored with a character, and back. Decoding reports the chapter group
// (0 to 2) and leaves group as it was for a value no chapter produces.
u32 ConstCharEncodeHairColor(u32 index, u32 chapter, u32 profession);
u32 ConstCharEncodeHairStyle(u32 index, u32 chapter, u32 profession, u32 sex);
u32 ConstCharEncodeSkinColor(u32 index, u32 chapter, u32 profession);
void ConstCharDecodeHairColor(u32 value, u32 profession, u32 *index, u32 *group);
void ConstCharDecodeHairStyle(u32 value, u32 profession, u32 *index, u32 *group, u32 sex);
void ConstCharDecodeSkinColor(u32 value, u32 profession, u32 *index, u32 *group);

// The rotations of the current week (TimeGetMinutes).
u32 ConstCharGetWeeklyRotationA();
u32 ConstCharGetWeeklyRotationB();
// Mercenary slot (< 8, asserted) to hero id; any other value gives HEROES.
u32 ConstCharGetMercenaryHeroId(u32 id);
bool ConstCharIsNonCombatAllegiance(u32 code);

// Country and state lists of the account screens: two-letter codes and name texts by list index.
constexpr u32 CONST_COUNTRIES = 196;
constexpr u32 CONST_STATES = 61;

// Null for an index beyond the list.
const wchar *ConstCountryGetCode(u32 index);
const TextCoded *ConstCountryGetName(u32 index);
const wchar *ConstStateGetCode(u32 index);
const TextCoded *ConstStateGetName(u32 index);

// Fixed character rules shared by the character client, the character screens and the build templates: the
// packed appearance word, attribute point costs, the experience of each skill point and the skill prices.
// Pure functions of their arguments.
#pragma once

#include "base/core/types.h"
#include "game/const/programmer/constchar.h"

// Slots of the packed appearance word (each a bit field; together they cover all 32 bits): the face, hair
// and skin slots and their count with the constant tables, and these.
constexpr u32 CHAR_APPEARANCE_PROFESSION = 3;
constexpr u32 CHAR_APPEARANCE_RACE = 4;
constexpr u32 CHAR_APPEARANCE_HEIGHT = 5; // signed 4-bit value, -8 to 7
constexpr u32 CHAR_APPEARANCE_SEX = 6;

// Highest attribute level; raising past it can never be paid.
constexpr u32 CHAR_ATTRIB_LEVEL_MAX = 12;

// The low bits of value that fit the slot, shifted into place. Clear a slot with the encoding of -1.
u32 CharDataAppearanceEncode(u32 slot, u32 value);
// The slot's bits of a packed word, shifted down (the height comes back as 0-15: sign-extend from 4 bits).
u32 CharDataAppearanceDecode(u32 slot, u32 packed);

// The cost of the level just reached (0 for level 0) and of the next level (0xFFFFFFFF at the top level).
u32 CharDataAttribGetPointCost(u32 level);
u32 CharDataAttribGetNextPointCost(u32 level);

// The experience the n-th skill point requires.
u32 CharDataExperienceGetSkillRequirement(u32 n);
// The requirements of the skill point count the experience reaches (current) and of the one after (next).
void CharDataExperienceGetSkillRange(u32 experience, u32 *current, u32 *next);

// Gold price of a skill by price index (every index above the table's costs its last price).
u32 CharDataGetSkillPrice(u32 index);

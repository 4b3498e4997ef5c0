// The skill table, energy costs, attribute scaling and the skill-bar conflict rule.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

constexpr u32 SKILL_ENERGY_CODES = 19;
constexpr u32 SKILL_BAR_SLOTS = 8;
constexpr u32 SKILL_EFFECT_SLOTS = 6;

constexpr u32 SKILLFLAG_TOUCH = 0x2;
constexpr u32 SKILLFLAG_ELITE = 0x4; // at most one elite skill on a bar
constexpr u32 SKILLFLAG_HALF_RANGE = 0x8;
constexpr u32 SKILLFLAG_TWICE = 0x10;        // may stand on a bar twice
constexpr u32 SKILLFLAG_LIMIT_TWO = 0x80000; // at most two such skills on a bar
constexpr u32 SKILLFLAG_NO_LINK = 0x400000;  // the linked skill is not used

constexpr u32 SKILL_VALUE_UPKEEP = 0x20000;        // value 1 at level 0 of a skill with an energy upkeep
constexpr u32 SKILL_RECHARGE_SPECIAL = 0x7FFFFFFF; // a recharge the skill controls show apart

struct ConstSkill {
    u32 id; // equal to the row index
    u32 value;
    u32 campaign; // 0 to 5; 0 for the skills of every campaign
    u32 type;
    u32 flags; // SKILLFLAG_*
    u32 comboRequired;
    u32 flags1;
    u32 flags2;
    u32 bits;
    u32 weaponRequired; // 0 = none
    u8 profession;
    u8 attribute;     // CHAR_ATTRIBS = none: the values do not scale
    u8 title;         // TITLES = none: the values scale with the attribute, else with this title's rank
    u32 linkedSkill;  // SKILLS = none
    u8 comboProvided; // 0 = none, else 1 to 3
    u8 small[3];
    u8 value99;
    u8 energyCode; // index of the energy table
    u8 healthSacrifice;
    u16 adrenaline;
    f32 activation; // seconds
    f32 value075;
    u32 value1Level0;
    u32 value1Level15;
    u32 recharge; // seconds, or SKILL_RECHARGE_SPECIAL
    u32 values[2];
    u32 target; // 0 to 7
    u32 value2Level0;
    u32 value2Level15;
    u32 value3Level0;
    u32 value3Level15;
    f32 ranges[2];
    u32 effects[SKILL_EFFECT_SLOTS]; // EFFECTS = none
    u32 icon;                        // archive file id
    u32 icon2;                       // 0 = none
    u32 nameText;
    u32 conciseText;
    u32 descriptionText; // nameText + 1
};

// skillId < SKILLS (asserted).
const ConstSkill *ConstSkillGet(u32 skillId);
// The icon file to show: icon 2 where the client's region takes the alternative content and the row has one.
u32 ConstSkillGetIconFile(u32 skillId);
// code < SKILL_ENERGY_CODES (asserted); -1 for the last code.
s32 ConstSkillGetEnergyCost(u32 code);
// The value at an attribute level between the values at level 0 and level 15; never below 0.
u32 ConstSkillScaleValue(u32 level, u32 value0, u32 value15);
// The bar slots (bit i for slot i) that conflict with putting the skill into the slot. Bar skills come
// from the server: one of SKILLS or above counts as an empty slot.
u32 ConstSkillGetBarConflictMask(u32 skillId, u32 slot, const u32 barSkills[SKILL_BAR_SLOTS]);
// Types whose skills skip the character client's extra use check.
bool ConstSkillIsTypeExempt(u32 type);

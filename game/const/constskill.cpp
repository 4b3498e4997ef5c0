/*
 * Answers questions about skills from fixed tables: rows, icons, energy costs, value scaling and
 * bar conflicts. Row lookups go through one checked accessor, while the bar scan checks ids itself
 * because they may be out of range. The sealed-deck calls hand this program's own pools to shared
 * routines that take the pools as a parameter.
 */
#include "game/const/constskill.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constsealeddeck.h"

#include "game/const/constgen/constskill.inc"

// ConstSkillGetBarConflictMask tests bar ids against SKILLS and then indexes s_skill directly, so
// the two sizes must agree.
static_assert(arrsize(s_skill) == SKILLS);
static_assert(arrsize(s_energyTable) == SKILL_ENERGY_CODES);
static_assert(arrsize(s_sealedDeck) == CHAR_PROFESSIONS);

namespace {

constexpr u32 TITLE_EXCLUSIVE_A = 5; // titles 5 and 6 exclude each other on a bar
constexpr u32 TITLE_EXCLUSIVE_B = 6;

constexpr ConstSealedDeckPools s_sealedDeckPools{s_sealedDeck, s_sealedCommon, arrsize(s_sealedCommon)};

const ConstSkill &Row(u32 index) {
    ASSERT(index < arrsize(s_skill));
    return s_skill[index];
}

} // namespace

const ConstSkill *ConstSkillGet(u32 skillId) {
    return &Row(skillId);
}

u32 ConstSkillGetIconFile(u32 skillId) {
    const ConstSkill &skill = Row(skillId);
    // The row is tested first, so the mission client is asked only when a second icon exists;
    // while it is unregistered the answer is false and the usual icon is returned.
    if (skill.icon2 && g_missionCliSeam.Get()->isRegionAltContent()) return skill.icon2;
    return skill.icon;
}

s32 ConstSkillGetEnergyCost(u32 code) {
    u32 index = code;
    ASSERT(index < arrsize(s_energyTable));
    return s_energyTable[index];
}

u32 ConstSkillScaleValue(u32 level, u32 value0, u32 value15) {
    // Converting to float before subtracting lets a value fall with level without unsigned wrap.
    // From 10 to 40, level 12 adds 30 * 12 / 15 = 24 and gives 34; from 30 to 0, level 20 gives
    // -10, which is returned as 0.
    float delta = ((float)value15 - (float)value0) * (float)level / 15.0f;
    s32 value = (s32)value0 + MathRoundToInt(delta);
    return value < 0 ? 0 : (u32)value;
}

u32 ConstSkillGetBarConflictMask(u32 skillId, u32 slot, const u32 barSkills[SKILL_BAR_SLOTS]) {
    const ConstSkill &skill = Row(skillId);
    u32 mask = 0;
    u32 limited = 0; // skills with SKILLFLAG_LIMIT_TWO found so far in the downward scan
    // The decrement inside the test visits slots 7 down to 0 without wrapping the unsigned index.
    for (u32 i = SKILL_BAR_SLOTS; i-- > 0;) {
        // Bars are set by the server: an id beyond the table is an empty slot.
        if (barSkills[i] >= SKILLS) continue;
        const ConstSkill &bar = s_skill[barSkills[i]];
        bool conflict = false;
        if (barSkills[i] == skillId && !(skill.flags & SKILLFLAG_TWICE)) {
            conflict = true;
        } else if ((skill.flags & bar.flags & SKILLFLAG_ELITE) && i != slot) {
            conflict = true;
        } else if ((skill.flags & bar.flags & SKILLFLAG_LIMIT_TWO) && i != slot && ++limited >= 3) {
            conflict = true;
        } else if ((skill.title == TITLE_EXCLUSIVE_A && bar.title == TITLE_EXCLUSIVE_B) ||
                   (skill.title == TITLE_EXCLUSIVE_B && bar.title == TITLE_EXCLUSIVE_A)) {
            conflict = true;
        }
        // Conflicts in slots 0 and 3 give the mask 0b1001, or 9.
        if (conflict) mask |= 1u << i;
    }
    return mask;
}

bool ConstSkillIsTypeExempt(u32 type) {
    for (u32 exempt : s_skillTypeExempt)
        if (type == exempt) return true;
    return false;
}

const ConstSealedDeckPools &ConstSealedDeckGetPools() {
    return s_sealedDeckPools;
}

void ConstSealedDeckBuild(TArray<u32> *deck, u32 seed, u32 deckSize, u32 profession, bool noExtra) {
    ConstSealedDeckBuildFrom(s_sealedDeckPools, deck, seed, deckSize, profession, noExtra);
}

bool ConstSealedDeckHasSkill(u32 skillId, u32 seed, u32 profession, bool checkExtra) {
    return ConstSealedDeckHasSkillFrom(s_sealedDeckPools, skillId, seed, profession, checkExtra);
}

u32 ConstSealedDeckGetMainCount(u32 deckSize, u32 profession) {
    return ConstSealedDeckGetMainCountFrom(s_sealedDeckPools, deckSize, profession);
}

u32 ConstSealedDeckGetExtraCount(u32 deckSize, u32 profession) {
    return ConstSealedDeckGetExtraCountFrom(s_sealedDeckPools, deckSize, profession);
}

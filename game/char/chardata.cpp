/*
 * Encodes and decodes the packed appearance word and answers cost, experience and price questions
 * from small constant tables. The appearance functions share one row per slot, so what one packs
 * the other unpacks. The experience range inverts the requirement formula to find a point count,
 * then runs that count back through the same formula for its results. Nothing here keeps state.
 */
#include "game/char/chardata.h"

#include "base/core/assert.h"

#include <cmath>

namespace {

// The functions find a row by its position and never read its slot field, so rows must stay in
// slot order.
struct AppearanceSlot {
    u32 slot;
    u32 shift;
    u32 width;
};
// Slot 2 takes bits 24 to 29, for example; the eight fields fill the word without overlapping.
constexpr AppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// Entry i is the cost of going from level i to i + 1; the last marks the top level.
constexpr u32 s_attribPoints[CHAR_ATTRIB_LEVEL_MAX + 1] = {1, 2,  3,  4,  5,  6,         7,
                                                           9, 11, 13, 16, 20, 0xFFFFFFFF};

constexpr u32 s_skillPrice[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// The skill point count where the requirement turns from quadratic to linear (182600 experience).
constexpr u32 SKILL_LINEAR_FROM = 22;
// Both formulas give 182600 at 22 points, so the curve has no jump.
constexpr u32 SKILL_LINEAR_EXPERIENCE = 182600;

// A shift by 32 would be undefined, hence the separate case.
constexpr u32 SlotMask(const AppearanceSlot &row) {
    return (row.width >= 32 ? 0xFFFFFFFFu : ((1u << row.width) - 1));
}

} // namespace

u32 CharDataAppearanceEncode(u32 slot, u32 value) {
    ASSERT(slot < CHAR_APPEARANCES);
    const AppearanceSlot &row = s_appearanceSlot[slot];
    return (value & SlotMask(row)) << row.shift;
}

u32 CharDataAppearanceDecode(u32 slot, u32 packed) {
    ASSERT(slot < CHAR_APPEARANCES);
    const AppearanceSlot &row = s_appearanceSlot[slot];
    return (packed >> row.shift) & SlotMask(row);
}

u32 CharDataAttribGetPointCost(u32 level) {
    ASSERT(level <= CHAR_ATTRIB_LEVEL_MAX);
    return level ? s_attribPoints[level - 1] : 0;
}

u32 CharDataAttribGetNextPointCost(u32 level) {
    ASSERT(level <= CHAR_ATTRIB_LEVEL_MAX);
    return s_attribPoints[level];
}

u32 CharDataExperienceGetSkillRequirement(u32 n) {
    if (n < SKILL_LINEAR_FROM) return (300 * n + 1700) * n;
    return 15000 * n - 147400;
}

void CharDataExperienceGetSkillRange(u32 experience, u32 *current, u32 *next) {
    u32 n;
    if (experience >= SKILL_LINEAR_EXPERIENCE) {
        // The sum is taken in 64 bits because it could wrap in 32. For 200000 this gives 23.
        n = (u32)(((u64)experience + 147400) / 15000);
    } else {
        // The root of the quadratic, then one step either way for the floating-point error.
        double root = std::sqrt(1200.0 * experience + 2890000.0) - 1700.0;
        // For 5000 the root is about 1282, so n is 2 and the range 4600 to 7800.
        n = (u32)std::lround(root) / 600;
        if (n && experience < CharDataExperienceGetSkillRequirement(n)) {
            --n;
        } else if (experience >= CharDataExperienceGetSkillRequirement(n + 1)) {
            ++n;
        }
    }
    // Either output may be null.
    if (current) *current = CharDataExperienceGetSkillRequirement(n);
    if (next) *next = CharDataExperienceGetSkillRequirement(n + 1);
}

u32 CharDataGetSkillPrice(u32 index) {
    constexpr u32 count = sizeof(s_skillPrice) / sizeof(s_skillPrice[0]);
    return s_skillPrice[index < count ? index : count - 1];
}

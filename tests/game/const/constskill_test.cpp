// The skill table's rows, energy costs, attribute scaling and the skill-bar conflict rule.
#include "game/const/constskill.h"

#include "game/const/constmissioncli.h"
#include "tests/game/const/consttestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace constskill_test {

namespace {

constexpr u32 RULE_FLAGS = SKILLFLAG_ELITE | SKILLFLAG_TWICE | SKILLFLAG_LIMIT_TWO;

bool Plain(const ConstSkill &s) {
    return !(s.flags & RULE_FLAGS) && s.title != 5 && s.title != 6;
}

bool With(const ConstSkill &s, u32 flags) {
    return (s.flags & RULE_FLAGS) == flags && s.title != 5 && s.title != 6;
}

// Skills with exactly the given rule flags (and no exclusive title), distinct, in id order.
std::vector<u32> SkillsWith(u32 flags, u32 count) {
    std::vector<u32> ids;
    for (u32 id = SKILLS; ids.size() < count;) {
        id = ConstTestFindSkill([flags](const ConstSkill &s) { return With(s, flags); }, id);
        ids.push_back(id);
    }
    return ids;
}

struct Bar {
    u32 m_skills[SKILL_BAR_SLOTS];
    Bar() { std::fill(m_skills, m_skills + SKILL_BAR_SLOTS, SKILLS); }
    Bar &Set(u32 slot, u32 skill) {
        m_skills[slot] = skill;
        return *this;
    }
    u32 Mask(u32 skill, u32 slot) const { return ConstSkillGetBarConflictMask(skill, slot, m_skills); }
};

TEST(ConstSkill, RowsKeepTheTableRules) {
    for (u32 id = 0; id < SKILLS; ++id) {
        const ConstSkill &s = *ConstSkillGet(id);
        ASSERT_EQ(s.id, id);
        EXPECT_EQ(s.descriptionText, s.nameText + 1) << id;
        EXPECT_LT(s.energyCode, SKILL_ENERGY_CODES) << id;
        EXPECT_LT(s.profession, CHAR_PROFESSIONS) << id;
        EXPECT_LE(s.attribute, CHAR_ATTRIBS) << id;
        EXPECT_LE(s.title, TITLES) << id;
        EXPECT_LE(s.linkedSkill, SKILLS) << id;
        EXPECT_LE(s.campaign, 5u) << id;
        EXPECT_LE(s.target, 7u) << id;
        EXPECT_LE(s.comboProvided, 3u) << id;
        for (u32 effect : s.effects) EXPECT_LE(effect, EFFECTS) << id;
        EXPECT_NE(s.icon, 0u) << id;
        EXPECT_NE(s.nameText, CONST_TEXT_NONE) << id;
    }
}

// A variant row (SKILLFLAG_NO_LINK) and its base name each other: the variant's linked skill is its base, the
// base's its variant; no row links to anything else. The table holds such pairs.
TEST(ConstSkill, VariantsAndTheirBasesLinkToEachOther) {
    u32 pairs = 0;
    for (u32 id = 0; id < SKILLS; ++id) {
        const ConstSkill &s = *ConstSkillGet(id);
        if (s.flags & SKILLFLAG_NO_LINK) {
            ASSERT_LT(s.linkedSkill, SKILLS) << "variant " << id << " names no base";
            const ConstSkill &base = *ConstSkillGet(s.linkedSkill);
            EXPECT_FALSE(base.flags & SKILLFLAG_NO_LINK) << "variant " << id << " names variant " << base.id;
            EXPECT_EQ(base.linkedSkill, id) << "base " << base.id << " of variant " << id;
            ++pairs;
        } else if (s.linkedSkill < SKILLS) {
            const ConstSkill &variant = *ConstSkillGet(s.linkedSkill);
            EXPECT_TRUE(variant.flags & SKILLFLAG_NO_LINK)
                << "base " << id << " names non-variant " << variant.id;
            EXPECT_EQ(variant.linkedSkill, id) << "base " << id;
        }
    }
    EXPECT_GT(pairs, 10u);
}

TEST(ConstSkill, EnergyCostsByCode) {
    const s32 costs[SKILL_ENERGY_CODES] = {0,  1,  2,  3,  4,  5,  6,   7,   8, 9,
                                           10, 15, 25, 40, 60, 90, 135, 200, -1};
    for (u32 code = 0; code < SKILL_ENERGY_CODES; ++code)
        EXPECT_EQ(ConstSkillGetEnergyCost(code), costs[code]);
    TestExpectAssertion([] { ConstSkillGetEnergyCost(SKILL_ENERGY_CODES); },
                        "index < arrsize(s_energyTable)");
}

TEST(ConstSkill, AnIdOfTheNoSkillSentinelOrAboveIsAFatalAssertion) {
    EXPECT_EQ(ConstSkillGet(SKILLS - 1)->id, SKILLS - 1);
    TestExpectAssertion([] { ConstSkillGet(SKILLS); }, "index < arrsize(s_skill)");
}

TEST(ConstSkill, ScalingIsComputedInSinglePrecisionAndNeverBelowZero) {
    struct Case {
        u32 level, value0, value15, expected;
    } cases[] = {
        {0, 5, 20, 5},
        {15, 5, 20, 20},
        {8, 5, 20, 13},
        {1, 0, 15, 1},
        {12, 3, 17, 14},
        {5, 20, 5, 15},
        {15, 10, 0, 0},
        {20, 10, 0, 0}, // 10 - 13.33 would be negative
        {21, 0, 30, 42},
        {0, 0, 0, 0},
        // 1123477 x 14 / 15 is 1048578.53 in double precision but 1048578.5 in single precision, which rounds
        // to the even neighbour.
        {14, 0, 1123477, 1048578},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstSkillScaleValue(c.level, c.value0, c.value15), c.expected)
            << c.level << ", " << c.value0 << ", " << c.value15;
}

TEST(ConstSkill, TypesExemptFromTheExtraUseCheck) {
    for (u32 type = 0; type < 40; ++type)
        EXPECT_EQ(ConstSkillIsTypeExempt(type), type == 3 || type == 15 || type == 16 || type == 20) << type;
}

TEST(ConstSkill, TheAlternativeIconServesTheRegionsWithAlternativeContent) {
    u32 alt = ConstTestFindSkill([](const ConstSkill &s) { return s.icon2 != 0; });
    u32 plain = ConstTestFindSkill([](const ConstSkill &s) { return s.icon2 == 0; });
    EXPECT_EQ(ConstSkillGetIconFile(alt), ConstSkillGet(alt)->icon);
    static const MissionCliProcs altContent = [] {
        MissionCliProcs procs = g_missionCliSeam.Defaults();
        procs.isRegionAltContent = [] { return true; };
        return procs;
    }();
    g_missionCliSeam.Register(&altContent);
    EXPECT_EQ(ConstSkillGetIconFile(alt), ConstSkillGet(alt)->icon2);
    EXPECT_EQ(ConstSkillGetIconFile(plain), ConstSkillGet(plain)->icon);
    g_missionCliSeam.Register(nullptr);
    EXPECT_EQ(ConstSkillGetIconFile(alt), ConstSkillGet(alt)->icon);
}

TEST(ConstSkillBar, EachRuleSetsItsSlots) {
    const u32 plain = SkillsWith(0, 1)[0];
    const u32 other = SkillsWith(0, 2)[1];
    const u32 twice = SkillsWith(SKILLFLAG_TWICE, 1)[0];
    const std::vector<u32> elite = SkillsWith(SKILLFLAG_ELITE, 2);
    const std::vector<u32> limited = SkillsWith(SKILLFLAG_LIMIT_TWO, 5);
    const u32 eliteTwice = SkillsWith(SKILLFLAG_ELITE | SKILLFLAG_TWICE, 1)[0];
    const u32 eliteLimited = SkillsWith(SKILLFLAG_ELITE | SKILLFLAG_LIMIT_TWO, 1)[0];
    u32 title5 =
        ConstTestFindSkill([](const ConstSkill &s) { return s.title == 5 && !(s.flags & RULE_FLAGS); });
    u32 title6 =
        ConstTestFindSkill([](const ConstSkill &s) { return s.title == 6 && !(s.flags & RULE_FLAGS); });
    ASSERT_TRUE(Plain(*ConstSkillGet(plain)));

    // Rule 1: the same skill elsewhere, or in the target slot itself, unless it may stand twice.
    EXPECT_EQ(Bar().Set(5, plain).Mask(plain, 0), 1u << 5);
    EXPECT_EQ(Bar().Set(0, plain).Mask(plain, 0), 1u << 0);
    EXPECT_EQ(Bar().Set(5, plain).Set(2, plain).Mask(plain, 0), (1u << 5) | (1u << 2));
    EXPECT_EQ(Bar().Set(5, twice).Mask(twice, 0), 0u);
    EXPECT_EQ(Bar().Set(5, other).Mask(plain, 0), 0u);

    // Rule 2: two elite skills, except in the target slot.
    EXPECT_EQ(Bar().Set(6, elite[1]).Mask(elite[0], 1), 1u << 6);
    EXPECT_EQ(Bar().Set(1, elite[1]).Mask(elite[0], 1), 0u);
    EXPECT_EQ(Bar().Set(6, elite[1]).Mask(plain, 1), 0u);
    // Rule 1 failing only for flag 0x10 still lets rule 2 apply.
    EXPECT_EQ(Bar().Set(6, eliteTwice).Mask(eliteTwice, 1), 1u << 6);
    EXPECT_EQ(Bar().Set(1, eliteTwice).Mask(eliteTwice, 1), 0u);

    // Rule 3: the third and later limited skills found from slot 7 down, the target slot not counted.
    Bar four = Bar().Set(7, limited[1]).Set(6, limited[2]).Set(5, limited[3]).Set(4, limited[4]);
    EXPECT_EQ(four.Mask(limited[0], 0), (1u << 5) | (1u << 4));
    EXPECT_EQ(four.Mask(limited[0], 6), 1u << 4);
    EXPECT_EQ(Bar().Set(7, limited[1]).Set(6, limited[2]).Mask(limited[0], 0), 0u);
    EXPECT_EQ(four.Mask(plain, 0), 0u);
    // A slot that rule 2 took is not counted by rule 3.
    const u32 bothFlags = SKILLFLAG_ELITE | SKILLFLAG_LIMIT_TWO;
    u32 both2 = ConstTestFindSkill([](const ConstSkill &s) { return (s.flags & bothFlags) == bothFlags; },
                                   eliteLimited);
    EXPECT_EQ(Bar().Set(7, both2).Set(6, limited[1]).Set(5, limited[2]).Mask(eliteLimited, 0), 1u << 7);

    // Rule 4: titles 5 and 6 exclude each other in either order, the target slot included.
    EXPECT_EQ(Bar().Set(3, title6).Mask(title5, 0), 1u << 3);
    EXPECT_EQ(Bar().Set(3, title5).Mask(title6, 0), 1u << 3);
    EXPECT_EQ(Bar().Set(0, title5).Mask(title6, 0), 1u << 0);
    EXPECT_EQ(Bar().Set(3, title5).Mask(plain, 0), 0u);
}

TEST(ConstSkillBar, SkillsBeyondTheTableOnTheBarAreEmptySlots) {
    const u32 plain = SkillsWith(0, 1)[0];
    Bar bar = Bar().Set(1, SKILLS).Set(2, SKILLS + 1).Set(3, 0xFFFFFFFF).Set(4, plain);
    EXPECT_EQ(bar.Mask(plain, 0), 1u << 4);
}

// Random bars, as a server may send them: never an assertion, and a bit only for a slot holding a skill.
TEST(ConstSkillBar, RandomBarsNeverAssert) {
    std::mt19937 random(3433);
    for (u32 round = 0; round < 20000; ++round) {
        Bar bar;
        for (u32 &skill : bar.m_skills) {
            u32 kind = random() % 4;
            skill = kind == 0 ? (u32)random() : kind == 1 ? SKILLS + random() % 8 : random() % SKILLS;
        }
        u32 skill = random() % SKILLS;
        if (round % 5 == 0) bar.m_skills[random() % SKILL_BAR_SLOTS] = skill;
        u32 mask = bar.Mask(skill, random() % SKILL_BAR_SLOTS);
        for (u32 i = 0; i < SKILL_BAR_SLOTS; ++i) {
            if (bar.m_skills[i] >= SKILLS) {
                EXPECT_FALSE(mask & (1u << i));
            } else if (bar.m_skills[i] == skill && !(ConstSkillGet(skill)->flags & SKILLFLAG_TWICE)) {
                EXPECT_TRUE(mask & (1u << i));
            }
        }
    }
}

} // namespace

} // namespace constskill_test

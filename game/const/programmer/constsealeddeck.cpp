/*
 * Builds a deck of skills from a seed, and tells whether such a deck holds a skill by replaying
 * the same draws without building it. One seed is spread into a main and an extra seed per
 * profession, and each then drives its own run of draws over that profession's pools. Building and
 * asking share the seed and draw helpers, so the order and number of random draws must stay the
 * same for both, or their answers part. Nothing is kept between calls.
 */
#include "game/const/programmer/constsealeddeck.h"

#include "base/core/assert.h"
#include "base/rtl/random.h"

namespace {

// The order the professions take their seeds in, and the order of a deck of every profession.
constexpr u32 PROFESSION_ORDER[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
constexpr u32 SEEDS = 20;

// The draws of one pool step: one skill of poolB and of poolC, then random candidates until count skills
// were drawn. Each drawn skill goes to visit; a visit that returns true stops the draws.
template <typename Visit>
bool DrawSkills(const u32 *poolA, u32 countA, const u32 *poolB, u32 countB, const u32 *poolC, u32 countC,
                u32 seed, u32 count, Visit visit) {
    CRandom random(seed);
    TArray<u32> candidates;
    // Signed, because the guaranteed picks are made even when count is smaller: with count 0 and
    // both pools filled it ends at -2 and the loop below does not run.
    s32 remaining = (s32)count;
    const u32 *picks[2] = {poolB, poolC};
    const u32 pickCounts[2] = {countB, countC};
    for (u32 k = 0; k < 2; ++k) {
        // An empty pool consumes no random number, so the next pool gets that draw.
        if (!pickCounts[k]) continue;
        u32 r = random.Next() % pickCounts[k];
        if (visit(picks[k][r])) return true;
        --remaining;
        // The skills not picked stay in the running as candidates, ahead of those of poolA. With
        // pools A, B and C of 10, 3 and 2 skills and count 5, two picks leave 2 + 1 + 10 = 13
        // candidates for the three remaining draws.
        for (u32 i = 0; i < pickCounts[k]; ++i)
            if (i != r) candidates.Add(picks[k][i]);
    }
    candidates.AddCount(poolA, countA);
    for (; remaining > 0 && candidates.Count(); --remaining) {
        u32 k = random.Next() % candidates.Count();
        u32 skill = candidates[k];
        // Removal keeps a drawn entry from coming up again, and keeping the order matters: the
        // next index would otherwise land on a different skill for the same seed.
        candidates.DeleteOrdered(k);
        if (visit(skill)) return true;
    }
    return false;
}

void DrawSeeds(u32 seed, u32 mainSeed[CHAR_PROFESSIONS], u32 extraSeed[CHAR_PROFESSIONS]) {
    CRandom random(seed);
    u32 draws[SEEDS];
    // All the seeds are drawn up front, so a profession gets the same pair whether its part is
    // built alone or with the others.
    for (u32 &d : draws) d = random.Next();
    for (u32 k = 0; k < 10; ++k) {
        // Draws 0 to 9 are main seeds and 10 to 19 extra seeds; profession 7, first in the order,
        // takes draws 0 and 10.
        mainSeed[PROFESSION_ORDER[k]] = draws[k];
        extraSeed[PROFESSION_ORDER[k]] = draws[10 + k];
    }
}

// Gives the number ConstSealedDeckAddSkills would return for the fixed list, without needing a
// deck.
u32 FixedCount(const ConstSealedDeckProfession &prof) {
    u32 count = 0;
    for (u32 i = 0; i < prof.fixedCount; ++i) count += prof.fixed[i] != SKILLS;
    return count;
}

} // namespace

void ConstSealedDeckAddRandomSkills(TArray<u32> *deck, const u32 *poolA, u32 countA, const u32 *poolB,
                                    u32 countB, const u32 *poolC, u32 countC, u32 seed, u32 count) {
    ASSERT(deck);
    DrawSkills(poolA, countA, poolB, countB, poolC, countC, seed, count, [deck](u32 skill) {
        deck->Add(skill);
        return false;
    });
}

u32 ConstSealedDeckAddSkills(TArray<u32> *deck, const u32 *skills, u32 count) {
    ASSERT(deck);
    u32 added = 0;
    for (u32 i = 0; i < count; ++i) {
        if (skills[i] == SKILLS) continue;
        deck->Add(skills[i]);
        ++added;
    }
    return added;
}

bool ConstSealedDeckPoolHasSkill(u32 skillId, const u32 *poolA, u32 countA, const u32 *poolB, u32 countB,
                                 const u32 *poolC, u32 countC, u32 seed, u32 count) {
    // The first match ends the replay; the generator is local to it, so stopping early disturbs no
    // other draws.
    return DrawSkills(poolA, countA, poolB, countB, poolC, countC, seed, count,
                      [skillId](u32 skill) { return skill == skillId; });
}

u32 ConstSealedDeckGetMainCountFrom(const ConstSealedDeckPools &pools, u32 deckSize, u32 profession) {
    // The table's counts hold only for the standard size and a single real profession. Otherwise a
    // quarter, rounded down, is extra and the rest main: a size of 30 gives 23 and 7.
    if (deckSize == SEALED_DECK_SIZE && profession && profession < CHAR_PROFESSIONS)
        return pools.professions[profession].mainCount;
    return deckSize - deckSize / 4;
}

u32 ConstSealedDeckGetExtraCountFrom(const ConstSealedDeckPools &pools, u32 deckSize, u32 profession) {
    if (deckSize == SEALED_DECK_SIZE && profession && profession < CHAR_PROFESSIONS)
        return pools.professions[profession].extraCount;
    return deckSize / 4;
}

void ConstSealedDeckBuildFrom(const ConstSealedDeckPools &pools, TArray<u32> *deck, u32 seed, u32 deckSize,
                              u32 profession, bool noExtra) {
    ASSERT(deck);
    ASSERT(profession <= SEALED_DECK_PROFESSION_ALL);
    if (!seed) return;
    u32 mainSeed[CHAR_PROFESSIONS] = {}, extraSeed[CHAR_PROFESSIONS] = {};
    DrawSeeds(seed, mainSeed, extraSeed);
    auto build = [&](u32 p) {
        const ConstSealedDeckProfession &prof = pools.professions[p];
        // Fixed skills come out of the main count, so they are added first and the random draws
        // fill what is left. If they already reach that count, the difference is held at 0 rather
        // than wrapping around.
        u32 fixed = ConstSealedDeckAddSkills(deck, prof.fixed, prof.fixedCount);
        u32 main = ConstSealedDeckGetMainCountFrom(pools, deckSize, p);
        ConstSealedDeckAddRandomSkills(deck, prof.main.skills, prof.main.count, prof.pick[0].skills,
                                       prof.pick[0].count, prof.pick[1].skills, prof.pick[1].count,
                                       mainSeed[p], main > fixed ? main - fixed : 0);
        // The extra part has its own seed, so leaving it out does not change the main part.
        if (!noExtra)
            ConstSealedDeckAddRandomSkills(deck, prof.extra.skills, prof.extra.count, nullptr, 0, nullptr, 0,
                                           extraSeed[p],
                                           ConstSealedDeckGetExtraCountFrom(pools, deckSize, p));
    };
    if (profession == SEALED_DECK_PROFESSION_ALL) {
        for (u32 p : PROFESSION_ORDER) build(p);
    } else if (profession != CHAR_PROFESSION_NONE) {
        build(profession);
    }
    if (profession == SEALED_DECK_PROFESSION_ALL || profession == CHAR_PROFESSION_NONE)
        ConstSealedDeckAddSkills(deck, pools.common, pools.commonCount);
}

bool ConstSealedDeckHasSkillFrom(const ConstSealedDeckPools &pools, u32 skillId, u32 seed, u32 profession,
                                 bool checkExtra) {
    if (!seed) return true;
    // Without a profession the deck is the common skills alone, so no draws need replaying.
    if (profession == CHAR_PROFESSION_NONE) {
        for (u32 i = 0; i < pools.commonCount; ++i)
            if (pools.common[i] == skillId) return true;
        return false;
    }
    // Unlike the build, this takes one profession at a time; SEALED_DECK_PROFESSION_ALL is not
    // accepted.
    ASSERT(profession < CHAR_PROFESSIONS);
    u32 mainSeed[CHAR_PROFESSIONS] = {}, extraSeed[CHAR_PROFESSIONS] = {};
    DrawSeeds(seed, mainSeed, extraSeed);
    const ConstSealedDeckProfession &prof = pools.professions[profession];
    // The second test keeps an empty slot from counting as a held skill.
    for (u32 i = 0; i < prof.fixedCount; ++i)
        if (prof.fixed[i] == skillId && skillId != SKILLS) return true;
    // The count must equal the one the build passes for a standard deck; a different one would
    // replay too few or too many draws.
    u32 fixed = FixedCount(prof);
    u32 main = prof.mainCount > fixed ? prof.mainCount - fixed : 0;
    if (ConstSealedDeckPoolHasSkill(skillId, prof.main.skills, prof.main.count, prof.pick[0].skills,
                                    prof.pick[0].count, prof.pick[1].skills, prof.pick[1].count,
                                    mainSeed[profession], main))
        return true;
    return checkExtra && ConstSealedDeckPoolHasSkill(skillId, prof.extra.skills, prof.extra.count, nullptr, 0,
                                                     nullptr, 0, extraSeed[profession], prof.extraCount);
}

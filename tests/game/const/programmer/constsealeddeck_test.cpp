// Sealed decks: the draw steps, the decks of each profession and the check that builds no deck.
#include "game/const/programmer/constsealeddeck.h"

#include "base/rtl/random.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace constsealeddeck_test {

namespace {

// Checks that sealed decks are a repeatable function of seed, size and profession. Small made-up
// pools first pin down the order of the random draws, then the real pools are checked for size and
// overlap, and whole decks are taken apart into fixed skills, guaranteed picks, further main
// skills and extra skills. The functions that only answer whether a skill is in a deck are
// compared with decks actually built, so both ways must make the same draws in the same order.
constexpr u32 PROFESSION_ORDER[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};

std::vector<u32> Vec(const TArray<u32> &deck) {
    return std::vector<u32>(deck.Ptr(), deck.Ptr() + deck.Count());
}

std::vector<u32> Deck(u32 seed, u32 profession, u32 size = SEALED_DECK_SIZE, bool noExtra = false) {
    TArray<u32> deck;
    ConstSealedDeckBuild(&deck, seed, size, profession, noExtra);
    return Vec(deck);
}

// An empty pool simply gives false, which lets callers ask about pick pools that a profession
// doesn't have.
bool In(const ConstSealedDeckPool &pool, u32 skill) {
    return std::find(pool.skills, pool.skills + pool.count, skill) != pool.skills + pool.count;
}

const ConstSealedDeckProfession &Prof(u32 profession) {
    return ConstSealedDeckGetPools().professions[profession];
}

// The hundreds show which pool a drawn skill came from. The pools hold 10, 3 and 2 skills, 15
// together.
const u32 POOL_A[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
const u32 POOL_B[] = {200, 201, 202};
const u32 POOL_C[] = {300, 301};

// With picks false, both pick pools are passed as null with count 0, so the draws come from POOL_A
// alone.
std::vector<u32> Draw(u32 seed, u32 count, bool picks = true) {
    TArray<u32> deck;
    ConstSealedDeckAddRandomSkills(&deck, POOL_A, arrsize(POOL_A), picks ? POOL_B : nullptr, picks ? 3 : 0,
                                   picks ? POOL_C : nullptr, picks ? 2 : 0, seed, count);
    return Vec(deck);
}

TEST(ConstSealedDeck, DrawsOneGuaranteedPickOfEachPoolThenFromTheCandidates) {
    // The draws of the seeded generator, replayed by hand for the first three skills.
    CRandom random(5);
    // The order of these two draws matters, since each call to Next advances the generator: first
    // the pick from POOL_B, then the one from POOL_C.
    u32 b = random.Next() % 3, c = random.Next() % 2;
    std::vector<u32> candidates;
    for (u32 i = 0; i < 3; ++i)
        if (i != b) candidates.push_back(POOL_B[i]);
    for (u32 i = 0; i < 2; ++i)
        if (i != c) candidates.push_back(POOL_C[i]);
    // The candidates are the leftovers of POOL_B, then of POOL_C, then POOL_A: 2 + 1 + 10 = 13.
    // The draw is an index into this list, so another order would select another skill from the
    // same random number.
    candidates.insert(candidates.end(), POOL_A, POOL_A + arrsize(POOL_A));
    u32 third = candidates[random.Next() % candidates.size()];

    std::vector<u32> deck = Draw(5, 6);
    ASSERT_EQ(deck.size(), 6u);
    EXPECT_EQ(deck[0], POOL_B[b]);
    EXPECT_EQ(deck[1], POOL_C[c]);
    EXPECT_EQ(deck[2], third);
    // A set as large as the deck means no skill was drawn twice.
    EXPECT_EQ(std::set<u32>(deck.begin(), deck.end()).size(), deck.size());
}

TEST(ConstSealedDeck, CountsBoundTheDraws) {
    // More than the candidates: every skill once.
    std::vector<u32> all = Draw(9, 100);
    EXPECT_EQ(all.size(), 15u);
    EXPECT_EQ(std::set<u32>(all.begin(), all.end()).size(), 15u);
    // The guaranteed picks are appended even when the count is used up by them or was 0.
    EXPECT_EQ(Draw(9, 0).size(), 2u);
    EXPECT_EQ(Draw(9, 1).size(), 2u);
    EXPECT_EQ(Draw(9, 2).size(), 2u);
    // Without pick pools nothing is guaranteed, so a count of 0 really gives an empty deck.
    EXPECT_EQ(Draw(9, 0, false).size(), 0u);
    EXPECT_EQ(Draw(9, 4, false).size(), 4u);
}

TEST(ConstSealedDeck, PoolHasSkillAgreesWithTheDraws) {
    for (u32 seed : {1u, 77u, 4000000000u}) {
        for (u32 count : {0u, 3u, 8u, 20u}) {
            std::vector<u32> deck = Draw(seed, count);
            // The range takes in all three pools and the numbers between them, so false positives
            // are caught as well as missed skills.
            for (u32 skill = 99; skill < 310; ++skill) {
                bool drawn = std::find(deck.begin(), deck.end(), skill) != deck.end();
                EXPECT_EQ(ConstSealedDeckPoolHasSkill(skill, POOL_A, arrsize(POOL_A), POOL_B, 3, POOL_C, 2,
                                                      seed, count),
                          drawn)
                    << seed << " " << count << " " << skill;
            }
        }
    }
}

TEST(ConstSealedDeck, AddSkillsSkipsTheNoSkillSentinel) {
    // SKILLS is one past the highest skill id and marks an unused slot. The returned 2 counts the
    // skills appended, not the slots read.
    const u32 fixed[] = {SKILLS, 446, SKILLS, 3068};
    TArray<u32> deck;
    EXPECT_EQ(ConstSealedDeckAddSkills(&deck, fixed, arrsize(fixed)), 2u);
    EXPECT_EQ(Vec(deck), (std::vector<u32>{446, 3068}));
}

TEST(ConstSealedDeck, CountsOfTheDeckOf20AndOfOtherSizes) {
    // Index 0 is a filler because professions start at 1. Main and extra don't have to add up to
    // 20: profession 1 has 17 + 3 = 20, but profession 4 has 20 + 5 = 25.
    const u32 main[11] = {0, 17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    const u32 extra[11] = {0, 3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
    for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) {
        EXPECT_EQ(ConstSealedDeckGetMainCount(20, p), main[p]) << p;
        EXPECT_EQ(ConstSealedDeckGetExtraCount(20, p), extra[p]) << p;
        // 19 and 21 show that only exactly 20 uses the counts above. Other sizes round the quarter
        // down: 7 gives 1 extra and 6 main.
        for (u32 n : {0u, 1u, 4u, 7u, 19u, 21u, 24u, 40u}) {
            EXPECT_EQ(ConstSealedDeckGetExtraCount(n, p), n / 4) << p << " " << n;
            EXPECT_EQ(ConstSealedDeckGetMainCount(n, p), n - n / 4) << p << " " << n;
        }
    }
}

TEST(ConstSealedDeck, PoolsHaveTheirSizes) {
    const u32 sizes[11][4] = {{},
                              {102, 0, 0, 36},
                              {102, 0, 0, 35},
                              {104, 0, 0, 35},
                              {100, 5, 0, 34},
                              {101, 0, 0, 32},
                              {107, 0, 0, 35},
                              {69, 9, 5, 24},
                              {65, 19, 0, 25},
                              {68, 0, 0, 15},
                              {67, 0, 0, 15}};
    // Declared outside the loop, so a skill may be in just one pool across all professions, not
    // merely within its own.
    std::set<u32> seen;
    for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) {
        const ConstSealedDeckProfession &prof = Prof(p);
        EXPECT_EQ(prof.main.count, sizes[p][0]) << p;
        EXPECT_EQ(prof.pick[0].count, sizes[p][1]) << p;
        EXPECT_EQ(prof.pick[1].count, sizes[p][2]) << p;
        EXPECT_EQ(prof.extra.count, sizes[p][3]) << p;
        for (const ConstSealedDeckPool *pool : {&prof.main, &prof.pick[0], &prof.pick[1], &prof.extra})
            for (u32 i = 0; i < pool->count; ++i) {
                EXPECT_LT(pool->skills[i], SKILLS);
                EXPECT_TRUE(seen.insert(pool->skills[i]).second)
                    << "skill " << pool->skills[i] << " in two pools";
            }
    }
    EXPECT_EQ(Prof(2).fixedCount, 2u);
    EXPECT_EQ(Prof(2).fixed[0], 446u);
    EXPECT_EQ(Prof(2).fixed[1], 3068u);
}

TEST(ConstSealedDeck, EachProfessionsDeckOfOneSeed) {
    for (u32 seed : {1u, 1234u, 99999u}) {
        for (u32 p = 1; p < CHAR_PROFESSIONS; ++p) {
            const ConstSealedDeckProfession &prof = Prof(p);
            std::vector<u32> deck = Deck(seed, p);
            EXPECT_EQ(deck, Deck(seed, p)) << "one seed, one deck";
            std::vector<u32> fixed;
            for (u32 i = 0; i < prof.fixedCount; ++i)
                if (prof.fixed[i] != SKILLS) fixed.push_back(prof.fixed[i]);
            // ASSERT, because the code below indexes the deck and builds ranges from these counts.
            ASSERT_EQ(deck.size(), prof.mainCount + prof.extraCount) << p;
            EXPECT_EQ(std::set<u32>(deck.begin(), deck.end()).size(), deck.size()) << p;
            EXPECT_EQ(std::vector<u32>(deck.begin(), deck.begin() + fixed.size()), fixed) << p;
            // Main part: one skill of each guaranteed-pick pool first, then the main pool and the rest.
            u32 at = (u32)fixed.size();
            for (const ConstSealedDeckPool &pick : prof.pick) {
                // An empty pick pool takes no place in the deck. Profession 7 has pick pools of 9
                // and 5 skills and so two guaranteed picks, while profession 3 has none.
                if (!pick.count) continue;
                EXPECT_TRUE(In(pick, deck[at++])) << p;
            }
            // The rest of the main part can still come from a pick pool, because the skills not
            // picked there stay among the candidates.
            for (; at < prof.mainCount; ++at)
                EXPECT_TRUE(In(prof.main, deck[at]) || In(prof.pick[0], deck[at]) ||
                            In(prof.pick[1], deck[at]));
            for (; at < deck.size(); ++at) EXPECT_TRUE(In(prof.extra, deck[at])) << p;
            // Without the extra part, the main part alone.
            std::vector<u32> mainOnly = Deck(seed, p, SEALED_DECK_SIZE, true);
            // Leaving out the extra part must not disturb the main draws, so the result is exactly
            // the start of the full deck.
            EXPECT_EQ(mainOnly, std::vector<u32>(deck.begin(), deck.begin() + prof.mainCount));
        }
    }
    // Professions 3 and 8 have no fixed skill: their decks start with drawn skills.
    EXPECT_TRUE(In(Prof(3).main, Deck(1234, 3)[0]));
    EXPECT_TRUE(In(Prof(8).pick[0], Deck(1234, 8)[0]));
    // Neighbouring seeds must lead to different decks.
    EXPECT_NE(Deck(1234, 7), Deck(1235, 7));
}

TEST(ConstSealedDeck, OtherSizesUseAQuarterForTheExtraPart) {
    std::vector<u32> deck = Deck(31, 6, 24);
    EXPECT_EQ(deck.size(), 24u);
    const ConstSealedDeckProfession &prof = Prof(6);
    // 24 / 4 = 6 extra skills, so the main part fills places 0 to 17 and the extra part 18 to 23.
    for (u32 i = 18; i < 24; ++i) EXPECT_TRUE(In(prof.extra, deck[i]));
}

TEST(ConstSealedDeck, EveryProfessionInItsOrderThenTheCommonSkills) {
    std::vector<u32> expected;
    for (u32 p : PROFESSION_ORDER) {
        // Each part equals the deck built for that profession alone, so the draws start again from
        // the same seed and don't carry over from the profession before.
        std::vector<u32> part = Deck(4242, p);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    expected.push_back(0);
    expected.push_back(2);
    EXPECT_EQ(Deck(4242, SEALED_DECK_PROFESSION_ALL), expected);
    EXPECT_EQ(Deck(4242, CHAR_PROFESSION_NONE), (std::vector<u32>{0, 2}));
    // Seed 0 builds nothing, not even the common skills 0 and 2. This differs from
    // ConstSealedDeckHasSkill, which accepts skill 17 for the same seed in the next test.
    EXPECT_TRUE(Deck(0, SEALED_DECK_PROFESSION_ALL).empty());
    EXPECT_TRUE(Deck(0, 4).empty());
}

TEST(ConstSealedDeck, HasSkillAnswersAsTheDeckWithoutBuildingIt) {
    for (u32 seed : {7u, 1234u}) {
        for (u32 p : {1u, 3u, 7u, 8u}) {
            std::vector<u32> deck = Deck(seed, p);
            std::set<u32> full(deck.begin(), deck.end());
            // The main part is the first mainCount skills; this set is what the check has to match
            // when the extra part is left out.
            std::set<u32> main(deck.begin(), deck.begin() + Prof(p).mainCount);
            // Runs up to and including SKILLS, so the marker for an unused slot is also shown to
            // be in no deck.
            for (u32 skill = 0; skill <= SKILLS; ++skill) {
                // Here true means the extra part counts, the opposite sense of the noExtra flag
                // used when building a deck.
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, true), full.count(skill) == 1)
                    << seed << " " << p << " " << skill;
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, false), main.count(skill) == 1)
                    << seed << " " << p << " " << skill;
            }
        }
    }
    // A null seed holds every skill; profession 0 only the common skills.
    EXPECT_TRUE(ConstSealedDeckHasSkill(17, 0, 4, false));
    for (u32 skill = 0; skill < 10; ++skill)
        EXPECT_EQ(ConstSealedDeckHasSkill(skill, 99, 0, true), skill == 0 || skill == 2) << skill;
}

TEST(ConstSealedDeck, MapsThatPlayWithSealedDecksOrAllowEverySkill) {
    // The two groups of maps don't overlap: 796 and 823 to 836 play with sealed decks, 721 to 725
    // allow every skill. Maps below 700 aren't checked.
    for (u32 map = 700; map < MISSIONS; ++map) {
        EXPECT_EQ(ConstMissionUsesSealedDeck(map), map == 796 || (map >= 823 && map <= 836)) << map;
        EXPECT_EQ(ConstMissionAllowsAllSkills(map), map >= 721 && map <= 725) << map;
    }
    // The first id past the end answers false instead of asserting.
    EXPECT_FALSE(ConstMissionUsesSealedDeck(MISSIONS));
}

} // namespace

} // namespace constsealeddeck_test

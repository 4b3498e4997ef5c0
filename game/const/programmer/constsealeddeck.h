// Sealed decks: a deterministic random set of skills drawn from per-profession pools.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "game/const/constdefs.h"

constexpr u32 SEALED_DECK_SIZE = 20;
constexpr u32 SEALED_DECK_PROFESSION_ALL = 11; // every profession's part, then the common skills

struct ConstSealedDeckPool {
    const u32 *skills;
    u32 count;
};

struct ConstSealedDeckProfession {
    const u32 *fixed; // SKILLS entries stand for none
    u32 fixedCount;
    ConstSealedDeckPool main;
    ConstSealedDeckPool pick[2]; // guaranteed picks: one skill of each non-empty pool
    ConstSealedDeckPool extra;
    u32 mainCount;  // in a deck of SEALED_DECK_SIZE
    u32 extraCount; // in a deck of SEALED_DECK_SIZE
};

// The pools of professions 0 to CHAR_PROFESSIONS - 1 and the common skills every full deck ends with.
struct ConstSealedDeckPools {
    const ConstSealedDeckProfession *professions;
    const u32 *common;
    u32 commonCount;
};

// Appends the deck built from seed for the profession (SEALED_DECK_PROFESSION_ALL for all); a 0 seed
// builds nothing.
void ConstSealedDeckBuild(TArray<u32> *deck, u32 seed, u32 deckSize, u32 profession, bool noExtra);
// Whether the deck of SEALED_DECK_SIZE built from seed holds the skill; a 0 seed answers true.
bool ConstSealedDeckHasSkill(u32 skillId, u32 seed, u32 profession, bool checkExtra);
u32 ConstSealedDeckGetMainCount(u32 deckSize, u32 profession);
u32 ConstSealedDeckGetExtraCount(u32 deckSize, u32 profession);

// The steps of the two procedures above. AddRandomSkills appends one skill of poolB and of poolC (when
// their counts are not 0) and then random candidates until count skills were appended.
void ConstSealedDeckAddRandomSkills(TArray<u32> *deck, const u32 *poolA, u32 countA, const u32 *poolB,
                                    u32 countB, const u32 *poolC, u32 countC, u32 seed, u32 count);
// Appends each listed skill that is not SKILLS; returns how many it appended.
u32 ConstSealedDeckAddSkills(TArray<u32> *deck, const u32 *skills, u32 count);
// Whether AddRandomSkills with the same arguments would append the skill.
bool ConstSealedDeckPoolHasSkill(u32 skillId, const u32 *poolA, u32 countA, const u32 *poolB, u32 countB,
                                 const u32 *poolC, u32 countC, u32 seed, u32 count);

// The same procedures over a pool table of the caller's (the program's own is ConstSealedDeckGetPools).
void ConstSealedDeckBuildFrom(const ConstSealedDeckPools &pools, TArray<u32> *deck, u32 seed, u32 deckSize,
                              u32 profession, bool noExtra);
bool ConstSealedDeckHasSkillFrom(const ConstSealedDeckPools &pools, u32 skillId, u32 seed, u32 profession,
                                 bool checkExtra);
u32 ConstSealedDeckGetMainCountFrom(const ConstSealedDeckPools &pools, u32 deckSize, u32 profession);
u32 ConstSealedDeckGetExtraCountFrom(const ConstSealedDeckPools &pools, u32 deckSize, u32 profession);
const ConstSealedDeckPools &ConstSealedDeckGetPools();

// Heroes and pets of the character client: the hero pool (every hero the account may take along), the
// activations (heroes in the world as agents, with AI mode, commanded point and target) and the pets.
// A message naming a hero, agent or pet the client does not hold is logged (severity 2) and changes
// nothing.
#pragma once

#include "base/core/types.h"

struct CharHeroActivation;
struct CharHeroData;
struct CharPetData;
struct CharPos;

constexpr u32 CHAR_AI_MODES = 3;

// Queries.
const CharHeroActivation *CharCliHeroGetByAgent(u32 agent); // null when the agent is no activated hero
const CharHeroData *CharCliHeroDataGet(u32 hero);           // null when not in the pool
bool CharCliHeroIsDisabled(u32 hero);
const CharHeroActivation *CharCliHeroEnum(u32 *cursor); // null at the end
const CharHeroData *CharCliHeroDataEnum(u32 *cursor);   // null at the end
u32 CharCliHeroGetActiveCount();
// How many heroes may be active at once: the server names no limit, so the party panels' seven.
u32 CharCliHeroGetMaxActive();
u32 CharCliHeroDataGetCount();
bool CharCliPetGet(u32 agent, CharPetData *out);             // a copy (the name not owned); false when absent
u32 CharCliPetEnum(u32 *cursor, CharPetData *out = nullptr); // the pet's agent, 0 at the end

// What the server drives.
void HeroDataAdd(u32 hero, u32 level, u32 primary, u32 secondary, u32 valueA, u32 appearance, u32 valueB,
                 bool disabled, bool customLook, const u32 *lookItems, const u32 *lookColors,
                 const wchar *name);
void HeroActivate(u32 hero, u32 agent, u32 inventoryId, u32 aiMode);
void HeroDeactivate(u32 agent);
void HeroRemoveAgent(u32 agent);
void HeroDisable(u32 hero);
void HeroEnable(u32 hero);
void HeroSetAppearance(u32 hero, u32 value);
void HeroSetPlayerLook(u32 hero, bool on);
void HeroSetLevel(u32 agent, u32 level);
void HeroSetAiMode(u32 agent, u32 mode);
void HeroSetTarget(u32 agent, u32 target);
void CommandMoveToPoint(u32 agent, const CharPos &point);
void PetAdd(u32 agent, u32 owner, const wchar *name, u32 valueA, u32 valueB, u32 aiMode);
void PetRemove(u32 agent);
void PetRemoveIfPresent(u32 agent);
void PetRename(u32 agent, const wchar *name);
void PetSetAiMode(u32 agent, u32 mode);
void PetSetTarget(u32 agent, u32 target);

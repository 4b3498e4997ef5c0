// What the deck builder's files share: small helpers over the game view's seams.
#pragma once

#include "base/core/types.h"

struct CharHeroData;

// A value passed in a message's data word.
void *DeckValue(u32 value);
// The current map's kind (MISSION_MAP_*) and whether it is a deck map (the skill bars are the decks).
u32 DeckMapKind();
bool DeckIsDeckMap();
bool DeckIsHero(u32 agentId);
// The account's hero record of an activated hero's agent, or null.
const CharHeroData *DeckHeroData(u32 agentId);

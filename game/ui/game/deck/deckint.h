// What the deck builder's files share: small helpers over the game view's seams.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/seam/charseam.h"

struct CharHeroData;

// The record a frame procedure keeps in its parameter.
template <typename T> T *DeckRecord(const FrameMsgHdr &hdr) {
    T *record = (T *)*hdr.param;
    ASSERTMSG(record, "ptr");
    return record;
}
// The character client's table.
inline const GameCharCliProcs &DeckChar() {
    return *g_gameCharCliSeam.Get();
}
// A value passed in a message's data word.
void *DeckValue(u32 value);
// The current map's kind (MISSION_MAP_*) and whether it is a deck map (the skill bars are the decks).
u32 DeckMapKind();
bool DeckIsDeckMap();
bool DeckIsHero(u32 agentId);
// The account's hero record of an activated hero's agent, or null.
const CharHeroData *DeckHeroData(u32 agentId);

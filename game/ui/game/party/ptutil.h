// What the party panels share: their clients, the current map's row, party sizes, the map rules of the
// formation, hero keys, the party-size message set, the party title and the entries' status-bar styles.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/uiseam.h"

inline const UiPartyCliProcs &PtParty() {
    return *g_uiPartyCliSeam.Get();
}
inline const GameCharCliProcs &PtChar() {
    return *g_gameCharCliSeam.Get();
}
inline const MissionCliProcs &PtMission() {
    return *g_missionCliSeam.Get();
}
inline const UiAvProcs &PtAv() {
    return *g_uiAvSeam.Get();
}
inline const GmViewPanelProcs &PtView() {
    return *g_gmViewPanelSeam.Get();
}

// Map flags the party panels read.
constexpr u32 PT_MAP_FLAG_WARN_SMALL = 0x100;
constexpr u32 PT_MAP_FLAG_ENTER_CAPTION = 0x40000;
constexpr u32 PT_MAP_FLAG_NO_FORMATION = 0x80000;
constexpr u32 PT_MAP_FLAG_TOURNAMENT = 0x100000;
constexpr u32 PT_MAP_FLAG_NO_ENTER = 0x1000000;
constexpr u32 PT_MAP_FLAG_NO_HEROES = 0x4000000;
// HEROES: the hero id that stands for every hero.
constexpr u32 PT_HEROES = 38;
constexpr u32 PT_HERO_SLOTS = 7;

// The current map: kind (MISSION_MAP_*), type and flags, and its row's party sizes and name text (all 0
// without a row).
struct PtMap {
    u32 kind, type, flags;
    u32 partyMin, partyMax, playerMax, nameText;
};
PtMap PtMapGet();

u32 PtPartySize(u32 partyId);
u32 PtPartySizeWithoutHenchmen(u32 partyId);
bool PtFormationAllowed(const PtMap &map);
bool PtHasEnterButton(const PtMap &map);
bool PtIsReadyToggleMap(const PtMap &map);
// The player id of a party's leader; 0 (logged) when the party has no player.
u32 PtLeaderPlayerId(u32 partyId);
// A hero entry's key; false (logged) when either part is 0xFFFF or more.
bool PtHeroKey(u32 playerId, u32 heroAgentId, u32 *key);
inline u32 PtHeroKeyPlayer(u32 key) {
    return key >> 16;
}
inline u32 PtHeroKeyAgent(u32 key) {
    return key & 0xFFFF;
}
// The party-size message set: subscribing all of it, and whether a message belongs to it.
void PtSubscribePartySize(u32 frameId);
bool PtIsPartySizeMessage(u32 msgId);
// The party a party message concerns (its first word; 0 without data).
inline u32 PtMessageParty(const void *data) {
    return data ? *(const u32 *)data : 0;
}
// A party window's size: at least 200 wide and minHeight high, else what it measures at its width (nothing
// before it has a width).
void PtWindowFit(u32 frame, float minHeight);
// The title text of a party of the current game, or null.
const TextCoded *PtPartyTitle(u32 partyId);
// The status bar's styles of an entry with the given styles.
u32 PtStatusStyles(u32 entryStyles);
// Creation parameters and out-pointers of the frame messages.
inline void *PtValue(unsigned_ptr value) {
    return (void *)value;
}
inline unsigned_ptr PtCreateParam(void *data) {
    return data ? (unsigned_ptr) * (void **)data : 0;
}

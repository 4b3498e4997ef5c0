// The hero commander slots: each of the player's heroes keeps one of seven fixed commander slots (and so the
// place of its commander window) while other heroes join or leave, and knows its place among the player's
// heroes in the own party (its roster index), by which the commanders are numbered. The slots and records
// live in the game UI context; the game view refreshes them when the party's heroes change.
#pragma once

#include "base/core/types.h"
#include "game/ui/game/gmviewseam.h"

constexpr u32 GM_HERO_COMMANDER_SLOTS = 7;
constexpr u32 GM_HERO_COMMANDER_NO_ROSTER = (u32)-1;
// The commander window of a hero is shown (window preferences 51-53 for slots 0-2, 94-97 for 3-6).
constexpr u32 GM_HERO_COMMANDER_WINDOW_PREF_LOW = 51, GM_HERO_COMMANDER_WINDOW_PREF_HIGH = 91;

// The hero's record, made with the lowest free slot when missing; null (logged) for a hero that is not
// among the player's heroes or when every slot is taken.
GmHeroCommanderRecord *GmHeroCommanderAdd(u32 heroId);
// The record of the next occupied slot at or after *enumIndex (advanced past it), null after slot 6.
GmHeroCommanderRecord *GmHeroCommanderEnum(u32 *enumIndex);
GmHeroCommanderRecord *GmHeroCommanderFind(u32 heroId);
// The record of the hero in a slot; null for a free slot or one above 6.
GmHeroCommanderRecord *GmHeroCommanderGetSlot(u32 slot);
// Rebuilds the records from the own party's heroes of the player.
void GmHeroCommanderRefresh();
// Frees the hero's slot; the heroes after it in the roster move up one.
void GmHeroCommanderRemove(u32 heroId);

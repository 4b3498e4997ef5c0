// What the party search window and its pages share: the listings' fields copied out with their
// terminators, the categories' order, names and collapsed-state preferences, the language filter, the map
// rule for listing parties, and the account's heroes.
#pragma once

#include "base/core/types.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/game/party/ptutil.h"

struct CharHeroData;

// Game UI messages are numbered from here up.
constexpr u32 PT_UI_MSG_FIRST = 0x10000000;

// The categories in the order the window lists them.
constexpr u32 PT_SEARCH_CATEGORY_ORDER[PT_SEARCH_CATEGORIES] = {1, 2, 0, 4, 3};
// A category's name text.
u32 PtSearchCategoryText(u32 category);
// A category's collapsed-state flag preference.
u32 PtSearchCategoryPref(u32 category);

// A listing's description and leader name with their terminators.
void PtSearchCopyDescription(const PartySearchEntry &entry, wchar (&text)[PT_SEARCH_DESCRIPTION_CHARS + 1]);
void PtSearchCopyName(const PartySearchEntry &entry, wchar (&name)[PARTY_SEARCH_NAME_CHARS + 1]);
// Whether the language filter hides a listing: in the territory of many languages, with no request either
// way and the "every language" preference clear, a listing of another language than the district's.
bool PtSearchIsFiltered(const PartySearchEntry &entry);
// Whether the current map lets parties form (map type 4, a party of one and a game of one player do not).
bool PtSearchMapAllowsParties(const PtMap &map);
// The account's hero record (null when the pool lacks it) and whether the hero is in the party.
const CharHeroData *PtSearchHeroData(u32 hero);
bool PtSearchHeroInParty(u32 hero);
// A hero's row text: its professions and level, and its custom name or else its name from the hero table.
const TextCoded *PtHeroText(const CharHeroData &data);

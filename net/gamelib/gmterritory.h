// Territories and the rules that relate them to one another and to district languages. Territories are
// 0 to 6: 0 to 4 form one group, 5 and 6 are groups of their own.
#pragma once

#include "base/core/types.h"

constexpr i32 GM_TERRITORY_INTERNATIONAL = -2; // the international districts, as a compared territory
constexpr i32 GM_TERRITORY_CURRENT = -3;       // the current territory, where one is passed in
constexpr i32 GM_TERRITORIES = 7;

// Whether a player of territory a may meet territory b (b may be GM_TERRITORY_INTERNATIONAL).
bool GmTerritoriesMatch(i32 a, i32 b);
// The language when the territory offers it, else 0.
i32 GmTerritoryValidateLanguage(i32 territory, i32 language);
// The district languages of a territory.
const i32 *GmTerritoryGetLanguages(i32 territory, u32 *count);

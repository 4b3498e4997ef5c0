// The skill list's preferences: the stored values of its rarity filter, sort method and view mode.
#pragma once

#include "base/core/types.h"
#include "game/pref/prconst.h"

// The mapping table {internal, stored} of preference 16, 17 or 18 and its pair count; none for others.
void UiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count);

// What the interface core asks of the game view: the mapping tables of mapped value preferences.
#pragma once

#include "base/core/types.h"
#include "game/pref/prconst.h"

// Clears both outputs; preference 0 gets the automated-tournament view's table, others the skill list's.
void GmApiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count);

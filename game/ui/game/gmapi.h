// What the interface core asks of the game view: the mapping tables of mapped value preferences, and the
// registration of the game view's seam.
#pragma once

#include "base/core/types.h"
#include "game/pref/prconst.h"

// Clears both outputs; preference 0 gets the automated-tournament view's table, others the skill list's.
void GmApiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count);

// Registers the game view's table of the interface core (g_uiGameViewSeam, game/ui/uiseam.h): the game view's
// frame, the game UI context, the camera's settings, the skill images' icon cache and the skill tooltip.
void GmViewRegister();

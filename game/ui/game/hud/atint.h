// What the agent-text kinds share inside the module: their parts of the start and stop, the background
// materials and the floating list's lookup.
#pragma once

#include "game/ui/game/hud/atbase.h"

void AtFloatInitialize();
void AtFloatShutdown();
void AtPartyInitialize();
void AtPartyShutdown();
HGrMaterial AtBackgroundMaterial(bool dark);
AtBase *AtFloatFind(u32 frameId);

// The fuzz targets' stand-in account: characters and extra slots.
#pragma once

#include "game/net/cli/gcevent.h"

void FuzzCharactersReset(u32 extraSlots);
void FuzzCharacterAdd(const GcCharacterInfo &record);

// The score entries of the instance: team scores and timers that the score boxes show, by index. The entry
// records and accessors are the mission client's (game/mission/cli/mscliapi.h); this module handles the
// score messages.
#pragma once

#include "base/core/types.h"

// Registers the handler of a new entry (the score module's own hook table); the mission client's table
// takes the handlers below.
void MissionScoreRegister();
u32 MissionScoreOnRemove(const void *record, void *userParam);
u32 MissionScoreOnRun(const void *record, void *userParam);
u32 MissionScoreOnStop(const void *record, void *userParam);

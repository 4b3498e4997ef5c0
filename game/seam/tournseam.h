// The world's clients' and the battle guide's calls into the mission client's tournaments: whether a
// tournament is known and the type of the player's entry in it, and the notice that the party's state
// changed. The mission client registers this one table from its registration call (MissionCliRegister);
// each member says what its default answers before that. Tests register recording tables and put the
// defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct ClientTournamentProcs {
    bool (*missionCliTournamentGet)(u32 tournamentId);         // Default: no such tournament (false).
    u32 (*missionCliTournamentGetEntryType)(u32 tournamentId); // Default: entry type 0.
    void (*missionCliTournamentUpdateNotice)();                 // Default: nothing.
};
extern TSeam<ClientTournamentProcs> g_clientTournamentSeam;

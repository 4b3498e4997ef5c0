// The world's clients' calls into the mission client's tournaments, which are not built yet: whether a
// tournament is known and the kind of its entry, and the notice that the party's state changed. Each member says what its default answers while there are
// no tournaments. The tournaments register this one table from their own registration call. Tests register
// recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct ClientTournamentProcs {
    bool (*missionCliTournamentGet)(u32 tournamentId);         // Default: no such tournament (false).
    u32 (*missionCliTournamentGetEntryType)(u32 tournamentId); // Default: entry type 0.
    void (*missionCliTournamentUpdateNotice)();                 // Default: nothing.
};
extern TSeam<ClientTournamentProcs> g_clientTournamentSeam;

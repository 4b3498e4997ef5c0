/*
 * Fills the tournament seam with defaults that do nothing or answer false or 0 until a table is
 * registered.
 */
#include "game/seam/tournseam.h"

namespace {

bool NoTournament(u32) {
    return false;
}
u32 NoEntryType(u32) {
    return 0;
}

} // namespace

constinit TSeam<ClientTournamentProcs> g_clientTournamentSeam{{
    NoTournament, // missionCliTournamentGet
    NoEntryType,  // missionCliTournamentGetEntryType
    [] {},        // missionCliTournamentUpdateNotice
}};

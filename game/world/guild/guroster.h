// The guild roster's members as the chat's name set reads them (the roster itself is not built yet).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct ClientGuildRosterProcs {
    // The member at *cursor (0 starts) and past it: its character name and its third value (0: not to be
    // offered); false at the end. Default: no members.
    bool (*rosterNext)(u32 *cursor, const wchar **name2, u32 *memberValue3);
};
extern TSeam<ClientGuildRosterProcs> g_clientGuildRosterSeam;

// The party client's calls into the character and communication clients, which sit beside it and include it
// themselves: a player's agent (whose hostility is refreshed when the player leaves) and a line on a chat
// channel (the posted notices). Each of those clients registers its table from its own registration call;
// tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct PartyCharCliProcs {
    u32 (*charCliPlayerGetAgent)(u32 playerId); // CharCliPlayerGetAgent. Default: no agent (0).
};
extern TSeam<PartyCharCliProcs> g_partyCharCliSeam;

struct PartyCommCliProcs {
    void (*commCliWriteChannel)(u32 channel,
                                const wchar *codedText); // CommCliWriteChannel. Default: nothing.
};
extern TSeam<PartyCommCliProcs> g_partyCommCliSeam;

// The world's clients' calls into the agent view (game/agentview), which sits above them and is not built
// yet: the sound environment of the map, the hostility shown on a character. Each member says what its
// default does while there is no agent view. The agent view registers this one table from its own
// registration call. Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameAvProcs {
    void (*avSetSoundEnvironment)(u32 environment); // AvSetSoundEnvironment. Default: nothing.
    void (*avRefreshCharHostility)(u32 agentId);    // AvRefreshCharHostility. Default: nothing.
    // The item agents' views: made for an agent and its item, refreshed when the item changes, dropped with
    // the agent, given an owner (0: none) and handed over; a value queued on an agent. Defaults: nothing.
    void (*avItemViewCreate)(u32 agentId, u32 itemId);
    void (*avItemViewRefresh)(u32 agentId);
    void (*avItemViewDrop)(u32 agentId);
    void (*avItemViewSetOwner)(u32 agentId, u32 owner);
    void (*avItemViewHandOver)(u32 agentId, u32 value);
    void (*avAgentQueueValue)(u32 agentId, u32 value);
};
extern TSeam<GameAvProcs> g_gameAvSeam;

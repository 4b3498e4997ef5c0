// The world's clients' calls into the agent view (game/agentview), which sits above them and is not built
// yet: the sound environment of the map, the hostility shown on a character, the character views the
// character client makes, tells and removes, the view's centre, and its queue of timed actions. Each member
// says what its default does while there is no agent view. The agent view registers this one table from its
// own registration call. Tests register recording tables and put the defaults back with Register(nullptr).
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
    // The character views (default: there are none, nothing is made, told or removed).
    void (*avCreateChar)(u32 agentId, u32 classWord);                   // AvCreateChar
    void (*avCreatePlayerChar)(u32 agentId, u32 classWord, u32 player); // AvCreatePlayerChar
    void (*avRemoveAgent)(u32 agentId);                                 // AvRemoveAgent
    void (*avOnTeamChanged)(u32 agentId);                               // AvOnTeamChanged
    void (*avSetAllegiance)(u32 agentId, u32 allegiance);               // AvSetAllegiance
    void (*avSetPoolPair)(u32 agentId, u32 index, float a, float b);    // AvSetPoolPair
    void (*avShowExperienceGain)(u32 agentId, i32 gain);                // AvShowExperienceGain
    void (*avShowCounterGain)(u32 agentId, u32 kind, i32 gain);         // AvShowCounterGain
    void (*avSetViewAgent)(u32 agentId); // AvSetViewAgent. Default: nothing (no view to centre).
    // AvQueryCondition: whether a condition of the view holds. Default: none holds (0).
    u32 (*avQueryCondition)(u32 condition);
    // AvQueueCallback: runs the procedure once the view's pending timed actions are played, in order.
    // Default: at once (without a view no timed action is pending).
    void (*avQueueCallback)(void (*proc)());
    void (*avRefreshAllCharHostility)(); // every character's hostility again. Default: nothing.
};
extern TSeam<GameAvProcs> g_gameAvSeam;

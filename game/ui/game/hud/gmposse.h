// The posse roster: a row of small agent dolls, the player's character and the heroes the player has in the
// own party, padded with empty places to eight, one of them selected. Windows that work on "whose"
// equipment or skills embed it. All rosters share one selected agent: selecting a hero in one selects it in
// every open roster.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 CHILD_DOLL_AGENT_FIRST = 0x1000000;
constexpr u32 CHILD_DOLL_AGENT_TERM = 0x1FFFFFF;
constexpr u32 POSSE_PLACES = 8;
constexpr u32 POSSE_COLOR_NORMAL = 0xFF100060, POSSE_COLOR_SELECTED = 0xFFF0D050,
              POSSE_COLOR_EMPTY = 0xFF000000;
constexpr float POSSE_MAX_DOLL = 45;

// The shared selection changed (broadcast).
constexpr u32 UI_MSG_POSSE_SELECTION_CHANGED = 0x100001B0;

enum : u32 {
    POSSE_MSG_GET_SELECTED = 70, // out: u32, the selected agent
    POSSE_MSG_SELECT = 71,       // data: the agent
};
// Notification to the parent: the selection changed (value 1: the new agent).
constexpr u32 POSSE_NOTIFY_SELECTED = 6;

i32 GmPosseRosterProc(const FrameMsgHdr &hdr, void *data, void *out);
// The doll size of a roster of a width with a number of places.
float GmPosseRosterDollSize(float width, u32 places);
// The agent every roster selects (0 while no roster exists).
u32 GmPosseRosterGetShared();

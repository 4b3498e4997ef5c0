// The agent status bar (GmAgentStatusProc): one agent's health and/or energy as stat bars, optionally with its
// caption, a status dot, a party ready mark and a core-action control. The game view's "StatEnergy" and
// "StatHealth", the target display and the party and commander windows hold one. Clicking a bar asks the view
// to act on the agent; with the party-call key held it also calls the agent to the party.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/uiseam.h"

constexpr u32 AGENT_STATUS_STYLE_NO_DOT = 0x1000;
constexpr u32 AGENT_STATUS_STYLE_STRETCH = 0x2000;
constexpr u32 AGENT_STATUS_STYLE_CORE_ACTION = 0x4000;
constexpr u32 AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000;
constexpr u32 AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000;
constexpr u32 AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000;
constexpr u32 AGENT_STATUS_STYLE_TRACK_VIEW = 0x40000;
constexpr u32 AGENT_STATUS_STYLE_HUD = 0x80000;
constexpr u32 AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000;
constexpr u32 AGENT_STATUS_STYLE_TRANSLUCENT = 0x200000;
constexpr u32 AGENT_STATUS_STYLE_PLACEHOLDER = 0x400000;

// Class messages (create parameter: the initial agent, 0 none).
enum : u32 {
    GM_AGENT_STATUS_MSG_SET_AGENT = 70,      // data: the agent
    GM_AGENT_STATUS_MSG_ENABLE = 71,         // data: non-zero enabled
    GM_AGENT_STATUS_MSG_SET_PLAYER = 72,     // data: the player
    GM_AGENT_STATUS_MSG_SET_TARGETED = 73,   // data: non-zero targeted
    GM_AGENT_STATUS_MSG_SET_NAME = 74,       // data: the caption's coded name
    GM_AGENT_STATUS_MSG_SET_PROFESSION = 75, // data: the caption's profession text
};

// Children.
enum : u32 {
    AGENT_STATUS_CHILD_CORE_ACTION = 0,
    AGENT_STATUS_CHILD_READY = 1,
    AGENT_STATUS_CHILD_CAPTION = 2,
    AGENT_STATUS_CHILD_HEALTH = 3,
    AGENT_STATUS_CHILD_ENERGY = 4,
    AGENT_STATUS_CHILD_DOT = 5,
};

// The instance flags, readable for tests through GmAgentStatusGetFlags.
constexpr u32 AGENT_STATUS_FLAG_DEAD = 0x1;
constexpr u32 AGENT_STATUS_FLAG_DISABLED = 0x2;
constexpr u32 AGENT_STATUS_FLAG_MOUSE_OVER = 0x4;
constexpr u32 AGENT_STATUS_FLAG_NO_VIEW = 0x8;
constexpr u32 AGENT_STATUS_FLAG_TARGETED = 0x10;
u32 GmAgentStatusGetFlags(u32 frameId);

// What a bar shows for a record: the bar's current value and lowered maximum (of 2048), the value text's
// number (HUD bars; -1 none) and the pips.
struct GmAgentStatusFill {
    u32 current, lowMax;
    i32 value;
    i32 pips;
};
GmAgentStatusFill GmAgentStatusComputeFill(const AgentStatusRecord &record, bool hud, f32 pipUnit, f32 minimum,
                                           f32 scale);
// The ready mark's art: 32 x 32 images of a 128 x 32 strip; the text of a bar's value.
constexpr u32 AGENT_STATUS_READY_ART = 301080;
constexpr u32 AGENT_STATUS_TEXT_VALUE = 4;

i32 GmAgentStatusProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmAgentStatusReadyProc(const FrameMsgHdr &hdr, void *data, void *out);

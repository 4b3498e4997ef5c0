// The agent commander: a small floating window per hero of the party ("AgentCommander0" to 6) with its
// equipment doll, effects, skill bar, health and energy bars, three buttons choosing the hero's behaviour
// and a button that locks the hero onto the current target or drops a carried bundle. It keeps no game
// state: it reads the character client and sends the player's choices to it.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    AGENT_COMMANDER_CHILD_AI_FIRST = 0, // 0..2
    AGENT_COMMANDER_CHILD_DOLL = 3,
    AGENT_COMMANDER_CHILD_EFFECTS = 4,
    AGENT_COMMANDER_CHILD_SKILL_BAR = 5,
    AGENT_COMMANDER_CHILD_ENERGY = 6,
    AGENT_COMMANDER_CHILD_HEALTH = 7,
    AGENT_COMMANDER_CHILD_TARGET = 8,
    AGENT_COMMANDER_CHILD_UPKEEP = 9,
};
// Class messages: the agent (commander and its buttons), a button's behaviour.
constexpr u32 AGENT_COMMANDER_MSG_SET_AGENT = 70; // data: the agent id
constexpr u32 AGENT_COMMANDER_MSG_SET_MODE = 71;  // data: the mode (< 3)
// Notifications to the game view: closed (6) and created (7).
constexpr u32 AGENT_COMMANDER_NOTIFY_CLOSED = 6, AGENT_COMMANDER_NOTIFY_CREATED = 7;

// Art: the behaviour buttons (six 32 x 32 images of a 128 x 64 art: 2 m idle, 2 m + 1 active), the target
// button (four of a 128 x 32 art: free, locked, disabled, bundle) and the shared highlight.
constexpr u32 AGENT_COMMANDER_AI_ART = 265563, AGENT_COMMANDER_TARGET_ART = 265564;
constexpr u32 AGENT_COMMANDER_HIGHLIGHT_ART = 152636;
enum : u32 {
    TARGET_IMAGE_FREE,
    TARGET_IMAGE_LOCKED,
    TARGET_IMAGE_DISABLED,
    TARGET_IMAGE_BUNDLE,
};
// The image a button shows (tests and pictures).
constexpr u32 AGENT_COMMANDER_MSG_GET_IMAGE = 99; // out: u32

i32 GmAgentCommanderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmAgentCommanderAiModeBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmAgentCommanderTargetBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
// The commander's title of an agent (null: none).
const wchar *GmAgentCommanderTitle(u32 agentId);

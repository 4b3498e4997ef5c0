// Agent status dots: a row of small icons beside an agent's name or health bar showing four status
// conditions of a character agent (its view flags 0x2, 0x80, 0x800, 0x8000) and its combo state. The agent
// comes as the create parameter or by GM_STATUS_DOT_MSG_SET_AGENT.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 STATUS_DOT_ART = 101031;   // four 16 x 16 images of a 32 x 32 file
constexpr u32 STATUS_COMBO_ART = 101032; // three 16 x 16 images of a 32 x 32 file
constexpr u32 CHAR_COMBO_STATES = 4;
constexpr u32 STATUS_DOT_FLAG_MASK = 0x8882;
// Children: 0 the combo image, 1 to 4 the status images.
constexpr u32 STATUS_DOT_CHILD_COMBO = 0;
constexpr u32 STATUS_DOT_CHILDREN = 5;

constexpr u32 GM_STATUS_DOT_MSG_SET_AGENT = FRAME_MSG_EX; // data: the agent

// UI_MSG_AGENT_STATUS_FLAGS and UI_MSG_AGENT_COMBO_STATE carry these.
struct UiMsgAgentStatusFlags {
    u32 agentId, flags, mask;
};
struct UiMsgAgentComboState {
    u32 agentId, state;
};

i32 GmAgentStatusDotProc(const FrameMsgHdr &hdr, void *data, void *out);

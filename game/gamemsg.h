// Game-wide UI messages the character and world-state clients broadcast (FrameBroadcastMessage), with the
// records they carry by pointer. The interface's panels subscribe to them (FrameRegisterMessage).
#pragma once

#include "base/core/types.h"

// Skill bars: eight hot keys per agent, each holding a skill copy.
constexpr u32 UI_MSG_SKILL_ADRENALINE_GAINED = 0x10000058; // GameMsgSkillAdrenalineGained
constexpr u32 UI_MSG_SKILL_BAR_ITEM_CHANGED = 0x10000059;  // GameMsgAgent: the shown adrenaline changed
constexpr u32 UI_MSG_SKILL_HOTKEY_STATE = 0x1000005A;      // GameMsgSkillHotkeyState: disabled or not
constexpr u32 UI_MSG_SKILL_CASTING = 0x1000005B;           // GameMsgSkillFlag: a use is pending or not
constexpr u32 UI_MSG_SKILL_HOTKEY_ACTIVE = 0x1000005C;     // GameMsgSkillFlag: the hot key is active or not
constexpr u32 UI_MSG_SKILL_RECHARGE_SET = 0x1000005D;      // GameMsgSkillRecharge
constexpr u32 UI_MSG_SKILL_BAR_CHANGED = 0x1000005E;       // GameMsgAgent: hot keys were set or moved
// The server asks to open the vote dialog.
constexpr u32 UI_MSG_OPEN_VOTE = 0x1000006D; // GameMsgOpenVote
// The whisper-name completion set of the chat edit line changed.
constexpr u32 UI_MSG_CHAT_NAME_SET_CHANGED = 0x1000007D; // GameMsgNameSet

struct GameMsgAgent {
    u32 agentId;
};
struct GameMsgSkillAdrenalineGained {
    u32 agentId;
    float units; // adrenaline units of one strike
};
struct GameMsgSkillHotkeyState {
    u32 agentId, hotkey, on;
};
struct GameMsgSkillFlag {
    u32 agentId, skillId, copy, on;
};
// Seconds as the server sent them: the recharge's whole time, then what is left of it (both +infinity for a
// skill disabled until further notice).
struct GameMsgSkillRecharge {
    u32 agentId, skillId, copy;
    float total, remaining;
};
struct GameMsgOpenVote {
    u32 value;
    const wchar *name; // a character name
};
// Coded names one after another, each with its terminator; chars counts the whole block.
struct GameMsgNameSet {
    const wchar *names;
    u32 chars;
};

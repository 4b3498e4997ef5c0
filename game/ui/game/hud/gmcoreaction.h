// World actions: what the player does to another agent with one command (attack, talk, interact, call,
// show, use), chosen by default from the target's kind and allegiance or picked from the core-action
// control's menu (GmCoreActionProc: a toggle button with a drop-down menu that the status bars place beside
// a target; the menu lists the actions that make sense for the target, the default first, then calling the
// target to the party).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 WORLD_ACTIONS = 6; // 6: none
constexpr u32 WORLD_ACTION_NONE = 6;
constexpr u32 CORE_ACTIONS = 31;
constexpr u32 CORE_ACTION_CALL_TARGET = 3;
constexpr u32 CORE_ACTION_WORLD_FIRST = 24;
constexpr u32 CORE_ACTION_WORLD_TERM = 30;
constexpr u32 CORE_ACTION_NONE = 31; // the menu's one disabled entry when nothing applies

constexpr u32 CHAR_VIEW_FLAG_NPC = 0x10; // view flag 0x10 of a character: not a fighting character

// The party's call to the target: kinds of CharCliSendTargetCall.
constexpr u32 CALL_KIND_CHARACTER = 0;
constexpr u32 CALL_KIND_TARGET = 10;

// Class messages of the control.
enum : u32 {
    GM_CORE_ACTION_MSG_SET_AGENT = FRAME_MSG_EX, // data: the agent (0 or a valid one)
    GM_CORE_ACTION_MSG_SET_NAME,                 // data: decoded name, fewer than 20 characters
    GM_CORE_ACTION_MSG_SET_VALUE1,
    GM_CORE_ACTION_MSG_SET_VALUE2,
};
constexpr u32 GM_CORE_ACTION_CHILD_MENU = 0;

u32 GmCoreActionGetDefault(u32 targetAgentId);
bool GmCoreActionCanAttack();
void GmCoreActionPerform(u32 action, u32 targetAgentId, u32 doubleClick);
// The core action codes the menu offers for a target, in order; at most CORE_ACTIONS.
u32 GmCoreActionListActions(u32 targetAgentId, u32 *actionsList);

i32 GmCoreActionProc(const FrameMsgHdr &hdr, void *data, void *out);

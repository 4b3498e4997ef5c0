// The unlock notices: a small tip window for each hero, item, mission or skill the account or character has
// just unlocked, queued into the game view's "UnlockBlurb" frame queue. It fades in, stays for a reading
// time, writes a line to the chat log and fades out; a click dismisses it.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Unlock types (the queued record's kind).
enum : u32 {
    GM_UNLOCK_HERO = 0,    // data: UiMsgAccountFlagSet {hero, .., model file, geometry file}
    GM_UNLOCK_ITEM = 1,    // data: UiMsgUnlockBlurbPvp {.., name, description, composite file}
    GM_UNLOCK_MISSION = 2, // data: u32 words, the map id first
    GM_UNLOCK_SKILL = 3,   // data: u32 words, the skill id first
    GM_UNLOCK_TYPES,
};
enum : u32 {
    GM_UNLOCK_CHILD_PICTURE = 0,
    GM_UNLOCK_CHILD_DOLL = 1,
    GM_UNLOCK_CHILD_SKILL = 2,
    GM_UNLOCK_CHILD_MISSION = 3,
    GM_UNLOCK_CHILD_HEADING = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};
constexpr u32 GM_UNLOCK_NAME_COLOR = 0xFFFFEAB8;
constexpr u32 GM_UNLOCK_CHAT_CHANNEL = 10;
constexpr f32 GM_UNLOCK_MIN_SECONDS = 6;
// The heading and the chat line of each type.
u32 GmUnlockHeadingText(u32 type);
u32 GmUnlockChatText(u32 type);

// Create parameter: const GmViewUnlockBlurb * {type, data}. A type or id the tables lack is logged and the
// notice leaves at once.
i32 GmUnlockBlurbProc(const FrameMsgHdr &hdr, void *data, void *out);

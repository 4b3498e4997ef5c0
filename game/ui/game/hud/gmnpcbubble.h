// The NPC dialogue bubble (GmAgentDialogueProc): an entry of the game view's "NpcDialogue1" and "NpcDialogue2"
// queues showing a speaker's 3-D portrait, name and spoken text in a tip window. It fades in when its queue
// shows it, stays for a time derived from the text (cut short when another bubble waits), fades out and tells
// its queue it is done; each shown bubble is echoed to the chat log.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    NPC_BUBBLE_CHILD_NAME = 0,
    NPC_BUBBLE_CHILD_TEXT = 1,
    NPC_BUBBLE_CHILD_PORTRAIT = 2,
};
constexpr u32 NPC_BUBBLE_SOUND = 175322;
constexpr u32 NPC_BUBBLE_CHAT_CHANNEL = 11;

// The bubble's duration in seconds (0 while its text is not decoded).
f32 GmAgentDialogueGetDuration(u32 frameId);

i32 GmAgentDialogueProc(const FrameMsgHdr &hdr, void *data, void *out);

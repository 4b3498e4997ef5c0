// Hints and notices: short-lived messages that the game view's frame queues ("Hint", "NotifyText") show one
// at a time. A hint is a balloon with an icon (a skill of the skill bar or a picture) and a text; a notice a
// plain text. Both are created hidden by their queue, start when the queue makes them active, stay for a time
// that follows their text's length, then fade out and leave the queue.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    GM_HINT_CHILD_TEXT = 0,
    GM_HINT_CHILD_IMAGE = 1,
    GM_HINT_CHILD_SKILL = 2,
    GM_NOTICE_CHILD_TEXT = 0,
    GM_HINT_ICON_NONE = 18,       // the icon kind until one is set
    GM_HINT_ICON_SKILL_FIRST = 6, // kinds 6..13: the skill in skill-bar slot kind - 6
    GM_HINT_ICON_SKILL_LAST = 13,
};
constexpr f32 GM_HINT_IMAGE_SIZE = 96, GM_HINT_SKILL_SIZE = 64, GM_HINT_GAP = 4;
constexpr f32 GM_NOTICE_MIN_SECONDS = 4;

// Create parameter: the UI_MSG_HINT record (GameMsgHint).
i32 GmHintProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the UI_MSG_SHOW_BANNER_TEXT record (UiMsgTextPointer).
i32 GmNotifyTextProc(const FrameMsgHdr &hdr, void *data, void *out);

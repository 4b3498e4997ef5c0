// The frame queue: placement containers ("hosts") whose items are shown one at a time across the whole
// interface. Every host has a priority; of all items waiting in all hosts exactly one, the active item, is
// visible, and when it leaves, the next one is chosen by host priority and then by age. Hints, blurbs and
// speech bubbles use it so that they never overlap. Everything runs on the interface thread.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/uiplacementcontainer.h"

// An item's user value while it is neither waiting nor shown; otherwise it holds its sequence number.
constexpr u32 UI_FRAME_QUEUE_NOT_QUEUED = (u32)-1;

// Style of a host that destroys itself when its last item is destroyed.
constexpr u32 UI_FRAME_QUEUE_STYLE_AUTO_DESTROY = 0x1000;

// Class messages of a host (after the container's 70-72, which it inherits).
enum : u32 {
    UI_FRAME_QUEUE_MSG_CLEAR = FRAME_MSG_EX + 3,    // destroys every item
    UI_FRAME_QUEUE_MSG_DEQUEUE = FRAME_MSG_EX + 4,  // u32 child code
    UI_FRAME_QUEUE_MSG_ENQUEUE = FRAME_MSG_EX + 5,  // UiPlacementContainerItem, out u32 id
    UI_FRAME_QUEUE_MSG_GET_ITEM = FRAME_MSG_EX + 7, // u32 child code, out u32 id
};

// Messages the queue sends to an item.
enum : u32 {
    UI_FRAME_QUEUE_ITEM_ACTIVATED = FRAME_MSG_EX + 0,  // it is shown now
    UI_FRAME_QUEUE_ITEM_DEQUEUE = FRAME_MSG_EX + 1,    // out i32, preset to 1: non-zero hides it
    UI_FRAME_QUEUE_ITEM_SUCCESSOR = FRAME_MSG_EX + 2,  // an item was queued behind it in its host
};

// Notifications an item sends to its host (FRAME_MSG_NOTIFY); the two queries pass a u32 * in value2.
enum : u32 {
    UI_FRAME_QUEUE_NOTIFY_DONE = 6,
    UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE = 7,
    UI_FRAME_QUEUE_NOTIFY_HIDE = 8,
    UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN = 9,
    UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 10,
    UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED = 11,
};

// A host; its create parameter points to its u32 priority.
i32 UiFrameQueueProc(const FrameMsgHdr &hdr, void *data, void *out);
void UiFrameQueueOnNotify(u32 hostId, const FrameNotifyData &notify);
void UiFrameQueueActivate(u32 itemId, u32 hostId);
void UiFrameQueueActivateNext();
void UiFrameQueueRemove(u32 hostId, u32 itemId, bool hide);

// Sends UI_FRAME_QUEUE_MSG_ENQUEUE and returns the new item.
u32 UiFrameQueueEnqueue(u32 hostId, u32 styles, u32 childCode, FrameProc proc, void *createParam);
// The visible item, 0 when none.
u32 UiFrameQueueGetActive();
// The sequence number that follows n: n + 1, but 0 after 0xFFFFFFFE (0xFFFFFFFF marks "not queued").
u32 UiFrameQueueSequenceAfter(u32 n);

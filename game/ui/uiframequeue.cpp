/*
 * Shows queued frames one after another across several hosts, keeping one active item for the
 * whole interface. Hosts register themselves on creation in a list sorted by priority, and a
 * queued item carries its sequence number in its frame's user value, so no separate item list
 * exists. Enqueuing activates the new item at once when nothing is active; otherwise it waits
 * hidden. Removal of the active item, by notification, dequeue message or destruction, leads to
 * UiFrameQueueActivateNext, which picks the successor. The list, the active item and the counter
 * are shared without locking.
 */
#include "game/ui/uiframequeue.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "game/ui/uimsg.h"

namespace {

struct HostEntry {
    u32 hostId;
    u32 key; // bitwise NOT of the priority: ascending keys are descending priorities
};

// Sorted by ascending key. UiFrameQueueActivateNext relies on that order, so changes must keep it.
TArray<HostEntry> s_hosts;
u32 s_activeItem;
u32 s_sequence; // the last number given

u32 NextSequence() {
    s_sequence = UiFrameQueueSequenceAfter(s_sequence);
    return s_sequence;
}

void BroadcastPlacement(u32 shown) {
    UiMsgFlag msg{shown};
    FrameBroadcastMessage(UI_MSG_UI_PLACEMENT_CHANGED, &msg, nullptr);
}

u32 FirstChild(u32 hostId) {
    return FrameGetRelative(hostId, 1, 0);
}
u32 NextChild(u32 hostId, u32 child) {
    return FrameGetRelative(hostId, 5, child);
}

void RegisterHost(u32 hostId, u32 priority) {
    // Numbering restarts when the first host registers; the first item queued then gets 1.
    if (!s_hosts.Count()) s_sequence = 0;
    const u32 key = ~priority;
    // The first host of lower or equal priority: the newest of equals comes first.
    u32 lo = 0, hi = s_hosts.Count();
    // Binary search for the first key not below the new one. With priorities 5 and 3 registered,
    // another 5 goes to index 0 and a 4 to index 1.
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (s_hosts[mid].key >= key)
            hi = mid;
        else
            lo = mid + 1;
    }
    s_hosts.Insert(HostEntry{hostId, key}, lo);
}

void UnregisterHost(u32 hostId) {
    HostEntry *ptr = s_hosts.Ptr(), *term = s_hosts.Term();
    while (ptr != term && ptr->hostId != hostId) ++ptr;
    ASSERTMSG(ptr != term, "ptr != term");
    s_hosts.DeleteOrdered((u32)(ptr - s_hosts.Ptr()));
    if (!s_hosts.Count()) s_hosts.Clear();
}

void Enqueue(u32 hostId, const UiPlacementContainerItem &item, u32 *out) {
    const u32 itemId = UiPlacementContainerCreateItem(hostId, item.styles, item.childCode, item.proc,
                                                      item.createParam);
    FrameShow(itemId, 0);
    // An item can opt out by setting its user value to "not queued" while it is created; it then
    // stays hidden and gets no number.
    if (itemId && FrameGetUserData(itemId) != UI_FRAME_QUEUE_NOT_QUEUED) {
        FrameSetUserData(itemId, NextSequence());
        if (s_activeItem) {
            // Only an active item of this host hears that something waits behind it.
            if (FrameGetParent(s_activeItem) == hostId)
                FrameSendMessage(s_activeItem, UI_FRAME_QUEUE_ITEM_SUCCESSOR, nullptr, nullptr);
        } else {
            UiFrameQueueActivate(itemId, hostId);
        }
    }
    if (out) *out = itemId;
}

// A hidden item is destroyed outright, a visible one that already left the queue is left alone,
// and a visible queued one may choose to stay on screen by writing 0 to hide.
void Dequeue(u32 hostId, u32 childCode) {
    const u32 child = FrameGetChild(hostId, childCode);
    if (!child) return;
    if (!FrameIsShown(child)) {
        FrameDestroy(child);
        return;
    }
    if (FrameGetUserData(child) == UI_FRAME_QUEUE_NOT_QUEUED) return;
    i32 hide = 1;
    FrameSendMessage(child, UI_FRAME_QUEUE_ITEM_DEQUEUE, nullptr, &hide);
    UiFrameQueueRemove(hostId, child, hide != 0);
}

// Hidden and unqueued children count too. The item passed in is skipped because it may still be
// listed while it is being destroyed.
bool HasOtherChild(u32 hostId, u32 itemId) {
    for (u32 child = FirstChild(hostId); child; child = NextChild(hostId, child)) {
        if (child != itemId) return true;
    }
    return false;
}

} // namespace

u32 UiFrameQueueSequenceAfter(u32 n) {
    return n == 0xFFFFFFFE ? 0 : n + 1;
}

u32 UiFrameQueueGetActive() {
    return s_activeItem;
}

void UiFrameQueueActivate(u32 itemId, u32 hostId) {
    // Set before the messages go out, so an item that asks whether it is active while handling
    // ACTIVATED is told yes.
    s_activeItem = itemId;
    FrameShow(itemId, 1);
    FrameSendMessage(itemId, UI_FRAME_QUEUE_ITEM_ACTIVATED, nullptr, nullptr);
    BroadcastPlacement(1);
    UiPlacementContainerUpdateAnchor(hostId);
    FrameInvalidatePosition(hostId);
}

void UiFrameQueueActivateNext() {
    u32 bestItem = 0, bestHost = 0, bestSequence = 0;
    // The comparison with entry i - 1 is reached only once bestItem is set, which takes at least
    // one earlier pass.
    for (u32 i = 0; i < s_hosts.Count(); ++i) {
        // Only the highest-priority group of hosts that has anything queued is considered.
        if (bestItem && s_hosts[i].key != s_hosts[i - 1].key) break;
        const u32 hostId = s_hosts[i].hostId;
        for (u32 child = FirstChild(hostId); child; child = NextChild(hostId, child)) {
            const u32 sequence = FrameGetUserData(child);
            if (sequence == UI_FRAME_QUEUE_NOT_QUEUED) continue;
            if (!bestItem || sequence < bestSequence) {
                bestItem = child;
                bestHost = hostId;
                bestSequence = sequence;
            }
            // The first queued child stands for its host, which relies on siblings being in
            // sequence order.
            break;
        }
    }
    if (bestItem) UiFrameQueueActivate(bestItem, bestHost);
}

void UiFrameQueueRemove(u32 hostId, u32 itemId, bool hide) {
    // Unmarked before a successor is sought, or this item could be picked again.
    FrameSetUserData(itemId, UI_FRAME_QUEUE_NOT_QUEUED);
    FrameSetSiblingOrder(itemId, 1, 0);
    if (hide) {
        FrameShow(itemId, 0);
        BroadcastPlacement(0);
    }
    if (s_activeItem == itemId) {
        // Cleared first, so the active item stays 0 when nothing else is waiting.
        s_activeItem = 0;
        UiFrameQueueActivateNext();
    }
    (void)hostId;
}

void UiFrameQueueOnNotify(u32 hostId, const FrameNotifyData &notify) {
    const u32 item = notify.childId;
    switch (notify.notifyId) {
    case FRAME_NOTIFY_DESTROYING:
        UiFrameQueueRemove(hostId, item, true);
        // A host already going away (its items go first) is not destroyed a second time.
        if (FrameTestStyles(hostId, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY) && !FrameIsDestroying(hostId) &&
            !HasOtherChild(hostId, item))
            FrameDestroy(hostId);
        break;
    case UI_FRAME_QUEUE_NOTIFY_DONE: UiFrameQueueRemove(hostId, item, true); break;
    case UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE: UiFrameQueueRemove(hostId, item, false); break;
    case UI_FRAME_QUEUE_NOTIFY_HIDE:
        // It stays active and queued: nothing else shows until it is removed.
        FrameShow(item, 0);
        BroadcastPlacement(0);
        break;
    case UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN:
        // Applies only to an item that has left the queue. It gets a fresh number, so it waits
        // behind older items.
        if (item != s_activeItem && FrameGetUserData(item) == UI_FRAME_QUEUE_NOT_QUEUED) {
            FrameSetUserData(item, NextSequence());
            FrameSetSiblingOrder(item, 1, 0);
            // Goes through the normal choice, so an item waiting in a higher-priority host still
            // comes first.
            if (!s_activeItem) UiFrameQueueActivateNext();
        }
        break;
    case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE: {
        u32 *isActive = (u32 *)notify.value2;
        ASSERTMSG(isActive, "isActive");
        *isActive = item == s_activeItem ? 1 : 0;
        break;
    }
    case UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED: {
        u32 *isSiblingEnqueued = (u32 *)notify.value2;
        ASSERTMSG(isSiblingEnqueued, "isSiblingEnqueued");
        *isSiblingEnqueued = 0;
        // Looks only at siblings after the asking item; queued ones before it do not count.
        for (u32 child = NextChild(hostId, item); child; child = NextChild(hostId, child)) {
            if (FrameGetUserData(child) != UI_FRAME_QUEUE_NOT_QUEUED) {
                *isSiblingEnqueued = 1;
                break;
            }
        }
        break;
    }
    }
}

i32 UiFrameQueueProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiPlacementContainerProc;
        *base.baseCreateParam = nullptr; // a host starts centred
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The create parameter is a pointer to the priority, not the number itself.
        const u32 *priority = (const u32 *)*(void **)data;
        ASSERTMSG(priority, "msg.createParam");
        RegisterHost(frameId, *priority);
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_DESTROY: UnregisterHost(frameId); return 0;
    case FRAME_MSG_NOTIFY: UiFrameQueueOnNotify(frameId, *(const FrameNotifyData *)data); break;
    case UI_FRAME_QUEUE_MSG_CLEAR: FrameDestroyChildren(frameId); break;
    case UI_FRAME_QUEUE_MSG_DEQUEUE: Dequeue(frameId, *(const u32 *)data); break;
    case UI_FRAME_QUEUE_MSG_ENQUEUE: Enqueue(frameId, *(const UiPlacementContainerItem *)data, (u32 *)out); break;
    case UI_FRAME_QUEUE_MSG_GET_ITEM: {
        u32 *childFrame = (u32 *)out;
        ASSERTMSG(childFrame, "childFrame");
        *childFrame = FrameGetChild(frameId, *(const u32 *)data);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

u32 UiFrameQueueEnqueue(u32 hostId, u32 styles, u32 childCode, FrameProc proc, void *createParam) {
    UiPlacementContainerItem item{styles, childCode, proc, createParam};
    // Stays 0 if the host does not fill in an id.
    u32 itemId = 0;
    FrameSendMessage(hostId, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &itemId);
    return itemId;
}

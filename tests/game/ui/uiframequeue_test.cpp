// The placement container and the frame queue: items aligned against the nearest edge of their
// container, and of all queued items in all hosts exactly one shown, chosen by host priority and age.
#include "game/ui/uiframequeue.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiplacementcontainer.h"
#include "tests/engine/controls/ctltestutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace uiframequeue_test {

// What the items and the listener heard: {frame, message}.
std::vector<std::pair<u32, u32>> s_itemMsgs;
// The flags of the placement messages in the order they came: 1 when a queued item is shown, 0
// when it is hidden.
std::vector<u32> s_placement;
// What ItemProc answers when asked whether it may be taken away; 0 keeps the item on screen.
i32 s_dequeueAnswer = 1;

// Procedure of the test's items. It has a fixed size of 50 by 20, which the alignment numbers
// below rely on, and records the queue's messages in order.
i32 ItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_MEASURE: *((FrameMsgMeasure *)data)->size = {50, 20}; return 1;
    case UI_FRAME_QUEUE_ITEM_ACTIVATED:
    case UI_FRAME_QUEUE_ITEM_SUCCESSOR: s_itemMsgs.push_back({hdr.frameId, hdr.msgId}); return 1;
    case UI_FRAME_QUEUE_ITEM_DEQUEUE:
        s_itemMsgs.push_back({hdr.frameId, hdr.msgId});
        // The queue fills in 1 before it asks, so an item that ignores the message agrees to go.
        EXPECT_EQ(*(i32 *)out, 1);
        *(i32 *)out = s_dequeueAnswer;
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}

// Records the flag and still passes the message on, so the frame behaves like a plain one.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_UI_PLACEMENT_CHANGED) s_placement.push_back(((const UiMsgFlag *)data)->flag);
    return FrameDefProc(hdr, data, out);
}

class UiFrameQueueTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        // The logs and the answer are globals and outlive a test, so each test starts by resetting
        // them.
        s_itemMsgs.clear();
        s_placement.clear();
        s_dequeueAnswer = 1;
        m_listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
        // The listener must exist and be registered before the first item is queued, or the first
        // flag would be missed.
        FrameRegisterMessage(m_listener, UI_MSG_UI_PLACEMENT_CHANGED);
    }
    // Makes a host of the given priority. The priority is passed by address as the create
    // parameter, which the host needs; without one its creation asserts.
    u32 Host(u32 priority, u32 styles = 0) {
        u32 id = FrameCreate(0, styles, 0, UiFrameQueueProc, &priority, nullptr);
        FrameSetPosition(id, {100, 75}, {200, 150});
        return id;
    }
    u32 Enqueue(u32 host, u32 code) { return UiFrameQueueEnqueue(host, 0, code, ItemProc, nullptr); }
    // Speaks for an item: the notification goes to its parent, the host. Queries pass the address
    // of their answer in value2.
    static void Notify(u32 item, u32 code, unsigned_ptr value2 = 0) { FrameNotifyParent(item, code, 0, value2); }
    u32 m_listener = 0;
};

TEST_F(UiFrameQueueTest, HigherPriorityFirstThenAge) {
    // The hosts are made in the order a, c, b, so b is the newest. The queue order will be a0, c1,
    // a2, b1, while the expected showing order is a0, a2, b1, c1: c1 is older than a2 and b1 but
    // its host has the lower priority.
    const u32 a = Host(3), c = Host(2), b = Host(3);
    const u32 a0 = Enqueue(a, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), a0);
    EXPECT_TRUE(FrameIsShown(a0));
    const u32 c1 = Enqueue(c, 1), a2 = Enqueue(a, 2), b1 = Enqueue(b, 1);
    for (u32 item : {c1, a2, b1}) EXPECT_FALSE(FrameIsShown(item));
    // The newer host of priority 3 is walked first, but the older item wins.
    Notify(a0, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsShown(a0));
    // The user data holds an item's sequence number while it is queued and this mark once it has
    // left.
    EXPECT_EQ(FrameGetUserData(a0), UI_FRAME_QUEUE_NOT_QUEUED);
    EXPECT_EQ(UiFrameQueueGetActive(), a2);
    Notify(a2, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), b1);
    Notify(b1, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), c1);
    EXPECT_TRUE(FrameIsShown(c1));
    // Leaves the queue without hiding the item: nothing is active any more, yet c1 stays on
    // screen.
    Notify(c1, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    EXPECT_TRUE(FrameIsShown(c1));
    // Each item heard when it became active; the active a0 heard that a2 was queued behind it.
    EXPECT_EQ(s_itemMsgs, (std::vector<std::pair<u32, u32>>{{a0, 70}, {a0, 72}, {a2, 70}, {b1, 70}, {c1, 70}}));
    // a0, a2 and b1 each give a 1 when shown and a 0 when done. c1 gives only its 1, because it
    // was never hidden.
    EXPECT_EQ(s_placement, (std::vector<u32>{1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(UiFrameQueueTest, EnqueueBehindAnActiveItem) {
    const u32 a = Host(1), b = Host(1);
    const u32 a0 = Enqueue(a, 1);
    const u32 a1 = Enqueue(a, 2);
    EXPECT_FALSE(FrameIsShown(a1));
    // a1 went into the same host as the active a0, so a0 is told of a successor.
    EXPECT_EQ(s_itemMsgs, (std::vector<std::pair<u32, u32>>{{a0, 70}, {a0, 72}}));
    s_itemMsgs.clear();
    // An item in another host waits too, but the active item hears nothing of it.
    const u32 b0 = Enqueue(b, 1);
    EXPECT_FALSE(FrameIsShown(b0));
    EXPECT_TRUE(s_itemMsgs.empty());
    // 2 is neither answer, so a query that wrote nothing would be noticed.
    u32 active = 2, sibling = 2;
    Notify(a0, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, (unsigned_ptr)&active);
    Notify(a0, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, (unsigned_ptr)&sibling);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(sibling, 1u);
    Notify(a1, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, (unsigned_ptr)&active);
    Notify(a1, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, (unsigned_ptr)&sibling);
    // a1 gets 0 for both, although a0 is queued in its own host and b0 in the other.
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(sibling, 0u);
}

TEST_F(UiFrameQueueTest, SequenceSkipsTheNotQueuedMark) {
    struct Case {
        // The number after 0xFFFFFFFE is 0, not 0xFFFFFFFF. That value is the mark for not queued,
        // and an item carrying it as its number would look as if it had left.
        u32 n, next;
    } cases[] = {{0, 1}, {41, 42}, {0xFFFFFFFD, 0xFFFFFFFE}, {0xFFFFFFFE, 0}};
    for (const Case &c : cases) EXPECT_EQ(UiFrameQueueSequenceAfter(c.n), c.next) << c.n;
}

TEST_F(UiFrameQueueTest, HideKeepsTheItemActive) {
    const u32 host = Host(1);
    const u32 a = Enqueue(host, 1), b = Enqueue(host, 2);
    // Hiding is not leaving: a keeps its number and stays active, so b has to wait although
    // nothing is on screen.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_HIDE);
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_FALSE(FrameIsShown(b));
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    EXPECT_NE(FrameGetUserData(a), UI_FRAME_QUEUE_NOT_QUEUED);
    Notify(a, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    EXPECT_TRUE(FrameIsShown(b));
    // a is shown (1) and hidden (0), its leaving sends a second 0 although it was hidden already,
    // then b is shown (1).
    EXPECT_EQ(s_placement, (std::vector<u32>{1, 0, 0, 1}));
    // Queued again behind the active one, it is shown when that one leaves.
    Notify(a, UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN);
    EXPECT_NE(FrameGetUserData(a), UI_FRAME_QUEUE_NOT_QUEUED);
    EXPECT_FALSE(FrameIsShown(a));
    Notify(b, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), a);
}

TEST_F(UiFrameQueueTest, DequeueByCode) {
    const u32 host = Host(1);
    const u32 a = Enqueue(host, 1), b = Enqueue(host, 2), c = Enqueue(host, 3);
    u32 code = 2;
    // Code 2 is b, which waits unseen. It is destroyed without being asked, so the answer set
    // further down does not matter to it.
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_DEQUEUE, &code, nullptr); // hidden: destroyed
    EXPECT_FALSE(FrameIsValid(b));
    code = 9;
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_DEQUEUE, &code, nullptr); // none: nothing
    s_dequeueAnswer = 0;
    code = 1;
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_DEQUEUE, &code, nullptr); // shown: asked, kept visible
    EXPECT_TRUE(FrameIsShown(a));
    // a refused to go, so it stays visible but is out of the queue, and the next item, c, becomes
    // active beside it.
    EXPECT_EQ(FrameGetUserData(a), UI_FRAME_QUEUE_NOT_QUEUED);
    EXPECT_EQ(UiFrameQueueGetActive(), c);
    s_itemMsgs.clear();
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_DEQUEUE, &code, nullptr); // shown, not queued: left alone
    EXPECT_TRUE(s_itemMsgs.empty());
    EXPECT_TRUE(FrameIsValid(a));
    u32 item = 0;
    code = 3;
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_GET_ITEM, &code, &item);
    EXPECT_EQ(item, c);
    // Clearing destroys the host's items whether they are queued, like c, or only still visible,
    // like a. It does not ask them, as the answer is still 0, and the host itself stays.
    FrameSendMessage(host, UI_FRAME_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(c));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    EXPECT_TRUE(FrameIsValid(host));
}

TEST_F(UiFrameQueueTest, DestroyedItemsLeaveAndAHostMayFollow) {
    // Equal priorities, so age decides: a and b, both in the host that destroys itself, come
    // before k.
    const u32 keep = Host(1), once = Host(1, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY);
    const u32 a = Enqueue(once, 1), b = Enqueue(once, 2), k = Enqueue(keep, 1);
    FrameDestroy(a);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    EXPECT_TRUE(FrameIsValid(once));
    // b was the last item of its host, so the host goes with it and the turn passes to k in the
    // other host.
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(once));
    EXPECT_EQ(UiFrameQueueGetActive(), k);
    FrameDestroy(keep);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    // A host that goes with its items left destroys each of them once.
    const u32 many = Host(1, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY);
    Enqueue(many, 1);
    Enqueue(many, 2);
    FrameDestroy(many);
    EXPECT_FALSE(FrameIsValid(many));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    // The registry is empty again: a new host starts over.
    const u32 fresh = Host(5);
    // Once no host is left the numbering restarts, so the first item gets 1 again.
    EXPECT_EQ(FrameGetUserData(Enqueue(fresh, 1)), 1u);
}

TEST_F(UiFrameQueueTest, ContainerAlignsItemsAgainstTheNearestEdge) {
    struct Case {
        // The screen is 400 by 300. The first container is 200 by 150, so a centred 50 by 20 item
        // lies at (200 - 50) / 2 = 75 and (150 - 20) / 2 = 65. The third is 120 by 100 and touches
        // the right and bottom edges, which gives 120 - 50 = 70 and 100 - 20 = 80.
        FrameRect rect;
        FrameVec2 item; // the item's offset inside the container
    } cases[] = {
        {{100, 75, 300, 225}, {75, 65}},   // centred both ways: anchor 0
        {{0, 0, 120, 100}, {0, 0}},        // at x = 0 and y = 0
        {{280, 200, 400, 300}, {70, 80}},  // at the far edges
        {{0, 100, 120, 200}, {0, 40}},     // at x = 0, centred vertically
    };
    const u32 parent = Parent();
    for (const Case &c : cases) {
        const u32 container = Make(parent, UiPlacementContainerProc, c.rect);
        const u32 item = UiPlacementContainerCreateItem(container, 0, 4, ItemProc, nullptr);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 4), item);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 5), 0u);
        EXPECT_EQ(FrameGetMouseFlags(container), 0u);
        // The layout read below is only current after the positions have been updated.
        FrameUpdatePositions();
        FrameVec2 position{}, size{};
        FrameGetLayout(item, &position, &size, nullptr, nullptr);
        EXPECT_EQ(position.x, c.item.x) << c.rect.x0 << "," << c.rect.y0;
        EXPECT_EQ(position.y, c.item.y) << c.rect.x0 << "," << c.rect.y0;
        EXPECT_EQ(size.x, 50);
        EXPECT_EQ(size.y, 20);
        u32 code = 4;
        FrameSendMessage(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, &code, nullptr);
        EXPECT_FALSE(FrameIsValid(item));
        FrameDestroy(container);
    }
}

TEST_F(UiFrameQueueTest, ContainersAndHostsDrawOnlyTheirItems) {
    // Over a cleared screen, an empty container's or host's middle shows the clear colour, and so does the
    // area beside a shown item.
    constexpr u32 BELOW = 0xFF3060A0;
    u32 priority = 1;
    const u32 frames[] = {Make(0, UiPlacementContainerProc, {100, 75, 300, 225}),
                          FrameCreate(0, 0, 0, UiFrameQueueProc, &priority, nullptr)};
    // The host covers the same rectangle as the container, so one pixel at (200, 150) is the
    // middle of both.
    FrameSetPosition(frames[1], {100, 75}, {200, 150});
    for (const u32 frame : frames) {
        // Only one of the two is visible at a time; otherwise the pixel could not tell which of
        // them had drawn over the background.
        for (const u32 other : frames) FrameShow(other, other == frame ? 1 : 0);
        FrameUpdatePositions();
        Render(BELOW);
        EXPECT_TRUE(Near(PixelAt(ReadPixels(), 200, 150), BELOW))
            << std::hex << PixelAt(ReadPixels(), 200, 150);
    }
    // A queued item shows (the default quad of its own, black) in the host's middle; the host's corner
    // stays clear.
    FrameShow(frames[1], 1);
    // The 50 by 20 item lies in the middle of the host, from 175 to 225 and from 140 to 160, so it
    // covers (200, 150) but not (105, 80).
    Enqueue(frames[1], 1);
    FrameUpdatePositions();
    Render(BELOW);
    const std::vector<u32> px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 200, 150), 0xFF000000)) << std::hex << PixelAt(px, 200, 150);
    EXPECT_TRUE(Near(PixelAt(px, 105, 80), BELOW)) << std::hex << PixelAt(px, 105, 80);
}

TEST_F(UiFrameQueueTest, MisuseIsFatal) {
    // The host reads its priority through the create parameter, so a null one is a programming
    // error and asserts.
    TestExpectAssertion([] { FrameCreate(0, 0, 0, UiFrameQueueProc, nullptr, nullptr); }, "msg.createParam");
    const u32 container = Make(0, UiPlacementContainerProc, {0, 0, 10, 10});
    // The container asserts on a code it has no item for, whereas the queue's dequeue message
    // ignores an unknown code.
    TestExpectAssertion(
        [&] {
            u32 code = 1;
            FrameSendMessage(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, &code, nullptr);
        },
        "itemFrame");
}

} // namespace uiframequeue_test

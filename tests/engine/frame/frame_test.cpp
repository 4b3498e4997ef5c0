/*
 * Exercises the frame tree from creation to teardown: dispatch through stacked procedures,
 * notifications, visibility, placement, sibling and popup order, and anchor layout. The procedures
 * here log what they receive in g_calls, and tests compare that log, or the resulting rectangles,
 * with what they expect. Through g_handler a test can act from inside a message, and g_measure
 * supplies the size a frame answers when measured. Position changes take effect in
 * FrameUpdatePositions, so it runs between a change and the reading of a rectangle. The frame core
 * is global state, which the fixture starts and shuts down around each test.
 */
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace frame_test {

namespace {

struct Call {
    char proc;
    u32 frameId;
    u32 msgId;
    u32 reserved;
    // What this holds depends on msgId: the flag for enable, show and activate, the notification
    // code for the two notify messages, and 0 for the rest.
    unsigned_ptr data;
};
std::vector<Call> g_calls;
// Tests store lambdas here that capture their locals by reference, so it has to be cleared before
// messages can arrive after a test body has ended.
std::function<i32(const FrameMsgHdr &, void *, void *)> g_handler;
// Size by frame id, given by ProcA in answer to a measure message. A frame that is not listed
// keeps whatever size was already there.
std::map<u32, FrameVec2> g_measure;

// Runs on entry to a procedure, before it calls its base, so g_calls shows the order in which the
// procedures were entered.
i32 Record(char tag, const FrameMsgHdr &hdr, void *data) {
    unsigned_ptr value = 0;
    if (hdr.msgId == FRAME_MSG_ENABLE || hdr.msgId == FRAME_MSG_SHOW || hdr.msgId == FRAME_MSG_ACTIVATE) {
        // For these messages the pointer itself is the value; it must not be dereferenced.
        value = (unsigned_ptr)data;
    } else if (hdr.msgId == FRAME_MSG_NOTIFY || hdr.msgId == FRAME_MSG_NOTIFY_SELF) {
        value = ((FrameNotifyData *)data)->notifyId;
    }
    g_calls.push_back({tag, hdr.frameId, hdr.msgId, hdr.reserved, value});
    return 0;
}

i32 ProcA(const FrameMsgHdr &hdr, void *data, void *out) {
    Record('A', hdr, data);
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto it = g_measure.find(hdr.frameId);
        if (it != g_measure.end()) *((FrameMsgMeasure *)data)->size = it->second;
    }
    // Messages with frame id 0 belong to no single frame and are kept from the handler. A nonzero
    // answer from the handler ends the dispatch here, and the base procedure is not called.
    if (g_handler && hdr.frameId) {
        if (i32 r = g_handler(hdr, data, out)) return r;
    }
    return FrameCallBaseProc(hdr, data, out);
}
i32 ProcB(const FrameMsgHdr &hdr, void *data, void *out) {
    Record('B', hdr, data);
    // Naming a base procedure is how a class stack is formed: ProcB sits on ProcA, and ProcC on
    // ProcB. FrameCallBaseProc then passes a message down that stack.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) *((FrameBaseClassData *)data)->baseProc = ProcA;
    return FrameCallBaseProc(hdr, data, out);
}
i32 ProcC(const FrameMsgHdr &hdr, void *data, void *out) {
    Record('C', hdr, data);
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) *((FrameBaseClassData *)data)->baseProc = ProcB;
    // Adds 7 to whatever comes up from below, so a test can see that the lower answer is returned
    // through the stack: 7 + 0 = 7.
    if (hdr.msgId == FRAME_MSG_EX) return 7 + FrameCallBaseProc(hdr, data, out);
    return FrameCallBaseProc(hdr, data, out);
}

std::vector<Call> CallsOf(u32 msgId) {
    std::vector<Call> out;
    for (const Call &c : g_calls) {
        if (c.msgId == msgId) out.push_back(c);
    }
    return out;
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_handler = nullptr;
        g_measure.clear();
        // Screen of 800 x 600 with a pixel size of 1. The expected numbers in the popup and
        // placement tests derive from this.
        FrameCoreStartup(800, 600, 1);
    }
    void TearDown() override {
        // Shutting down destroys frames that are still alive and so sends messages; by then the
        // locals captured by the handler are gone.
        g_handler = nullptr;
        FrameCoreShutdown();
        EXPECT_EQ(FrameIdGetLiveCount(), 0u);
    }
    u32 Make(u32 parent, u32 code, u32 styles = 0, FrameProc proc = ProcA) {
        return FrameCreate(parent, styles, code, proc, nullptr, nullptr);
    }
};

TEST_F(FrameTest, RootIsIdOneAndIdsAreReusedOnlyAfterTheSweep) {
    EXPECT_EQ(FrameGetRootId(), 1u);
    EXPECT_FALSE(FrameIsValid(0));
    u32 a = Make(0, 1);
    u32 b = Make(0, 2);
    // The root holds id 1, so the first created frame gets 2.
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(FrameGetParent(a), 1u);
    EXPECT_TRUE(FrameIsValid(FrameGetParent(a)));
    FrameDestroy(a);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_EQ(Make(0, 3), 4u); // released, not yet free
    // A destroyed frame's id stays reserved until the sweep, so that a stale id does not suddenly
    // name a new frame in between.
    FrameIdSweep();
    EXPECT_EQ(Make(0, 4), a); // the swept id comes before any never-used one
}

TEST_F(FrameTest, ClassStackIsBuiltBaseFirstAndTornDownTopFirst) {
    u32 f = Make(0, 1, 0, ProcC);
    std::vector<char> creates, destroys;
    for (const Call &c : CallsOf(FRAME_MSG_CREATE)) {
        creates.push_back(c.proc);
        EXPECT_EQ(c.reserved, 0u);
    }
    // A create message reaches the base first, so a derived procedure can count on its base being
    // set up; destruction runs the other way for the same reason.
    EXPECT_EQ(creates, (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_EQ(FrameSendMessage(f, FRAME_MSG_EX, nullptr, nullptr), 7);
    EXPECT_TRUE(FrameHasClass(f, ProcB));
    FrameDestroy(f);
    for (const Call &c : CallsOf(FRAME_MSG_DESTROY)) destroys.push_back(c.proc);
    EXPECT_EQ(destroys, (std::vector<char>{'C', 'B', 'A'}));
    // System ids are refused by the public send.
    u32 g = Make(0, 2);
    g_calls.clear();
    EXPECT_EQ(FrameSendMessage(g, FRAME_MSG_SIZE, nullptr, nullptr), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(FrameTest, RegisterOncePerProcedureAndUnregisterOnceAtShutdown) {
    Make(0, 1, 0, ProcB);
    Make(0, 2, 0, ProcB);
    Make(0, 3, 0, ProcA);
    // Three frames, but two procedures: ProcB brings ProcA in as its base, and the third frame
    // uses ProcA again.
    EXPECT_EQ(CallsOf(FRAME_MSG_CLASS_REGISTER).size(), 2u);
    g_calls.clear();
    FrameCoreShutdown();
    auto unreg = CallsOf(FRAME_MSG_CLASS_UNREGISTER);
    ASSERT_EQ(unreg.size(), 2u);
    EXPECT_NE(unreg[0].proc, unreg[1].proc);
    EXPECT_EQ(FrameMsgRegistryCount(), 0u);
    // TearDown shuts the core down once more, so it has to be running again by then.
    FrameCoreStartup(800, 600, 1);
    EXPECT_EQ(FrameGetRootId(), 1u);
}

TEST_F(FrameTest, HiddenAndDisabledStylesAreSetBeforeCreateWithoutMessages) {
    u32 seenState = 0;
    g_handler = [&](const FrameMsgHdr &hdr, void *, void *) {
        // Reads the state from inside the create message, the earliest point a procedure could
        // look at it. The created flag is not set yet at that time.
        if (hdr.msgId == FRAME_MSG_CREATE) seenState = FrameFromId(hdr.frameId)->m_state;
        return 0;
    };
    u32 f = Make(0, 1, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_EQ(seenState & (FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED),
              FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED);
    EXPECT_EQ(seenState & FRAME_STATE_CREATED, 0u);
    EXPECT_TRUE(CallsOf(FRAME_MSG_SHOW).empty());
    EXPECT_TRUE(CallsOf(FRAME_MSG_ENABLE).empty());
    EXPECT_FALSE(FrameIsShown(f));
    EXPECT_FALSE(FrameIsEnabled(f));
}

TEST_F(FrameTest, ParentDestroyingNewChildOnCreatedNotification) {
    u32 parent = Make(0, 1);
    g_handler = [&](const FrameMsgHdr &hdr, void *data, void *) {
        if (hdr.msgId == FRAME_MSG_NOTIFY && hdr.frameId == parent &&
            ((FrameNotifyData *)data)->notifyId == FRAME_NOTIFY_CREATED) {
            // The parent hears of the child before the child gets its post-create message, and may
            // destroy it there.
            FrameDestroy(((FrameNotifyData *)data)->childId);
        }
        return 0;
    };
    g_calls.clear();
    u32 child = Make(parent, 5);
    // FrameCreate still answers the id of the frame that died. A caller must therefore check
    // FrameIsValid and not just compare with 0.
    EXPECT_NE(child, 0u);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_TRUE(CallsOf(FRAME_MSG_POST_CREATE).empty());
}

TEST_F(FrameTest, CreateAnswersTheNewFrameWhenItsCreationMadeOthers) {
    u32 parent = Make(0, 1);
    u32 made[2] = {0, 0};
    bool making[2] = {false, false};
    g_handler = [&](const FrameMsgHdr &hdr, void *data, void *) {
        // The parent hears of the child and makes a sibling; the child makes a child of its own.
        if (hdr.msgId == FRAME_MSG_NOTIFY && hdr.frameId == parent && !making[0] &&
            ((FrameNotifyData *)data)->notifyId == FRAME_NOTIFY_CREATED) {
            // Set before the nested Make: that call notifies the same parent again, and without
            // the flag the handler would create siblings without end.
            making[0] = true;
            made[0] = Make(parent, 7);
        } else if (hdr.msgId == FRAME_MSG_POST_CREATE && FrameGetChildCode(hdr.frameId) == 5 && !making[1]) {
            making[1] = true;
            made[1] = Make(hdr.frameId, 8);
        }
        return 0;
    };
    u32 child = Make(parent, 5);
    g_handler = nullptr;
    // FrameCreate has to answer its own frame, not the one created last, even though two others
    // were made while it ran.
    EXPECT_EQ(FrameGetChild(parent, 5), child);
    EXPECT_EQ(FrameGetChild(parent, 7), made[0]);
    EXPECT_EQ(FrameGetChild(child, 8), made[1]);
}

TEST_F(FrameTest, DestroyDuringCreationIsRefused) {
    u32 parent = Make(0, 1);
    u32 child = 0;
    g_handler = [&](const FrameMsgHdr &hdr, void *, void *) {
        if (hdr.msgId == FRAME_MSG_CREATE && hdr.frameId != parent) {
            child = hdr.frameId;
            FrameDestroy(hdr.frameId); // itself, still building
            FrameDestroy(parent);      // its parent, whose subtree holds it
            // The child is still being created, so this is refused as well: destroying the
            // children would free the frame under the running create call.
            FrameDestroyChildren(parent);
        }
        return 0;
    };
    Make(parent, 2);
    g_handler = nullptr;
    EXPECT_TRUE(FrameIsValid(child));
    EXPECT_TRUE(FrameIsValid(parent));
    // A refused destroy leaves no trace. The parent is not marked as dying, and the ordinary
    // destroy below still works.
    EXPECT_FALSE(FrameIsDestroying(parent));
    FrameDestroy(parent);
    EXPECT_FALSE(FrameIsValid(child));
}

TEST_F(FrameTest, ChildrenDieLastFirstAndEachParentIsTold) {
    u32 parent = Make(0, 1);
    u32 c1 = Make(parent, 1), c2 = Make(parent, 2);
    g_calls.clear();
    FrameDestroy(parent);
    std::vector<u32> order, told;
    for (const Call &c : CallsOf(FRAME_MSG_DESTROY)) order.push_back(c.frameId);
    // The subtree goes first, the last child before the first, and the parent's own destroy
    // message comes at the end.
    EXPECT_EQ(order, (std::vector<u32>{c2, c1, parent}));
    for (const Call &c : CallsOf(FRAME_MSG_NOTIFY)) {
        if (c.data == FRAME_NOTIFY_DESTROYING) told.push_back(c.frameId);
    }
    EXPECT_EQ(told, (std::vector<u32>{parent, parent})); // the root has no procedure
}

TEST_F(FrameTest, NotifySelfHandledStopsTheParent) {
    u32 parent = Make(0, 1);
    u32 child = Make(parent, 2);
    g_handler = [&](const FrameMsgHdr &hdr, void *, void *out) {
        // Writing 1 to out marks the notification as handled by the child, so it is not passed on
        // to the parent.
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && hdr.frameId == child) *(i32 *)out = 1;
        return 0;
    };
    g_calls.clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(CallsOf(FRAME_MSG_NOTIFY_SELF).size(), 1u);
    EXPECT_TRUE(CallsOf(FRAME_MSG_NOTIFY).empty());
    g_handler = [&](const FrameMsgHdr &hdr, void *, void *) {
        // The child destroys itself inside its own notification. After the callback the core must
        // notice this and not forward the code on behalf of a dead frame.
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && hdr.frameId == child) FrameDestroy(child);
        return 0;
    };
    g_calls.clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    // The parent may still hear that the child is being destroyed, so only this one code is ruled
    // out.
    for (const Call &c : CallsOf(FRAME_MSG_NOTIFY)) EXPECT_NE(c.data, (unsigned_ptr)FRAME_NOTIFY_EX);
    // Codes of the frame system itself are refused.
    g_calls.clear();
    FrameNotifyParent(parent, FRAME_NOTIFY_CLOSE, 0, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(FrameTest, BroadcastOncePerSubscriberSkippingDestroyedOnes) {
    const u32 msg = 0x10000001;
    u32 a = Make(0, 1), b = Make(0, 2), c = Make(0, 3);
    FrameRegisterMessage(a, msg);
    // Registering twice still means one delivery for each broadcast.
    FrameRegisterMessage(a, msg);
    FrameRegisterMessage(b, msg);
    FrameRegisterMessage(c, msg);
    u32 late = 0;
    g_handler = [&](const FrameMsgHdr &hdr, void *, void *) {
        if (hdr.msgId == msg && hdr.frameId == a) {
            // Changes the subscriber list in the middle of a broadcast. The destroyed frame must
            // be skipped, and the newly registered one must wait for the next broadcast.
            FrameDestroy(b);
            late = Make(0, 4);
            FrameRegisterMessage(late, msg);
        }
        return 0;
    };
    g_calls.clear();
    FrameBroadcastMessage(msg, nullptr, nullptr);
    std::vector<u32> got;
    for (const Call &call : CallsOf(msg)) got.push_back(call.frameId);
    EXPECT_EQ(got, (std::vector<u32>{a, c}));
    // Without this the second broadcast would run the handler again and create and register yet
    // another frame.
    g_handler = nullptr;
    g_calls.clear();
    FrameUnregisterMessage(c, msg);
    FrameBroadcastMessage(msg, nullptr, nullptr);
    got.clear();
    for (const Call &call : CallsOf(msg)) got.push_back(call.frameId);
    EXPECT_EQ(got, (std::vector<u32>{a, late}));
}

TEST_F(FrameTest, SubclassAndUnsubclass) {
    u32 f = Make(0, 1);
    u32 index = FrameSubclass(f, ProcB, 0x10);
    // ProcA holds index 0, so the added procedure gets 1 and sees messages first.
    EXPECT_EQ(index, 1u);
    g_calls.clear();
    FrameSendMessage(f, FRAME_MSG_EX, nullptr, nullptr);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].proc, 'B');
    EXPECT_EQ(g_calls[1].proc, 'A');
    FrameUnsubclass(f, 0); // not the top: refused
    EXPECT_TRUE(FrameHasClass(f, ProcB));
    FrameUnsubclass(f, 1);
    EXPECT_FALSE(FrameHasClass(f, ProcB));
}

TEST_F(FrameTest, EnableShowAndUiCount) {
    u32 f = Make(0, 1, FRAME_STYLE_DISABLED);
    g_calls.clear();
    FrameEnable(f, 5);
    auto enables = CallsOf(FRAME_MSG_ENABLE);
    ASSERT_EQ(enables.size(), 1u);
    // The value is handed on as given, not reduced to 0 or 1. Enabling a frame that is already
    // enabled sends nothing.
    EXPECT_EQ(enables[0].data, 5u);
    FrameEnable(f, 1);
    EXPECT_EQ(CallsOf(FRAME_MSG_ENABLE).size(), 1u);
    EXPECT_TRUE(FrameIsEnabled(f));

    // Hiding is counted and the answer is the state after the call: two hides need two shows, so
    // the first show still answers false.
    EXPECT_FALSE(FrameShowUi(false));
    EXPECT_FALSE(FrameShowUi(false));
    EXPECT_FALSE(FrameShowUi(true));
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_TRUE(FrameShowUi(true));

    u32 popup = Make(0, 2, FRAME_STYLE_POPUP);
    u32 inner = Make(popup, 1);
    FrameEnable(1, 0); // root disabled: the popup is a boundary
    EXPECT_TRUE(FrameIsEnabledInTree(inner));
    // This frame is no popup, so the disabled root reaches it although its own flag says enabled.
    EXPECT_FALSE(FrameIsEnabledInTree(f));
    FrameShow(popup, 0);
    // The frame itself was never hidden; a hidden ancestor is enough.
    EXPECT_FALSE(FrameIsVisible(inner));
}

// Placement: the frame rect relative to a parent of the given client width.
struct SpanCase {
    u32 flags;
    float v0, v1;
    float parentWidth;
    float x0, x1;
};

TEST_F(FrameTest, HorizontalPlacementTable) {
    // With both sides set, the values are insets: 10 to 200 - 10 = 190. In a parent 15 wide the
    // right edge would be 5, left of x0, so it is held at 10. With the right side alone, both
    // values count from the right edge: 200 - 30 = 170 and 200 - 10 = 190.
    const SpanCase cases[] = {
        {FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT, 10, 10, 200, 10, 190},
        {FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT, 10, 10, 15, 10, 10},
        {0, 50, 50, 200, 50, 150},
        {FRAME_PLACE_LEFT, 20, 70, 200, 20, 70},
        {FRAME_PLACE_RIGHT, 30, 10, 200, 170, 190},
    };
    for (const SpanCase &c : cases) {
        u32 parent = Make(0, 1);
        FrameSetPosition(parent, {0, 0}, {c.parentWidth, 100});
        u32 child = Make(parent, 1);
        FramePlacement p{c.flags | FRAME_PLACE_BOTTOM, c.v0, 0, c.v1, 20};
        FrameSetPlacement(child, &p);
        // A measured size of zero keeps the frame's own wishes out of the result, so the table
        // tests the placement values alone.
        g_measure[child] = {0, 0};
        FrameUpdatePositions();
        FrameRect r = FrameGetFrameRect(child);
        EXPECT_FLOAT_EQ(r.x0, c.x0) << c.flags << " " << c.parentWidth;
        EXPECT_FLOAT_EQ(r.x1, c.x1) << c.flags << " " << c.parentWidth;
        FrameDestroy(parent);
    }
}

TEST_F(FrameTest, MovedWithoutSizeAndTinyChangesSendNothing) {
    u32 f = Make(0, 1);
    FrameSetPosition(f, {10, 10}, {100, 50});
    FrameUpdatePositions();
    g_calls.clear();
    FrameMoveTo(f, {20, 10});
    FrameUpdatePositions();
    EXPECT_EQ(CallsOf(FRAME_MSG_MOVED).size(), 1u);
    EXPECT_TRUE(CallsOf(FRAME_MSG_SIZE).empty());
    g_calls.clear();
    // A shift of 0.05 counts as no change, so neither message is sent.
    FrameMoveTo(f, {20.05f, 10});
    FrameUpdatePositions();
    EXPECT_TRUE(CallsOf(FRAME_MSG_MOVED).empty());
    EXPECT_TRUE(CallsOf(FRAME_MSG_SIZE).empty());
    FrameMoveTo(f, {0, 0});
    FrameUpdatePositions();
    FrameRect r = FrameGetFrameRect(f);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    // Moving keeps the size: 0 + 100.
    EXPECT_EQ(r.x1, 100);
}

TEST_F(FrameTest, PopupIsShiftedBackOntoTheScreenOrClipped) {
    u32 p = Make(0, 1, FRAME_STYLE_POPUP);
    FrameSetPosition(p, {750, -20}, {100, 50});
    FrameUpdatePositions();
    FrameRect r = FrameGetFrameRect(p);
    // The right edge would be 750 + 100 = 850, so the popup moves left by 50 and keeps its width.
    // In the same way y moves from -20 to 0.
    EXPECT_FLOAT_EQ(r.x0, 700);
    EXPECT_FLOAT_EQ(r.x1, 800);
    EXPECT_FLOAT_EQ(r.y0, 0);
    EXPECT_FLOAT_EQ(r.y1, 50);
    FrameSetPosition(p, {-10, 0}, {1000, 50});
    FrameUpdatePositions();
    r = FrameGetFrameRect(p);
    EXPECT_FLOAT_EQ(r.x0, 0);
    // 1000 units cannot fit by shifting, so here the rectangle is cut to the screen's width.
    EXPECT_FLOAT_EQ(r.x1, 800);
    u32 modal = Make(0, 2, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
    FrameSetPosition(modal, {0, 0}, {200, 100});
    FrameUpdatePositions();
    r = FrameGetFrameRect(modal);
    // A modal popup ignores the position asked for and is centred: (800 - 200) / 2 = 300 and (600
    // - 100) / 2 = 250.
    EXPECT_FLOAT_EQ(r.x0, 300);
    EXPECT_FLOAT_EQ(r.y0, 250);
}

TEST_F(FrameTest, ChildWaitsForItsParentAndOutsideFramesAreClipped) {
    u32 parent = Make(0, 1);
    u32 child = Make(parent, 1);
    FrameSetPosition(child, {5, 5}, {10, 10});
    FrameRecord *c = FrameFromId(child);
    // Position the child alone: its parent was never positioned.
    FrameUpdatePosition(child);
    // The child's place is relative to its parent, so without a positioned parent there is nothing
    // to compute from and the flag stays clear.
    EXPECT_FALSE(c->m_state & FRAME_STATE_POSITIONED);
    FrameSetPosition(parent, {100, 100}, {50, 50});
    FrameUpdatePositions();
    EXPECT_TRUE(c->m_state & FRAME_STATE_POSITIONED);
    // Parent origin 100 plus the offset 5.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(child).x0, 105);
    u32 normalized = Make(0, 2, FRAME_STYLE_NORMALIZED);
    FrameSetPosition(normalized, {0, 0}, {50, 50});
    u32 out = Make(normalized, 1);
    // Starts at x 60 while the parent ends at 50, so nothing of the frame is left inside it.
    FrameSetPosition(out, {60, 0}, {10, 10});
    FrameUpdatePositions();
    EXPECT_FALSE(FrameIsVisible(out));
    // The point lies within the frame's own span of 60 to 70; it misses because that part is
    // clipped away.
    EXPECT_EQ(FrameHitTest(out, {65, 5}), 0);
    EXPECT_EQ(FrameHitTest(child, {106, 106}), 1);
}

TEST_F(FrameTest, ScreenSizeChangeRepositionsEverything) {
    u32 f = Make(0, 1);
    FramePlacement p{FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, 100, 100, 0, 0};
    FrameSetPlacement(f, &p);
    FrameUpdatePositions();
    // Offsets from the right and top edges follow the screen: 800 - 100 = 700 here, and after the
    // resize 1000 - 100 = 900 and 500 - 100 = 400.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(f).x0, 700);
    FrameRectSetScreen(1000, 500, 1);
    // Marks the existing layout as out of date, so that the update below works out every frame
    // again for the new size.
    FrameRectInvalidateAll();
    FrameUpdatePositions();
    EXPECT_FLOAT_EQ(FrameGetFrameRect(f).x0, 900);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(f).y0, 400);
}

TEST_F(FrameTest, DepthOrderInsertion) {
    u32 parent = Make(0, 1);
    u32 a = Make(parent, 1), b = Make(parent, 2);
    FrameSetLayer(b, 2);
    u32 c = Make(parent, 3);
    FrameSetLayer(c, 1);
    u32 d = Make(parent, 4);
    FrameSetLayer(d, 2);
    std::vector<u32> order;
    // Relation 0 gives the first child, and relation 2 steps to the next one until 0 comes back.
    for (u32 f = FrameGetRelative(parent, 0, 0); f; f = FrameGetRelative(parent, 2, f)) order.push_back(f);
    // Layers run from low to high, here 0, 1, 2, 2. A frame joining a layer goes behind those
    // already in it, so d follows b.
    EXPECT_EQ(order, (std::vector<u32>{a, c, b, d}));
    // New frames (layer 0) follow the last of their layer, before the higher ones.
    const u32 e = Make(parent, 5), f = Make(parent, 6);
    order.clear();
    for (u32 g = FrameGetRelative(parent, 0, 0); g; g = FrameGetRelative(parent, 2, g)) order.push_back(g);
    EXPECT_EQ(order, (std::vector<u32>{a, e, f, c, b, d}));
    FrameDestroy(e);
    FrameDestroy(f);
    EXPECT_EQ(FrameGetRelative(parent, 5, d), 0u);
    EXPECT_EQ(FrameGetRelative(parent, 3, 0), d);
    // An explicit order outranks the layers: d has layer 2 and still becomes the first child.
    // Passing 1 makes it the last again.
    FrameSetSiblingOrder(d, 0, 0);
    EXPECT_EQ(FrameGetRelative(parent, 1, 0), d);
    FrameSetSiblingOrder(d, 1, 0);
    EXPECT_EQ(FrameGetRelative(parent, 3, 0), d);
}

TEST_F(FrameTest, LookupByCodeAndName) {
    u32 parent = Make(0, 1);
    u32 a = FrameCreate(parent, 0, 7, ProcA, nullptr, u"Button");
    u32 b = FrameCreate(parent, 0, 8, ProcA, nullptr, u"button");
    EXPECT_EQ(FrameGetChild(parent, 8), b);
    // Names are compared without regard to case. Both children match here, and the one created
    // first is found.
    EXPECT_EQ(FrameGetChildByName(parent, u"BUTTON"), a);
    // Parent 0 stands for the root.
    EXPECT_EQ(FrameGetChild(0, 1), parent);
    EXPECT_TRUE(FrameIsAncestor(parent, b));
    EXPECT_FALSE(FrameIsAncestor(b, parent));
    EXPECT_FALSE(FrameIsAncestor(parent, 0));
}

TEST_F(FrameTest, MarkerWalkSurvivesDestruction) {
    u32 parent = Make(0, 1);
    std::vector<u32> kids;
    for (u32 i = 0; i < 4; ++i) kids.push_back(Make(parent, i));
    FrameRecord *p = FrameFromId(parent);
    // The marker holds the place of the walk in the sibling list, so it must stay alive for the
    // whole loop.
    FrameRelation marker;
    std::vector<u32> seen;
    for (FrameRecord *f = FrameRelationStep(p, 1, &marker); f; f = FrameRelationStep(p, 5, &marker)) {
        seen.push_back(f->m_msg.m_id);
        if (f->m_msg.m_id == kids[1]) {
            // Destroys the frame being visited and the one after it. A walk that kept a pointer to
            // either would now read freed memory; the marker carries on with kids[3].
            FrameDestroy(kids[1]);
            FrameDestroy(kids[2]);
        }
    }
    EXPECT_EQ(seen, (std::vector<u32>{kids[0], kids[1], kids[3]}));
    EXPECT_EQ(FrameGetRelative(parent, 1, 0), kids[0]); // markers are skipped by walks
}

TEST_F(FrameTest, PopupActivationOrder) {
    u32 p1 = Make(0, 1, FRAME_STYLE_POPUP);
    u32 p2 = Make(0, 2, FRAME_STYLE_POPUP);
    u32 tip = Make(0, FRAME_TIP_CODE, FRAME_STYLE_POPUP);
    u32 inside = Make(p1, 1);
    g_calls.clear();
    // Activating a frame inside a popup activates that popup. The popup that was on top is told
    // first, with 0, and then the new one with 1.
    FrameActivate(inside);
    auto acts = CallsOf(FRAME_MSG_ACTIVATE);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].frameId, tip); // the popup on top
    EXPECT_EQ(acts[0].data, 0u);
    EXPECT_EQ(acts[1].frameId, p1);
    EXPECT_EQ(acts[1].data, 1u);
    u32 p3 = Make(0, 3, FRAME_STYLE_POPUP);
    TArray<FrameRecord *> order;
    FrameRelationCollectPopups(&order);
    std::vector<u32> ids;
    for (u32 i = 0; i < order.Count(); ++i) ids.push_back(order[i]->m_msg.m_id);
    // The list runs from bottom to top. Activation lifted p1 over p2, the new p3 went above p1,
    // and the frame with the tooltip code stays over them.
    EXPECT_EQ(ids, (std::vector<u32>{p2, p1, p3, tip}));
    g_calls.clear();
    FrameActivate(Make(0, 9)); // inside no popup: only deactivates
    acts = CallsOf(FRAME_MSG_ACTIVATE);
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].data, 0u);
    // With the tooltip out of the way p3 is on top, so destroying it hands the activation to the
    // next popup below, p1.
    FrameDestroy(tip);
    g_calls.clear();
    FrameDestroy(p3);
    acts = CallsOf(FRAME_MSG_ACTIVATE);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].frameId, p1);
    EXPECT_EQ(acts[1].data, 1u);
}

TEST_F(FrameTest, DragFrameEndsBelowTheTooltip) {
    u32 p1 = Make(0, 1, FRAME_STYLE_POPUP);
    u32 tip = Make(0, FRAME_TIP_CODE, FRAME_STYLE_POPUP);
    u32 drag = FrameCreateDragFrame(0, ProcA, nullptr, {10, 10}, {0, 0});
    TArray<FrameRecord *> order;
    FrameRelationCollectPopups(&order);
    std::vector<u32> ids;
    for (u32 i = 0; i < order.Count(); ++i) ids.push_back(order[i]->m_msg.m_id);
    // The drag frame is created last and yet goes under the tooltip.
    EXPECT_EQ(ids, (std::vector<u32>{p1, drag, tip}));
    // Takes no id: the core remembers which frame is the drag frame.
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameIsValid(drag));
}

TEST_F(FrameTest, MarginsPlacement) {
    u32 parent = Make(0, 1);
    FrameSetPosition(parent, {0, 0}, {100, 50});
    u32 f = Make(parent, 1);
    g_measure[f] = {30, 20};
    FrameRect m{0, 0, 100, 50};
    FrameMarginsParams params{};
    FrameMarginsPlace(f, 0x20 | 0x4 | 0x1 | 0x80, &m, &params);
    EXPECT_EQ(params.outX, 0);
    EXPECT_EQ(params.outY, 0);
    // The frame measures 30 x 20 but is stretched to the full width of 100, keeping its height of
    // 20. The free x range then shrinks to its middle, 50.
    EXPECT_EQ(params.outWidth, 100);
    EXPECT_EQ(params.outHeight, 20);
    EXPECT_EQ(m.x0, 50);
    EXPECT_EQ(m.x1, 50);

    m = {0, 0, 100, 50};
    // Without params the result goes to the frame itself and shows after the next update. The
    // frame is centred, (100 - 30) / 2 = 35 and (50 - 20) / 2 = 15, and the margins stay as they
    // were.
    FrameMarginsPlace(f, 0x2, &m, nullptr);
    FrameUpdatePositions();
    FrameRect r = FrameGetFrameRect(f);
    EXPECT_EQ(r.x0, 35);
    EXPECT_EQ(r.y0, 15);
    EXPECT_EQ(m.x1, 100);

    m = {0, 0, 100, 50};
    FrameMarginsPlace(f, 0x4, &m, &params); // no vertical flag: reported, y 0
    EXPECT_EQ(params.outY, 0);

    m = {0, 0, 100, 50};
    FrameVec2 occupied{0, 0};
    FrameMarginsMeasure(f, 0x1 | 0x4 | 0x100, &m, &occupied, nullptr);
    // The free area loses the measured height of 20 at its low edge, and the same 20 is added to
    // the occupied height.
    EXPECT_EQ(m.y0, 20);
    EXPECT_EQ(occupied.y, 20);
    EXPECT_EQ(occupied.x, 30);
    FrameMarginsConsume(40, 0x10, &m, &occupied);
    EXPECT_EQ(m.y1, 20); // clamped at y0
    // Only 50 - 20 = 30 of the 40 units asked for were free, so the occupied height grows by 30,
    // not by 40.
    EXPECT_EQ(occupied.y, 50);
}

TEST_F(FrameTest, MapPointAndSnapping) {
    u32 a = Make(0, 1);
    FrameSetPosition(a, {10, 20}, {100, 100});
    FrameUpdatePositions();
    FrameVec2 p = FrameMapPoint(a, {1, 2}, 0);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 22);
    p = FrameMapPoint(a, {1, 2}, a);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    FrameRectSetScreen(800, 600, 0.5f);
    FrameRectInvalidateAll();
    // Pixels are 0.5 wide here. Snapping goes up, 1.2 to 1.5 although 1.0 is nearer, but an excess
    // as small as 0.004 is ignored. Rounding a point takes the nearest pixel instead.
    EXPECT_FLOAT_EQ(FrameSnapToPixel(1.2f), 1.5f);
    EXPECT_FLOAT_EQ(FrameSnapToPixel(1.004f), 1.0f);
    EXPECT_FLOAT_EQ(FrameRoundPointToPixel({1.3f, 0}).x, 1.5f);
}

// Anchor layout in a 300 x 100 container; children measure 40 x 20.
struct AnchorCase {
    u32 flags;
    float x0, y0;
};

TEST_F(FrameTest, AbsoluteAnchors) {
    // Against the far edge a child starts at 300 - 40 = 260 or 100 - 20 = 80; in the middle it
    // starts at (300 - 40) / 2 = 130 or (100 - 20) / 2 = 40.
    const AnchorCase cases[] = {
        {0x900, 0, 40},
        {0xA00, 260, 40},
        {0x840, 130, 0},
        {0xD00, 0, 80},
    };
    for (const AnchorCase &c : cases) {
        u32 box = Make(0, 1);
        FrameSetPosition(box, {0, 0}, {300, 100});
        u32 child = Make(box, 0);
        g_measure[child] = {40, 20};
        FrameAddAnchor(box, 0, c.flags, -1);
        FrameUpdatePositions();
        FrameRect r = FrameGetFrameRect(child);
        EXPECT_FLOAT_EQ(r.x0, c.x0) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(r.y0, c.y0) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 40);
        FrameDestroy(box);
    }
}

// Part modules that log what the core asks of them.
std::vector<std::string> g_parts;
// The name is a template argument, so each instance is a plain function that can go into a
// procedure table and still log its own tag. State hooks log the bare name, destroy hooks add a
// minus, create hooks a plus.
template <const char *Name> void LogState(FrameRecord *, u32, u32) {
    g_parts.push_back(Name);
}
template <const char *Name> void LogDestroy(FrameRecord *) {
    g_parts.push_back(std::string(Name) + "-");
}
template <const char *Name> void LogCreate(FrameRecord *) {
    g_parts.push_back(std::string(Name) + "+");
}
// Named arrays because a string literal cannot be a template argument.
constexpr char kCache[] = "cache", kContent[] = "content", kGamepad[] = "gamepad", kKey[] = "key",
               kMouse[] = "mouse", kText[] = "text", kTooltip[] = "tooltip", kTimer[] = "timer",
               kNonClient[] = "nonclient";

TEST_F(FrameTest, PartModulesHearStateChangesAndTeardownInTheirOrder) {
    // The tables are static because registering hands over their address, which must stay good for
    // as long as a module is registered.
    static const FrameCacheProcs cache{LogState<kCache>, [] {}, LogDestroy<kCache>, [](FrameRecord *) {}};
    static const FrameContentProcs content{
        LogState<kContent>,
        [](FrameRecord *, bool, bool, bool, bool) {},
        [](u32, const FrameAddContentData &add, u32 argb) { return (i32)argb; },
        LogDestroy<kContent>,
        [](FrameRecord *) {},
        [](FrameRecord *) {}};
    static const FrameGamepadProcs gamepad{LogState<kGamepad>, LogDestroy<kGamepad>};
    static const FrameKeyProcs key{LogState<kKey>, LogDestroy<kKey>, LogCreate<kKey>};
    static const FrameMouseProcs mouse{LogState<kMouse>, [] {},
                                       [] {
                                           return FrameVec2{0, 0};
                                       },
                                       LogDestroy<kMouse>, LogCreate<kMouse>};
    static const FrameNonClientProcs nonClient{LogDestroy<kNonClient>};
    static const FrameTextStyleProcs text{LogState<kText>, [] { return 0.0f; }, [](FrameRecord *) {}};
    static const FrameTimerProcs timers{LogDestroy<kTooltip>, LogDestroy<kTimer>};
    g_frameCacheSeam.Register(&cache);
    g_frameContentSeam.Register(&content);
    g_frameGamepadSeam.Register(&gamepad);
    g_frameKeySeam.Register(&key);
    g_frameMouseSeam.Register(&mouse);
    g_frameNonClientSeam.Register(&nonClient);
    g_frameTextStyleSeam.Register(&text);
    g_frameTimerSeam.Register(&timers);

    g_parts.clear();
    u32 id = Make(0, 1);
    // Only the first two entries are compared, since state changes during creation may log more
    // after them.
    EXPECT_EQ(std::vector<std::string>(g_parts.begin(), g_parts.begin() + 2),
              (std::vector<std::string>{"key+", "mouse+"}));
    g_parts.clear();
    FrameStateChange(FrameFromId(id), FRAME_STATE_HIDDEN, 0, 0);
    EXPECT_EQ(g_parts, (std::vector<std::string>{"cache", "content", "gamepad", "key", "mouse", "text"}));

    // The default procedure's content comes from the content module: the solid colour of the layer.
    FrameAddContentData add{0, 0, {0, 0, 1, 1}, 3, nullptr};
    FrameMsgHdr hdr{id, FRAME_MSG_ADD_CONTENT, nullptr, 0, 0, 0};
    // The content hook returns the colour it was passed, so this answer shows which colour the
    // default procedure chose.
    EXPECT_EQ((u32)FrameDefProc(hdr, &add, nullptr), 0xffffffffu);

    g_parts.clear();
    FrameDestroy(id);
    std::vector<std::string> teardown; // the destroy hooks; state hooks hear the frame's last changes
    for (const std::string &part : g_parts) {
        if (part.back() == '-') teardown.push_back(part);
    }
    EXPECT_EQ(teardown, (std::vector<std::string>{"key-", "mouse-", "tooltip-", "timer-", "nonclient-",
                                                  "gamepad-", "content-", "cache-"}));

    // The modules are global and would go on logging in later tests if they stayed registered.
    g_frameCacheSeam.Register(nullptr);
    g_frameContentSeam.Register(nullptr);
    g_frameGamepadSeam.Register(nullptr);
    g_frameKeySeam.Register(nullptr);
    g_frameMouseSeam.Register(nullptr);
    g_frameNonClientSeam.Register(nullptr);
    g_frameTextStyleSeam.Register(nullptr);
    g_frameTimerSeam.Register(nullptr);
    // Without a content module the default procedure adds nothing.
    u32 plain = Make(0, 2);
    // The header still names the destroyed frame, so it has to be pointed at a live one.
    hdr.frameId = plain;
    EXPECT_EQ(FrameDefProc(hdr, &add, nullptr), 0);
}

// A text style module whose default line is 5 units high.
const FrameTextStyleProcs kLineHeight5{[](FrameRecord *, u32, u32) {}, [] { return 5.0f; }, [](FrameRecord *) {}};

TEST_F(FrameTest, RelativeAnchorsAndOversizedChildren) {
    g_frameTextStyleSeam.Register(&kLineHeight5);
    u32 box = Make(0, 1);
    FrameSetPosition(box, {0, 0}, {300, 100});
    u32 a = Make(box, 0), b = Make(box, 1), big = Make(box, 2);
    g_measure[a] = {40, 20};
    g_measure[b] = {30, 20};
    g_measure[big] = {500, 200};
    FrameAddAnchor(box, 0, 0x100, -1);
    FrameAddAnchor(box, 1, 0x2 | 0x20, -1);
    FrameAddAnchor(box, 2, 0x800, -1);
    FrameUpdatePositions();
    g_frameTextStyleSeam.Register(nullptr);
    FrameRect rb = FrameGetFrameRect(b);
    // The first child covers x 0 to 40, and the default line height of 5 is the gap: 40 + 5 = 45.
    // Both sit on the same row, at (100 - 20) / 2 = 40.
    EXPECT_FLOAT_EQ(rb.x0, 45);
    EXPECT_FLOAT_EQ(rb.y0, 40);
    FrameRect rbig = FrameGetFrameRect(big);
    // Centring a child of 500 x 200 in 300 x 100 would give negative coordinates, so it is held at
    // the origin and runs over the far edges.
    EXPECT_FLOAT_EQ(rbig.x0, 0);
    EXPECT_FLOAT_EQ(rbig.y0, 0);
}

TEST_F(FrameTest, AnchorMeasure) {
    g_frameTextStyleSeam.Register(&kLineHeight5);
    u32 box = Make(0, 1);
    u32 l = Make(box, 0), r = Make(box, 1), c = Make(box, 2);
    g_measure[l] = {40, 10};
    g_measure[r] = {60, 10};
    g_measure[c] = {20, 10};
    FrameAddAnchor(box, 0, 0x800 | 0x40 | 0x100, -1);
    FrameAddAnchor(box, 1, 0x800 | 0x40 | 0x200, -1);
    FrameVec2 need = FrameMeasureUnbounded(box);
    // The widths 40 and 60 plus one gap of 5. Heights do not add up, as the children share a row.
    EXPECT_FLOAT_EQ(need.x, 100 + 5);
    EXPECT_FLOAT_EQ(need.y, 10);
    FrameAddAnchor(box, 2, 0x800 | 0x40, -1);
    need = FrameMeasureUnbounded(box);
    // The third child has to stay in the middle, so both sides need room for the wider neighbour:
    // 2 * 60 + 20 = 140, plus a gap on each side.
    EXPECT_FLOAT_EQ(need.x, 140 + 2 * 5);
    g_frameTextStyleSeam.Register(nullptr);
}

} // namespace

namespace {
TEST(FrameDeathTest, UnknownRelationCodeIsFatal) {
    // The core is started inside the lambda, without the fixture, so the whole setup belongs to
    // the code that is expected to die. 9 is not a relation the switch knows, and the message text
    // must match.
    TestExpectAssertion(
        [&] {
            FrameCoreStartup(800, 600, 1);
            u32 f = FrameCreate(0, 0, 1, ProcA, nullptr, nullptr);
            FrameGetRelative(f, 9, 0);
        },
        "No valid case for switch variable 'relation'");
}
} // namespace

} // namespace frame_test

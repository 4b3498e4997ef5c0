// The control framework: focus traversal inside dialogs, the dialog's focus and enable rules, clicks and
// the generic wrappers, with key and mouse input handed to the frame system's input handlers.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "tests/engine/frame/frinputtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace ctldef_test {

namespace {

// Naming CtlDefProc as the base class makes a frame with this procedure a control. That question
// is answered here and not passed on; every other message goes down the chain to the base.
i32 TestCtlProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The same with the dialog procedure as base, so its focus and enable rules apply to the frame.
i32 TestDlgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

struct Record {
    u32 value;
};

// Keeps one Record for each frame, made on create and released on destroy, so the query in between
// can rely on it. The query writes through out, which must not be null. All messages, these three
// included, still go on to the base procedure.
i32 InstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: CtlInstance<Record>::Create(hdr)->value = 7; break;
    case FRAME_MSG_DESTROY: CtlInstance<Record>::Destroy(hdr); break;
    case FRAME_MSG_EX + 1: *(u32 *)out = CtlInstanceFromMsg<Record>(hdr)->value; break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

class CtlDefTest : public frinput::InputTest {
protected:
    u32 Dialog(u32 parent = 0, u32 styles = 0) {
        u32 id = FrameCreate(parent, styles, 0, TestDlgProc, nullptr, nullptr);
        // The second pair is a size, not a corner. Positions are brought up to date at once, so
        // clicks by coordinates find the frames.
        FrameSetPosition(id, {0, 0}, {400, 400});
        FrameUpdatePositions();
        return id;
    }
    u32 Control(u32 parent, u32 styles, float x = 0, float y = 0) {
        u32 id = FrameCreate(parent, styles, 0, TestCtlProc, nullptr, nullptr);
        FrameSetPosition(id, {x, y}, {20, 20});
        FrameUpdatePositions();
        return id;
    }
    // Sends the release as well, so that no key stays down between steps.
    static void Tab(u32 modifiers = 0) {
        KeyDown(CTL_KEY_TAB, modifiers);
        KeyUp(CTL_KEY_TAB, modifiers);
    }
};

TEST_F(CtlDefTest, TabWalksTheDialogInDocumentOrder) {
    u32 dialog = Dialog();
    u32 a = Control(dialog, CTL_STYLE_TAB_STOP);
    // A container that is no stop itself: its children are still searched.
    u32 box = Control(dialog, 0);
    u32 b = Control(box, CTL_STYLE_TAB_STOP);
    u32 hidden = Control(dialog, CTL_STYLE_TAB_STOP | FRAME_STYLE_HIDDEN);
    u32 disabled = Control(dialog, CTL_STYLE_TAB_STOP | FRAME_STYLE_DISABLED);
    // A plain frame is no control, but a control inside it is found.
    u32 plain = Make(dialog, 0, 0, 20, 20);
    u32 c = Control(plain, CTL_STYLE_TAB_STOP);
    u32 d = Control(dialog, CTL_STYLE_TAB_STOP);
    (void)hidden;
    (void)disabled;
    FrameSetKeyFocus(a);
    // Each step starts from the focus the one before left, so the order of the rows matters. The
    // forward order is a, b, c, d: the nested b and c take their containers' places, and the
    // hidden and disabled stops are passed over. Ctrl or Alt, even together with Shift, leaves the
    // focus where it is.
    struct Step {
        u32 modifiers;
        u32 focus;
    } steps[] = {
        {0, b},
        {0, c},
        {0, d},
        {0, a},                    // wraps to the first
        {FRAME_MODIFIER_SHIFT, d}, // and back
        {FRAME_MODIFIER_SHIFT, c},
        {FRAME_MODIFIER_CTRL, c},
        {FRAME_MODIFIER_ALT, c},
        {FRAME_MODIFIER_SHIFT | FRAME_MODIFIER_CTRL, c},
        {FRAME_MODIFIER_SHIFT, b},
        {FRAME_MODIFIER_SHIFT, a},
    };
    for (const Step &step : steps) {
        Tab(step.modifiers);
        EXPECT_EQ(FrameGetKeyFocus(), step.focus) << "modifiers " << step.modifiers;
    }
}

TEST_F(CtlDefTest, TabOutsideADialogDoesNothing) {
    // The holder is a control but not a dialog. It has a second stop to go to, so an unchanged
    // focus means that no search took place.
    u32 holder = Control(0, 0);
    u32 a = Control(holder, CTL_STYLE_TAB_STOP);
    Control(holder, CTL_STYLE_TAB_STOP);
    FrameSetKeyFocus(a);
    Tab();
    EXPECT_EQ(FrameGetKeyFocus(), a);
}

TEST_F(CtlDefTest, DialogHandsItsFocusOn) {
    u32 dialog = Dialog(0, FRAME_STYLE_POPUP);
    Control(dialog, 0);
    // The first control is no stop, so the dialog has to pass it over and give the focus to this
    // one.
    u32 b = Control(dialog, CTL_STYLE_TAB_STOP);
    FrameSetKeyFocus(dialog);
    EXPECT_EQ(FrameGetKeyFocus(), b);
    // Without a focusable control nobody keeps the focus.
    u32 empty = Dialog();
    Control(empty, 0);
    FrameSetKeyFocus(empty);
    // The dialog does not keep the focus it was given, nor does the focus return to b, which had
    // it before.
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    // Activation (of the popup holding the dialog) with the focus outside moves it in.
    FrameSetKeyFocus(0);
    FrameActivate(dialog);
    EXPECT_EQ(FrameGetKeyFocus(), b);
}

TEST_F(CtlDefTest, ClicksGiveTheFocusOnlyToStopsAndOnlyWithTheLeftButton) {
    u32 dialog = Dialog();
    u32 plain = Control(dialog, 0, 10, 10);
    u32 stop = Control(dialog, CTL_STYLE_TAB_STOP, 100, 10);
    u32 other = Control(dialog, CTL_STYLE_TAB_STOP, 200, 10);
    (void)plain;
    // The focus starts on a third control, so both a click that should leave it alone and one that
    // should move it can be told apart.
    FrameSetKeyFocus(other);
    Down(0, 15, 15, 1);
    Up(0, 15, 15, 0);
    EXPECT_EQ(FrameGetKeyFocus(), other);
    // Button 2 is pressed over the stop itself, so only the choice of button can keep the focus
    // from moving; the same spot with button 0 then takes it.
    Down(2, 105, 15, 4);
    Up(2, 105, 15, 0);
    EXPECT_EQ(FrameGetKeyFocus(), other);
    Down(0, 105, 15, 1);
    Up(0, 105, 15, 0);
    EXPECT_EQ(FrameGetKeyFocus(), stop);
}

TEST_F(CtlDefTest, DisablingADialogSkipsPopups) {
    u32 dialog = Dialog();
    u32 a = Control(dialog, 0);
    u32 inner = Control(a, 0);
    u32 popup = Control(dialog, FRAME_STYLE_POPUP);
    // Disabling goes down through a to inner but halts at the popup, so what lies below the popup
    // stays enabled although the dialog is its ancestor too.
    u32 below = Control(popup, 0);
    FrameEnable(dialog, 0);
    EXPECT_FALSE(FrameIsEnabled(a));
    EXPECT_FALSE(FrameIsEnabled(inner));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(below));
    FrameEnable(dialog, 1);
    EXPECT_TRUE(FrameIsEnabled(a));
    EXPECT_TRUE(FrameIsEnabled(inner));
}

TEST_F(CtlDefTest, WrappersAndInstances) {
    u32 plain = Make(0, 0, 0, 10, 10);
    // A frame that does not answer leaves the zero-filled answer.
    EXPECT_EQ(CtlQueryMsg70(plain), 0u);
    EXPECT_EQ(CtlQueryMsg71(plain), 0u);
    EXPECT_EQ(CtlBtnIsChecked(plain), 0u);
    // Filled with 5 beforehand, so the zeros must come from the wrapper. The OR below is 0 only if
    // both values are.
    u32 pair[2] = {5, 5};
    CtlQueryMsg82Pair(plain, pair);
    EXPECT_EQ(pair[0] | pair[1], 0u);
    u32 id = FrameCreate(0, 0, 0, InstanceProc, nullptr, nullptr);
    u32 value = 0;
    // Sending the query after creation proves that the instance made on create is the one found
    // again from a later message.
    FrameSendMessage(id, FRAME_MSG_EX + 1, nullptr, &value);
    EXPECT_EQ(value, 7u);
    FrameDestroy(id);
}

TEST_F(CtlDefTest, DefaultProcedureOutsideItsChainIsFatal) {
    TestExpectAssertion(
        [] {
            FrameCreate(0, 0, 0, CtlDefDlgProc, nullptr, nullptr);
            FrameCreate(
                0, 0, 0,
                [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
                    // This procedure passes the base class question on without naming CtlDefProc,
                    // so CtlDefProc is not in the frame's class chain when it is called directly
                    // on create. That is the condition the expected assertion checks.
                    if (hdr.msgId == FRAME_MSG_CREATE) return CtlDefProc(hdr, data, out);
                    return FrameCallBaseProc(hdr, data, out);
                },
                nullptr, nullptr);
        },
        "FrameHasClass(frameId, CtlDefProc)");
}

} // namespace

} // namespace ctldef_test

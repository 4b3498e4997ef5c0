// The amount dialogs: the gold split's OK follows the amount and Max, and notifies the amount; the stack
// quantity's count stays within the stack, follows a shrinking stack and parses only decimals; the character
// action button's menu lists the offered actions and chooses by press-drag-release.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlscroll.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmcharaction.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmsplit_test {

// The opener: records what its dialog notifies.
std::vector<std::pair<u32, u32>> s_openerNotes;
// Answers notifications itself and passes every other message to the default handler. The pairs it
// records come in two forms: a stack split gives the item id and the count, while a gold split or
// a chosen action gives the notification id and its value.
i32 OpenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // A nonzero value2 is taken as the address of a GmItemSplitResult, so this test has to
        // come before the branch that records plain values.
        if (n.notifyId == SPLIT_NOTIFY_DONE && n.value2) {
            const GmItemSplitResult &r = *(const GmItemSplitResult *)n.value2;
            // The two numbers are copied out during the notification, so no pointer into the
            // dialog is kept.
            s_openerNotes.push_back({r.itemId, r.count});
        } else if ((n.notifyId == SPLIT_NOTIFY_DONE && n.childCode >= 105) || n.notifyId == CHAR_ACTION_NOTIFY_CHOSEN) {
            // The gold dialog is made with child code 105 and passes the lower bound. The action
            // button has code 5, so it is let in by its own notification id.
            s_openerNotes.push_back({n.notifyId, n.value1});
        }
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Puts an opener frame between the host's view and the dialog under test, so that what the dialog
// tells its parent lands in s_openerNotes.
class SplitTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so without this check
        // the opener would be created on a host that may not be ready.
        if (HasFatalFailure()) return;
        // The record is a global and outlives each fixture, so notes of an earlier test would
        // otherwise count here.
        s_openerNotes.clear();
        m_opener = FrameCreate(m_host.View(), 0, 300, OpenerProc, nullptr, nullptr);
        FrameSetPosition(m_opener, {0, 0}, {1024, 768});
    }
    // The code becomes the dialog's child code under the opener; the tests look it up again later
    // to see whether the dialog has closed. Positions are updated before returning so that clicks
    // find frames already laid out.
    u32 Make(u32 code, FrameProc proc, void *param) {
        const u32 id = FrameCreate(m_opener, 0, code, proc, param, nullptr);
        FrameSetPosition(id, {50, 50}, {300, 140});
        FrameUpdatePositions();
        return id;
    }
    // Text in an edit as typing leaves it: the edit tells its parent.
    static void Type(u32 edit, const wchar *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    u32 m_opener = 0;
};

TEST_F(SplitTest, GoldSplitOkFollowsTheAmountAndMax) {
    // The gold is set before the dialog is made, and it is the amount that Max later fills in.
    State().gold = 2500;
    const u32 dialog = Make(105, GmGoldSplitProc, nullptr);
    ASSERT_NE(dialog, 0u);
    const u32 ok = FrameGetChild(dialog, GOLD_SPLIT_CHILD_OK);
    const u32 entry = FrameGetChild(dialog, GOLD_SPLIT_CHILD_GOLD_EDIT);
    ASSERT_NE(ok, 0u);
    EXPECT_FALSE(FrameIsEnabled(ok)); // nothing entered yet
    // An amount enables it, 0 disables it again.
    FrameNotifyParent(entry, GOLD_EDIT_NOTIFY_VALUE, 40, 0);
    // The value 40 came from a notification sent in the entry's name, so this checks the dialog's
    // reaction and not the parsing of typed text.
    EXPECT_TRUE(FrameIsEnabled(ok));
    FrameNotifyParent(entry, GOLD_EDIT_NOTIFY_VALUE, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(ok));
    // Max fills in the whole amount and enables OK before anything was typed.
    ClickFrame(FrameGetChild(dialog, GOLD_SPLIT_CHILD_MAX));
    EXPECT_TRUE(FrameIsEnabled(ok));
    ClickFrame(ok);
    // Max took the whole 2500, replacing the 0 notified just before, and OK sent it once.
    EXPECT_EQ(s_openerNotes, (std::vector<std::pair<u32, u32>>{{SPLIT_NOTIFY_DONE, 2500}}));
    EXPECT_EQ(FrameGetChild(m_opener, 105), 0u);
}

// Cancel closes the dialog like OK does, but without the done notification, which OpenerProc would
// have recorded for code 105.
TEST_F(SplitTest, GoldSplitCancelNotifiesNothing) {
    State().gold = 10;
    const u32 dialog = Make(105, GmGoldSplitProc, nullptr);
    ClickFrame(FrameGetChild(dialog, GOLD_SPLIT_CHILD_CANCEL));
    EXPECT_TRUE(s_openerNotes.empty());
    EXPECT_EQ(FrameGetChild(m_opener, 105), 0u);
}

TEST(GmItemSplitParseTest, DecimalOnly) {
    // A leading zero does not mean octal: 010 is 10, not 8. 4294967295 is the largest u32 and is
    // accepted, one more gives 0. Since 0 stands for empty and for rejected text alike, a caller
    // cannot tell them apart by the result.
    const std::pair<const wchar *, u32> cases[] = {{u"", 0},     {u"12", 12},       {u"010", 10}, {u"0x10", 0},
                                                   {u"1a", 0},   {u"4294967295", 0xFFFFFFFF}, {u"4294967296", 0},
                                                   {u" 5", 0}};
    for (const auto &c : cases) EXPECT_EQ(GmItemSplitParseCount(c.first), c.second);
}

TEST_F(SplitTest, StackCountStaysWithinTheStack) {
    State().items[77].quantity = 250;
    GmItemSplitCreate create{77, 32942, 32945};
    const u32 dialog = Make(107, GmItemSplitProc, &create);
    ASSERT_NE(dialog, 0u);
    const u32 edit = FrameGetChild(dialog, ITEM_SPLIT_CHILD_EDIT);
    const u32 ok = FrameGetChild(dialog, ITEM_SPLIT_CHILD_OK);
    const u32 spinner = FrameGetChild(dialog, ITEM_SPLIT_CHILD_SPINNER);
    // Reads the count and its upper limit, in that order. The array starts zeroed, so an
    // unanswered query shows as 0 and 0.
    auto query = [&] {
        u32 state[2] = {};
        FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_QUERY, nullptr, state);
        return std::pair<u32, u32>{state[0], state[1]};
    };
    EXPECT_EQ(query(), (std::pair<u32, u32>{1, 250}));
    EXPECT_EQ(EditText(edit), u"1");
    EXPECT_TRUE(FrameIsEnabled(ok));
    // The spinner never goes below 1.
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    EXPECT_EQ(query().first, 1u);
    // The directions are reversed against their names: a step back raises the count from 1 to 2,
    // and a step forward lowers it.
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    EXPECT_EQ(query().first, 2u);
    // Typing: a number above the stack restores the count; clearing disables OK.
    Type(edit, u"300");
    // 300 is more than the 250 in the stack, so the count stays at 2 and the edit's text is
    // written back to match.
    EXPECT_EQ(query().first, 2u);
    EXPECT_EQ(EditText(edit), u"2");
    Type(edit, u"");
    // Empty text is not restored like a number that is too large: the count really becomes 0, and
    // that disables OK.
    EXPECT_EQ(query().first, 0u);
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(edit, u"120");
    EXPECT_EQ(query().first, 120u);
    // The stack shrinks: the count and Max follow.
    State().items[77].quantity = 100;
    // The quantity is changed before the broadcast because the message carries just the item id,
    // and the dialog has to find the new quantity itself. The count of 120 then drops to 100.
    u32 item = 77;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &item, nullptr);
    EXPECT_EQ(query(), (std::pair<u32, u32>{100, 100}));
    // The opener's place and OK's notification.
    const u32 place[2] = {3, 9};
    // The dialog hands the two numbers back unchanged.
    FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_SET_PLACE, (void *)place, nullptr);
    u32 back[2] = {};
    FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_GET_PLACE, nullptr, back);
    EXPECT_EQ(back[0], 3u);
    EXPECT_EQ(back[1], 9u);
    ClickFrame(ok);
    // The pair is item id and count here, with the count as lowered by the shrinking stack.
    EXPECT_EQ(s_openerNotes, (std::vector<std::pair<u32, u32>>{{77, 100}}));
    EXPECT_EQ(FrameGetChild(m_opener, 107), 0u);
}

TEST_F(SplitTest, StackDialogClosesWhenItsItemMoves) {
    State().items[77].quantity = 20;
    GmItemSplitCreate create{77, 806, 807};
    Make(106, GmItemSplitProc, &create);
    // The second number is the id of the moved item. 78 is another item, so the dialog for 77 has
    // to stay open the first time.
    u32 moved[3] = {1, 78, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, moved, nullptr);
    EXPECT_NE(FrameGetChild(m_opener, 106), 0u);
    moved[1] = 77;
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, moved, nullptr);
    EXPECT_EQ(FrameGetChild(m_opener, 106), 0u);
    EXPECT_TRUE(s_openerNotes.empty());
}

class CharActionTest : public SplitTest {
protected:
    // Bit n of the mask offers action n. The create block is a local, so the pointer to it is good
    // only while FrameCreate runs.
    u32 MakeButton(u32 mask) {
        const GmCharActionCreate create{mask, u"Ann Example"};
        const u32 id = FrameCreate(m_opener, 0, 5, GmCharActionProc, (void *)&create, nullptr);
        FrameSetPosition(id, {50, 150}, {24, 24});
        FrameUpdatePositions();
        return id;
    }
    static std::vector<u32> Listed(u32 button) {
        std::vector<u32> codes;
        const u32 menu = FrameGetChild(button, CHAR_ACTION_CHILD_MENU);
        // Relation 1 starts the walk at the first child and relation 5 steps on from the current
        // one. Without a menu the list stays empty.
        for (u32 child = menu ? FrameGetRelative(menu, 1, 0) : 0; child; child = FrameGetRelative(menu, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    // The mouse at a frame's middle, in window fractions.
    static FrameMouseEvent At(u32 frameId, u32 buttonState) {
        // The middle is half the width and height, measured from the frame's own origin. It is
        // then mapped to the root and divided by the screen size.
        const FrameRect r = FrameGetClientRect(frameId);
        const FrameVec2 p = FrameMapPoint(frameId, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, FrameGetRootId());
        const FrameVec2 screen = FrameGetScreenSize();
        return FrameMouseEvent{0, 0, p.x / screen.x, p.y / screen.y, buttonState, 0};
    }
};

TEST_F(CharActionTest, MasksListTheirActionsInOrder) {
    const u32 none = MakeButton(0);
    ClickFrame(none);
    EXPECT_EQ(FrameGetChild(none, CHAR_ACTION_CHILD_MENU), 0u);
    // The next button uses the same child code under the same opener, so this one has to go first.
    FrameDestroy(none);
    const u32 button = MakeButton(0x21);
    ClickFrame(button);
    // 0x21 has bits 0 and 5 set.
    EXPECT_EQ(Listed(button), (std::vector<u32>{0, 5}));
    // A second press closes it.
    ClickFrame(button);
    EXPECT_EQ(FrameGetChild(button, CHAR_ACTION_CHILD_MENU), 0u);
}

TEST_F(CharActionTest, PressDragReleaseChooses) {
    const u32 button = MakeButton(0x3F);
    Render();
    FrameMouseEvent down = At(button, 1);
    // The move and update come before the press so that the pointer is already over the button
    // when it goes down.
    FrameMouseOnMove(down);
    FrameMouseOnUpdate();
    FrameMouseOnDown(down);
    // The press made the menu; its rows need a layout before the middle of row 2 can be computed.
    FrameUpdatePositions();
    Render();
    const u32 menu = FrameGetChild(button, CHAR_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    const u32 two = CtlFrameListGetItemFrameId(menu, 2);
    ASSERT_NE(two, 0u);
    FrameMouseEvent over = At(two, 1);
    FrameMouseOnMove(over);
    FrameMouseOnUpdate();
    // Starts at the value for no action, so an unanswered query cannot pass as a highlight.
    u32 highlighted = CHAR_ACTION_NONE;
    FrameSendMessage(button, GM_CHAR_ACTION_MSG_QUERY, nullptr, &highlighted);
    EXPECT_EQ(highlighted, 2u);
    // The button state stays 1 during the drag and turns 0 only for the release, at the same point
    // over row 2.
    over.buttonState = 0;
    FrameMouseOnUp(over);
    EXPECT_EQ(s_openerNotes, (std::vector<std::pair<u32, u32>>{{CHAR_ACTION_NOTIFY_CHOSEN, 2}}));
    EXPECT_EQ(FrameGetChild(button, CHAR_ACTION_CHILD_MENU), 0u);
}

} // namespace gmsplit_test

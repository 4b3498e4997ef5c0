// The marketplace question on the HUD bench's stand-in of the game view: the wording by reason, the
// answers its parent hears, closing by the title bar and the parked context values.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace vnmarpconfirm_test {

// The tests open the removal question under a parent frame whose procedure writes each confirm or
// cancel answer it hears into s_heard. They then press the dialog's buttons, close it or send it
// messages, and compare the record with the exact answers expected. Child code 4 ties both sides
// together: the dialog is opened under it, the answers carry it, and looking it up shows whether
// the dialog is still there.
std::vector<std::array<u32, 3>> s_heard; // {child code, notification, value 1}

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        // The answers; the frame system's own notifications pass.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED ||
            n.notifyId == MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED)
            s_heard.push_back({n.childCode, n.notifyId, n.value1});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class MarpTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before the host view is used.
        if (HasFatalFailure()) return;
        // The record is global and outlives a test, so answers from an earlier one have to be
        // dropped.
        s_heard.clear();
        m_parent = FrameCreate(m_host.View(), 0, 900, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {10, 10}, {400, 300});
        State().items[31].value = 1;
        State().items[32].value = 1;
    }
    u32 Open(u32 target, u32 display, u32 reason) {
        return MarpConfirmRemovalOpen(m_parent, 4, {target, display, reason});
    }
    u32 m_parent = 0;
};

TEST(MarpTables, BodyTextByReason) {
    // The index is the reason: 6 to 9 share one text, and 0 marks a reason without wording. The
    // last two entries, 10 and 11, probe past the end.
    const u32 texts[] = {78775, 0, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779, 0, 0};
    for (u32 reason = 0; reason < std::size(texts); ++reason)
        EXPECT_EQ(MarpConfirmRemovalBodyTextId(reason), texts[reason]) << reason;
}

TEST_F(MarpTest, AnswersReachTheParentWithTheItem) {
    // Reason 1 has no wording and reason 10 lies past the table: nothing is asked.
    EXPECT_EQ(Open(31, 0, 1), 0u);
    EXPECT_EQ(Open(31, 0, 10), 0u);
    // Reason 3 does have wording, so here it is the zero target alone that stops the dialog.
    EXPECT_EQ(Open(0, 0, 3), 0u);
    EXPECT_EQ(FrameGetChild(m_parent, 4), 0u);
    struct Case {
        u32 display, reason, button, notify;
    } cases[] = {{0, 7, 0, 6}, {32, 3, 1, 7}};
    for (const Case &c : cases) {
        s_heard.clear();
        const u32 dialog = Open(31, c.display, c.reason);
        ASSERT_NE(dialog, 0u);
        FrameUpdatePositions();
        u32 item = 0;
        FrameSendMessage(dialog, MarpConfirmRemovalGetItemId, nullptr, &item);
        // The item is the target even in the second case, where item 32 is the one displayed.
        EXPECT_EQ(item, 31u);
        TArray<wchar> body;
        FrameSendMessage(FrameGetChild(dialog, 2), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &body);
        ASSERT_GT(body.Count(), 0u);
        EXPECT_EQ(body[0], TextEncodeId(MarpConfirmRemovalBodyTextId(c.reason))[0]) << c.reason;
        FrameSendMessage(FrameGetChild(dialog, c.button), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        // Comparing the whole vector also proves that a press yields one answer, not two.
        EXPECT_EQ(s_heard, (std::vector<std::array<u32, 3>>{{4, c.notify, 31}})) << c.reason;
        // Answering also removes the dialog, which frees code 4 for the next case.
        EXPECT_EQ(FrameGetChild(m_parent, 4), 0u);
    }
}

TEST_F(MarpTest, TitleBarCloseIsACancellation) {
    const u32 dialog = Open(31, 0, 9);
    ASSERT_NE(dialog, 0u);
    FrameClose(dialog);
    EXPECT_EQ(s_heard, (std::vector<std::array<u32, 3>>{{4, 7, 31}}));
    EXPECT_EQ(FrameGetChild(m_parent, 4), 0u);
}

TEST_F(MarpTest, ContextValuesComeBackAsParked) {
    const u32 dialog = Open(31, 0, 0);
    ASSERT_NE(dialog, 0u);
    // The agent id travels in the pointer argument itself, while the slot below is passed as the
    // address of two words. The second agent id must overwrite the first.
    FrameSendMessage(dialog, MarpConfirmRemovalSetAgentId, (void *)7, nullptr);
    FrameSendMessage(dialog, MarpConfirmRemovalSetAgentId, (void *)8, nullptr);
    const u32 slot[2] = {3, 12};
    FrameSendMessage(dialog, MarpConfirmRemovalSetInventorySlot, (void *)slot, nullptr);
    u32 agent = 0, back[2] = {};
    FrameSendMessage(dialog, MarpConfirmRemovalGetAgentId, nullptr, &agent);
    FrameSendMessage(dialog, MarpConfirmRemovalGetInventorySlot, nullptr, back);
    EXPECT_EQ(agent, 8u);
    EXPECT_EQ(back[0], 3u);
    EXPECT_EQ(back[1], 12u);
}

TEST_F(MarpTest, ReadingAnUnsetContextIsAProgrammingError) {
    const u32 dialog = Open(31, 0, 0);
    ASSERT_NE(dialog, 0u);
    u32 agent = 0;
    // The death test runs the read in a child process, so the abort does not end the test run.
    EXPECT_DEATH(FrameSendMessage(dialog, MarpConfirmRemovalGetAgentId, nullptr, &agent), "");
}

} // namespace vnmarpconfirm_test

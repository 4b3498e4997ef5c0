// The account-name page on the HUD bench's stand-in of the game view with the recording clients and the
// game client's character records: which names are offered and tagged, their order, the typed
// confirmation, the request and both outcomes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcint.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vnacctnameset_test {

class AcctNameTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        GcAccount() = GcAccountState();
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {460, 460});
    }
    void TearDown() override {
        GcAccount() = GcAccountState();
        HudTest::TearDown();
    }
    static void Character(const wchar *name, u32 state = 0) {
        GcAccountFindOrAddCharacter(name)->state = state;
    }
    u32 Open() {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_ACCT_NAME_SET;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    static u32 List(u32 page) { return CtlViewGetPage(FrameGetChild(page, 1)); }
    // The rows in their order: name, with " *" for the tagged one.
    static std::vector<std::u16string> Rows(u32 page) {
        std::vector<std::u16string> rows;
        u32 frame = 0, code = 0;
        CtlFrameListGetItem(List(page), CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            wchar name[21] = {};
            FrameSendMessage(frame, VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, name);
            rows.push_back(std::u16string(name) + (FrameGetChild(frame, 2) ? u" *" : u""));
            const u32 sibling = code;
            frame = 0;
            CtlFrameListGetItem(List(page), CTL_FRAMELIST_AFTER, sibling, &frame, &code);
        }
        return rows;
    }
    static u32 Code(u32 page, const std::u16string &name) {
        u32 frame = 0, code = 0;
        CtlFrameListGetItem(List(page), CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            wchar row[21] = {};
            FrameSendMessage(frame, VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, row);
            if (name == row) return code;
            const u32 sibling = code;
            frame = 0;
            CtlFrameListGetItem(List(page), CTL_FRAMELIST_AFTER, sibling, &frame, &code);
        }
        return ~0u;
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    static void Type(u32 dialog, const wchar *text) {
        const u32 edit = FrameGetChild(dialog, 1);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0 || call.rfind("CommCli", 0) == 0) sent.push_back(call);
        Calls().clear();
        return sent;
    }

    u32 m_window = 0;
};

TEST_F(AcctNameTest, OffersLiveNamesSortedWithTheOneInUseTagged) {
    struct Case {
        std::u16string display, local;
        std::vector<std::u16string> rows;
        bool setEnabled;
    } cases[] = {
        // Deleted records are not offered; the first row is selected; the name in use cannot be set again.
        {u"Bryn", u"Cora", {u"Anna", u"Bryn *", u"Cora"}, true},
        {u"Anna", u"Cora", {u"Anna *", u"Bryn", u"Cora"}, false},
        // No display name: nothing is tagged. A local character missing from the records is offered, its
        // name cut before a bracket.
        {u"", u"Dain [Guild]", {u"Anna", u"Bryn", u"Cora", u"Dain"}, true},
    };
    for (const Case &c : cases) {
        GcAccount() = GcAccountState();
        Character(u"Cora");
        Character(u"Anna");
        Character(u"Zed", 3600);
        Character(u"Bryn");
        State().vendor.accountName = c.display;
        State().party.playerId = 4;
        State().players[4] = c.local;
        FrameDestroy(m_window);
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        const u32 page = Open();
        EXPECT_EQ(Rows(page), c.rows) << std::string(c.display.begin(), c.display.end());
        u32 selected = 0;
        ASSERT_TRUE(CtlFrameListGetSelection(List(page), &selected));
        EXPECT_EQ(selected, Code(page, u"Anna"));
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(page, 3)), c.setEnabled);
    }
}

TEST_F(AcctNameTest, TheTypedNameConfirmsAndTheOutcomeIsReported) {
    Character(u"Anna");
    Character(u"Bryn");
    State().vendor.accountName = u"Anna";
    State().party.playerId = 4;
    State().players[4] = u"Anna";
    const u32 page = Open();
    const u32 set = FrameGetChild(page, 3);
    CtlFrameListSetSelection(List(page), Code(page, u"Bryn"));
    ASSERT_TRUE(FrameIsEnabled(set));
    Click(set);
    const u32 dialog = FrameGetChild(page, 4);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(FrameIsEnabled(set));
    // One character off keeps the confirmation disabled.
    Type(dialog, u"Brin");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, 2)));
    Type(dialog, u"Bryn");
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dialog, 2)));
    Sent();
    Click(FrameGetChild(dialog, 2));
    EXPECT_EQ(FrameGetChild(page, 4), 0u);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendNameSet 0 Bryn"});
    EXPECT_FALSE(FrameIsEnabled(set));
    // A refusal of another kind changes nothing; the own kind shows its text and allows a new try.
    const GameMsgPair other{CHAR_TRANSACTION_BUY, 2};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&other, nullptr);
    EXPECT_EQ(FrameGetChild(page, 5), 0u);
    const GameMsgPair refusal{CHAR_TRANSACTION_ACCT_NAME_SET, 2};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    EXPECT_NE(FrameGetChild(page, 5), 0u);
    EXPECT_TRUE(FrameIsEnabled(set));
    // Cancelling the question sends nothing.
    Click(set);
    Click(FrameGetChild(FrameGetChild(page, 4), 3));
    EXPECT_EQ(FrameGetChild(page, 4), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsEnabled(set));
    // Success goes to the chat log and closes the window.
    Click(set);
    Type(FrameGetChild(page, 4), u"Bryn");
    Click(FrameGetChild(FrameGetChild(page, 4), 2));
    Sent();
    const UiMsgValue done{CHAR_TRANSACTION_ACCT_NAME_SET};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CommCliWriteChannel 10 58769"});
    EXPECT_EQ(FrameGetChild(m_host.View(), HUD_CODE_DIALOG_FIRST + 54), 0u);
}

} // namespace vnacctnameset_test

// Gold: the deposit and withdraw limits, the display's platinum and gold split and the amount it follows,
// the entry's typing, spinners, limits and the notifications its parent gets.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmgold_test {

// Checks the gold limits as plain functions, and the display and the entry as child frames of a
// parent that writes down the notifications it gets. Amounts are single u32 values; platinum is
// the thousands part and gold the remainder, so 12500 shows as 12 and 500. The record of
// notifications is shared by the frame procedure and the fixture, so tests empty it with Notes()
// before the step they want to check. Changes of the character's or storage gold are injected as
// messages, which frames that follow them must answer.
std::vector<std::string> s_heardNotes;

// A parent that records its children's notifications.
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        s_heardNotes.push_back(std::to_string(n.notifyId) + " " + std::to_string(n.value1));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmGoldTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_heardNotes.clear();
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {400, 300});
    }
    // An amount of 0 sends no message, so a display that follows the character keeps the amount it
    // took by itself. The child code is fixed at 1, so a display must be destroyed before the next
    // is created.
    u32 Display(u32 styles, u32 amount) {
        const u32 id = FrameCreate(m_parent, styles, 1, GmGoldProc, nullptr, nullptr);
        FrameSetPosition(id, {10, 10}, {200, 32});
        if (amount) FrameSendMessage(id, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)amount, nullptr);
        FrameUpdatePositions();
        return id;
    }
    u32 Entry(u32 styles) {
        const u32 id = FrameCreate(m_parent, styles, 2, GmGoldEditProc, nullptr, nullptr);
        FrameSetPosition(id, {10, 60}, {200, 28});
        FrameUpdatePositions();
        return id;
    }
    // Gives "-" for a part that is missing or hidden, which keeps it apart from a part that shows
    // "0".
    static std::string Shown(u32 display, u32 code) {
        const u32 child = FrameGetChild(display, code);
        if (!child || !FrameIsShown(child)) return "-";
        TArray<wchar> text;
        CtlTextGetDecodedText(child, &text);
        return Narrow(text.Ptr());
    }
    static u32 Value(u32 entry) {
        u32 value = 0;
        FrameSendMessage(entry, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // Reads the two edits as "platinum gold", the text the user sees, while Value() reads the
    // number behind it. Both are needed to show that a refused input is undone in the edits too.
    static std::string Edits(u32 entry) {
        return Narrow(EditText(FrameGetChild(entry, GOLD_EDIT_CHILD_EDIT_PLAT)).c_str()) + " " +
               Narrow(EditText(FrameGetChild(entry, GOLD_EDIT_CHILD_EDIT_GOLD)).c_str());
    }
    // Swaps the record out, so a second call returns just what came in between.
    static std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        notes.swap(s_heardNotes);
        return notes;
    }
    u32 m_parent = 0;
};

TEST_F(GmGoldTest, DepositAndWithdrawLimits) {
    struct Case {
        u32 character, storage, deposit, withdraw;
    };
    // The rows fit a cap of 100,000 on the character and 1,000,000 in storage. A deposit is the
    // smaller of the character's gold and the room in storage: 20,000 against 5,000 gives 5,000. A
    // withdrawal is the smaller of the stored gold and the room on the character: 995,000 against
    // 80,000 gives 80,000. The other rows sit at the edges, where one side is full or has room for
    // 1.
    const Case cases[] = {
        {20000, 995000, 5000, 80000}, {99999, 0, 99999, 0},    {99999, 50, 99999, 1},
        {100000, 50, 100000, 0},      {0, 1000000, 0, 100000}, {300, 999999, 1, 99700},
    };
    for (const Case &c : cases) {
        State().gold = c.character;
        State().goldStorage = c.storage;
        EXPECT_EQ(GmGoldGetMaxDeposit(), c.deposit) << c.character << " " << c.storage;
        EXPECT_EQ(GmGoldGetMaxWithdraw(), c.withdraw) << c.character << " " << c.storage;
    }
}

TEST_F(GmGoldTest, TheDisplaySplitsPlatinumAndGold) {
    struct Case {
        u32 styles, amount;
        const char *platinum, *gold;
    };
    // Below 1,000 the platinum part is hidden unless the style forces a "0". The single style does
    // not split the amount and groups its digits instead.
    const Case cases[] = {
        {0, 234567, "234", "567"},
        {0, 999, "-", "999"},
        {GOLD_STYLE_ALWAYS_PLATINUM, 999, "0", "999"},
        {GOLD_STYLE_SINGLE, 234567, "-", "234,567"},
    };
    for (const Case &c : cases) {
        const u32 display = Display(c.styles, c.amount);
        EXPECT_EQ(Shown(display, GOLD_CHILD_PLATINUM_TEXT), c.platinum) << c.amount;
        EXPECT_EQ(Shown(display, GOLD_CHILD_GOLD_TEXT), c.gold) << c.amount;
        FrameDestroy(display);
    }
    // Following the character's gold.
    State().gold = 1500;
    const u32 display = Display(GOLD_STYLE_CHARACTER, 0);
    // The display starts from the 1,500 already held, without waiting for a message: 1 platinum
    // and 500 gold.
    EXPECT_EQ(Shown(display, GOLD_CHILD_GOLD_TEXT), "500");
    Inject("UI_MSG_GOLD_CHARACTER_CHANGED gold=42000");
    EXPECT_EQ(Shown(display, GOLD_CHILD_PLATINUM_TEXT), "42");
    EXPECT_EQ(Shown(display, GOLD_CHILD_GOLD_TEXT), "0");
    // A display bound to the character must ignore storage gold, so the 42 stays.
    Inject("UI_MSG_GOLD_STORAGE_CHANGED gold=7");
    EXPECT_EQ(Shown(display, GOLD_CHILD_PLATINUM_TEXT), "42");
}

TEST_F(GmGoldTest, TypingSpinningAndLimits) {
    State().goldStorage = 50000;
    const u32 entry = Entry(GOLD_EDIT_STYLE_WITHDRAW);
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)500, nullptr);
    EXPECT_EQ(Edits(entry), "0 500");
    Notes(); // its creation
    // Typing 12 into the platinum edit: 1,500 then 12,500.
    const u32 plat = FrameGetChild(entry, GOLD_EDIT_CHILD_EDIT_PLAT);
    FrameSetKeyFocus(plat);
    // Selects the "0" so that the first key replaces it. The value changes with each key: 1 gives
    // 1,500, then 12 gives 12,500, and the parent hears both.
    CtlEditSetSelection(plat, 0, 1);
    Type(u"12");
    EXPECT_EQ(Value(entry), 12500u);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 1500", "6 12500"}));
    // Over the maximum: the edits go back to the value.
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_MAX, (void *)(unsigned_ptr)20000, nullptr);
    // A 9 after the 12 makes 129 platinum, so 129,500, which is over 20,000. The input is refused
    // as a whole and not cut down to the maximum.
    Type(u"9");
    EXPECT_EQ(Value(entry), 12500u);
    EXPECT_EQ(Edits(entry), "12 500");
    Notes();
    // Spinners: gold up by 1, platinum down by 1000; nothing below 0.
    const u32 spinGold = FrameGetChild(entry, GOLD_EDIT_CHILD_SPIN_GOLD);
    const u32 spinPlat = FrameGetChild(entry, GOLD_EDIT_CHILD_SPIN_PLAT);
    // Stepping back raises the value and stepping forward lowers it: 12,500 + 1 - 1,000 = 11,501.
    FrameNotifyParent(spinGold, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    FrameNotifyParent(spinPlat, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    EXPECT_EQ(Value(entry), 11501u);
    // From 999 a platinum step down would pass 0, where an unsigned value would wrap. The step is
    // dropped, and the value stays at 999 and does not fall to 0.
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)999, nullptr);
    FrameNotifyParent(spinPlat, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    EXPECT_EQ(Value(entry), 999u);
    Notes();
    // The withdraw limit follows the gold messages once subscribed: the value is clamped, the parent told.
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_MAX, (void *)(unsigned_ptr)50000, nullptr);
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_MIN, (void *)(unsigned_ptr)100, nullptr);
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SUBSCRIBE, (void *)1, nullptr);
    Notes();
    // The character has room for 100,000 - 99,950 = 50, which is below the minimum of 100. The
    // minimum wins, so 999 becomes 100, and the note with the new value comes before the two that
    // carry 50.
    Inject("UI_MSG_GOLD_CHARACTER_CHANGED gold=99950"); // 50 may be withdrawn now
    EXPECT_EQ(Value(entry), 100u);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 100", "7 50", "8 50"}));
    // A null argument ends the subscription; the next gold message must then leave the entry
    // silent.
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SUBSCRIBE, nullptr, nullptr);
    Inject("UI_MSG_GOLD_CHARACTER_CHANGED gold=0");
    EXPECT_EQ(Notes(), std::vector<std::string>{});
}

} // namespace gmgold_test

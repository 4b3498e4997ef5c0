// The game view's panel messages under a plain frame standing in for the game view: the dialogs they open,
// rebuild or leave, the merchant dialog's forms and placement, the trade request during a trade, the
// templates dialogs by kind and the child notifications.
#include "game/ui/game/gmpanelmsg.h"

#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uimsg.h"
#include "tests/engine/controls/ctltestutil.h"

namespace gmpanelmsg_test {

class GmPanelMsgTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        PrefInit();
        MissionCliGetContext()->mapId = FirstMap(true);
        m_view = Make(0, FrameDefProc, {0, 0, (float)WIDTH, (float)HEIGHT});
    }
    void TearDown() override {
        PrefTestReset();
        CtlFrameTest::TearDown();
    }
    bool Msg(u32 msg, void *data = nullptr, void *out = nullptr) {
        const FrameMsgHdr hdr{m_view, msg, nullptr, 0, 0, 0};
        i32 result = 0;
        return GmViewPanelMsg(hdr, data, out, &result);
    }
    u32 Shown(u32 dialog) const { return DialogGetFrame(m_view, dialog); }
    // The first map that is an outpost, or the first that is not.
    static u32 FirstMap(bool outpost) {
        for (u32 map = 1; map < MISSIONS; ++map)
            if ((ConstMissionGetClientData(map)->kind == MISSION_MAP_OUTPOST) == outpost) return map;
        return 0;
    }

    u32 m_view = 0;
    TestLog m_log;
};

TEST_F(GmPanelMsgTest, OpeningMessagesRebuildOrKeepTheirDialogs) {
    u32 first = 1, second = 2;
    EXPECT_TRUE(Msg(UI_MSG_OPEN_ANNOUNCEMENT, &first));
    const u32 announcement = Shown(DLG_ANNOUNCEMENT);
    ASSERT_NE(announcement, 0u);
    Msg(UI_MSG_OPEN_ANNOUNCEMENT, &second); // destroyed and opened again
    EXPECT_NE(Shown(DLG_ANNOUNCEMENT), announcement);
    Msg(UI_MSG_OPEN_HELP_GUIDE);
    const u32 guide = Shown(DLG_HELP_GUIDE);
    Msg(UI_MSG_OPEN_HELP_GUIDE); // brought to the front
    EXPECT_EQ(Shown(DLG_HELP_GUIDE), guide);
    Msg(UI_MSG_TOGGLE_AUTO_TOURN);
    EXPECT_NE(Shown(DLG_AUTO_TOURN), 0u);
    Msg(UI_MSG_TOGGLE_AUTO_TOURN);
    EXPECT_EQ(Shown(DLG_AUTO_TOURN), 0u);
    // NPC talk with a text opens the dialog and remembers the agent; without one it closes it.
    const UiMsgOpenNpcInteract talk{1, 44, u"hello"}, silence{1, 44, u""};
    Msg(UI_MSG_OPEN_NPC_INTERACT, (void *)&talk);
    EXPECT_NE(Shown(DLG_NPC_INTERACT), 0u);
    EXPECT_EQ(GmViewGetState().npcDialogAgent, 44u);
    Msg(UI_MSG_OPEN_NPC_INTERACT, (void *)&silence);
    EXPECT_EQ(Shown(DLG_NPC_INTERACT), 0u);
    // Following a target other than the NPC closes its dialogs and stops following.
    Msg(UI_MSG_OPEN_NPC_INTERACT, (void *)&talk);
    static u32 s_stops = 0;
    GmViewPanelProcs procs = g_gmViewPanelSeam.Defaults();
    procs.walkStopFollow = [] { ++s_stops; };
    g_gmViewPanelSeam.Register(&procs);
    Msg(UI_MSG_FOLLOW_TARGET_NOTICE);
    g_gmViewPanelSeam.Register(nullptr);
    EXPECT_EQ(Shown(DLG_NPC_INTERACT), 0u);
    EXPECT_EQ(s_stops, 1u);
    // A message the panels do not handle is the view's.
    EXPECT_FALSE(Msg(UI_MSG_FIRST + 1));
}

TEST_F(GmPanelMsgTest, TemplatesDialogsByKindAndTheLoadDialogOnlyOutsideGames) {
    const GmViewMsgTemplates save{1, 7};
    Msg(UI_MSG_OPEN_TEMPLATES_SAVE, (void *)&save);
    EXPECT_NE(Shown(DLG_TEMPLATES_SAVE_EQUIP), 0u);
    u32 shown = 0;
    GmViewMsgQueryTemplates query{5, &shown};
    Msg(UI_MSG_QUERY_TEMPLATES_DIALOG, &query);
    EXPECT_EQ(shown, 1u);
    u32 index = 5;
    Msg(UI_MSG_OPEN_TEMPLATES_DIALOG, &index); // asks it to close
    EXPECT_EQ(Shown(DLG_TEMPLATES_SAVE_EQUIP), 0u);
    // In a game map the load dialog does not open; in an outpost it does.
    const GmViewMsgTemplates load{0, 7};
    MissionCliGetContext()->mapId = FirstMap(false);
    Msg(UI_MSG_OPEN_TEMPLATES_LOAD, (void *)&load);
    EXPECT_EQ(Shown(DLG_TEMPLATES_LOAD_SKILL), 0u);
    MissionCliGetContext()->mapId = FirstMap(true);
    Msg(UI_MSG_OPEN_TEMPLATES_LOAD, (void *)&load);
    EXPECT_NE(Shown(DLG_TEMPLATES_LOAD_SKILL), 0u);
}

TEST_F(GmPanelMsgTest, TheMerchantDialogTakesItsFormByKind) {
    VnTabDesc small{};
    small.service = 3;
    small.agent = 12; // the merchant agent
    Msg(UI_MSG_MERCHANT_ITEMS, &small);
    const u32 vendor = Shown(DLG_VENDOR);
    ASSERT_NE(vendor, 0u);
    EXPECT_EQ(FrameGetUserData(vendor), 0u);
    // Kind 6 has a dialog of its own.
    VnTabDesc own{};
    own.service = 6;
    Msg(UI_MSG_MERCHANT_ITEMS, &own);
    EXPECT_NE(Shown(DLG_NPC_INTERACT_VENDOR), 0u);
    // A big kind over the small dialog keeps the frame and marks it big.
    VnTabDesc big{};
    big.service = 8;
    Msg(UI_MSG_MERCHANT_ITEMS, &big);
    EXPECT_EQ(Shown(DLG_VENDOR), vendor);
    EXPECT_EQ(FrameGetUserData(vendor), 1u);
    // A new interaction closes the NPC dialogs and rebuilds the vendor.
    VnTabDesc fresh{};
    fresh.service = 3;
    fresh.agent = 13;
    fresh.newWindow = 1;
    Msg(UI_MSG_MERCHANT_ITEMS, &fresh);
    EXPECT_EQ(Shown(DLG_NPC_INTERACT_VENDOR), 0u);
    EXPECT_NE(Shown(DLG_VENDOR), vendor);
    EXPECT_EQ(GmViewGetState().npcDialogAgent, 13u);
}

TEST_F(GmPanelMsgTest, ATradeRequestDuringATradeIsDeclined) {
    UiMsgTradeRequest own{0, 5};
    Msg(UI_MSG_TRADE_REQUEST, &own);
    const u32 trade = Shown(DLG_TRADE);
    ASSERT_NE(trade, 0u);
    EXPECT_NE(Shown(DLG_INVENTORY), 0u); // our own request opens the inventory beside it
    UiMsgTradeRequest partner{1, 6};
    Msg(UI_MSG_TRADE_REQUEST, &partner);
    EXPECT_EQ(Shown(DLG_TRADE), trade);
    bool logged = false;
    for (const std::string &line : m_log.Lines())
        logged |= line.find("trade request while trading") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(GmPanelMsgTest, ChildNotificationsReachTheirHandlers) {
    Msg(UI_MSG_OPEN_HELP_GUIDE);
    FrameNotifyData close{Shown(DLG_HELP_GUIDE), DLG_HELP_GUIDE + 18u, FRAME_NOTIFY_CLOSE, 0, 0};
    EXPECT_TRUE(Msg(FRAME_MSG_NOTIFY, &close));
    EXPECT_EQ(Shown(DLG_HELP_GUIDE), 0u);
    FrameNotifyData progress{0, CONTROL_LEVEL_PROGRESS, 6, 0, 0};
    EXPECT_TRUE(Msg(FRAME_MSG_NOTIFY, &progress));
    EXPECT_NE(Shown(DLG_DECK_BUILDER), 0u);
    FrameNotifyData other{0, CONTROL_SKILL_BAR, 6, 0, 0};
    EXPECT_FALSE(Msg(FRAME_MSG_NOTIFY, &other));
}

TEST_F(GmPanelMsgTest, ALockedPartyClosesItsSearchAndTheRedirectIsAPopup) {
    Msg(UI_MSG_TOGGLE_PARTY_SEARCH);
    ASSERT_NE(Shown(DLG_PARTY_SEARCH), 0u);
    EXPECT_TRUE(PrefIsWindowVisible(GmViewGetDialogInfo(DLG_PARTY_SEARCH).windowPref));
    UiMsgPartyValue unlocked{1, 0}, locked{1, 1};
    Msg(UI_MSG_PARTY_LOCK_CHANGED, &unlocked);
    EXPECT_NE(Shown(DLG_PARTY_SEARCH), 0u);
    Msg(UI_MSG_PARTY_LOCK_CHANGED, &locked);
    EXPECT_EQ(Shown(DLG_PARTY_SEARCH), 0u);
    EXPECT_FALSE(PrefIsWindowVisible(GmViewGetDialogInfo(DLG_PARTY_SEARCH).windowPref));
    // The redirect dialog sits on the tooltip skin; opening it again replaces it.
    Msg(UI_MSG_OPEN_REDIRECT);
    const u32 redirect = FrameGetChild(m_view, CONTROL_DLG_REDIRECT);
    ASSERT_NE(redirect, 0u);
    EXPECT_TRUE(FrameHasClass(redirect, UiCtlTipProc));
    FrameSetUserData(redirect, 77);
    Msg(UI_MSG_OPEN_REDIRECT);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(m_view, CONTROL_DLG_REDIRECT)), 0u);
}

TEST_F(GmPanelMsgTest, UnlockNoticesReplaceEachOtherAndOnlyTheFirstFadesIn) {
    UiMsgPromotionNotice notice{3, 1, 0};
    Msg(UI_MSG_NOTICE_UNLOCK_ADDED, &notice);
    const u32 first = FrameGetChild(m_view, CONTROL_PROMOTION);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(FrameHasClass(first, UiCtlHintProc));
    EXPECT_TRUE(FrameTestStyles(first, 816) == 816);
    EXPECT_LT(FrameGetOpacity(first), 1.0f); // fading in
    FrameSetUserData(first, 9);
    Msg(UI_MSG_NOTICE_LOG, &notice);
    const u32 second = FrameGetChild(m_view, CONTROL_PROMOTION);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(FrameGetUserData(second), 0u); // a new notice in place of the old
    EXPECT_EQ(FrameTestStyles(second, 816), 800u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(second), 1.0f); // no fade when one was shown
}

TEST_F(GmPanelMsgTest, AHintAlreadyQueuedIsNotQueuedAgainAndHiddenHintsAreDropped) {
    GameMsgHint hint{41, nullptr, 0, 1000, 0};
    Msg(UI_MSG_HINT, &hint); // no hint frame (observing): dropped
    u32 priority = 2;
    const u32 hints = FrameCreate(m_view, 0, CONTROL_HINT, UiFrameQueueProc, &priority, u"Hint");
    auto count = [&](u32 code) {
        u32 n = 0;
        // Relations 1 and 5: the first child, the child after another.
        for (u32 child = FrameGetRelative(hints, 1, 0); child; child = FrameGetRelative(hints, 5, child))
            n += FrameGetChildCode(child) == code;
        return n;
    };
    Msg(UI_MSG_HINT, &hint);
    Msg(UI_MSG_HINT, &hint);
    EXPECT_EQ(count(41), 1u);
    // The user's customisation hides the hints: neither queued nor removed.
    GmViewGetState().hidden[CONTROL_HINT] = 1 << SHOW_TYPE_CUSTOMIZE;
    GameMsgHint other{42, nullptr, 0, 1000, 0};
    Msg(UI_MSG_HINT, &other);
    UiMsgValue remove{41};
    Msg(UI_MSG_HINT_REMOVE, &remove);
    EXPECT_EQ(count(42), 0u);
    EXPECT_EQ(count(41), 1u);
    GmViewGetState().hidden[CONTROL_HINT] = 0;
    ASSERT_TRUE(FrameIsShown(FrameGetChild(hints, 41))); // the active item
    Msg(UI_MSG_HINT_REMOVE, &remove);
    const u32 item = FrameGetChild(hints, 41);
    EXPECT_TRUE(!item || !FrameIsShown(item));
}

} // namespace gmpanelmsg_test

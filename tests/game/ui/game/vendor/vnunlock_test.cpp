// The account-unlock pages on the HUD bench's stand-in of the game view with the recording clients: the
// unlock-skill page's professions, results, costs and credits; the unlock-hero page's rows, costs and
// completion; the unlock-item page's groups, kinds and the replacement of an unlocked upgrade.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/hudbench/hudfakenpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace vnunlock_test {

class UnlockTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().playerInventory = 1;
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {480, 560});
    }
    u32 Add(u32 service) {
        VnTabDesc desc{};
        desc.service = service;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)0, &page);
        return page;
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        return sent;
    }
    static void Broadcast(u32 msg, const void *data) { FrameBroadcastMessage(msg, (void *)data, nullptr); }
    static void Stat(u32 stat, i32 value) {
        State().stats[stat] = value;
        Broadcast(UI_MSG_CHAR_STAT_CHANGED, &stat);
    }
    static std::string Text(u32 frame) {
        TArray<wchar> text;
        CtlTextGetDecodedText(frame, &text);
        return Narrow(text.Ptr());
    }
    static u32 Color(u32 text) {
        u32 color = 0;
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
    // Lays the window out at a height; the height of a child of the page.
    void Resize(f32 height) {
        FrameSetPosition(m_window, {20, 20}, {480, height});
        FrameUpdatePositions();
    }
    static f32 Height(u32 frame) {
        const FrameRect rect = FrameGetFrameRect(frame);
        return std::fabs(rect.y1 - rect.y0);
    }
    static f32 Width(u32 frame) {
        const FrameRect rect = FrameGetFrameRect(frame);
        return std::fabs(rect.x1 - rect.x0);
    }
    void TearDown() override {
        HudFake::Npc().featureUnused.clear();
        HudTest::TearDown();
    }
    u32 m_window = 0;
};

TEST_F(UnlockTest, UnlockingASkillForTheAccount) {
    State().vendor.playerData[5] = 3;
    const u32 page = Add(CHAR_TRANSACTION_UNLOCK_SKILL);
    // The player's profession is checked; picking another asks for its skills.
    u32 checked = 0;
    FrameSendMessage(FrameGetChild(page, 10), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    Calls();
    Click(FrameGetChild(page, 16)); // profession 10
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendDialogAnswer 0x100A0000"});
    const u32 unlocked[] = {1}, toUnlock[] = {2};
    const GameMsgLists result{CHAR_TRANSACTION_UNLOCK_SKILL, 1, unlocked, 1, toUnlock};
    Broadcast(UI_MSG_UNLOCK_SKILL_RESULT, &result);
    const u32 list = FrameGetChild(page, 4), unlock = FrameGetChild(page, 1), cost = FrameGetChild(page, 6);
    // An unlocked skill cannot be unlocked again; the cost stays hidden.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)1, nullptr);
    EXPECT_FALSE(FrameIsEnabled(unlock));
    EXPECT_FALSE(FrameIsShown(cost));
    // An elite skill costs 3000 reward points, any other 1000.
    const i32 price = ConstSkillGet(2)->flags & SKILLFLAG_ELITE ? 3000 : 1000;
    Stat(11, price - 1);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)2, nullptr);
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_FALSE(FrameIsEnabled(unlock));
    Stat(11, price);
    EXPECT_TRUE(FrameIsEnabled(unlock));
    Calls();
    Click(unlock);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendDialogAnswer 0x10000002"});
    EXPECT_FALSE(FrameIsEnabled(unlock));
    const GameMsgPair refusal{CHAR_TRANSACTION_UNLOCK_SKILL, 5};
    Broadcast(UI_MSG_TRANSACTION_STARTED, &refusal);
    EXPECT_NE(FrameGetChild(page, 3), 0u);
    EXPECT_TRUE(FrameIsEnabled(unlock));
}

TEST_F(UnlockTest, UnlockingAHero) {
    State().stats[11] = 0;
    const u32 page = Add(CHAR_TRANSACTION_UNLOCK_HERO);
    CharHeroData heroes[3]{};
    heroes[0].hero = 1;
    heroes[0].profPrimary = 2;
    heroes[1].hero = 2;
    heroes[1].profPrimary = 3;
    heroes[1].flags = 0x2; // unlocked
    heroes[2].hero = 40;   // no hero of the table: skipped
    const GameMsgHeroUnlock result{0, 3, heroes};
    Broadcast(UI_MSG_UNLOCK_HERO_RESULT, &result);
    const u32 list = FrameGetChild(page, 3);
    const u32 rows = CtlViewGetPage(FrameGetChild(list, 1));
    EXPECT_NE(CtlFrameListGetItemFrameId(rows, 1), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(rows, 40), 0u);
    const u32 unlock = FrameGetChild(page, 4), cost = FrameGetChild(page, 2);
    // An unlocked hero: grey, and the button stays disabled.
    CtlFrameListSetSelection(rows, 2);
    EXPECT_EQ(Color(cost), 0xFFA0A0A0u);
    EXPECT_FALSE(FrameIsEnabled(unlock));
    // Too few points: red; gaining them enables without reselecting.
    CtlFrameListSetSelection(rows, 1);
    EXPECT_EQ(Color(cost), 0xFFFC423Bu);
    EXPECT_FALSE(FrameIsEnabled(unlock));
    Stat(11, 1000000);
    EXPECT_TRUE(FrameIsEnabled(unlock));
    Calls();
    Click(unlock);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendDialogAnswer 0xE000001"});
    // Completion turns the row grey in place.
    const UiMsgValue done{CHAR_TRANSACTION_UNLOCK_HERO};
    Broadcast(UI_MSG_TRANSACTION_DONE, &done);
    EXPECT_EQ(Color(FrameGetChild(CtlFrameListGetItemFrameId(rows, 1), 2)), 0xFFA0A0A0u);
    EXPECT_FALSE(FrameIsEnabled(unlock));
}

TEST_F(UnlockTest, UnlockingAnUpgrade) {
    State().controlled = 5;
    State().stats[11] = 5000;
    auto upgrade = [](u32 id, u32 target, u32 profession, u32 cost) {
        HudFakeState::Item &item = State().items[id];
        item.itemType = 8;
        item.targetType = target;
        item.profession = profession;
        item.unlockId = cost;
    };
    upgrade(31, 0, 1, 300);   // a type-0 upgrade of profession 1
    upgrade(32, 0, 11, 0);    // of no profession, already unlocked
    upgrade(33, 27, 11, 200); // another item type: the group without a header
    upgrade(34, 7, 11, 100);  // a target no button lists: skipped
    const u32 page = Add(CHAR_TRANSACTION_UNLOCK_ITEM);
    Calls();
    Click(FrameGetChild(page, 10)); // item type 27
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendDialogAnswer 0xF00001B"});
    const u32 items[] = {31, 32, 33, 34};
    const GameMsgLists result{CHAR_TRANSACTION_UNLOCK_ITEM, 4, items, 0, nullptr};
    Broadcast(UI_MSG_UNLOCK_ITEM_RESULT, &result);
    const u32 groups = CtlViewGetPage(FrameGetChild(page, 5));
    const u32 professionGroup = CtlFrameListGetItemFrameId(groups, 1), noHeader = CtlFrameListGetItemFrameId(groups, 0);
    ASSERT_NE(professionGroup, 0u);
    ASSERT_NE(noHeader, 0u);
    EXPECT_NE(FrameGetChild(professionGroup, 0), 0u);
    EXPECT_EQ(VnUnlockItemKind(31), 0u);
    EXPECT_EQ(VnUnlockItemKind(33), 1u);
    EXPECT_EQ(VnUnlockItemKind(34), 4u);
    // Selecting the affordable upgrade enables Unlock; it sends the transaction for one.
    const u32 list = FrameGetChild(professionGroup, 1);
    CtlFrameListSetSelection(list, 31);
    const u32 unlock = FrameGetChild(page, 1);
    EXPECT_TRUE(FrameIsEnabled(unlock));
    Calls();
    Click(unlock);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 15 0 [] 0 [31x1]"});
    const UiMsgValue done{CHAR_TRANSACTION_UNLOCK_ITEM};
    Broadcast(UI_MSG_TRANSACTION_DONE, &done);
    // The server's replacement takes the old item's place and selection.
    upgrade(35, 0, 1, 0);
    const GameMsgWords replaced{{CHAR_TRANSACTION_UNLOCK_ITEM, 31, 35}};
    Broadcast(UI_MSG_UNLOCK_ITEM_DONE, &replaced);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 31), 0u);
    u32 selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 35u);
    EXPECT_FALSE(FrameIsEnabled(unlock)); // unlocked: nothing to buy
}

TEST_F(UnlockTest, ShortSkillPagesHideTheCreditSummary) {
    HudFake::Npc().featureUnused[5] = 1; // a credit of unlock type 0
    const u32 page = Add(CHAR_TRANSACTION_UNLOCK_SKILL);
    const u32 summary = FrameGetChild(page, 0), list = FrameGetChild(page, 4);
    std::set<bool> seen;
    for (f32 height = 200; height <= 1000; height += 10) {
        Resize(height);
        const bool shown = FrameIsShown(summary);
        seen.insert(shown);
        // Shown, at least 250 are left for the list; hidden, they would not have been.
        const f32 summaryHeight = FrameMeasure(summary, {Width(page), 0}).y;
        if (shown)
            EXPECT_GE(Height(list), 250.0f) << height;
        else
            EXPECT_LT(Height(list) - summaryHeight - 2, 250.0f) << height;
    }
    EXPECT_EQ(seen.size(), 2u);
    // With every credit used the summary stays away however tall the page.
    HudFake::Npc().featureUnused.clear();
    Broadcast(UI_MSG_ACCOUNT_UNLOCK_VALUE_SET, nullptr);
    Resize(1000);
    EXPECT_FALSE(FrameIsShown(summary));
}

TEST_F(UnlockTest, ShortItemPagesHideTheSummaryThenTheDetail) {
    HudFake::Npc().featureUnused[36] = 1; // a credit of unlock type 1
    State().controlled = 5;
    State().stats[11] = 5000;
    HudFakeState::Item &item = State().items[31];
    item.itemType = 8;
    item.targetType = 27;
    item.profession = 11;
    item.unlockId = 200;
    const u32 page = Add(CHAR_TRANSACTION_UNLOCK_ITEM);
    const u32 items[] = {31};
    const GameMsgLists result{CHAR_TRANSACTION_UNLOCK_ITEM, 1, items, 0, nullptr};
    Broadcast(UI_MSG_UNLOCK_ITEM_RESULT, &result);
    const u32 groups = CtlViewGetPage(FrameGetChild(page, 5));
    CtlFrameListSetSelection(FrameGetChild(CtlFrameListGetItemFrameId(groups, 0), 1), 31);
    const u32 summary = FrameGetChild(page, 0), detail = FrameGetChild(page, 4);
    std::set<std::pair<bool, bool>> seen;
    for (f32 height = 60; height <= 1000; height += 5) {
        Resize(height);
        const bool withSummary = FrameIsShown(summary), withDetail = FrameIsShown(detail);
        seen.insert({withSummary, withDetail});
        // The summary goes first; what stays leaves the groups at least 60.
        EXPECT_FALSE(withSummary && !withDetail) << height;
        if (withSummary || withDetail) EXPECT_GE(Height(FrameGetChild(page, 5)), 60.0f) << height;
    }
    EXPECT_EQ(seen, (std::set<std::pair<bool, bool>>{{false, false}, {false, true}, {true, true}}));
}

} // namespace vnunlock_test

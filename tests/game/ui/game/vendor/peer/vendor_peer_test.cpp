// The merchant window with the real character, mission and item clients against tnpeer_game. trader.tgs:
// the inventory of items.tgs, eight trader pages and a crafter, every quote request answered by a price list
// and the single quote of 40 for the broken hilt, item 104. The rare-material trader's sell page asks the
// prices of the hilt at once; the user's quote request is answered and the sale goes out with that price and
// is done; a second quote is withdrawn when the user picks another tab. vendor.tgs: a merchant and trainer
// whose six pages open as tabs; purchases and sales carry their prices, and one past the merchant's purse
// is refused into the buy page's error box; the trainer teaches a skill, a profession's skills arrive for the
// unlock page, a hero is unlocked, and an upgrade for the account.
#include "engine/agent/agint.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/map/map.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiclients.h"
#include "game/ui/uiseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/char/peer/charpeertest.h"
#include "tests/game/net/cli/gctest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vendor_peer_test {

using namespace gctest;

constexpr u32 HILT = 104, RARE_SELL_PAGE = 7, PAGES = 9;
constexpr u32 MSG_QUOTE = 74, MSG_WITHDRAW = 73, MSG_TRANSACT = 72;

u32 s_window;
std::vector<u32> s_kinds;                // the kinds of the records handed to the window, in order
std::vector<GameMsgPair> s_refusals;     // the refusals broadcast: kind, result code
std::vector<u32> s_done;                 // the kinds of the completions broadcast

// The words of a variable array's wire bytes.
std::vector<u32> Words(const tnpeer::Value &value) {
    std::vector<u32> words(value.bytes.size() / 4);
    memcpy(words.data(), value.bytes.data(), words.size() * 4);
    return words;
}

// Hands every merchant record the character client broadcasts to the window, as the game view does.
// Records the transactions' outcomes.
i32 MerchantForwarder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_MERCHANT_ITEMS && s_window) {
        s_kinds.push_back(((const VnTabDesc *)data)->service);
        FrameSendMessage(s_window, VnFrameAddService, data, nullptr);
    } else if (hdr.msgId == UI_MSG_TRANSACTION_STARTED) {
        s_refusals.push_back(*(const GameMsgPair *)data);
    } else if (hdr.msgId == UI_MSG_TRANSACTION_DONE) {
        s_done.push_back(((const UiMsgValue *)data)->value);
    }
    return 0;
}

class VendorPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        // The trainer's skill list keeps its groups' states in the preferences.
        PrefTestReset();
        InContext([] { PrefInit(); });
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        FrameTimerRegister();
        FrameCursorRegister(); // the skill list's group headers set their cursor
        FrameCoreStartup(1024, 768, 1);
        FrameInputRegisterHooks(); // an error box's buttons register their keys
        GcAgentRegister();
        MissionCliRegister();
        CharCliRegister();
        ItemCliRegister();
        g_uiItemCliSeam.Register(&UiClientsItemProcs());
        InContext([&] {
            CharCliGetContext();
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
            ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
            m_parent = FrameCreate(0, 0, 1, MerchantForwarder, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
            for (u32 msg : {UI_MSG_MERCHANT_ITEMS, UI_MSG_TRANSACTION_STARTED, UI_MSG_TRANSACTION_DONE})
                FrameRegisterMessage(m_parent, msg);
            s_kinds.clear();
            s_refusals.clear();
            s_done.clear();
            s_window = FrameCreate(m_parent, 0, 72, VnFrameProc, nullptr, u"Vendor");
            FrameSetPosition(s_window, {20, 20}, {560, 620});
        });
    }
    void TearDown() override {
        InContext([&] {
            // The window's edits may hold the key focus, which outlives the frame core.
            FrameSetKeyFocus(0);
            if (s_window && FrameIsValid(s_window)) FrameDestroy(s_window);
            s_window = 0;
            if (m_parent) FrameDestroy(m_parent);
            ItemCliReset();
            FrameCoreShutdown();
            FrameInputReset();
            if (MapIsCreated()) MapDestroy();
        });
        m_testDevice.Stop();
        PrefTestReset();
        GcGamePeerTest::TearDown();
        g_uiItemCliSeam.Register(nullptr);
        g_itCliApiRecvSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        g_frameInputSeam.Register(nullptr);
        g_frameMouseSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        g_frameGamepadSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        UnregisterCharacterClients();
        PrefTestReset();
    }
    u32 Page(u32 code) {
        u32 page = 0;
        InContext([&] {
            FrameSendMessage(FrameGetChild(s_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME,
                             (void *)(unsigned_ptr)code, &page);
        });
        return page;
    }
    void Press(u32 page, u32 child) {
        InContext([&] { FrameSendMessage(FrameGetChild(page, child), CTL_BTN_MSG_PRESS, nullptr, nullptr); });
    }
    bool Enabled(u32 page, u32 child) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(FrameGetChild(page, child)); });
        return enabled;
    }

    CTestDevice m_testDevice;
    u32 m_parent = 0;
};

TEST_F(VendorPeerTest, AQuoteIsSoldAndAnotherWithdrawn) {
    JoinWith("trader.tgs");
    ASSERT_TRUE(Pump([&] { return Page(PAGES - 1) != 0; }));
    const u32 page = Page(RARE_SELL_PAGE);
    ASSERT_NE(page, 0u);
    // The sell page asked the prices of what it lists, at most a transaction's count at a time.
    // The hilt and the 20 ores: 16 from the end, then the other five. {kind, price list, gold, count, items,
    // ...}
    std::vector<u32> batches;
    ASSERT_TRUE(Pump([&] {
        batches.clear();
        u32 items = 0;
        for (const tnpeer::Message &m : GameMessages(MSG_QUOTE))
            if (m.fields.size() >= 5 && m.fields[0].ints == std::vector<u32>{CHAR_TRANSACTION_TRADE_SELL} &&
                m.fields[1].ints == std::vector<u32>{1}) {
                batches.push_back(m.fields[3].ints.at(0));
                items += batches.back();
            }
        return items >= 21;
    }));
    for (const tnpeer::Message &m : GameMessages(MSG_QUOTE)) {
        ASSERT_GE(m.fields.size(), 5u);
        EXPECT_EQ(Words(m.fields[4]).size(), m.fields[3].ints.at(0));
    }
    EXPECT_EQ(batches, (std::vector<u32>{16, 5}));
    // The user picks the hilt and asks for its quote: 40, and the sale goes out at that price.
    InContext([&] {
        u32 row = 0;
        FrameSendMessage(FrameGetChild(page, 6), VnPlayerInventoryGetItemFrame, (void *)(unsigned_ptr)HILT,
                         &row);
        ASSERT_NE(row, 0u);
        FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0);
    });
    ASSERT_TRUE(Enabled(page, 2));
    Press(page, 2);
    // The button may come on before the peer has logged the request: wait for both.
    size_t singles = 0;
    ASSERT_TRUE(Pump([&] {
        singles = 0;
        for (const tnpeer::Message &m : GameMessages(MSG_QUOTE))
            if (m.fields[1].ints == std::vector<u32>{0}) ++singles;
        return singles && Enabled(page, 3);
    }));
    for (const tnpeer::Message &m : GameMessages(MSG_QUOTE))
        if (m.fields[1].ints == std::vector<u32>{0}) EXPECT_EQ(Words(m.fields[4]), std::vector<u32>{HILT});
    EXPECT_EQ(singles, 1u);
    Press(page, 3);
    ASSERT_TRUE(Pump([&] { return !GameMessages(MSG_TRANSACT).empty(); }));
    const tnpeer::Message sale = GameMessages(MSG_TRANSACT).front();
    EXPECT_EQ(sale.fields[0].ints, std::vector<u32>{CHAR_TRANSACTION_TRADE_SELL});
    // {kind, gold given, count, items, gold received, ...}
    EXPECT_EQ(Words(sale.fields[3]), std::vector<u32>{HILT});
    EXPECT_EQ(sale.fields[4].ints, std::vector<u32>{40});
    // Once done, a new quote asked for and then left by picking another tab is withdrawn.
    ASSERT_TRUE(Pump([&] { return Enabled(page, 2); }));
    Press(page, 2);
    ASSERT_TRUE(Pump([&] { return Enabled(page, 3); }));
    EXPECT_TRUE(GameMessages(MSG_WITHDRAW).empty());
    InContext([&] {
        const u32 pages = FrameGetChild(s_window, 0);
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)0, nullptr);
        FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECT, 0, 0);
    });
    ASSERT_TRUE(Pump([&] { return !GameMessages(MSG_WITHDRAW).empty(); }));
    EXPECT_EQ(GameMessages(MSG_WITHDRAW).front().fields[0].ints,
              std::vector<u32>{CHAR_TRANSACTION_TRADE_SELL});
}

TEST_F(VendorPeerTest, TheMerchantsPagesOpenAndTransactionsCarryTheirGold) {
    constexpr u32 DAGGER = 301, SHIELD = 302, DRAUGHTS = 303, POTIONS = 103;
    constexpr u32 MSG_TRANSACT_QUANTITIES = 75;
    JoinWith("vendor.tgs");
    ASSERT_TRUE(Pump([&] { return Page(5) != 0; }));
    EXPECT_EQ(Page(6), 0u);
    EXPECT_EQ(s_kinds, (std::vector<u32>{CHAR_TRANSACTION_BUY, CHAR_TRANSACTION_SELL, CHAR_TRANSACTION_LEARN_SKILL,
                                         CHAR_TRANSACTION_UNLOCK_SKILL, CHAR_TRANSACTION_UNLOCK_HERO,
                                         CHAR_TRANSACTION_UNLOCK_ITEM}));
    // The buy page lists the stock in order, the first in the detail; the other pages are hidden.
    const u32 buy = Page(0);
    u32 list = 0, detailItem = 0;
    InContext([&] {
        list = CtlViewGetPage(FrameGetChild(buy, 2));
        EXPECT_TRUE(FrameIsShown(buy));
        for (u32 code = 1; code < 6; ++code) EXPECT_FALSE(FrameIsShown(Page(code))) << code;
        for (u32 item : {DAGGER, SHIELD, DRAUGHTS}) EXPECT_NE(CtlFrameListGetItemFrameId(list, item), 0u) << item;
        FrameSendMessage(FrameGetChild(buy, 4), VnItemGetItemId, nullptr, &detailItem);
    });
    EXPECT_EQ(detailItem, DAGGER);
    // Three draughts of value 10 at factor 1.0: 60 gold given for three of the stack.
    InContext([&] {
        CtlFrameListSetSelection(list, DRAUGHTS);
        const u32 quantity = FrameGetChild(FrameGetChild(buy, 4), 5);
        VnQuantitySetValue(quantity, 3);
        FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_CHANGED, 3, 0);
    });
    ASSERT_TRUE(Enabled(buy, 0));
    Press(buy, 0);
    ASSERT_TRUE(Pump([&] { return !s_done.empty(); }));
    ASSERT_EQ(GameMessages(MSG_TRANSACT_QUANTITIES).size(), 1u);
    {
        // {kind, gold given, items given, their quantities, gold received, items received, their quantities}
        const tnpeer::Message purchase = GameMessages(MSG_TRANSACT_QUANTITIES).front();
        ASSERT_EQ(purchase.fields.size(), 11u);
        EXPECT_EQ(purchase.fields[0].ints, std::vector<u32>{CHAR_TRANSACTION_BUY});
        EXPECT_EQ(purchase.fields[1].ints, std::vector<u32>{60});
        EXPECT_EQ(purchase.fields[2].ints, std::vector<u32>{0});
        EXPECT_EQ(purchase.fields[6].ints, std::vector<u32>{0});
        EXPECT_EQ(Words(purchase.fields[8]), std::vector<u32>{DRAUGHTS});
        EXPECT_EQ(purchase.fields[10].bytes, std::vector<uint8_t>{3});
    }
    EXPECT_EQ(s_done, std::vector<u32>{CHAR_TRANSACTION_BUY});
    InContext([&] { EXPECT_EQ(FrameGetChild(buy, 7), 0u); });
    // The shield (800 gold) is within the 1500 carried but past the merchant's purse: refused with code 4,
    // shown in the buy page's error box; the selection stays.
    InContext([&] { CtlFrameListSetSelection(list, SHIELD); });
    ASSERT_TRUE(Enabled(buy, 0));
    Press(buy, 0);
    ASSERT_TRUE(Pump([&] {
        bool shown = false;
        InContext([&] { shown = FrameGetChild(buy, 7) != 0; });
        return shown;
    }));
    ASSERT_EQ(GameMessages(MSG_TRANSACT_QUANTITIES).size(), 2u);
    EXPECT_EQ(GameMessages(MSG_TRANSACT_QUANTITIES).back().fields[1].ints, std::vector<u32>{800});
    ASSERT_EQ(s_refusals.size(), 1u);
    EXPECT_EQ(s_refusals[0].a, CHAR_TRANSACTION_BUY);
    EXPECT_EQ(s_refusals[0].b, 4u);
    InContext([&] {
        u32 item = 0;
        FrameSendMessage(FrameGetChild(buy, 4), VnItemGetItemId, nullptr, &item);
        EXPECT_EQ(item, SHIELD);
    });
    // Selling the whole stack of five potions (value 15) goes without quantities: 75 gold received.
    const u32 sell = Page(1);
    InContext([&] {
        u32 row = 0;
        FrameSendMessage(FrameGetChild(sell, 3), VnPlayerInventoryGetItemFrame, (void *)(unsigned_ptr)POTIONS,
                         &row);
        ASSERT_NE(row, 0u);
        FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0);
    });
    ASSERT_TRUE(Enabled(sell, 1));
    Press(sell, 1);
    ASSERT_TRUE(Pump([&] { return s_done.size() == 2; }));
    ASSERT_EQ(GameMessages(MSG_TRANSACT).size(), 1u);
    const tnpeer::Message sale = GameMessages(MSG_TRANSACT).front();
    EXPECT_EQ(sale.fields[0].ints, std::vector<u32>{CHAR_TRANSACTION_SELL});
    EXPECT_EQ(sale.fields[1].ints, std::vector<u32>{0});
    EXPECT_EQ(Words(sale.fields[3]), std::vector<u32>{POTIONS});
    EXPECT_EQ(sale.fields[4].ints, std::vector<u32>{75});
    EXPECT_EQ(s_done.back(), CHAR_TRANSACTION_SELL);
}

TEST_F(VendorPeerTest, TheTrainerTeachesAndTheUnlockPagesAsk) {
    constexpr u32 MSG_DIALOG_ANSWER = 57;
    JoinWith("vendor.tgs");
    ASSERT_TRUE(Pump([&] { return Page(5) != 0; }));
    auto answered = [&](u32 answer) {
        for (const tnpeer::Message &m : GameMessages(MSG_DIALOG_ANSWER))
            if (m.fields.at(0).ints == std::vector<u32>{answer}) return true;
        return false;
    };
    auto selected = [&](u32 list, u32 skill) {
        GmCtlSkListEntry entry{};
        InContext([&] {
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)skill, nullptr);
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        });
        return entry;
    };
    // Skill 1 for gold and a skill point: learned, it is listed as known and cannot be bought again.
    const u32 learn = Page(2);
    u32 skills = 0;
    InContext([&] { skills = FrameGetChild(learn, 3); });
    EXPECT_EQ(selected(skills, 1).flags, 0u);
    ASSERT_TRUE(Enabled(learn, 0));
    Press(learn, 0);
    ASSERT_TRUE(Pump([&] { return answered(0x0A000001) && (selected(skills, 1).flags & 1); }));
    EXPECT_EQ(selected(skills, 1).flags, 3u);
    EXPECT_FALSE(Enabled(learn, 0));
    // Skill 2 came with the server's flag.
    EXPECT_EQ(selected(skills, 2).flags, 4u);
    // The unlock page asks for profession 1's skills: 3 and 4 unlocked already, 6 to 8 to unlock.
    const u32 unlock = Page(3);
    u32 unlockList = 0;
    InContext([&] { unlockList = FrameGetChild(unlock, 4); });
    Press(unlock, 8);
    ASSERT_TRUE(Pump([&] { return answered(0x10010000) && selected(unlockList, 6).skillId == 6; }));
    EXPECT_EQ(selected(unlockList, 3).flags, 5u);
    // A skill with a variant is listed under its display id, the variant.
    const ConstSkill *eight = ConstSkillGet(8);
    const u32 eightShown =
        eight->linkedSkill < SKILLS && !(eight->flags & SKILLFLAG_NO_LINK) ? eight->linkedSkill : 8;
    EXPECT_EQ(selected(unlockList, eightShown).skillId, eightShown);
    EXPECT_EQ(selected(unlockList, eightShown).flags, 0u);
    // Hero 1 unlocked for 5000 reward points: done.
    const u32 heroes = Page(4);
    InContext([&] {
        const u32 rows = CtlViewGetPage(FrameGetChild(FrameGetChild(heroes, 3), 1));
        ASSERT_NE(CtlFrameListGetItemFrameId(rows, 3), 0u);
        CtlFrameListSetSelection(rows, 1);
    });
    ASSERT_TRUE(Enabled(heroes, 4));
    Press(heroes, 4);
    ASSERT_TRUE(Pump([&] { return !s_done.empty(); }));
    EXPECT_TRUE(answered(0x0E000001));
    EXPECT_EQ(s_done, std::vector<u32>{CHAR_TRANSACTION_UNLOCK_HERO});
    EXPECT_FALSE(Enabled(heroes, 4));
    // The upgrades of item type 27 in one group without a header; the one with a cost is unlocked for it,
    // the one already unlocked cannot be.
    const u32 items = Page(5);
    Press(items, 10);
    u32 group = 0;
    ASSERT_TRUE(Pump([&] {
        InContext([&] { group = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(items, 5)), 0); });
        return answered(0x0F00001B) && group;
    }));
    InContext([&] {
        const u32 list = FrameGetChild(group, 1);
        EXPECT_EQ(FrameGetChild(group, 0), 0u);
        ASSERT_NE(CtlFrameListGetItemFrameId(list, 402), 0u);
        CtlFrameListSetSelection(list, 402);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(items, 1)));
        CtlFrameListSetSelection(list, 401);
    });
    ASSERT_TRUE(Enabled(items, 1));
    Press(items, 1);
    ASSERT_TRUE(Pump([&] { return s_done.size() == 2; }));
    EXPECT_EQ(s_done.back(), CHAR_TRANSACTION_UNLOCK_ITEM);
    std::vector<tnpeer::Message> unlocks = GameMessages(MSG_TRANSACT);
    for (const tnpeer::Message &m : GameMessages(75)) unlocks.push_back(m);
    ASSERT_EQ(unlocks.size(), 1u);
    EXPECT_EQ(unlocks[0].fields[0].ints, std::vector<u32>{CHAR_TRANSACTION_UNLOCK_ITEM});
    EXPECT_EQ(unlocks[0].fields[1].ints, std::vector<u32>{0});
}

} // namespace vendor_peer_test

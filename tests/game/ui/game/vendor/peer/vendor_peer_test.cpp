// The merchant window's trader pages with the real character, mission and item clients against tnpeer_game
// (trader.tgs: the inventory of items.tgs, eight trader pages and a crafter, every quote request answered by
// a price list and the single quote of 40 for the broken hilt, item 104). The rare-material trader's sell
// page asks the prices of the hilt at once; the user's quote request is answered and the sale goes out with
// that price and is done; a second quote is withdrawn when the user picks another tab.
#include "engine/agent/agint.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frint.h"
#include "engine/map/map.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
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

// The words of a variable array's wire bytes.
std::vector<u32> Words(const tnpeer::Value &value) {
    std::vector<u32> words(value.bytes.size() / 4);
    memcpy(words.data(), value.bytes.data(), words.size() * 4);
    return words;
}

// Hands every merchant record the character client broadcasts to the window, as the game view does.
i32 MerchantForwarder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_MERCHANT_ITEMS && s_window)
        FrameSendMessage(s_window, VnFrameAddService, data, nullptr);
    return 0;
}

class VendorPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        // The bag toggles read and keep each carried bag's preference.
        PrefInit();
        ASSERT_NE(m_testDevice.Start(1024, 768), nullptr);
        FrameTimerRegister();
        FrameCoreStartup(1024, 768, 1);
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
            FrameRegisterMessage(m_parent, UI_MSG_MERCHANT_ITEMS);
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
            if (MapIsCreated()) MapDestroy();
        });
        m_testDevice.Stop();
        GcGamePeerTest::TearDown();
        g_uiItemCliSeam.Register(nullptr);
        g_itCliApiRecvSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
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

} // namespace vendor_peer_test

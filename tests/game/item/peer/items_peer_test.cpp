// The item client against tnpeer_game: items.tgs (the inventory the script fills, a changed and a renewed
// item, the market list, moves that go out and come back or are never sent), ground.tgs (item agents and
// assignments) and book.tgs (a book's page texts and the book window's messages).
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/agseam.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/agentseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerscript.h"

#include <algorithm>

namespace items_peer_test {

using namespace gctest;

inline std::vector<std::pair<u32, u32>> s_messages; // message, first word

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    s_messages.push_back({hdr.msgId, data ? *(const u32 *)data : 0});
    return 0;
}

class ItemsPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_MARKET_F3, UI_MSG_EQUIP_SET_SELECTED, UI_MSG_BAG_CHANGED,
                        UI_MSG_OPEN_BOOK, UI_MSG_BOOK_CHANGED})
            FrameRegisterMessage(recorder, msg);
        s_messages.clear();
        ItemCliRegister();
    }
    void TearDown() override {
        InContext([] { ItemCliReset(); });
        g_itCliApiRecvSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
    size_t Count(u32 msg, u32 word) {
        return std::count(s_messages.begin(), s_messages.end(), std::pair<u32, u32>{msg, word});
    }
};

TEST_F(ItemsPeerTest, TheScriptFillsTheInventoryAndMovesGoOutOrNot) {
    JoinWith("items.tgs");
    // The last line of the script renews the market blade: it left list 2 first.
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_ITEM_MARKET_F3, 2) == 2; }));
    InContext([] {
        ASSERT_TRUE(ItemCliHasPlayerInventory());
        EXPECT_EQ(ItemCliGetPlayerInventoryId(), 1u);
        EXPECT_EQ(ItemCliGetGold(), 1300u);
        EXPECT_EQ(ItemCliGetGoldStorage(), 250u);
        EXPECT_EQ(ItemCliGetEquipSet(), 1u);
        EXPECT_EQ(ItemCliInventoryGetEquipped(1, 0, nullptr), 101u);
        EXPECT_EQ(ItemCliInventoryGetEquipped(1, 1, nullptr), 102u);
        // The carried bags name the bag items that provide them; the storage pane has none.
        EXPECT_EQ(ItemCliBagSlotGetItem(0), 108u);
        EXPECT_EQ(ItemCliBagSlotGetItem(1), 109u);
        EXPECT_EQ(ItemCliBagSlotGetItem(7), 0u);
        u32 filled = 0, used = 0;
        ItemCliGetBagItemSlot(109, &filled, &used);
        EXPECT_EQ(filled, 1u);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(ItemCliBagSlotGetItemCount(0), 1u);
        EXPECT_EQ(ItemCliBagSlotGetItemCount(1), 1u);
        EXPECT_EQ(ItemCliGetQuantity(103), 5u);
        EXPECT_EQ(ItemCliGetBagSlot(105), 7u);
        EXPECT_EQ(ItemCliGetStoragePaneCount(), 1u);
        ItemCliEquipSet set;
        ItemCliGetEquipSetItems(1, &set);
        EXPECT_EQ(set.weapon, 101u);
        EXPECT_EQ(set.offHand, 102u);
        u32 count, value;
        const ItemMarketEntry *entries = ItemCliMarketGetList(2, &count, &value);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(entries[0].itemId, 107u);
        EXPECT_EQ(value, 7u);
        EXPECT_NE(ItemCliGetName(103, 255, 0), nullptr); // its detail came again
    });
    // Only the re-sent existing item changed; the new records announced nothing.
    EXPECT_EQ(Count(UI_MSG_ITEM_CHANGED, 103), 1u);
    EXPECT_EQ(Count(UI_MSG_ITEM_CHANGED, 106), 0u);
    EXPECT_EQ(Count(UI_MSG_ITEM_CHANGED, 101), 0u);

    // To "any bag" while both carried bags are full: nothing goes out. Within storage: sent and answered.
    s_messages.clear();
    bool anyBag = true, storage = false;
    InContext([&] {
        anyBag = ItemCliMove(105, -1, 0);
        storage = ItemCliMove(105, 7, 5);
    });
    EXPECT_FALSE(anyBag);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_BAG_CHANGED, 1) >= 1; }));
    InContext([] {
        EXPECT_EQ(ItemCliGetBagSlot(105), 7u);
        EXPECT_EQ(ItemCliGetBagIndex(105), 5u);
    });
    ASSERT_EQ(GameMessages(112).size(), 1u);
    EXPECT_EQ(GameMessages(112)[0].fields[1].ints[0], 30u);
}

TEST_F(ItemsPeerTest, GroundItemsShowTheirItemsAndAssignmentsEndByTimeOrByTheServer) {
    GcAgentRegister();
    InContext([] { ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000)); });
    JoinWith("ground.tgs");
    bool done = false;
    ASSERT_TRUE(Pump([&] {
        InContext([&] { done = ItemCliValidate(202) && ItemCliGetAgentItem(21) == 202 && AgentGetTime() >= 2500; });
        return done;
    }));
    InContext([] {
        EXPECT_EQ(ItemCliGetAgentItem(20), 201u);
        EXPECT_EQ(ItemCliGetData(202)->flags, 0x1u); // 0x2000 cleared by the server's end
        EXPECT_EQ(ItemCliGetContext()->assignTimers.size(), 0u);
    });
}

TEST_F(ItemsPeerTest, ABookItemFindsItsPagesTextsAndTheBookWindowIsAnswered) {
    JoinWith("book.tgs");
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_OPEN_BOOK, 301) == 1; }));
    InContext([] {
        EXPECT_EQ(ItemCliGetBook(301), 2u);
        EXPECT_EQ(ItemCliGetBookPageMask(301), 6u);
        ItemBookPage page;
        ASSERT_TRUE(ItemCliGetBookPage(301, 1, &page));
        EXPECT_EQ(std::u16string(page.texts[3]), u"the end");
        EXPECT_TRUE(ItemCliBookAction(301));
    });
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_OPEN_BOOK, 301) == 2; }));
    EXPECT_EQ(Count(UI_MSG_BOOK_CHANGED, 7001), 1u);
}

} // namespace items_peer_test

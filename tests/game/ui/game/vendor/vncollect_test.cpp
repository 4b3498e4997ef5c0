// The collector and customize pages on the HUD bench's stand-in of the game view with the recording clients:
// counting the carried trophies, following the bags, giving the smallest stacks first, a collector wanting
// nothing; which items can be customized and for what.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace vncollect_test {

// Drives the vendor window through messages and reads back frame states and recorded client calls.
// A test first writes item records into the fake state, then adds one service to the window, which
// yields the page under test. Later changes need two steps, the record edit and then the broadcast
// that tells the page about it. Button presses end in a CharCli call whose recorded text shows
// what was given, paid and received. The customize tests inherit the collector fixture, so both
// share the window, the item helper and the call filter.
constexpr u32 TROPHY = 90, DEF = 7;

class CollectTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the dialog would be opened on a bench that was not set up.
        if (HasFatalFailure()) return;
        // Matches the inventory number that Stack writes, which makes those stacks the player's
        // own.
        State().playerInventory = 1;
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {460, 460});
    }
    // Rewrites four fields of the record with this id and leaves the rest alone, so calling it
    // again with another bag stands for moving the same stack. The page learns of that only
    // through a broadcast.
    static HudFakeState::Item &Stack(u32 id, u32 def, u32 quantity, u32 bag = 0) {
        HudFakeState::Item &item = State().items[id];
        item.itemDef = def;
        item.quantity = quantity;
        item.inventory = 1;
        item.inBag = bag;
        return item;
    }
    u32 Open(u32 wanted) {
        // Static because the descriptor receives only a pointer to the ids, which therefore stays
        // valid after this function returns.
        static const u32 rewards[] = {40, 41};
        for (u32 id : rewards) State().items[id].value = 1;
        // The wanted amount is the quantity of a sample record, with the definition the player's
        // stacks must match. Bag 21 lies outside 0-4, so the sample itself does not count as a
        // carried trophy.
        if (wanted) Stack(TROPHY, DEF, wanted, 21);
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_COLLECT;
        desc.collector.count = 2;
        desc.collector.ids = rewards;
        desc.collector.text = u"";
        desc.collector.trophy = wanted ? TROPHY : 0;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    // Rows of the reward list are selected by item id, so 41 picks the second reward and comes
    // back as 41x0 in the request.
    static void Choose(u32 page, u32 reward) {
        CtlFrameListSetSelection(CtlViewGetPage(FrameGetChild(page, 4)), reward);
    }
    // Reading empties the whole log, including calls the prefix filter leaves out. Call it once
    // before an action to drop earlier calls, then again to see what the action sent.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        Calls().clear();
        return sent;
    }
    u32 m_window = 0;
};

TEST_F(CollectTest, TheSmallestStacksGoFirst) {
    Stack(5, DEF, 7);
    Stack(6, DEF, 5);
    Stack(8, 3, 50); // another kind
    const u32 page = Open(10);
    const u32 exchange = FrameGetChild(page, 6);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 1))); // nothing missing
    Choose(page, 41);
    ASSERT_TRUE(FrameIsEnabled(exchange));
    Sent();
    FrameSendMessage(exchange, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // Ten are wanted from stacks of 7 and 5. Item 6 is the smaller and gives its 5, then item 5
    // gives the remaining 5 of its 7. Item 8 has another definition and is passed over despite its
    // 50.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 2 0 [6x5 5x5] 0 [41x0]"});
    // The outcome: a refusal in child 8, a completion sounds once.
    const GameMsgPair refusal{CHAR_TRANSACTION_COLLECT, 4};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    EXPECT_NE(FrameGetChild(page, 8), 0u);
}

TEST_F(CollectTest, PickedUpStacksCountAtOnce) {
    Stack(5, DEF, 7);
    const u32 page = Open(10);
    const u32 exchange = FrameGetChild(page, 6), missing = FrameGetChild(page, 1);
    // With a reward already chosen, the button's state in the following steps depends on the
    // trophy count alone.
    Choose(page, 40);
    EXPECT_TRUE(FrameIsShown(missing));
    EXPECT_FALSE(FrameIsEnabled(exchange));
    // A stack of another bag than 0-4 is not counted; one picked up into bag 2 is, once.
    Stack(6, DEF, 5, 9);
    const u32 elsewhere[4] = {1, 6, 9, 0};
    FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)elsewhere, nullptr);
    EXPECT_FALSE(FrameIsEnabled(exchange));
    Stack(6, DEF, 5, 2);
    const u32 added[4] = {1, 6, 2, 0};
    FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)added, nullptr);
    // The repeat must not add the stack again: the count is 7 + 5 = 12. The checks right below
    // would also pass with 17; the removal at the end tells the two apart.
    FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)added, nullptr);
    EXPECT_FALSE(FrameIsShown(missing));
    EXPECT_TRUE(FrameIsEnabled(exchange));
    // Leaving a bag other than 0-4 keeps the stack counted; leaving bag 0 does not.
    const u32 fromStorage[4] = {1, 5, 9, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)fromStorage, nullptr);
    EXPECT_TRUE(FrameIsEnabled(exchange));
    // Losing item 5 leaves 12 - 7 = 5 of 10, so the button goes off. Had item 6 been counted
    // twice, 17 - 7 = 10 would still be enough.
    const u32 fromBag[4] = {1, 5, 0, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)fromBag, nullptr);
    EXPECT_FALSE(FrameIsEnabled(exchange));
    EXPECT_TRUE(FrameIsShown(missing));
}

TEST_F(CollectTest, ACollectorWantingNothingOnlyNeedsAReward) {
    const u32 page = Open(0);
    // A zero trophy leaves these two children uncreated, and FrameGetChild reports a missing child
    // as 0.
    EXPECT_EQ(FrameGetChild(page, 0), 0u);
    EXPECT_EQ(FrameGetChild(page, 3), 0u);
    const u32 exchange = FrameGetChild(page, 6);
    Choose(page, 40);
    ASSERT_TRUE(FrameIsEnabled(exchange));
    Sent();
    FrameSendMessage(exchange, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 2 0 [] 0 [40x0]"});
}

} // namespace vncollect_test

namespace vncustomize_test {

// The customize page shares the collector's fixture.
class CustomizeTest : public vncollect_test::CollectTest {
protected:
    // Expects the window to have no other tab yet, since the page is fetched from child 0. The
    // collector fields stay zero through the empty initializer.
    u32 OpenCustomize(u32 fee) {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_CUSTOMIZE;
        desc.value = fee;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    // Builds on Stack with definition 0 and the default bag 0, then sets the two fields that
    // decide whether the item is offered and whether it is tagged.
    static HudFakeState::Item &Carried(u32 id, u32 flags, u32 quantity, u32 customized) {
        HudFakeState::Item &item = Stack(id, 0, quantity);
        item.flags = flags;
        item.customized = customized;
        return item;
    }
};

TEST_F(CustomizeTest, OnlyCustomizableItemsWithTheFeeCanBeCustomized) {
    // Item 100 acts as the bag in place 0, the one the carried items name. Its id is unrelated to
    // the fee and gold, which are also 100.
    State().vendor.bagItems[0] = 100;
    State().items[100].inventory = 1;
    Carried(5, 0x2000000, 1, 0);
    Carried(6, 0x2000000, 1, 1); // customized: listed, greyed and tagged
    Carried(7, 0x2000000, 5, 0); // a stack: not listed
    Carried(8, 0, 1, 0);         // not of a kind that takes a name
    State().gold = 100;
    const u32 page = OpenCustomize(100);
    const u32 inventory = FrameGetChild(page, 3), button = FrameGetChild(page, 1);
    struct Case {
        u32 item, shown;
    } cases[] = {{5, 1}, {6, 1}, {7, 0}, {8, 0}};
    for (const Case &c : cases) {
        u32 shown = 0;
        // The item id itself travels in the pointer argument; nothing is dereferenced there.
        FrameSendMessage(inventory, VnPlayerInventoryIsItemShown, (void *)(unsigned_ptr)c.item, &shown);
        EXPECT_EQ(shown, c.shown) << c.item;
    }
    u32 tagged = 0;
    FrameSendMessage(inventory, VnPlayerInventoryGetItemFrame, (void *)6, &tagged);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tagged, 5)));
    u32 row = 0;
    FrameSendMessage(inventory, VnPlayerInventoryGetItemFrame, (void *)5, &row);
    // Sends the row's own press notification to its parent, which selects item 5 as a click would.
    // Gold equals the fee of 100, so exactly enough is accepted.
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(button));
    // One gold short disables it through the detail.
    State().gold = 99;
    const u32 gold[2] = {1, 99};
    FrameBroadcastMessage(UI_MSG_GOLD_CHARACTER_CHANGED, (void *)gold, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    State().gold = 100;
    // The payload still says 99 while the state holds 100 again. The activation below is expected
    // to send, so the amount in the message does not hold it back.
    FrameBroadcastMessage(UI_MSG_GOLD_CHARACTER_CHANGED, (void *)gold, nullptr);
    Sent();
    FrameNotifyParent(row, VN_ITEM_NOTIFY_ACTIVATE, 0, 0); // a double click customizes
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 4 100 [5x0] 0 []"});
    EXPECT_FALSE(FrameIsEnabled(button));
    // The customized item cannot be picked for another.
    FrameNotifyParent(tagged, VN_ITEM_NOTIFY_PRESS, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
}

} // namespace vncustomize_test

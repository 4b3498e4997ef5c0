// The trade cart: adding items (a stack asks how many), the seven slots, closing up when one is removed,
// the frozen and disabled carts, and which inventory items it takes.
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/game/hud/gmtradecart.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmtradecart_test {

std::vector<std::string> s_cartNotes;
i32 WindowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == TRADE_CART_NOTIFY_ADDED || n.notifyId == TRADE_CART_NOTIFY_REMOVED)
            s_cartNotes.push_back((n.notifyId == TRADE_CART_NOTIFY_ADDED ? "added " : "removed ") +
                                  std::to_string(n.value1) + " " + std::to_string(n.value2));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class TradeCartTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_cartNotes.clear();
        for (u32 item = 1; item <= 9; ++item) State().items[item].quantity = 1;
        m_window = FrameCreate(m_host.View(), 0, 300, WindowProc, nullptr, nullptr);
        FrameSetPosition(m_window, {0, 0}, {400, 300});
        m_cart = FrameCreate(m_window, 0, 1, GmTradeCartProc, nullptr, nullptr);
        FrameSetPosition(m_cart, {10, 150}, {380, 120});
        FrameUpdatePositions();
    }
    GmTradeCartState Query() const {
        GmTradeCartState state{};
        FrameSendMessage(m_cart, GM_TRADE_CART_MSG_QUERY, nullptr, &state);
        return state;
    }
    std::vector<u32> Items() const {
        const GmTradeCartState state = Query();
        return std::vector<u32>(state.items, state.items + state.filled);
    }
    // What a slot's drop brings: an item dragged in (0: the slot's own item taken out).
    void Drop(u32 slot, u32 item) {
        const u32 drop[2] = {slot, item};
        FrameSendMessage(m_cart, GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
    }
    u32 m_window = 0, m_cart = 0;
};

TEST_F(TradeCartTest, AStackAsksHowManyAndAnEighthItemIsIgnored) {
    State().items[20].quantity = 250;
    Drop(0, 20);
    const u32 dialog = FrameGetChild(m_cart, TRADE_CART_CHILD_SPLIT);
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(Items().empty());
    // OK with 100: the item goes in with that count, as the user's.
    GmItemSplitResult chosen{20, 100};
    FrameNotifyParent(dialog, SPLIT_NOTIFY_DONE, 0, (unsigned_ptr)&chosen);
    GmTradeCartState state = Query();
    EXPECT_EQ(Items(), std::vector<u32>{20});
    EXPECT_EQ(state.counts[0], 100u);
    EXPECT_TRUE(state.userPending);
    EXPECT_EQ(s_cartNotes, std::vector<std::string>{"added 20 100"});
    FrameSendMessage(m_cart, GM_TRADE_CART_MSG_CONFIRM, nullptr, nullptr);
    EXPECT_FALSE(Query().userPending);
    // Six more fill it; the eighth is ignored.
    for (u32 item = 1; item <= 7; ++item) Drop(0, item);
    EXPECT_EQ(Items(), (std::vector<u32>{20, 1, 2, 3, 4, 5, 6}));
    // An item already in the cart is refused.
    u32 may = 1;
    FrameSendMessage(m_cart, GM_TRADE_CART_MSG_MAY_ADD, (void *)(unsigned_ptr)3, &may);
    EXPECT_EQ(may, 0u);
}

TEST_F(TradeCartTest, RemovingTheSecondOfFourClosesUp) {
    for (u32 item = 1; item <= 4; ++item) Drop(0, item);
    s_cartNotes.clear();
    Drop(1, 0);
    EXPECT_EQ(Items(), (std::vector<u32>{1, 3, 4}));
    EXPECT_EQ(Query().items[3], 0u);
    EXPECT_EQ(s_cartNotes, std::vector<std::string>{"removed 2 1"});
    // A refused offer takes the last item back without a notice.
    FrameSendMessage(m_cart, GM_TRADE_CART_MSG_TAKE_BACK, nullptr, nullptr);
    EXPECT_EQ(Items(), (std::vector<u32>{1, 3}));
    EXPECT_EQ(s_cartNotes.size(), 1u);
    // Frozen, nothing leaves it.
    FrameSendMessage(m_cart, GM_TRADE_CART_MSG_FREEZE, (void *)1, nullptr);
    Drop(0, 0);
    EXPECT_EQ(Items(), (std::vector<u32>{1, 3}));
    FrameSendMessage(m_cart, GM_TRADE_CART_MSG_FREEZE, nullptr, nullptr);
    // An item the client moved elsewhere leaves it.
    u32 moved[3] = {1, 1, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, moved, nullptr);
    EXPECT_EQ(Items(), std::vector<u32>{3});
}

TEST_F(TradeCartTest, OnlyBasicBagItemsGoIn) {
    struct Case {
        u32 holder, flags, bagSlot, kind;
        bool allowed;
    };
    const Case cases[] = {
        {0, 0, 21, 5, true},     // a backpack item
        {4, 0, 21, 5, true},     // the last basic bag
        {8, 0, 21, 5, false},    // storage
        {21, 0, 21, 5, false},   // equipped
        {1, 0x100, 21, 5, false}, // an item the client marks
        {1, 0, 2, 6, false},     // a bag in use, dragged as a bag item
    };
    for (const Case &c : cases) {
        HudFakeState::Item &item = State().items[30];
        item.holder = c.holder;
        item.flags = c.flags;
        item.bagSlot = c.bagSlot;
        item.bagCount = c.bagSlot == 21 ? 0 : 3;
        EXPECT_EQ(GmTradeCartItemAllowed(30, c.kind), c.allowed) << c.holder << " " << c.flags << " " << c.bagSlot;
    }
}

} // namespace gmtradecart_test

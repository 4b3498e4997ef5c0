// The trade window against the real trade client fed by a stand-in server: the invitation, composing,
// submitting, accepting and taking back, the partner's moves, the lock, the completed and the cancelled
// trade, and what the window writes to the chat.
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmtrade.h"
#include "game/ui/game/hud/gmtradecart.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "game/trade/cli/trdcliapi.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/hudbench/hudfaketrade.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gmtrade_test {

constexpr u32 PARTNER = 42;

std::vector<std::string> s_viewNotes;
i32 ViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        // The trade window's own (child code 1), not the frame system's.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 1 && n.notifyId >= FRAME_NOTIFY_EX)
            s_viewNotes.push_back("notify " + std::to_string(n.notifyId));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class TradeTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        HudFakeTrade::Start();
        s_viewNotes.clear();
        State().players[PARTNER] = u"Ann";
        for (u32 item = 1; item <= 9; ++item) State().items[item].quantity = 1;
        State().gold = 5000;
        m_parent = FrameCreate(m_host.View(), 0, 300, ViewProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {800, 600});
    }
    void TearDown() override {
        HudFakeTrade::Stop();
        HudTest::TearDown();
    }

    // The window as the game view makes it for the trade client's request.
    void Open(bool invited) {
        if (invited) HudFakeTrade::OpenedByPartner(PARTNER);
        else HudFakeTrade::OpenedByPlayer(PARTNER);
        const UiMsgTradeRequest request{invited ? 1u : 0u, PARTNER};
        m_window = FrameCreate(m_parent, 0, 1, GmTradeProc, (void *)&request, u"DlgTrade");
        FrameSetPosition(m_window, {0, 0}, {400, 300});
        FrameUpdatePositions();
        Calls();
    }
    GmTradeState Query() const {
        GmTradeState state{};
        FrameSendMessage(m_window, GM_TRADE_MSG_QUERY, nullptr, &state);
        return state;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_window, code); }
    bool Enabled(u32 code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    void Click(u32 code) { FrameNotifyParent(Child(code), FRAME_NOTIFY_EX, 0, 0); }
    // What the player's cart tells the window when the user takes out an item.
    void CartRemoved(u32 item) {
        FrameNotifyParent(Child(TRADE_CHILD_CART_PLAYER), TRADE_CART_NOTIFY_REMOVED, item, 1);
    }
    void GoldEdited(u32 gold) {
        FrameNotifyParent(Child(TRADE_CHILD_GOLD_PLAYER), GOLD_EDIT_NOTIFY_VALUE, gold, 0);
    }
    std::vector<u32> PlayerCart() const {
        GmTradeCartState state{};
        FrameSendMessage(Child(TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_QUERY, nullptr, &state);
        return std::vector<u32>(state.items, state.items + state.filled);
    }
    // Offers items through the player's cart, each confirmed by the server.
    void OfferItems(std::initializer_list<u32> items) {
        for (u32 item : items) {
            const u32 drop[2] = {0, item};
            FrameSendMessage(Child(TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
            EXPECT_EQ(HudFakeTrade::Pending(), "2 " + std::to_string(item) + " 1");
            HudFakeTrade::Done();
        }
    }
    void Submit(u32 gold) {
        FrameSendMessage(Child(TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)gold,
                         nullptr);
        Click(TRADE_CHILD_MODIFY);
        EXPECT_EQ(HudFakeTrade::Pending(), "3 " + std::to_string(gold));
        HudFakeTrade::Done();
        EXPECT_EQ(Query().state, (u32)TRADE_STATE_SUBMITTED);
    }
    // The chat lines the window wrote (their text ids), taken from the recorded calls.
    static std::vector<std::string> ChatLines() {
        std::vector<std::string> lines;
        for (const std::string &call : Calls())
            if (call.rfind("CommCliWriteChannel", 0) == 0) lines.push_back(call.substr(20));
        return lines;
    }

    u32 m_parent = 0, m_window = 0;
};

TEST_F(TradeTest, TheInvitationDeclinedOrViewed) {
    // Declining sends the cancel; the reply closes the window without telling the game view.
    Open(true);
    EXPECT_TRUE(Child(TRADE_CHILD_PROMPT) && Child(TRADE_CHILD_VIEW) && Child(TRADE_CHILD_DECLINE));
    EXPECT_FALSE(Child(TRADE_CHILD_MODIFY));
    Click(TRADE_CHILD_DECLINE);
    EXPECT_EQ(HudFakeTrade::Pending(), "1");
    EXPECT_FALSE(Enabled(TRADE_CHILD_VIEW));
    HudFakeTrade::Done();
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_TRUE(s_viewNotes.empty());
    EXPECT_EQ(ChatLines(), std::vector<std::string>{"10 1113"});

    // Viewing sends nothing and builds the open trade; the game view hears 7.
    Open(true);
    u32 open = 1;
    FrameSendMessage(m_window, GM_TRADE_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);
    Click(TRADE_CHILD_VIEW);
    EXPECT_EQ(HudFakeTrade::Pending(), "");
    EXPECT_EQ(Query().state, (u32)TRADE_STATE_COMPOSE);
    EXPECT_FALSE(Child(TRADE_CHILD_PROMPT));
    EXPECT_TRUE(Child(TRADE_CHILD_CART_PLAYER) && Child(TRADE_CHILD_GOLD_PLAYER));
    EXPECT_EQ(s_viewNotes, std::vector<std::string>{"notify 7"});
    EXPECT_TRUE(TradeCliIsPartnerName(u"Ann"));
    u32 partner = 0;
    FrameSendMessage(m_window, GM_TRADE_MSG_GET_PARTNER, nullptr, &partner);
    EXPECT_EQ(partner, PARTNER);

    // Cancelling the open trade tells the game view 6 and forgets the partner's name.
    Click(TRADE_CHILD_CANCEL);
    EXPECT_EQ(HudFakeTrade::Pending(), "1");
    HudFakeTrade::Done();
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(s_viewNotes, (std::vector<std::string>{"notify 7", "notify 6"}));
    EXPECT_FALSE(TradeCliIsPartnerName(u"Ann"));
}

TEST_F(TradeTest, TwoTakeBacksFromASubmittedOfferGoOneAfterAnother) {
    Open(false);
    OfferItems({1, 2, 3});
    EXPECT_EQ(PlayerCart(), (std::vector<u32>{1, 2, 3}));
    Submit(300);
    // Two items out: the offer is withdrawn first, then each item taken back after the previous reply.
    CartRemoved(1);
    CartRemoved(2);
    EXPECT_EQ(Query().revokeCount, 2u);
    const char *expected[] = {"6", "5 1 1", "5 2 1"};
    for (const char *request : expected) {
        EXPECT_EQ(HudFakeTrade::Pending(), request);
        HudFakeTrade::Done();
    }
    EXPECT_EQ(HudFakeTrade::Pending(), "");
    const GmTradeState state = Query();
    EXPECT_EQ(state.state, (u32)TRADE_STATE_COMPOSE);
    EXPECT_EQ(state.revokeCount, 0u);
    EXPECT_TRUE(Enabled(TRADE_CHILD_MODIFY) && Enabled(TRADE_CHILD_GOLD_PLAYER));
    u32 gold = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].item, 3u);
}

TEST_F(TradeTest, GoldBelowTheSubmittedAmountWithdrawsTheOffer) {
    struct Case {
        u32 edited;
        const char *request;
        u32 state;
    };
    const Case cases[] = {
        {250, "6", TRADE_STATE_COMPOSE},  // below: withdrawn, composing again
        {400, "", TRADE_STATE_SUBMITTED}, // above: nothing
        {300, "", TRADE_STATE_SUBMITTED}, // the same: nothing
    };
    for (const Case &c : cases) {
        Open(false);
        Submit(300);
        GoldEdited(c.edited);
        EXPECT_EQ(HudFakeTrade::Pending(), c.request) << c.edited;
        if (*c.request) HudFakeTrade::Done();
        EXPECT_EQ(Query().state, c.state) << c.edited;
        EXPECT_EQ(Query().revokeCount, 0u);
        FrameDestroy(m_window);
        TradeCliReset();
    }
}

TEST_F(TradeTest, ARefusedOrUntimelyItemGoesBackToTheInventory) {
    Open(false);
    const u32 drop[2] = {0, 4};
    FrameSendMessage(Child(TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
    EXPECT_EQ(HudFakeTrade::Pending(), "2 4 1");
    EXPECT_FALSE(Enabled(TRADE_CHILD_CANCEL));
    // The server refuses it: it leaves the cart, and the buttons work again.
    HudFakeTrade::Refused();
    EXPECT_TRUE(PlayerCart().empty());
    EXPECT_TRUE(Enabled(TRADE_CHILD_CANCEL) && Enabled(TRADE_CHILD_MODIFY) && Enabled(TRADE_CHILD_GOLD_PLAYER));
    EXPECT_FALSE(Enabled(TRADE_CHILD_ACCEPT));
    EXPECT_EQ(Query().transaction, (u32)TRADE_TRANSACT_NONE);
    // An item offered while the client waits on another request (here the game view's cancel) is refused at
    // once, without a request of its own.
    ASSERT_TRUE(TradeCliCancel());
    const u32 second[2] = {0, 6};
    FrameSendMessage(Child(TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SLOT_DROP, (void *)second, nullptr);
    EXPECT_TRUE(PlayerCart().empty());
    EXPECT_EQ(HudFakeTrade::Pending(), "1");
    EXPECT_EQ(Query().transaction, (u32)TRADE_TRANSACT_NONE);
}

TEST_F(TradeTest, AcceptingAndThePartnersWithdrawal) {
    Open(false);
    HudFakeTrade::PartnerItemCount(2);
    // The status names the partner's item count while the partner composes.
    TArray<wchar> status;
    CtlTextGetCodedText(Child(TRADE_CHILD_PARTNER_MODIFYING), &status);
    EXPECT_TRUE(FrameIsShown(Child(TRADE_CHILD_PARTNER_MODIFYING)));
    EXPECT_FALSE(FrameIsShown(Child(TRADE_CHILD_CART_PARTNER)));
    Submit(100);
    EXPECT_FALSE(Enabled(TRADE_CHILD_ACCEPT));
    HudFakeTrade::PartnerOffers({{7, 1}, {8, 2}}, 50);
    EXPECT_TRUE(Enabled(TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_CHILD_CART_PARTNER)));
    EXPECT_FALSE(FrameIsShown(Child(TRADE_CHILD_PARTNER_MODIFYING)));
    GmTradeCartState partnerCart{};
    FrameSendMessage(Child(TRADE_CHILD_CART_PARTNER), GM_TRADE_CART_MSG_QUERY, nullptr, &partnerCart);
    EXPECT_EQ(partnerCart.filled, 2u);
    // Plain items: accepted without asking.
    Click(TRADE_CHILD_ACCEPT);
    EXPECT_EQ(HudFakeTrade::Pending(), "7");
    HudFakeTrade::Done();
    EXPECT_EQ(Query().state, (u32)TRADE_STATE_ACCEPTED);
    // The partner withdraws: back to submitted, Accept off, the warning waits for the partner's next offer.
    HudFakeTrade::PartnerWithdrew();
    EXPECT_EQ(Query().state, (u32)TRADE_STATE_SUBMITTED);
    EXPECT_FALSE(Enabled(TRADE_CHILD_ACCEPT));
    EXPECT_EQ(Query().partnerFlags, 0x1u);
    EXPECT_FALSE(FrameIsShown(Child(TRADE_CHILD_WARN_MODIFIED)));
    HudFakeTrade::PartnerOffers({{7, 1}}, 0);
    EXPECT_TRUE(FrameIsShown(Child(TRADE_CHILD_WARN_MODIFIED)));
    EXPECT_TRUE(Enabled(TRADE_CHILD_ACCEPT));
    // Modify now withdraws the player's offer.
    Click(TRADE_CHILD_MODIFY);
    EXPECT_EQ(HudFakeTrade::Pending(), "6");
    HudFakeTrade::Done();
    EXPECT_EQ(Query().state, (u32)TRADE_STATE_COMPOSE);
}

TEST_F(TradeTest, ThePartnersCountsFromTheServerStayWithinAStack) {
    State().items[7].quantity = 30;
    Open(false);
    HudFakeTrade::PartnerOffers({{7, 0}, {8, 1000}, {9, 12}}, 0);
    GmTradeCartState cart{};
    FrameSendMessage(Child(TRADE_CHILD_CART_PARTNER), GM_TRADE_CART_MSG_QUERY, nullptr, &cart);
    ASSERT_EQ(cart.filled, 3u);
    EXPECT_EQ(cart.counts[0], 1u);
    EXPECT_EQ(cart.counts[1], 250u);
    EXPECT_EQ(cart.counts[2], 12u);
    EXPECT_FALSE(FrameGetChild(Child(TRADE_CHILD_CART_PARTNER), TRADE_CART_CHILD_SPLIT));
}

TEST_F(TradeTest, ASpecialItemAsksBeforeAccepting) {
    State().items[7].customized = 1;
    Open(false);
    Submit(0);
    HudFakeTrade::PartnerOffers({{7, 1}}, 0);
    Click(TRADE_CHILD_ACCEPT);
    EXPECT_EQ(HudFakeTrade::Pending(), "");
    const u32 box = Child(TRADE_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_EQ(HudFakeTrade::Pending(), "7");
}

TEST_F(TradeTest, TheLockTakesNoMoreChanges) {
    Open(false);
    OfferItems({1, 2});
    Submit(10);
    HudFakeTrade::Locked();
    EXPECT_EQ(Query().state, (u32)TRADE_STATE_LOCKED);
    EXPECT_FALSE(Enabled(TRADE_CHILD_MODIFY));
    // Modify, take-backs and gold changes send nothing.
    Click(TRADE_CHILD_MODIFY);
    CartRemoved(1);
    GoldEdited(0);
    EXPECT_EQ(HudFakeTrade::Pending(), "");
    EXPECT_EQ(Query().revokeCount, 0u);
    GmTradeCartState cart{};
    FrameSendMessage(Child(TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_QUERY, nullptr, &cart);
    EXPECT_TRUE(cart.frozen);
}

TEST_F(TradeTest, ATakeBackWaitingAtTheLockIsDropped) {
    Open(false);
    OfferItems({1});
    Submit(10);
    CartRemoved(1);
    EXPECT_EQ(HudFakeTrade::Pending(), "6");
    HudFakeTrade::Locked();
    HudFakeTrade::Done();
    EXPECT_EQ(HudFakeTrade::Pending(), "");
    EXPECT_EQ(Query().revokeCount, 0u);
    EXPECT_FALSE(Enabled(TRADE_CHILD_MODIFY));
    EXPECT_TRUE(Enabled(TRADE_CHILD_CANCEL));
}

TEST_F(TradeTest, TheCompletedTradeWritesBothSides) {
    struct Case {
        std::vector<std::pair<u32, u32>> partnerItems;
        u32 partnerGold;
        bool playerGives;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, 500, true, {"10 1100", "10 1101"}},        // a gold-only partner still gets its line
        {{{7, 1}}, 0, false, {"10 1100"}},              // the player gave nothing
        {{}, 0, true, {"10 1101"}},                     // the partner gave nothing
    };
    for (const Case &c : cases) {
        s_viewNotes.clear();
        Open(false);
        if (c.playerGives) OfferItems({1});
        Submit(0);
        HudFakeTrade::PartnerOffers(c.partnerItems, c.partnerGold);
        Calls();
        HudFakeTrade::Completed();
        EXPECT_FALSE(FrameIsValid(m_window));
        EXPECT_EQ(ChatLines(), c.lines);
        EXPECT_EQ(s_viewNotes, std::vector<std::string>{"notify 6"});
        TradeCliReset();
    }
}

TEST_F(TradeTest, TheServerEndsTheTradeAndNotices) {
    Open(false);
    HudFakeTrade::PartnerNotice();
    EXPECT_EQ(ChatLines(), std::vector<std::string>{"10 1103"});
    HudFakeTrade::Closed();
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(ChatLines(), std::vector<std::string>{"10 1113"});
    EXPECT_EQ(s_viewNotes, std::vector<std::string>{"notify 6"});
    // A close asked while the client holds no trade goes at once.
    Open(false);
    TradeCliReset();
    FrameClose(m_window);
    EXPECT_FALSE(FrameIsValid(m_window));
}

// The window on the software device with both carts: Accept lights up once both offers are submitted, and
// the partner's cart is shaded. TN_UI_PICTURES=folder keeps the pictures.
TEST_F(TradeTest, ThePictureOfBothCarts) {
    Open(false);
    OfferItems({1, 2});
    HudFakeTrade::PartnerOffers({{7, 1}, {8, 1}}, 1200);
    FrameUpdatePositions();
    auto draw = [&](const char *name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    };
    auto corner = [&](const std::vector<u32> &px, u32 code) {
        const FrameRect r = FrameGetFrameRect(Child(code));
        EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 400 && r.y1 <= 300) << code;
        return PixelAt(px, (u32)r.x0 + 2, (u32)r.y0 + 2);
    };
    // Composing: Accept is off, Submit and Cancel on; both carts show their two items in their first slots.
    std::vector<u32> px = draw("hud_trade_composing");
    EXPECT_TRUE(Near(corner(px, TRADE_CHILD_ACCEPT), GridColor(134703, 0, 2)));
    EXPECT_TRUE(Near(corner(px, TRADE_CHILD_MODIFY), GridColor(134705, 0, 2)));
    EXPECT_TRUE(Near(corner(px, TRADE_CHILD_CANCEL), GridColor(134705, 0, 2)));
    for (u32 code : {TRADE_CHILD_CART_PARTNER, TRADE_CHILD_CART_PLAYER}) {
        const u32 slots = FrameGetChild(Child(code), TRADE_CART_CHILD_SLOTS);
        const FrameRect r = FrameGetFrameRect(slots);
        ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 400 && r.y1 <= 300) << code;
        const float slot = (r.x1 - r.x0) / TRADE_CART_SLOTS;
        auto centre = [&](u32 i) { return PixelAt(px, (u32)(r.x0 + slot * (i + 0.5f)), (u32)((r.y0 + r.y1) / 2)); };
        EXPECT_TRUE(Near(centre(0), centre(1))) << code;
        EXPECT_FALSE(Near(centre(1), centre(2))) << code; // an item, then an empty slot
        EXPECT_TRUE(Near(centre(2), centre(6))) << code;
    }
    // Both submitted: Accept lights up.
    Submit(0);
    px = draw("hud_trade_both_submitted");
    EXPECT_TRUE(Near(corner(px, TRADE_CHILD_ACCEPT), GridColor(134705, 0, 2)));
}

} // namespace gmtrade_test

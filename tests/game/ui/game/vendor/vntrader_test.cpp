// The trader pages on the HUD bench's stand-in of the game view with the recording clients: the quote's
// states and every way out of them, the price lists in batches, the trade unit's counts, the profession
// filter of the rune trader and the items each trader kind takes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace vntrader_test {

// The tests drive the trader's buy and sell pages inside a real vendor window by setting the fake
// state, broadcasting the server's messages and pressing buttons. They judge the outcome by the
// client calls recorded and by which child frames are shown or enabled. Both page kinds follow one
// path: select a row, request a quote, receive the price, accept, and end by completion, refusal
// or withdrawal. State has to be changed before the matching broadcast, because the pages react to
// the message. Child codes belong to a page kind: code 1 accepts on the buy page but exits on the
// sell page.
class TraderTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().playerInventory = 1;
        // Item 100 is the bag in slot 0; carried items name that slot through inBag.
        State().vendor.bagItems[0] = 100;
        Item(100, 0);
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {460, 460});
    }
    // Adds a service tab and returns its page frame. The page is looked up by a running index, so
    // each page of a test has to be added through here or the count no longer matches.
    u32 Add(u32 service, u32 traderKind, u32 unit) {
        VnTabDesc desc{};
        desc.service = service;
        desc.words[0] = traderKind;
        desc.words[1] = unit;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME,
                         (void *)(unsigned_ptr)m_pages++, &page);
        return page;
    }
    static HudFakeState::Item &Item(u32 id, u32 type, u32 flags = 0, u32 quantity = 1) {
        HudFakeState::Item &item = State().items[id];
        item.itemType = type;
        item.flags = flags;
        item.quantity = quantity;
        item.inventory = 1;
        return item;
    }
    // A carried item in bag 0.
    static HudFakeState::Item &Carried(u32 id, u32 type, u32 flags = 0, u32 quantity = 1) {
        HudFakeState::Item &item = Item(id, type, flags, quantity);
        item.inBag = 0;
        return item;
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    // Returns the client calls since the last use and empties the whole log, other calls included.
    // A bare Sent() therefore discards setup traffic, so that the next check sees only what the
    // following step caused.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        Calls().clear();
        return sent;
    }
    static void Broadcast(u32 msg, const void *data) { FrameBroadcastMessage(msg, (void *)data, nullptr); }
    // Items and prices are parallel lists, and the kind tells which page they are for. The vectors
    // are parameters, so the pointers in the message stay valid for the length of the broadcast.
    static void QuoteList(u32 kind, std::vector<u32> items, std::vector<u32> prices) {
        const GameMsgLists quote{kind, (u32)items.size(), items.data(), (u32)prices.size(), prices.data()};
        Broadcast(UI_MSG_TRADER_QUOTE, &quote);
    }
    static void Quote(u32 item, u32 price) {
        const GameMsgPair done{item, price};
        Broadcast(UI_MSG_TRADER_QUOTE_DONE, &done);
    }
    // A refusal arrives as the transaction-started message carrying the kind and a code.
    static void Refuse(u32 kind, u32 code) {
        const GameMsgPair refusal{kind, code};
        Broadcast(UI_MSG_TRANSACTION_STARTED, &refusal);
    }
    static void Done(u32 kind) {
        const UiMsgValue done{kind};
        Broadcast(UI_MSG_TRANSACTION_DONE, &done);
    }
    // The list is not a direct child of the page: child 18 is a scrolling view and the list is the
    // page inside it.
    static u32 BuyList(u32 page) { return CtlViewGetPage(FrameGetChild(page, 18)); }
    static u32 SellRow(u32 page, u32 item) {
        u32 row = 0;
        FrameSendMessage(FrameGetChild(page, 6), VnPlayerInventoryGetItemFrame, (void *)(unsigned_ptr)item,
                         &row);
        return row;
    }
    // Sends the notification a pressed row would send to its parent, without going through mouse
    // input.
    static void Press(u32 row) { FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0); }
    static bool Shown(u32 frame) { return frame && FrameIsShown(frame); }
    static bool Enabled(u32 frame) { return frame && FrameIsEnabled(frame); }
    static std::u16string Coded(u32 label) {
        TArray<wchar> text;
        CtlTextGetCodedText(label, &text);
        // An empty array may have no buffer, so the pointer is used only when there is text.
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static u32 Color(u32 label) {
        u32 color = 0;
        FrameSendMessage(label, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }

    u32 m_window = 0;
    u32 m_pages = 0;
};

// The rows pair an accepted item with near misses that differ in one respect. Flag 0x100, for
// example, hides an item from kinds 10 and 11 but not from kind 14, and kind 258 refuses the 0x20
// flag that kind 11 demands.
TEST_F(TraderTest, SellFilterByTraderKind) {
    struct Case {
        u32 traderKind, type, flags, dye, target;
        bool shown;
    } cases[] = {
        {10, 10, 0, 5, 46, true},      {10, 10, 0, 14, 46, false},     {10, 10, 0, 0, 46, false},
        {10, 10, 0, 1, 46, false},     {10, 10, 0x100, 5, 46, false},  {10, 11, 0x20, 5, 46, false},
        {11, 11, 0x20, 14, 46, true},  {11, 11, 0, 14, 46, false},     {11, 11, 0x120, 14, 46, false},
        {14, 14, 0x100, 14, 46, true}, {14, 31, 0, 14, 46, false},     {31, 31, 0, 14, 46, true},
        {257, 8, 0, 14, 0, true},      {257, 8, 0, 14, 3, false},      {257, 8, 0x800000, 14, 0, false},
        {258, 11, 0, 14, 46, true},    {258, 11, 0x20, 14, 46, false}, {258, 11, 0x20000, 14, 46, false},
        {12, 11, 0x20, 14, 46, false},
    };
    for (const Case &c : cases) {
        HudFakeState::Item &item = State().items[5];
        item.itemType = c.type;
        item.flags = c.flags;
        item.dye = c.dye;
        item.targetType = c.target;
        // The filter returns true for an item to hide, hence the negation.
        EXPECT_EQ(VnTradeSellFilter(5, c.traderKind), !c.shown)
            << c.traderKind << " " << c.type << " " << c.flags;
    }
    // An item the client does not know is hidden.
    EXPECT_TRUE(VnTradeSellFilter(6, 11));
}

TEST_F(TraderTest, BuyQuoteIsAskedHeldAcceptedAndWithdrawn) {
    State().gold = 100;
    const u32 page = Add(CHAR_TRANSACTION_TRADE_BUY, 11, 10);
    const u32 list = BuyList(page), request = FrameGetChild(page, 14), buy = FrameGetChild(page, 1),
              detail = FrameGetChild(page, 17);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    QuoteList(CHAR_TRANSACTION_TRADE_SELL, {5}, {1}); // the other page's list
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    // A price of 0 means not known yet. Item 6 gets 30, and the 9 belongs to the second entry for
    // item 5, so it must not replace that row's unknown price.
    QuoteList(CHAR_TRANSACTION_TRADE_BUY, {5, 6, 7, 5}, {0, 30, 0, 9});
    // Known prices show on their rows, unknown ones say so; a repeated item keeps its first row.
    const u32 row6 = CtlFrameListGetItemFrameId(list, 6), row5 = CtlFrameListGetItemFrameId(list, 5);
    EXPECT_TRUE(Shown(FrameGetChild(row6, 4)));
    EXPECT_FALSE(Shown(FrameGetChild(row6, 6)));
    EXPECT_FALSE(Shown(FrameGetChild(row5, 4)));
    EXPECT_TRUE(Shown(FrameGetChild(row5, 6)));
    // The first row is selected as the list arrives.
    u32 selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 5u);
    ASSERT_TRUE(Enabled(request));
    Sent();
    Click(request);
    // On a buy the wanted item stands in the last list; on a sale the offered item stands in the
    // first one.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactQuote 12 0 0 [] 0 [5x0]"});
    // The button stays off until an answer comes, so the same quote cannot be requested twice.
    EXPECT_FALSE(Enabled(request));
    // Quotes are matched by item id, so a price for item 6 must not open the detail for item 5.
    Quote(6, 20); // another item's quote
    EXPECT_FALSE(Shown(detail));
    Quote(5, 40);
    EXPECT_TRUE(Shown(detail));
    EXPECT_FALSE(Shown(request));
    EXPECT_FALSE(Shown(FrameGetChild(page, 21)));
    EXPECT_TRUE(Enabled(buy));
    // The gold decides the accept button.
    State().gold = 39;
    // The quote is 40, so 39 gold is one short and 40 is just enough. The same payload, still
    // saying 39, is broadcast both times, so the page must go by the gold in the state and not by
    // the message.
    const u32 gold[2] = {1, 39};
    Broadcast(UI_MSG_GOLD_CHARACTER_CHANGED, gold);
    EXPECT_FALSE(Enabled(buy));
    State().gold = 40;
    Broadcast(UI_MSG_GOLD_CHARACTER_CHANGED, gold);
    EXPECT_TRUE(Enabled(buy));
    // Another row gives the quote up; the request works for the new row.
    CtlFrameListSetSelection(list, 6);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactCancel 12"});
    EXPECT_FALSE(Shown(detail));
    EXPECT_TRUE(Shown(request));
    EXPECT_TRUE(Enabled(request));
    EXPECT_FALSE(Enabled(buy));
    Click(request);
    Quote(6, 25);
    Sent();
    Click(buy);
    // The purchase repeats the quoted price of 25, not the 30 from the price list.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 12 25 [] 0 [6x0]"});
    EXPECT_FALSE(Enabled(buy));
    // The completion withdraws and sounds; a second one finds nothing under way.
    const u32 sounds = State().soundsPlayed;
    Done(CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
    // A completed purchase is over for both sides, so no cancel may follow it.
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Shown(detail));
    Done(CHAR_TRANSACTION_TRADE_BUY); // nothing under way
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
}

TEST_F(TraderTest, RefusalsShowTheirTextAndCodeTenDropsTheRow) {
    State().gold = 100;
    const u32 page = Add(CHAR_TRANSACTION_TRADE_BUY, 11, 1);
    const u32 list = BuyList(page);
    QuoteList(CHAR_TRANSACTION_TRADE_BUY, {5, 6}, {0, 0});
    CtlFrameListSetSelection(list, 5);
    Click(FrameGetChild(page, 14));
    Sent();
    Refuse(CHAR_TRANSACTION_TRADE_SELL, 10); // the other page's kind
    EXPECT_EQ(FrameGetChild(page, 15), 0u);
    // The quote is still awaited at this point. Code 10 then removes the row from the list and
    // withdraws the request.
    Refuse(CHAR_TRANSACTION_TRADE_BUY, 10);
    EXPECT_NE(FrameGetChild(page, 15), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 5), 0u);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactCancel 12"});
    // Another code while transacting keeps the row; the new box replaces the old one.
    CtlFrameListSetSelection(list, 6);
    Click(FrameGetChild(page, 14));
    Quote(6, 10);
    Click(FrameGetChild(page, 1));
    Sent();
    // The same code arrives now that the purchase has been sent. The row stays, no cancel goes
    // out, and the request button works again for another try.
    Refuse(CHAR_TRANSACTION_TRADE_BUY, 10);
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 6), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Enabled(FrameGetChild(page, 14)));
    // A newer list ends the wait for the purchase: its completion is ignored.
    Click(FrameGetChild(page, 14));
    Quote(6, 10);
    Click(FrameGetChild(page, 1));
    const u32 sounds = State().soundsPlayed;
    State().gold = 100;
    QuoteList(CHAR_TRANSACTION_TRADE_BUY, {7}, {0});
    // With the wait over, the completion must not play the sound of a finished purchase.
    Done(CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(State().soundsPlayed, sounds);
}

// Profession 0 checks child 13 and shows the items of profession 0 and 11. The child codes do not
// follow the profession by a fixed offset: 3 maps to 5, but 9 maps to 12. Item 24, of profession
// 4, stays hidden in all three cases.
TEST_F(TraderTest, RuneTraderFiltersByTheCharactersProfession) {
    struct Case {
        u32 profession;
        u32 checked; // "profBtn10" is child 13, "profBtn2" child 5, "profBtn9" child 12
        std::vector<u32> shown;
    } cases[] = {{0, 13, {20, 31}}, {3, 5, {23}}, {9, 12, {}}};
    for (const Case &c : cases) {
        State().controlled = 50;
        // The profession is set before the page is added because the page checks its button
        // without any click.
        State().professions[50] = {c.profession, 0};
        Item(20, 8).profession = 0;
        Item(23, 8).profession = 3;
        Item(24, 8).profession = 4;
        Item(31, 8).profession = 11;
        const u32 page = Add(CHAR_TRANSACTION_TRADE_BUY, 257, 1);
        QuoteList(CHAR_TRANSACTION_TRADE_BUY, {20, 23, 24, 31}, {0, 0, 0, 0});
        // Walking all eleven buttons proves that the expected one is checked and that no other is.
        for (u32 code = 3; code <= 13; ++code) {
            const u32 button = FrameGetChild(page, code);
            ASSERT_NE(button, 0u);
            u32 checked = 0;
            FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
            EXPECT_EQ(checked != 0, code == c.checked) << code;
        }
        std::vector<u32> shown;
        for (u32 item : {20u, 23u, 24u, 31u})
            if (CtlFrameListIsItemShown(BuyList(page), item)) shown.push_back(item);
        EXPECT_EQ(shown, c.shown) << c.profession;
    }
    // Other trader kinds have no profession buttons; kind 14 has its own help.
    const u32 scrolls = Add(CHAR_TRANSACTION_TRADE_BUY, 14, 1);
    EXPECT_EQ(FrameGetChild(scrolls, 13), 0u);
    EXPECT_EQ(Coded(FrameGetChild(scrolls, 20)), std::u16string(TextEncodeId(99907)));
}

// Adding the page is enough to send the requests. Forty sellable items make batches of 16, 16 and
// 8: ids 25 to 40 first, then 9 to 24, then 1 to 8, with ids ascending inside each batch.
TEST_F(TraderTest, SellPageAsksPricesInBatchesOfSixteenFromTheEnd) {
    for (u32 id = 1; id <= 40; ++id) Carried(id, 11, 0x20);
    Carried(41, 12); // hidden by the filter: no price asked
    Sent();
    Add(CHAR_TRANSACTION_TRADE_SELL, 11, 1);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The 1 after the kind marks these list requests; a quote requested by the button carries 0
    // there.
    auto batch = [](u32 first, u32 last) {
        std::string list = "[";
        for (u32 id = first; id <= last; ++id) list += (id == first ? "" : " ") + std::to_string(id) + "x0";
        return "CharCliTransactQuote 13 1 0 " + list + "] 0 []";
    };
    EXPECT_EQ(sent[0], batch(25, 40));
    EXPECT_EQ(sent[1], batch(9, 24));
    EXPECT_EQ(sent[2], batch(1, 8));
}

// The row counts whole units, rounding down: 25 items in units of 10 give 2, and 7 give 0, which
// changes the label's color and keeps the request button disabled.
TEST_F(TraderTest, SellRowsCountTradeUnits) {
    Carried(5, 11, 0x80020, 25);
    Carried(6, 11, 0x80020, 7);
    const u32 page = Add(CHAR_TRANSACTION_TRADE_SELL, 11, 10);
    struct Case {
        u32 item, units, color;
        bool request;
    } cases[] = {{5, 2, 0xFFFFEAB8, true}, {6, 0, 0xFFFC423B, false}};
    for (const Case &c : cases) {
        const u32 row = SellRow(page, c.item);
        ASSERT_NE(row, 0u);
        const u32 label = FrameGetChild(row, 7);
        EXPECT_TRUE(Shown(label));
        EXPECT_EQ(Coded(label), std::u16string(TextEncode(1044, {TextParamNumber(1, c.units)}))) << c.item;
        EXPECT_EQ(Color(label), c.color) << c.item;
        Press(row);
        EXPECT_EQ(Enabled(FrameGetChild(page, 2)), c.request) << c.item;
    }
    Sent();
    Click(FrameGetChild(page, 2)); // disabled for the short stack: nothing is asked
    EXPECT_TRUE(Sent().empty());
    // Picking up more makes the stack tradeable.
    State().items[6].quantity = 12;
    const u32 changed = 6;
    Broadcast(UI_MSG_ITEM_CHANGED, &changed);
    EXPECT_TRUE(Enabled(FrameGetChild(page, 2)));
    EXPECT_EQ(Coded(FrameGetChild(SellRow(page, 6), 7)),
              std::u16string(TextEncode(1044, {TextParamNumber(1, 1)})));
}

TEST_F(TraderTest, SellQuoteEndsWhenTheItemLeavesOrShrinks) {
    Carried(5, 11, 0x80020, 20);
    const u32 page = Add(CHAR_TRANSACTION_TRADE_SELL, 11, 10);
    const u32 request = FrameGetChild(page, 2), sell = FrameGetChild(page, 3),
              detail = FrameGetChild(page, 5);
    Press(SellRow(page, 5));
    // Item 77 is not carried and has no row; a price for it must do no harm to the others.
    QuoteList(CHAR_TRANSACTION_TRADE_SELL, {5, 77}, {12, 3});
    EXPECT_TRUE(Shown(FrameGetChild(SellRow(page, 5), 4)));
    Sent();
    Click(request);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactQuote 13 0 0 [5x0] 0 []"});
    Quote(5, 12);
    EXPECT_TRUE(Shown(detail));
    EXPECT_TRUE(Enabled(sell));
    // The stack falls below the unit: the quote is withdrawn.
    State().items[5].quantity = 9;
    const u32 changed = 5;
    Broadcast(UI_MSG_ITEM_CHANGED, &changed);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactCancel 13"});
    EXPECT_FALSE(Shown(detail));
    EXPECT_FALSE(Enabled(request));
    // Selling: the item leaving its bag while transacting is the sale going through.
    State().items[5].quantity = 20;
    Broadcast(UI_MSG_ITEM_CHANGED, &changed);
    Click(request);
    Quote(5, 12);
    Sent();
    Click(sell);
    // For a sale the quoted 12 follows the item list, while the amount before it is 0.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 13 0 [5x0] 12 []"});
    const u32 sounds = State().soundsPlayed;
    const u32 moved[4] = {1, 5, 0, 0};
    // The move ends the sale by itself, with the sound and without a cancel, so the completion
    // that follows must find nothing left to finish.
    Broadcast(UI_MSG_ITEM_MOVED, moved);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
    EXPECT_TRUE(Sent().empty());
    Done(CHAR_TRANSACTION_TRADE_SELL); // already over
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
}

TEST_F(TraderTest, TabSwitchAndClosingWithdrawHeldQuotes) {
    Carried(5, 11, 0x80020, 20);
    // The order of these two calls fixes the tab indices used below: buy is 0 and sell is 1.
    const u32 buy = Add(CHAR_TRANSACTION_TRADE_BUY, 11, 1);
    const u32 sell = Add(CHAR_TRANSACTION_TRADE_SELL, 11, 1);
    QuoteList(CHAR_TRANSACTION_TRADE_BUY, {6}, {0});
    CtlFrameListSetSelection(BuyList(buy), 6);
    Click(FrameGetChild(buy, 14));
    Quote(6, 4);
    Press(SellRow(sell, 5));
    // The sell page is left waiting for its price while the buy page already holds one, so the
    // switch covers both states.
    Click(FrameGetChild(sell, 2));
    Sent();
    // Switching to the sell tab withdraws on both pages, including the one being opened, with one
    // cancel each.
    FrameNotifyParent(FrameGetChild(m_window, 0), CTL_PAGE_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CharCliTransactCancel 12", "CharCliTransactCancel 13"}));
    // Both are idle: a second switch sends nothing; closing with a quote asked for withdraws it.
    FrameNotifyParent(FrameGetChild(m_window, 0), CTL_PAGE_NOTIFY_SELECT, 0, 0);
    EXPECT_TRUE(Sent().empty());
    Click(FrameGetChild(sell, 2));
    Sent();
    Click(FrameGetChild(sell, 1)); // exit closes the window
    // Only the sell page had a request open, so the idle buy page must send nothing as the window
    // closes.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactCancel 13"});
}

} // namespace vntrader_test

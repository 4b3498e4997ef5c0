// The store window on the frame core with the real account client against tnpeer_auth's store on the
// loopback address: opening, refusals, the unlinked and linked roads to checkout, the payment-account login
// on the phone road, a purchase, and leaving.
#include "base/rtl/log.h"
#include "engine/frame/frint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiinterfacestate.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlsmall.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <mutex>

namespace stroad_peer_test {

using namespace gctest;

namespace {

std::vector<u32> s_parentNotes;

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= FRAME_NOTIFY_EX) s_parentNotes.push_back(n.notifyId);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

tnpeer::AuthStore Store(bool linked, u32 currency) {
    tnpeer::AuthStore store;
    store.guest = {linked, currency, 0};
    tnpeer::AuthStoreProduct upgrade{2, {8.99f, 9.99f, 8.99f, 5.99f}, {1, 1, 1, 1}, {2, 2, 2, 2}};
    tnpeer::AuthStoreProduct storage{3, {4.49f, 4.99f, 4.49f, 2.99f}, {}, {}};
    store.products = {upgrade, storage};
    return store;
}

class StoreRoadTest : public GcPeerTest {
protected:
    void SetUp() override {
        GcPeerTest::SetUp();
        s_parentNotes.clear();
        // As the interface brings them up: the cursors, the key module's hooks (a frame's keys and focus go
        // with it) and the dialogs' titles.
        FrameCursorRegister();
        FrameKeyRegisterHooks();
        FrameNonclientTextRegister();
        FrameCoreStartup(1024, 768, 1);
        InContext([] {
            // The text styles the pages measure with: the built-in glyphs.
            static const wchar *const s_names[10] = {u"s0", u"s1", u"s2", u"s3", u"s4",
                                                     u"s5", u"s6", u"s7", u"s8", u"s9"};
            for (u32 style = 0; style < 10; ++style) TestTextStyle(style, s_names[style], 14);
            PrefTestReset();
            PrefInit();
            EventRegisterHandler(EVENT_APP, FrameOnAppEvent, 1);
            StorePriceTablesClear();
            });
    }
    void TearDown() override {
        InContext([&] {
            if (m_parent) FrameDestroy(m_parent);
            FrameCoreShutdown();
            FrameFontShutdown();
            FrameTextReset();
            EventUnregisterHandler(EVENT_APP, FrameOnAppEvent);
            PrefTestReset();
            StoreFileCacheClear();
            StorePriceTablesClear();
            });
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        FrameKeyReset();
        g_frameNonClientSeam.Register(nullptr);
        GcPeerTest::TearDown();
    }

    // Starts the peer with the store and opens the store window.
    void Open(const tnpeer::AuthStore &store, u32 promoFlags = 0, u32 showPromo = 0) {
        m_shared->m_config.store = store;
        Start();
        m_params = {7, promoFlags, showPromo};
        InContext([&] {
            m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {1024, 768});
            m_store = FrameCreate(m_parent, 0x40, 4, StoreProc, &m_params, nullptr);
        });
    }
    StoreWindowView View() {
        StoreWindowView view{};
        InContext([&] { EXPECT_TRUE(StoreWindowGetView(m_store, &view)); });
        return view;
    }
    bool WaitState(i32 state) {
        return Pump([&] { return View().state == state; });
    }
    bool HasChild(u32 code) {
        bool has = false;
        InContext([&] { has = FrameGetChild(m_store, code) != 0; });
        return has;
    }
    bool Closed() {
        for (u32 note : s_parentNotes)
            if (note == STORE_NOTIFY_CLICK) return true;
        return false;
    }
    // A page or box tells the window something, as its own code would.
    void Notify(u32 code, u32 notifyId, u32 value1 = 0, unsigned_ptr value2 = 0) {
        InContext([&] {
            const u32 child = FrameGetChild(m_store, code);
            ASSERT_TRUE(child) << code;
            FrameNotifyParent(child, notifyId, value1, value2);
        });
    }
    StoreShopCart *Cart() {
        StoreShopCart *cart = nullptr;
        InContext([&] { FrameBroadcastMessage(STORE_MSG_GET_SHOP_CART, nullptr, &cart); });
        return cart;
    }
    // Runs f with the window's cart in the client's context, as a store page would.
    void WithCart(const std::function<void(StoreShopCart *)> &f) {
        StoreShopCart *cart = Cart();
        ASSERT_TRUE(cart);
        InContext([&] { f(cart); });
    }
    // The bar's cart button pulses and its checkout button is enabled.
    bool NavBarReady() {
        bool ready = false;
        InContext([&] {
            const u32 bar = FrameGetChild(m_store, STORE_CHILD_NAV_BAR);
            u32 pulsing = 0;
            FrameSendMessage(FrameGetChild(bar, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_IS_PULSING, nullptr, &pulsing);
            ready = pulsing && FrameIsEnabled(FrameGetChild(bar, STORE_NAVBAR_CHILD_CHECKOUT));
        });
        return ready;
    }

    StoreOpenParams m_params{};
    u32 m_parent = 0, m_store = 0;
};

TEST_F(StoreRoadTest, NoPageBeforeThePriceListAndARefusedOpenClosesWhenDismissed) {
    m_shared->m_config.failWith[29] = 5;
    Open(Store(true, 1));
    ASSERT_TRUE(Pump([&] { return HasChild(STORE_CHILD_ERROR_ACCOUNT); }));
    for (u32 code = 0; code < STORE_CHILD_TABLE_ROWS; ++code) EXPECT_FALSE(HasChild(code)) << code;
    EXPECT_EQ(View().state, STORE_STATE_LINK_CHOICE);
    EXPECT_TRUE(PeerMessages(39).empty());
    Notify(STORE_CHILD_ERROR_ACCOUNT, STORE_NOTIFY_CLICK);
    EXPECT_TRUE(Closed());
}

TEST_F(StoreRoadTest, AnUnlinkedAccountShopsFromTheStartPageAndChecksOutThroughTheLinkPage) {
    Open(Store(false, 2));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    EXPECT_EQ(View().linkStatus, 0u);
    EXPECT_EQ(PeerMessages(48).size(), 1u);
    EXPECT_TRUE(PeerMessages(39).empty());
    EXPECT_FALSE(HasChild(STORE_CHILD_NET_WAIT));
    // The unlinked price list has no currency; both locale variants of the upgrade are priced.
    float prices[4];
    InContext([&] { StorePriceGet(12, prices); });
    EXPECT_FLOAT_EQ(prices[2], 8.99f);
    EXPECT_EQ(Cart()->currency, 0u);
    WithCart([](StoreShopCart *cart) { StoreShopCartAdd(cart, 19); });
    EXPECT_EQ(View().next, STORE_STATE_LINK_CHOICE);
    EXPECT_TRUE(NavBarReady());
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    const StoreWindowView view = View();
    EXPECT_EQ(view.state, STORE_STATE_LINK_CHOICE);
    EXPECT_EQ(view.prev, STORE_STATE_START_PAGE);
    EXPECT_TRUE(HasChild(STORE_CHILD_LINK_EXISTING));
    InContext([&] { EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_store, STORE_CHILD_BTN_NEXT))); });
    // Cancel goes back to the start page.
    Notify(STORE_CHILD_BTN_CANCEL, STORE_NOTIFY_CLICK);
    EXPECT_EQ(View().state, STORE_STATE_START_PAGE);
}

TEST_F(StoreRoadTest, ALoginOnThePhoneRoadLandsOnThePhonePageOverTheStartPage) {
    Open(Store(false, 3));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    WithCart([](StoreShopCart *cart) { StoreShopCartSelectPhoneItem(cart, 19); });
    EXPECT_EQ(View().state, STORE_STATE_LINK_CHOICE);
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_MORE, 1); // log in to an existing account
    EXPECT_EQ(View().state, STORE_STATE_LINK_LOGIN);
    EXPECT_EQ(View().next, UI_INTERFACE_STATE_NONE);
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 1); // the form became valid
    EXPECT_EQ(View().next, STORE_NEXT_READY);
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
    EXPECT_EQ(View().linkStatus, 1u);
    EXPECT_TRUE(HasChild(STORE_CHILD_ACCOUNT_WAIT));
    ASSERT_TRUE(WaitPeerMessages(36, 1));
    ASSERT_TRUE(Pump([&] { return View().state == STORE_STATE_PHONE_PAYMENT; }));
    const StoreWindowView view = View();
    EXPECT_EQ(view.prev, STORE_STATE_START_PAGE);
    EXPECT_EQ(view.linkStatus, 2u);
    EXPECT_EQ(Cart()->currency, 3u);
    EXPECT_EQ(PeerMessages(39).size(), 1u);
    EXPECT_FALSE(HasChild(STORE_CHILD_ACCOUNT_WAIT));
    InContext([&] { EXPECT_TRUE(FrameIsEnabled(m_store)); });
}

TEST_F(StoreRoadTest, ALinkedAccountBuysAndTheLastLineRemovedStepsBack) {
    Open(Store(true, 1));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    EXPECT_EQ(View().linkStatus, 2u);
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(View().state, STORE_STATE_CHECKOUT);
    // With an empty cart the checkout steps straight back.
    WithCart([](StoreShopCart *cart) { StoreShopCartAdd(cart, 19); });
    WithCart([](StoreShopCart *cart) { StoreShopCartRemove(cart, 19); });
    EXPECT_EQ(View().state, STORE_STATE_START_PAGE);
    EXPECT_EQ(View().next, UI_INTERFACE_STATE_NONE);
    EXPECT_FALSE(NavBarReady());
    // A quantity of 0 blocks checkout but keeps the page.
    WithCart([](StoreShopCart *cart) {
        StoreShopCartAdd(cart, 19);
        StoreShopCartAdd(cart, 19);
    });
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(View().state, STORE_STATE_CHECKOUT);
    WithCart([](StoreShopCart *cart) { StoreShopCartSetQuantity(cart, 19, 0); });
    EXPECT_EQ(View().state, STORE_STATE_CHECKOUT);
    WithCart([](StoreShopCart *cart) { StoreShopCartSetQuantity(cart, 19, 3); });
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_CLICK, 1);
    EXPECT_EQ(View().next, STORE_NEXT_READY);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(Pump([&] { return View().state == STORE_STATE_CONFIRM; }));
    std::vector<tnpeer::Message> sent = PeerMessages(54);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<u8> &codes = sent[0].fields[sent[0].fields.size() - 3].bytes;
    const std::vector<u8> &quantities = sent[0].fields.back().bytes;
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0], 3u);
    EXPECT_EQ(quantities[0], 3u);
    // Continue shopping: the cart is emptied and the start page returns.
    Notify(STORE_CHILD_CONFIRM, STORE_NOTIFY_MORE);
    EXPECT_EQ(View().state, STORE_STATE_START_PAGE);
    EXPECT_EQ(Cart()->lines.Count(), 0u);
}

TEST_F(StoreRoadTest, LeavingWithLinesAsksFirst) {
    Open(Store(true, 1));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    WithCart([](StoreShopCart *cart) { StoreShopCartAdd(cart, 0); });
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_LEAVE);
    EXPECT_TRUE(HasChild(STORE_CHILD_LEAVE_QUESTION));
    EXPECT_FALSE(Closed());
    // Its yes empties the cart, and the bar's leave button, pressed for it, closes the store.
    Notify(STORE_CHILD_LEAVE_QUESTION, 11);
    EXPECT_EQ(Cart()->lines.Count(), 0u);
    EXPECT_TRUE(Closed());
}

TEST_F(StoreRoadTest, ThePromotionShowsOnceAfterTheFirstPriceList) {
    Open(Store(true, 1), 0, 1);
    ASSERT_TRUE(Pump([&] { return View().state == STORE_STATE_PROMO; }));
    EXPECT_EQ(View().prev, STORE_STATE_START_PAGE);
    // Its category choice steps out of the promotion first.
    InContext([] {
        u32 category = 1;
        FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
    });
    EXPECT_EQ(View().state, STORE_STATE_STORE_LAST);
    EXPECT_TRUE(HasChild(STORE_CHILD_STORE));
    Notify(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_CLICK);
    EXPECT_EQ(View().state, STORE_STATE_START_PAGE);
}

} // namespace

} // namespace stroad_peer_test

namespace stroad_peer_test {

using namespace gctest;

namespace {

// Puts a text into a field of a page; the field tells its page that it changed, as after typing.
void Type(u32 page, u32 code, const wchar *text) {
    const u32 field = FrameGetChild(FrameGetChild(page, code), UI_LABELED_EDIT_CHILD_EDIT);
    ASSERT_TRUE(field) << code;
    CtlEditSetText(field, text);
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
}

u32 U32Of(const tnpeer::Message &m, size_t field) {
    return field < m.fields.size() && !m.fields[field].ints.empty() ? m.fields[field].ints[0] : 0;
}

void Choose(u32 page, u32 code, i32 index) {
    const u32 list = FrameGetChild(page, code);
    ASSERT_TRUE(list) << code;
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
}

// Every line the client and the peers log, in UTF-16.
std::mutex s_logLock;
std::vector<std::u16string> s_logLines;
void LogSink(u32, const wchar *text) {
    std::lock_guard<std::mutex> lock(s_logLock);
    s_logLines.push_back(text ? text : u"");
}

class StorePagesRoadTest : public StoreRoadTest {
protected:
    // The pages' timers (the checkout's subtotal) run on frame time, which the pump advances.
    void SetUp() override {
        FrameTimerRegister();
        {
            std::lock_guard<std::mutex> lock(s_logLock);
            s_logLines.clear();
        }
        LogSinkAdd(LogSink);
        m_queue = LogQueueCreate(0);
        StoreRoadTest::SetUp();
    }
    void TearDown() override {
        StoreRoadTest::TearDown();
        LogQueueDestroy(m_queue);
        LogSinkRemove(LogSink);
        g_frameTimerSeam.Register(nullptr);
    }
    // No log line, no line of the crash report's copy and nothing the peer printed holds the secret.
    void ExpectNowhere(const std::u16string &secret) {
        std::lock_guard<std::mutex> lock(s_logLock);
        for (const std::u16string &line : s_logLines) EXPECT_EQ(line.find(secret), std::u16string::npos) << "log";
        const std::string narrow(secret.begin(), secret.end());
        std::string copy;
        LogCrashCopyRead([](u32, const char *text, void *param) { *(std::string *)param += text; }, &copy);
        EXPECT_EQ(copy.find(narrow), std::string::npos) << "crash copy";
    }
    LogQueue *m_queue = nullptr;
    bool PumpFrames(const std::function<bool()> &pred) {
        return Pump([&] {
            InContext([] { FrameTimerAdvanceAll(0.05f); });
            return pred();
        });
    }
    u32 Page(u32 code) {
        u32 page = 0;
        InContext([&] { page = FrameGetChild(m_store, code); });
        return page;
    }
    u32 CheckoutBits() {
        u32 bits = 0;
        InContext([&] { FrameSendMessage(Page(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_MSG_GET_BITS, nullptr, &bits); });
        return bits;
    }
    // A label's coded text: literal parameters stand in it as they are.
    std::u16string Coded(u32 frame) {
        TArray<wchar> text;
        InContext([&] { FrameSendMessage(frame, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &text); });
        return text.Count() ? std::u16string(text.Ptr(), text.Count()) : std::u16string();
    }
};

tnpeer::AuthStore PaymentStore() {
    tnpeer::AuthStore store = Store(false, 2);
    store.products.push_back({StoreItemGetProductCode(73), {1.99f, 2.49f, 1.99f, 1.49f}, {}, {}});
    store.paymentLogins[u"takenname"] = u"Other9pass";
    store.cards = {{1, -1}, {4, -1}};
    store.declined = {"4000000000000002"};
    store.subtotalBusyOnce = true;
    return store;
}

} // namespace

TEST_F(StorePagesRoadTest, TheBannerLeadsThroughDetailsAndANewPaymentAccountToAConfirmedOrder) {
    Open(PaymentStore(), 0x8 | 0x20);
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    // The banner opens item 73 in its category; the catalogue page shows it in a details view.
    InContext([&] {
        const u32 banner = FrameGetChild(FrameGetChild(m_store, STORE_CHILD_START_PAGE), 0);
        FrameNotifyParent(banner, STORE_NOTIFY_CLICK, FrameGetUserData(banner), 0);
    });
    ASSERT_EQ(View().state, STORE_STATE_STORE_LAST);
    StoreCatalogView catalog{};
    u32 details = 0;
    InContext([&] {
        FrameSendMessage(Page(STORE_CHILD_STORE), STORE_CATALOG_MSG_GET_VIEW, nullptr, &catalog);
        details = CtlViewGetPage(FrameGetChild(Page(STORE_CHILD_STORE), catalog.currentView));
    });
    EXPECT_EQ(catalog.item, 73);
    ASSERT_TRUE(details);
    // Add: the line appears, the picture flies to the cart and checkout leads to the link page.
    InContext([&] { FrameNotifyParent(FrameGetChild(details, 0), STORE_NOTIFY_CLICK, 0, 0); });
    EXPECT_EQ(Cart()->lines.Count(), 1u);
    InContext([&] { EXPECT_TRUE(FrameGetChild(Page(STORE_CHILD_STORE), 3)); });
    Notify(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(View().state, STORE_STATE_LINK_CHOICE);
    // Create a new payment account: the personal data, then the login data.
    InContext([&] { FrameNotifyParent(FrameGetChild(Page(STORE_CHILD_LINK_EXISTING), 2), 7, 0, 0); });
    EXPECT_EQ(View().next, STORE_STATE_CREATE_NEW);
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_EQ(View().state, STORE_STATE_CREATE_NEW);
    InContext([&] {
        const u32 page = Page(STORE_CHILD_CREATE_NEW);
        Type(page, 8, u"Edda");
        EXPECT_EQ(StoreFormTextLength(page, 8), 4u);
        Type(page, 9, u"Vane");
        Type(page, 10, u"12 Quarry Lane");
        Type(page, 12, u"Tarnford");
        Type(page, 13, u"TF1 2AB");
        Type(page, 15, u"+49 (30) 123-456");
        Type(page, 16, u"edda@example.com");
        Choose(page, 1, StoreDropListFind(FrameGetChild(page, 1), StoreCodeValue(u"GB")));
        Choose(page, 4, 80); // born 1980
        u32 bits = 0;
        FrameSendMessage(page, STORE_ACCOUNT_MSG_GET_BITS, nullptr, &bits);
        EXPECT_EQ(bits, 31u);
    });
    EXPECT_EQ(View().next, STORE_STATE_CREATE_LOGIN);
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_EQ(View().state, STORE_STATE_CREATE_LOGIN);
    InContext([&] {
        const u32 page = Page(STORE_CHILD_CREATE_LOGIN);
        Type(page, 2, u"takenname");
        Type(page, 3, u"Tarn2pass1");
        Type(page, 4, u"Tarn2pass1");
        Type(page, 5, u"First pet?");
        Type(page, 6, u"Rex");
    });
    EXPECT_EQ(View().next, STORE_NEXT_READY);
    // A taken name is refused; the page stays, the window works again once the error is dismissed.
    Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(Pump([&] { return HasChild(STORE_CHILD_ERROR_ACCOUNT); }));
    EXPECT_EQ(View().state, STORE_STATE_CREATE_LOGIN);
    Notify(STORE_CHILD_ERROR_ACCOUNT, STORE_NOTIFY_CLICK);
    InContext([&] { Type(Page(STORE_CHILD_CREATE_LOGIN), 2, u"newbuyer"); });
    Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(WaitState(STORE_STATE_CHECKOUT));
    EXPECT_EQ(View().linkStatus, 2u);
    std::vector<tnpeer::Message> created = PeerMessages(31);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].fields[6].text, u"newbuyer");
    EXPECT_EQ(U32Of(created[1], 1), 1980u);
    // Checkout: the first subtotal is answered busy and asked again a second later.
    InContext([&] {
        const u32 card = FrameGetChild(Page(STORE_CHILD_CHECKOUT), 1);
        Type(card, 0, u"Edda Vane");
        Type(card, 1, u"4000000000000002");
        Type(card, 2, u"737");
        const u32 address = FrameGetChild(Page(STORE_CHILD_CHECKOUT), 2);
        Type(address, 0, u"12 Quarry Lane");
        Type(address, 2, u"Tarnford");
        Type(address, 5, u"TF1 2AB");
        Choose(address, 9, StoreDropListFind(FrameGetChild(address, 9), StoreCodeValue(u"GB")));
    });
    ASSERT_TRUE(PumpFrames([&] { return CheckoutBits() == STORE_CHECKOUT_ALL; })) << CheckoutBits();
    // At least the busy one and the one asked again: a cart update that reaches the page after the second
    // (a slow machine) asks once more.
    EXPECT_GE(PeerMessages(43).size(), 2u);
    EXPECT_EQ(View().next, STORE_NEXT_READY);
    // A declined card: the purchase error, the cart and page kept.
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(Pump([&] { return HasChild(STORE_CHILD_ERROR_PURCHASE); }));
    EXPECT_EQ(View().state, STORE_STATE_CHECKOUT);
    EXPECT_EQ(Cart()->lines.Count(), 1u);
    Notify(STORE_CHILD_ERROR_PURCHASE, STORE_NOTIFY_CLICK);
    InContext([&] { Type(FrameGetChild(Page(STORE_CHILD_CHECKOUT), 1), 1, u"4111111111111111"); });
    ASSERT_TRUE(PumpFrames([&] { return View().next == STORE_NEXT_READY; }));
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM));
    std::vector<tnpeer::Message> orders = PeerMessages(54);
    ASSERT_EQ(orders.size(), 2u);
    // The order: card type 1, the address, the expiry as "01/<year>", the card's last four only in plain.
    EXPECT_EQ(U32Of(orders[1], 1), 1u);
    EXPECT_EQ(orders[1].fields[7].text, u"1111");
    EXPECT_EQ(orders[1].fields[9].text, u"12 Quarry Lane");
    EXPECT_EQ(orders[1].fields[12].text, u"GB");
    EXPECT_EQ(orders[1].fields[14].text.substr(0, 3), u"01/");
    // The confirmation shows the peer's order number.
    const u32 confirm = Page(STORE_CHILD_CONFIRM);
    u32 number = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared->m_lock);
        number = m_shared->m_orders;
    }
    const std::u16string shown = Coded(FrameGetChild(confirm, 2));
    const std::string digits = std::to_string(number);
    EXPECT_NE(shown.find(std::u16string(digits.begin(), digits.end())), std::u16string::npos) << (int)shown.size();
    // The payment data reached no log; the window wiped its records, the edits wipe theirs when they go.
    for (const std::u16string &secret : {std::u16string(u"4111111111111111"), std::u16string(u"4000000000000002"),
                                         std::u16string(u"12 Quarry Lane"), std::u16string(u"Tarn2pass1")})
        ExpectNowhere(secret);
}

} // namespace stroad_peer_test

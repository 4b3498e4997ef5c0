// The store's pages: the card and account rules, the replies they refuse, the provider pages of the phone
// road, the promotion's texts by currency, the catalogue list's order and pictures, and the details page,
// the catalogue page, the skill list and the secret edits on the frame core.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frint.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constskill.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/store/sttestutil.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace stpages_test {

using namespace sttest;

namespace {

TEST(StoreCardRules, TheCardFormIsValidByTypeCodeLengthAndStartDate) {
    struct Case {
        const char *what;
        StoreCardInput card;
        bool valid;
    };
    const StoreCardInput base{true, 1, 9, 16, 3, 0, 0, 0, false, 1, 2020, 1, 2030};
    auto with = [&](auto change) {
        StoreCardInput c = base;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"a plain card", base, true},
        {"nothing selected", with([](StoreCardInput &c) { c.selected = false; }), false},
        {"no name", with([](StoreCardInput &c) { c.nameChars = 0; }), false},
        {"no number", with([](StoreCardInput &c) { c.numberChars = 0; }), false},
        {"a two-digit code", with([](StoreCardInput &c) { c.codeChars = 2; }), false},
        {"type 4 with three digits", with([](StoreCardInput &c) { c.type = 4; }), false},
        {"type 4 with four digits", with([](StoreCardInput &c) { c.type = 4, c.codeChars = 4; }), true},
        {"type 5 with three digits", with([](StoreCardInput &c) { c.type = 5; }), false},
        {"type 13 with nothing", StoreCardInput{true, 13, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0}, true},
        {"type 12 without field 5", with([](StoreCardInput &c) { c.type = 12, c.field3Chars = c.field4Chars = 1; }), false},
        {"type 12 with its fields", with([](StoreCardInput &c) { c.type = 12, c.field3Chars = c.field4Chars = c.field5Chars = 1; }), true},
        {"type 8 started before", with([](StoreCardInput &c) { c.type = 8; }), true},
        {"type 9 started in the expiry month",
         with([](StoreCardInput &c) { c.type = 9, c.startYear = 2030, c.startMonth = 1; }), false},
        {"type 9 started after", with([](StoreCardInput &c) { c.type = 9, c.startYear = 2031; }), false},
        {"type 9 started a month before",
         with([](StoreCardInput &c) { c.type = 9, c.startYear = 2030, c.expiryMonth = 2; }), true},
        {"type 8 ticked, the dates not looked at",
         with([](StoreCardInput &c) { c.type = 8, c.noStartDate = true, c.startYear = 2040; }), true},
        {"type 9 ignores the tick", with([](StoreCardInput &c) { c.type = 9, c.noStartDate = true, c.startYear = 2040; }), false},
        {"type 0", with([](StoreCardInput &c) { c.type = 0; }), false},
        {"type 14", with([](StoreCardInput &c) { c.type = 14; }), false},
    };
    for (const Case &c : cases) EXPECT_EQ(StoreCardIsValid(c.card), c.valid) << c.what;
}

TEST(StoreAccountRules, AgesPhonesLoginNamesAndPasswords) {
    // Thirteen years today is old enough; a birthday one day later in the year is not.
    EXPECT_EQ(StoreAgeOn({2026, 12, 17}, {2013, 12, 17}), 13u);
    EXPECT_EQ(StoreAgeOn({2026, 12, 17}, {2013, 12, 18}), 12u);
    EXPECT_EQ(StoreAgeOn({2026, 3, 1}, {2013, 2, 28}), 13u);
    EXPECT_EQ(StoreAgeOn({2026, 2, 28}, {2013, 3, 1}), 12u);
    // The phone keeps digits, blanks and "()+-/Xx\"; the country and area codes count.
    wchar phone[32];
    StrCopy(phone, u"+49 (30) 123-456", 32);
    EXPECT_GE(StorePhoneDigits(phone), 9u);
    EXPECT_EQ(std::u16string(phone), u"+49 (30) 123-456");
    StrCopy(phone, u"12ab34 x56 X7", 32);
    EXPECT_EQ(StorePhoneDigits(phone), 7u);
    EXPECT_EQ(std::u16string(phone), u"1234 x56 X7");
    StrCopy(phone, u"12345678", 32);
    EXPECT_LT(StorePhoneDigits(phone), 9u);
    // Login names: five characters or more, a letter first.
    EXPECT_TRUE(StoreLoginNameIsValid(u"tarn5"));
    EXPECT_FALSE(StoreLoginNameIsValid(u"5tarn"));
    EXPECT_FALSE(StoreLoginNameIsValid(u"tarn"));
    // Passwords: eight or more, a letter first, a non-letter among the rest, repeated exactly.
    EXPECT_TRUE(StorePasswordIsValid(u"Tarn2pass1", u"Tarn2pass1"));
    EXPECT_FALSE(StorePasswordIsValid(u"Tarnpass", u"Tarnpass"));
    EXPECT_FALSE(StorePasswordIsValid(u"2Tarnpass", u"2Tarnpass"));
    EXPECT_FALSE(StorePasswordIsValid(u"Tarn2pa", u"Tarn2pa"));
    EXPECT_FALSE(StorePasswordIsValid(u"Tarn2pass1", u"tarn2PASS1"));
}

TEST(StoreReplies, SubtotalsAndPhoneTermsOutsideTheirLimitsAreRefused) {
    GcStoreSubtotalResult subtotal{};
    subtotal.c = 3;
    subtotal.count = 13;
    EXPECT_TRUE(StoreSubtotalIsSound(&subtotal, sizeof(subtotal)));
    EXPECT_FALSE(StoreSubtotalIsSound(&subtotal, sizeof(subtotal) - 4));
    subtotal.count = 14;
    EXPECT_FALSE(StoreSubtotalIsSound(&subtotal, sizeof(subtotal)));
    subtotal.count = 0;
    subtotal.c = 4;
    EXPECT_FALSE(StoreSubtotalIsSound(&subtotal, sizeof(subtotal)));
    GcStoreQuoteResult quote{};
    quote.value = 3;
    StrCopy(quote.currency, u"DE", 4);
    EXPECT_TRUE(StorePhoneStatusIsSound(&quote, sizeof(quote)));
    StrCopy(quote.currency, u"FR", 4);
    EXPECT_FALSE(StorePhoneStatusIsSound(&quote, sizeof(quote)));
    StrCopy(quote.currency, u"GB", 4);
    quote.value = 4;
    EXPECT_FALSE(StorePhoneStatusIsSound(&quote, sizeof(quote)));
    EXPECT_FALSE(StorePhoneStatusIsSound(&quote, 40));
    // A refusal passes on as it is: the window shows its error.
    quote.error = 7;
    EXPECT_TRUE(StorePhoneStatusIsSound(&quote, sizeof(quote)));
}

TEST(StorePhoneRules, ProviderPagesComeFromTheTariffTableOnTheProviderHost) {
    char url[256];
    unsetenv("TN_HOST_PHONEPAY");
    ASSERT_TRUE(StorePhoneProviderUrl(STORE_PROVIDER_TERMS, 0, 0, 19, url, sizeof(url)));
    EXPECT_STREQ(url, "https://phonepay.kestrova.com/terms/1");
    // Option 1 is the second group; "DE" the third, whatever the option.
    ASSERT_TRUE(StorePhoneProviderUrl(STORE_PROVIDER_PRIVACY, 1, 0, 55, url, sizeof(url)));
    EXPECT_STREQ(url, "https://phonepay.kestrova.com/privacy/10");
    ASSERT_TRUE(StorePhoneProviderUrl(STORE_PROVIDER_SUPPORT, 0, 1, 53, url, sizeof(url)));
    EXPECT_STREQ(url, "https://phonepay.kestrova.com/support/23");
    ASSERT_TRUE(StorePhoneProviderUrl(STORE_PROVIDER_SUPPORT, 1, 1, 40, url, sizeof(url)));
    EXPECT_STREQ(url, "https://phonepay.kestrova.com/support/16");
    // An item off the tariff list opens nothing.
    EXPECT_EQ(StorePhoneTariff(20), -1);
    EXPECT_FALSE(StorePhoneProviderUrl(STORE_PROVIDER_TERMS, 0, 0, 20, url, sizeof(url)));
    // The host setting names a web site or nothing opens.
    setenv("TN_HOST_PHONEPAY", "http://pay.test", 1);
    ASSERT_TRUE(StorePhoneProviderUrl(STORE_PROVIDER_TERMS, 0, 0, 49, url, sizeof(url)));
    EXPECT_STREQ(url, "http://pay.test/terms/3");
    setenv("TN_HOST_PHONEPAY", "file:///etc/passwd", 1);
    EXPECT_FALSE(StorePhoneProviderUrl(STORE_PROVIDER_TERMS, 0, 0, 49, url, sizeof(url)));
    setenv("TN_HOST_PHONEPAY", "https://pay.test\" --x", 1);
    EXPECT_FALSE(StorePhoneProviderUrl(STORE_PROVIDER_TERMS, 0, 0, 49, url, sizeof(url)));
    unsetenv("TN_HOST_PHONEPAY");
}

TEST(StoreCatalogueRules, PromotionTextsSortKeysAndTilePictures) {
    // Only children 7 and 13 change with the currency.
    for (u32 child = 5; child <= 16; ++child) {
        const bool changes = StorePromoText(child, 1) != StorePromoText(child, 2) ||
                             StorePromoText(child, 2) != StorePromoText(child, 3);
        EXPECT_EQ(changes, child == 7 || child == 13) << child;
    }
    EXPECT_EQ(StorePromoText(13, 3), 63733u);
    EXPECT_EQ(StoreItemSortKey(18), 0u);
    EXPECT_EQ(StoreItemSortKey(63), 1u);
    EXPECT_EQ(StoreItemSortKey(99), 0u);
    EXPECT_EQ(StoreItemSortKey(150), 99u);
    EXPECT_EQ(StoreTilePictureArea(54).x, 230.0f);
    EXPECT_EQ(StoreTilePictureArea(56).x, 256.0f);
    EXPECT_EQ(StoreTilePictureArea(40).x, 185.0f);
    EXPECT_EQ(StoreTilePictureArea(40).y, 256.0f);
    // The skill list's name keys and their limits.
    EXPECT_EQ(StoreSkillNameKey(3, 10, 0x1234), 0x030A1234u);
    TestExpectAssertion([] { StoreSkillNameKey(0, 0, 0xFFFF); }, "skillId < 0xFFFF");
}

// ---- On the frame core: a host answers the pages' cart question.

StoreShopCart *s_cart;

i32 CartHostProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == STORE_MSG_GET_SHOP_CART) {
        if (out) *(StoreShopCart **)out = s_cart;
        return 0;
    }
    if (hdr.msgId == STORE_MSG_GET_CATEGORY) {
        if (out) *(u32 *)out = 1;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class StorePagesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (HasFatalFailure()) return;
        StoreShopCartInit(&m_cart);
        s_cart = &m_cart;
        m_host = FrameCreate(0, 0, 0x7001, CartHostProc, nullptr, nullptr);
        FrameSetPosition(m_host, {0, 0}, {800, 600});
        FrameRegisterMessage(m_host, STORE_MSG_GET_SHOP_CART);
        FrameRegisterMessage(m_host, STORE_MSG_GET_CATEGORY);
    }
    void TearDown() override {
        FrameDestroy(m_host);
        StoreShopCartInit(&m_cart);
        s_cart = nullptr;
        StoreSetToday({0, 0, 0});
        StoreTest::TearDown();
    }
    u32 Create(FrameProc proc, u32 code = 1) {
        const u32 frame = FrameCreate(m_host, 0x300, code, proc, nullptr, nullptr);
        FrameSetPosition(frame, {0, 0}, {700, 560});
        return frame;
    }
    StoreShopCart m_cart;
    u32 m_host = 0;
};

TEST_F(StorePagesTest, DetailsStrikeTheRegularPriceHalveOnlyItem63AndExplainAFullCart) {
    StorePriceListReply list = PriceList(2, 0, {{StoreItemGetProductCode(63), {20, 20, 20, 20}},
                                                {StoreItemGetProductCode(7), {10, 10, 10, 10}},
                                                {StoreItemGetProductCode(19), {4, 4, 4, 4}}});
    StoreShopCartApplyPriceList(&m_cart, &list);
    m_cart.promoFlags = 0x10 | 0x4;
    const u32 page = Create(StoreDetailsPageProc);
    // Item 63 under a promotion: the price halved, the regular price struck.
    FrameSendMessage(page, STORE_PAGE_MSG_70, (void *)(unsigned_ptr)63, nullptr);
    TArray<wchar> coded;
    CtlTextMlGetCodedText(FrameGetChild(page, 4), &coded);
    EXPECT_NE(Decode(coded.Ptr()).find(u"10,00"), std::u16string::npos) << (int)coded.Count();
    EXPECT_NE(Decode(coded.Ptr()).find(u"20,00"), std::u16string::npos);
    // An upgrade: never halved here.
    FrameSendMessage(page, STORE_PAGE_MSG_70, (void *)(unsigned_ptr)7, nullptr);
    CtlTextMlGetCodedText(FrameGetChild(page, 4), &coded);
    EXPECT_EQ(Decode(coded.Ptr()).find(u"5,00"), std::u16string::npos);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 1))); // no item is offered for the phone
    // More than 127 units in the cart: item 7 cannot be added and the page says why.
    for (u32 k = 0; k < 26; ++k) StoreShopCartAdd(&m_cart, 19);
    StoreShopCartAdd(&m_cart, 58);
    StoreShopCartSetQuantity(&m_cart, 58, 110);
    ASSERT_GT(m_cart.lines[0].quantity + m_cart.lines[1].quantity, 127u);
    FrameSendMessage(page, STORE_PAGE_MSG_70, (void *)(unsigned_ptr)7, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 4)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 3)));
    // An item at its maximum with a line in the cart: no reason text.
    FrameSendMessage(page, STORE_PAGE_MSG_70, (void *)(unsigned_ptr)19, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 3)));
    FrameDestroy(page);
}

TEST_F(StorePagesTest, CatalogueViewsAlternateAndTheRefusedListWaitsOutOfSight) {
    const u32 page = Create(StoreCatalogProc);
    StoreCatalogView view{};
    FrameSendMessage(page, STORE_CATALOG_MSG_GET_VIEW, nullptr, &view);
    // Every featured item is refused: the list stays out, nothing is shown.
    EXPECT_EQ(view.category, 1u);
    EXPECT_EQ(view.item, -1);
    EXPECT_EQ(view.listTarget, 0.0f);
    FrameUpdatePositions();
    const FrameRect pageRect = FrameGetClientRect(page), listRect = FrameGetClientRect(FrameGetChild(page, 0));
    // The list stands at -340; its client lies inside the panel background's inset of 5.
    EXPECT_EQ(listRect.x0 - pageRect.x0, -340.0f + 5);
    StoreItemListView list{};
    u32 item = 19;
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    FrameSendMessage(page, STORE_CATALOG_MSG_GET_VIEW, nullptr, &view);
    EXPECT_EQ(view.item, 19);
    EXPECT_EQ(view.currentView, 1u);
    EXPECT_EQ(view.viewTargets[0], 1.0f);
    EXPECT_EQ(view.viewTargets[1], 0.0f);
    // The same item again changes nothing; another swaps the views.
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    FrameSendMessage(page, STORE_CATALOG_MSG_GET_VIEW, nullptr, &view);
    EXPECT_EQ(view.currentView, 1u);
    item = 58;
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    FrameSendMessage(page, STORE_CATALOG_MSG_GET_VIEW, nullptr, &view);
    EXPECT_EQ(view.currentView, 2u);
    EXPECT_EQ(view.viewTargets[1], 1.0f);
    FrameSendMessage(FrameGetChild(page, 0), STORE_LIST_MSG_GET_VIEW, nullptr, &list);
    EXPECT_EQ(list.highlighted, 58u);
    FrameDestroy(page);
}

// The array a secret edit draws from, caught by a hook that takes over its drawing (the test paints outside
// a frame, where no text may be added).
const wchar *s_drawn = nullptr;
i32 DrawnTextHookProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId != CTL_EDIT_MSG_DRAW_TEXT) return FrameCallBaseProc(hdr, data, out);
    if (data) s_drawn = ((const FrameTextMsgData *)data)->text;
    return 0;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STPAGES_FREE_HOOK 1
#endif
#endif
#ifdef STPAGES_FREE_HOOK
// What the watched block held when the heap took it back.
std::atomic<const volatile void *> s_watched{nullptr};
// Filled inside the heap's hook, which must not allocate.
wchar s_released[20];
size_t s_releasedChars = 0;
void OnMalloc(const volatile void *, size_t) {}
void OnFree(const volatile void *block) {
    const volatile void *watched = block;
    if (!block || !s_watched.compare_exchange_strong(watched, nullptr)) return;
    const volatile wchar *text = (const volatile wchar *)block;
    for (size_t i = 0; i < 20; ++i) s_released[i] = (wchar)text[i];
    s_releasedChars = 20;
}
bool InstallFreeHook() {
    static const bool s_installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return s_installed;
}
#endif

// A secret edit keeps its text in the one array it reserved: a longer text is cut to the limit; the array
// reads zero past a replacing text, all zero once cleared, and (with the heap's release hook at hand) all
// zero when the edit goes.
TEST_F(StorePagesTest, SecretEditsKeepTheirTextWithinTheReservedArrayAndWipeIt) {
    const u32 edit = FrameCreate(m_host, 0x300, 2, CtlEditProc, nullptr, nullptr);
    FrameSetPosition(edit, {10, 10}, {300, 30});
    FrameSubclass(edit, DrawnTextHookProc, 0);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)20, nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_SECRET, (void *)1, nullptr);
    auto array = [edit] {
        s_drawn = nullptr;
        FramePaintData paint = FrameContentPaintRecord(FrameFromId(edit));
        paint.layers = 1u << CTL_EDIT_LAYER_TEXT;
        FrameMsgSend(FrameFromId(edit), FRAME_MSG_PAINT, &paint, nullptr);
        return s_drawn;
    };
    CtlEditSetText(edit, u"4111111111111111");
    EXPECT_EQ(CtlEditGetTextLength(edit), 16u);
    const wchar *held = array();
    ASSERT_TRUE(held);
    EXPECT_EQ(std::u16string(held, 16), u"4111111111111111");
    // Longer than its limit: kept within the reserved array.
    CtlEditSetText(edit, u"41111111111111111111111111111111");
    EXPECT_EQ(CtlEditGetTextLength(edit), 19u);
    EXPECT_EQ(array(), held);
    CtlEditSetText(edit, u"737");
    wchar text[8];
    CtlEditGetText(edit, 8, text);
    EXPECT_EQ(std::u16string(text), u"737");
    EXPECT_EQ(array(), held);
    EXPECT_EQ(std::u16string(held, 20), std::u16string(u"737") + std::u16string(17, u'\0'));
    CtlEditSetText(edit, u"");
    EXPECT_EQ(std::u16string(held, 20), std::u16string(20, u'\0'));
    CtlEditSetText(edit, u"4111111111111111");
#ifdef STPAGES_FREE_HOOK
    s_releasedChars = 0;
    ASSERT_TRUE(InstallFreeHook());
    s_watched = held;
    FrameDestroy(edit);
    s_watched = nullptr;
    ASSERT_EQ(s_releasedChars, 20u);
    EXPECT_EQ(std::u16string(s_released, 20), std::u16string(20, u'\0'));
#else
    FrameDestroy(edit);
#endif
}

TEST_F(StorePagesTest, TheSkillListCountsItsSkillsAndSortsEachProfessionByName) {
    const u32 list = Create(StoreSkillListProc);
    // Which skills a chapter lists comes from the skill table: count them as the list must.
    auto listed = [](u32 chapter, u32 profession) {
        u32 cursor = 0, skill = 0, n = 0;
        while (CharCliSkillFindNext(chapter, profession, &cursor, &skill))
            n += (ConstSkillGet(skill)->flags & (0x80000 | 0x2000000)) ? 0 : 1;
        return n;
    };
    u32 core = 0, own = 0;
    for (u32 p = 0; p <= 10; ++p) core += listed(0, p), own += listed(3, p);
    u32 counts[2] = {99, 99};
    FrameSendMessage(list, STORE_SKILL_LIST_MSG_FILL, (void *)(unsigned_ptr)29, counts);
    EXPECT_EQ(counts[0], core);
    EXPECT_EQ(counts[1], own);
    // A chapter-only item counts its own skills alone; an item without sections lists nothing.
    FrameSendMessage(list, STORE_SKILL_LIST_MSG_FILL, (void *)(unsigned_ptr)52, counts);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], own);
    // Once the names are decoded each profession's rows read in name order, two skills a row.
    for (int i = 0; i < 50; ++i) TextCacheUpdate(1000);
    const u32 view = FrameGetChild(list, 0);
    std::u16string previous;
    u32 pairs = 0;
    for (u32 code = 0;; ++code) {
        const u32 row = CtlFrameListGetItemFrameId(view, code);
        if (!row) break;
        if (FrameHasClass(row, StoreSkillListSectionProc)) {
            previous.clear();
            continue;
        }
        ++pairs;
        for (u32 column = 0; column < 2; ++column) {
            TArray<wchar> text;
            FrameSendMessage(FrameGetChild(row, column), CTLTEXT_MSG_GET_DECODED_TEXT, nullptr, &text);
            const std::u16string name = text.Count() ? std::u16string(text.Ptr()) : std::u16string();
            if (name.empty()) continue;
            EXPECT_LE(previous, name) << code;
            previous = name;
        }
    }
    u32 expectedPairs = 0;
    for (u32 p = 0; p <= 10; ++p) expectedPairs += (listed(3, p) + 1) / 2;
    EXPECT_EQ(pairs, expectedPairs);
    FrameSendMessage(list, STORE_SKILL_LIST_MSG_FILL, (void *)(unsigned_ptr)7, counts);
    EXPECT_EQ(counts[0] + counts[1], 0u);
    FrameDestroy(list);
}

// The names of a profession's skills arriving in any order end in the same rows, in name order: the
// section waits for its last name, then sorts and fills its rows.
TEST_F(StorePagesTest, SkillNamesInAnyOrderEndInTheSameRows) {
    constexpr u32 ITEM = 52, CHAPTER = 3;
    const u32 list = Create(StoreSkillListProc);
    // The profession of the chapter with the most listed skills.
    std::vector<u32> ids;
    u32 profession = 0;
    for (u32 p = 0; p <= 10; ++p) {
        std::vector<u32> found;
        u32 cursor = 0, skill = 0;
        while (CharCliSkillFindNext(CHAPTER, p, &cursor, &skill))
            if (!(ConstSkillGet(skill)->flags & (0x80000 | 0x2000000))) found.push_back(skill);
        if (found.size() > ids.size()) ids = found, profession = p;
    }
    ASSERT_GE(ids.size(), 3u);
    // Names that sort against the order of the enumeration.
    std::vector<std::u16string> names;
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string n = std::to_string(1000 - i * 3 % 1000);
        names.push_back(u"Skill " + std::u16string(n.begin(), n.end()));
    }
    std::vector<size_t> byName(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<u32> expected;
    for (size_t i : byName) expected.push_back(ids[i]);
    std::vector<size_t> forward(ids.size()), backward, interleaved;
    for (size_t i = 0; i < ids.size(); ++i) forward[i] = i;
    backward.assign(forward.rbegin(), forward.rend());
    for (size_t i = 0; i < ids.size(); i += 2) interleaved.push_back(i);
    for (size_t i = 1; i < ids.size(); i += 2) interleaved.push_back(i);
    for (const std::vector<size_t> &order : {forward, backward, interleaved}) {
        u32 counts[2];
        FrameSendMessage(list, STORE_SKILL_LIST_MSG_FILL, (void *)(unsigned_ptr)ITEM, counts);
        // Only the names given here arrive.
        FrameDecodeCancelFrame(FrameFromId(list));
        for (size_t i : order) {
            FrameStringMsgData name{StoreSkillNameKey(CHAPTER, profession, ids[i]), names[i].c_str()};
            FrameMsgSend(FrameFromId(list), FRAME_MSG_STRING, &name, nullptr);
        }
        std::vector<u32> shown;
        const u32 view = FrameGetChild(list, 0);
        for (u32 code = 0;; ++code) {
            const u32 row = CtlFrameListGetItemFrameId(view, code);
            if (!row) break;
            if (FrameHasClass(row, StoreSkillListSectionProc)) continue;
            u32 words[4] = {};
            FrameSendMessage(row, STORE_SKILL_ROW_MSG_GET, nullptr, words);
            for (u32 column = 0; column < 2; ++column)
                if (words[column * 2]) shown.push_back(words[column * 2]);
        }
        EXPECT_EQ(shown, expected);
    }
    FrameDestroy(list);
}

// The payment account pages on the frame core with an injected today: the birth years end thirteen years
// ago, thirteen today is old enough and a birthday a day later is not; the phone keeps its signs and counts
// the country and area codes; the login data refuse a digit first, eight letters and a repeat that
// differs in case.
TEST_F(StorePagesTest, TheAccountPagesJudgeAgePhoneLoginAndPasswordAsTyped) {
    StoreSetToday({2026, 12, 17});
    auto type = [](u32 page, u32 code, const wchar *text) {
        const u32 field = FrameGetChild(FrameGetChild(page, code), 0);
        CtlEditSetText(field, text);
        FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    };
    auto choose = [](u32 page, u32 code, i32 index) {
        const u32 list = FrameGetChild(page, code);
        CtlDropListSetSelection(list, index);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
    };
    auto bits = [](u32 page) {
        u32 value = 0;
        FrameSendMessage(page, STORE_ACCOUNT_MSG_GET_BITS, nullptr, &value);
        return value;
    };
    const u32 personal = Create(StoreCreateNewProc);
    const u32 years = FrameGetChild(personal, 4);
    ASSERT_EQ(CtlDropListGetCount(years), 2013u - 1900 + 1);
    EXPECT_EQ(CtlDropListGetItemValue(years, CtlDropListGetCount(years) - 1), 2013u);
    struct Birth {
        i32 year, month, day;
        bool adult;
    };
    for (const Birth &b : {Birth{113, 11, 16, true}, Birth{113, 11, 17, false}, Birth{112, 11, 30, true},
                           Birth{113, 0, 0, true}}) {
        choose(personal, 4, b.year);
        choose(personal, 2, b.month);
        choose(personal, 3, b.day);
        EXPECT_EQ((bits(personal) & 2) != 0, b.adult) << b.year << " " << b.month << " " << b.day;
    }
    type(personal, 15, u"+49 (30) 123-456");
    EXPECT_TRUE(bits(personal) & 8);
    type(personal, 15, u"12ab345678");
    EXPECT_EQ(StoreFormTextLength(personal, 15), 8u); // the letters gone, eight digits left
    EXPECT_FALSE(bits(personal) & 8);
    FrameDestroy(personal);

    const u32 login = Create(StoreCreateLoginProc, 2);
    type(login, 5, u"First pet?");
    type(login, 6, u"Rex");
    struct Login {
        const wchar *name, *password, *repeat;
        u32 bits;
    };
    for (const Login &l :
         {Login{u"tarn5", u"Tarn2pass1", u"Tarn2pass1", 7}, Login{u"5tarn", u"Tarn2pass1", u"Tarn2pass1", 6},
          Login{u"tarn5", u"Tarnpass", u"Tarnpass", 5}, Login{u"tarn5", u"Tarn2pass1", u"tarn2PASS1", 5}}) {
        type(login, 2, l.name);
        type(login, 3, l.password);
        type(login, 4, l.repeat);
        EXPECT_EQ(bits(login), l.bits) << std::string(l.name, l.name + StrLen(l.name));
    }
    FrameDestroy(login);
}

// ---- The records that carry payment and login data, handed to recording requests.

std::vector<std::u16string> s_queued;

const StoreRequests s_queueRecording = {
    [](u32) {},
    [] {},
    [] {},
    [](const u32 *, const wchar *const *strings) {
        s_queued.assign({strings[1], strings[15]});
    },
    [](const wchar *name, const wchar *password) {
        s_queued.assign({name, password});
    },
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *strings) {
        s_queued.assign({strings[5], strings[13], strings[1]});
    },
    [] {},
    [](u32, const u32 *, const u32 *) {},
    [](u32, u32) {},
    [](u32, u32, u32, const wchar *) {},
};

template <typename Record> bool ReadsZero(const Record &record) {
    const u8 *bytes = (const u8 *)&record;
    return std::all_of(bytes, bytes + sizeof(record), [](u8 b) { return b == 0; });
}

// The request gets the card, the address and the passwords as they were typed; once it has them, the
// record that carried them reads zero.
TEST(StoreRecords, QueuedRecordsReadZeroOnceTheRequestHasThem) {
    StoreSetRequests(&s_queueRecording);
    StoreOrderRecord order{};
    order.count = 1;
    StrCopy(order.strings[5], u"4111111111111111", STORE_RECORD_CHARS);
    StrCopy(order.strings[13], u"737", 6);
    StrCopy(order.strings[1], u"12 Quarry Lane", STORE_RECORD_CHARS);
    StoreQueueOrder(&order);
    EXPECT_EQ(s_queued, (std::vector<std::u16string>{u"4111111111111111", u"737", u"12 Quarry Lane"}));
    EXPECT_TRUE(ReadsZero(order));
    StoreNewAccountRecord account{};
    StrCopy(account.strings[1], u"Tarn2pass1", STORE_ACCOUNT_CHARS);
    StrCopy(account.strings[15], u"edda@example.com", STORE_ACCOUNT_CHARS);
    StoreQueueNewAccount(&account);
    EXPECT_EQ(s_queued, (std::vector<std::u16string>{u"Tarn2pass1", u"edda@example.com"}));
    EXPECT_TRUE(ReadsZero(account));
    StoreLoginRecord login{};
    StrCopy(login.name, u"newbuyer", STORE_RECORD_CHARS);
    StrCopy(login.password, u"Tarn2pass1", STORE_RECORD_CHARS);
    StoreQueueLogin(&login);
    EXPECT_EQ(s_queued, (std::vector<std::u16string>{u"newbuyer", u"Tarn2pass1"}));
    EXPECT_TRUE(ReadsZero(login));
    StoreSetRequests(nullptr);
}

// ---- The checkout page with recording requests.

struct Recorded {
    u32 subtotals = 0, purchases = 0;
    std::vector<u32> codes, quantities;
} s_recorded;

const StoreRequests s_recording = {
    [](u32) {},
    [] {},
    [] {},
    [](const u32 *, const wchar *const *) {},
    [](const wchar *, const wchar *) {},
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *) { ++s_recorded.purchases; },
    [] {},
    [](u32 count, const u32 *codes, const u32 *quantities) {
        ++s_recorded.subtotals;
        s_recorded.codes.assign(codes, codes + count);
        s_recorded.quantities.assign(quantities, quantities + count);
    },
    [](u32, u32) {},
    [](u32, u32, u32, const wchar *) {},
};

class StoreCheckoutTest : public StorePagesTest {
protected:
    void SetUp() override {
        StorePagesTest::SetUp();
        s_recorded = Recorded();
        StoreSetRequests(&s_recording);
        StoreShopCartAdd(&m_cart, 19);
        m_page = Create(StoreCheckoutProc);
        FrameTimerAdvanceAll(0.01f);
    }
    void TearDown() override {
        StoreSetRequests(nullptr);
        StorePagesTest::TearDown();
    }
    u32 Bits() {
        u32 bits = 0;
        FrameSendMessage(m_page, STORE_CHECKOUT_MSG_GET_BITS, nullptr, &bits);
        return bits;
    }
    void Reply(const GcStoreSubtotalResult &reply) {
        FrameAppEventData event{GC_EVENT_STORE_SUBTOTAL, 0, (u32)sizeof(reply), &reply};
        FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
    }
    static GcStoreSubtotalResult Options(std::initializer_list<std::pair<u32, i32>> cards) {
        GcStoreSubtotalResult reply{};
        reply.c = 2;
        reply.figures[0] = reply.figures[4] = 4.49f;
        for (const auto &[type, value] : cards) {
            reply.second[reply.count] = type;
            reply.first[reply.count++] = (u32)value;
        }
        return reply;
    }
    void Type(u32 form, u32 code, const wchar *text) {
        const u32 field = FrameGetChild(FrameGetChild(FrameGetChild(m_page, form), code), 0);
        CtlEditSetText(field, text);
        FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    void Choose(u32 form, u32 code, i32 index) {
        const u32 list = FrameGetChild(FrameGetChild(m_page, form), code);
        CtlDropListSetSelection(list, index);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
    }
    void Fill() {
        Type(1, 0, u"Edda Vane");
        Type(1, 1, u"4111111111111111");
        Type(1, 2, u"737");
        Type(2, 0, u"12 Quarry Lane");
        Type(2, 2, u"Tarnford");
        Type(2, 5, u"TF1 2AB");
        const u32 countries = FrameGetChild(FrameGetChild(m_page, 2), 9);
        Choose(2, 9, StoreDropListFind(countries, StoreCodeValue(u"GB")));
    }
    u32 m_page = 0;
};

TEST_F(StoreCheckoutTest, FourBitsAllowTheOrderAndAQuantityChangeWaitsForTheNextSubtotal) {
    EXPECT_EQ(s_recorded.subtotals, 1u);
    EXPECT_EQ(s_recorded.codes, (std::vector<u32>{StoreItemGetProductCode(19)}));
    EXPECT_EQ(Bits(), STORE_CHECKOUT_CART);
    Reply(Options({{1, -1}, {4, -1}}));
    EXPECT_EQ(Bits(), STORE_CHECKOUT_CART | STORE_CHECKOUT_SUBTOTAL);
    Fill();
    EXPECT_EQ(Bits(), STORE_CHECKOUT_ALL);
    // A quantity change clears the subtotal bit until the next reply, a second later at the earliest.
    FrameSendMessage(m_page, STORE_PAGE_MSG_71, nullptr, nullptr);
    EXPECT_EQ(Bits(), STORE_CHECKOUT_ALL & ~STORE_CHECKOUT_SUBTOTAL);
    FrameTimerAdvanceAll(0.5f);
    EXPECT_EQ(s_recorded.subtotals, 1u);
    FrameTimerAdvanceAll(0.6f);
    EXPECT_EQ(s_recorded.subtotals, 2u);
    Reply(Options({{1, -1}}));
    EXPECT_EQ(Bits(), STORE_CHECKOUT_ALL);
    // Busy (34): the bit stays clear and the page asks again a second later, without an error frame.
    FrameSendMessage(m_page, STORE_PAGE_MSG_71, nullptr, nullptr);
    FrameTimerAdvanceAll(1.1f);
    GcStoreSubtotalResult busy{};
    busy.error = 34;
    Reply(busy);
    EXPECT_FALSE(FrameGetChild(m_page, 6));
    FrameTimerAdvanceAll(1.1f);
    EXPECT_EQ(s_recorded.subtotals, 4u);
    // A reply outside its limits is an error frame, nothing applied.
    GcStoreSubtotalResult bad = Options({{1, -1}});
    bad.count = 14;
    Reply(bad);
    EXPECT_TRUE(FrameGetChild(m_page, 6));
    EXPECT_FALSE(Bits() & STORE_CHECKOUT_SUBTOTAL);
    // A quantity of 0 blocks the cart.
    StoreShopCartSetQuantity(&m_cart, 19, 0);
    FrameSendMessage(m_page, STORE_PAGE_MSG_71, nullptr, nullptr);
    FrameTimerAdvanceAll(1.1f);
    EXPECT_FALSE(Bits() & STORE_CHECKOUT_CART);
}

TEST_F(StoreCheckoutTest, TheOrderRecordCarriesTheFormsAsTheRequestTakesThem) {
    StoreSetToday({2026, 12, 17});
    Reply(Options({{3, -1}, {8, -1}, {1, -1}}));
    Fill();
    // Type 3 has no entry: the list's entries are the options of types 8 and 1, entry 0 selected.
    const u32 card = FrameGetChild(m_page, 1);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(card, 18)), 2u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(card, 15))); // type 8: the check box
    const float height = FrameMeasure(card, {300, 0}).y;
    Choose(1, 11, 8); // September
    Choose(1, 13, 8);
    Choose(1, 14, 26); // started 2026
    Choose(1, 12, 0);  // expires 2026: the same month and year is refused
    EXPECT_FALSE(Bits() & STORE_CHECKOUT_CARD);
    FrameNotifyParent(FrameGetChild(card, 15), 7, 0, 0); // ticked
    FrameSendMessage(FrameGetChild(card, 15), CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
    FrameNotifyParent(FrameGetChild(card, 15), 7, 0, 0);
    EXPECT_TRUE(Bits() & STORE_CHECKOUT_CARD);
    Type(2, 1, u"Flat 2");
    // "US" shows the states; its state "Ot" the free state field, which must then be filled.
    const u32 address = FrameGetChild(m_page, 2);
    Choose(2, 9, StoreDropListFind(FrameGetChild(address, 9), StoreCodeValue(u"US")));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(address, 10)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(address, 3)));
    Choose(2, 10, StoreDropListFind(FrameGetChild(address, 10), StoreCodeValue(u"Ot")));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(address, 3)));
    EXPECT_FALSE(Bits() & STORE_CHECKOUT_ADDRESS);
    Type(2, 3, u"Elsewhere");
    EXPECT_TRUE(Bits() & STORE_CHECKOUT_ADDRESS);
    StoreOrderRecord order{};
    FrameSendMessage(m_page, STORE_PAGE_MSG_70, nullptr, &order);
    EXPECT_EQ(order.count, 1u);
    EXPECT_EQ(order.values[0], 8u);
    EXPECT_EQ(order.values[2], 0u); // ticked on type 8: no start date
    EXPECT_EQ(order.values[3], 0u);
    EXPECT_EQ(std::u16string(order.strings[7]), u"09/2026");
    EXPECT_EQ(std::u16string(order.strings[1]), u"12 Quarry Lane\nFlat 2");
    EXPECT_EQ(std::u16string(order.strings[3]), u"Ot");
    EXPECT_EQ(std::u16string(order.strings[4]), u"US");
    EXPECT_EQ(std::u16string(order.strings[8]), u"Elsewhere");
    EXPECT_EQ(std::u16string(order.strings[9]), u"");
    EXPECT_EQ(std::u16string(order.strings[5]), u"4111111111111111");
    EXPECT_EQ(std::u16string(order.strings[13]), u"737");
    StoreOrderWipe(&order);
    // The form keeps one height whatever the card type.
    Choose(1, 18, 1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(card, 15)));
    EXPECT_EQ(FrameMeasure(card, {300, 0}).y, height);
}

// Fields typed while the subtotal is still on its way are judged again when its card options arrive: by
// the option then selected (a stored card is selected at once, and a stored card of type 4 wants four
// digits), after a busy answer, and after a reply that offered no card at all.
TEST_F(StoreCheckoutTest, FieldsTypedBeforeTheSubtotalAreJudgedByTheOptionsThatArrive) {
    struct Case {
        const char *name;
        const wchar *code;
        std::vector<GcStoreSubtotalResult> replies;
        u32 bits;
    };
    GcStoreSubtotalResult busy{};
    busy.error = 34;
    const u32 noCard = STORE_CHECKOUT_ALL & ~STORE_CHECKOUT_CARD;
    const Case cases[] = {
        {"plain options", u"737", {Options({{1, -1}, {4, -1}})}, STORE_CHECKOUT_ALL},
        {"stored type 4, three digits", u"737", {Options({{1, -1}, {4, 1234}, {8, -1}})}, noCard},
        {"stored type 4, four digits", u"7373", {Options({{1, -1}, {4, 1234}, {8, -1}})}, STORE_CHECKOUT_ALL},
        {"busy first", u"737", {busy, Options({{1, -1}})}, STORE_CHECKOUT_ALL},
        {"no card offered, then one", u"737", {Options({}), Options({{1, -1}})}, STORE_CHECKOUT_ALL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameDestroy(m_page);
        m_page = Create(StoreCheckoutProc);
        FrameTimerAdvanceAll(0.01f);
        Fill();
        Type(1, 2, c.code);
        EXPECT_EQ(Bits(), STORE_CHECKOUT_CART | STORE_CHECKOUT_ADDRESS);
        for (const GcStoreSubtotalResult &reply : c.replies) {
            Reply(reply);
            FrameTimerAdvanceAll(1.1f); // a busy answer is asked again a second later
        }
        EXPECT_EQ(Bits(), c.bits);
        // The card fields kept what was typed.
        EXPECT_EQ(StoreFormTextLength(FrameGetChild(m_page, 1), 1), 16u);
    }
}

// ---- The phone payment page with recording requests and a listener for the web pages it opens.

std::vector<std::pair<u32, u32>> s_phoneStatus;
std::vector<std::string> s_opened;

const StoreRequests s_phoneRecording = {
    [](u32) {},
    [] {},
    [] {},
    [](const u32 *, const wchar *const *) {},
    [](const wchar *, const wchar *) {},
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *) {},
    [] {},
    [](u32, const u32 *, const u32 *) {},
    [](u32 code, u32 first) {
        s_phoneStatus.push_back({code, first});
    },
    [](u32, u32, u32, const wchar *) {},
};

i32 UrlListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_URL_OPEN) {
        s_opened.push_back(((const UiMsgUrl *)data)->url);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// An item the lists do not offer goes straight to option 1 (the option panels stay hidden); the terms
// reply's country picks the provider pages: "DE" the third group whatever the option, "GB" the option's.
TEST_F(StorePagesTest, ThePhonePageAsksForOption1AndTheTermsCountryPicksTheProviderPages) {
    StoreSetRequests(&s_phoneRecording);
    unsetenv("TN_HOST_PHONEPAY");
    const u32 listener = FrameCreate(0, 0, 0x7002, UrlListenerProc, nullptr, nullptr);
    FrameRegisterMessage(listener, UI_MSG_URL_OPEN);
    struct Case {
        const wchar *country;
        const char *privacy;
    };
    // Item 19 is tariff 1: group 2 reads 17, group 1 (option 1) reads 9.
    for (const Case &c : {Case{u"DE", "https://phonepay.kestrova.com/privacy/17"},
                          Case{u"GB", "https://phonepay.kestrova.com/privacy/9"}}) {
        SCOPED_TRACE(std::string(c.privacy));
        s_phoneStatus.clear();
        s_opened.clear();
        StoreShopCartSelectPhoneItem(&m_cart, 19);
        const u32 page = Create(StorePhoneProc);
        ASSERT_FALSE(StoreShopCartIsItemOffered(&m_cart, 19));
        EXPECT_EQ(s_phoneStatus,
                  (std::vector<std::pair<u32, u32>>{{StoreShopCartGetPhoneProductCode(&m_cart), 0}}));
        StorePhoneView view{};
        FrameSendMessage(page, STORE_PHONE_MSG_GET_VIEW, nullptr, &view);
        EXPECT_EQ(view.selected, 1u);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 0)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 1)));
        EXPECT_FALSE(FrameIsEnabled(page)); // waiting for the terms
        GcStoreQuoteResult reply{};
        reply.value = 2;
        StrCopy(reply.currency, c.country, 4);
        StrCopy(reply.text, u"first terms", GC_NAME_CHARS);
        StrCopy(reply.name, u"second", 16);
        FrameAppEventData event{GC_EVENT_STORE_QUOTE, 0, (u32)sizeof(reply), &reply};
        FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
        EXPECT_TRUE(FrameIsEnabled(page));
        const u32 input = FrameGetChild(page, 3);
        ASSERT_TRUE(FrameIsShown(input));
        // Option 1: no terms link and no "GB" picture.
        EXPECT_FALSE(FrameIsShown(FrameGetChild(input, 10)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(input, 4)));
        FrameNotifyParent(FrameGetChild(input, 13), 7, 0, 0);
        EXPECT_EQ(s_opened, (std::vector<std::string>{c.privacy}));
        FrameDestroy(page);
    }
    FrameDestroy(listener);
    StoreSetRequests(nullptr);
}

} // namespace

} // namespace stpages_test

// The shop cart: lines and their messages, limits, the re-check after a removal, the promotion discount
// and the price a line shows, clearing and the locale pass.
#include "tests/game/ui/game/store/sttestutil.h"

#include <gtest/gtest.h>

namespace stcart_test {

using namespace sttest;

namespace {

// The cart is set up afresh before each test, and the tests look at it from two sides: the state
// left in m_cart and the messages its functions broadcast, which StoreTest collects in HeardLog().
class StoreCartTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        StoreShopCartInit(&m_cart);
    }
    // Ids come out in line order, so comparing with a list checks the positions as well as the
    // contents.
    std::vector<u32> Items() const {
        std::vector<u32> items;
        for (u32 k = 0; k < m_cart.lines.Count(); ++k) items.push_back(m_cart.lines[k].row->id);
        return items;
    }
    // One call adds one unit, so a repeated id raises a quantity: {19, 19, 61} gives two units of
    // 19 and one of 61.
    void Add(std::initializer_list<u32> items) {
        for (u32 item : items) StoreShopCartAdd(&m_cart, item);
    }
    StoreShopCart m_cart;
};

TEST_F(StoreCartTest, AddingAnItemAgainRaisesItsLineAndRemovalMovesTheLastLine) {
    Add({49, 50, 51});
    EXPECT_EQ(Msgs(), (std::vector<u32>{STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_ADDED}));
    HeardLog().clear();
    // A second unit of 49 opens no new line: the only message is a quantity change carrying the
    // item and its new total, 2, not the amount added.
    Add({49});
    ASSERT_EQ(HeardLog().size(), 1u);
    EXPECT_EQ(HeardLog()[0].msg, STORE_MSG_CART_QUANTITY_CHANGED);
    EXPECT_EQ(HeardLog()[0].a, 49u);
    EXPECT_EQ(HeardLog()[0].b, 2u);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 49), 2u);
    StoreShopCartRemove(&m_cart, 50);
    EXPECT_EQ(Items(), (std::vector<u32>{49, 51}));
    EXPECT_EQ(StoreShopCartFindLine(&m_cart, 50), -1);
    // Removing and setting a quantity both need an existing line. A missing one gives the index
    // -1, which stops at the assertion instead of being ignored, so callers must know that the
    // line is there.
    TestExpectAssertion([&] { StoreShopCartRemove(&m_cart, 50); }, "index != (unsigned)-1");
    TestExpectAssertion([&] { StoreShopCartSetQuantity(&m_cart, 50, 1); }, "index != (unsigned)-1");
}

TEST_F(StoreCartTest, LimitsQuantitiesAndCheckout) {
    EXPECT_FALSE(StoreShopCartCanCheckOut(&m_cart));
    struct Case {
        u32 item;
        bool countCart;
        u32 more;
    };
    Add({19, 19, 61});
    // With countCart the units already in the item's own line are taken off its maximum: 19 has 26
    // - 2 = 24 left and 61 has 4 - 1 = 3. Item 58 has no line and keeps its full 250, so other
    // lines' units do not lower the result. Item 20 gets 0 although its row's maximum is 1, so the
    // maximum alone does not decide.
    for (const Case &c : {Case{19, false, 26}, Case{19, true, 24}, Case{61, true, 3}, Case{58, true, 250},
                          Case{20, false, 0}, Case{85, true, 0}, Case{0, true, 1}})
        EXPECT_EQ(StoreShopCartGetMaxMore(&m_cart, c.item, c.countCart), c.more) << c.item;
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 19), STORE_ADD_OK);
    // Item 30 has no line here and is still refused as at its maximum, so this answer does not
    // imply that the cart holds the item.
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 30), STORE_ADD_AT_MAXIMUM);
    EXPECT_TRUE(StoreShopCartCanCheckOut(&m_cart));
    // A typed quantity is clamped to the row's maximum; 0 keeps the line and blocks checkout.
    StoreShopCartSetQuantity(&m_cart, 19, 1000);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 19), 26u);
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 19), STORE_ADD_AT_MAXIMUM);
    // Setting 0 is not a removal. The line stays in its place, and it alone turns the checkout
    // answer to false while 19 still has 26 units.
    StoreShopCartSetQuantity(&m_cart, 61, 0);
    EXPECT_EQ(Items(), (std::vector<u32>{19, 61}));
    EXPECT_FALSE(StoreShopCartCanCheckOut(&m_cart));
    // The zero is announced as a quantity change and not as a removal, so a listener must not wait
    // for a removal message to show it.
    EXPECT_EQ(HeardLog().back().msg, STORE_MSG_CART_QUANTITY_CHANGED);
    EXPECT_EQ(HeardLog().back().b, 0u);
}

TEST_F(StoreCartTest, AFullCartRefusesEveryItemAndARemovalRechecksTheRest) {
    Add({0, 19, 58});
    // Each line stays within its own maximum, but together they hold 1 + 26 + 250 = 277 units, and
    // that total is what makes the cart full.
    StoreShopCartSetQuantity(&m_cart, 19, 26);
    StoreShopCartSetQuantity(&m_cart, 58, 250);
    // Neither 61 nor 1 has a line, so the refusal comes from the total and is reported as a full
    // cart, not as an item at its maximum.
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 61), STORE_ADD_CART_FULL);
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 1), STORE_ADD_CART_FULL);
    HeardLog().clear();
    // Taking out item 0 leaves 276 units, still too many, so this one call drops a second line
    // too. Line indices kept from before a removal cannot be relied on after it.
    StoreShopCartRemove(&m_cart, 0);
    // 58 comes before 19 in the re-check order: once it is gone the cart holds 26 units and 19 stays.
    EXPECT_EQ(Items(), (std::vector<u32>{19}));
    // Only removal messages are gathered. Their order matters: first the item the caller named,
    // then the one dropped by the re-check.
    std::vector<u32> removed;
    for (const Heard &h : HeardLog())
        if (h.msg == STORE_MSG_CART_ITEM_REMOVED) removed.push_back(h.a);
    EXPECT_EQ(removed, (std::vector<u32>{0, 58}));
    EXPECT_EQ(StoreShopCartCanAdd(&m_cart, 61), STORE_ADD_OK);
}

TEST_F(StoreCartTest, ThePromotionDiscountRule) {
    struct Case {
        const char *name;
        u32 flags, discount;
        std::vector<u32> lines;
        u32 item;
        bool discounted;
    };
    const Case cases[] = {
        {"0x4, discount 2: the discounted upgrade", 0x4, 2, {7, 8}, 7, true},
        {"0x4, discount 2: another upgrade", 0x4, 2, {7, 8}, 8, false},
        {"0x4, other discount: not the discounted upgrade itself", 0x4, 1, {7, 8}, 7, false},
        {"0x4, other discount: the first other upgrade in order", 0x4, 1, {7, 9, 8}, 8, true},
        {"0x4, other discount: a later upgrade", 0x4, 1, {7, 9, 8}, 9, false},
        {"0x4 outside the cart", 0x4, 1, {}, 12, true},
        {"0x10: every upgrade", 0x10, 0, {7, 8, 31}, 31, true},
        {"no flag", 0, 2, {7}, 7, false},
        {"item 17 with 0x10", 0x10, 0, {17}, 17, true},
        {"item 61 with 0x2000", 0x2000, 0, {61}, 61, true},
        {"item 61 with 0x800", 0x800, 0, {61}, 61, false},
        {"item 87 with 0x800", 0x800, 0, {87}, 87, true},
        {"item 98 with 0x1000", 0x1000, 0, {98}, 98, true},
        {"item 0 never", 0xFFFFFFFF, 2, {0}, 0, false},
    };
    for (const Case &c : cases) {
        // The same cart serves every case, so it is emptied first; lines left from the previous
        // case would change which upgrade counts as the first.
        StoreShopCartInit(&m_cart);
        m_cart.promoFlags = c.flags;
        for (u32 item : c.lines) StoreShopCartAdd(&m_cart, item);
        m_cart.discount = c.discount;
        // The last argument says whether to judge the item as a cart line. A case without lines
        // passes false, which is how item 12 gets its discount with nothing in the cart.
        EXPECT_EQ(StoreShopCartIsDiscounted(&m_cart, c.item, !c.lines.empty()), c.discounted) << c.name;
    }
}

TEST_F(StoreCartTest, ALineShowsOneUnitAndItsDiscount) {
    // Currency 1 makes index 1 the price that counts, and discount 2 favours the discounted
    // upgrade. Product code 2 prices items 7 and 8 alike, 3 prices item 19 and 37 prices item 61.
    StorePriceListReply reply =
        PriceList(1, 2, {{2, {0, 9.99f, 8.99f, 5.99f}}, {3, {0, 4.99f, 0, 0}}, {37, {0, 5.0f, 0, 0}}});
    StoreShopCartApplyPriceList(&m_cart, &reply);
    // 0x4 is there for the upgrades and 0x2000 for item 61, so both kinds of discounted line
    // appear in one cart.
    m_cart.promoFlags = 0x4 | 0x2000;
    Add({7, 8, 19, 19, 19, 61});
    // The discounted upgrade: half the price, the full price struck.
    StorePriceRecord price = StoreShopCartGetLinePrice(&m_cart, 7);
    EXPECT_EQ(price.currency, 1u);
    EXPECT_FLOAT_EQ(price.prices[1], 9.99f * 0.5f);
    EXPECT_FLOAT_EQ(price.regular, 9.99f);
    // Another upgrade: the full price alone.
    price = StoreShopCartGetLinePrice(&m_cart, 8);
    // Item 8 shares its product code and list price with 7, so the difference between them comes
    // only from the discount rule.
    EXPECT_FLOAT_EQ(price.prices[1], 9.99f);
    EXPECT_EQ(price.regular, 0.0f);
    // Three units of a sale item still show one unit's price, with its struck regular price.
    price = StoreShopCartGetLinePrice(&m_cart, 19);
    // The price is not multiplied by the quantity of 3. The 9.99 is looked up from 4.99, which is
    // a listed sale price in currency 1.
    EXPECT_FLOAT_EQ(price.prices[1], 4.99f);
    EXPECT_FLOAT_EQ(price.regular, 9.99f);
    // A discounted item whose price is no listed sale price has nothing struck.
    price = StoreShopCartGetLinePrice(&m_cart, 61);
    // The 0x2000 discount does not halve the price as the upgrade's does: the listed 5.00 is shown
    // as it is.
    EXPECT_FLOAT_EQ(price.prices[1], 5.0f);
    EXPECT_EQ(price.regular, 0.0f);
}

TEST_F(StoreCartTest, ClearingAnnouncesEveryLineAndSetsDiscountTwoUnlessKept) {
    for (u32 keep : {0u, 1u}) {
        StoreShopCartInit(&m_cart);
        m_cart.promoFlags = 0x4;
        m_cart.discount = 1;
        m_cart.keepDiscount = keep;
        Add({7, 0});
        // Item 0 gets no upgrade discount, so 7 is the discounted upgrade whatever else is added.
        EXPECT_EQ(m_cart.discountedUpgrade, 7u);
        HeardLog().clear();
        StoreShopCartClear(&m_cart);
        std::vector<u32> removed;
        for (const Heard &h : HeardLog())
            if (h.msg == STORE_MSG_CART_ITEM_REMOVED) removed.push_back(h.a);
        // After one message for each line, in line order, comes a last one with (u32)-1 for the
        // item. Listeners must accept that value and not look it up as a row.
        EXPECT_EQ(removed, (std::vector<u32>{7, 0, (u32)-1}));
        EXPECT_EQ(m_cart.lines.Count(), 0u);
        EXPECT_EQ(m_cart.discountedUpgrade, STORE_NO_ITEM);
        // The discount started at 1, so a 2 here can only have been written by the clearing, and
        // keepDiscount prevents that.
        EXPECT_EQ(m_cart.discount, keep ? 1u : 2u);
    }
    // A completed purchase with a positive third amount keeps the discount from then on.
    StoreShopCartInit(&m_cart);
    // The other four amounts are positive and the third is 0, which shows that they do not switch
    // the keep mode on.
    StorePurchaseReply reply{0, 0, 1, 5, {1, 2, 0, 4, 5}};
    StoreShopCartSetKeepMode(&m_cart, &reply);
    EXPECT_EQ(m_cart.keepDiscount, 0u);
    reply.amounts[2] = 0.5f;
    StoreShopCartSetKeepMode(&m_cart, &reply);
    EXPECT_EQ(m_cart.keepDiscount, 1u);
}

TEST_F(StoreCartTest, TheDiscountedUpgradeFollowsAdditionsAndRemovals) {
    // 9 is added first, yet 7 takes over as soon as it has a line, because the choice goes by item
    // order.
    Add({9, 7});
    EXPECT_EQ(m_cart.discountedUpgrade, 7u); // the first upgrade in order with a line
    // The choice is made again after a removal and falls back to the upgrade that still has a
    // line; with none left it becomes STORE_NO_ITEM.
    StoreShopCartRemove(&m_cart, 7);
    EXPECT_EQ(m_cart.discountedUpgrade, 9u);
    StoreShopCartRemove(&m_cart, 9);
    EXPECT_EQ(m_cart.discountedUpgrade, STORE_NO_ITEM);
}

TEST_F(StoreCartTest, TheLocalePassReplacesLinesByTheirLocaleVariants) {
    // Home territory 2 with French text: locale 3.
    GcAccount().homeTerritory = 2;
    TextSetLanguage(2);
    m_cart.promoFlags = 0x4;
    // Items 7 to 12 are one upgrade in locales 1 to 6, so locale 3 turns 7 into 9. Item 19 belongs
    // to every locale and stays.
    Add({7, 19});
    HeardLog().clear();
    StoreShopCartApplyLocale(&m_cart);
    EXPECT_EQ(Items(), (std::vector<u32>{9, 19}));
    EXPECT_EQ(m_cart.discountedUpgrade, 9u);
    // There is one message for each line and a closing one for the whole pass. The unchanged line
    // is reported too, as 19 replaced by 19, so listeners must cope with equal ids.
    ASSERT_EQ(HeardLog().size(), 3u);
    EXPECT_EQ(HeardLog()[0].msg, STORE_MSG_ITEM_REPLACED);
    EXPECT_EQ(HeardLog()[0].a, 7u);
    EXPECT_EQ(HeardLog()[0].b, 9u);
    EXPECT_EQ(HeardLog()[1].a, 19u);
    EXPECT_EQ(HeardLog()[1].b, 19u);
    EXPECT_EQ(HeardLog()[2].msg, STORE_MSG_LOCALE_APPLIED);
    // The first line already in the locale: nothing happens, even though a later line is not.
    StoreShopCartInit(&m_cart);
    // 9 is the locale 3 variant and 8 the locale 2 one. Only the first line is looked at to decide
    // whether the pass runs, so 8 is left alone and not even the closing message is sent.
    Add({9, 8});
    HeardLog().clear();
    StoreShopCartApplyLocale(&m_cart);
    EXPECT_EQ(Items(), (std::vector<u32>{9, 8}));
    EXPECT_TRUE(HeardLog().empty());
    // The text language is not part of the cart, so a fresh cart would not reset it for later
    // tests.
    TextSetLanguage(0);
}

} // namespace

} // namespace stcart_test

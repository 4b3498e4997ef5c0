// The store's catalogue: its rows, product codes, the price tables a price list fills, the price texts,
// struck regular prices and the file cache.
#include "tests/game/ui/game/store/sttestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace stcatalog_test {

using namespace sttest;

namespace {

TEST(StoreCatalogue, RowsCarryTheirLocalesMaximaKindsAndKnownTexts) {
    struct Case {
        u32 item, category, max, kind, locale;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},   {5, 0, 1, 1, 6},   {6, 0, 1, 1, 0},   {12, 0, 1, 1, 6},  {18, 0, 1, 1, 0},
        {19, 1, 26, 0, 0}, {20, 1, 1, 2, 0},  {27, 1, 1, 3, 0},  {30, 1, 1, 1, 0},  {33, 0, 1, 1, 3},
        {42, 1, 1, 0, 6},  {43, 0, 1, 1, 1},  {53, 1, 1, 3, 0},  {56, 1, 1, 1, 0},  {58, 1, 250, 0, 0},
        {60, 1, 250, 0, 0}, {61, 1, 4, 0, 0}, {62, 1, 1, 0, 0},  {67, 0, 1, 1, 0},  {87, 1, 8, 0, 0},
        {89, 1, 8, 0, 0},  {99, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(StoreItemGetCategory(c.item), c.category);
        EXPECT_EQ(StoreItemGetMaxQuantity(c.item), c.max);
        EXPECT_EQ(ConstStoreGet(c.item)->displayKind, c.kind);
        // For these rows value holds the locale: 0 for a row meant for every locale, 1 to 6 within
        // a run of variants. In the run from 31, for example, item 33 is the third and has 3.
        EXPECT_EQ(ConstStoreGet(c.item)->value, c.locale);
    }
    struct Known {
        u32 item, name, title, description, file1, file2, picture;
    };
    // The three rows differ in how their texts are shared: 19 and 27 use one text as both name and
    // title, while item 0 has two. A file id of 0 means the row has no file in that place.
    for (const Known &k : {Known{0, 32949, 34442, 34443, 200964, 0, 200969}, Known{19, 34370, 34370, 34371, 200967, 0, 0},
                           Known{27, 51663, 51663, 54219, 257895, 0, 257903}}) {
        const ConstStoreItem &row = *ConstStoreGet(k.item);
        EXPECT_EQ(row.nameText, k.name);
        EXPECT_EQ(row.secondText, k.title);
        EXPECT_EQ(row.thirdText, k.description);
        EXPECT_EQ(row.files[0], k.file1);
        EXPECT_EQ(row.files[1], k.file2);
        // The third file is the same for all three rows, so it is checked as a constant. Sharing
        // like this is why the prefetch count further down has to be taken over distinct files.
        EXPECT_EQ(row.files[2], 350602u);
        EXPECT_EQ(row.files[3], k.picture);
    }
}

TEST(StoreCatalogue, ProductCodesJoinLocaleVariants) {
    // The codes do not follow the item order: 71 has 50 while 72 has 49. Ids past the last row are
    // accepted as well, and 100 and 5000 both give 31 instead of failing.
    const std::pair<u32, u32> cases[] = {{0, 1},   {5, 1},   {6, 15},  {7, 2},   {12, 2},  {13, 16}, {14, 13},
                                         {18, 32}, {19, 3},  {28, 12}, {29, 14}, {30, 22}, {31, 18}, {36, 18},
                                         {42, 19}, {48, 20}, {49, 24}, {55, 30}, {56, 33}, {60, 36}, {63, 40},
                                         {64, 42}, {70, 48}, {71, 50}, {72, 49}, {79, 57}, {84, 58}, {86, 63},
                                         {87, 65}, {95, 73}, {96, 75}, {97, 74}, {99, 77}, {100, 31}, {5000, 31}};
    for (const auto &[item, code] : cases) EXPECT_EQ(StoreItemGetProductCode(item), code) << item;
    // Every locale run shares one code; no two other items do.
    for (u32 first : {0u, 7u, 31u, 37u, 43u})
        for (u32 k = 1; k < 6; ++k) EXPECT_EQ(StoreItemGetProductCode(first + k), StoreItemGetProductCode(first));
}

// Adds nothing to StoreTest; it gives the tests that fill the price tables or use the file cache
// its setup under their own name.
class StorePriceTest : public StoreTest {};

TEST_F(StorePriceTest, APriceListFillsEveryLocaleVariantAndLeavesTheRestAtZero) {
    StoreShopCart cart;
    StoreShopCartInit(&cart);
    // The first array holds the regular prices, indexed by currency. The other two are the phone
    // prices, with different numbers so that a mix-up of the tables shows.
    Product upgrade{2, {0, 9.99f, 8.99f, 5.99f}, {0, 1, 2, 3}, {0, 4, 5, 6}};
    // No item is expected to carry code 200. Such a product must be passed over without spoiling
    // the prices of the one before it.
    Product unknown{200, {1, 1, 1, 1}};
    StorePriceListReply reply = PriceList(2, 1, {upgrade, unknown});
    StoreShopCartApplyPriceList(&cart, &reply);
    EXPECT_EQ(cart.currency, 2u);
    EXPECT_EQ(cart.discount, 1u);
    float prices[4];
    // A single product with code 2 has to reach six rows, since 7 to 12 are its locale variants.
    for (u32 item = 7; item <= 12; ++item) {
        StorePriceGet(item, prices);
        EXPECT_FLOAT_EQ(prices[2], 8.99f) << item;
    }
    // The halving applies to the regular price: 9.99 reads as 4.995, not rounded to whole cents.
    StorePriceGetHalf(9, prices);
    EXPECT_FLOAT_EQ(prices[1], 9.99f * 0.5f);
    StorePriceGet(0, prices);
    EXPECT_EQ(prices[1], 0.0f);
    // The phone prices are read for the item chosen here. 10 is a variant of the same upgrade, so
    // it has the product's phone prices too.
    cart.phoneItem = 10;
    // The numbering runs against the order of the product's arrays: the first getter reads the
    // last array, giving 6, and the second reads the middle one, giving 3.
    StoreShopCartGetPhonePrices1(&cart, prices);
    EXPECT_EQ(prices[3], 6.0f);
    StoreShopCartGetPhonePrices2(&cart, prices);
    EXPECT_EQ(prices[3], 3.0f);

    // An empty list zeroes the regular prices but still sets currency and discount.
    StorePriceListReply empty = PriceList(3, 2, {});
    StoreShopCartApplyPriceList(&cart, &empty);
    // Item 9 had 8.99 at this index from the first list. A list replaces the earlier prices and is
    // not merged with them, so a product that is left out loses its price.
    StorePriceGet(9, prices);
    EXPECT_EQ(prices[2], 0.0f);
    EXPECT_EQ(cart.currency, 3u);
    EXPECT_EQ(cart.discount, 2u);
}

TEST_F(StorePriceTest, PricesThatAreNotFiniteReadZero) {
    StoreShopCart cart;
    StoreShopCartInit(&cart);
    // A NaN is unequal to everything, itself included, so the exact comparisons with 0 below would
    // fail if one got through.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each amount is checked by itself: the three bad ones become 0 while the 2.5 beside them is
    // kept.
    StorePriceListReply reply = PriceList(1, 0, {{3, {nan, inf, -inf, 2.5f}, {nan, 0, 0, 0}}});
    StoreShopCartApplyPriceList(&cart, &reply);
    float prices[4];
    StorePriceGet(19, prices);
    EXPECT_EQ(prices[0], 0.0f);
    EXPECT_EQ(prices[1], 0.0f);
    EXPECT_EQ(prices[2], 0.0f);
    EXPECT_EQ(prices[3], 2.5f);
    // The phone prices are a separate table and need the same filtering, so a NaN is sent through
    // that one as well.
    cart.phoneItem = 19;
    StoreShopCartGetPhonePrices2(&cart, prices);
    EXPECT_EQ(prices[0], 0.0f);
}

TEST(StoreCatalogue, RepliesOutsideTheirLimitsAreNotSound) {
    struct Case {
        const char *name;
        u32 currency, discount, count, bytes;
        bool sound;
    };
    // The first case sits exactly on the upper limits, 3, 3 and 78, and passes; each of the others
    // breaks just one rule. The size must cover the whole structure even when only one product is
    // counted.
    const Case cases[] = {
        {"limits", 3, 3, 78, sizeof(StorePriceListReply), true},
        {"currency 4", 4, 0, 1, sizeof(StorePriceListReply), false},
        {"discount 4", 0, 4, 1, sizeof(StorePriceListReply), false},
        {"79 products", 0, 0, 79, sizeof(StorePriceListReply), false},
        {"short", 0, 0, 1, sizeof(StorePriceListReply) - 1, false},
    };
    for (const Case &c : cases) {
        StorePriceListReply reply = PriceList(c.currency, c.discount, {});
        // The count is set by hand after building an empty list, so 79 can be claimed without
        // writing 79 products into the reply.
        reply.count = c.count;
        EXPECT_EQ(StorePriceListIsSound(&reply, c.bytes), c.sound) << c.name;
    }
    StorePurchaseReply purchase{0, 0, 3, 7, {}};
    EXPECT_TRUE(StorePurchaseReplyIsSound(&purchase, sizeof(purchase)));
    EXPECT_FALSE(StorePurchaseReplyIsSound(&purchase, sizeof(purchase) - 4));
    purchase.currency = 4;
    EXPECT_FALSE(StorePurchaseReplyIsSound(&purchase, sizeof(purchase)));
    // A missing reply is answered with false, so the check can be called before anything else has
    // looked at the pointer.
    EXPECT_FALSE(StorePriceListIsSound(nullptr, 0));
}

TEST_F(StorePriceTest, AmountsAndPricesFormatInTheCurrency) {
    struct Case {
        const char *name;
        StorePriceRecord price;
        std::u16string text;
    };
    // Each record holds four prices, the currency and the regular price. A currency picks one
    // price, and a regular price above 0 adds the struck form. With currency 0 the euro and pound
    // prices are both written, with an empty line between them, and the regular price is ignored.
    const Case cases[] = {
        {"euro", {{0, 0, 4.5f, 0}, 2, 0}, u"4,50 \u20AC"},
        {"dollar", {{0, 4.5f, 0, 0}, 1, 0}, u"$4.50"},
        {"pound", {{0, 0, 0, 12.345f}, 3, 0}, u"\u00A312.35"},
        {"struck", {{0, 4.99f, 0, 0}, 1, 9.99f}, u"was <s>$9.99</s>, now $4.99"},
        {"none chosen", {{0, 0, 4.5f, 3.25f}, 0, 0}, u"4,50 \u20AC\n\n\u00A33.25"},
        {"none chosen never struck", {{0, 0, 4.49f, 2.99f}, 0, 8.99f}, u"4,49 \u20AC\n\n\u00A32.99"},
    };
    for (const Case &c : cases) EXPECT_EQ(Decode(StoreFormatPrice(c.price)), c.text) << c.name;
    // Thousands are not grouped: 1234.5 has only the decimal comma.
    EXPECT_EQ(Decode(StoreFormatAmount(2, 1234.5f)), u"1234,50 \u20AC");
}

TEST(StoreCatalogue, OnlyTheListedSalePricesHaveAStruckRegularPrice) {
    struct Case {
        u32 currency;
        float price, regular;
    };
    // The regular price is looked up, not calculated: doubling 4.99 would give 9.98, not 9.99. The
    // currency matters as well, since 4.99 is a sale price in dollars but not in euros or pounds.
    // Currency 0 reads like dollars here, and the out-of-range 4 finds nothing.
    const Case cases[] = {
        {1, 4.99f, 9.99f}, {1, 5.00f, 0},     {1, 7.49f, 9.99f}, {1, 4.95f, 9.95f}, {0, 4.99f, 9.99f},
        {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {2, 4.99f, 0},     {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f},
        {3, 4.99f, 0},     {4, 4.99f, 0},
    };
    StoreShopCart cart;
    StoreShopCartInit(&cart);
    for (const Case &c : cases) {
        cart.currency = c.currency;
        EXPECT_EQ(StoreShopCartGetRegularPrice(&cart, c.price), c.regular) << c.currency << " " << c.price;
    }
}

TEST_F(StorePriceTest, AFileIsAskedForOnceAndAnnouncedOnceWhenReady) {
    const u32 present = UiContentArtTable().front().fileId, missing = 0x7FFF0001;
    // The counter keeps running and clearing the cache does not reset it, so the checks below use
    // the difference from this value.
    const u32 before = StoreFileDownloadCount();
    EXPECT_FALSE(StoreFileRequest(0, false));
    EXPECT_FALSE(StoreFileRequest(missing, false));
    EXPECT_FALSE(StoreFileRequest(missing, false));
    // Three requests raise the count by one. File 0 is turned away without a download, and the
    // missing file is remembered after its first failure and not tried again.
    EXPECT_EQ(StoreFileDownloadCount(), before + 1);
    EXPECT_TRUE(StoreFileIsReady(present));
    EXPECT_TRUE(StoreFileIsReady(present));
    // Asking whether a file is ready also requests it: nothing else asked for this one, yet the
    // count rose, and by one only for the two calls.
    EXPECT_EQ(StoreFileDownloadCount(), before + 2);
    std::vector<Heard> ready;
    for (const Heard &h : HeardLog())
        if (h.msg == STORE_MSG_FILE_READY) ready.push_back(h);
    // Two positive answers produce a single message, so a listener that starts after it must ask
    // for the state itself.
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].a, present);
    // Cleared, the file is asked for again.
    StoreFileCacheClear();
    EXPECT_TRUE(StoreFileRequest(present, true));
    EXPECT_EQ(StoreFileDownloadCount(), before + 3);
}

TEST_F(StorePriceTest, PrefetchTakesTheRowsOfTheLocaleAndOfEveryLocale) {
    // Category 0 in locale 1: the rows of locale 1 and 0 only, each of their files once.
    const u32 before = StoreFileDownloadCount();
    StoreFilePrefetchCategory(ConstStoreGetCategory(0));
    // A set, because rows can share files, and a shared file is downloaded once however many rows
    // name it.
    std::set<u32> files;
    const ConstStoreCategory *category = ConstStoreGetCategory(0);
    // The category is a half-open range of row pointers: end is one past the last row and must not
    // be read.
    for (const ConstStoreItem *const *row = category->first; row != category->end; ++row) {
        if ((*row)->value > 1) continue;
        for (u32 f : (*row)->files)
            if (f) files.insert(f);
    }
    // The numbers agree only if none of these files was in the cache before the prefetch, since a
    // file already asked for is not counted again.
    EXPECT_EQ(StoreFileDownloadCount() - before, files.size());
    // A second pass over the same category must cost nothing, as every file it names has already
    // been asked for.
    StoreFilePrefetchCategory(ConstStoreGetCategory(0));
    EXPECT_EQ(StoreFileDownloadCount() - before, files.size());
}

} // namespace

} // namespace stcatalog_test

// The in-game store's rows, their categories and the store locale.
#include "game/const/conststore.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace conststore_test {

namespace {

TEST(ConstStore, RowsKeepTheirKnownCounts) {
    u32 category[2] = {}, zeroValue = 0, zeroFile2 = 0, zeroFile4 = 0;
    for (u32 i = 0; i < STORE_ITEMS; ++i) {
        const ConstStoreItem &row = *ConstStoreGet(i);
        ASSERT_EQ(row.id, i);
        // The low byte becomes an index into the two counters on the next line, so a value above 1
        // has to stop the test rather than be counted.
        ASSERT_LT(row.category & 0xFF, 2u);
        ++category[row.category & 0xFF];
        zeroValue += row.value == 0;
        EXPECT_LE(row.displayKind, 3u);
        EXPECT_NE(row.files[0], 0u);
        zeroFile2 += row.files[1] == 0;
        EXPECT_EQ(row.files[2], 350602u);
        zeroFile4 += row.files[3] == 0;
    }
    // Two categories split the table's 100 rows into 36 and 64. Adding a store row or moving it to
    // the other category changes these totals.
    EXPECT_EQ(category[0], 36u);
    EXPECT_EQ(category[1], 64u);
    EXPECT_EQ(zeroValue, 70u);
    EXPECT_EQ(zeroFile2, 68u);
    EXPECT_EQ(zeroFile4, 56u);
    TestExpectAssertion([] { ConstStoreGet(STORE_ITEMS); }, "index < arrsize(s_store)");
}

TEST(ConstStore, CategoriesAreRunsOfTheSortedRows) {
    // Rows of a chosen category order: the bits above the low byte play no part.
    ConstStoreItem rows[6] = {};
    // The low bytes are 2, 1, 2, 1, 5, 2. Sorted they become 1, 1, 2, 2, 2, 5, which makes runs of
    // 2, 3 and 1 rows, the sizes expected below. Without the sort, value 2 would fall into three
    // separate runs.
    const u32 keys[6] = {0x302, 0x001, 0x002, 0x101, 0x005, 0x202};
    for (u32 i = 0; i < 6; ++i) {
        rows[i].id = i;
        rows[i].category = keys[i];
    }
    ConstStoreSorted sorted = ConstStoreSortRows(rows, 6);
    ConstStoreCategories categories = ConstStoreBuildCategories(sorted);
    ASSERT_EQ(categories.count, 3u);
    const u32 sizes[3] = {2, 3, 1};
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(categories.entries[c].end - categories.entries[c].first, sizes[c]);
    for (u32 c = 0; c < 3; ++c) {
        u32 byte = (*categories.entries[c].first)->category & 0xFF;
        for (auto *row = categories.entries[c].first; row != categories.entries[c].end; ++row)
            EXPECT_EQ((*row)->category & 0xFF, byte);
    }
    // The entry after the last category is a null pair.
    EXPECT_EQ(categories.entries[3].first, nullptr);
    EXPECT_EQ(categories.entries[3].end, nullptr);
    // No rows, no category.
    ConstStoreSorted none = ConstStoreSortRows(rows, 0);
    EXPECT_EQ(ConstStoreBuildCategories(none).count, 0u);

    // The count is itself the first index out of range.
    TestExpectAssertion([] { ConstStoreGetCategory(ConstStoreGetCategoryCount()); },
                        "category < s_categories");
}

TEST(ConstStore, LocaleByRegionAndLanguage) {
    // In these regions the language has no effect. In region 2, languages 2 to 5 have locales 3,
    // 5, 4 and 6, and the others get 2.
    for (u32 region : {0u, 1u, 3u, 7u})
        for (u32 language = 0; language < 8; ++language) EXPECT_EQ(ConstStoreGetLocale(region, language), 1u);
    const u32 region2[8] = {2, 2, 3, 5, 4, 6, 2, 2};
    for (u32 language = 0; language < 8; ++language)
        EXPECT_EQ(ConstStoreGetLocale(2, language), region2[language]);
}

} // namespace

} // namespace conststore_test

// The credits by category.
#include "game/const/constcredits.h"

#include "game/const/constdefs.h"

#include <gtest/gtest.h>

#include <vector>

namespace constcredits_test {

namespace {

TEST(ConstCredits, CategoriesEnumerateEveryRowOnceInOrder) {
    std::vector<const ConstCredit *> rows;
    u32 empty = 0;
    for (u32 category = 0; category < 40; ++category) {
        u32 cursor = 0;
        const ConstCredit *row = ConstCreditsEnumCategory(category, &cursor);
        // Counts categories without rows, so that the last check can show the loop met at least
        // one.
        if (!row) ++empty;
        for (; row; row = ConstCreditsEnumCategory(category, &cursor)) {
            EXPECT_EQ(row->category, category);
            EXPECT_NE(row->texts[0], CONST_TEXT_NONE);
            rows.push_back(row);
        }
        // Past its last row a category answers none again.
        EXPECT_EQ(ConstCreditsEnumCategory(category, &cursor), nullptr);
    }
    // The size must match before the loop below indexes up to CREDITS.
    ASSERT_EQ(rows.size(), CREDITS);
    // Neighbouring pointers mean the rows come out in table order with no gap. Together with the
    // matching size, this shows that no row is skipped or repeated.
    for (u32 i = 1; i < CREDITS; ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1);
    EXPECT_GT(empty, 0u);
}

} // namespace

} // namespace constcredits_test

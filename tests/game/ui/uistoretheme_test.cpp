// The store's colour-theme table: every row as filled at start-up, and the rows that share parts.
#include "game/ui/uistoretheme.h"

#include <gtest/gtest.h>

namespace uistoretheme_test {

// The colour parts are compared exactly, which is sound for floats because small whole numbers are
// represented without rounding. The row number is printed on failure.
TEST(StoreThemeColour, Rows) {
    struct Row {
        u32 theme;
        float r, g, b;
    } rows[STORE_THEME_COLOURS] = {
        {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},  {0, 0, 51, 153}, {0, 37, 75, 43},
        {0, 0, 51, 153}, {2, 60, 25, 39}, {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
    };
    for (u32 i = 0; i < STORE_THEME_COLOURS; ++i) {
        EXPECT_EQ(StoreThemeColour[i].theme, rows[i].theme) << i;
        // The theme must stay below the number of themes, a bound that holds whatever the expected
        // table above says.
        EXPECT_LT(StoreThemeColour[i].theme, STORE_THEMES) << i;
        EXPECT_EQ(StoreThemeColour[i].components[0], rows[i].r) << i;
        EXPECT_EQ(StoreThemeColour[i].components[1], rows[i].g) << i;
        EXPECT_EQ(StoreThemeColour[i].components[2], rows[i].b) << i;
    }
}

TEST(StoreThemeColour, SharedRows) {
    // Compares the three colour parts only. The theme is checked separately, since rows 1 and 9
    // share 95, 66, 22 under themes 4 and 1, and rows 5 and 10 share 37, 75, 43 under themes 0 and
    // 4.
    auto same = [](u32 a, u32 b) {
        for (u32 i = 0; i < 3; ++i)
            if (StoreThemeColour[a].components[i] != StoreThemeColour[b].components[i]) return false;
        return true;
    };
    EXPECT_TRUE(same(0, 3) && StoreThemeColour[0].theme == StoreThemeColour[3].theme);
    EXPECT_TRUE(same(4, 6) && StoreThemeColour[4].theme == StoreThemeColour[6].theme);
    EXPECT_TRUE(same(1, 9));
    EXPECT_NE(StoreThemeColour[1].theme, StoreThemeColour[9].theme);
    EXPECT_TRUE(same(5, 10));
    EXPECT_NE(StoreThemeColour[5].theme, StoreThemeColour[10].theme);
}

} // namespace uistoretheme_test

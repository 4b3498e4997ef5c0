// The part table of the item-name composer.
#include "game/const/constitemname.h"

#include "game/const/constdefs.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace constitemname_test {

namespace {

TEST(ConstItemName, RowsOverTheDefaults) {
    struct Case {
        u32 row, kind, text;
    } cases[] = {{0, 2, 37284}, {1, 0, 100298}, {3, 9, 100298},  {14, 9, 100298}, {23, 9, 100298},
                 {8, 9, 37290}, {12, 1, 37294}, {33, 9, 100298}, {44, 7, 89031},  {45, 8, 89032}};
    for (const Case &c : cases) {
        EXPECT_EQ(ConstItemNameGetKind(c.row), c.kind) << c.row;
        EXPECT_EQ(ConstItemNameGetText(c.row), c.text) << c.row;
        EXPECT_EQ(ConstItemNameGetKindBit(c.row), c.kind == ITEM_NAME_KIND_NONE ? 0 : 1u << c.kind) << c.row;
    }
    EXPECT_EQ(ConstItemNameGetKind(ITEM_NAME_PARTS), ITEM_NAME_KIND_NONE);
    EXPECT_EQ(ConstItemNameGetKind(1000), ITEM_NAME_KIND_NONE);
    EXPECT_EQ(ConstItemNameGetKindBit(1000), 0u);
    TestExpectAssertion([] { ConstItemNameGetText(ITEM_NAME_PARTS); }, "row < ITEM_NAME_PARTS");
}

TEST(ConstItemName, FormatCharactersEachRowAllows) {
    // Row 2: flags 489 (bits 0, 3, 5, 6, 7, 8): '(' '&' '%'. Row 12: 849 (bits 0, 4, 6, 8, 9): '(' '\''.
    // Row 44: 2 (bit 1): the string end. Row 3 keeps the default flags 0.
    struct Case {
        u32 row;
        wchar ch;
        bool allowed;
    } cases[] = {
        {2, '(', true},
        {2, '&', true},
        {2, '%', true},
        {2, ')', false},
        {2, '\'', false},
        {2, 0, false},
        {12, '(', true},
        {12, '\'', true},
        {12, '&', false},
        {12, '%', false},
        {44, 0, true},
        {44, '(', false},
        {3, '(', false},
        {3, 0, false},
        {2, 'x', false},
        // The character equal to the row number is always allowed.
        {3, 3, true},
        {40, 40, true},
        {37, 37, true}, // 37 is also the code of "%"
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConstItemNameAllowsChar(c.row, c.ch), c.allowed) << c.row << " " << (u32)c.ch;
}

} // namespace

} // namespace constitemname_test

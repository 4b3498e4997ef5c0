// Fixed item data: PvP items and unlocks, texts, books, elements, formulas, starter items and costumes.
#include "game/const/constitem.h"

#include "game/const/constcostume.h"
#include "game/const/constitempvp.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace constitem_test {

namespace {

TEST(ConstItem, RowsAndTheirBounds) {
    // Each call uses the count itself as its index, the smallest value that has to be refused.
    struct Case {
        void (*call)();
        const char *assertion;
    } bounds[] = {
        {[] { ConstItemPvpGetItem(ITEM_PVP_ITEM_COUNT); }, "index < ITEM_PVP_ITEM_COUNT"},
        {[] { ConstItemPvpGetUnlock(ITEM_PVP_UNLOCK_COUNT); }, "unlockIndex < ITEM_PVP_UNLOCK_COUNT"},
        {[] { ConstItemGetAttributeText(ITEM_ATTRIBUTES); }, "attribute < ITEM_ATTRIBUTES"},
        {[] { ConstItemGetDescriptionText(ITEM_DESCRIPTIONS); }, "description < ITEM_DESCRIPTIONS"},
        {[] { ConstItemGetBook(ITEM_BOOKS); }, "book < ITEM_BOOKS"},
        {[] { ConstItemGetElement(ITEM_ELEMENTS); }, "element < ITEM_ELEMENTS"},
        {[] { ConstItemGetFormula(ITEM_FORMULAS); }, "formula < ITEM_FORMULAS"},
    };
    for (const Case &c : bounds) TestExpectAssertion(c.call, c.assertion);
    // The last valid entry must have a text, which shows that the count does not reach past the
    // filled rows.
    EXPECT_NE(ConstItemGetAttributeText(ITEM_ATTRIBUTES - 1), CONST_TEXT_NONE);
    EXPECT_NE(ConstItemGetDescriptionText(ITEM_DESCRIPTIONS - 1), CONST_TEXT_NONE);
}

TEST(ConstItem, PvpItemsAndUnlocks) {
    for (u32 i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const ConstItemPvpItem &item = *ConstItemPvpGetItem(i);
        EXPECT_LE(item.profession, CHAR_PROFESSION_ANY);
        // Both directions are checked: no modifiers means a null pointer, and a null pointer means
        // a count of 0.
        EXPECT_EQ(item.count == 0, item.modifiers == nullptr) << i;
    }
    std::set<u32> numbers;
    for (u32 i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        const ConstItemPvpUnlock &unlock = *ConstItemPvpGetUnlock(i);
        // insert() reports false in its second member when the number is already in the set, so a
        // repeated unlock number fails.
        EXPECT_TRUE(numbers.insert(unlock.unlock).second) << "unlock number " << unlock.unlock << " twice";
        EXPECT_TRUE(unlock.value4 == 3 || unlock.value4 == 5);
        // The modifier list ends with a pair of 0.
        ASSERT_NE(unlock.modifiers, nullptr);
        // The list is flat and read two values at a time. Only a pair with both values 0 ends it:
        // 5, 0 is still an entry. The walk has no other limit.
        const u32 *m = unlock.modifiers;
        while (m[0] || m[1]) m += 2;
    }
}

TEST(ConstItem, BooksElementsAndFormulas) {
    // Rows by view type, the few intro texts and covers, and pages that tile the page table in order.
    const std::vector<u32> types = {0, 3, 2, 1, 2, 4, 2, 0, 0, 0, 0, 0, 1, 3, 3, 3, 4,
                                    4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    u32 noIntro = 0, pages = 0;
    // Starting from the first book's own pages, each book must begin where the one before it
    // ended. Gaps, overlaps and a changed order all fail.
    const ConstItemPageDef *next = ConstItemGetBook(0)->pageStart;
    std::set<u32> defs;
    for (u32 b = 0; b < ITEM_BOOKS; ++b) {
        const ConstItemBook &book = *ConstItemGetBook(b);
        EXPECT_EQ(book.bookType, types[b]) << b;
        // Rows of type 4 hold ITEM_BOOKS in place of their own number, and further down they are
        // also the only ones with an empty page range.
        EXPECT_EQ(book.book, book.bookType == 4 ? ITEM_BOOKS : b);
        EXPECT_EQ(book.flags, b >= 20 && b <= 24 ? 3u : b == 0 || b == 6 || b == 7 ? 1u : 0u) << b;
        noIntro += book.introTextId == CONST_TEXT_NONE;
        EXPECT_EQ(book.introTextId == CONST_TEXT_NONE, book.coverFileId == 0) << b;
        ASSERT_EQ(book.pageStart, next) << b;
        // Stops the test if the range is reversed, before the two pointers are used for sizes and
        // for the page loop.
        ASSERT_LE(book.pageStart, book.pageTerm);
        EXPECT_LE(book.pageTerm - book.pageStart, 18);
        EXPECT_EQ(book.bookType == 4, book.pageStart == book.pageTerm) << b;
        for (const ConstItemPageDef *p = book.pageStart; p < book.pageTerm; ++p) {
            // Page numbers start again at 0 in each book, while item definitions must be unique
            // across all books.
            EXPECT_EQ(p->index, (u32)(p - book.pageStart));
            EXPECT_TRUE(defs.insert(p->itemDef).second) << "item definition " << p->itemDef << " twice";
        }
        pages += (u32)(book.pageTerm - book.pageStart);
        next = book.pageTerm;
    }
    EXPECT_EQ(noIntro, 28u);
    // The books' ranges join without gaps, so a total equal to the table's size means no page is
    // left over.
    EXPECT_EQ(pages, ITEM_PAGE_DEFS);
    EXPECT_EQ(ConstItemGetBook(22)->introTextId, 76972u);
    EXPECT_EQ(ConstItemGetBook(24)->coverFileId, 346497u);
    for (u32 e = 0; e < ITEM_ELEMENTS; ++e) EXPECT_LE(ConstItemGetElement(e)->value, 3u);
    // The elements the material storage shows (no flag 2) take its places 0, 1, ... once each; the others
    // have none (41).
    std::vector<u32> taken(ITEM_ELEMENTS, 0);
    u32 shown = 0;
    for (u32 e = 0; e < ITEM_ELEMENTS; ++e) {
        const ConstItemElement &row = *ConstItemGetElement(e);
        // A set flag 2 means the element is not shown, and ITEM_ELEMENTS as its position means it
        // has no place.
        if (row.value & 2) {
            EXPECT_EQ(row.position, ITEM_ELEMENTS) << e;
            continue;
        }
        ++shown;
        ASSERT_LT(row.position, ITEM_ELEMENTS) << e;
        // The increment returns the old count, so the first element to claim a place sees 0 and a
        // second one sees 1 and fails. The check above keeps the index inside the vector.
        EXPECT_EQ(taken[row.position]++, 0u) << "place " << row.position << " twice";
    }
    // The used places must form one block from 0. If 36 of 41 elements were shown, places 0 to 35
    // would be taken once and 36 to 40 not at all.
    for (u32 p = 0; p < ITEM_ELEMENTS; ++p) EXPECT_EQ(taken[p], p < shown ? 1u : 0u) << p;
    for (u32 f = 0; f < ITEM_FORMULAS; ++f) {
        const ConstItemFormula &formula = *ConstItemGetFormula(f);
        ASSERT_GT(formula.count, 0u);
        for (u32 k = 0; k < formula.count; ++k) EXPECT_LT(formula.materials[k].element, ITEM_ELEMENTS) << f;
    }
}

TEST(ConstItem, StarterItemsByChapterTypeAndProfession) {
    // The start value 99 shows whether the second item was written. The next call passes null for
    // it and must still return the same first item.
    u32 second = 99;
    u32 item = ConstItemGetStarterItem(5, 10, 5, &second);
    EXPECT_NE(second, 99u);
    EXPECT_EQ(ConstItemGetStarterItem(5, 10, 5, nullptr), item);
    // Every (chapter, type, profession) has its own entry.
    std::set<u32> items;
    u32 filled = 0;
    for (u32 chapter = 1; chapter <= 5; ++chapter)
        for (u32 type = 0; type < ITEM_STARTER_TYPES; ++type)
            for (u32 p = 0; p < CHAR_PROFESSIONS; ++p)
                if (u32 it = ConstItemGetStarterItem(chapter, p, type, nullptr)) {
                    // An item of 0 means the combination has no entry and is skipped. The set
                    // drops duplicates, so its size equals this count only if no two combinations
                    // share an item.
                    ++filled;
                    items.insert(it);
                }
    EXPECT_EQ(items.size(), filled);
    // Chapters count from 1, so both 0 and 6 are refused. Professions and types count from 0: 10
    // and 5 are the last valid ones, 11 and 6 the first refused.
    TestExpectAssertion([] { ConstItemGetStarterItem(0, 1, 0, nullptr); }, "chapter");
    TestExpectAssertion([] { ConstItemGetStarterItem(6, 1, 0, nullptr); },
                        "chapter <= MISSION_CHAPTER_COUNT");
    TestExpectAssertion([] { ConstItemGetStarterItem(1, 11, 0, nullptr); }, "profession < CHAR_PROFESSIONS");
    TestExpectAssertion([] { ConstItemGetStarterItem(1, 1, 6, nullptr); }, "type < ITEM_STARTER_TYPES");
}

TEST(ConstCostume, SetsAreFoundByTheirItem) {
    for (u32 set = 1; set <= COSTUME_BODY_COUNT; ++set) {
        for (u32 p = 0; p < CHAR_PROFESSIONS; ++p) {
            EXPECT_EQ(ConstCostumeGetBodyPart(set, 0, p), ConstCostumeGetBody(set)->items[p][0]);
            // Leads from the set to its first item and back. This can hold for each set only if no
            // two sets share a first item for the same profession.
            EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodyPart(set, 0, p), p), set);
            // Only the first slot names a set.
            if (ConstCostumeGetBodyPart(set, 1, p) != ConstCostumeGetBodyPart(set, 0, p)) {
                // Where both slots hold the same item the lookup rightly finds the set, so that
                // case is left out.
                EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodyPart(set, 1, p), p), 0u);
            }
        }
    }
    for (u32 set = 1; set <= COSTUME_HAT_COUNT; ++set)
        for (u32 p = 0; p < CHAR_PROFESSIONS; ++p)
            EXPECT_EQ(ConstCostumeFindHat(ConstCostumeGetHatItem(set, p), p), set);
    // An item of another profession's set is not this profession's.
    EXPECT_EQ(ConstCostumeFindBody(ConstCostumeGetBodyPart(3, 0, 2), 4), 0u);
    // An unknown item gives 0, which cannot be mistaken for a set because sets are numbered from
    // 1.
    EXPECT_EQ(ConstCostumeFindHat(12345678, 0), 0u);
    u32 usual = 0;
    for (u32 set = 1; set <= COSTUME_BODY_COUNT; ++set) usual += ConstCostumeGetBody(set)->entry == 44;
    EXPECT_GT(usual, COSTUME_BODY_COUNT / 2);
}

TEST(ConstCostume, SetsOutsideTheTablesAreFatalAssertions) {
    // Set 0 fails the same single comparison as a set that is too large, because unsigned 0 - 1
    // wraps round to 4294967295.
    TestExpectAssertion([] { ConstCostumeGetBody(0); }, "set - 1 < COSTUME_BODY_COUNT");
    TestExpectAssertion([] { ConstCostumeGetBody(COSTUME_BODY_COUNT + 1); }, "set - 1 < COSTUME_BODY_COUNT");
    TestExpectAssertion([] { ConstCostumeGetHat(0); }, "set - 1 < COSTUME_HAT_COUNT");
    TestExpectAssertion([] { ConstCostumeGetHatItem(COSTUME_HAT_COUNT + 1, 0); },
                        "set - 1 < COSTUME_HAT_COUNT");
    TestExpectAssertion([] { ConstCostumeGetBodyPart(1, COSTUME_BODY_SLOTS, 0); },
                        "slot < COSTUME_BODY_SLOTS");
}

} // namespace

} // namespace constitem_test

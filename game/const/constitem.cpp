/*
 * Gives read access to the generated item tables by index, with a bounds assert in each accessor.
 * Starter items are the one case that needs arithmetic, as chapter, type and profession are folded
 * into a single index.
 */
#include "game/const/constitem.h"

#include "base/core/assert.h"

#include "game/const/constgen/constitem.inc"

static_assert(arrsize(s_itemAttribute) == ITEM_ATTRIBUTES);
static_assert(arrsize(s_itemDescription) == ITEM_DESCRIPTIONS);
static_assert(arrsize(s_itemBook) == ITEM_BOOKS);
// Pages have no accessor here; they are reached through a book's pageStart and pageTerm.
static_assert(arrsize(s_itemPageDef) == ITEM_PAGE_DEFS);
static_assert(arrsize(s_itemElement) == ITEM_ELEMENTS);
static_assert(arrsize(s_itemFormula) == ITEM_FORMULAS);
// 5 chapters of 6 types of 11 professions make 330 entries.
static_assert(arrsize(s_starterItem) == MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * CHAR_PROFESSIONS);
static_assert(arrsize(s_starterSecond) == arrsize(s_starterItem));

u32 ConstItemGetAttributeText(u32 attribute) {
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return s_itemAttribute[attribute];
}

u32 ConstItemGetDescriptionText(u32 description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return s_itemDescription[description];
}

const ConstItemBook *ConstItemGetBook(u32 book) {
    ASSERTMSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return &s_itemBook[book];
}

const ConstItemElement *ConstItemGetElement(u32 element) {
    ASSERT(element < ITEM_ELEMENTS);
    return &s_itemElement[element];
}

const ConstItemFormula *ConstItemGetFormula(u32 formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return &s_itemFormula[formula];
}

u32 ConstItemGetStarterItem(u32 chapter, u32 profession, u32 type, u32 *second) {
    ASSERT(chapter);
    ASSERT(chapter <= MISSION_CHAPTER_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    // Profession varies fastest, then type, then chapter. Chapter 2, type 3, profession 4 gives (1
    // * 6 + 3) * 11 + 4 = 103.
    u32 index = ((chapter - 1) * ITEM_STARTER_TYPES + type) * CHAR_PROFESSIONS + profession;
    if (second) *second = s_starterSecond[index];
    return s_starterItem[index];
}

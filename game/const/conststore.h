// The in-game store's items and their categories.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "game/const/programmer/constsort.h"

constexpr u32 STORE_ITEMS = 100;
constexpr u32 STORE_CATEGORY_MAX = 256; // categories are the low byte of a row's category word

struct ConstStoreItem {
    u32 id;       // equal to the row index
    u32 category; // byte 0: the category (0 or 1); byte 1: the most units one purchase may hold
    u32 value;    // the store locale the row is meant for, 1..6; 0: every locale
    u32 nameText;
    u32 secondText;  // the title, parameter 10 of the description
    u32 displayKind; // 0 plain text, 1 wide picture banner, 2 text only, 3 picture with a skill list
    u32 thirdText;   // the description; its parameters 1 to 3 are the first three files
    u32 files[4];    // three files the description embeds (the first also the tile picture; 0 = none), then
                     // the details picture (0 = none)
};

// The rows of one category in sort order: [first, end).
struct ConstStoreCategory {
    const ConstStoreItem *const *first;
    const ConstStoreItem *const *end;
};

// Row pointers sorted by category.
struct ConstStoreSorted {
    const ConstStoreItem *rows[STORE_ITEMS];
    u32 count;
};

// One entry per category in sort order, then a zeroed entry.
struct ConstStoreCategories {
    ConstStoreCategory entries[STORE_ITEMS + 1];
    u32 count;
};

const ConstStoreItem *ConstStoreGet(u32 index);
u32 ConstStoreGetCategoryCount();
const ConstStoreCategory *ConstStoreGetCategory(u32 category);
u32 ConstStoreGetLocale(u32 region, u32 language);
// Start-up of the categories in two steps: the rows sorted by their category byte, then each run of equal
// categories as one entry pointing into the sorted rows (which must outlive the entries). The program's
// table is built by them at compile time; they may be called on other rows too.
constexpr ConstStoreSorted ConstStoreSortRows(const ConstStoreItem *rows, u32 count) {
    ASSERT(count <= STORE_ITEMS);
    ConstStoreSorted out{};
    for (u32 i = 0; i < count; ++i) out.rows[i] = rows + i;
    out.count = count;
    ConstSortRows(out.rows, count, [](const ConstStoreItem &row) { return row.category & 0xFF; });
    return out;
}

constexpr ConstStoreCategories ConstStoreBuildCategories(const ConstStoreSorted &sorted) {
    ConstStoreCategories out{};
    for (u32 i = 0; i < sorted.count;) {
        u32 category = sorted.rows[i]->category & 0xFF;
        u32 end = i + 1;
        while (end < sorted.count && (sorted.rows[end]->category & 0xFF) == category) ++end;
        out.entries[out.count++] = {sorted.rows + i, sorted.rows + end};
        i = end;
    }
    return out;
}

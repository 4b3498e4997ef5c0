/*
 * Serves store rows by index and by category. Sorting and grouping happen at compile time, so the
 * category calls only read finished entries.
 */
#include "game/const/conststore.h"

#include "base/core/assert.h"

#include "game/const/constgen/conststore.inc"

static_assert(arrsize(s_store) == STORE_ITEMS);

namespace {

constexpr ConstStoreSorted s_storeSorted = ConstStoreSortRows(s_store, STORE_ITEMS);
constexpr ConstStoreCategories s_categories = ConstStoreBuildCategories(s_storeSorted);

} // namespace

const ConstStoreItem *ConstStoreGet(u32 index) {
    ASSERT(index < arrsize(s_store));
    return &s_store[index];
}

u32 ConstStoreGetCategoryCount() {
    return s_categories.count;
}

// The argument is a position among the categories present, not the category byte itself.
const ConstStoreCategory *ConstStoreGetCategory(u32 category) {
    ASSERTMSG(category < s_categories.count, "category < s_categories");
    return &s_categories.entries[category];
}

u32 ConstStoreGetLocale(u32 region, u32 language) {
    constexpr u32 REGION_OWN_LOCALES = 2;
    // Language matters only in region 2: there language 3 gives 5 and language 0 gives 2.
    if (region != REGION_OWN_LOCALES) return 1;
    switch (language) {
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return 6;
    default: return 2;
    }
}

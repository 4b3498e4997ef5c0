/*
 * Walks the credits of one category with a cursor the caller keeps. The rows must be sorted by
 * category, because the start is found by binary search and the walk ends at the first row of
 * another category.
 */
#include "game/const/constcredits.h"

#include "base/core/assert.h"

#include "game/const/constgen/constcredits.inc"

static_assert(arrsize(s_credits) == CREDITS);

const ConstCredit *ConstCreditsEnumCategory(u32 category, u32 *cursor) {
    ASSERT(cursor);
    if (!*cursor) {
        // The first row whose category is not below the asked one.
        u32 lo = 0, hi = CREDITS;
        while (lo < hi) {
            u32 mid = (lo + hi) / 2;
            if (s_credits[mid].category < category)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    if (*cursor >= CREDITS || s_credits[*cursor].category != category) return nullptr;
    return &s_credits[(*cursor)++];
}

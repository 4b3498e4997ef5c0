/*
 * Answers questions about one attribute by its index, and walks the attributes of one profession.
 * The generated rows stay in id order for direct indexing, while a second array of pointers,
 * sorted by profession, lets the walk find its start by binary search and then step through
 * neighbours.
 */
#include "game/const/constattrib.h"

#include "base/core/assert.h"
#include "game/const/programmer/constsort.h"

#include "game/const/constgen/constattrib.inc"

static_assert(arrsize(s_attrib) == CHAR_ATTRIBS);

namespace {

struct ConstAttribSorted {
    const ConstAttrib *rows[CHAR_ATTRIBS];
};

// The rows sorted by profession, at compile time.
constexpr ConstAttribSorted s_attribSorted = [] {
    ConstAttribSorted out{};
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) out.rows[i] = &s_attrib[i];
    ConstSortRows(out.rows, CHAR_ATTRIBS, [](const ConstAttrib &row) { return row.profession; });
    return out;
}();

const ConstAttrib &Row(u32 index) {
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index];
}

} // namespace

u32 ConstAttribGetProfession(u32 index) {
    return Row(index).profession;
}

u32 ConstAttribGetNameText(u32 index) {
    return Row(index).nameText;
}

u32 ConstAttribGetDescriptionText(u32 index) {
    return Row(index).descriptionText;
}

bool ConstAttribIsPrimary(u32 index) {
    return Row(index).primary != 0;
}

u32 ConstAttribEnumProfession(u32 profession, u32 *cursor) {
    ASSERT(cursor);
    // A first match at position 0 leaves the cursor at 1 after the call, so 0 is free to mean
    // "start" and the search is not repeated.
    if (!*cursor) {
        // The first row whose profession is not below the asked one.
        u32 lo = 0, hi = CHAR_ATTRIBS;
        while (lo < hi) {
            u32 mid = (lo + hi) / 2;
            if (s_attribSorted.rows[mid]->profession < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    // The cursor does not move here, so a finished walk keeps answering CHAR_ATTRIBS.
    if (*cursor >= CHAR_ATTRIBS || s_attribSorted.rows[*cursor]->profession != profession)
        return CHAR_ATTRIBS;
    return s_attribSorted.rows[(*cursor)++]->id;
}

#include "game/const/constitemname.h"

#include "base/core/assert.h"

namespace {

// One row the table sets over the defaults.
struct ConstItemNameRow {
    u32 row;
    u32 kind;
    u32 text;
    u32 value;
    u32 flags;
};

} // namespace

#include "game/const/constgen/constitemname.inc"

namespace {

struct ConstItemNameParts {
    ConstItemNamePart rows[ITEM_NAME_PARTS];
};

// Every row starts as the default, then the set rows are filled: at compile time.
constexpr ConstItemNameParts s_itemNameParts = [] {
    ConstItemNameParts out{};
    for (ConstItemNamePart &part : out.rows) part = s_itemNameDefault[0];
    for (const ConstItemNameRow &row : s_itemNameRows)
        out.rows[row.row] = {row.kind, row.text, row.value, row.flags};
    return out;
}();

// The format characters and the flag bit that allows each.
constexpr struct {
    wchar ch;
    u32 bit;
} FORMAT_CHARS[] = {{0, 1}, {'%', 5}, {'&', 3}, {'\'', 4}, {'(', 0}, {')', 2}};

const ConstItemNamePart &Part(u32 row) {
    ASSERT(row < ITEM_NAME_PARTS);
    return s_itemNameParts.rows[row];
}

} // namespace

u32 ConstItemNameGetKind(u32 row) {
    return row < ITEM_NAME_PARTS ? s_itemNameParts.rows[row].kind : ITEM_NAME_KIND_NONE;
}

u32 ConstItemNameGetKindBit(u32 row) {
    u32 kind = ConstItemNameGetKind(row);
    return kind == ITEM_NAME_KIND_NONE ? 0 : 1u << kind;
}

u32 ConstItemNameGetText(u32 row) {
    return Part(row).text;
}

bool ConstItemNameAllowsChar(u32 row, wchar ch) {
    if (ch == row) return true;
    const ConstItemNamePart &part = Part(row);
    for (const auto &format : FORMAT_CHARS)
        if (format.ch == ch) return (part.flags >> format.bit) & 1;
    return false;
}

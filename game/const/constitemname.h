// The part table of the item-name composer.
#pragma once

#include "base/core/types.h"

constexpr u32 ITEM_NAME_PARTS = 46;
constexpr u32 ITEM_NAME_KIND_NONE = 9;

struct ConstItemNamePart {
    u32 kind;
    u32 text;
    u32 value;
    u32 flags; // format characters the part allows
};

// ITEM_NAME_KIND_NONE for rows beyond the table.
u32 ConstItemNameGetKind(u32 row);
// 1 << kind; 0 for ITEM_NAME_KIND_NONE.
u32 ConstItemNameGetKindBit(u32 row);
u32 ConstItemNameGetText(u32 row);
// Whether the row allows the format character: the string end (0), '%', '&', '\'', '(' or ')'; the
// character equal to the row number itself is always allowed.
bool ConstItemNameAllowsChar(u32 row, wchar ch);

// Fixed item data: attribute and description texts, books, crafting elements and formulas, starter items.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

constexpr u32 ITEM_ATTRIBUTES = 549;
constexpr u32 ITEM_DESCRIPTIONS = 355;
constexpr u32 ITEM_BOOKS = 33;
constexpr u32 ITEM_ELEMENTS = 41;
constexpr u32 ITEM_FORMULAS = 1498;
constexpr u32 ITEM_STARTER_TYPES = 6;

// A page of a book, in page order: the item definition of its loose page item (-1: none), its running number
// in the book, its flags (CONST_PAGE_FLAG_*) and its picture file (0: none).
struct ConstItemPageDef {
    u32 itemDef;
    u32 index;
    u32 flags;
    u32 fileId;
};
constexpr u32 CONST_PAGE_FLAG_COMPOSITE = 0x1; // the picture is a composite UI texture, else a texture file
constexpr u32 CONST_PAGE_FLAG_SMALL = 0x2;     // a 64 x 64 picture instead of 240 x 330
constexpr u32 CONST_PAGE_FLAG_REMOVABLE = 0x4; // the page may be taken out of the book
constexpr u32 ITEM_PAGE_DEFS = 252;

// A book: its own index (ITEM_BOOKS in an empty row), its view type (0 page-turning, 1 tome, 2 album, 3
// note; 4 in an empty row), flags (bit 1: the book action button), the text and picture an empty half of the
// contents shows (100298 and 0: none) and its pages, pageStart up to pageTerm.
struct ConstItemBook {
    u32 book;
    u32 bookType;
    u32 flags;
    u32 introTextId;
    u32 coverFileId;
    const ConstItemPageDef *pageStart;
    const ConstItemPageDef *pageTerm;
};
constexpr u32 CONST_BOOK_FLAG_ACTION = 0x2;

struct ConstItemElement {
    u32 nameText;
    u32 value;    // flags: 1 marks the tooltip's second text, 2 keeps the element out of the material storage
    u32 position; // the element's place in the material storage (ITEM_ELEMENTS: none)
};

struct ConstItemMaterial {
    u32 element; // < ITEM_ELEMENTS
    u32 amount;
    f32 values[2];
};

struct ConstItemFormula {
    f32 value;
    u32 cost;
    u32 flags;
    u32 count;
    const ConstItemMaterial *materials;
};

u32 ConstItemGetAttributeText(u32 attribute);
u32 ConstItemGetDescriptionText(u32 description);
const ConstItemBook *ConstItemGetBook(u32 book);
const ConstItemElement *ConstItemGetElement(u32 element);
const ConstItemFormula *ConstItemGetFormula(u32 formula);
// chapter 1 to MISSION_CHAPTER_COUNT; second may be null.
u32 ConstItemGetStarterItem(u32 chapter, u32 profession, u32 type, u32 *second);

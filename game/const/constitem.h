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

struct ConstItemBook {
    u32 values[3];
    u32 titleText;
    u32 imageFile;       // 0 = none
    const u32 *pages[2]; // page text ids ended by 0; null = none
};

struct ConstItemElement {
    u32 nameText;
    u32 value;
    u32 value2;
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

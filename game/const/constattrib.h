// Attributes of the professions, and their enumeration by profession.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

struct ConstAttrib {
    u32 profession; // 1 to 10; CHAR_PROFESSION_ANY for the attributes of no profession
    u32 id;         // equal to the row index
    u32 nameText;
    u32 descriptionText;
    u32 primary; // 1 for a profession's primary attribute
};

u32 ConstAttribGetProfession(u32 index);
u32 ConstAttribGetNameText(u32 index);
u32 ConstAttribGetDescriptionText(u32 index);
bool ConstAttribIsPrimary(u32 index);
// Cursor 0 starts; returns the profession's next attribute id and advances the cursor, or CHAR_ATTRIBS
// when there is none.
u32 ConstAttribEnumProfession(u32 profession, u32 *cursor);

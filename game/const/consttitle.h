// Titles and their names.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

struct ConstTitleClientData {
    u32 id; // equal to the row index
    u32 nameText;
};

const ConstTitleClientData *ConstTitleGet(u32 index);

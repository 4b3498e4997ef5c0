// References of the end-user licence texts, one row per territory.
#pragma once

#include "base/core/types.h"

constexpr u32 EULA_TERRITORIES = 7;
constexpr u32 EULA_COLUMNS = 11; // one per text language column

struct ConstEula {
    u32 territory; // equal to the row index
    u32 count;
    u32 refs[EULA_COLUMNS];
};

const ConstEula *ConstEulaGet(u32 territory);

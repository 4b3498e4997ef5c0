// The colour themes of the in-game store's catalogue entries: by a colour index 0..10 that the store
// derives from an entry, the theme (0..4) whose weight the store sets to 1.0 (the other four to 0) and
// three colour components copied as they stand into the entry's colour record.
#pragma once

#include "base/core/types.h"

constexpr u32 STORE_THEME_COLOURS = 11;
constexpr u32 STORE_THEMES = 5;

struct StoreThemeColourRow {
    u32 theme;
    float components[3];
};

// The theme column is constant; the components are filled before the main function runs.
extern StoreThemeColourRow StoreThemeColour[STORE_THEME_COLOURS];

/*
 * Holds the store colour table: its initialiser sets the theme column, and a file-scope object's
 * constructor copies in the components during static initialisation, so a static constructor
 * elsewhere that runs earlier would still read zeros.
 */
#include "game/ui/uistoretheme.h"

StoreThemeColourRow StoreThemeColour[STORE_THEME_COLOURS] = {{0, {}}, {4, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}},
                                                             {0, {}}, {2, {}}, {0, {}}, {1, {}}, {4, {}}};

namespace {

struct StoreThemeColourFill {
    StoreThemeColourFill() {
        static const float s_components[STORE_THEME_COLOURS][3] = {
            {4, 16, 97},  {95, 66, 22}, {42, 41, 71}, {4, 16, 97},  {0, 51, 153}, {37, 75, 43},
            {0, 51, 153}, {60, 25, 39}, {77, 37, 26}, {95, 66, 22}, {37, 75, 43},
        };
        for (u32 row = 0; row < STORE_THEME_COLOURS; ++row) {
            for (u32 i = 0; i < 3; ++i) StoreThemeColour[row].components[i] = s_components[row][i];
        }
    }
};
const StoreThemeColourFill s_fill;

} // namespace

/*
 * Maps a territory number to the text id of its name, with one fallback id for unknown numbers.
 */
#include "game/ui/uiapi.h"

namespace {
constexpr u32 TEXT_ID_NONE = 100298;
} // namespace

u32 UiTerritoryGetNameId(i32 territory) {
    switch (territory) {
    case -2: // international
        return 2575;
    case 0:
        return 2576;
    case 1:
        return 2580;
    case 2:
        return 2578;
    case 3:
        return 2581;
    case 4:
        return 2579;
    // Territories 5 and 6 share one name.
    case 5:
    case 6:
        return 2577;
    default:
        return TEXT_ID_NONE;
    }
}

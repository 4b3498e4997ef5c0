/*
 * Answers which territories may meet and which district languages a territory offers, from fixed
 * rules and two constant tables without any changing state.
 */
#include "net/gamelib/gmterritory.h"

#include "base/core/assert.h"

namespace {

constexpr i32 TERRITORY_MULTILINGUAL = 2;
const i32 s_multilingualLanguages[] = {0, 2, 3, 4, 5, 9, 10};
const i32 s_defaultLanguages[] = {0};

// The group of a territory, -1 for anything else.
i32 TerritoryGroup(i32 territory) {
    if (territory >= 0 && territory <= 4) return 0;
    if (territory == 5 || territory == 6) return territory;
    return -1;
}

} // namespace

bool GmTerritoriesMatch(i32 a, i32 b) {
    if (a >= GM_TERRITORIES) return false;
    // The international districts have no group of their own, so this case must come before the
    // group comparison, where -2 would yield -1.
    if (b == GM_TERRITORY_INTERNATIONAL) return a != 5 && a != 6;
    if (b >= GM_TERRITORIES) return false;
    i32 group = TerritoryGroup(a);
    // Without the sign test two unknown territories would match, both having group -1.
    return group >= 0 && group == TerritoryGroup(b);
}

i32 GmTerritoryValidateLanguage(i32 territory, i32 language) {
    if (territory != TERRITORY_MULTILINGUAL) return 0;
    for (i32 offered : s_multilingualLanguages) {
        if (offered == language) return language;
    }
    return 0;
}

const i32 *GmTerritoryGetLanguages(i32 territory, u32 *count) {
    ASSERT(count);
    if (territory == TERRITORY_MULTILINGUAL) {
        *count = arrsize(s_multilingualLanguages);
        return s_multilingualLanguages;
    }
    *count = arrsize(s_defaultLanguages);
    return s_defaultLanguages;
}

#include "game/ui/game/gmapi.h"

#include "game/pref/prapi.h"
#include "game/ui/game/controls/uiskilllist.h"

void GmApiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count) {
    *table = nullptr;
    *count = 0;
    if (pref == PrefValue::AutoTournPartySort) {
        // The automated-tournament view's party sort, two pairs, as the store keeps it.
        *table = s_prefValueInfo[pref].mapping;
        *count = s_prefValueInfo[pref].mappingCount;
        return;
    }
    UiGetPrefMapTable(pref, table, count);
}

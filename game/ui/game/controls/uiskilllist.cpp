#include "game/ui/game/controls/uiskilllist.h"

#include "game/pref/prapi.h"

// The store keeps the three preferences through these very tables, so the list reads them from there.
void UiGetPrefMapTable(u32 pref, const PrefMapping **table, u32 *count) {
    *table = nullptr;
    *count = 0;
    if (pref != PrefValue::SkillListFilterRarity && pref != PrefValue::SkillListSortMethod &&
        pref != PrefValue::SkillListViewMode)
        return;
    *table = s_prefValueInfo[pref].mapping;
    *count = s_prefValueInfo[pref].mappingCount;
}

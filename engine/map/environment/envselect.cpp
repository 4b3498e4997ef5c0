/*
 * Merges record weights by index, scales them and cuts the list to the heaviest two. Shares are
 * added first, then normalised, then cut; the comparison with stored indices depends on order, so
 * it belongs after the sort.
 */
#include "engine/map/environment/envselect.h"

#include <algorithm>

void EnvSelectAdd(EnvSelectList *list, s32 index, f32 weight) {
    for (u32 i = 0; i < list->entries.Count(); ++i) {
        if (list->entries[i].index == index) {
            list->entries[i].weight += weight;
            return;
        }
    }
    list->entries.Add({index, weight});
}

void EnvSelectNormalize(EnvSelectList *list, f32 total) {
    const f32 scale = 1 / total;
    for (u32 i = 0; i < list->entries.Count(); ++i) list->entries[i].weight *= scale;
}

void EnvSelectKeepLargest(EnvSelectList *list) {
    EnvSelection *first = list->entries.Ptr();
    std::stable_sort(first, first + list->entries.Count(),
                     [](const EnvSelection &a, const EnvSelection &b) { return a.weight > b.weight; });
    if (list->entries.Count() <= ENV_MAX_LAYERS) return;
    list->entries.Truncate(ENV_MAX_LAYERS);
    // Weights 0.5, 0.3 and 0.2 become 0.625 and 0.375. Lists of one or two entries return earlier
    // with their weights unscaled.
    const f32 sum = list->entries[0].weight + list->entries[1].weight;
    if (sum > 0) {
        list->entries[0].weight /= sum;
        list->entries[1].weight /= sum;
    }
}

bool EnvSelectSame(const EnvSelectList &list, const s32 *stored, u32 storedCount) {
    if (list.entries.Count() != storedCount) return false;
    for (u32 i = 0; i < storedCount; ++i)
        if (list.entries[i].index != stored[i]) return false;
    return true;
}

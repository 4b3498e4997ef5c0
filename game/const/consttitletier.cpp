/*
 * Fills one fixed table of title tiers from the title table on the first request, then serves rows
 * and encoded names out of it.
 */
#include "game/const/consttitletier.h"

#include "game/const/consttitle.h"

#include <array>

namespace {

std::array<ConstTitleTier, TITLE_TIERS> MakeTiers() {
    std::array<ConstTitleTier, TITLE_TIERS> tiers{};
    for (u32 t = 0; t < TITLE_TIERS; ++t) {
        const u32 name = ConstTitleGet(t / TITLE_TIERS_PER_TITLE)->nameText;
        // Tier 7 is title 1 with rank 2; tier 5 begins that title at rank 0, for which no rank is
        // shown.
        tiers[t] = {0, t % TITLE_TIERS_PER_TITLE, name, name};
    }
    return tiers;
}

} // namespace

const ConstTitleTier *ConstTitleTierGet(u32 tier) {
    static const std::array<ConstTitleTier, TITLE_TIERS> s_tiers = MakeTiers();
    return tier < TITLE_TIERS ? &s_tiers[tier] : nullptr;
}

const TextCoded *ConstTitleTierGetName(u32 tier, u32 female, u32 withRank) {
    const ConstTitleTier *row = ConstTitleTierGet(tier);
    if (!row) return TextEncodeId(0);
    const u32 name = female ? row->femaleNameText : row->nameText;
    return withRank && row->rank ? TextEncode(name, {TextParamNumber(1, row->rank)}) : TextEncodeId(name);
}

/*
 * Passes title tier lookups straight through to the constant table, which alone decides what an
 * unknown tier yields.
 */
#include "game/char/cli/chclititle.h"

#include "game/const/consttitletier.h"

const ConstTitleTier *CharCliTitleTierGet(u32 tier) {
    return ConstTitleTierGet(tier);
}

const TextCoded *CharCliTitleTierGetName(u32 tier, u32 female, u32 withRank) {
    return ConstTitleTierGetName(tier, female, withRank);
}

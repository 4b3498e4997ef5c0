// The tiers of the titles: per tier its flags, the rank it carries (0: none) and its name for male and
// female characters (text ids). Synthetic rows: five tiers a title, the first without a rank, the names the
// title's own.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"

struct ConstTitleTier {
    u32 flags;
    u32 rank;
    u32 nameText;
    u32 femaleNameText;
};
constexpr u32 TITLE_TIERS_PER_TITLE = 5;
constexpr u32 TITLE_TIERS = TITLES * TITLE_TIERS_PER_TITLE;

// The tier's row, null for an index of TITLE_TIERS or more.
const ConstTitleTier *ConstTitleTierGet(u32 tier);
// The tier's name (the female name when female is set), with the rank as number parameter 1 when withRank
// is set and the tier has one; the empty text (text 0) for an unknown tier.
const TextCoded *ConstTitleTierGetName(u32 tier, u32 female, u32 withRank);

// Title tiers as the character client names them: a tier's record and its name, with or without its rank,
// for the appearance's gender (game/const/consttitletier.h holds the rows).
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

struct ConstTitleTier;

// Null past the last tier.
const ConstTitleTier *CharCliTitleTierGet(u32 tier);
// The tier's name (the female name when female is set), with the rank as number parameter 1 when withRank
// is set and the tier has one. An unknown tier gives the empty text (text 0).
const TextCoded *CharCliTitleTierGetName(u32 tier, u32 female, u32 withRank);

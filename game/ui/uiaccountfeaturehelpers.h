// Account features as the store and character screens count them: five unlock types, each standing for
// one account feature (two for types 3 and 4, whose unused amounts add up).
#pragma once

#include "base/core/types.h"

constexpr u32 UI_UNLOCK_TYPES = 5;
constexpr u32 UI_UNLOCK_TYPE_NONE = 5;

u32 UiAccountFeatureGetText(u32 unlockType);
u32 UiAccountFeatureGetCount(u32 unlockType);
u32 UiAccountFeatureToUnlockType(u32 accountFeature);
// The account constants' value of the type's feature, which is the text id of its name.
u32 UiAccountFeatureGetMax(u32 unlockType);

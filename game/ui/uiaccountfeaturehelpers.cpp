/*
 * Translates unlock types to account features through two parallel tables and back through a
 * switch, so a changed pairing has to be made in both places. FeatureOf checks the type for every
 * lookup that starts from one.
 */
#include "game/ui/uiaccountfeaturehelpers.h"

#include "base/core/assert.h"
#include "game/const/programmer/constaccount.h"
#include "game/ui/uiseam.h"

namespace {

// The feature of each unlock type, and the second feature whose unused amount adds to it (0: none).
constexpr u32 s_feature[UI_UNLOCK_TYPES] = {5, 36, 4, 2, 3};
constexpr u32 s_extraFeature[UI_UNLOCK_TYPES] = {0, 0, 0, 44, 45};

u32 FeatureOf(u32 unlockType) {
    if (unlockType >= UI_UNLOCK_TYPES) FATAL("No valid case for switch variable");
    return s_feature[unlockType];
}

} // namespace

u32 UiAccountFeatureGetText(u32 unlockType) {
    return ConstAccountGetFeatureText(FeatureOf(unlockType));
}

u32 UiAccountFeatureGetMax(u32 unlockType) {
    return UiAccountFeatureGetText(unlockType);
}

// FeatureOf must run first, because it stops a type of 5 or more before s_extraFeature is indexed.
// Type 3 adds the unused amounts of features 2 and 44.
u32 UiAccountFeatureGetCount(u32 unlockType) {
    u32 count = g_uiAccountCliSeam.Get()->accountCliFeatureGetUnused(FeatureOf(unlockType));
    if (s_extraFeature[unlockType])
        count += g_uiAccountCliSeam.Get()->accountCliFeatureGetUnused(s_extraFeature[unlockType]);
    return count;
}

u32 UiAccountFeatureToUnlockType(u32 accountFeature) {
    switch (accountFeature) {
    case 2:
    case 44:
        return 3;
    case 3:
    case 45:
        return 4;
    case 4:
        return 2;
    case 5:
        return 0;
    case 36:
        return 1;
    default:
        return UI_UNLOCK_TYPE_NONE;
    }
}

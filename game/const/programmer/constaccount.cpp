/*
 * Gives the texts and images of account features and promotions. Most promotion answers come from
 * fixed feature numbers, which override or replace what the promotion's generated row says.
 */
#include "game/const/programmer/constaccount.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constaccount.inc"

static_assert(arrsize(s_accountFeatureText) == ACCOUNT_FEATURES);
static_assert(arrsize(s_accountPromotion) == ACCOUNT_PROMOTIONS);

namespace {

// Features with promotion texts of their own.
constexpr u32 FEATURE_PROMOTED = 78;
constexpr u32 FEATURE_PROMOTED_FIRST = 79;
constexpr u32 FEATURE_PROMOTED_LAST = 97;
// Pairs of feature and image; features missing here have none.
constexpr u32 FEATURE_IMAGES[][2] = {{79, 345011}, {80, 344388}, {81, 359267}, {82, 359265}};
// Pairs of feature and body text. Feature 80 has an image but no entry here, so it shows the
// promotion's own body.
constexpr u32 FEATURE_BODIES[][2] = {{79, 82766}, {81, 88083}, {82, 88082}};

const ConstAccountPromotion &Promotion(u32 promotion) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return s_accountPromotion[promotion];
}

} // namespace

u32 ConstAccountGetFeatureText(u32 accountFeature) {
    ASSERT(accountFeature < ACCOUNT_FEATURES);
    return s_accountFeatureText[accountFeature];
}

u32 ConstAccountGetPromotionType(u32 promotion) {
    return Promotion(promotion).value;
}

// The promotion is checked even when the feature decides the title, so its index must be valid in
// either case.
u32 ConstAccountGetPromotionTitle(u32 promotion, u32 feature) {
    const ConstAccountPromotion &row = Promotion(promotion);
    return feature == FEATURE_PROMOTED_FIRST ? 82764 : row.titleText;
}

u32 ConstAccountGetPromotionText(u32 promotion, u32 feature) {
    const ConstAccountPromotion &row = Promotion(promotion);
    for (const u32 *entry : FEATURE_BODIES)
        if (entry[0] == feature) return entry[1];
    return row.bodyText;
}

// Feature 78 gives 82404, 79 to 97 give 82405, and all others the general text 81955.
u32 ConstAccountGetPromotionFeatureText(u32 feature) {
    if (feature == FEATURE_PROMOTED) return 82404;
    if (feature >= FEATURE_PROMOTED_FIRST && feature <= FEATURE_PROMOTED_LAST) return 82405;
    return 81955;
}

u32 ConstAccountGetPromotionLinkText(u32 feature) {
    return feature == FEATURE_PROMOTED ? 82799 : 81953;
}

u32 ConstAccountGetPromotionButtonText(u32 feature) {
    return feature == FEATURE_PROMOTED ? 82800 : 81954;
}

u32 ConstAccountGetPromotionImage(u32 feature) {
    for (const u32 *entry : FEATURE_IMAGES)
        if (entry[0] == feature) return entry[1];
    return 0;
}

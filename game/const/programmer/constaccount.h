// Texts and images of account features and promotions.
#pragma once

#include "base/core/types.h"

constexpr u32 ACCOUNT_FEATURES = 132;
constexpr u32 ACCOUNT_PROMOTIONS = 10;

// The two texts serve when the feature brings none of its own.
struct ConstAccountPromotion {
    u32 titleText;
    u32 value;
    u32 bodyText;
};

u32 ConstAccountGetFeatureText(u32 accountFeature);
// The promotion's second value.
u32 ConstAccountGetPromotionType(u32 promotion);
// Here and in the next function the feature's own text wins over the promotion's.
u32 ConstAccountGetPromotionTitle(u32 promotion, u32 feature);
u32 ConstAccountGetPromotionText(u32 promotion, u32 feature);
// From here on the feature alone decides, and any number gets an answer.
u32 ConstAccountGetPromotionFeatureText(u32 feature);
u32 ConstAccountGetPromotionLinkText(u32 feature);
u32 ConstAccountGetPromotionButtonText(u32 feature);
// 0 = none.
u32 ConstAccountGetPromotionImage(u32 feature);

#include "game/const/tool/constcomposite.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constcomposite.inc"

static_assert(arrsize(s_compositeBlitSets) ==
              CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * MODEL_NUM_TEX_BLITIDS);
static_assert(arrsize(s_components) == COMPOSITE_COMPONENT_TYPES);
static_assert(arrsize(s_dims) == 2 * MODEL_NUM_TEX_BLITIDS);
static_assert(arrsize(s_format) == MODEL_NUM_TEX_BLITIDS);

const ConstCompositeBlit *ConstCompositeGetBlits(u32 profession, u32 sex, u32 blit, u32 component,
                                                 u32 *count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blit < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    const ConstCompositeBlitSet &set =
        s_compositeBlitSets[(profession * CHAR_APPEARANCE_SEXES + sex) * MODEL_NUM_TEX_BLITIDS + blit];
    *count = set.offsets[component + 1] - set.offsets[component];
    return *count ? set.blits + set.offsets[component] : nullptr;
}

u32 ConstCompositeGetComponent(u32 type) {
    ASSERT(type < COMPOSITE_COMPONENT_TYPES);
    return s_components[type];
}

void ConstCompositeGetDims(u32 blit, u32 *width, u32 *height) {
    ASSERT(blit < MODEL_NUM_TEX_BLITIDS);
    ASSERT(width && height);
    *width = s_dims[2 * blit];
    *height = s_dims[2 * blit + 1];
}

u32 ConstCompositeGetFormat(u32 blit) {
    ASSERT(blit < MODEL_NUM_TEX_BLITIDS);
    return s_format[blit];
}

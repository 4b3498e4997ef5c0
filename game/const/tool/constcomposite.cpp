/*
 * Answers queries on the character composite from generated tables: the blits of one component,
 * the component of a component type, and the size and format of a blit texture. Out-of-range
 * arguments are asserted, not corrected.
 */
#include "game/const/tool/constcomposite.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"

#include "game/const/constgen/constcomposite.inc"

static_assert(arrsize(s_compositeBlitSets) ==
              CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * CONST_COMPOSITE_BLITS);
static_assert(arrsize(s_components) == COMPOSITE_COMPONENT_TYPES);
static_assert(arrsize(s_dims) == 2 * CONST_COMPOSITE_BLITS);
static_assert(arrsize(s_format) == CONST_COMPOSITE_BLITS);

const ConstCompositeBlit *ConstCompositeGetBlits(u32 profession, u32 sex, u32 blit, u32 component,
                                                 u32 *count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blit < CONST_COMPOSITE_BLITS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    // Sets run by profession, then sex, then blit: profession 0, sex 1, blit 2 is set (0 + 1) * 6
    // + 2 = 8.
    const ConstCompositeBlitSet &set =
        s_compositeBlitSets[(profession * CHAR_APPEARANCE_SEXES + sex) * CONST_COMPOSITE_BLITS + blit];
    *count = set.offsets[component + 1] - set.offsets[component];
    // Equal neighbouring offsets mean an empty component, for which callers get null and a count
    // of 0.
    return *count ? set.blits + set.offsets[component] : nullptr;
}

u32 ConstCompositeGetComponent(u32 type) {
    ASSERT(type < COMPOSITE_COMPONENT_TYPES);
    return s_components[type];
}

void ConstCompositeGetDims(u32 blit, u32 *width, u32 *height) {
    ASSERT(blit < CONST_COMPOSITE_BLITS);
    ASSERT(width && height);
    *width = s_dims[2 * blit];
    *height = s_dims[2 * blit + 1];
}

u32 ConstCompositeGetFormat(u32 blit) {
    ASSERT(blit < CONST_COMPOSITE_BLITS);
    return s_format[blit];
}

// The character composite's texture blits, components, sizes and formats.
#include "game/const/tool/constcomposite.h"

#include "game/const/constdefs.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace constcomposite_test {

namespace {

TEST(ConstComposite, ComponentsSizesAndFormats) {
    // Indexed by component type; several types share a component, as 0, 1 and 2 all give 8. A type
    // added without an entry here would be expected to give 0.
    const u32 components[COMPOSITE_COMPONENT_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                       0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (u32 t = 0; t < COMPOSITE_COMPONENT_TYPES; ++t)
        EXPECT_EQ(ConstCompositeGetComponent(t), components[t]);
    const u32 dims[CONST_COMPOSITE_BLITS][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    const u32 formats[CONST_COMPOSITE_BLITS] = {15, 19, 19, 23, 23, 23};
    for (u32 b = 0; b < CONST_COMPOSITE_BLITS; ++b) {
        // Starting from 1 proves that the 0 by 0 sizes of blits 3 to 5 are really written.
        u32 width = 1, height = 1;
        ConstCompositeGetDims(b, &width, &height);
        EXPECT_EQ(width, dims[b][0]);
        EXPECT_EQ(height, dims[b][1]);
        EXPECT_EQ(ConstCompositeGetFormat(b), formats[b]);
    }
    // The count itself is the first index out of range.
    TestExpectAssertion([] { ConstCompositeGetComponent(COMPOSITE_COMPONENT_TYPES); },
                        "type < COMPOSITE_COMPONENT_TYPES");
    TestExpectAssertion([] { ConstCompositeGetFormat(CONST_COMPOSITE_BLITS); },
                        "blit < CONST_COMPOSITE_BLITS");
}

TEST(ConstComposite, BlitsLieInsideTheirTexture) {
    u32 total = 0;
    for (u32 p = 0; p < CHAR_PROFESSIONS; ++p) {
        for (u32 sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            for (u32 b = 0; b < CONST_COMPOSITE_BLITS; ++b) {
                u32 width, height;
                ConstCompositeGetDims(b, &width, &height);
                for (u32 c = 0; c < COMPOSITE_COMPONENTS; ++c) {
                    // The call must overwrite the 99 even when it finds nothing: a null result
                    // with the count left untouched fails the next check.
                    u32 count = 99;
                    const ConstCompositeBlit *blits = ConstCompositeGetBlits(p, sex, b, c, &count);
                    EXPECT_EQ(count == 0, blits == nullptr);
                    for (u32 i = 0; i < count; ++i) {
                        EXPECT_LE(blits[i].x + blits[i].width, width);
                        EXPECT_LE(blits[i].y + blits[i].height, height);
                    }
                    // A texture without a size may have no blits at all; the bounds alone would
                    // let an empty rectangle at 0, 0 pass.
                    if (!width) {
                        EXPECT_EQ(count, 0u);
                    }
                    total += count;
                }
            }
        }
    }
    // If every count were 0, the loops above would pass without checking a single rectangle.
    EXPECT_GT(total, 0u);
    TestExpectAssertion(
        [] {
            u32 count;
            ConstCompositeGetBlits(0, 0, 0, COMPOSITE_COMPONENTS, &count);
        },
        "component < COMPOSITE_COMPONENTS");
}

} // namespace

} // namespace constcomposite_test

// Model textures: texture references into textures, model-relative paths, the mip-level view's level
// counts and tints, the built-ins, and the layer material's alternative mode.
#include "base/rtl/file.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtlseam.h"
#include "engine/model/mdltex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mdltex_test {

TEST(MdlTex, ReferencesFindMissingBlitOrBaseTextures) {
    ModelTexInitialize();
    const HGrTexture missing = ModelTexGetBuiltins().texMissing;
    ASSERT_NE(missing, nullptr);
    HGrTexture base[3] = {(HGrTexture)0x10, (HGrTexture)0x11, (HGrTexture)0x12};
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {};
    blit[2] = (HGrTexture)0x22;
    const struct {
        u32 pathWord, slotWord;
        HGrTexture expected;
    } cases[] = {
        {127, 2, missing}, // beyond the three paths, whatever the slot
        {3, 6, missing},
        {1, 2, blit[2]}, // the instance's blit texture of the slot
        {1 | MDL_TEXREF_CUBE, 2 | MDL_TEXREF_COMPANION, blit[2]},
        {1, 3, base[1]}, // an empty blit slot: the base texture
        {2, 6, base[2]}, // slot 6: no blit slot
        {0, 0x1F, base[0]},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModelTexRefLookup(c.pathWord, c.slotWord, base, 3, blit), c.expected)
            << c.pathWord << " " << c.slotWord;
    ModelTexShutdown();
    EXPECT_FALSE(ModelTexIsInitialized());
}

TEST(MdlTex, TexturePathsFollowTheModelsFolder) {
    wchar archive[3];
    MakeArchiveFilePath(0x1234, archive);
    const struct {
        std::u16string model, texture, expected;
    } cases[] = {
        {archive, u"Skin.TGA", u"Skin.TGA"}, // archive models: unchanged
        {u"/data/Models/hero.mdl", u"Tex/Skin.TGA", u"/data/models/tex/skin.tga"},
        {u"/data/Models/hero.mdl", u"../Shared/A.tga", u"/data/shared/a.tga"},
        {u"/data/Models/hero.mdl", u"/abs/Skin.TGA", u"/abs/Skin.TGA"}, // not relative
        {u"hero.mdl", u"Skin.TGA", u"Skin.TGA"},                        // no folder
    };
    for (const auto &c : cases) {
        wchar out[MAX_PATH];
        ModelTexturePathResolve(c.model.c_str(), c.texture.c_str(), out);
        EXPECT_EQ(std::u16string(out), c.expected) << std::string(c.texture.begin(), c.texture.end());
    }
}

TEST(MdlTex, TheMipViewsLevelCountFollowsTheDimensions) {
    const struct {
        u32 w, h, levels;
    } cases[] = {{256, 64, 7}, {256, 256, 9}, {64, 1, 2}, {1, 1, 1}, {1, 64, 2}, {2, 2, 2}, {4, 4, 3}};
    for (const auto &c : cases) EXPECT_EQ(ModelMipLevelCount(c.w, c.h), c.levels) << c.w << " x " << c.h;
}

// A DXT image of width x height with every level allocated and filled with byte value fill.
struct Image {
    std::vector<std::vector<u8>> levels;
    std::vector<void *> pointers;
    Image(u32 w, u32 h, u32 count, u32 blockBytes, u32 endpoints) {
        for (u32 level = 0; level < count; ++level, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) {
            const u32 blocks = ((w + 3) / 4) * ((h + 3) / 4);
            std::vector<u8> bits((size_t)blocks * blockBytes, 0x55);
            for (u32 b = 0; b < blocks; ++b)
                memcpy(&bits[(size_t)b * blockBytes + (blockBytes - 8)], &endpoints, 4);
            levels.push_back(bits);
        }
        for (auto &l : levels) pointers.push_back(l.data());
    }
    u32 Word(u32 level, u32 block, u32 offset) const {
        u32 w;
        memcpy(&w, &levels[level][block + offset], 4);
        return w;
    }
};

TEST(MdlTex, TheMipViewTintsWholeBlocksFromLevelOne) {
    // 256 x 64 DXT1, four-colour blocks (low endpoint greater): levels 1-4 whole, level 5 (8 x 2) its first
    // block only, level 6 (4 x 1) not at all, level 0 never.
    const u32 fourColour = 0x1000F000;
    Image image(256, 64, 7, 8, fourColour);
    ModelMipTint(image.pointers.data(), GR_FORMAT_DXT1, 256, 64, 7);
    EXPECT_EQ(image.Word(0, 0, 0), fourColour);
    EXPECT_EQ(image.Word(1, 0, 0), 0xF000F800u); // red
    EXPECT_EQ(image.Word(1, 8 * 255, 0), 0xF000F800u);
    EXPECT_EQ(image.Word(2, 0, 0), 0x07D007E0u); // green
    EXPECT_EQ(image.Word(3, 0, 0), 0x001E001Fu); // blue
    EXPECT_EQ(image.Word(4, 8 * 3, 0), 0x001E001Fu);
    EXPECT_EQ(image.Word(5, 0, 0), 0x001E001Fu);
    EXPECT_EQ(image.Word(5, 8, 0), fourColour);
    EXPECT_EQ(image.Word(6, 0, 0), fourColour);

    // Equal endpoints keep the three-colour order (B); DXT3 and DXT5 tint the colour block at byte 8.
    Image equal(16, 16, 5, 8, 0x12341234);
    ModelMipTint(equal.pointers.data(), GR_FORMAT_DXT1, 16, 16, 5);
    EXPECT_EQ(equal.Word(1, 0, 0), 0xF800F000u);
    EXPECT_EQ(equal.Word(2, 0, 0), 0x07E007D0u); // 4 x 4: one block of 16 texels
    EXPECT_EQ(equal.Word(3, 0, 0), 0x12341234u); // 2 x 2: fewer than 16 texels
    for (u32 format : {(u32)GR_FORMAT_DXT3, (u32)GR_FORMAT_DXT5}) {
        Image dxt(16, 16, 5, 16, 0x12341234);
        ModelMipTint(dxt.pointers.data(), format, 16, 16, 5);
        EXPECT_EQ(dxt.Word(1, 0, 8), 0xF000F800u);
        EXPECT_EQ(dxt.Word(1, 0, 0), 0x55555555u); // the alpha block keeps its data
    }
    // 256 x 256: levels 7 (2 x 2) and 8 (1 x 1) keep their data.
    Image square(256, 256, 9, 8, fourColour);
    ModelMipTint(square.pointers.data(), GR_FORMAT_DXT1, 256, 256, 9);
    EXPECT_EQ(square.Word(6, 0, 0), 0x001E001Fu);
    EXPECT_EQ(square.Word(7, 0, 0), fourColour);
    EXPECT_EQ(square.Word(8, 0, 0), fourColour);
}

std::vector<u32> s_calls;
const MdlMaterialSetProcs s_recording = {[] { s_calls.push_back(1); }, [] { s_calls.push_back(2); }};

TEST(MdlTex, ShutdownDropsTheEffectsTablesAndIdleSetsAndBuiltinsComeBack) {
    g_mdlMaterialSetSeam.Register(&s_recording);
    s_calls.clear();
    ModelTexInitialize();
    const MdlTexBuiltins &b = ModelTexGetBuiltins();
    for (const void *handle :
         {(const void *)b.texClear, (const void *)b.texWhite, (const void *)b.mtlWhiteView,
          (const void *)b.mtlMissing, (const void *)b.mtlBlue60})
        EXPECT_NE(handle, nullptr);
    ModelTexShutdown();
    EXPECT_EQ(s_calls, (std::vector<u32>{1, 2}));
    EXPECT_EQ(ModelTexGetBuiltins().texWhite, nullptr);
    // A later build makes them again.
    ModelTexInitialize();
    EXPECT_NE(ModelTexGetBuiltins().texWhite, nullptr);
    ModelTexShutdown();
    g_mdlMaterialSetSeam.Register(nullptr);
}

} // namespace mdltex_test

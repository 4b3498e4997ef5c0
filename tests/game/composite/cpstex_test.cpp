// Composite textures: the tabard composition (team colour only, pattern without trim and emblem, indices
// and trim styles from outside that mean none) read back from the emblem texture, and the UI images of
// items (identity colour, dyed, composite without geometry).
#include "game/composite/cpsapi.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constguild.h"
#include "game/const/tool/constitemcolor.h"
#include "game/mission/msnteam.h"
#include "game/world/gadget/gdcliapi.h"
#include "tests/game/composite/cpstest.h"

#include <algorithm>
#include <string>

namespace cpstex_test {

using namespace cpstest;

class CpsTexTest : public CpsTest {
protected:
    // Solid textures for tabard base 0 (and its trim), pattern 1 and emblem 1.
    void PutTabardArt() {
        const ConstGuildTabardBase *base = ConstGuildGetTabardBase(0);
        PutTexture(base->file, 0xFF808080, 256, true);
        PutTexture(base->secondFile, 0x80FFFFFF, 256, true);
        PutTexture(ConstGuildGetTabardPattern(1), 0x80000000, 256, true);
        PutTexture(ConstGuildGetEmblem(1), 0xFF0000FF, 64, true);
    }
    std::vector<u32> Compose(const CompositeTabard *tabard, u32 team, ImgDims *dims) {
        HGrTexture t = CompositeCreateTabardTexture(0);
        CompositeComposeTabard(t, 0, tabard, team);
        GrTexModResetFrameCount();
        GrTextureFrameUpdate();
        std::vector<u32> texels = Texels(t, dims);
        HandleClose(t);
        return texels;
    }
};

TEST_F(CpsTexTest, TabardsComposeBaseColourPatternTrimAndEmblem) {
    PutContent();
    PutTabardArt();
    ImgDims dims{};
    // A team colour alone: base 0 coloured by the team's shift.
    const std::vector<u32> team = Compose(nullptr, 2, &dims);
    EXPECT_EQ(dims.cx, 256u);
    EXPECT_EQ(dims.cy, 128u);
    HGrTexture reference =
        GrTextureCreateEmpty(GR_FORMAT_DXT5, {256, 128}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    u32 scaled;
    HGrTexture base = CompositeCacheGetTexture(ConstGuildGetTabardBase(0)->file, 0, &scaled);
    GrTextureBlt(reference, {0, 0}, base, 0);
    HandleClose(base);
    CompositeApplyShift(reference, *ConstColorGetTeamShift(2));
    ImgDims refDims{};
    const std::vector<u32> expected = Texels(reference, &refDims);
    HandleClose(reference);
    EXPECT_EQ(team, expected);
    EXPECT_NE(team[0], 0xFF808080u); // coloured

    // The same description with trim style 0 and emblem 0, with trim styles from outside 1..13 and with
    // indices past the tables: all the same picture (base, background, pattern).
    CompositeTabard plain{};
    plain.patternIndex = 1;
    plain.backgroundColor = 0x12;
    plain.patternColor = 0x34;
    const std::vector<u32> patterned = Compose(&plain, 0, &dims);
    EXPECT_NE(patterned, team);
    CompositeTabard outside = plain;
    outside.trimStyle = 14;
    outside.emblemIndex = 100000;
    EXPECT_EQ(Compose(&outside, 0, &dims), patterned);
    // A trim style draws the trim; an emblem lands at x 104.
    CompositeTabard full = plain;
    full.trimStyle = 3;
    full.emblemIndex = 1;
    full.emblemColor = 0x56;
    const std::vector<u32> dressed = Compose(&full, 0, &dims);
    EXPECT_NE(dressed[64 * 256 + 20], patterned[64 * 256 + 20]);   // the trim's half-transparent white
    EXPECT_NE(dressed[10 * 256 + 110], patterned[10 * 256 + 110]); // inside the emblem
}

// The gadgets' props take a party's guild tabard through the composites' registered table: the mission
// client's seven words painted at full resolution in the team colour, the same picture as the composition.
TEST_F(CpsTexTest, PropsTakeThePartysTabardThroughTheRegisteredTable) {
    PutContent();
    PutTabardArt();
    CompositeRegister();
    const MissionTeamTabard words = {{0x12, 0x34, 0x56, 0, 1, 1, 3}};
    const CompositeTabard tabard = {0x12, 0x34, 0x56, 0, 1, 1, 3};
    ImgDims dims{}, paintedDims{};
    const std::vector<u32> expected = Compose(&tabard, 2, &dims);
    HGrTexture t = CompositeCreateTabardTexture(0);
    g_gadgetCompositeSeam.Get()->compositePaintTabard(t, &words, 2);
    GrTexModResetFrameCount();
    GrTextureFrameUpdate();
    const std::vector<u32> painted = Texels(t, &paintedDims);
    HandleClose(t);
    EXPECT_EQ(paintedDims.cx, dims.cx);
    EXPECT_EQ(painted, expected);
    EXPECT_NE(painted, Compose(nullptr, 2, &dims)); // more than the team colour
    g_gadgetCompositeSeam.Register(nullptr);
    g_gameCompositeSeam.Register(nullptr);
}

// The composed tabard as a picture: the texture sampled at the centre of every 8 x 8 block, each colour met
// named by a letter in the order of first appearance (so the layout is what is checked, not the exact
// shades of the colour table).
std::string TabardPicture(const std::vector<u32> &texels, const ImgDims &dims) {
    std::vector<u32> seen;
    std::string picture;
    for (u32 y = 4; y < dims.cy; y += 8) {
        for (u32 x = 4; x < dims.cx; x += 8) {
            const u32 colour = texels[y * dims.cx + x];
            size_t i = 0;
            while (i < seen.size() && seen[i] != colour) ++i;
            if (i == seen.size()) seen.push_back(colour);
            picture += (char)('A' + i);
        }
        picture += '\n';
    }
    return picture;
}

// Art with shapes: a pattern whose left half takes the pattern colour, a trim whose band runs along the
// edges, an emblem that is a disc. The composed tabard shows the background, the pattern's half, the trim
// band over both and the emblem's disc at its place.
TEST_F(CpsTexTest, ADressedTabardIsComposedInItsLayout) {
    PutContent();
    PutTabardArt();
    auto image = [&](u32 fileId, u32 side, auto texel) {
        std::vector<u32> texels((size_t)side * side);
        for (u32 y = 0; y < side; ++y)
            for (u32 x = 0; x < side; ++x) texels[(size_t)y * side + x] = texel(x, y, side);
        // DXT5 as the content's art is (the composition blits from it).
        std::vector<u8> blocks((size_t)side * side);
        const void *argb[1] = {texels.data()};
        void *dxt[1] = {blocks.data()};
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, {side, side}, 1, 0);
        const void *levels[1] = {blocks.data()};
        TArray<u8> out;
        ASSERT_TRUE(ImgDdsWrite(levels, nullptr, GR_FORMAT_DXT5, {side, side}, 1, &out));
        Put(fileId, 0, MdlBytes(out.Ptr(), out.Ptr() + out.Count()));
        Preread(fileId, 0);
    };
    image(ConstGuildGetTabardPattern(1), 256,
          [](u32 x, u32, u32 side) { return x < side / 2 ? 0xFF000000u : 0u; });
    image(ConstGuildGetTabardBase(0)->secondFile, 256, [](u32 x, u32 y, u32 side) {
        const u32 edge = std::min(std::min(x, side - 1 - x), std::min(y, side - 1 - y));
        return edge < 24 ? 0xFFFFFFFFu : 0u;
    });
    image(ConstGuildGetEmblem(1), 64, [](u32 x, u32 y, u32) {
        const i32 dx = (i32)x - 32, dy = (i32)y - 32;
        return dx * dx + dy * dy < 24 * 24 ? 0xFF0000FFu : 0u;
    });
    CompositeTabard tabard{};
    tabard.backgroundColor = 0x12;
    tabard.patternColor = 0x34;
    tabard.emblemColor = 0x56;
    tabard.patternIndex = 1;
    tabard.emblemIndex = 1;
    tabard.trimStyle = 3;
    ImgDims dims{};
    const std::string picture = TabardPicture(Compose(&tabard, 0, &dims), dims);
    const char *golden = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
                         "AAAAAAAAAAAAAAABBBCAAAAAAAAAAAAA\n"
                         "AAAAAAAAAAAAAABBBBBCAAAAAAAAAAAA\n"
                         "AAADDDDDDDDDDDBBBBBBEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDBBBBBCEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDCBBBBCEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDCBCCEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n"
                         "AAADDDDDDDDDDDDDEEEEEEEEEEEEEAAA\n";
    EXPECT_EQ(picture, golden) << picture;
}

// At half resolution every region and its place in the part's texture are halved. Component 3 owns two
// regions of the skin texture, (256, 128, 512, 256) and (384, 0, 512, 128) within bounds (256, 0, 512, 256):
// a half-size part texture of 128 x 128 in four coloured quarters gives its lower half to (128, 64) (128 x
// 64 texels) and its upper right quarter to (192, 0); the rest of the 256 x 128 skin texture is untouched.
TEST_F(CpsTexTest, RegionsAreHalvedAtHalfResolution) {
    PutContent();
    u32 count = 0;
    const ConstCompositeBlit *regions = ConstCompositeGetBlits(0, 0, MODEL_TEX_BLITID_SKIN, 3, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(regions[0].x, 256u);
    EXPECT_EQ(regions[0].y, 128u);
    EXPECT_EQ(regions[0].width, 256u);
    EXPECT_EQ(regions[0].height, 128u);
    const CompositeRect bounds = CompositeGetBlitBounds(0, 0, MODEL_TEX_BLITID_SKIN, 3);
    EXPECT_EQ(std::vector<u32>({bounds.x0, bounds.y0, bounds.x1, bounds.y1}),
              std::vector<u32>({256, 0, 512, 256}));
    constexpr u32 SIDE = 128, QUARTERS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    std::vector<u32> texels(SIDE * SIDE);
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) texels[y * SIDE + x] = QUARTERS[(y >= SIDE / 2) * 2 + (x >= SIDE / 2)];
    const void *levels[1] = {texels.data()};
    TArray<u8> file;
    ASSERT_TRUE(ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{SIDE, SIDE}, 1, &file));
    constexpr u32 PART = 0x7400;
    Put(PART, 0, MdlBytes(file.Ptr(), file.Ptr() + file.Count()));
    Preread(PART, 0);
    u32 scaled = 0;
    HGrTexture part = CompositeCacheGetTexture(PART, 2, &scaled);
    HModel model = CompositeCreateBodyModel(SKELETON, 1, {0, 0, 0}, 256);
    ASSERT_NE(model, nullptr);
    CompositeBlitComponent(model, part, 0, 0, MODEL_TEX_BLITID_SKIN, 3, 1, 0);
    HandleClose(part);
    HGrTexture skin = nullptr;
    ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &skin, nullptr);
    ASSERT_NE(skin, nullptr);
    ImgDims dims{};
    const std::vector<u32> out = Texels(skin, &dims);
    HandleClose(skin);
    HandleClose(model);
    ASSERT_EQ(dims.cx, 256u);
    ASSERT_EQ(dims.cy, 128u);
    const u32 untouched = out[0];
    for (u32 quarter : QUARTERS) EXPECT_NE(untouched, quarter);
    for (u32 y = 0; y < dims.cy; y += 8) {
        for (u32 x = 0; x < dims.cx; x += 8) {
            u32 expected = untouched;
            if (x >= 128 && y >= 64) expected = QUARTERS[2 + (x >= 192)];
            if (x >= 192 && y < 64) expected = QUARTERS[1];
            EXPECT_EQ(out[y * dims.cx + x], expected) << x << ", " << y;
        }
    }
}

TEST_F(CpsTexTest, UiImagesOfItems) {
    PutContent();
    // A model file with both user-interface images (texture and colour mask).
    MdlGenModel ui = MdlTestPreset("ui5");
    ui.uiImage.image = Dds(16, 0xFFC04020, true);
    ui.uiImage2.image = Dds(16, 0x80000000, true); // the mask: half of the dye
    ASSERT_TRUE(Ship(0x7400, MdlTestBuild(ui)));
    Preread(0x7400, MDL_STREAM_UI_IMAGE);
    Preread(0x7400, MDL_STREAM_UI_IMAGE2);
    ImgDims dims{};
    const struct {
        const char *name;
        u32 colour, flags;
        u32 side, format;
    } cases[] = {
        {"identity colour: the image itself", ITEM_COLOR_PLAIN_IDENTITY, 0, 16, 0},
        {"dyed: a new 64 x 64 DXT3 image", 0x0123, ITEM_FLAG_DYED, 64, GR_FORMAT_DXT3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture t = LoadUiTexture(0x7400, c.flags, c.colour, 3);
        ASSERT_NE(t, nullptr);
        Texels(t, &dims);
        EXPECT_EQ(dims.cx, c.side);
        if (c.format) EXPECT_EQ(TextureData(t)->m_format, c.format);
        HandleClose(t);
    }
    // A composite id whose record has no geometry: logged, a white 4 x 4 texture.
    HGrTexture white = LoadUiTexture(ID_EMBLEM, ITEM_FLAG_COMPOSITE, 0, 0);
    EXPECT_TRUE(Logged("LoadUiTexture(): Composite 10 does not have geometry."));
    const std::vector<u32> texels = Texels(white, &dims);
    EXPECT_EQ(dims.cx, 4u);
    EXPECT_EQ(texels[0], 0xFFFFFFFFu);
    HandleClose(white);
    // A model without a UI image: the fallback pair and a log line.
    HGrTexture fallback = LoadUiTexture(BODY, 0, 0, 0);
    EXPECT_TRUE(Logged("Model (fileId = 0x7001) missing ui texture."));
    HandleClose(fallback);
}

// A colour shift that records the texture it is applied to: the temporary of a masked blit.
class RecordingShift : public CIColorShift {
public:
    RecordingShift() : CIColorShift(ConstColorShift{{0, 1, 0, 1, 1}}) {}
    void Apply(HGrTexture texture) const override {
        const u32 id = IGrTextureGetId(IGrTextureFromHandle(texture));
        u32 levels = 0, flags = 0, bits = 0;
        IGrTextureGetDesc(id, &width, &height, &levels, &flags);
        IGrTextureGetFormatOption(id, 0, &format, &bits);
        ++applied;
    }
    mutable u32 width = 0, height = 0, format = 0, applied = 0;
};

// A masked blit colours a DXT5 temporary whose sides are the component's bounds (at the resolution) rounded
// up to powers of two, at least as wide as high: skin component 0 spans 256 x 128 at full resolution, main
// component 3 spans 512 x 256 (256 x 128 at half resolution), main component 2 spans 256 x 192 (128 x 96 at
// half resolution, so its temporary is 128 x 128), main component 0 spans 128 x 64. Without a mask the
// shift colours a copy of the part's own texture.
TEST_F(CpsTexTest, MaskedBlitsColourATemporaryOfTheBoundsRoundedToPowersOfTwo) {
    PutContent();
    struct Case {
        u32 blitId, component, resolution, width, height;
    };
    const Case cases[] = {
        {MODEL_TEX_BLITID_SKIN, 0, 0, 256, 128}, {COMPOSITE_BLIT_MAIN, 3, 1, 256, 128},
        {COMPOSITE_BLIT_MAIN, 3, 0, 512, 256},   {COMPOSITE_BLIT_MAIN, 2, 1, 128, 128},
        {COMPOSITE_BLIT_MAIN, 2, 0, 256, 256},   {COMPOSITE_BLIT_MAIN, 0, 0, 128, 64},
    };
    HGrTexture part = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {512, 512}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture mask = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {512, 512}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    HModel models[2] = {CompositeCreateBodyModel(SKELETON, 0, {0, 0, 0}, 256),
                        CompositeCreateBodyModel(SKELETON, 1, {0, 0, 0}, 256)};
    ASSERT_TRUE(models[0] && models[1]);
    for (const Case &c : cases) {
        RecordingShift masked, plain;
        ITextureBlit(models[c.resolution], part, 0, 0, c.blitId, c.component, c.resolution, 0, masked, mask);
        ITextureBlit(models[c.resolution], part, 0, 0, c.blitId, c.component, c.resolution, 0, plain, nullptr);
        EXPECT_EQ(masked.applied, 1u);
        EXPECT_EQ(std::vector<u32>({masked.width, masked.height, masked.format}),
                  std::vector<u32>({c.width, c.height, (u32)GR_FORMAT_DXT5}))
            << "blit " << c.blitId << " component " << c.component << " resolution " << c.resolution;
        EXPECT_EQ(plain.applied, 1u);
        EXPECT_NE(plain.format, (u32)GR_FORMAT_DXT5);
    }
    for (HModel model : models) HandleClose(model);
    HandleClose(mask);
    HandleClose(part);
}

} // namespace cpstex_test

// Player composites over cpsgen's data and mdlgen's parts: the geometry list with overlays and hidden
// components, textures still loading, appearance changes and heights, items refused, the summary and
// manifests, and the dressed composite's blit textures read back region by region at both resolutions.
#include "tests/game/composite/cpstest.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>

namespace cpsplayer_test {

using namespace cpstest;

class CpsPlayerTest : public CpsTest {
protected:
    HCompositePlayer Create(u32 appearance, u32 resolution = 0, u32 flags = 0) {
        HModel model = nullptr;
        f32 scale = 0;
        HCompositePlayer h = Keep(CompositePlayerCreate(flags, resolution, appearance, {0, 0, 0}, &model, &scale));
        EXPECT_NE(model, nullptr);
        EXPECT_GT(scale, 0.0f);
        HandleCloseSafe(model);
        return h;
    }
};

TEST_F(CpsPlayerTest, BasePartsComeFromTheAppearanceAndTheModelIsBuiltFromTheirGeometry) {
    PutContent();
    HCompositePlayer h = Create(Appearance(0));
    CICompositePlayer *p = PlayerOf(h);
    EXPECT_EQ(p->m_race, 0u);
    EXPECT_EQ(p->m_profession, PROFESSION);
    EXPECT_EQ(p->m_componentBase[0].m_id, ID_FACE0);
    EXPECT_EQ(p->m_componentBase[2].m_id, ID_HAIR0);
    // Components 3, 4, 5, 6 take the first ids of types 3, 5, 6, 4.
    EXPECT_EQ(p->m_componentBase[3].m_id, ID_BODY3);
    EXPECT_EQ(p->m_componentBase[4].m_id, ID_BODY5);
    EXPECT_EQ(p->m_componentBase[5].m_id, ID_BODY6);
    EXPECT_EQ(p->m_componentBase[6].m_id, ID_BODY4);
    // Base parts always take both shifts.
    EXPECT_EQ(p->m_componentBase[3].m_flags & 3, 3u);
    EXPECT_TRUE(p->IsPending());
    Settle();
    EXPECT_FALSE(p->IsPending());
    EXPECT_EQ(ModelHasGeometry(p->m_model), 1u);
    EXPECT_EQ(p->m_geometryChanged, 0u);
    // Sex 1 takes the other face list.
    HCompositePlayer h1 = Create(Appearance(1));
    EXPECT_EQ(PlayerOf(h1)->m_componentBase[0].m_id, ID_FACE1);
    EXPECT_EQ(PlayerOf(h1)->m_componentBase[2].m_id, ID_HAIR1);
}

TEST_F(CpsPlayerTest, ItemsReplaceOrOverlayBasePartsAndHiddenComponentsLeaveTheList) {
    PutContent();
    HCompositePlayer h = Create(Appearance(0));
    CICompositePlayer *p = PlayerOf(h);
    Settle();
    struct Case {
        const char *name;
        u32 item;
        u32 component;
        std::vector<u32> geometry; // what component 3 contributes, in order
    };
    const Case cases[] = {
        {"item replaces the base", ID_ITEM15, 3, {BODY}},
        {"overlay keeps the base first", ID_OVERLAY15, 3, {BODY, HEAD}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompositeSetItem(h, c.item, 0, 0);
        EXPECT_EQ(p->m_componentItem[c.component].m_id, c.item);
        EXPECT_TRUE(p->m_geometryChanged & (1u << c.component));
        Settle();
        EXPECT_EQ(p->m_componentClassIndex[c.component], c.item == ID_OVERLAY15 ? 3u : 2u); // after face and hair
        std::vector<u32> all = Geometry(p);
        // face, hair, then component 3's entries
        ASSERT_GE(all.size(), 2 + c.geometry.size());
        EXPECT_EQ(std::vector<u32>(all.begin() + 2, all.begin() + 2 + c.geometry.size()), c.geometry);
    }
    // A costume headpiece hides the face: base and item of component 0 leave the list.
    const size_t before = Geometry(p).size();
    CompositeSetComponentMasks(h, 0, 1, 0, 1);
    EXPECT_TRUE(p->m_geometryChanged & 1);
    Settle();
    EXPECT_EQ(Geometry(p).size(), before - 1);
    EXPECT_EQ(p->m_componentClassIndex[0], COMPOSITE_NO_CLASS_INDEX);
    // Masks that change nothing still join the pending list.
    CompositeSetComponentMasks(h, 0, 1, 0, 1);
    EXPECT_TRUE(p->IsPending());
    Settle();

    // Removing the head covering (component 2) also empties component 1.
    CompositeSetItem(h, ID_ITEM19, 0, 0);
    CompositeSetItem(h, ID_ITEM17, 0, 0);
    EXPECT_EQ(p->m_componentItem[1].m_id, ID_ITEM19);
    EXPECT_EQ(p->m_componentItem[2].m_id, ID_ITEM17);
    Settle();
    CompositeClearItems(h);
    for (const CICompositeComponent &c : p->m_componentItem) EXPECT_EQ(c.m_id, 0u);
    EXPECT_EQ(p->m_geometryChanged, 0xFFFFu);
    Settle();
}

TEST_F(CpsPlayerTest, RefusedItemsChangeNothing) {
    PutContent();
    HCompositePlayer h = Create(Appearance(0));
    CICompositePlayer *p = PlayerOf(h);
    Settle();
    const struct {
        u32 id;
        const char *logged;
    } cases[] = {
        {ID_OTHER, "Composite item 19 is not compatible with character profession 1"},
        {ID_DEV, "Composite item 18 marked with DEV flag used in LIVE build"},
        {ID_SKELETON, "CICompositePlayer::SetItem(): Undefined component for composite item 1."},
        {ID_COUNT + 5, "is not a composite record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Log().clear();
        CompositeSetItem(h, c.id, 0, 0);
        for (const CICompositeComponent &item : p->m_componentItem) EXPECT_EQ(item.m_id, 0u);
        EXPECT_FALSE(p->IsPending());
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
}

TEST_F(CpsPlayerTest, AppearanceChangesRescaleRecolourOrAskForANewComposite) {
    PutContent();
    // Heights -8 and 7 are the ends of the profession's range (base 1.05, sex 1 lower by 0.06).
    const struct {
        u32 sex;
        i32 height;
        f32 scale;
    } heights[] = {{0, -8, 0.97f}, {0, 7, 1.13f}, {1, -8, 0.91f}, {1, 7, 1.07f}, {0, 0, 0.97f + 8 * 0.16f / 15}};
    for (const auto &c : heights) {
        SCOPED_TRACE(testing::Message() << "sex " << c.sex << " height " << c.height);
        EXPECT_NEAR(CompositeGetPlayerScale(Appearance(c.sex, c.height), c.sex, PROFESSION), c.scale, 1e-5);
    }
    HCompositePlayer h = Create(Appearance(0, -8));
    CICompositePlayer *p = PlayerOf(h);
    Settle();
    f32 scale = 0;
    // A new sex: false, nothing applied.
    EXPECT_FALSE(CompositeSetAppearance(h, Appearance(1, -8), &scale));
    EXPECT_EQ(p->m_appearance, Appearance(0, -8));
    EXPECT_NEAR(scale, 0.97f, 1e-5);
    // Only the height: rescaled, true, not pending.
    EXPECT_TRUE(CompositeSetAppearance(h, Appearance(0, 7), &scale));
    EXPECT_NEAR(scale, 1.13f, 1e-5);
    EXPECT_NEAR(ModelGetScale(p->m_model), 1.13f, 1e-5);
    EXPECT_FALSE(p->IsPending());
    // The same again: true, nothing changes.
    EXPECT_TRUE(CompositeSetAppearance(h, Appearance(0, 7), &scale));
    // A new skin colour: every component is blitted again.
    EXPECT_TRUE(CompositeSetAppearance(h, Appearance(0, 7) | CharCliAppearanceEncode(7, 1), &scale));
    EXPECT_EQ(p->m_blitChanged, 0xFFFFu);
    EXPECT_TRUE(p->IsPending());
    Settle();
}

TEST_F(CpsPlayerTest, TexturesStillLoadingKeepTheCompositePendingUntilTheFullFilesArrive) {
    // Only the half-size files: full-resolution parts show them scaled up.
    PutContent(false, true);
    HCompositePlayer h = Create(Appearance(0));
    CICompositePlayer *p = PlayerOf(h);
    EXPECT_NE(p->m_loading, 0u);
    ImgDims dims{};
    u32 scaled = 0;
    HGrTexture placeholder = CompositeCacheGetTexture(TextureId(8), COMPOSITE_CACHE_PLACEHOLDER_OK, &scaled);
    EXPECT_EQ(scaled, 1u);
    Texels(placeholder, &dims);
    EXPECT_EQ(dims.cx, 512u); // twice the half-size file
    HandleClose(placeholder);
    CompositeUpdatePending();
    EXPECT_TRUE(p->IsPending());
    CompositeUpdatePending();
    EXPECT_TRUE(p->IsPending()); // polled again
    // The full files arrive: the next full request replaces the entry, the refresh swaps it in.
    for (u32 i = 0; i < std::size(COLOURS); ++i) PutTexture(TextureId(i), COLOURS[i], 512, true);
    Settle();
    EXPECT_FALSE(p->IsPending());
    EXPECT_EQ(p->m_loading, 0u);
    HGrTexture full = CompositeCacheGetTexture(TextureId(8), COMPOSITE_CACHE_PLACEHOLDER_OK, &scaled);
    EXPECT_EQ(scaled, 0u);
    HandleClose(full);
    // Low resolution: flags 1 read the half-size file, flags 3 the full file without its top level; both
    // under the key with bit 31.
    const u32 cached = CompositeCacheCount();
    HGrTexture low = CompositeCacheGetTexture(TextureId(7), COMPOSITE_CACHE_LOW_RES, &scaled);
    Texels(low, &dims);
    EXPECT_EQ(dims.cx, 256u);
    HandleClose(low);
    EXPECT_EQ(CompositeCacheCount(), cached + 1);
    // Flags 3 (another texture, so that the key is new): the full file less its top level.
    HGrTexture reduced = CompositeCacheGetTexture(TextureId(6), COMPOSITE_CACHE_LOW_RES | COMPOSITE_CACHE_PLACEHOLDER_OK,
                                                  &scaled);
    EXPECT_EQ(scaled, 0u);
    Texels(reduced, &dims);
    EXPECT_EQ(dims.cx, 256u);
    HandleClose(reduced);
    // The same request again is the same entry.
    HGrTexture again = CompositeCacheGetTexture(TextureId(7), COMPOSITE_CACHE_LOW_RES, &scaled);
    EXPECT_EQ(CompositeCacheCount(), cached + 2);
    HandleClose(again);
}

TEST_F(CpsPlayerTest, DressedCompositeBlitTexturesHoldEachRegionsColourAtBothResolutions) {
    PutContent();
    for (u32 resolution = 0; resolution < COMPOSITE_RESOLUTIONS; ++resolution) {
        SCOPED_TRACE(resolution);
        HCompositePlayer h = Create(Appearance(0), resolution);
        CICompositePlayer *p = PlayerOf(h);
        for (u16 id = ID_ITEM14; id <= ID_ITEM19; ++id) CompositeSetItem(h, id, 0, 0);
        Settle();
        // Items without mask files blit plainly, so each item component's regions of blit texture 1 hold its
        // main texture's colour where no later component paints over them.
        HGrTexture main = nullptr;
        ModelGetTexture(p->m_model, COMPOSITE_BLIT_MAIN, &main, nullptr);
        ASSERT_NE(main, nullptr);
        ImgDims dims{};
        const std::vector<u32> texels = Texels(main, &dims);
        EXPECT_EQ(dims.cx, 512u >> resolution);
        HandleClose(main);
        const u32 s = 1u << resolution;
        u32 checked = 0;
        for (u32 c = 1; c <= 6; ++c) {
            u32 count = 0;
            const ConstCompositeBlit *regions = ConstCompositeGetBlits(PROFESSION, 0, COMPOSITE_BLIT_MAIN, c, &count);
            for (u32 r = 0; r < count; ++r) {
                const u32 x = (regions[r].x + regions[r].width / 2) / s, y = (regions[r].y + regions[r].height / 2) / s;
                // The last component (in rebuild order) whose region covers the texel painted it.
                u32 painter = COMPOSITE_COMPONENTS;
                for (u32 other = 0; other < COMPOSITE_COMPONENTS; ++other) {
                    u32 n = 0;
                    const ConstCompositeBlit *o = ConstCompositeGetBlits(PROFESSION, 0, COMPOSITE_BLIT_MAIN, other, &n);
                    for (u32 k = 0; k < n; ++k)
                        if (x >= o[k].x / s && x < (o[k].x + o[k].width) / s && y >= o[k].y / s &&
                            y < (o[k].y + o[k].height) / s)
                            painter = other;
                }
                if (painter < 1 || painter > 6) continue;
                // Component c is filled by item type 14 + k where the type's component is c.
                u32 colour = 0;
                for (u32 k = 0; k < 6; ++k)
                    if (ConstCompositeGetComponent(14 + k) == painter) colour = COLOURS[k];
                EXPECT_EQ(texels[y * dims.cx + x], colour) << "component " << c << " region " << r << " at " << x
                                                           << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 4u);
    }
}

// A letter per colour of the content (R red, G green, B blue, Y yellow, C cyan, M magenta, W white, K
// black), '.' for the background's grey and '?' for anything else (an edge, a shade the texture codes
// round): a picture's pixels as text.
char ColourLetter(u32 argb) {
    static const std::pair<u32, char> letters[] = {{0xFF0000, 'R'}, {0x00FF00, 'G'}, {0x0000FF, 'B'},
                                                   {0xFFFF00, 'Y'}, {0x00FFFF, 'C'}, {0xFF00FF, 'M'},
                                                   {0xFFFFFF, 'W'}, {0x000000, 'K'}, {0x202020, '.'}};
    for (const auto &[rgb, letter] : letters)
        if ((argb & 0xFFFFFF) == rgb) return letter;
    return '?';
}

// The dressed composite drawn: body and head as the composite's parts are made, their one material in the
// main blit slot, so the picture shows the items' colours where the parts' texture coordinates meet their
// regions: the parts' rows run down the main texture, so each shows the torso (green), the legs (blue),
// the hair covering (yellow) and the head item (magenta) in bands ('?' where colours blend at a band's
// edge). Posed at its first frame and seen from the front (along +y), heights upwards, 2 units a pixel.
TEST_F(CpsPlayerTest, ADressedCompositeIsDrawnInItsItemsColours) {
    PutContent();
    for (const auto &[fileId, preset] :
         {std::pair<u32, const char *>{BODY, "parts/body"}, {HEAD, "parts/head"}}) {
        MdlGenModel part = MdlTestPreset(preset);
        part.geometry.materials[0].textures[0].texArray = (i8)COMPOSITE_BLIT_MAIN;
        ASSERT_TRUE(Ship(fileId, MdlTestBuild(part)));
    }
    HCompositePlayer h = Create(Appearance(0));
    for (u16 id = ID_ITEM14; id <= ID_ITEM19; ++id) CompositeSetItem(h, id, 0, 0);
    Settle();
    CICompositePlayer *p = PlayerOf(h);
    ASSERT_EQ(ModelHasGeometry(p->m_model), 1u);
    CModel *m = ModelGetInstance(p->m_model);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{-64, -64, 64, 64}, 1000);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const f32 r0[4] = {1, 0, 0, 0}, r1[4] = {0, 0, -1, -55}, r2[4] = {0, -1, 0, 200};
    GrTransformLoad(GR_TRANSFORM_WORLD, GrMatrixFromRows(r0, r1, r2));
    m->AnimateSkeleton(0);
    GrModelCaptureView(m->m_grModel);
    GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF202020);
    GrDeviceRenderModels(m_device, 1, &m->m_grModel, 0);
    std::vector<u32> pixels(64 * 64);
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{64, 64}, pixels.data());
    GrDeviceEndFrame(m_device);
    std::string picture;
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 64; ++x) picture += ColourLetter(pixels[y * 64 + x]);
        picture += '\n';
    }
    const char *golden =
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        ".............................???????............................\n"
        ".............................???????............................\n"
        ".............................?YYYYY?............................\n"
        ".............................YYYYYYY............................\n"
        ".............................???????............................\n"
        "............................?????????...........................\n"
        "............................?BBBBBBB?...........................\n"
        "............................?????????...........................\n"
        "............................GGGGGGGGG...........................\n"
        "............................?????????...........................\n"
        "...........................??MMM??????..........................\n"
        "...........................?MMMM??????..........................\n"
        "...........................??MMM??????..........................\n"
        "...........................???????????..........................\n"
        "...........................?YYYYYYYYY?..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "...........................YYYYYYYYYYY..........................\n"
        "..........................????????????..........................\n"
        "..........................?BBBBBBBBBBB?.........................\n"
        "..........................?BBBBBBBBBBB?.........................\n"
        "..........................?BBBBBBBBBBB?.........................\n"
        "..........................?BBBBBBBBBBB?.........................\n"
        "..........................?BBBBBBBBBBB?.........................\n"
        "..........................?????????????.........................\n"
        "..........................??GGGGGGGGG??.........................\n"
        "..........................GGGGGGGGGGGGG.........................\n"
        "..........................GGGGGGGGGGGGG.........................\n"
        "..........................GGGGGGGGGGGGG.........................\n"
        "..........................GGGGGGGGGGGGG.........................\n"
        "..........................??GGGGGGGGG??.........................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n";
    EXPECT_EQ(picture, golden) << picture;
}

TEST_F(CpsPlayerTest, ADyeColoursAnItemThroughItsMask) {
    PutContent();
    const u32 component = ConstCompositeGetComponent(16);
    // A texel of the component that no later component paints over.
    u32 count = 0;
    const ConstCompositeBlit *regions = ConstCompositeGetBlits(PROFESSION, 0, COMPOSITE_BLIT_MAIN, component, &count);
    ASSERT_GT(count, 0u);
    const u32 x = regions[0].x + regions[0].width / 2, y = regions[0].y + regions[0].height / 2;
    for (u32 other = component + 1; other < COMPOSITE_COMPONENTS; ++other) {
        u32 n = 0;
        const ConstCompositeBlit *o = ConstCompositeGetBlits(PROFESSION, 0, COMPOSITE_BLIT_MAIN, other, &n);
        for (u32 k = 0; k < n; ++k)
            if (x >= o[k].x && x < o[k].x + o[k].width && y >= o[k].y && y < o[k].y + o[k].height)
                GTEST_SKIP() << "the first region is painted over";
    }
    const struct {
        u32 id;
        bool coloured;
    } cases[] = {{ID_MASKED_CLEAR, false}, {ID_MASKED_OPAQUE, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        HCompositePlayer h = Create(Appearance(0));
        CICompositePlayer *p = PlayerOf(h);
        CompositeSetItem(h, c.id, 0x0123, 7);
        EXPECT_EQ(p->m_componentItem[component].m_flags & (COMPONENT_SHIFT0 | COMPONENT_SHIFT1), COMPONENT_SHIFT0);
        ASSERT_NE(p->m_componentItem[component].m_shift[0], nullptr);
        Settle();
        HGrTexture main = nullptr;
        ModelGetTexture(p->m_model, COMPOSITE_BLIT_MAIN, &main, nullptr);
        ImgDims dims{};
        const std::vector<u32> texels = Texels(main, &dims);
        HandleClose(main);
        EXPECT_EQ((texels[y * dims.cx + x] & 0xFFFFFF) != (COLOURS[2] & 0xFFFFFF), c.coloured)
            << std::hex << texels[y * dims.cx + x];
    }
}

TEST_F(CpsPlayerTest, SummaryManifestsAndTheControlledPlayer) {
    PutContent();
    CompositeSummary summary;
    memset(&summary, 0xAB, sizeof(summary));
    EXPECT_FALSE(CompositeGetSummary(nullptr, &summary)); // no controlled player
    const CompositeSummary zero{};
    EXPECT_EQ(memcmp(&summary, &zero, sizeof(zero)), 0);

    HCompositePlayer h = Create(Appearance(0));
    CompositeSetControlledPlayer(h);
    CompositeSetControlledPlayer(h); // the same again stays alive
    HandleClose(h);
    m_handles.clear();
    ASSERT_NE(CompositeGetControlledPlayer(), nullptr);
    EXPECT_TRUE(CompositeGetSummary(nullptr, &summary));
    EXPECT_EQ(summary.appearance, Appearance(0));
    EXPECT_EQ(summary.count, 0u);
    // The geometry of an item for the controlled player's sex; slot 10 first; none for a non-item.
    EXPECT_EQ(CompositeGetGeometry(ID_ITEM15), BODY);
    EXPECT_EQ(CompositeGetGeometry(ID_MODEL_ITEM), BODY);
    EXPECT_EQ(CompositeGetGeometry(ID_FACE0), 0u);
    EXPECT_TRUE(Logged("Composite id 2 is not an item."));

    TArray<u32> files;
    const u32 ids[] = {ID_FACE0, ID_ITEM14, ID_DEV};
    CompositeGetManifestFiles(3, ids, &files);
    EXPECT_TRUE(Logged("Non-item composite 2 requested for manifest"));
    // The face's files (geometry and texture for both sexes), the item's; nothing of the DEV record.
    EXPECT_EQ(std::vector<u32>(files.Ptr(), files.Ptr() + files.Count()),
              (std::vector<u32>{HEAD, TextureId(9), HEAD, TextureId(9), BODY, TextureId(0), BODY, TextureId(0)}));
    files.Clear();
    CompositeGetAllManifestFiles(&files);
    // Texture slots name their half-size files.
    EXPECT_NE(std::find(files.Ptr(), files.Ptr() + files.Count(), TextureId(9) + 1), files.Ptr() + files.Count());
    EXPECT_EQ(std::find(files.Ptr(), files.Ptr() + files.Count(), TextureId(9)), files.Ptr() + files.Count());
    CompositeSetControlledPlayer(nullptr);
    EXPECT_EQ(CompositeCount(), 0u);
}

TEST_F(CpsPlayerTest, WithoutDataOrAssetsCompositesAreThePlaceholder) {
    // No data file: logged, asked for, and composites are the model system's placeholder.
    CompositeInitialize();
    EXPECT_FALSE(CompositeDataIsLoaded());
    HCompositePlayer h = Create(Appearance(0));
    CICompositePlayer *p = PlayerOf(h);
    EXPECT_EQ(ModelHasGeometry(p->m_model), 0u);
    EXPECT_TRUE(Logged("Failed to find any composite assets"));
    CompositeSetItem(h, ID_ITEM14, 0, 0); // refused, no assertion
    Settle();
    // Once the data has loaded, new composites are built.
    PutContent();
    HCompositePlayer built = Create(Appearance(0));
    Settle();
    EXPECT_EQ(ModelHasGeometry(PlayerOf(built)->m_model), 1u);
}

TEST_F(CpsPlayerTest, MissingAssetsAreSubstitutedWithALogLine) {
    PutContent();
    // Profession 3 has no assets in any race or sex: the search goes on through the professions after it
    // and wraps round to profession 1, the only one with assets.
    HCompositePlayer h = Create(CharCliAppearanceEncode(3, 3) | CharCliAppearanceEncode(4, 0));
    CICompositePlayer *p = PlayerOf(h);
    EXPECT_EQ(p->m_profession, PROFESSION);
    EXPECT_TRUE(Logged("Composite: Missing skeleton [race 0, sex 0, profession 3]"));
    EXPECT_TRUE(Logged("Composite: Substituting [race 0, sex 0, profession 1]"));
}

} // namespace cpsplayer_test

// The sample content cpsgen writes into the interface's content folder: every file the data file names is
// written, item icons come from the items' own models in their armour's colour (not the placeholder), a
// player of each race, sex and profession dresses in the sample armour with each region's colour in its
// blit texture, the weapon links at the body's action points, and the monster wears its skin.
#include "tests/game/composite/cpstest.h"

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpstex.h"
#include "game/const/constcostume.h"
#include "game/const/programmer/constguild.h"
#include "game/const/tool/constcomposite.h"
#include "game/item/cli/itcliint.h"
#include "tests/game/agentview/avgolden.h"

#include <set>

namespace cpssample_test {

using namespace cpstest;

class CpsSampleTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // The model files' release times read the context's clock.
        if (auto *clock = (TimeContextClock *)PropGet(PROP_SLOT_TIME))
            clock->realTime = TimeSecondsToFileTime(100000);
    }
    void TearDown() override {
        CpsTest::TearDown();
        CharCliContextReset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Every file of the sample, the models shipped and bloated, the rest as they are (read ahead).
    void PutSample() {
        m_files = CpsGenSampleFiles();
        ASSERT_FALSE(m_files.empty());
        for (const auto &[id, bytes] : m_files) {
            if (id == COMPOSITE_DATA_FILE_ID) continue;
            if (id < CPSGEN_FILE_SKIN) {
                ASSERT_TRUE(Ship(id, MdlBytes(bytes.begin(), bytes.end()))) << id;
            } else {
                Put(id, 0, MdlBytes(bytes.begin(), bytes.end()));
                Preread(id, 0);
            }
        }
        const std::vector<u8> &data = m_files.at(COMPOSITE_DATA_FILE_ID);
        Put(COMPOSITE_DATA_FILE_ID, 0, MdlBytes(data.begin(), data.end()));
        CompositeInitialize();
        ASSERT_TRUE(CompositeDataIsLoaded());
    }
    // The main blit texture of the player's body model as the device holds it.
    static std::vector<u32> MainTexels(CICompositePlayer *p, ImgDims *dims) {
        HGrTexture main = nullptr;
        ModelGetTexture(p->m_model, COMPOSITE_BLIT_MAIN, &main, nullptr);
        if (!main) return {};
        std::vector<u32> texels = Texels(main, dims);
        HandleClose(main);
        return texels;
    }
    // The texels at the centres of the component's regions in the main blit texture that no later component
    // paints over.
    static std::vector<u32> PaintedBy(CICompositePlayer *p, u32 component, const std::vector<u32> &texels,
                                      ImgDims dims) {
        const u32 s = 1u << p->m_resolution;
        std::vector<u32> out;
        u32 count = 0;
        const ConstCompositeBlit *regions =
            ConstCompositeGetBlits(p->m_profession, p->m_sex, COMPOSITE_BLIT_MAIN, component, &count);
        for (u32 r = 0; r < count; ++r) {
            const u32 x = (regions[r].x + regions[r].width / 2) / s,
                      y = (regions[r].y + regions[r].height / 2) / s;
            u32 painter = COMPOSITE_COMPONENTS;
            for (u32 other = 0; other < COMPOSITE_COMPONENTS; ++other) {
                u32 n = 0;
                const ConstCompositeBlit *o =
                    ConstCompositeGetBlits(p->m_profession, p->m_sex, COMPOSITE_BLIT_MAIN, other, &n);
                for (u32 k = 0; k < n; ++k)
                    if (x >= o[k].x / s && x < (o[k].x + o[k].width) / s && y >= o[k].y / s &&
                        y < (o[k].y + o[k].height) / s)
                        painter = other;
            }
            if (painter == component && y * dims.cx + x < texels.size())
                out.push_back(texels[y * dims.cx + x]);
        }
        return out;
    }
    // The body model as the model system renders it, seen from the front (from -y, height up the picture)
    // on a blue screen of the device's 64 x 64 pixels.
    std::vector<u32> Picture(HModel model) {
        constexpr u32 SIDE = 64;
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.25f, 4000, 1, 0);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -400, -75}, {0, 0, -75}, {0, 0, -1});
        ModelSystemUpdate(0.1f);
        ModelSetView(0, -400, -75, 0, 1, 0);
        TArray<HGrModel> queue{4};
        ModelRender(model, 0.1f, &queue, 0);
        GrModelCaptureViewArray(queue.Count(), queue.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF306090);
        GrDeviceRenderModels(m_device, queue.Count(), queue.Ptr(), 0);
        std::vector<u32> pixels(SIDE * SIDE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{SIDE, SIDE}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // Pixels of the picture in the colour, each channel within 4 (the DXT codes round the skin's colour).
    static u32 Count(const std::vector<u32> &pixels, u32 colour) {
        return (u32)std::count_if(pixels.begin(), pixels.end(), [&](u32 p) {
            for (u32 shift = 0; shift < 24; shift += 8)
                if (std::abs((i32)((p >> shift) & 0xFF) - (i32)((colour >> shift) & 0xFF)) > 4) return false;
            return true;
        });
    }
    std::map<u32, std::vector<u8>> m_files;
    PropContext *m_context = nullptr;
};

TEST_F(CpsSampleTest, EveryFileTheDataNamesIsWrittenAndTheManifestAsksForNothingElse) {
    PutSample();
    u32 records = 0;
    const CompositeRecord *r = CompositeDataGetRecords(&records);
    // The costume pieces' ids are the costume tables' own (up to 55809); the unused ids below them are empty.
    EXPECT_EQ(records, 55810u);
    std::set<u32> named;
    for (u32 id = 1; id < records; ++id)
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (r[id].file[slot]) {
                named.insert(r[id].file[slot]);
                EXPECT_TRUE(m_files.count(r[id].file[slot])) << "record " << id << " slot " << slot;
                // Texture slots have their half-size file under the next id.
                if (CompositeDataGetFileFlags(slot)) EXPECT_TRUE(m_files.count(r[id].file[slot] + 1));
            }
    TArray<u32> manifest;
    CompositeGetAllManifestFiles(&manifest);
    ASSERT_GT(manifest.Count(), 0u);
    for (u32 i = 0; i < manifest.Count(); ++i) EXPECT_TRUE(m_files.count(manifest[i])) << manifest[i];
    // Records share their files: the content stays a few dozen files for some 2000 records.
    EXPECT_LT(m_files.size(), 54u);
    // Every race, sex and profession has the parts a player needs from the data file (the skin and hair
    // colour tables, not the content, leave some races out of some professions).
    for (u32 race = 0; race < COMPOSITE_APPEARANCE_RACES; ++race)
        for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession)
            for (u32 sex = 0; sex < 2; ++sex) CompositeFindAssets(0, race, sex, profession, true);
    for (const char *part : {"skeleton", "face", "hair", "base"})
        EXPECT_FALSE(Logged(std::string("Missing ") + part));
}

TEST_F(CpsSampleTest, ItemIconsShowTheirArmoursColourNotThePlaceholder) {
    PutSample();
    for (u32 profession : {1u, 6u, 10u}) {
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << " type " << type);
            const u16 id = CpsGenSampleItem(profession, type);
            EXPECT_EQ(CompositeGetType(id), type);
            EXPECT_TRUE(CompositeMatches(id, profession, type));
            const u32 model = CPSGEN_FILE_ITEM_MODEL + type - COMPOSITE_TYPE_FIRST_ITEM;
            Preread(model, MDL_STREAM_UI_IMAGE);
            HGrTexture icon = CompositeLoadUiTextureForFlags(id, ITEM_FLAG_COMPOSITE);
            ASSERT_NE(icon, nullptr);
            ImgDims dims{};
            const std::vector<u32> texels = Texels(icon, &dims);
            HandleClose(icon);
            EXPECT_EQ(dims.cx, CPSGEN_ICON_SIDE);
            EXPECT_EQ(dims.cy, CPSGEN_ICON_SIDE);
            const u32 colour = CpsGenArmourColour(type);
            EXPECT_EQ(std::count(texels.begin(), texels.end(), colour), (long)texels.size());
        }
    }
    EXPECT_FALSE(Logged("missing ui texture"));
}

TEST_F(CpsSampleTest, TheAlternateSkeletonFindsTheAssetsTheMainOneDoes) {
    // Character select and the doll make their figures on the alternate skeleton.
    PutSample();
    u32 found = 0;
    for (u32 race = 0; race < 3; ++race)
        for (u32 sex = 0; sex < 2; ++sex)
            for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession) {
                const bool main = CompositeFindAssets(0, race, sex, profession, false);
                EXPECT_EQ(CompositeFindAssets(COMPOSITE_CREATE_SKELETON_ALT, race, sex, profession, false),
                          main)
                    << race << " " << sex << " " << profession;
                found += main;
            }
    EXPECT_GE(found, 3u * 2 * 6);
}

TEST_F(CpsSampleTest, PlayersOfEachRaceSexAndProfessionDressInTheSampleArmour) {
    PutSample();
    const struct {
        u32 race, sex, profession, resolution;
    } cases[] = {{0, 0, 1, 0}, {1, 1, 4, 0}, {2, 0, 7, 1}, {2, 1, 10, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "race " << c.race << " sex " << c.sex << " profession "
                                        << c.profession << " resolution " << c.resolution);
        const u32 appearance = CharCliAppearanceEncode(3, c.profession) | CharCliAppearanceEncode(4, c.race) |
                               CharCliAppearanceEncode(6, c.sex);
        HModel model = nullptr;
        f32 scale = 0;
        HCompositePlayer h = CompositePlayerCreate(0, c.resolution, appearance, {0, 0, 0}, &model, &scale);
        HandleCloseSafe(model);
        ASSERT_NE(h, nullptr);
        CICompositePlayer *p = PlayerOf(h);
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type)
            CompositeSetItem(h, CpsGenSampleItem(c.profession, type), 0, 0);
        Settle();
        EXPECT_FALSE(CompositePendingList().Head());
        ImgDims dims{};
        const std::vector<u32> texels = MainTexels(p, &dims);
        ASSERT_FALSE(texels.empty());
        EXPECT_EQ(dims.cx, CPSGEN_TEXTURE_SIDE >> c.resolution);
        // The centre of each item component's region holds the colour of the item last painted there.
        u32 checked = 0;
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type) {
            for (u32 texel : PaintedBy(p, ConstCompositeGetComponent(type), texels, dims)) {
                EXPECT_EQ(texel, CpsGenArmourColour(type)) << "type " << type;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0u);
        HandleClose(h);
    }
}

// A sample player drawn: the body and head parts show what the composite painted into the body model's
// main blit texture, so a dressed player shows its armour's colours where their regions lie on the parts,
// at full and at half resolution alike; undressed, the same parts show the race's skin and none of them.
TEST_F(CpsSampleTest, ADrawnPlayerShowsItsArmoursColours) {
    PutSample();
    const u32 appearance = CharCliAppearanceEncode(3, 1) | CharCliAppearanceEncode(4, 0);
    std::vector<u32> pictures[2];
    for (u32 resolution = 0; resolution < 2; ++resolution) {
        SCOPED_TRACE(resolution);
        HModel model = nullptr;
        HCompositePlayer h = CompositePlayerCreate(0, resolution, appearance, {0, 0, 0}, &model, nullptr);
        ASSERT_NE(h, nullptr);
        Settle();
        const std::vector<u32> bare = Picture(model);
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type) {
            EXPECT_EQ(Count(bare, CpsGenArmourColour(type)), 0u) << "type " << type;
            CompositeSetItem(h, CpsGenSampleItem(1, type), 0, 0);
        }
        EXPECT_GT(Count(bare, 0xFFC68A65), 100u) << "the skin of race 0";
        Settle();
        const std::vector<u32> dressed = Picture(model);
        u32 shown = 0;
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type)
            shown += Count(dressed, CpsGenArmourColour(type)) > 20;
        EXPECT_GE(shown, 4u) << "armour colours on the figure";
        pictures[resolution] = dressed;
        HandleClose(model);
        HandleClose(h);
    }
    avtest::GoldenIn(TN_CPS_GOLDEN_DIR, pictures[0], 64, 64, "sample_dressed", 2);
    // Half-size textures hold the same solid regions: the figure looks the same but for texels along the
    // regions' borders.
    u32 differ = 0;
    for (u32 i = 0; i < pictures[0].size(); ++i) differ += pictures[0][i] != pictures[1][i];
    EXPECT_LT(differ, 64u);
}

TEST_F(CpsSampleTest, TheWeaponLinksAtEachActionPointAndTheMonsterWearsItsSkin) {
    PutSample();
    // The body carries the four links' action points.
    const u32 appearance = CharCliAppearanceEncode(3, 1) | CharCliAppearanceEncode(4, 0);
    HModel model = nullptr;
    HCompositePlayer h = Keep(CompositePlayerCreate(0, 0, appearance, {0, 0, 0}, &model, nullptr));
    ASSERT_NE(model, nullptr);
    TArray<u32> points;
    ModelGetActionPointIds(model, &points);
    for (u32 link = 0; link < COMPOSITE_LINKS; ++link)
        EXPECT_NE(std::find(points.Ptr(), points.Ptr() + points.Count(), g_compositeActionPoints[link]),
                  points.Ptr() + points.Count())
            << link;
    HandleClose(model);
    // The weapon held by item types of each link (type 32 in both hands) hangs at the link's action point.
    const struct {
        u32 type;
        std::vector<u32> links;
    } cases[] = {{5, {0}}, {2, {1}}, {16, {2}}, {24, {3}}, {32, {0, 1}}};
    CIComposite *c = PlayerOf(h);
    for (const auto &t : cases) {
        SCOPED_TRACE(t.type);
        bool existed;
        ItemSetBasic(50 + t.type, CPSGEN_FILE_WEAPON, t.type, 0, 0, 0, 0, 0, 0, &existed);
        CompositeSetSlotItem(h, 0, 50 + t.type, 0);
        Settle();
        // A model is only linked where its parent has the action point.
        for (u32 link : t.links) {
            ASSERT_NE(c->m_linkModels[link], nullptr) << link;
            EXPECT_TRUE(ModelGetInstance(c->m_linkModels[link])->m_flags & MODEL_FLAG_LINKED) << link;
        }
        EXPECT_EQ(ModelGetInstance(c->m_model)->m_linkedCount, (u32)t.links.size());
        CompositeSetSlotItem(h, 0, 0, 0);
        Settle();
    }
    // The weapon's icon is its model's.
    Preread(CPSGEN_FILE_WEAPON, MDL_STREAM_UI_IMAGE);
    HGrTexture icon = CompositeLoadUiTextureById(CPSGEN_FILE_WEAPON);
    ImgDims dims{};
    EXPECT_EQ(Texels(icon, &dims)[0], CPSGEN_WEAPON_COLOUR);
    HandleClose(icon);
    // A monster class naming the monster model and its skin: the skin fills the model's skin slot.
    u32 *data = CharCliMonsterGrow(CharCliGetContext(), 40)->data;
    data[0] = CPSGEN_FILE_MONSTER;
    data[1] = CPSGEN_FILE_MONSTER_SKIN;
    static const CompositeCharProcs s_char = {[](u32) { return 0x64000000u; }};
    g_compositeCharSeam.Register(&s_char);
    HModel monster = Keep(CompositeCacheCreateMonsterModel(1, CHAR_CLASS_MONSTER_BASE | 40, {0, 0, 0}));
    HGrTexture skin = nullptr;
    ModelGetTexture(monster, MODEL_TEX_BLITID_SKIN, &skin, nullptr);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(Texels(skin, &dims)[0], CPSGEN_MONSTER_SKIN_COLOUR);
    HandleClose(skin);
    g_compositeCharSeam.Register(nullptr);
}

// Costumes on a sample player: a costume body in its slot puts the pieces the costume tables name for the
// player's profession in place of the body armour, painted in the costume's colour; a hat covers the head,
// and the sets whose look hides the face (or the whole head) take those components out of the geometry.
TEST_F(CpsSampleTest, CostumesDressAPlayerAndTheirHatsHideTheFace) {
    PutSample();
    const struct {
        u32 race, sex, profession, resolution, bodySet, hatSet;
        bool faceHidden, headHidden;
    } cases[] = {
        {0, 0, 1, 0, 1, 1, false, false},
        {1, 1, 3, 0, 2, 10, true, false},
        {2, 0, 6, 1, 23, 17, true, false},
        {0, 1, 10, 0, 15, 2, true, true},
    };
    // The pieces the player composite knows by id (the body that hides the head, the hats that hide the
    // face) are records of the content: the sets they name dress a player like any other.
    EXPECT_EQ(CompositeDataGetType(2801), CPSGEN_COSTUME_PIECE_TYPES[0]);
    for (u32 id : {2784u, 2795u, 2804u, 3548u, 3668u})
        EXPECT_EQ(CompositeDataGetType(id), CPSGEN_COSTUME_HAT_TYPE) << id;
    EXPECT_EQ(ConstCostumeGetBodyPart(15, 0, 0), 2801u);
    EXPECT_EQ(ConstCostumeGetHatItem(10, 0), 2784u);
    // The item types of a costume body and a headpiece go to the costume slots.
    EXPECT_EQ(ItemCliTypeGetEquipSlot(44), COMPOSITE_SLOT_COSTUME_BODY);
    EXPECT_EQ(ItemCliTypeGetEquipSlot(45), COMPOSITE_SLOT_COSTUME_HEAD);
    bool existed;
    u32 hatTexels = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " body set " << c.bodySet
                                        << " hat set " << c.hatSet);
        const u32 appearance = CharCliAppearanceEncode(3, c.profession) | CharCliAppearanceEncode(4, c.race) |
                               CharCliAppearanceEncode(6, c.sex);
        HCompositePlayer h =
            Keep(CompositePlayerCreate(0, c.resolution, appearance, {0, 0, 0}, nullptr, nullptr));
        ASSERT_NE(h, nullptr);
        CICompositePlayer *p = PlayerOf(h);
        Settle();
        const size_t bare = Geometry(p).size();
        // The costume items name their set by its first profession's piece.
        ItemSetBasic(70, ConstCostumeGetBodyPart(c.bodySet, 0, 0), 44, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 0,
                     &existed);
        ItemSetBasic(80, ConstCostumeGetHatItem(c.hatSet, 0), 45, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 0,
                     &existed);
        CompositeSetSlotItem(h, COMPOSITE_SLOT_COSTUME_HEAD, 80, 0);
        CompositeSetSlotItem(h, COMPOSITE_SLOT_COSTUME_BODY, 70, 0);
        Settle();
        EXPECT_FALSE(CompositePendingList().Head());
        EXPECT_FALSE(Logged("not compatible"));
        EXPECT_FALSE(Logged("Undefined component"));
        ImgDims dims{};
        const std::vector<u32> texels = MainTexels(p, &dims);
        ASSERT_FALSE(texels.empty());
        for (u32 piece = 0; piece < COSTUME_BODY_SLOTS; ++piece) {
            const u32 component = ConstCompositeGetComponent(CPSGEN_COSTUME_PIECE_TYPES[piece]);
            EXPECT_EQ(p->m_componentItem[component].m_id,
                      ConstCostumeGetBodyPart(c.bodySet, piece, c.profession - 1))
                << piece;
            EXPECT_NE(p->m_componentClassIndex[component], COMPOSITE_NO_CLASS_INDEX) << piece;
            for (u32 texel : PaintedBy(p, component, texels, dims))
                EXPECT_EQ(texel, CPSGEN_COSTUME_COLOURS[0]) << piece;
        }
        const u32 hatComponent = ConstCompositeGetComponent(CPSGEN_COSTUME_HAT_TYPE);
        EXPECT_EQ(p->m_componentItem[hatComponent].m_id, ConstCostumeGetHatItem(c.hatSet, c.profession - 1));
        // What the rebuild put in the body's geometry list: the face and the head only where shown.
        const std::vector<u32> geometry = Geometry(p);
        // (The face and the hair share the head's geometry; the hat replaces the hair's.)
        EXPECT_EQ(std::count(geometry.begin(), geometry.end(), (u32)CPSGEN_FILE_HEAD), c.faceHidden ? 0 : 1);
        EXPECT_EQ(std::count(geometry.begin(), geometry.end(), (u32)CPSGEN_FILE_COSTUME_MODEL + 1) > 0,
                  !c.headHidden);
        EXPECT_EQ(geometry.size(), bare - c.faceHidden - c.headHidden);
        if (!c.headHidden) {
            for (u32 texel : PaintedBy(p, hatComponent, texels, dims)) {
                EXPECT_EQ(texel, CPSGEN_COSTUME_COLOURS[1]);
                ++hatTexels;
            }
        }
    }
    // Some professions' head regions lie wholly under later components; the others show the hat.
    EXPECT_GT(hatTexels, 0u);
}

// A guild's tabard on a sample player: the emblem record's geometry joins the model and the tabard is
// composed into the emblem's blit texture, which the figure then wears over its torso; clearing the emblem
// takes both away again.
TEST_F(CpsSampleTest, TheTabardIsComposedOntoTheEmblemsGeometry) {
    PutSample();
    const ConstGuildTabardBase *base = ConstGuildGetTabardBase(1);
    PutTexture(base->file, 0xFF808080, 256, true);
    PutTexture(base->secondFile, 0x80FFFFFF, 256, true);
    PutTexture(ConstGuildGetTabardPattern(1), 0x80000000, 256, true);
    PutTexture(ConstGuildGetEmblem(1), 0xFF0000FF, 64, true);
    const u32 appearance = CharCliAppearanceEncode(3, 2) | CharCliAppearanceEncode(4, 1);
    HModel model = nullptr;
    HCompositePlayer h = Keep(CompositePlayerCreate(0, 0, appearance, {0, 0, 0}, &model, nullptr));
    Keep(model);
    CICompositePlayer *p = PlayerOf(h);
    Settle();
    const std::vector<u32> bare = Picture(model);
    const CompositeTabard tabard{1, 2, 3, 1, 1, 1, 1};
    CompositeSetTabard(h, &tabard, 0);
    Settle();
    EXPECT_FALSE(Logged("emblem"));
    EXPECT_EQ(p->m_componentBase[7].m_geometry, CPSGEN_FILE_EMBLEM);
    HGrTexture emblem = nullptr;
    ModelGetTexture(p->m_model, COMPOSITE_BLIT_EMBLEM, &emblem, nullptr);
    ASSERT_NE(emblem, nullptr);
    ImgDims dims{};
    const std::vector<u32> texels = Texels(emblem, &dims);
    HandleClose(emblem);
    // The tabard's main colours: those of a tenth of its texels or more.
    std::map<u32, u32> histogram;
    for (u32 t : texels) ++histogram[t];
    std::vector<u32> colours;
    for (const auto &[colour, n] : histogram)
        if (n * 10 >= texels.size()) colours.push_back(colour);
    ASSERT_FALSE(colours.empty());
    const std::vector<u32> worn = Picture(model);
    u32 before = 0, after = 0;
    for (u32 colour : colours) {
        before += Count(bare, colour);
        after += Count(worn, colour);
    }
    EXPECT_EQ(before, 0u);
    EXPECT_GT(after, 200u) << "the tabard over the torso";
    CompositeClearEmblem(h);
    Settle();
    EXPECT_EQ(p->m_componentBase[7].m_id, 0u);
    const std::vector<u32> cleared = Picture(model);
    u32 left = 0;
    for (u32 colour : colours) left += Count(cleared, colour);
    EXPECT_EQ(left, 0u);
}

} // namespace cpssample_test

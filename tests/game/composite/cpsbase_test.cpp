// The base record: slot items with costume substitution and its cascades, colour-only changes, item
// types and their links (type 32 at two), linked models scaled to the body, monster composites and their
// scale bytes.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpsint.h"
#include "game/const/constcostume.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliint.h"
#include "tests/game/composite/cpstest.h"

#include <algorithm>

namespace cpsbase_test {

using namespace cpstest;

// A base record of profession 1 that records what the slot changes ask of it.
class RecordingComposite : public CIComposite {
public:
    void ApplySlot(u32 slot) override {
        m_ops += "apply " + std::to_string(slot) + "; ";
        CIComposite::ApplySlot(slot);
    }
    void RefreshSlotColor(u32 slot) override {
        m_ops += "colour " + std::to_string(slot) + "; ";
        CIComposite::RefreshSlotColor(slot);
    }
    void RemoveItem(u32 slot) override {
        m_ops += "remove " + std::to_string(slot) + "; ";
        CIComposite::RemoveItem(slot);
    }
    u32 GetProfession() override { return m_profession; }
    std::string m_ops;
    u32 m_profession = 1;
};

class CpsBaseTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // The model files' release times read the context's clock.
        if (auto *clock = (TimeContextClock *)PropGet(PROP_SLOT_TIME)) clock->realTime = TimeSecondsToFileTime(100000);
    }
    void TearDown() override {
        for (CIComposite *c : m_records) {
            c->AddRef();
            c->Release();
        }
        CpsTest::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static void Item(u32 id, u32 fileId, u32 type, u32 flags = 0, u32 colour = 0, u32 dye = 0) {
        bool existed;
        ItemSetBasic(id, fileId, type, dye, colour, 0, 0, flags, 0, &existed);
    }
    RecordingComposite *Recorder() {
        RecordingComposite *c = new RecordingComposite;
        m_records.push_back(c);
        return c;
    }
    // A body of the given cylinder height with a box item model beside it.
    HComposite Body(u32 fileId, f32 height) {
        MdlGenModel m = MdlTestPreset("box");
        m.skeleton.cylinders = {{0, 20, height, 0}};
        EXPECT_TRUE(Ship(fileId, MdlTestBuild(m)));
        f32 scale = 0;
        HComposite h = Keep(CompositeMonsterCreate(fileId, 0, {0, 0, 0}, nullptr, &scale));
        EXPECT_EQ(scale, 1.0f);
        return h;
    }
    PropContext *m_context = nullptr;
    std::vector<CIComposite *> m_records;
};

TEST_F(CpsBaseTest, CostumesSubstituteBodyPiecesAndCascade) {
    PutContent();
    // Body set 1: its first profession-0 item names the set; profession 1 (index 0) gets its pieces.
    const ConstCostumeBody *set = ConstCostumeGetBody(1);
    ASSERT_EQ(ConstCostumeFindBody(set->items[0][0], 0), 1u);
    ASSERT_NE(set->items[0][0], 0u);
    const ConstCostumeHat *hat = ConstCostumeGetHat(1);
    ASSERT_NE(hat->items[0], 0u);
    ASSERT_EQ(ConstCostumeFindHat(hat->items[0], 0), 1u);
    Item(70, set->items[0][0], 0, ITEM_FLAG_COMPOSITE, 0x1234, 3);
    Item(80, hat->items[0], 0, ITEM_FLAG_COMPOSITE, 0x4321, 5);
    Item(20, 0x4444, 1); // an armour piece in slot 2 (a plain model item)

    struct Case {
        const char *name;
        u32 fix; // "CostumeRefreshFix"
        std::string ops;
    };
    const Case cases[] = {
        {"with the refresh fix", 1, "apply 7; apply 5; apply 3; apply 6; remove 2; apply 2; remove 4; apply 4; "},
        {"without it", 0, "apply 7; apply 5; apply 3; apply 6; remove 2; apply 2; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MissionCliConfigSet(&MissionCliGetContext()->configB, u"CostumeRefreshFix", c.fix, nullptr);
        RecordingComposite *r = Recorder();
        r->SetSlotItem(2, 20, 0);
        r->SetSlotItem(COMPOSITE_SLOT_COSTUME_HEAD, 80, 0);
        EXPECT_EQ(r->m_slotCostumeId[COMPOSITE_SLOT_HEAD], ConstCostumeGetHatItem(1, 0));
        EXPECT_EQ(r->m_slotItemData[COMPOSITE_SLOT_HEAD].color, 0x4321u); // the headpiece's colour
        r->m_ops.clear();
        r->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 70, 0);
        EXPECT_EQ(r->m_ops, c.ops);
        const u32 parts[4][2] = {{2, 3}, {3, 1}, {5, 0}, {6, 2}};
        for (const auto &[slot, part] : parts) {
            EXPECT_EQ(r->m_slotCostumeId[slot], ConstCostumeGetBodyPart(1, part, 0)) << slot;
            // The costume piece takes the costume body's colour and dye, as a dyed composite item.
            EXPECT_EQ(r->m_slotItemData[slot].color, 0x1234u) << slot;
            EXPECT_EQ(r->m_slotItemData[slot].material, 3u) << slot;
            EXPECT_EQ(r->m_slotItemData[slot].flags & COMPOSITE_ITEM_FLAG_COSTUME, COMPOSITE_ITEM_FLAG_COSTUME);
        }
        // The armour's own id stays in its slot under the costume.
        EXPECT_EQ(r->m_slotItemId[2], 20u);
    }
    // A monster composite (no profession) never substitutes: the costume body is only an item.
    RecordingComposite *monster = Recorder();
    monster->m_profession = COMPOSITE_NO_PROFESSION;
    monster->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 70, 0);
    EXPECT_EQ(monster->m_ops, "apply 7; ");
    for (u32 slot : {2u, 3u, 5u, 6u}) EXPECT_EQ(monster->m_slotCostumeId[slot], 0u);
}

TEST_F(CpsBaseTest, SummaryListsHeadAndBodySlotsWithCostumesAndDyes) {
    PutContent();
    Item(30, ID_ITEM15, 0, ITEM_FLAG_COMPOSITE);
    Item(31, ID_ITEM17, 0, ITEM_FLAG_COMPOSITE, 0x66, 2);
    HCompositePlayer h = Keep(CompositePlayerCreate(0, 0, Appearance(0), {0, 0, 0}, nullptr, nullptr));
    CompositeSetSlotItem(h, 3, 30, 0x55); // a colour given: dye mode, with no dye byte
    CompositeSetSlotItem(h, COMPOSITE_SLOT_HEAD, 31, 0);
    CompositeSummary summary;
    ASSERT_TRUE(CompositeGetSummary(h, &summary));
    // Slots in the order 4, 2, 6, 3, 5.
    ASSERT_EQ(summary.count, 2u);
    EXPECT_EQ(summary.ids[0], ID_ITEM17);
    EXPECT_EQ(summary.colours[0], 0x66u);
    EXPECT_EQ(summary.dyes[0], 0u); // not in dye mode
    EXPECT_EQ(summary.ids[1], ID_ITEM15);
    EXPECT_EQ(summary.colours[1], 0x55u);
    EXPECT_EQ(summary.dyes[1], COMPOSITE_SUMMARY_DEFAULT_DYE);

    // A costume body: its pieces stand in slots 2, 6, 3 and 5 (those the set has) with its colour and dye.
    const ConstCostumeBody *set = ConstCostumeGetBody(1);
    Item(70, set->items[0][0], 0, ITEM_FLAG_COMPOSITE, 0x1234, 3);
    CompositeSetSlotItem(h, COMPOSITE_SLOT_COSTUME_BODY, 70, 0);
    ASSERT_TRUE(CompositeGetSummary(h, &summary));
    std::vector<u32> expected = {ID_ITEM17};
    for (const auto &[slot, part] : std::vector<std::pair<u32, u32>>{{2, 3}, {6, 2}, {3, 1}, {5, 0}}) {
        const u32 piece = ConstCostumeGetBodyPart(1, part, 0);
        expected.push_back(piece ? piece : slot == 3 ? (u32)ID_ITEM15 : 0);
    }
    expected.erase(std::remove(expected.begin(), expected.end(), 0u), expected.end());
    EXPECT_EQ(std::vector<u32>(summary.ids, summary.ids + summary.count), expected);
    for (u32 i = 1; i < summary.count; ++i) {
        if (summary.ids[i] == ID_ITEM15) continue;
        EXPECT_EQ(summary.colours[i], 0x1234u) << i;
        EXPECT_EQ(summary.dyes[i], 3u) << i;
    }
    // No composite and no controlled player: a zeroed summary and false.
    EXPECT_FALSE(CompositeGetSummary(nullptr, &summary));
    EXPECT_EQ(summary.count, 0u);
}

TEST_F(CpsBaseTest, TheSameItemAgainChangesNothingAndANewColourOnlyRefreshes) {
    PutContent();
    Item(5, 0x4444, 2);
    Item(6, 0x4445, 2);
    RecordingComposite *r = Recorder();
    r->m_profession = COMPOSITE_NO_PROFESSION;
    struct Step {
        u32 item, colour;
        std::string ops;
    };
    const Step steps[] = {
        {5, 0, "apply 0; "},
        {5, 0, ""},                    // the same item, the same colour
        {5, 0x22, "colour 0; "},       // a new colour: dye mode, refreshed in place
        {5, 0x22, ""},
        {6, 0x22, "remove 0; apply 0; "}, // another item
        {0, 0, "remove 0; "},
        {0, 0, ""},                    // emptied already
    };
    for (const Step &s : steps) {
        r->m_ops.clear();
        r->SetSlotItem(0, s.item, s.colour);
        EXPECT_EQ(r->m_ops, s.ops) << s.item << " " << s.colour;
    }
    EXPECT_EQ(r->m_slotItemId[0], 0u);
    EXPECT_EQ(r->m_slotItemData[0].fileId, 0u);
}

TEST_F(CpsBaseTest, ItemTypesPickTheirLinksAndType32TakesTwo) {
    PutContent();
    PutModel(0x7200, "box");
    HComposite body = Body(0x7300, 72);
    CIComposite *c = (CIComposite *)HandleGetObject(body, COMPOSITE_ACCESS_KEY);
    const struct {
        u32 type;
        std::vector<u32> links;
    } cases[] = {{5, {0}}, {2, {1}}, {16, {2}}, {24, {3}}, {32, {0, 1}}, {3, {}}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.type);
        Item(40 + t.type, 0x7200, t.type);
        CompositeSetSlotItem(body, 0, 40 + t.type, 0);
        CompositeUpdatePending();
        for (u32 link = 0; link < COMPOSITE_LINKS; ++link) {
            const bool shown = std::find(t.links.begin(), t.links.end(), link) != t.links.end();
            EXPECT_EQ(c->m_linkSlot[link], shown ? 0u : COMPOSITE_SLOT_NONE) << link;
            EXPECT_EQ(c->m_linkModels[link] != nullptr, shown) << link;
        }
        HModel model = CompositeGetSlotModel(body, 0);
        EXPECT_EQ(model != nullptr, !t.links.empty());
        HandleCloseSafe(model);
        // Emptying the slot empties its links.
        CompositeSetSlotItem(body, 0, 0, 0);
        CompositeUpdatePending();
        for (u32 link = 0; link < COMPOSITE_LINKS; ++link) EXPECT_EQ(c->m_linkModels[link], nullptr) << link;
    }
    // An item whose model file is missing leaves the link empty without a message.
    Item(90, 0x7999, 5);
    Log().clear();
    CompositeSetSlotItem(body, 1, 90, 0);
    CompositeUpdatePending();
    EXPECT_EQ(c->m_linkModels[0], nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(CpsBaseTest, LinkedModelsAreScaledToTheBodysHeight) {
    PutContent();
    PutModel(0x7200, "box");
    Item(7, 0x7200, 5);
    const struct {
        f32 height, scale;
    } cases[] = {{40, 0.8f}, {47, 0.8f}, {48, 1.0f}, {60, 1.0f}, {96, 1.0f}, {100, 1.2f}, {120, 1.2f}};
    u32 fileId = 0x7300;
    for (const auto &t : cases) {
        SCOPED_TRACE(t.height);
        HComposite body = Body(fileId++, t.height);
        CompositeSetSlotItem(body, 0, 7, 0);
        CompositeUpdatePending();
        HModel weapon = CompositeGetSlotModel(body, 0);
        ASSERT_NE(weapon, nullptr);
        EXPECT_NEAR(ModelGetScale(weapon), t.scale, 1e-5);
        HandleClose(weapon);
    }
}

TEST_F(CpsBaseTest, MonsterScaleBytesAndMissingClassData) {
    PutContent();
    static u32 s_appearance;
    static const CompositeCharProcs s_char = {[](u32) { return s_appearance; }};
    g_compositeCharSeam.Register(&s_char);
    const struct {
        u32 byte;
        f32 scale;
    } cases[] = {{100, 1.0f}, {80, 0.8f}, {0, 1.0f}, {1, 0.05f}, {250, 2.5f}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.byte);
        s_appearance = t.byte << 24;
        HModel model = nullptr;
        f32 scale = 0;
        // An agent and class the character client does not know: the placeholder model.
        Keep(CompositeMonsterCreateForAgent(5, 77, {0, 0, 0}, &model, &scale));
        ASSERT_NE(model, nullptr);
        EXPECT_NEAR(scale, t.scale, 1e-6);
        EXPECT_NEAR(ModelGetScale(model), t.scale, 1e-6);
        HandleClose(model);
    }
    g_compositeCharSeam.Register(nullptr);
}

// Monster skins: a class's skin file is loaded once and shifted by the colour bytes of the first monster
// built after the cache was last cleared; later monsters of the class share that skin whatever their own
// bytes; a class without a skin file and without a shift caches nothing; a shift on a model that draws no
// skin is logged.
TEST_F(CpsBaseTest, MonsterSkinsAreSharedByClass) {
    PutContent();
    constexpr u32 MONSTER_FILE = 0x7300, PLAIN_FILE = 0x7301, SKIN_FILE = 0x7302, GREY = 0xFF808080;
    MdlGenModel skinned = MdlTestPreset("box");
    skinned.geometry.materials[0].textures[0].texArray = MODEL_TEX_BLITID_SKIN;
    ASSERT_TRUE(Ship(MONSTER_FILE, MdlTestBuild(skinned)));
    MdlGenModel plain = MdlTestPreset("box");
    plain.geometry.materials[0].textures[0].texArray = -1; // its own texture, no blit slot
    ASSERT_TRUE(Ship(PLAIN_FILE, MdlTestBuild(plain)));
    PutTexture(SKIN_FILE, GREY, 64);
    const u32 skinClass = CHAR_CLASS_MONSTER_BASE | 40, plainClass = CHAR_CLASS_MONSTER_BASE | 41;
    u32 *data = CharCliMonsterGrow(CharCliGetContext(), 40)->data;
    data[0] = MONSTER_FILE;
    data[1] = SKIN_FILE;
    CharCliMonsterGrow(CharCliGetContext(), 41)->data[0] = PLAIN_FILE;
    static u32 s_appearance;
    static const CompositeCharProcs s_char = {[](u32) { return s_appearance; }};
    g_compositeCharSeam.Register(&s_char);
    // The skin's first texel as the model holds it, built for an agent of the value step (signed byte 2).
    auto build = [&](u32 classWord, i8 valueStep) {
        s_appearance = 0x64000000 | (u32)(u8)valueStep << 16;
        HModel model = Keep(CompositeCacheCreateMonsterModel(1, classWord, {0, 0, 0}));
        HGrTexture skin = nullptr;
        ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &skin, nullptr);
        if (!skin) return 0u;
        ImgDims dims;
        const u32 texel = Texels(skin, &dims)[0];
        HandleClose(skin);
        return texel & 0xFFFFFF;
    };
    const u32 grey = GREY & 0xFFFFFF, brighter = build(skinClass, 40);
    EXPECT_GT(brighter & 0xFF, grey & 0xFF) << std::hex << brighter;
    EXPECT_EQ(build(skinClass, -40), brighter); // the class's skin as the first monster shifted it
    EXPECT_EQ(build(skinClass, 0), brighter);
    CompositeCacheClear();
    const u32 darker = build(skinClass, -40);
    EXPECT_LT(darker & 0xFF, grey & 0xFF) << std::hex << darker;
    EXPECT_EQ(build(skinClass, 40), darker);
    // No skin file and no shift: nothing to cache; a shift without a skin slot is said.
    const u32 cached = CompositeCacheCount();
    EXPECT_EQ(build(plainClass, 0), 0u);
    EXPECT_EQ(CompositeCacheCount(), cached);
    EXPECT_FALSE(Logged("specifies a hue shift"));
    build(plainClass, 40);
    EXPECT_TRUE(Logged("specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN"));
    EXPECT_EQ(CompositeCacheCount(), cached);
    g_compositeCharSeam.Register(nullptr);
    CharCliContextReset();
}

} // namespace cpsbase_test

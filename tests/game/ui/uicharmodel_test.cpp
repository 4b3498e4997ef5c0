// Character previews: slot items with the weapon rules, the idle stance by the weapon's type, and the
// shared lights.
#include "engine/gr/grlight.h"
#include "game/ui/uicharmodel.h"
#include "tests/game/ui/uiitemtestutil.h"

#include <gtest/gtest.h>

namespace uicharmodel_test {

// Checks how character previews fill item slots, choose an idle sequence and share a
// reference-counted set of lights, using faked items and sequences. The fixture fills the fake
// tables; the calls under test append to the fake slot and play lists, which Shown and Played turn
// into comparable tuples. Those lists accumulate, so they are cleared between calls that are
// judged separately. The light count outlives a single call, so each test pairs its acquires with
// releases.
constexpr u32 SWORD = 21, BOW = 22, SHIELD = 23, STAFF = 24, HAT = 25;

class UiCharModelTest : public UiItemTest {
protected:
    void SetUp() override {
        UiItemTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested for here.
        if (HasFatalFailure()) return;
        // The second inner number is the type that picks the stance. Only the bow sets 0x200000,
        // and it is the item that empties slot 1.
        uiitemfake::g_items[SWORD] = {{1, 2, 0}, 1, 0};
        uiitemfake::g_items[BOW] = {{1, 5, 0x200000}, 1, 0};
        uiitemfake::g_items[SHIELD] = {{1, 24, 0}, 1, 0};
        uiitemfake::g_items[STAFF] = {{1, 36, 0}, 1, 0};
        uiitemfake::g_items[HAT] = {{1, 7, 0}, 1, 0};
        // The skeleton's sequences: w at 3, s at 4, b at 5, a at 6, u at 7.
        uiitemfake::g_sequences = {{UiCharModelLetterSequence('w'), 3},
                                   {UiCharModelLetterSequence('s'), 4},
                                   {UiCharModelLetterSequence('b'), 5},
                                   {UiCharModelLetterSequence('a'), 6},
                                   {UiCharModelLetterSequence('u'), 7}};
    }
    // Dummy handles for the fakes; they must be non-null because a null model asserts.
    static HModel Model() { return (HModel)(unsigned_ptr)0x1000; }
    static HComposite Composite() { return (HComposite)(unsigned_ptr)0x2000; }
    using Slots = std::vector<std::tuple<u32, u32, u32>>;
    // Keeps call order, so expectations also prove that slot 1 is written before slot 0.
    static Slots Shown() {
        Slots out;
        for (const auto &s : uiitemfake::g_slots) out.emplace_back(s.slot, s.itemId, s.dye);
        return out;
    }
    static std::vector<std::pair<u32, u32>> Played() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto &p : uiitemfake::g_played) out.emplace_back(p.index, p.flags);
        return out;
    }
};

TEST_F(UiCharModelTest, StanceRows) {
    struct Case {
        u32 type;
        const char *row;
    } cases[] = {{1, "wstuhcr"},  {27, "wstuhcr"}, {5, "bswuhcr"},
                 {36, "atrswch"}, {46, "usthbcr"}, {99, "usthbcr"}};
    // Type 99 has no row of its own and gets the same letters as 46.
    for (const Case &c : cases) EXPECT_STREQ(UiCharModelStanceRow(c.type), c.row) << c.type;
    EXPECT_EQ(UiCharModelLetterSequence(0), 0x33E46F23u);
    EXPECT_EQ(UiCharModelLetterSequence('y'), 0x8985FC3Bu);
}

TEST_F(UiCharModelTest, EquipSlots) {
    struct Case {
        const char *name;
        u32 items[9];
        u32 slot, flags;
        Slots shown;
        std::vector<std::pair<u32, u32>> played;
    } cases[] = {
        {"head", {0, 0, HAT}, 2, 0, {{2, HAT, 12}}, {}},
        {"invalid", {0, 0, 999}, 2, 0, {{2, 0, 12}}, {}},
        {"hidden 4", {0, 0, 0, 0, HAT}, 4, 0x1, {{4, 0, 0}}, {}},
        {"hidden 7", {0, 0, 0, 0, 0, 0, 0, HAT}, 7, 0x4, {{7, 0, 0}}, {}},
        {"hidden 8", {0, 0, 0, 0, 0, 0, 0, 0, HAT}, 8, 0x8, {{8, 0, 0}}, {}},
        {"shown 8", {0, 0, 0, 0, 0, 0, 0, 0, HAT}, 8, 0x1, {{8, HAT, 18}}, {}},
        // Sword (type 2: "wstuhcr" → w at 3) with a shield.
        {"weapon", {SWORD, SHIELD}, 0, 0, {{1, SHIELD, 11}, {0, SWORD, 10}}, {{3, 16}}},
        // The shield's stance ("stuhbcr" → s at 4), then the weapon's wins.
        {"off-hand", {SWORD, SHIELD}, 1, 0x2, {{1, SHIELD, 11}, {0, SWORD, 10}}, {{4, 18}, {3, 18}}},
        // A two-handed bow empties slot 1 whatever it holds.
        {"two-handed", {BOW, SHIELD}, 1, 0, {{1, 0, 0}, {0, BOW, 10}}, {{5, 16}}},
        {"staff", {STAFF}, 0, 0, {{1, 0, 11}, {0, STAFF, 10}}, {{6, 16}}},
        {"no weapon", {}, 0, 0, {{1, 0, 11}, {0, 0, 10}}, {{7, 16}}},
    };
    // Each dye is its slot plus 10, so a result shows whose dye was used: slot 2 gives 12. An
    // empty or unknown item keeps its slot's dye, while a hidden or two-handed-blocked slot gets
    // 0.
    const u32 dyes[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (const Case &c : cases) {
        uiitemfake::g_slots.clear();
        uiitemfake::g_played.clear();
        // Equipping slot 0 or 1 writes both hands, as the weapon rules link them. Flag 0x2 hides
        // nothing here but turns play flags 16 into 18.
        UiCharModelEquipSlot(Composite(), Model(), c.items, dyes, c.slot, c.flags);
        EXPECT_EQ(Shown(), c.shown) << c.name;
        EXPECT_EQ(Played(), c.played) << c.name;
    }
}

TEST_F(UiCharModelTest, MissingDyesAndNoLetters) {
    const u32 items[9] = {SWORD};
    // Without a dye array every dye is 0, and the eight unlisted items are zero too.
    UiCharModelEquipSlot(Composite(), Model(), items, nullptr, 0, 0);
    EXPECT_EQ(Shown(), (Slots{{1, 0, 0}, {0, SWORD, 0}}));
    // With no letter sequence to find, the idle falls back to index 0 and still plays with flags
    // 16.
    uiitemfake::g_sequences.clear();
    uiitemfake::g_played.clear();
    UiCharModelPlayIdle(Model(), SWORD, 0);
    EXPECT_EQ(Played(), (std::vector<std::pair<u32, u32>>{{0, 16}}));
    TestExpectAssertion([&] { UiCharModelPlayIdle(nullptr, SWORD, 0); }, "model");
}

TEST_F(UiCharModelTest, SharedLights) {
    EXPECT_EQ(UiCharLightGet().zone, nullptr);
    UiCharLightAcquire();
    // A copy, so the second acquire can be compared with the state after the first.
    const UiCharLights first = UiCharLightGet();
    ASSERT_NE(first.zone, nullptr);
    ASSERT_NE(first.lights[0], nullptr);
    const CIGrLight *light0 = GrLightGetObject(first.lights[0]);
    // Diffuse blue: the colour's blue byte 209 x 0.347 / 255.
    const f32 intensity = light0->m_diffuse[0];
    // 209 x 0.347 / 255 is about 0.2844.
    EXPECT_NEAR(intensity, 209 * 0.347f / 255, 1e-5);
    // A second acquire in the alternative material mode changes nothing.
    uiitemfake::g_materialMode = 1;
    UiCharLightAcquire();
    const UiCharLights second = UiCharLightGet();
    EXPECT_EQ(second.refCount, 2u);
    EXPECT_EQ(second.zone, first.zone);
    EXPECT_EQ(second.lights[1], first.lights[1]);
    // Exact equality holds because the existing light is kept, not computed again.
    EXPECT_EQ(GrLightGetObject(second.lights[0])->m_diffuse[0], intensity);
    UiCharLightRelease();
    // The count drops from 2 to 1, so the lights stay; the next release reaches 0 and clears the
    // zone.
    EXPECT_NE(UiCharLightGet().zone, nullptr);
    UiCharLightRelease();
    EXPECT_EQ(UiCharLightGet().zone, nullptr);
    // Made again with the mode now set: half the intensity.
    UiCharLightAcquire();
    // The mode counts only when the lights are created: 209 x 0.1735 / 255 is about 0.1422.
    EXPECT_NEAR(GrLightGetObject(UiCharLightGet().lights[0])->m_diffuse[0], 209 * 0.1735f / 255, 1e-5);
    UiCharLightRelease();
}

TEST_F(UiCharModelTest, MisuseIsReportedAndIgnored) {
    TestLog log;
    // Releasing at zero must leave the count at 0 rather than wrap the unsigned value.
    UiCharLightRelease();
    HGrModel none = nullptr;
    UiCharLightApply(1, &none);
    EXPECT_EQ(UiCharLightGet().refCount, 0u);
    UiCharLightAcquire();
    // An empty list is passed while lights exist, unlike the call above, which had a null model
    // and no lights.
    UiCharLightApply(0, nullptr);
    UiCharLightRelease();
    EXPECT_FALSE(log.Lines().empty());
}

} // namespace uicharmodel_test

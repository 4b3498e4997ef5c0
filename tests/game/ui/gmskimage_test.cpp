// The skill image: border cells by style, type and elite flag; skill ids from servers beyond the table;
// one cache reference per skill; effects switched by class messages and the status arrangement; combo and
// weapon requirements for the controlled character and for a hero; pictures of cells 8, 9 and 11 and of
// the desaturated icon read back from the software device.
#include "base/rtl/log.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctltexcache.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/controls/gmskimagefx.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace gmskimage_test {

using Controls::SkillImage;

struct Fake {
    // All zero by default: no controlled agent, no target, no combo state. The requirement test
    // starts from this state and needs the missing target to make the combo fail.
    u32 controlled = 0, target = 0, allegiance = 0, combo = 0, charFlags = 0, observer = 0;
    u32 itemType = 0;
};
// Read by the captureless lambdas below at the moment they are called. A change here does not
// reach an image by itself; the test has to send or broadcast a message that makes the image look
// again.
Fake s_fake;

UiSeamFakes FakeProcs() {
    UiSeamFakes p;
    p.character.charCliAgentGetControlled = [] { return s_fake.controlled; };
    p.av.avGetTarget = [] { return s_fake.target; };
    p.av.avValidate = [](u32 agent) { return (u32)(agent != 0); };
    p.av.avGetAllegiance = [](u32) { return s_fake.allegiance; };
    p.av.avGetComboState = [](u32) { return s_fake.combo; };
    p.av.avGetCharFlags = [](u32) { return s_fake.charFlags; };
    p.mission.missionCliIsObserver = [] { return s_fake.observer; };
    // The made-up inventory id is 1000 plus the agent, and 0 for no agent. The requirement test
    // depends on this sum: it announces a change in inventory 1009, which is the one of hero 9.
    p.gameView.gmItemGetAgentInventory = [](u32 agent) { return agent ? 1000 + agent : 0; };
    // Ignores both the inventory and the slot, so itemType is the equipped type for whichever
    // agent is asked about.
    p.item.itemCliInventoryGetEquippedType = [](u32, u32) { return s_fake.itemType; };
    return p;
}

u32 FindSkill(const std::function<bool(const ConstSkill &)> &fits) {
    // Starts at 1 because 0 means "nothing found". It is also the id of the empty skill, so tests
    // assert a nonzero result before relying on it.
    for (u32 id = 1; id < SKILLS; ++id)
        if (fits(*ConstSkillGet(id))) return id;
    return 0;
}

// Messages carry their argument as a pointer. Small numbers travel in the pointer itself, widened
// through unsigned_ptr first; arrays such as the charge pair are passed by address instead.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

class GmSkImageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_fake = {};
        m_procs = FakeProcs();
        m_procs.Register();
    }
    // The base teardown comes first, so the fakes are still registered while it runs. The cache
    // check has to wait until after it, since an image that still exists holds on to the shared
    // cache.
    void TearDown() override {
        UiTest::TearDown();
        UiSeamFakes::Reset();
        EXPECT_EQ(SkillImage::s_iconTextureCache, nullptr); // the class let go of the cache
    }
    // The default rectangle is 64 x 64, as are the others in these tests. The hotkey position and
    // the pixel offsets further down are worked out from that size.
    u32 Image(u32 styles = 0, FrameRect rect = {100, 100, 164, 164}) {
        return Make(0, GmCtlSkImageProc, rect, styles);
    }
    static const SkillImage *Of(u32 id) { return GmCtlSkImageGetInstance(id); }
    // Has and Visible separate two ways for an effect to go away: its child frame is destroyed, or
    // it stays and is only hidden. The status test uses the difference, as the glow is removed
    // while the clock and the charge are hidden.
    static bool Has(u32 id, u32 child) { return FrameGetChild(id, child) != 0; }
    static bool Visible(u32 id, u32 child) {
        const u32 c = FrameGetChild(id, child);
        return c && FrameIsShown(c);
    }
    UiSeamFakes m_procs;
};

TEST_F(GmSkImageTest, BorderCellsByStyleTypeAndEliteFlag) {
    const u32 typed = GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES;
    // Two profession values are wildcards of this helper: 99 accepts any profession and 100
    // accepts any except 10. Type 6 needs the second one, because profession 10 has cells of its
    // own (10 and 11) beside the usual 2 and 3.
    auto find = [](u32 type, bool elite, u32 profession) {
        return FindSkill([=](const ConstSkill &s) {
            return s.type == type && ((s.flags & SKILLFLAG_ELITE) != 0) == elite &&
                   (profession == 99 ||
                    (profession == 100 ? s.profession != 10 : s.profession == profession));
        });
    };
    // With typed frames, each pair of cells is one type, the even cell plain and the odd one
    // elite: type 8 has 0 and 1, type 4 has 4 and 5. Without the style the type is ignored and
    // only 8 (plain) and 9 (elite) remain, so the same elite skill gives 11 or 9.
    struct Case {
        u32 skill, styles, cell;
    } cases[] = {
        {0, 0, 8},
        {0, typed, 8},
        {find(6, true, 10), typed, 11},
        {find(6, true, 10), 0, 9},
        {find(6, false, 10), typed, 10},
        {find(6, false, 100), typed, 2},
        {find(6, true, 100), typed, 3},
        {find(4, false, 99), typed, 4},
        {find(4, true, 99), typed, 5},
        {find(8, false, 99), typed, 0},
        {find(8, true, 99), typed, 1},
        {find(3, false, 99), typed, 6},
        {find(3, true, 99), typed, 7},
        {find(3, false, 99), 0, 8},
    };
    for (const Case &c : cases) {
        // A search that finds nothing returns 0, which would silently test the empty skill. Zero
        // is therefore accepted only where cell 8 is expected, the cell the empty skill has.
        ASSERT_TRUE(c.cell == 8 || c.skill) << c.cell;
        EXPECT_EQ(GmCtlSkImageGetCellIndex(c.skill, c.styles), c.cell) << c.skill;
    }
    EXPECT_EQ(GmCtlSkImageGetTypeColor(0, typed), 0xFFFFFFFFu);
    // The same type 4 skill is asked twice. Only the typed style gives it a colour of its type;
    // without the style it gets the plain frame colour.
    EXPECT_EQ(GmCtlSkImageGetTypeColor(find(4, false, 99), 0), 0xFFC3C1BBu);
    EXPECT_EQ(GmCtlSkImageGetTypeColor(find(4, false, 99), typed), 0xFFE93DB5u);
    EXPECT_EQ(GmCtlSkImageGetTypeColor(find(6, false, 10), typed), 0xFFBE9F49u);
}

TEST_F(GmSkImageTest, ASkillIdPastTheTableShowsTheEmptySkill) {
    const u32 id = Image();
    const u32 skill = UiContentSkillImageSkill();
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(skill), nullptr);
    const u32 icon = UiSkillGetIconFileId(skill);
    EXPECT_EQ(Of(id)->m_skillIconFileId, icon);
    // The image holds one reference for as long as it shows the skill. Setting the same skill
    // again must not add another, because the later change of skill gives back only one.
    EXPECT_EQ(SkillImage::s_iconTextureCache->GetReferenceCount(icon), 1);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(skill),
                     nullptr); // the same skill: no second reference
    EXPECT_EQ(SkillImage::s_iconTextureCache->GetReferenceCount(icon), 1);
    LogQueue *log = LogQueueCreate(0);
    // Valid ids end at SKILLS - 1, so this is the first one past the table. It has to be caught
    // before any row lookup and be treated as skill 0.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(SKILLS), nullptr); // logged, no assertion
    u32 severity = 0, lines = 0;
    // Drains the queue and counts only lines containing 3433, so unrelated log output does not
    // disturb the count. The test wants exactly one such line for one bad id.
    while (const wchar *line = LogQueueRead(log, &severity))
        lines += std::u16string(line).find(u"3433") != std::u16string::npos;
    LogQueueDestroy(log);
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(Of(id)->m_skillId, 0u);
    EXPECT_EQ(Of(id)->m_skillIconFileId, 0u);
    // The count is 0 and not -1: the reference was given back, but the icon's record stays in the
    // cache until a trim.
    EXPECT_EQ(SkillImage::s_iconTextureCache->GetReferenceCount(icon), 0);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(0xFFFFFFFF), nullptr);
    EXPECT_EQ(Of(id)->m_skillId, 0u);
}

TEST_F(GmSkImageTest, AdrenalineChargeShowsUntilFull) {
    const u32 id = Image();
    // Each pair is the current charge and the full charge. {5, 5} is full and creates no effect
    // frame, {0, 5} fills 0, and {2, 4} fills 0.5, which a float holds exactly, so plain equality
    // works.
    const u32 full[2] = {5, 5}, empty[2] = {0, 5}, half[2] = {2, 4};
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)full, nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_ADRENALINE));
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)empty, nullptr);
    GmSkImageAdrenalineState state;
    ASSERT_TRUE(GmCtlSkImageFxGetAdrenaline(FrameGetChild(id, GM_SKIMAGE_FX_ADRENALINE), &state));
    EXPECT_EQ(state.fill, 0.0f);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)half, nullptr);
    ASSERT_TRUE(GmCtlSkImageFxGetAdrenaline(FrameGetChild(id, GM_SKIMAGE_FX_ADRENALINE), &state));
    EXPECT_EQ(state.fill, 0.5f);
    // A null pair clears the charge altogether, which removes the frame just as a full charge
    // keeps it from being made.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, nullptr, nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_ADRENALINE));
}

TEST_F(GmSkImageTest, FlagEffectsAndTheStatusArrangement) {
    const u32 id = Image();
    for (u32 msg : {GM_CTL_SKIMAGE_MSG_EFFECT0, GM_CTL_SKIMAGE_MSG_EFFECT5, GM_CTL_SKIMAGE_MSG_HOVER,
                    GM_CTL_SKIMAGE_MSG_EFFECT10, GM_CTL_SKIMAGE_MSG_SELECTED}) {
        // The child ids are written out as numbers, so the test also pins which child slot each
        // message drives.
        const u32 child = msg == GM_CTL_SKIMAGE_MSG_EFFECT0    ? 0
                          : msg == GM_CTL_SKIMAGE_MSG_EFFECT5  ? 5
                          : msg == GM_CTL_SKIMAGE_MSG_HOVER    ? 8
                          : msg == GM_CTL_SKIMAGE_MSG_EFFECT10 ? 10
                                                               : 14;
        FrameSendMessage(id, msg, Value(1), nullptr);
        const u32 first = FrameGetChild(id, child);
        ASSERT_NE(first, 0u) << msg;
        FrameSendMessage(id, msg, Value(1), nullptr); // on again: the same frame
        EXPECT_EQ(FrameGetChild(id, child), first);
        FrameSendMessage(id, msg, Value(0), nullptr);
        EXPECT_FALSE(Has(id, child)) << msg;
    }
    // The glow shows alone; the veil, the clock, the overlay and the charge take its place.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_GLOW, Value(1), nullptr);
    EXPECT_TRUE(Has(id, GM_SKIMAGE_FX_GLOW));
    // One of four, so not full: the charge frame appears and takes the glow's place. The glow is
    // destroyed here, not hidden, yet its on state is remembered, as the end of the sequence
    // shows.
    const u32 charge[2] = {1, 4};
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)charge, nullptr);
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_ADRENALINE));
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_GLOW));
    const f32 recharge[2] = {3, 6};
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_RECHARGE, (void *)recharge, nullptr);
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_RECHARGE));
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_ADRENALINE)); // the charge stays with the clock
    // The veil outranks the clock and the charge. Both keep their frames and state while hidden,
    // so switching the veil off is enough to bring them back without sending their values again.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_UNUSABLE, Value(1), nullptr);
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_UNUSABLE));
    EXPECT_FALSE(Visible(id, GM_SKIMAGE_FX_RECHARGE));
    EXPECT_FALSE(Visible(id, GM_SKIMAGE_FX_ADRENALINE));
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_UNUSABLE, Value(0), nullptr);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ANIMATED, Value(1), nullptr);
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_RECHARGE));
    EXPECT_FALSE(Visible(id, GM_SKIMAGE_FX_ANIMATED));  // the clock claimed the slot first
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_ADRENALINE)); // hidden only by a shown veil or overlay
    // Null stops the clock and frees the slot. The animated overlay was switched on earlier while
    // the clock held it, and now shows without another message.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_RECHARGE, nullptr, nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_RECHARGE));
    EXPECT_TRUE(Visible(id, GM_SKIMAGE_FX_ANIMATED));
    // Both the overlay and the charge have to go before the glow can return, since either one
    // alone keeps it away.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ANIMATED, Value(0), nullptr);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, nullptr, nullptr);
    EXPECT_TRUE(Has(id, GM_SKIMAGE_FX_GLOW)); // back again
    // Hotkeys: 117 removes the label; above it is a fault.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_HOTKEY, Value(49), nullptr);
    EXPECT_EQ(GmCtlSkImageFxGetHotkey(FrameGetChild(id, GM_SKIMAGE_FX_HOTKEY)), 49u);
    // The layout is worked out here; reading it straight after the message could give a position
    // from before the label was placed.
    FrameUpdatePositions();
    FrameVec2 pos, size, parent;
    FrameGetLayout(FrameGetChild(id, GM_SKIMAGE_FX_HOTKEY), &pos, &size, &parent, nullptr);
    // 64 - 24 = 40 from the left. A y of 0 is the bottom edge, because the frame's y axis runs
    // upwards.
    EXPECT_EQ(pos.x, 40.0f); // 24 x 24 in the bottom right corner of the 64 x 64 image
    EXPECT_EQ(pos.y, 0.0f);
    EXPECT_EQ(size.x, 24.0f);
    EXPECT_EQ(size.y, 24.0f);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_HOTKEY, Value(117), nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_HOTKEY));
    TestExpectAssertion([&] { FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_HOTKEY, Value(118), nullptr); },
                        "key <= KEYS");
}

TEST_F(GmSkImageTest, WeaponTypesAndItemBits) {
    // The order of the tests inside the function matters. 0xB9 contains both 0x1 and 0x80, so the
    // full mask must be matched first or it would come out as 0 or 8. 0x9 holds only part of it
    // and falls through to bit 0x1, giving 0.
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0xB9), 4u); // all of 0xB9 before bit 0x1 alone
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0x46), 5u);
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0x1), 0u);
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0x9), 0u);
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0x80), 8u);
    // 0x4 is one bit of 0x46, but a part of that mask does not make type 5. The result is 9, the
    // value for "no weapon type", the same as for an empty mask.
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0x4), 9u);
    EXPECT_EQ(GmCtlSkImageGetWeaponType(0), 9u);
    EXPECT_EQ(GmCtlSkImageGetWeaponBit(26), 0x4u);
    EXPECT_EQ(GmCtlSkImageGetWeaponBit(35), 0x20u);
    EXPECT_EQ(GmCtlSkImageGetWeaponBit(3), 0u);
}

TEST_F(GmSkImageTest, RequirementsOfTheControlledCharacterAndOfAHero) {
    const u32 warn = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    // A skill that needs a combo (bit 0x2: the target's combo state 1) and nothing else.
    const u32 comboSkill = FindSkill([](const ConstSkill &s) {
        return s.comboRequired == 0x2 && !s.weaponRequired && !s.comboProvided && s.type != 4 &&
               s.type != 6 && s.type != 25;
    });
    const u32 weaponSkill = FindSkill([](const ConstSkill &s) {
        return s.weaponRequired == 0x1 && !s.comboRequired && !s.comboProvided && s.type != 4 &&
               s.type != 6 && s.type != 25;
    });
    ASSERT_TRUE(comboSkill && weaponSkill);
    s_fake.controlled = 7;
    const u32 id = Image(warn);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(comboSkill), nullptr);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_GLOW, Value(1), nullptr);
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_AGENT, Value(7), nullptr);
    // No target: the combo fails; the overlay shows the link and the failed mark, and the glow goes.
    const GmSkImageRequirements *r =
        GmCtlSkImageFxGetRequirements(FrameGetChild(id, GM_SKIMAGE_FX_REQUIREMENTS));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->requiredLink, 1u);
    EXPECT_EQ(r->requiredWeaponType, 9u);
    EXPECT_EQ(r->failed, 1u);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_GLOW));
    // A foe in combo state 1 meets it: the overlay goes and the glow returns.
    s_fake.target = 30;
    s_fake.allegiance = 3;
    s_fake.combo = 1;
    FrameBroadcastMessage(UI_MSG_AGENT_COMBO_STATE, nullptr, nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_REQUIREMENTS));
    EXPECT_TRUE(Has(id, GM_SKIMAGE_FX_GLOW));
    // With a hero as agent no combo requirement is judged...
    s_fake.combo = 0;
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_AGENT, Value(9), nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_REQUIREMENTS));
    // ...but the weapon requirement is, against the hero's equipped weapon.
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(weaponSkill), nullptr);
    // Fetched anew because the overlay was destroyed in between; the earlier pointer belonged to
    // the frame that is gone.
    r = GmCtlSkImageFxGetRequirements(FrameGetChild(id, GM_SKIMAGE_FX_REQUIREMENTS));
    ASSERT_NE(r, nullptr);
    // Type 0 is what GmCtlSkImageGetWeaponType gives for mask 0x1. Link 6 stands for no combo
    // link, just as weapon type 9 stood for no weapon above.
    EXPECT_EQ(r->requiredWeaponType, 0u);
    EXPECT_EQ(r->requiredLink, 6u);
    EXPECT_EQ(r->failed, 1u);
    s_fake.itemType = 2; // meets bit 0x1
    // The first entry is the inventory that changed, 1000 + 9 for hero 9. It has to match the
    // image's agent for the weapon to be looked at again.
    const u32 equipment[3] = {1009, 0, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_UNEQUIPPED, (void *)equipment, nullptr);
    EXPECT_FALSE(Has(id, GM_SKIMAGE_FX_REQUIREMENTS));
    // Without the warning style the required link shows as it is, the weapon never, nothing fails.
    s_fake.itemType = 0;
    // The combo state is still 0 here, so with the warning style this image would show a failure.
    // It lies beside the first image, which keeps its own style and agent.
    const u32 plain = Image(0, {200, 100, 264, 164});
    FrameSendMessage(plain, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(comboSkill), nullptr);
    FrameSendMessage(plain, GM_CTL_SKIMAGE_MSG_SET_AGENT, Value(7), nullptr);
    r = GmCtlSkImageFxGetRequirements(FrameGetChild(plain, GM_SKIMAGE_FX_REQUIREMENTS));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->requiredLink, 1u);
    EXPECT_EQ(r->failed, 0u);
}

// ---- Pictures ----------------------------------------------------------------------------------------

class GmSkImagePictureTest : public GmSkImageTest {
protected:
    static constexpr u32 FRAMES = 0x40D54;
    // The ring colour of a border cell of the frames texture (5 cells a row in the sample art).
    static u32 CellColor(u32 cx, u32 cy) { return UiContentArtColor(FRAMES, (cy / 56) * 5 + cx / 56); }
    // Compares blue, green and red, at shifts 0, 8 and 16, and leaves alpha out. The channels are
    // cast to int before subtracting, because an unsigned difference could not be negative and the
    // lower bound would be useless.
    static bool Close(u32 a, u32 b, int tolerance) {
        for (u32 shift = 0; shift < 24; shift += 8) {
            const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
            if (d < -tolerance || d > tolerance) return false;
        }
        return true;
    }
};

TEST_F(GmSkImagePictureTest, CellsEightNineAndEleven) {
    const u32 skill = UiContentSkillImageSkill();
    ASSERT_NE(skill, 0u);
    // The three images start 100 pixels apart and are 64 wide, so they do not overlap, and one set
    // of offsets from x0 works for all of them.
    const u32 empty = Image(0, {20, 100, 84, 164});
    const u32 plain = Image(0, {120, 100, 184, 164});
    const u32 typed = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES, {220, 100, 284, 164});
    FrameSendMessage(plain, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(skill), nullptr);
    FrameSendMessage(typed, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(skill), nullptr);
    Render();
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "skill-image-cells");
    struct Case {
        u32 x0;
        u32 cell[2];
    } cases[] = {{20, {0, 0}}, {120, {56, 0}}, {220, {168, 112}}};
    // Rows run from 100 to 164. Offset 2 at row 132 hits the left side of the ring at half height,
    // offset 16 at row 161 hits its bottom side, and offset 16 at row 116 lies inside it.
    for (const Case &c : cases) {
        const u32 ring = CellColor(c.cell[0], c.cell[1]);
        EXPECT_TRUE(Close(PixelAt(px, c.x0 + 2, 132), ring, 3))
            << c.x0 << std::hex << " " << PixelAt(px, c.x0 + 2, 132);
        EXPECT_TRUE(Close(PixelAt(px, c.x0 + 16, 161), ring, 3)) << c.x0;
        // Inside the ring the icon shows (the top right corner holds the combo link the skill provides).
        EXPECT_FALSE(Close(PixelAt(px, c.x0 + 16, 116), ring, 3)) << c.x0;
    }
    // The empty skill's icon is one colour.
    EXPECT_TRUE(Close(PixelAt(px, 52, 132), UiContentArtColor(0x40D57, 0), 3))
        << std::hex << PixelAt(px, 52, 132);
    // The two images of the same skill show the same icon inside different rings.
    EXPECT_EQ(PixelAt(px, 136, 116), PixelAt(px, 236, 116));
    EXPECT_NE(PixelAt(px, 136, 116), PixelAt(px, 52, 132));
    (void)empty;
}

TEST_F(GmSkImagePictureTest, TheDesaturatedIconIsGreyPulledTowardsTheFallbackColour) {
    // No skill is set, so the image shows the empty skill's icon. Its single colour lets one pixel
    // stand for the whole icon.
    const u32 id = Image(0, {100, 100, 164, 164});
    FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_DESATURATED, Value(1), nullptr);
    Render();
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "skill-image-desaturated");
    const u32 icon = UiContentArtColor(0x40D57, 0);
    // The usual luma weights for red, green and blue, which add up to 1, so a grey icon would keep
    // its brightness in this step.
    const float lum =
        (0.299f * ((icon >> 16) & 0xFF) + 0.587f * ((icon >> 8) & 0xFF) + 0.114f * (icon & 0xFF));
    const float a = 0xC0 / 255.0f;
    // Mixes about 75% of the fallback grey 0x40 with about 25% of the icon's luminance. A black
    // icon gives 48 and a white one 48.2 + 63.0, rounded to 111, so the result always stays within
    // that narrow band.
    const u32 grey = (u32)std::lround(a * 0x40 + (1 - a) * lum);
    const u32 want = 0xFF000000 | grey << 16 | grey << 8 | grey;
    const u32 got = PixelAt(px, 132, 132);
    // The tolerance of 4 leaves room for the device's own rounding in the luminance and the blend,
    // which this float calculation does not copy step by step.
    EXPECT_TRUE(Close(got, want, 4)) << std::hex << got << " " << want;
    EXPECT_TRUE(Close(PixelAt(px, 102, 132), CellColor(0, 0), 3)); // the ring is not desaturated
}

} // namespace gmskimage_test

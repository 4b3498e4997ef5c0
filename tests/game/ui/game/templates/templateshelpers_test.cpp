// The build templates' rules on the HUD bench's recording stand-ins: the skill and equipment checks with
// their flags and demanded profession, the requests that apply a template, the capture of a skill build, the
// stored skill ids, the PvP pieces a template may hold and the refusal's words.
#include "game/const/constdefs.h"
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace templateshelpers_test {

constexpr u32 ME = 7, HERO = 9, INVENTORY = 100, HERO_INVENTORY = 101;

// An armour slot, a PvP item of a profession other than any and an upgrade of any profession, found in the
// tables.
u32 ArmourSlot() {
    for (u32 slot = 0; slot < 9; ++slot)
        if (GmItemMaskHasArmor(1u << slot)) return slot;
    return 9;
}
u32 ItemOfProfession(u32 profession) {
    for (u32 i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (const ConstItemPvpItem *row = ConstItemPvpGetItem(i); row && row->profession == profession) return i;
    return 0;
}
u32 UnlockOfAnyProfession() {
    for (u32 i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(i); row && row->profession >= 11) return i;
    return ITEM_PVP_UNLOCK_COUNT;
}

class TemplatesTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = ME;
        State().mapKind = MISSION_MAP_OUTPOST;
        State().professions[ME] = {1, 2};
        State().professions[HERO] = {3, 0};
        State().heroes = {HERO};
        State().playerInventory = INVENTORY;
        State().heroInventories[HERO] = HERO_INVENTORY;
        State().templates.secondaryBits[ME] = 1u << 2;
        State().templates.pvpCharacter = 1;
    }
    static AccountTemplateSkillData Skills(u32 primary, u32 secondary) {
        AccountTemplateSkillData d{};
        d.profPrimary = primary;
        d.profSecondary = secondary;
        return d;
    }
};

TEST_F(TemplatesTest, ChecksGiveTheirFlagsInOrder) {
    const u32 slot = ArmourSlot(), warrior = ItemOfProfession(1), monk = ItemOfProfession(3),
              anyUpgrade = UnlockOfAnyProfession();
    ASSERT_LT(slot, 9u);
    ASSERT_NE(warrior, 0u);
    ASSERT_NE(monk, 0u);
    ASSERT_LT(anyUpgrade, ITEM_PVP_UNLOCK_COUNT);
    auto Equip = [&](u32 index, u32 unlock) {
        AccountTemplateEquipData d{};
        d.itemCount = 1;
        d.item[0].equipSlot = slot;
        d.item[0].pvpItemIndex = index;
        d.item[0].unlockCount = unlock < ITEM_PVP_UNLOCK_COUNT ? 1 : 0;
        d.item[0].unlockId[0] = unlock;
        return d;
    };
    struct Case {
        const char *what;
        u32 observer, mapKind, pvp, agent;
        bool skill; // else equipment
        AccountTemplateSkillData skills;
        AccountTemplateEquipData equip;
        bool result;
        u32 flags, profession;
    };
    const Case cases[] = {
        {"observer: the location alone", 1, MISSION_MAP_OUTPOST, 1, ME, true, Skills(3, 0), {}, false, 0x1, 11},
        {"observer, equipment", 1, MISSION_MAP_OUTPOST, 1, ME, false, {}, Equip(monk, 390), false, 0x1, 11},
        {"explorable, matching", 0, MISSION_MAP_GAME, 1, ME, true, Skills(1, 0), {}, false, 0x1, 11},
        {"outpost, matching", 0, MISSION_MAP_OUTPOST, 1, ME, true, Skills(1, 2), {}, true, 0, 11},
        {"another profession", 0, MISSION_MAP_OUTPOST, 1, ME, true, Skills(3, 0), {}, false, 0x10, 11},
        {"explorable, equipment of a hero", 0, MISSION_MAP_GAME, 1, HERO, false, {}, Equip(monk, 390), false, 0x1, 3},
        {"roleplaying character: no flag", 0, MISSION_MAP_OUTPOST, 0, ME, false, {}, Equip(warrior, 390), false, 0,
         11},
        {"the same for its hero", 0, MISSION_MAP_OUTPOST, 0, HERO, false, {}, Equip(warrior, 390), false, 0x10, 1},
        {"upgrades of any profession: out 11", 0, MISSION_MAP_OUTPOST, 1, ME, false, {}, Equip(0, anyUpgrade), true,
         0, 11},
        {"a matching piece", 0, MISSION_MAP_OUTPOST, 1, ME, false, {}, Equip(warrior, 390), true, 0, 1},
    };
    for (const Case &c : cases) {
        State().observer = c.observer;
        State().mapKind = c.mapKind;
        State().templates.pvpCharacter = c.pvp;
        u32 flags = 0xdead, profession = 0xdead;
        const bool result = c.skill ? TemplatesSkillsCanApply(c.agent, c.skills, &flags)
                                    : TemplatesEquipmentCanApply(c.agent, c.equip, &flags, &profession);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        if (!c.skill) EXPECT_EQ(profession, c.profession) << c.what;
    }
}

TEST_F(TemplatesTest, SecondaryProfessionIsTestedForTheControlledCharacterOnly) {
    // Find an attribute of profession 4's table: the one the skill table's rows of profession 4 use.
    AccountTemplateSkillData d = Skills(1, 4);
    d.attribCount = 1;
    d.attribValue[0] = 8;
    for (u32 a = 0; a < 64 && !AccountCliTemplateSkillUsesSecondary(d); ++a) d.attrib[0] = a;
    ASSERT_TRUE(AccountCliTemplateSkillUsesSecondary(d));
    u32 flags = 0;
    EXPECT_FALSE(TemplatesSkillsCanApply(ME, d, &flags));
    EXPECT_EQ(flags, 0x2u);
    State().templates.secondaryBits[ME] |= 1u << 4;
    EXPECT_TRUE(TemplatesSkillsCanApply(ME, d, &flags));
    // A hero is never tested for it.
    State().professions[HERO] = {1, 0};
    State().templates.secondaryBits[ME] = 0;
    EXPECT_TRUE(TemplatesSkillsCanApply(HERO, d, &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(TemplatesTest, ApplyingSendsTheRequestsAndLeavesOrdinaryPiecesAlone) {
    AccountTemplateSkillData d = Skills(1, 2);
    d.attribCount = 2;
    d.attrib[0] = 17;
    d.attribValue[0] = 12;
    d.attrib[1] = 18;
    d.attribValue[1] = 3;
    d.skill[0] = 5;
    d.skill[7] = 9;
    Calls();
    TemplatesSkillsApply(ME, d);
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "CharCliAttribSendTemplate 7 2 17 18 / 12 3");
    EXPECT_EQ(calls.back(), "CharCliSkillSetBar 7 8 5 0 0 0 0 0 0 9");

    const u32 slot = ArmourSlot(), warrior = ItemOfProfession(1);
    AccountTemplateEquipData e{};
    e.itemCount = 3;
    e.item[0] = {slot, warrior, 0, {}, 0};       // an ordinary piece is worn there: kept
    e.item[1] = {slot + 1, 0, 0, {}, 0};         // no base item: the worn PvP piece's index
    e.item[2] = {slot + 2, 0, 0, {}, 0};         // nothing worn and no index: skipped for the character
    State().equipped[INVENTORY][slot] = 50;
    State().equipped[INVENTORY][slot + 1] = 51;
    State().items[50] = HudFakeState::Item{};
    State().items[51] = HudFakeState::Item{};
    State().items[51].flags = ITEM_FLAG_PVP;
    State().templates.pvpItems[51] = 44;
    TemplatesEquipmentApply(ME, e);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliCreatePvpItem 100 44 0 0 " + std::to_string(slot + 1) + " 255"}));
    // For a hero the request goes out with index 0.
    TemplatesEquipmentApply(HERO, AccountTemplateEquipData{1, {{slot + 2, 0, 0, {}, 0}}});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliCreatePvpItem 101 0 0 0 " + std::to_string(slot + 2) + " 255"}));
}

TEST_F(TemplatesTest, CaptureStoresOrdinarySkillsAndTwelveAttributes) {
    u32 pvpVersion = 0;
    for (u32 s = 1; s < SKILLS && !pvpVersion; ++s)
        if (const ConstSkill *row = ConstSkillGet(s); row && (row->flags & SKILLFLAG_NO_LINK) && row->linkedSkill != SKILLS)
            pvpVersion = s;
    ASSERT_NE(pvpVersion, 0u);
    HudFake::Hotkey(ME, 0).skillId = pvpVersion;
    HudFake::Hotkey(ME, 1).skillId = 3068;
    HudFake::Hotkey(ME, 2).skillId = 411;
    for (u32 a = 0; a < 14; ++a) State().templates.attributes[ME].push_back({a + 1, a == 3 ? 0u : 5u});
    AccountTemplateSkillData d{};
    TemplatesSkillsCapture(ME, &d);
    EXPECT_EQ(d.profPrimary, 1u);
    EXPECT_EQ(d.skill[0], ConstSkillGet(pvpVersion)->linkedSkill);
    EXPECT_EQ(d.skill[1], 411u);
    EXPECT_EQ(d.skill[2], 411u);
    EXPECT_EQ(d.attribCount, 12u); // rank 0 left out, the thirteenth ranked one too
    EXPECT_EQ(d.attrib[3], 5u);
    EXPECT_EQ(TemplatesSkillNormalize(0), 0u);
    EXPECT_EQ(TemplatesSkillNormalize(SKILLS + 5), SKILLS + 5);
}

TEST_F(TemplatesTest, PvpPiecesKeepOnlyWhatATemplateMayHold) {
    struct Case {
        AccountTemplateEquipItem item;
        bool kept;
    };
    const Case cases[] = {
        {{2, 10, 1, {389, 0, 0}, 13}, true}, {{9, 10, 0, {}, 0}, false},     {{2, 340, 0, {}, 0}, false},
        {{2, 10, 4, {}, 0}, false},          {{2, 10, 2, {1, 390, 0}, 0}, false}, {{2, 10, 0, {}, 1}, false},
        {{2, 10, 0, {}, 14}, false},         {{8, 0, 3, {0, 1, 2}, 0}, true},
    };
    for (const Case &c : cases) {
        AccountTemplateEquipData d{};
        d.itemCount = 1;
        d.item[0] = c.item;
        EXPECT_EQ(TemplatesPvpEquipCheck(&d), c.kept ? 0u : 1u);
        EXPECT_EQ(d.itemCount, c.kept ? 1u : 0u);
    }
    AccountTemplateEquipData many{};
    many.itemCount = 9; // more than seven pieces: seven at most are read
    EXPECT_EQ(TemplatesPvpEquipCheck(&many), 2u);
    EXPECT_EQ(many.itemCount, 7u);
}

TEST_F(TemplatesTest, TheRefusalNamesTheProfessions) {
    State().agentNames[HERO] = u"Koss";
    const std::u16string profession = TemplatesGetApplyErrorText(HERO, 0x10, 1, 0);
    const std::u16string secondary = TemplatesGetApplyErrorText(ME, 0x2, 1, 2);
    EXPECT_FALSE(profession.empty());
    EXPECT_NE(profession, secondary);
    // The hero's name is one of the refusal's parameters.
    EXPECT_NE(profession.find(u"Koss"), std::u16string::npos);
    EXPECT_NE(std::u16string(TemplatesGetTypeText(0, 0)), std::u16string(TemplatesGetTypeText(0, 1)));
}

} // namespace templateshelpers_test

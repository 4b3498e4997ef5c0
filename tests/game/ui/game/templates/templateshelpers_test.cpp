// The build templates' rules on the HUD bench's recording stand-ins: the skill and equipment checks with
// their flags and demanded profession, the requests that apply a template, the capture of a skill build, the
// stored skill ids, the PvP pieces a template may hold and the refusal's words.
#include "base/rtl/str.h"
#include "game/const/constdefs.h"
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace templateshelpers_test {

// Drives the template helpers against the fake game state behind State(): a test sets professions,
// map kind, worn items or attributes, calls a helper and compares its result, its out values or
// the request log from Calls(). Reading that log also empties it, so a test reads it once before
// the step it wants to observe. The saving test uses the real store in a temporary folder instead.
// The storage menu tests at the end add a small view frame that answers the menu's queries and
// writes down the dialogs it asks for.
constexpr u32 ME = 7, HERO = 9, INVENTORY = 100, HERO_INVENTORY = 101;

// An armour slot, a PvP item of a profession other than any and an upgrade of any profession, found in the
// tables.
u32 ArmourSlot() {
    // Slots 0 to 8 are tried, so 9 means that none was found; the caller asserts on it before
    // using the slot.
    for (u32 slot = 0; slot < 9; ++slot)
        if (GmItemMaskHasArmor(1u << slot)) return slot;
    return 9;
}
// The search starts at 1, which leaves 0 free to mean not found. The tests also use index 0 for a
// piece without a base item.
u32 ItemOfProfession(u32 profession) {
    for (u32 i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (const ConstItemPvpItem *row = ConstItemPvpGetItem(i); row && row->profession == profession) return i;
    return 0;
}
// A row counts as any profession from 11 upwards. Index 0 can be a real upgrade here, so a failed
// search returns the table's size instead of 0.
u32 UnlockOfAnyProfession() {
    for (u32 i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(i); row && row->profession >= 11) return i;
    return ITEM_PVP_UNLOCK_COUNT;
}

class TemplatesTest : public HudTest {
protected:
    // Makes a wide name printable in a failure message: characters from 128 up become a question
    // mark, and a null pointer gives an empty string.
    static std::string Narrow(const wchar *text) {
        std::string out;
        for (; text && *text; ++text) out += *text < 128 ? (char)*text : '?';
        return out;
    }
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the state is touched.
        if (HasFatalFailure()) return;
        State().controlled = ME;
        State().mapKind = MISSION_MAP_OUTPOST;
        State().professions[ME] = {1, 2};
        State().professions[HERO] = {3, 0};
        State().heroes = {HERO};
        State().playerInventory = INVENTORY;
        State().heroInventories[HERO] = HERO_INVENTORY;
        // One bit per profession number: 1 << 2 is 4 and says that profession 2 is available as a
        // secondary. The tests add or clear bits to change the answer.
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
    // Builds a template of one piece. An unlock at or past the table's size gives a piece without
    // upgrades, since the count becomes 0 although the id is still written.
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
    // The rows show which check wins. An observer with a profession 3 template gets 0x1 alone, not
    // 0x11, so the first refusal ends the check. For equipment, the observer row reports
    // profession 11 despite its monk piece, while the hero in an explorable map reports 3: the
    // profession is worked out after the observer test but is already known when the map refuses.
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
        // Neither value is a possible answer, so a check that returns without writing its out
        // values fails the comparison, also when it refuses.
        u32 flags = 0xdead, profession = 0xdead;
        const bool result = c.skill ? TemplatesSkillsCanApply(c.agent, c.skills, &flags)
                                    : TemplatesEquipmentCanApply(c.agent, c.equip, &flags, &profession);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        // The skill check has no profession output, so in its rows the variable still holds the
        // starting value.
        if (!c.skill) EXPECT_EQ(profession, c.profession) << c.what;
    }
}

// The template's primary matches the character, so the secondary profession 4 is the only thing
// left that can refuse it.
TEST_F(TemplatesTest, SecondaryProfessionIsTestedForTheControlledCharacterOnly) {
    // Find an attribute of profession 4's table: the one the skill table's rows of profession 4 use.
    AccountTemplateSkillData d = Skills(1, 4);
    d.attribCount = 1;
    d.attribValue[0] = 8;
    // The condition tests the attribute set by the previous round, so the loop stops with the
    // matching one still in place. The last candidate, 63, is tested only by the assertion below.
    for (u32 a = 0; a < 64 && !AccountCliTemplateSkillUsesSecondary(d); ++a) d.attrib[0] = a;
    ASSERT_TRUE(AccountCliTemplateSkillUsesSecondary(d));
    u32 flags = 0;
    EXPECT_FALSE(TemplatesSkillsCanApply(ME, d, &flags));
    EXPECT_EQ(flags, 0x2u);
    // The bits go from 4 to 20, adding profession 4 to profession 2, and the same template now
    // passes.
    State().templates.secondaryBits[ME] |= 1u << 4;
    EXPECT_TRUE(TemplatesSkillsCanApply(ME, d, &flags));
    // A hero is never tested for it.
    State().professions[HERO] = {1, 0};
    // With the character's bits cleared, the hero's pass cannot come from them. The hero was given
    // primary profession 1 so that the primary check passes too.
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
    // Empties the log, so that what is read after the call comes from applying the template.
    Calls();
    TemplatesSkillsApply(ME, d);
    const std::vector<std::string> calls = Calls();
    // Only the last two requests are pinned, attributes before skills. The first reads agent 7,
    // two attributes, their ids, then their ranks; the second reads agent 7, eight slots, then the
    // eight skills with 0 for an empty one.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "CharCliAttribSendTemplate 7 2 17 18 / 12 3");
    EXPECT_EQ(calls.back(), "CharCliSkillSetBar 7 8 5 0 0 0 0 0 0 9");

    const u32 slot = ArmourSlot(), warrior = ItemOfProfession(1);
    AccountTemplateEquipData e{};
    e.itemCount = 3;
    e.item[0] = {slot, warrior, 0, {}, 0};       // an ordinary piece is worn there: kept
    e.item[1] = {slot + 1, 0, 0, {}, 0};         // no base item: the worn PvP piece's index
    e.item[2] = {slot + 2, 0, 0, {}, 0};         // nothing worn and no index: skipped for the character
    // Item 50 has no PvP flag and so protects its slot. Item 51 has the flag, and the fake maps it
    // to PvP index 44.
    State().equipped[INVENTORY][slot] = 50;
    State().equipped[INVENTORY][slot + 1] = 51;
    State().items[50] = HudFakeState::Item{};
    State().items[51] = HudFakeState::Item{};
    State().items[51].flags = ITEM_FLAG_PVP;
    State().templates.pvpItems[51] = 44;
    TemplatesEquipmentApply(ME, e);
    // Of three pieces only the second produces a request: its index 0 is replaced by 44, the worn
    // piece's, in inventory 100. The first is dropped even though it names a valid item.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliCreatePvpItem 100 44 0 0 " + std::to_string(slot + 1) + " 255"}));
    // For a hero the request goes out with index 0.
    TemplatesEquipmentApply(HERO, AccountTemplateEquipData{1, {{slot + 2, 0, 0, {}, 0}}});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliCreatePvpItem 101 0 0 0 " + std::to_string(slot + 2) + " 255"}));
}

TEST_F(TemplatesTest, CaptureStoresOrdinarySkillsAndTwelveAttributes) {
    // Looks for a skill that has the no-link flag and still names a linked skill; a link equal to
    // SKILLS means none. Capture must store the linked skill in its place.
    u32 pvpVersion = 0;
    for (u32 s = 1; s < SKILLS && !pvpVersion; ++s)
        if (const ConstSkill *row = ConstSkillGet(s); row && (row->flags & SKILLFLAG_NO_LINK) && row->linkedSkill != SKILLS)
            pvpVersion = s;
    ASSERT_NE(pvpVersion, 0u);
    HudFake::Hotkey(ME, 0).skillId = pvpVersion;
    // Skill 3068 is stored as 411, while 411 in the next slot stays itself, so the captured bar
    // holds 411 twice.
    HudFake::Hotkey(ME, 1).skillId = 3068;
    HudFake::Hotkey(ME, 2).skillId = 411;
    // Fourteen attributes with ids 1 to 14, of which id 4 has rank 0. That leaves thirteen ranked
    // ones for twelve places, and the ids start 1, 2, 3, 5, which is why entry 3 is checked for 5.
    for (u32 a = 0; a < 14; ++a) State().templates.attributes[ME].push_back({a + 1, a == 3 ? 0u : 5u});
    AccountTemplateSkillData d{};
    TemplatesSkillsCapture(ME, &d);
    EXPECT_EQ(d.profPrimary, 1u);
    EXPECT_EQ(d.skill[0], ConstSkillGet(pvpVersion)->linkedSkill);
    EXPECT_EQ(d.skill[1], 411u);
    EXPECT_EQ(d.skill[2], 411u);
    EXPECT_EQ(d.attribCount, 12u); // rank 0 left out, the thirteenth ranked one too
    EXPECT_EQ(d.attrib[3], 5u);
    // An empty slot and an id beyond the skill table come back unchanged, so callers need no range
    // check of their own.
    EXPECT_EQ(TemplatesSkillNormalize(0), 0u);
    EXPECT_EQ(TemplatesSkillNormalize(SKILLS + 5), SKILLS + 5);
}

TEST_F(TemplatesTest, PvpPiecesKeepOnlyWhatATemplateMayHold) {
    struct Case {
        AccountTemplateEquipItem item;
        bool kept;
    };
    // Fields are slot, PvP item index, upgrade count, upgrade ids and a last value. The rows sit
    // at the limits: slot 8 passes and 9 fails, three upgrades pass and four fail, upgrade 389
    // passes and 390 fails even as the second of two. The last value passes as 0 or 13 and fails
    // as 1 or 14.
    const Case cases[] = {
        {{2, 10, 1, {389, 0, 0}, 13}, true}, {{9, 10, 0, {}, 0}, false},     {{2, 340, 0, {}, 0}, false},
        {{2, 10, 4, {}, 0}, false},          {{2, 10, 2, {1, 390, 0}, 0}, false}, {{2, 10, 0, {}, 1}, false},
        {{2, 10, 0, {}, 14}, false},         {{8, 0, 3, {0, 1, 2}, 0}, true},
    };
    for (const Case &c : cases) {
        AccountTemplateEquipData d{};
        d.itemCount = 1;
        d.item[0] = c.item;
        // The return value is the number of pieces removed, and the count in the template shrinks
        // to match.
        EXPECT_EQ(TemplatesPvpEquipCheck(&d), c.kept ? 0u : 1u);
        EXPECT_EQ(d.itemCount, c.kept ? 1u : 0u);
    }
    AccountTemplateEquipData many{};
    many.itemCount = 9; // more than seven pieces: seven at most are read
    // 9 - 7 gives the 2 reported as removed; the seven zeroed pieces that remain are all
    // acceptable.
    EXPECT_EQ(TemplatesPvpEquipCheck(&many), 2u);
    EXPECT_EQ(many.itemCount, 7u);
}

TEST_F(TemplatesTest, TheRefusalNamesTheProfessions) {
    State().agentNames[HERO] = u"Koss";
    // Only the presence of a text, its difference from the other refusal and the hero's name are
    // checked, so the wording itself can change without breaking the test.
    const std::u16string profession = TemplatesGetApplyErrorText(HERO, 0x10, 1, 0);
    const std::u16string secondary = TemplatesGetApplyErrorText(ME, 0x2, 1, 2);
    EXPECT_FALSE(profession.empty());
    EXPECT_NE(profession, secondary);
    // The hero's name is one of the refusal's parameters.
    EXPECT_NE(profession.find(u"Koss"), std::u16string::npos);
    EXPECT_NE(std::u16string(TemplatesGetTypeText(0, 0)), std::u16string(TemplatesGetTypeText(0, 1)));
}

TEST_F(TemplatesTest, LinksLoseTheCharactersThatEndThem) {
    TArray<wchar> link;
    TemplatesLinkText(u"Build", u"OQcT", &link);
    EXPECT_EQ(std::u16string(link.Ptr()), u"[Build;OQcT]");
    // Brackets and the semicolon delimit the link's parts, so they are dropped from the name:
    // "[a;b]c" becomes "abc". The array still holds the first link, which must be replaced and not
    // appended to.
    TemplatesLinkText(u"[a;b]c", u"OQcT", &link);
    EXPECT_EQ(std::u16string(link.Ptr()), u"[abc;OQcT]");
}

// Typed names joined to the list's folder and saved by the store in a temporary user-data folder: whatever
// the name, nothing is written outside the type's folder.
TEST_F(TemplatesTest, TypedNamesNeverLeaveTheTypeFolder) {
    TestTempDir dir;
    // Must be set before the folder is asked for, because it moves the user-data folder into the
    // temporary directory.
    setenv("XDG_DOCUMENTS_DIR", dir.Path().c_str(), 1);
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder);
    const std::string typeFolder(folder, folder + StrLen(folder));
    // Stops before anything is saved if the store's folder is not inside the temporary directory.
    ASSERT_EQ(typeFolder.rfind(dir.Path(), 0), 0u) << typeFolder;
    // Kept in a variable of its own because the case table stores only a pointer to its
    // characters.
    const std::u16string longName(300, u'a');
    struct Case {
        const char16_t *folder, *name;
        bool joined;
    };
    // Joined means only that a path was built. Names with ".." are joined as well, and the store
    // may then save or refuse them; the folder walk at the end judges the outcome.
    const Case cases[] = {
        {u"\\", u"Build", true},     {u"\\", u"..\\..\\x", true}, {u"\\", u"\\..\\x", true},
        {u"\\", u"/etc/x", true},    {u"\\", u"a/../../x", true},  {u"\\", longName.c_str(), false},
        {u"\\", u"", true},          {u"\\Sub\\", u"..\\x", true},
    };
    u32 saved = 0;
    for (const Case &c : cases) {
        wchar path[ACCOUNT_TEMPLATE_PATH_CHARS];
        EXPECT_EQ(TemplatesJoinPath(c.folder, c.name, path), c.joined);
        if (!c.joined) {
            // A failed join leaves an empty string, not a cut-off path that could name another
            // template.
            EXPECT_EQ(path[0], 0);
            continue;
        }
        u32 error = 3;
        if (AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, path, Skills(1, 0), &error)) ++saved;
        else EXPECT_NE(error, 0u) << Narrow(path);
    }
    EXPECT_GE(saved, 1u); // at least the plain name
    // Walks the whole temporary directory and not just the type's folder, so a file that landed
    // beside or above that folder is found.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        if (!entry.is_regular_file()) continue;
        const std::string file = entry.path().string();
        EXPECT_EQ(file.rfind(typeFolder, 0), 0u) << file;
    }
    unsetenv("XDG_DOCUMENTS_DIR");
}

// ---- The storage menu.

std::set<u32> s_shownDialogs;
// The dialogs asked for, in order: "load 1 9" is template type 1 for agent 9, while a manage entry
// carries the type alone.
std::vector<std::string> s_opened;

// The game view's part: which template dialogs are shown, and the dialogs the menu asks for.
i32 ViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_QUERY_TEMPLATES_DIALOG:
        // The answer is written only for a shown dialog; otherwise the asker's own starting value
        // stands.
        if (out && s_shownDialogs.count((u32)(unsigned_ptr)data)) *(u32 *)out = 1;
        return 0;
    case UI_MSG_OPEN_TEMPLATES_LOAD:
    case UI_MSG_OPEN_TEMPLATES_SAVE: {
        const UiMsgOpenTemplates &m = *(const UiMsgOpenTemplates *)data;
        s_opened.push_back(std::string(hdr.msgId == UI_MSG_OPEN_TEMPLATES_LOAD ? "load " : "save ") +
                           std::to_string(m.templateType) + " " + std::to_string(m.agentId));
        return 0;
    }
    case UI_MSG_OPEN_TEMPLATES_MANAGE:
        s_opened.push_back("manage " + std::to_string(((const UiMsgOpenTemplates *)data)->templateType));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class StorageMenuTest : public TemplatesTest {
protected:
    void SetUp() override {
        TemplatesTest::SetUp();
        if (HasFatalFailure()) return;
        // These lists are globals and outlive a test, so each one starts by clearing them.
        s_shownDialogs.clear();
        s_opened.clear();
        // The view must exist and be registered for the four messages before a menu is made, since
        // it is what answers the menu's queries.
        m_view = FrameCreate(m_host.View(), 0, 152, ViewProc, nullptr, nullptr);
        for (u32 msg : {UI_MSG_QUERY_TEMPLATES_DIALOG, UI_MSG_OPEN_TEMPLATES_LOAD, UI_MSG_OPEN_TEMPLATES_SAVE,
                        UI_MSG_OPEN_TEMPLATES_MANAGE})
            FrameRegisterMessage(m_view, msg);
    }
    void TearDown() override {
        // The ids are still 0 if the set-up stopped early. Both frames go before the base class
        // takes down what they hang on.
        if (m_menu) FrameDestroy(m_menu);
        if (m_view) FrameDestroy(m_view);
        TemplatesTest::TearDown();
    }
    // Replaces any earlier menu, so a test can call it once per case. The type and agent arrive as
    // messages after creation, and the list is opened only after that.
    void Make(u32 type, u32 agent) {
        if (m_menu) FrameDestroy(m_menu);
        m_menu = FrameCreate(m_host.View(), 0, 153, TemplatesStorageMenuProc, nullptr, u"SaveLoad");
        FrameSetPosition(m_menu, {100, 100}, {24, 24});
        FrameUpdatePositions();
        FrameSendMessage(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(unsigned_ptr)type, nullptr);
        FrameSendMessage(m_menu, TEMPLATES_MENU_MSG_AGENT, (void *)(unsigned_ptr)agent, nullptr);
    }
    u32 Drop() const { return FrameGetChild(m_menu, 0); }
    // Imitates a click by sending the parent the notification that the drop menu's button would
    // send.
    void OpenList() const { FrameNotifyParent(FrameGetChild(Drop(), UI_DROP_MENU_CHILD_BUTTON), 7, 0, 0); }
    // The open list's entries by id, "-" after a disabled one.
    std::string Entries() const {
        const u32 list = FrameGetChild(Drop(), CTL_LIST_ENTRIES);
        std::string out;
        // Relation 1 with 0 gives the first entry and 5 the one after the given entry. The ids are
        // single digits, so "1-320" reads without separators as load disabled, then save, manage
        // and code.
        for (u32 item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item)) {
            out += std::to_string(FrameGetUserData(item));
            if (!FrameIsEnabled(item)) out += "-";
        }
        return out;
    }
    u32 m_view = 0, m_menu = 0;
};

TEST_F(StorageMenuTest, EntriesFollowTheAgentTypeAndShownDialogs) {
    struct Case {
        u32 type, agent;
        std::set<u32> shown;
        u32 mapKind;
        const char *entries; // 0 code, 1 load, 2 manage, 3 save
    };
    // In the last row the map alone disables load, and dialogs 4 and 6 account for save and
    // manage; code stays enabled because dialog 0 is not shown.
    const Case cases[] = {
        {0, 0, {}, MISSION_MAP_OUTPOST, "20"},     // no target: manage and code only
        {0, ME, {}, MISSION_MAP_OUTPOST, "1320"},  // load, save, manage, code
        {2, ME, {}, MISSION_MAP_OUTPOST, "2"},     // no type: manage only
        {0, ME, {3}, MISSION_MAP_OUTPOST, "1-320"}, // the skill load dialog is open
        {1, ME, {3}, MISSION_MAP_OUTPOST, "1320"},  // ... which is not the equipment menu's
        {1, ME, {0}, MISSION_MAP_OUTPOST, "1320-"}, // the equipment code dialog disables code
        {0, ME, {0}, MISSION_MAP_OUTPOST, "1320-"}, // for both types
        {0, ME, {4, 6}, MISSION_MAP_GAME, "1-3-2-0"}, // no load in a game map
    };
    for (const Case &c : cases) {
        State().mapKind = c.mapKind;
        s_shownDialogs = c.shown;
        Make(c.type, c.agent);
        OpenList();
        EXPECT_EQ(Entries(), c.entries) << c.type << " " << c.agent;
    }
}

TEST_F(StorageMenuTest, ChoicesAskForTheDialogsAndOpeningOneRefreshesTheList) {
    Make(1, HERO);
    OpenList();
    EXPECT_EQ(Entries(), "1320");
    // Sends the choices as the drop menu would, in the order load, save, manage, and the log must
    // keep that order.
    for (u32 entry : {1u, 3u, 2u}) FrameNotifyParent(Drop(), UI_DROP_MENU_NOTIFY_CHOSEN, entry, 0);
    EXPECT_EQ(s_opened, (std::vector<std::string>{"load 1 9", "save 1 9", "manage 1"}));
    // The equipment load dialog opens: the open list follows at once.
    s_shownDialogs = {2};
    // The set of shown dialogs is changed first, because the menu asks the view again when this
    // message arrives.
    FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_DIALOG, (void *)(unsigned_ptr)2, nullptr);
    EXPECT_EQ(Entries(), "1-320");
    // A skill dialog leaves the equipment menu as it was.
    s_shownDialogs = {};
    // The shown set is already empty, so a refresh would turn load back on and give "1320". The
    // unchanged "1-320" proves that the equipment menu ignored a message for type 0.
    UiMsgOpenTemplates skills{0, ME};
    FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_LOAD, &skills, nullptr);
    EXPECT_EQ(Entries(), "1-320");
}

} // namespace templateshelpers_test

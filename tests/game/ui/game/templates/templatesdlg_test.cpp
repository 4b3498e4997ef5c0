// The build-template dialogs on the HUD bench's stand-ins, over a store in a temporary user-data folder: the
// list's order, folders and selection; the summary's errors, attributes and professions; the load, save,
// manage and code dialogs' buttons, outcomes and files; the load dialog as a picture.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constattrib.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace templatesdlg_test {

// These numbers reappear in the recorded call strings: "CharCliSkillSetBar 7 8 ..." is a call for
// ME, and "ItemCliInventoryRequestPvpEquip 100" one for INVENTORY. Changing a value here means
// changing those expected strings too.
constexpr u32 ME = 7, HERO = 9, INVENTORY = 100, HERO_INVENTORY = 101;

// ListenerProc appends to it and SetUp empties it, so a test can compare the whole vector with
// what its own dialogs asked for.
std::vector<std::string> s_heard;

// The game view's part: what the dialogs ask it to do.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The handled messages return 0 here and do not reach FrameDefProc; whatever else the frame
    // receives takes the default handling below.
    switch (hdr.msgId) {
    case UI_MSG_CHAT_INSERT_TEXT: {
        std::string text;
        // Each UTF-16 unit is cut to one char, which keeps the text intact only for the plain
        // ASCII names and codes these tests use.
        for (const wchar *c = ((const UiMsgChatInsertText *)data)->text; c && *c; ++c) text += (char)*c;
        s_heard.push_back("insert " + text);
        return 0;
    }
    case UI_MSG_OPEN_TEMPLATES_SAVE: {
        const UiMsgOpenTemplatesSave &m = *(const UiMsgOpenTemplatesSave *)data;
        // data[0] is the first word of the carried template. For a skill template that is the
        // primary profession, so a build made by Skills(3) is heard as "save 0 0 3" when type and
        // agent are 0.
        s_heard.push_back("save " + std::to_string(m.templateType) + " " + std::to_string(m.agentId) + " " +
                          std::to_string(m.data[0]));
        return 0;
    }
    case UI_MSG_OPEN_TEMPLATES_CODE: {
        const UiMsgOpenTemplatesCode &m = *(const UiMsgOpenTemplatesCode *)data;
        std::string text = "code " + std::to_string(m.templateType) + " ";
        for (const wchar *c = m.name; c && *c; ++c) text += (char)*c;
        s_heard.push_back(text);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

class TemplatesDlgTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would run on a bench that did not start.
        if (HasFatalFailure()) return;
        // The folder has to be set before the store is first asked for templates. Unloading both
        // types afterwards drops whatever an earlier test left in memory, so the next read comes
        // from this test's folder.
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        for (u32 type : {0u, 1u}) AccountCliTemplateUnload(type);
        State().controlled = ME;
        State().mapKind = MISSION_MAP_OUTPOST;
        // The pair is primary and secondary profession. With {1, 2} the player fits Skills(1) but
        // not Skills(3); with {3, 0} the hero fits Skills(3). Many expectations on enabled buttons
        // and on sorting rest on this.
        State().professions[ME] = {1, 2};
        State().professions[HERO] = {3, 0};
        State().heroes = {HERO};
        State().agentNames[ME] = u"Mira";
        State().agentNames[HERO] = u"Koss";
        State().playerInventory = INVENTORY;
        State().heroInventories[HERO] = HERO_INVENTORY;
        // Bit n stands for profession n, so 1u << 2 is the value 4 and allows profession 2 alone
        // as secondary.
        State().templates.secondaryBits[ME] = 1u << 2;
        State().templates.pvpCharacter = 1;
        s_heard.clear();
        // The listener sits under the same view as the dialogs and hears the three messages only
        // because it registers for them below.
        m_listener = FrameCreate(m_host.View(), 0, 150, ListenerProc, nullptr, nullptr);
        for (u32 msg : {UI_MSG_CHAT_INSERT_TEXT, UI_MSG_OPEN_TEMPLATES_SAVE, UI_MSG_OPEN_TEMPLATES_CODE})
            FrameRegisterMessage(m_listener, msg);
        // Takes and discards the calls recorded during setup, so that a test's first look at the
        // record holds its own calls only.
        Calls();
    }
    // Frames go first, while the store and the bench they use still exist. The validity check is
    // needed because many dialogs close themselves during a test and leave a dead id in m_frames.
    void TearDown() override {
        for (u32 frame : m_frames)
            if (FrameIsValid(frame)) FrameDestroy(frame);
        if (m_listener) FrameDestroy(m_listener);
        for (u32 type : {0u, 1u}) AccountCliTemplateUnload(type);
        unsetenv("XDG_DOCUMENTS_DIR");
        HudTest::TearDown();
    }

    // Everything but the primary profession stays zero: no secondary, no attributes and eight
    // empty skills. Applying such a build therefore records a bar of eight zeros.
    static AccountTemplateSkillData Skills(u32 primary) {
        AccountTemplateSkillData d{};
        d.profPrimary = primary;
        return d;
    }
    // The helper returns void because ASSERT_TRUE needs that. A failed assertion leaves only the
    // helper, and the calling test goes on.
    static void SaveSkills(const char16_t *name, const AccountTemplateSkillData &d) {
        u32 error = 3;
        ASSERT_TRUE(AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, name, d, &error))
            << Narrow(name);
    }
    static void SaveEquip(const char16_t *name, const AccountTemplateEquipData &d) {
        u32 error = 3;
        ASSERT_TRUE(AccountCliTemplateEquipSave(ACCOUNT_TEMPLATE_STORE_LOCAL, name, d, &error))
            << Narrow(name);
    }
    // A stored template's id by its name in a folder ("" the top).
    static u32 Find(u32 type, const char16_t *folder, const char16_t *name) {
        // The enumeration starts from id 0 and each successful call moves id to the next record. A
        // result of 0 means not found, which Select would read as the parent entry or as no
        // selection, so some tests check for it first.
        u32 id = 0;
        while (AccountCliTemplateEnum(type, folder, &id))
            if (!StrCmpI(AccountCliTemplateGetName(id), name)) return id;
        return 0;
    }
    // Searches the top folder only, ignoring case like Find. Folder ids are numbered apart from
    // template ids, so a result belongs with isTemplate 0.
    static u32 FindDir(u32 type, const char16_t *name) {
        u32 id = 0;
        while (AccountCliTemplateDirEnum(type, u"", &id))
            if (!StrCmpI(AccountCliTemplateDirGetName(id), name)) return id;
        return 0;
    }
    // Gives the path on disk, with name passed without its extension. The folder's wide characters
    // are narrowed one by one, which relies on the temporary path being ASCII.
    std::string FileOf(u32 type, const std::string &name) const {
        wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(type, folder);
        return std::string(folder, folder + StrLen(folder)) + "/" + name + ".txt";
    }

    // Creates the frame under the host view and remembers it for TearDown. FrameRect holds edges
    // while FrameSetPosition takes origin and size, so the default {200, 100, 700, 600} becomes a
    // 500 by 500 frame at (200, 100). The position update lets a test use the layout at once.
    u32 Make(FrameProc proc, void *param, u32 code, FrameRect rect = {200, 100, 700, 600}, u32 styles = 0) {
        const u32 frame = FrameCreate(m_host.View(), styles, code, proc, param, nullptr);
        m_frames.push_back(frame);
        FrameSetPosition(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return frame;
    }
    u32 MakeList(u32 type, u32 agent) {
        const u32 list = Make(TemplatesListProc, nullptr, 151);
        // Agent and type travel as numbers inside the data pointer itself, not as the address of a
        // variable. Agent 0 means a list with no target.
        FrameSendMessage(list, TEMPLATES_LIST_MSG_AGENT, (void *)(unsigned_ptr)agent, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_TYPE, (void *)(unsigned_ptr)type, nullptr);
        return list;
    }
    // Child 0 of the list is a view control, and the entries are children of that view's page, not
    // of the list itself.
    static u32 Items(u32 list) { return CtlViewGetPage(FrameGetChild(list, 0)); }
    // The list's entries in order: ".." the parent folder, "[name]" a folder, the name of a template.
    static std::string Entries(u32 list) {
        std::string out;
        const u32 items = Items(list);
        // Relation 1 starts the walk at the first entry and relation 5 steps from the given entry
        // to the one after it; a result of 0 ends the loop. The walk thus gives the shown order,
        // not the order of ids.
        for (u32 item = FrameGetRelative(items, 1, 0); item; item = FrameGetRelative(items, 5, item)) {
            // An entry's child code carries its kind in the lowest bit: template id 3 has code 7,
            // folder id 3 has code 6, and 0 is the parent entry. This keeps a template and a
            // folder with the same id apart, and tests build codes the same way with id * 2 + 1
            // and id * 2.
            const u32 code = FrameGetChildCode(item);
            if (!out.empty()) out += " ";
            if (code == 0) {
                out += "..";
            } else if (code & 1) {
                out += Narrow(AccountCliTemplateGetName(code >> 1));
            } else {
                const wchar *name = AccountCliTemplateDirGetName(code >> 1);
                // A folder's name may hold its path below the type's folder, so only the part
                // after the last backslash is printed; without a backslash the whole name is.
                const wchar *slash = StrRChr(name, u'\\');
                out += "[" + Narrow(slash ? slash + 1 : name) + "]";
            }
        }
        return out;
    }
    static TemplatesListSelection Selection(u32 list) {
        TemplatesListSelection s{};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
        return s;
    }
    // {id, 1} picks a template and {id, 0} a folder. {0, 0} picks the parent entry inside a
    // folder, but clears the selection in the top folder, where that entry does not exist.
    static void Select(u32 list, u32 id, u32 isTemplate) {
        TemplatesListSelection s{id, isTemplate};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    // Focus comes first because Type sends its keys to the focused frame, and the old text is
    // emptied so the new one replaces it. With an empty text no key is typed, so a test that
    // clears a box this way sends the change notification itself.
    static void TypeInto(u32 edit, const char16_t *text) {
        FrameSetKeyFocus(edit);
        CtlEditSetText(edit, u"");
        Type(text);
    }
    // The text ids of the lines written to the chat log since the last call.
    static std::vector<u32> ChatIds() {
        std::vector<u32> ids;
        // Calls() hands over the whole record, so calls other than chat lines are lost here as
        // well; a test that needs both takes the record once and searches it.
        for (const std::string &call : Calls())
            if (call.rfind("CommCliWriteChannel 10 ", 0) == 0)
                ids.push_back((u32)std::stoul(call.substr(23)));
        return ids;
    }
    static std::string Decoded(u32 frame) {
        TArray<wchar> text;
        // The two text controls have different accessors, so the frame's class decides which one
        // is asked. An empty result becomes "" because there may be no buffer to narrow.
        if (FrameHasClass(frame, CtlTextMlProc))
            CtlTextMlGetDecodedText(frame, &text);
        else
            CtlTextGetDecodedText(frame, &text);
        return text.Count() ? Narrow(text.Ptr()) : "";
    }

    TestTempDir m_dir;
    u32 m_listener = 0;
    std::vector<u32> m_frames;
};

TEST_F(TemplatesDlgTest, ListSortsFoldersFirstThenByFitAndNaturalName) {
    // "10" is saved before "2" so that neither the order of saving nor a plain character
    // comparison, which puts "10" first, can give the expected "2 10".
    SaveSkills(u"10", Skills(1));
    SaveSkills(u"2", Skills(1));
    SaveSkills(u"b", Skills(1));
    SaveSkills(u"a", Skills(3)); // another profession than the character's
    SaveSkills(u"Sub\\c", Skills(1));
    SaveSkills(u"XSub\\d", Skills(1)); // a folder whose name ends like another's
    const u32 list = MakeList(0, 0);
    // No target: every template counts as applicable. In the top folder there is no parent entry.
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 10 a b");
    Select(list, 0, 0);
    EXPECT_EQ(Selection(list).isTemplate, 1u); // {0, 0} in the top folder clears the selection
    EXPECT_EQ(Selection(list).id, 0u);
    // For the character, "a" cannot be applied and goes last.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_AGENT, (void *)(unsigned_ptr)ME, nullptr);
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 10 b a");
    // A template saved into the shown folder joins at its place; one saved elsewhere does not.
    SaveSkills(u"5", Skills(1));
    SaveSkills(u"Sub\\e", Skills(1));
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 5 10 b a");
    // The selection survives a refresh (the store reloads from disk).
    Select(list, Find(0, u"", u"10"), 1);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 5 10 b a");
    ASSERT_EQ(Selection(list).isTemplate, 1u);
    ASSERT_NE(Selection(list).id, 0u);
    // The check goes by name, so it holds whatever id the record has after the reload.
    EXPECT_EQ(Narrow(AccountCliTemplateGetName(Selection(list).id)), "10");
    // Selecting a folder does not enter it; message 72 does, and the parent entry goes back up.
    Select(list, FindDir(0, u"Sub"), 0);
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 5 10 b a");
    FrameSendMessage(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    // "e" was saved into Sub while the top folder was shown; it was left out there and appears
    // now.
    EXPECT_EQ(Entries(list), ".. c e");
    // The message receives only the buffer's address and no length, so the buffer must have the
    // full path size.
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, folder);
    EXPECT_EQ(Narrow(folder), "\\Sub\\");
    // The same {0, 0} that cleared the selection in the top folder now picks the parent entry,
    // hence isTemplate 0 here against 1 above.
    Select(list, 0, 0);
    EXPECT_EQ(Selection(list).isTemplate, 0u); // the parent entry
    FrameSendMessage(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 2 5 10 b a");
    // A deleted template leaves every list at once; type 2 empties the list.
    u32 error = 3;
    ASSERT_TRUE(AccountCliTemplateDelete(Find(0, u"", u"2"), &error));
    EXPECT_EQ(Entries(list), "[Sub] [XSub] 5 10 b a");
    FrameSendMessage(list, TEMPLATES_LIST_MSG_TYPE, (void *)(unsigned_ptr)2, nullptr);
    EXPECT_EQ(Entries(list), "");
}

TEST_F(TemplatesDlgTest, DoubleClickEntersFoldersAndActivatesTemplates) {
    SaveSkills(u"Sub\\c", Skills(1));
    SaveSkills(u"top", Skills(1));
    const u32 list = MakeList(0, ME);
    const u32 items = Items(list);
    // Sends the mouse message straight to the entry's frame, so no screen position is involved.
    // The assertion inside leaves only the lambda when an entry is missing.
    auto DoubleClick = [&](u32 code) {
        const u32 item = FrameGetChild(items, code);
        ASSERT_NE(item, 0u) << code;
        FrameMouseMsg mouse{};
        mouse.doubleClick = 1;
        FrameMsgSend(FrameFromId(item), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    };
    DoubleClick(FindDir(0, u"Sub") * 2);
    EXPECT_EQ(Entries(list), ".. c");
    DoubleClick(0);
    EXPECT_EQ(Entries(list), "[Sub] top");
    // A template's double click selects it and presses the load dialog's Load.
    UiMsgOpenTemplates open{0, ME};
    const u32 dialog = Make(TemplatesLoadProc, &open, 165);
    const u32 dialogList = FrameGetChild(dialog, TEMPLATES_LOAD_LIST);
    // The id is looked up after the dialog is created, because the dialog's list reads the folder
    // anew and the entry's code must match that listing.
    const u32 item = FrameGetChild(Items(dialogList), Find(0, u"", u"top") * 2 + 1);
    ASSERT_NE(item, 0u);
    FrameMouseMsg mouse{};
    mouse.doubleClick = 1;
    FrameMsgSend(FrameFromId(item), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_EQ(ChatIds(), std::vector<u32>{50524});
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(TemplatesDlgTest, SummaryShowsLoadErrorsRanksAndUnfitProfessions) {
    SaveSkills(u"gone", Skills(1));
    // Read the folder again: the record is listed, its file not read yet.
    AccountCliTemplateUnload(0);
    AccountCliTemplateLoad(0);
    const u32 id = Find(0, u"", u"gone");
    // The file must go after the listing and before the summary asks for the data. Removed
    // earlier, the record would not be listed and Find would return 0.
    std::filesystem::remove(FileOf(0, "gone"));
    const u32 summary = Make(TemplatesSummaryProc, nullptr, 152, {200, 100, 700, 600},
                             TEMPLATES_SUMMARY_STYLE_CODE_BUTTON | 0x100);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(unsigned_ptr)ME, nullptr);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (void *)(unsigned_ptr)id, nullptr);
    Tick(0.1f);
    const u32 error = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
    ASSERT_NE(error, 0u);
    EXPECT_EQ(Decoded(error), "This template's file could not be read.");
    // The error takes the place of the skills and the code button, as there is no data to show or
    // encode; the caption still has the name from the listing.
    EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS), 0u);
    EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
    EXPECT_EQ(Decoded(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CAPTION)), "gone");

    // Data given directly drops the id; ranks 12, 3 and 12 list the 3 first; another profession warns.
    AccountTemplateSkillData d = Skills(3);
    d.attribCount = 3;
    d.attrib[0] = 1, d.attribValue[0] = 12;
    d.attrib[1] = 2, d.attribValue[1] = 3;
    d.attrib[2] = 3, d.attribValue[2] = 12;
    d.skill[0] = 5;
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SKILLS, &d, nullptr);
    Tick(0.1f);
    EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR), 0u);
    const u32 skills = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_NE(skills, 0u);
    EXPECT_NE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE), 0u);
    const std::string attributes = Decoded(FrameGetChild(skills, TEMPLATES_SKILLS_CHILD_ATTRIBUTES));
    ASSERT_NE(attributes.find("3"), std::string::npos) << attributes;
    // "3" and "12" share no digit, so the first "3" found cannot be part of a "12", and comparing
    // the two positions shows which rank is listed first.
    EXPECT_LT(attributes.find("3"), attributes.find("12")) << attributes;
    EXPECT_NE(Decoded(FrameGetChild(skills, TEMPLATES_SKILLS_CHILD_PROFESSIONS)).find("Warning"),
              std::string::npos);
    // The file of this id is still missing. If the summary had kept the id, this message would
    // make it read the file again and the error checked below would come back.
    UiMsgValue changed{id};
    FrameBroadcastMessage(UI_MSG_TEMPLATE_CHANGED, &changed, nullptr); // the dropped id: ignored
    EXPECT_EQ(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR), 0u);
    // No attributes: the line hides. The code button opens the code dialog with the caption as the name.
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_CAPTION,
                     (void *)TextEncode(8, {TextParamText(7, u"Mine")}), nullptr);
    const AccountTemplateSkillData bare = Skills(1);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SKILLS, (void *)&bare, nullptr);
    // The skills handle from above is used again, so the check also relies on new data refilling
    // that child instead of replacing it.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(skills, TEMPLATES_SKILLS_CHILD_ATTRIBUTES)));
    Tick(0.1f);
    Click(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"code 0 Mine"}));
}

TEST_F(TemplatesDlgTest, LoadFollowsTheLockAndWritesItsOutcome) {
    SaveSkills(u"s", Skills(1));
    SaveSkills(u"other", Skills(3));
    SaveEquip(u"e", AccountTemplateEquipData{}); // no pieces: read from disk on every load
    UiMsgOpenTemplates skills{0, ME}, equip{1, ME};
    const u32 loadSkills = Make(TemplatesLoadProc, &skills, 153);
    const u32 loadEquip = Make(TemplatesLoadProc, &equip, 154);
    const u32 skillList = FrameGetChild(loadSkills, TEMPLATES_LOAD_LIST);
    const u32 equipList = FrameGetChild(loadEquip, TEMPLATES_LOAD_LIST);
    const u32 skillLoad = FrameGetChild(loadSkills, TEMPLATES_LOAD_LOAD);
    const u32 equipLoad = FrameGetChild(loadEquip, TEMPLATES_LOAD_LOAD);
    EXPECT_FALSE(FrameIsEnabled(skillLoad)); // nothing selected
    // "other" has primary profession 3 and the player 1, so the template cannot be applied to this
    // target.
    Select(skillList, Find(0, u"", u"other"), 1);
    EXPECT_FALSE(FrameIsEnabled(skillLoad));
    EXPECT_TRUE(FrameHasTip(skillLoad)); // the refusal's words
    Select(skillList, Find(0, u"", u"s"), 1);
    Select(equipList, Find(1, u"", u"e"), 1);
    EXPECT_TRUE(FrameIsEnabled(skillLoad));
    EXPECT_FALSE(FrameHasTip(skillLoad));
    EXPECT_TRUE(FrameIsEnabled(equipLoad));
    // A locked party keeps skill templates off, not equipment ones.
    State().party.locked = 1;
    UiMsgPartyValue lock{0, 1};
    FrameBroadcastMessage(UI_MSG_PARTY_LOCK_CHANGED, &lock, nullptr);
    EXPECT_FALSE(FrameIsEnabled(skillLoad));
    EXPECT_TRUE(FrameIsEnabled(equipLoad));
    State().party.locked = 0;
    // The same message with the same values is sent for locking and for unlocking. Only
    // State().party.locked differs, so the dialog has to take the lock from the party and not from
    // the message.
    FrameBroadcastMessage(UI_MSG_PARTY_LOCK_CHANGED, &lock, nullptr);
    ASSERT_TRUE(FrameIsEnabled(skillLoad));
    Calls();
    Click(skillLoad);
    // The record is taken once and kept, because two things are checked in it: the outcome line
    // comes last, and the bar request stands somewhere before it.
    const std::vector<std::string> calls = HudFake::Take();
    EXPECT_FALSE(FrameIsValid(loadSkills));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "CommCliWriteChannel 10 50524");
    // The numbers are agent 7, a count of 8 keys and the eight skills, all 0 because Skills(1)
    // leaves the bar empty.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CharCliSkillSetBar 7 8 0 0 0 0 0 0 0 0"), calls.end());
    // The file went away after the list was built: the outcome says so and the dialog closes.
    std::filesystem::remove(FileOf(1, "e"));
    Click(equipLoad);
    EXPECT_EQ(ChatIds(), std::vector<u32>{54097});
    EXPECT_FALSE(FrameIsValid(loadEquip));
}

TEST_F(TemplatesDlgTest, LoadTargetLeavingDisablesLoadForGood) {
    SaveSkills(u"monk", Skills(3));
    UiMsgOpenTemplates open{0, HERO};
    const u32 dialog = Make(TemplatesLoadProc, &open, 155);
    Select(FrameGetChild(dialog, TEMPLATES_LOAD_LIST), Find(0, u"", u"monk"), 1);
    const u32 load = FrameGetChild(dialog, TEMPLATES_LOAD_LOAD);
    EXPECT_TRUE(FrameIsEnabled(load));
    CharHeroActivation gone{};
    gone.hero = 1;
    gone.agent = HERO;
    // State().heroes still lists the hero, so the message alone has to turn Load off.
    FrameBroadcastMessage(UI_MSG_HERO_DEACTIVATED, &gone, nullptr);
    EXPECT_FALSE(FrameIsEnabled(load));
    EXPECT_NE(FrameGetChild(dialog, TEMPLATES_LOAD_GONE), 0u);
    // Selecting again makes the dialog judge the button anew. The template still fits the hero's
    // profession, so only a remembered departure keeps Load disabled.
    Select(FrameGetChild(dialog, TEMPLATES_LOAD_LIST), Find(0, u"", u"monk"), 1);
    EXPECT_FALSE(FrameIsEnabled(load));
}

TEST_F(TemplatesDlgTest, SaveMatchesTypedNamesAndWritesTheFile) {
    SaveSkills(u"Sub\\inner", Skills(1));
    SaveSkills(u"Old", Skills(1));
    UiMsgOpenTemplatesSave open{};
    open.templateType = 0;
    open.agentId = ME;
    const u32 dialog = Make(TemplatesSaveProc, &open, 156);
    const u32 list = FrameGetChild(dialog, TEMPLATES_SAVE_LIST);
    const u32 edit = FrameGetChild(dialog, TEMPLATES_SAVE_NAME);
    const u32 save = FrameGetChild(dialog, TEMPLATES_SAVE_SAVE);
    const u32 enter = FrameGetChild(dialog, TEMPLATES_SAVE_ENTER);
    EXPECT_FALSE(FrameIsEnabled(save)); // an empty name
    // A folder's name in other letters with a backslash selects it and empties the box.
    TypeInto(edit, u"sUB\\");
    EXPECT_EQ(Selection(list).isTemplate, 0u);
    EXPECT_EQ(Selection(list).id, FindDir(0, u"Sub"));
    EXPECT_EQ(EditText(edit), u"");
    // Enter takes Save's place while a folder is selected, and Save comes back for a template's
    // name or a new one.
    EXPECT_TRUE(FrameIsShown(enter));
    EXPECT_FALSE(FrameIsShown(save));
    Click(enter);
    EXPECT_EQ(Entries(list), ".. inner");
    TypeInto(edit, u"..\\");
    // Inside a folder "..\" picks the parent entry, which is {0, 0} and has no name of its own in
    // the store.
    EXPECT_EQ(Selection(list).isTemplate, 0u);
    EXPECT_EQ(Selection(list).id, 0u);
    Click(enter);
    // A template's name in any case selects it; saving overwrites it.
    TypeInto(edit, u"oLD");
    EXPECT_EQ(Selection(list).id, Find(0, u"", u"Old"));
    EXPECT_TRUE(FrameIsShown(save));
    EXPECT_TRUE(FrameIsEnabled(save));
    TypeInto(edit, u"New");
    // No entry is called "New", so the earlier selection of "Old" is dropped and saving creates a
    // new file.
    EXPECT_EQ(Selection(list).id, 0u);
    Click(save);
    EXPECT_EQ(ChatIds(), std::vector<u32>{50529});
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(std::filesystem::exists(FileOf(0, "New")));
    AccountTemplateSkillData back{};
    u32 error = 3;
    ASSERT_TRUE(AccountCliTemplateSkillLoad(Find(0, u"", u"New"), &back, &error));
    // The open message carried only zeros as data, so the 1 must have been captured from the
    // player, whose primary profession it is.
    EXPECT_EQ(back.profPrimary, 1u);
}

TEST_F(TemplatesDlgTest, SavedEquipmentDropsSlotsSevenAndEightAndWaitsForItsSource) {
    AccountTemplateEquipData worn{};
    // The first number of each item is its slot: 2, 7, 8 and 4. The file is expected to keep slots
    // 2 and 4 only.
    worn.itemCount = 4;
    worn.item[0] = {2, 10, 0, {}, 0};
    worn.item[1] = {7, 11, 0, {}, 0};
    worn.item[2] = {8, 12, 0, {}, 0};
    worn.item[3] = {4, 13, 1, {5, 0, 0}, 0};
    State().templates.pvpEquip[INVENTORY] = worn;
    UiMsgOpenTemplatesSave open{};
    open.templateType = 1;
    open.agentId = ME;
    const u32 dialog = Make(TemplatesSaveProc, &open, 157);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ItemCliInventoryRequestPvpEquip 100"}));
    const u32 save = FrameGetChild(dialog, TEMPLATES_SAVE_SAVE);
    TypeInto(FrameGetChild(dialog, TEMPLATES_SAVE_NAME), u"Pvp");
    EXPECT_FALSE(FrameIsEnabled(save)); // the equipment has not come
    // A change of another inventory must not count as the answer: the message says 101 while the
    // dialog waits for 100.
    u32 other = HERO_INVENTORY;
    FrameBroadcastMessage(UI_MSG_EQUIP_SPEC_CHANGED, &other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(save));
    u32 inventory = INVENTORY;
    FrameBroadcastMessage(UI_MSG_EQUIP_SPEC_CHANGED, &inventory, nullptr);
    ASSERT_TRUE(FrameIsEnabled(save));
    Click(save);
    EXPECT_EQ(ChatIds(), std::vector<u32>{50529});
    AccountTemplateEquipData back{};
    u32 error = 3;
    ASSERT_TRUE(AccountCliTemplateEquipLoad(Find(1, u"", u"Pvp"), &back, &error));
    // The kept items close ranks: item 10 stays at index 0 and item 13 moves from index 3 to 1,
    // taking its unlock id 5 along.
    ASSERT_EQ(back.itemCount, 2u);
    EXPECT_EQ(back.item[0].pvpItemIndex, 10u);
    EXPECT_EQ(back.item[1].pvpItemIndex, 13u);
    EXPECT_EQ(back.item[1].unlockId[0], 5u);

    // A hero dismissed before its equipment came: the notice, and Save stays off.
    open.agentId = HERO;
    const u32 heroDialog = Make(TemplatesSaveProc, &open, 158);
    // With a name typed, an empty box can no longer be the reason for Save being off; what remains
    // is the equipment that never came.
    TypeInto(FrameGetChild(heroDialog, TEMPLATES_SAVE_NAME), u"Hero");
    CharHeroActivation gone{};
    gone.agent = HERO;
    FrameBroadcastMessage(UI_MSG_HERO_DEACTIVATED, &gone, nullptr);
    EXPECT_NE(FrameGetChild(heroDialog, TEMPLATES_SAVE_GONE), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(heroDialog, TEMPLATES_SAVE_SAVE)));
}

// Typed names through the save dialog and the rename dialog: whatever they say, nothing is written outside
// the type's folder, and a refused name has its own line.
TEST_F(TemplatesDlgTest, EscapingNamesWriteNothingOutsideTheTypeFolder) {
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateGetFolder(0, folder);
    const std::string typeFolder(folder, folder + StrLen(folder));
    const std::u16string longName(300, u'a');
    // The string has three units, but a reader of its c_str() stops at the zero and sees just "a".
    const std::u16string withNul = std::u16string(u"a") + u'\0' + u"b";
    const char16_t *names[] = {u"..\\..\\x", u"\\..\\x",       u"/etc/x",
                               u"a/../../x", longName.c_str(), withNul.c_str()};
    for (const char16_t *name : names) {
        // No agent is given here. The build to save travels in the message's data, copied in as
        // raw words below.
        UiMsgOpenTemplatesSave open{};
        open.templateType = 0;
        const AccountTemplateSkillData data = Skills(1);
        memcpy(open.data, &data, sizeof(data));
        const u32 dialog = Make(TemplatesSaveProc, &open, 159);
        const u32 edit = FrameGetChild(dialog, TEMPLATES_SAVE_NAME);
        CtlEditSetText(edit, (const wchar *)name);
        // The text is set directly instead of typed, so the change notification is sent by hand to
        // make the dialog look at the name.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
        Click(FrameGetChild(dialog, TEMPLATES_SAVE_SAVE));
        const std::vector<u32> ids = ChatIds();
        // Exactly one line also proves that Save was enabled and the click arrived, since a
        // disabled button would have written none.
        ASSERT_EQ(ids.size(), 1u) << Narrow((const wchar *)name);
        // Saved under a cleaned name, refused, or too long a path to write.
        EXPECT_TRUE(ids[0] == 50529 || ids[0] == 54104 || ids[0] == 54103)
            << Narrow((const wchar *)name) << " " << ids[0];
        EXPECT_FALSE(FrameIsValid(dialog));
    }
    // Rename through the manager: a name the store refuses keeps the old file (the store drops characters it
    // does not keep, such as ':', and refuses names that leave the type's folder).
    SaveSkills(u"Keep", Skills(1));
    const u32 manager = Make(TemplatesManageProc, (void *)(unsigned_ptr)2, 160);
    const u32 pages = FrameGetChild(manager, TEMPLATES_MANAGE_PAGES);
    EXPECT_EQ(CtlPageGetCurrent(pages), 0); // type 2 opens the skill page
    const u32 page = CtlPageGetPageFrame(pages, 0);
    const u32 list = FrameGetChild(page, TEMPLATES_PAGE_LIST);
    for (const char16_t *name : {u"..\\..\\y", u"\\y", u"Kept"}) {
        Select(list, Find(0, u"", u"Keep"), 1);
        ASSERT_NE(Selection(list).id, 0u);
        Click(FrameGetChild(page, TEMPLATES_PAGE_RENAME));
        const u32 rename = FrameGetChild(page, TEMPLATES_PAGE_RENAME_DIALOG);
        ASSERT_NE(rename, 0u);
        const u32 box = FrameGetChild(rename, TEMPLATES_RENAME_NAME);
        // Rename is off when the dialog opens and turns on once a different name has been typed.
        // Refused names are turned down by the store after the click, not by the button.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_RENAME)));
        TypeInto(box, name);
        ASSERT_TRUE(FrameIsEnabled(FrameGetChild(rename, TEMPLATES_RENAME_RENAME)));
        Click(FrameGetChild(rename, TEMPLATES_RENAME_RENAME));
        EXPECT_EQ(FrameGetChild(page, TEMPLATES_PAGE_RENAME_DIALOG), 0u);
        const std::vector<u32> ids = ChatIds();
        ASSERT_EQ(ids.size(), 1u);
        // The right side is a string object, so this compares the characters and not the two
        // pointers.
        const bool good = name == std::u16string(u"Kept");
        EXPECT_EQ(ids[0], good ? 63269u : 63270u) << Narrow((const wchar *)name);
        // A refused rename leaves "Keep" on disk and a successful one takes it away, hence the
        // negated flag.
        EXPECT_EQ(std::filesystem::exists(FileOf(0, "Keep")), !good);
        if (good) EXPECT_TRUE(std::filesystem::exists(FileOf(0, "Kept")));
        // Puts "Keep" back after the successful rename, so that a name added after "Kept" would
        // again find a template to select.
        if (good) SaveSkills(u"Keep", Skills(1));
    }
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
        if (!entry.is_regular_file()) continue;
        // rfind at position 0 is a prefix test: each regular file under the temporary folder must
        // have a path that begins with the skill type's folder.
        EXPECT_EQ(entry.path().string().rfind(typeFolder, 0), 0u) << entry.path().string();
    }
}

TEST_F(TemplatesDlgTest, ManagerDeletesFromEveryListAndEnablesByTheSelection) {
    SaveEquip(u"Sub\\x", AccountTemplateEquipData{});
    SaveEquip(u"gear", AccountTemplateEquipData{});
    const u32 manager = Make(TemplatesManageProc, (void *)(unsigned_ptr)1, 161);
    const u32 page = CtlPageGetPageFrame(FrameGetChild(manager, TEMPLATES_MANAGE_PAGES), 1);
    const u32 list = FrameGetChild(page, TEMPLATES_PAGE_LIST);
    // A second list, independent of the manager, shows that a deletion reaches other open lists
    // without a refresh message.
    const u32 other = MakeList(1, 0);
    const u32 del = FrameGetChild(page, TEMPLATES_PAGE_DELETE),
              rename = FrameGetChild(page, TEMPLATES_PAGE_RENAME);
    EXPECT_FALSE(FrameIsEnabled(del));
    // Rename stays enabled with nothing selected and its click then does nothing, whereas Delete
    // is off until a template is selected. A selected folder turns Rename off as well.
    EXPECT_TRUE(FrameIsEnabled(rename));
    Click(rename); // nothing selected: nothing opens
    EXPECT_EQ(FrameGetChild(page, TEMPLATES_PAGE_RENAME_DIALOG), 0u);
    Select(list, FindDir(1, u"Sub"), 0);
    EXPECT_FALSE(FrameIsEnabled(rename));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, TEMPLATES_PAGE_ENTER)));
    EXPECT_FALSE(FrameIsShown(del));
    Select(list, Find(1, u"", u"gear"), 1);
    ASSERT_TRUE(FrameIsEnabled(del));
    Click(del);
    EXPECT_EQ(ChatIds(), std::vector<u32>{54102});
    EXPECT_EQ(Entries(list), "[Sub]");
    EXPECT_EQ(Entries(other), "[Sub]");
    EXPECT_FALSE(std::filesystem::exists(FileOf(1, "gear")));
    Click(FrameGetChild(page, TEMPLATES_PAGE_CLOSE));
    EXPECT_FALSE(FrameIsValid(manager));
}

TEST_F(TemplatesDlgTest, CodeDialogDecodesAppliesSavesAndLinks) {
    // Another profession's code: Save and Insert, not Apply.
    TArray<wchar> monk, warrior;
    AccountCliTemplateSkillEncode(Skills(3), &monk);
    AccountCliTemplateSkillEncode(Skills(1), &warrior);
    // The fields are agent, type, code and name. With agent 0 the dialog takes the code it is
    // given; the dialog for the character's own build passes the agent and null for the code.
    UiMsgOpenTemplatesCode open{0, 0, monk.Ptr(), u"Build"};
    const u32 dialog = Make(TemplatesCodeProc, &open, 162);
    const u32 apply = FrameGetChild(dialog, TEMPLATES_CODE_APPLY),
              save = FrameGetChild(dialog, TEMPLATES_CODE_SAVE),
              insert = FrameGetChild(dialog, TEMPLATES_CODE_INSERT);
    EXPECT_FALSE(FrameIsEnabled(apply));
    EXPECT_TRUE(FrameIsEnabled(save));
    EXPECT_TRUE(FrameIsEnabled(insert));
    Click(insert);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"insert [Build;" + Narrow(monk.Ptr()) + "]"}));
    Click(save);
    // Type 0, agent 0 and first data word 3, the decoded primary profession: the save dialog is
    // asked to store the code's build, not a character's.
    EXPECT_EQ(s_heard.back(), "save 0 0 3");
    // A code of the character's profession applies; a locked party keeps it off until the lock goes.
    const u32 code = FrameGetChild(dialog, TEMPLATES_CODE_CODE),
              name = FrameGetChild(dialog, TEMPLATES_CODE_NAME);
    TypeInto(code, (const char16_t *)warrior.Ptr());
    EXPECT_TRUE(FrameIsEnabled(apply));
    State().party.locked = 1;
    UiMsgPartyValue lock{0, 1};
    FrameBroadcastMessage(UI_MSG_PARTY_LOCK_CHANGED, &lock, nullptr);
    EXPECT_FALSE(FrameIsEnabled(apply));
    State().party.locked = 0;
    FrameBroadcastMessage(UI_MSG_PARTY_LOCK_CHANGED, &lock, nullptr);
    ASSERT_TRUE(FrameIsEnabled(apply));
    Calls();
    Click(apply);
    // The message gave no agent, so applying goes to the controlled character 7. Unlike the load
    // dialog, this one writes no chat line after the bar request and stays open.
    EXPECT_EQ(Calls().back(), "CharCliSkillSetBar 7 8 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(FrameIsValid(dialog));
    // Clearing the name disables Insert only; a code that does not decode disables all three.
    TypeInto(name, u"");
    FrameNotifyParent(name, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(insert));
    EXPECT_TRUE(FrameIsEnabled(save));
    TypeInto(code, u"!!");
    EXPECT_FALSE(FrameIsEnabled(apply));
    EXPECT_FALSE(FrameIsEnabled(save));
    // The summary follows the code box: text that does not decode removes the skills shown for the
    // earlier code.
    EXPECT_EQ(FrameGetChild(FrameGetChild(dialog, TEMPLATES_CODE_SUMMARY), TEMPLATES_SUMMARY_CHILD_SKILLS),
              0u);
}

TEST_F(TemplatesDlgTest, CodeDialogOfTheOwnBuildNamesTheCharacter) {
    HudFake::Hotkey(ME, 0).skillId = 5;
    State().templates.attributes[ME] = {{17, 9}};
    UiMsgOpenTemplatesCode open{ME, 0, nullptr, nullptr};
    const u32 dialog = Make(TemplatesCodeProc, &open, 163);
    for (int i = 0; i < 3; ++i) Tick(0.1f);
    AccountTemplateSkillData captured{};
    // The expected code comes from capturing and encoding the same character here, so the test
    // ties the dialog to those two functions and not to a fixed string.
    TemplatesSkillsCapture(ME, &captured);
    TArray<wchar> expected;
    AccountCliTemplateSkillEncode(captured, &expected);
    EXPECT_EQ(EditText(FrameGetChild(dialog, TEMPLATES_CODE_CODE)), std::u16string(expected.Ptr()));
    EXPECT_EQ(Narrow(EditText(FrameGetChild(dialog, TEMPLATES_CODE_NAME)).c_str()), "Mira's skills");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, TEMPLATES_CODE_INSERT)));
}

// The load dialog on the software device with the kit's art: the list's template icon and the summary's
// skill image. TN_UI_PICTURES=folder keeps it.
class TemplatesDlgPictureTest : public TemplatesDlgTest {};
TEST_F(TemplatesDlgPictureTest, PictureShowsTheListAndTheSkillSummary) {
    AccountTemplateSkillData d = Skills(1);
    // The condition on skill[0] ends the loop at the first fitting skill of profession 1; the
    // assertion after it guards against a table without one.
    for (u32 id = 1; id < SKILLS && !d.skill[0]; ++id)
        if (const ConstSkill *row = ConstSkillGet(id); row && row->profession == 1 && row->small[2] == 1)
            d.skill[0] = id; // a skill templates may hold
    ASSERT_NE(d.skill[0], 0u);
    SaveSkills(u"Pictured", d);
    UiMsgOpenTemplates open{0, ME};
    // Twice: a dialog opened again after one was closed gets the graphics ids of its art in another order,
    // and the icon still lies over the selection.
    for (const char *name : {"templates_load", "templates_load_again"}) {
        SCOPED_TRACE(name);
        const u32 dialog = Make(TemplatesLoadProc, &open, 164, {0, 0, WIDTH, HEIGHT}); // the whole picture
        const u32 list = FrameGetChild(dialog, TEMPLATES_LOAD_LIST);
        Select(list, Find(0, u"", u"Pictured"), 1);
        // Several rounds of update and drawing run before the pixels are read, as one alone may
        // not yet show the finished dialog.
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        const std::vector<u32> px = ReadPixels();
        Keep(px, name);
        const u32 item = FrameGetChild(Items(list), Find(0, u"", u"Pictured") * 2 + 1);
        ASSERT_NE(item, 0u);
        const FrameRect r = FrameGetFrameRect(item);
        // The sampled row must lie inside the picture, otherwise PixelAt would be asked for a
        // point beyond its lower edge.
        ASSERT_LT(r.y0 + 12, (float)HEIGHT);
        // The template icon (image 2 of the 64 x 16 art) at the entry's left edge, 4 units above its bottom.
        EXPECT_TRUE(Near(PixelAt(px, (u32)(r.x0 + 8), (u32)(r.y0 + 12)), ArtColor(151352, 2 * 16 + 8, 8)));
        const u32 skills =
            FrameGetChild(FrameGetChild(dialog, TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_CHILD_SKILLS);
        ASSERT_NE(skills, 0u);
        const FrameRect s = FrameGetFrameRect(FrameGetChild(skills, 0));
        ASSERT_LT((s.y0 + s.y1) / 2, (float)HEIGHT);
        EXPECT_GT(s.x1 - s.x0, 20.f);
        // The middle of the first skill's frame only has to differ from opaque black, which shows
        // that something was drawn there without fixing the art's colours.
        EXPECT_FALSE(Near(PixelAt(px, (u32)((s.x0 + s.x1) / 2), (u32)((s.y0 + s.y1) / 2)), 0xFF000000));
        // The dialog must be gone before the next round opens one with the same code. Its id stays
        // in m_frames, where TearDown skips it as no longer valid.
        FrameDestroy(dialog);
        Render();
    }
}

} // namespace templatesdlg_test

/*
 * Drives the account template store against real files in a temporary documents folder, checking
 * saves, loads, enumeration, renames and failures. The fixture points XDG_DOCUMENTS_DIR at that
 * folder, registers a frame whose procedure records the store's announcements in s_messages, then
 * asks the store for its skill and equipment folders. Tests prepare files with WriteText, call the
 * store inside InContext, and compare the recorded messages and returned errors with what ReadText
 * finds on disk. Emptying s_messages just before a step lets that step's announcements be counted
 * exactly.
 */
#include "base/os/ospath.h"
#include "game/mission/account/accttemplstore.h"
#include "tests/game/mission/mstestutil.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace accttemplstore_test {

using namespace mstest;

// The value is a template id for the added, removed and changed messages, and the template type
// for store-ready. The list outlives a single test, so SetUp empties it.
inline std::vector<std::pair<u32, u32>> s_messages; // {message, value}

// The payload is read as UiMsgValue just for the four messages the fixture registers; anything
// else goes on to the base procedure, since its data may have another layout.
i32 StoreRecorder(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_TEMPLATE_ADDED:
    case UI_MSG_TEMPLATE_REMOVED:
    case UI_MSG_TEMPLATE_STORE_READY:
    case UI_MSG_TEMPLATE_CHANGED:
        s_messages.push_back({hdr.msgId, ((const UiMsgValue *)data)->value});
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The store over a fresh documents folder; the user data folder is its program folder.
class StoreTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // Has to come before the folder lookups below, whose results must lie under m_dir. The
        // final 1 replaces a value already in the environment.
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        u32 frame = FrameCreate(0, 0, 1, StoreRecorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_STORE_READY,
                        UI_MSG_TEMPLATE_CHANGED})
            FrameRegisterMessage(frame, msg);
        s_messages.clear();
        InContext([&] {
            wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
            AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder);
            // Copies one char per UTF-16 unit, which keeps the path intact as long as it is plain
            // ASCII.
            m_skills = std::string(folder, folder + StrLen(folder));
            AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_EQUIP, folder);
            m_equip = std::string(folder, folder + StrLen(folder));
        });
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the override must not reach tests that
        // run later.
        unsetenv("XDG_DOCUMENTS_DIR");
        ClientTest::TearDown();
    }
    static void WriteText(const std::string &path, const std::string &text) {
        std::u16string wide(path.begin(), path.end());
        ASSERT_EQ(PathCreateDirectory((const wchar *)wide.c_str(), PATH_CREATE_ALL | PATH_CREATE_FILE_PATH),
                  PATH_CREATE_OK);
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the store looks for it.
        std::ofstream(path) << text;
    }
    static std::string ReadText(const std::string &path) {
        std::ifstream in(path);
        // The marker keeps a missing file apart from an empty one; the rename test compares
        // against it.
        if (!in) return "<missing>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string Narrow(const wchar *text) { return std::string(text, text + StrLen(text)); }
    // The other fields stay zero, so the primary number alone tells a test's templates apart.
    static AccountTemplateSkillData Skill(u32 primary) {
        AccountTemplateSkillData data = {};
        data.profPrimary = primary;
        return data;
    }
    // Gives the exact text a saved file must hold; files are compared whole, so even an added
    // newline would fail.
    static std::string Code(const AccountTemplateSkillData &data) {
        TArray<wchar> code;
        AccountTemplateSkillEncode(data, &code);
        return Narrow(code.Ptr());
    }
    // Every name the enumeration gives for the filter.
    static std::vector<std::string> Names(u32 type, const wchar *filter, bool dirs) {
        std::vector<std::string> names;
        // Zero asks for the first entry. The store moves id on with each successful call and must
        // set it back to zero when it returns false, which the check after the loop enforces.
        u32 id = 0;
        while (dirs ? AccountCliTemplateDirEnum(type, filter, &id)
                    : AccountCliTemplateEnum(type, filter, &id))
            names.push_back(Narrow(dirs ? AccountCliTemplateDirGetName(id) : AccountCliTemplateGetName(id)));
        EXPECT_EQ(id, 0u);
        return names;
    }

    TestTempDir m_dir;
    std::string m_skills, m_equip;
};

TEST_F(StoreTest, SavingCleansNamesAndAnnouncesOnce) {
    struct Case {
        const char16_t *name;
        u32 error;
        const char *file; // under the skill folder
        const char *shown;
    };
    // The first name loses its outer blanks and dots and the characters ':' and '?', leaving
    // MyBuild. The second has nothing left and is refused. A backslash separates folders, and the
    // last three names each have a part that is empty or just dots, so the whole name is refused.
    const Case cases[] = {
        {u"  ..My:Build?  ", ACCOUNT_TEMPLATE_ERROR_NONE, "/MyBuild.txt", "MyBuild"},
        {u" . .  ", ACCOUNT_TEMPLATE_ERROR_NAME, nullptr, nullptr},
        {u"PvP\\Squad\\Build1", ACCOUNT_TEMPLATE_ERROR_NONE, "/PvP/Squad/Build1.txt", "Build1"},
        {u"A\\..\\..\\Escape", ACCOUNT_TEMPLATE_ERROR_NAME, nullptr, nullptr},
        {u"\\Root", ACCOUNT_TEMPLATE_ERROR_NAME, nullptr, nullptr},
        {u"Folder\\", ACCOUNT_TEMPLATE_ERROR_NAME, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow((const wchar *)c.name));
        s_messages.clear();
        InContext([&] {
            // Starts at a value no case expects, so a save that leaves the error unwritten is
            // noticed.
            u32 error = 99;
            EXPECT_EQ(AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, (const wchar *)c.name,
                                                  Skill(3), &error),
                      c.error == ACCOUNT_TEMPLATE_ERROR_NONE);
            EXPECT_EQ(error, c.error);
            if (!c.file) {
                EXPECT_TRUE(s_messages.empty());
                // Leaves the lambda alone; the loop goes on with the next case.
                return;
            }
            EXPECT_EQ(ReadText(m_skills + c.file), Code(Skill(3)));
            ASSERT_EQ(s_messages.size(), 1u);
            EXPECT_EQ(s_messages[0].first, UI_MSG_TEMPLATE_ADDED);
            // The shown name is the last part without folders or extension: PvP\Squad\Build1 gives
            // Build1.
            EXPECT_EQ(Narrow(AccountCliTemplateGetName(s_messages[0].second)), c.shown);
        });
    }
    // Nothing escaped the skill folder.
    struct stat st;
    // Resolved from the skill folder, A\..\..\Escape would land one level above it; the next check
    // looks one level higher still.
    EXPECT_NE(stat((m_skills + "/../Escape.txt").c_str(), &st), 0);
    EXPECT_NE(stat((m_skills + "/../../Escape.txt").c_str(), &st), 0);

    // The second save of a name (any case) changes the record and the file holds the second code.
    s_messages.clear();
    InContext([&] {
        ASSERT_TRUE(AccountCliTemplateSkillSave(0, u"mybuild", Skill(7), nullptr));
        ASSERT_EQ(s_messages.size(), 1u);
        EXPECT_EQ(s_messages[0].first, UI_MSG_TEMPLATE_CHANGED);
        // Read under the first spelling: had the save created mybuild.txt beside it on a
        // case-sensitive file system, MyBuild.txt would still hold the code for 3.
        EXPECT_EQ(ReadText(m_skills + "/MyBuild.txt"), Code(Skill(7)));
        AccountTemplateSkillData data;
        EXPECT_TRUE(AccountCliTemplateSkillLoad(s_messages[0].second, &data, nullptr));
        EXPECT_EQ(data.profPrimary, 7u);
    });
}

TEST_F(StoreTest, LoadListsFilesAndFoldersByFilter) {
    WriteText(m_skills + "/A/x.txt", Code(Skill(1)));
    WriteText(m_skills + "/A/B/y.txt", Code(Skill(2)));
    WriteText(m_skills + "/z.txt", Code(Skill(3)));
    // Neither this file nor the hidden one below may be listed, although the hidden one has the
    // right extension and a valid code.
    WriteText(m_skills + "/notes.md", "not a template");
    WriteText(m_skills + "/.hidden.txt", Code(Skill(4)));
    InContext([&] {
        EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL); // ready: nothing
        // Two load calls give one store-ready message, and the files found are not announced one
        // by one.
        ASSERT_EQ(s_messages.size(), 1u);
        EXPECT_EQ(s_messages[0], std::make_pair(UI_MSG_TEMPLATE_STORE_READY, ACCOUNT_TEMPLATE_TYPE_SKILL));
        const u32 S = ACCOUNT_TEMPLATE_TYPE_SKILL;
        // A filter selects a single folder level, so the root gives z but not x or y. Folder
        // results carry their path from the root, hence A\B rather than B.
        EXPECT_EQ(Names(S, u"", false), std::vector<std::string>{"z"});
        EXPECT_EQ(Names(S, u"A\\", false), std::vector<std::string>{"x"});
        EXPECT_EQ(Names(S, u"A\\B\\", false), std::vector<std::string>{"y"});
        EXPECT_EQ(Names(S, u"", true), std::vector<std::string>{"A"});
        EXPECT_EQ(Names(S, u"A\\", true), std::vector<std::string>{"A\\B"});
        EXPECT_TRUE(Names(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", false).empty());

        // Files are read on the first load request.
        u32 id = 0;
        // z is the sole file at the root, so the enumeration must give the template saved with 3.
        ASSERT_TRUE(AccountCliTemplateEnum(S, u"", &id));
        AccountTemplateSkillData data;
        EXPECT_TRUE(AccountCliTemplateSkillLoad(id, &data, nullptr));
        EXPECT_EQ(data.profPrimary, 3u);

        s_messages.clear();
        AccountCliTemplateUnload(S);
        EXPECT_FALSE(AccountCliTemplateIsReady(S));
        EXPECT_EQ(s_messages.size(), 3u); // one removal per template, none for the folders
        for (auto &m : s_messages) EXPECT_EQ(m.first, UI_MSG_TEMPLATE_REMOVED);
        EXPECT_TRUE(Names(S, u"", true).empty());
    });
}

TEST_F(StoreTest, LoadFailuresLeaveTheRecordEmpty) {
    // A valid code of the wrong type must fail just as the unreadable text below does.
    WriteText(m_equip + "/Skillish.txt", Code(Skill(2)));
    WriteText(m_equip + "/Garbage.txt", "!!!");
    InContext([&] {
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        for (u32 id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", &id);) {
            AccountTemplateEquipData data;
            // Filled with junk so that an itemCount of 0 can come from nothing but the failed load
            // clearing it.
            memset(&data, 0xCD, sizeof(data));
            u32 error = 99;
            EXPECT_FALSE(AccountCliTemplateEquipLoad(id, &data, &error));
            EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_CODE);
            EXPECT_EQ(data.itemCount, 0u);
        }
    });
    // A file gone behind the store's back.
    WriteText(m_skills + "/Gone.txt", Code(Skill(2)));
    InContext([&] {
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        u32 id = 0;
        ASSERT_TRUE(AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id));
        // Removed after the listing but before the first load, which is when the file is read; the
        // record therefore still exists while its file does not.
        unlink((m_skills + "/Gone.txt").c_str());
        u32 error = 99;
        AccountTemplateSkillData data;
        EXPECT_FALSE(AccountCliTemplateSkillLoad(id, &data, &error));
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        EXPECT_FALSE(AccountCliTemplateDelete(id, &error));
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    });
}

TEST_F(StoreTest, RenameLoadsFirstAndNeverOverwrites) {
    WriteText(m_skills + "/Old.txt", Code(Skill(5)));
    WriteText(m_skills + "/Taken.txt", Code(Skill(6)));
    InContext([&] {
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        u32 oldId = 0, id = 0;
        // Runs to the end of the list, so no order of entries is assumed; oldId keeps the match
        // after id has returned to zero.
        while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id))
            if (Narrow(AccountCliTemplateGetName(id)) == "Old") oldId = id;
        ASSERT_NE(oldId, 0u);
        s_messages.clear();
        u32 error = 99;
        AccountCliTemplateRename(oldId, u"Taken", &error);
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        EXPECT_TRUE(s_messages.empty());
        EXPECT_EQ(ReadText(m_skills + "/Taken.txt"), Code(Skill(6)));
        AccountCliTemplateRename(oldId, u" . ", &error);
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
        // The template was never loaded: the rename reads it first, so the new file holds the real code.
        AccountCliTemplateRename(oldId, u"Sub\\New", &error);
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
        EXPECT_EQ(ReadText(m_skills + "/Sub/New.txt"), Code(Skill(5)));
        EXPECT_EQ(ReadText(m_skills + "/Old.txt"), "<missing>");
        // A rename is announced as a new record followed by the removal of the old one. The new
        // record gets its id while oldId is still in use, which is why oldId is left over for the
        // save below.
        ASSERT_EQ(s_messages.size(), 2u);
        EXPECT_EQ(s_messages[0].first, UI_MSG_TEMPLATE_ADDED);
        EXPECT_EQ(s_messages[1], std::make_pair(UI_MSG_TEMPLATE_REMOVED, oldId));
        AccountTemplateSkillData data;
        EXPECT_TRUE(AccountCliTemplateSkillLoad(s_messages[0].second, &data, nullptr));
        EXPECT_EQ(data.profPrimary, 5u);
        // The freed id is handed out again first.
        ASSERT_TRUE(AccountCliTemplateSkillSave(0, u"Another", Skill(1), nullptr));
        EXPECT_EQ(s_messages.back(), std::make_pair(UI_MSG_TEMPLATE_ADDED, oldId));
    });
}

} // namespace accttemplstore_test

/*
 * Runs the installer inside a temporary directory: the fixture points the registry hives and shell
 * folders there, and replaces the self-update step and the message box with callbacks that only
 * record their arguments. Most tests then install a small fake image, look at the files, hive
 * values and recorded calls, and uninstall again. Which hives are writable decides the outcome:
 * machine-wide, per user, or failure. The records live at namespace scope and are cleared in
 * SetUp, so they always describe the current test.
 */
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "platform/registry/pregistry.h"
#include "platform/shell/pshell.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace install_test {

namespace {

const u8 GAME_ID[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
const wchar REG_FOLDER[] = u"Software\\Kestrova\\Tarnhollow";
const wchar REG_UNINSTALL[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnhollow";

// Widens byte by byte without decoding UTF-8, so it is right for ASCII paths only.
std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// Returns an empty string when the key cannot be opened, because the buffer starts zeroed. Each
// character is narrowed to one byte, so the value must be ASCII to compare properly.
std::string ReadString(OsRegKey root, const wchar *key, const wchar *value) {
    wchar text[520] = {};
    if (OsRegKey k = OsRegOpenKey(root, key, OS_REG_READ)) {
        OsRegGetString(k, value, 520, text);
        OsRegCloseKey(k);
    }
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// The parent folder must already exist. A failed assertion leaves just this helper, and the
// calling test goes on.
void WriteFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("x", f);
    fclose(f);
}

// Opens for reading only, so asking never creates the key.
bool KeyExists(OsRegKey root, const wchar *key) {
    OsRegKey k = OsRegOpenKey(root, key, OS_REG_READ);
    if (k) OsRegCloseKey(k);
    return k != nullptr;
}

// Every file and folder below the root, relative; the hives and their locks left out.
std::set<std::string> Tree(const std::string &root, const std::string &below = "") {
    std::set<std::string> out;
    DIR *dir = opendir((root + below).c_str());
    // A folder that is missing or cannot be opened counts as empty.
    if (!dir) return out;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The hives lie directly in the root, so the filter applies at the top level alone; a file
        // with such a name further down would still be listed.
        if (below.empty() && name.find(".hive") != std::string::npos) continue;
        // Paths start with a slash: "home" in the root becomes "/home", and its "Desktop" becomes
        // "/home/Desktop".
        std::string rel = below + "/" + name;
        out.insert(rel);
        struct stat st;
        // lstat does not follow symbolic links, so a link to a folder is listed but not entered,
        // and a link cycle cannot cause endless recursion.
        if (lstat((root + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            auto sub = Tree(root, rel);
            out.insert(sub.begin(), sub.end());
        }
    }
    closedir(dir);
    return out;
}

// What the latest self-update call received. The tests pass 0 or 1 as the argument, so a
// relaunchArg of -1 means that no call came.
struct Applied {
    int calls = 0;
    std::u16string writePath;
    u32 bytes = 0;
    int relaunchArg = -1;
};
Applied s_applied;

struct Message {
    std::string text, caption;
};
// Messages in the order they were shown, stored here instead of appearing on screen.
std::vector<Message> s_messages;

class InstallTest : public testing::Test {
protected:
    // The hives and folders are redirected before the installer is initialised. InReset must come
    // before InInit, which asserts that no registry folder has been set yet.
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        PsSetFolderRoot(PS_FOLDER_COMMON_PROGRAMS, m_dir.File("usr/share/applications").c_str());
        PsSetFolderRoot(PS_FOLDER_PROGRAMS, m_dir.File("home/.local/share/applications").c_str());
        PsSetFolderRoot(PS_FOLDER_DESKTOP, m_dir.File("home/Desktop").c_str());
        PsSetFolderRoot(PS_FOLDER_PERSONAL, m_dir.File("home/Documents").c_str());
        PsSetFolderRoot(PS_FOLDER_PROGRAM_FILES, m_dir.File("opt").c_str());
        InReset();
        InInit(InGetDefaultStrings(), GAME_ID);
        s_applied = Applied();
        s_messages.clear();
        // Nothing is started here, so the test process carries on after an installation. The path
        // is copied into a string and stays valid after the call returns.
        InSetApplyProc([](const void *, u32 bytes, const wchar *writePath, int arg) {
            ++s_applied.calls;
            s_applied.writePath = writePath;
            s_applied.bytes = bytes;
            s_applied.relaunchArg = arg;
        });
        InSetMessageProc(
            [](const char *text, const char *caption, void *) {
                s_messages.push_back({text, caption});
            },
            nullptr);
    }
    // Runs even when a fatal assertion ends the test early, so a hive made read-only by one test
    // does not stay that way for the next.
    void TearDown() override {
        PrSetHiveReadOnly(PR_ROOT_MACHINE, false);
        PrSetHiveReadOnly(PR_ROOT_USER, false);
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
        // Goes through all folder numbers, including those SetUp did not redirect.
        for (u32 f = 0; f < PS_FOLDERS; ++f) PsSetFolderRoot(f, nullptr);
        InReset();
    }
    std::string Root() const { return m_dir.Path(); }

    TestTempDir m_dir;
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the E of "ELF" would join \x7F. The length is 1 byte plus 16 characters, 17 in all.
    const std::string m_image = std::string("\x7F"
                                            "ELF image bytes\n",
                                            17);
};

TEST_F(InstallTest, ReadOnlyMachineHiveGivesPerUserInstallationAndUninstallRemovesIt) {
    // With the machine hive refusing writes, the installation has to fall back to the user's hive
    // and folders.
    PrSetHiveReadOnly(PR_ROOT_MACHINE, true);
    std::set<std::string> before = Tree(Root());
    std::string program = m_dir.File("games/Tarnhollow/tarnhollow");
    std::u16string wideProgram = Wide(program);

    ASSERT_TRUE(InInstall(m_image.data(), (u32)m_image.size(), wideProgram.c_str(), 1));

    // The image went to the program path and on to the self-update, which starts it with -image.
    EXPECT_EQ(TestReadFile(program), m_image);
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    // 002 is the permission bit that lets everyone write the file; it must be clear on an
    // installed program.
    EXPECT_EQ(st.st_mode & 002, 0u);
    EXPECT_EQ(s_applied.calls, 1);
    EXPECT_EQ(s_applied.writePath, wideProgram);
    EXPECT_EQ(s_applied.relaunchArg, 1);

    // Only per-user values.
    EXPECT_FALSE(KeyExists(OS_REG_MACHINE, REG_FOLDER));
    EXPECT_FALSE(KeyExists(OS_REG_MACHINE, REG_UNINSTALL));
    EXPECT_EQ(ReadString(OS_REG_USER, REG_FOLDER, u"Path"), program);
    wchar running[MAX_PATH];
    PathGetExecutable(running, MAX_PATH);
    // "Src" holds the path of the executable that did the installing, which here is the test
    // binary itself.
    EXPECT_EQ(Wide(ReadString(OS_REG_USER, REG_FOLDER, u"Src")), std::u16string(running));
    EXPECT_EQ(ReadString(OS_REG_USER, REG_UNINSTALL, u"DisplayName"), "Tarnhollow");
    EXPECT_EQ(ReadString(OS_REG_USER, REG_UNINSTALL, u"UninstallString"), "\"" + program + "\" -uninstall");
    wchar path[MAX_PATH];
    ASSERT_TRUE(InGetInstallPath(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), wideProgram);

    // Per-user shortcuts only.
    std::string menu = m_dir.File("home/.local/share/applications/Tarnhollow/");
    std::string entry = TestReadFile(menu + "Tarnhollow.desktop");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"" + program + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(TestReadFile(menu + "Tarnhollow Web Site.desktop").find("URL=http://www.tarnhollow.com\n"),
              std::string::npos);
    EXPECT_NE(TestReadFile(menu + "Tarnhollow Support Web Site.desktop").find("Type=Link"),
              std::string::npos);
    EXPECT_NE(TestReadFile(menu + "Uninstall Tarnhollow.desktop").find("\"" + program + "\" \"-uninstall\""),
              std::string::npos);
    EXPECT_FALSE(TestReadFile(m_dir.File("home/Desktop/Tarnhollow.desktop")).empty());
    // "usr" is the root of the all-users menu, so its absence shows that no machine-wide shortcut
    // was made.
    EXPECT_EQ(access(m_dir.File("usr").c_str(), F_OK), -1);

    // The program's own files appear beside it while it runs; a file of the user's in another folder stays.
    for (const char *name : {"tarnhollow.dat", "tarnhollow.tmp", "Kestrova.log", "NetworkDiag.log"})
        WriteFile(m_dir.File(std::string("games/Tarnhollow/") + name));

    InUninstall();
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Uninstall Successful");
    EXPECT_EQ(s_messages[0].caption, "Tarnhollow");
    EXPECT_FALSE(KeyExists(OS_REG_USER, REG_FOLDER));
    EXPECT_FALSE(KeyExists(OS_REG_USER, REG_UNINSTALL));
    EXPECT_FALSE(KeyExists(OS_REG_USER, u"Software\\Kestrova"));

    // Nothing is left but the shortcut folders, which are never removed; they are empty.
    std::set<std::string> after = Tree(Root()), left;
    // Needs both ranges sorted, which std::set guarantees. It yields what was added since the
    // first snapshot; "/games" is not expected, so the folders made for the program must be gone
    // as well.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(left, left.end()));
    std::set<std::string> folders = {"/home",
                                     "/home/.local",
                                     "/home/.local/share",
                                     "/home/.local/share/applications",
                                     "/home/.local/share/applications/Tarnhollow",
                                     "/home/Desktop"};
    EXPECT_EQ(left, folders);
}

TEST_F(InstallTest, UninstallKeepsWhatTheInstallationDidNotMake) {
    ASSERT_EQ(mkdir(m_dir.File("mine").c_str(), 0755), 0);
    std::string program = m_dir.File("mine/Tarnhollow/tarnhollow");
    std::u16string wideProgram = Wide(program);
    ASSERT_TRUE(InInstall(m_image.data(), (u32)m_image.size(), wideProgram.c_str(), 0));
    WriteFile(m_dir.File("mine/Tarnhollow/Kestrova.log"));
    // Shares its extension with the program's own log, so it survives only if the uninstaller goes
    // by exact names and not by "*.log".
    WriteFile(m_dir.File("mine/Tarnhollow/diary.log"));
    InUninstall();
    EXPECT_EQ(access(program.c_str(), F_OK), -1);
    EXPECT_EQ(access(m_dir.File("mine/Tarnhollow/Kestrova.log").c_str(), F_OK), -1);
    EXPECT_EQ(TestReadFile(m_dir.File("mine/Tarnhollow/diary.log")), "x");
    // The installation made only "Tarnhollow"; the folder above was there before and stays, even empty.
    EXPECT_EQ(remove(m_dir.File("mine/Tarnhollow/diary.log").c_str()), 0);
    // rmdir succeeds only on an empty folder, so this also shows that the diary was the last thing
    // left. With the folder gone, the next installation has to make it again.
    EXPECT_EQ(rmdir(m_dir.File("mine/Tarnhollow").c_str()), 0);
    InInstall(m_image.data(), (u32)m_image.size(), wideProgram.c_str(), 0);
    InUninstall();
    EXPECT_EQ(access(m_dir.File("mine/Tarnhollow").c_str(), F_OK), -1);
    EXPECT_EQ(access(m_dir.File("mine").c_str(), F_OK), 0);
}

// SetUp leaves both hives writable, and the machine hive is then preferred; nothing is recorded
// for the user.
TEST_F(InstallTest, MachineWideInstallationWhenTheMachineHiveIsWritable) {
    std::string program = m_dir.File("opt/Tarnhollow/tarnhollow");
    std::u16string wideProgram = Wide(program);
    ASSERT_TRUE(InInstall(m_image.data(), (u32)m_image.size(), wideProgram.c_str(), 1));
    EXPECT_EQ(ReadString(OS_REG_MACHINE, REG_FOLDER, u"Path"), program);
    EXPECT_FALSE(KeyExists(OS_REG_USER, REG_FOLDER));
    EXPECT_FALSE(TestReadFile(m_dir.File("usr/share/applications/Tarnhollow/Tarnhollow.desktop")).empty());
    EXPECT_EQ(access(m_dir.File("home/.local").c_str(), F_OK), -1);
    // No all-users desktop exists here, and the user's desktop belongs to the per-user alternative.
    EXPECT_EQ(access(m_dir.File("home/Desktop").c_str(), F_OK), -1);

    InUninstall();
    EXPECT_FALSE(KeyExists(OS_REG_MACHINE, REG_FOLDER));
    EXPECT_EQ(access(program.c_str(), F_OK), -1);
    EXPECT_EQ(access(m_dir.File("usr/share/applications/Tarnhollow/Tarnhollow.desktop").c_str(), F_OK), -1);
}

// With neither hive writable the path cannot be recorded. The installation must report failure,
// never reach the self-update, and leave the tree exactly as it was, without the "games" folder.
TEST_F(InstallTest, RequiredStepFailingUndoesEverything) {
    PrSetHiveReadOnly(PR_ROOT_MACHINE, true);
    PrSetHiveReadOnly(PR_ROOT_USER, true);
    std::set<std::string> before = Tree(Root());
    std::u16string program = Wide(m_dir.File("games/Tarnhollow/tarnhollow"));
    EXPECT_FALSE(InInstall(m_image.data(), (u32)m_image.size(), program.c_str(), 1));
    EXPECT_EQ(s_applied.calls, 0);
    EXPECT_EQ(Tree(Root()), before);
}

TEST_F(InstallTest, InstallingOverTheRunningProgramWritesTheImageFile) {
    std::string program = m_dir.File("game/tarnhollow");
    std::u16string wideProgram = Wide(program);
    // No file exists at this path; naming it as the running program is enough to make the
    // installer write "tarnhollow.tmp" beside it and pass that name to the self-update.
    InSetRunningProgramPath(wideProgram.c_str());
    ASSERT_TRUE(InInstall(m_image.data(), (u32)m_image.size(), wideProgram.c_str(), 1));
    EXPECT_EQ(s_applied.writePath, Wide(program + ".tmp"));
    EXPECT_EQ(TestReadFile(program + ".tmp"), m_image);
    EXPECT_EQ(access(program.c_str(), F_OK), -1);
}

TEST_F(InstallTest, TerritoryAndChapterGoWhereThePathIs) {
    // -1 stands for no recorded territory, as distinct from 0, which a new installation reports
    // below.
    EXPECT_EQ(InGetTerritory(), -1);
    InUpdateRegistration(5); // nothing installed: nothing written
    EXPECT_EQ(InGetTerritory(), -1);
    PrSetHiveReadOnly(PR_ROOT_MACHINE, true);
    std::u16string program = Wide(m_dir.File("g/tarnhollow"));
    ASSERT_TRUE(InInstall(m_image.data(), (u32)m_image.size(), program.c_str(), 0));
    EXPECT_EQ(InGetTerritory(), 0);
    InUpdateRegistration(7);
    // The chapter number becomes part of the value name: 2 gives "Chapter 2", holding "1".
    InRegisterChapter(2);
    EXPECT_EQ(InGetTerritory(), 7);
    EXPECT_EQ(ReadString(OS_REG_USER, REG_FOLDER, u"Chapter 2"), "1");
}

TEST_F(InstallTest, PathInBothHivesCountsAsPerUser) {
    for (OsRegKey root : {OS_REG_MACHINE, OS_REG_USER}) {
        OsRegKey key = OsRegCreateKey(root, REG_FOLDER, OS_REG_ALL_ACCESS);
        // The two hives get different paths, so the value read back shows which one was used,
        // independently of the reported hive.
        OsRegSetString(key, u"Path", root == OS_REG_USER ? u"/u/prog" : u"/m/prog");
        OsRegCloseKey(key);
    }
    wchar value[MAX_PATH];
    u32 hive;
    IInReadInstallValue(MAX_PATH, value, REG_FOLDER, u"Path", &hive);
    EXPECT_EQ(hive, IN_HIVE_USER);
    EXPECT_EQ(std::u16string(value), u"/u/prog");
}

// A completed uninstall shows one message, so an empty list means that it stopped before that
// point.
TEST_F(InstallTest, UninstallWithoutARecordedPathDoesNothing) {
    InUninstall();
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(InstallTest, StringsAndTheirChecks) {
    EXPECT_STREQ(InStrGet(IN_STR_DIALOG_TITLE), "Select installation folder");
    wchar wide[64];
    EXPECT_EQ(std::u16string(InStrGetWide(IN_STR_OK, 64, wide)), u"OK");
    EXPECT_EQ(std::u16string(IInStrGetLocalizedGameName()), u"Tarnhollow");
    // IN_STRINGS is the first index past the table, the smallest one the check must reject.
    TestExpectAssertion([&] { InStrGet(IN_STRINGS); }, "index < arrsize(s_installStrings)");
    // SetUp has already initialised the installer, so a second call without InReset trips the
    // assertion.
    TestExpectAssertion([&] { InInit(InGetDefaultStrings(), GAME_ID); }, "!s_registryFolder[0]");
}

TEST(InstallMediaCenter, DescriptionText) {
    char text[1024];
    InFormatMediaCenterText(text, sizeof(text), "Tarnhollow", "/g/Tarnhollow.desktop");
    std::string s = text;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(
        s.rfind(
            "<application\r\n\tTitle = \"Tarnhollow\"\r\n\tID = \"\"\r\n\tRun = \"/g/Tarnhollow.desktop\"",
            0),
        0u);
    EXPECT_NE(s.find("\tStartImage = \"Tarnhollow.jpg\" \r\n"), std::string::npos);
    EXPECT_NE(s.find(">\r\n    <capabilitiesRequired\r\n        directX=\"True\"\r\n"), std::string::npos);
    // The closing tag has 14 characters and the line end 2, so the last 16 are compared and
    // nothing may follow them.
    EXPECT_EQ(s.substr(s.size() - 16), "</application>\r\n");
}

} // namespace

} // namespace install_test

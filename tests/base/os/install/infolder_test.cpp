/*
 * Exercises how the installer settles on a target folder: checking a path, proposing a default,
 * and asking through the browse dialog. The fixture points the registry hives and folder roots
 * into a temporary directory and replaces the message box and the free-space query, so each test
 * can read refusals from s_messages and look for leftover folders on disk. The dialog tests
 * install a callback before they open the dialog; it receives the window and queues the keys, text
 * or clicks that drive it. TearDown clears these process-wide settings, so no test inherits
 * another's.
 */
#include "base/os/install/infolder.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "platform/registry/pregistry.h"
#include "platform/shell/pshell.h"
#include "platform/window/pwtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace infolder_test {

namespace {

const u8 GAME_ID[16] = {1};

// Widens byte by byte without decoding UTF-8, so it gives the right path only while the temporary
// directory's name and the test's suffix are ASCII.
std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// Holds copies, because the pointers handed to the message callback need not outlive the call.
struct Message {
    std::string text, caption;
};
// At namespace scope so that the fixture's captureless callbacks can reach it; SetUp empties it
// for each test.
std::vector<Message> s_messages;
u64 s_freeBytes;

class FolderTest : public testing::Test {
protected:
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        PsSetFolderRoot(PS_FOLDER_PROGRAM_FILES, m_dir.File("opt").c_str());
        PsSetFolderRoot(PS_FOLDER_PERSONAL, m_dir.File("home/Documents").c_str());
        InReset();
        InInit(InGetDefaultStrings(), GAME_ID);
        s_messages.clear();
        InSetMessageProc(
            [](const char *text, const char *caption, void *) {
                s_messages.push_back({text, caption});
            },
            nullptr);
        // Far above the 3,600,000,000 bytes the check demands, so space is refused only in the
        // test that lowers this figure.
        s_freeBytes = 100000000000ull;
        // Reads s_freeBytes at every call and ignores the folder asked about, so a test can change
        // the figure between two checks without installing the callback again.
        InFolderSetFreeSpaceProc([](const wchar *) { return s_freeBytes; });
    }
    // Runs even after a failed ASSERT, which is why the environment variable is removed here and
    // not at the end of the test that sets it. m_dir is a member and so still exists while the
    // hives are detached from its files.
    void TearDown() override {
        InFolderSetFreeSpaceProc(nullptr);
        InFolderSetDialogTestControl(false, nullptr, nullptr);
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
        for (u32 f = 0; f < PS_FOLDERS; ++f) PsSetFolderRoot(f, nullptr);
        InReset();
        unsetenv("TN_INSTALL_DIR");
    }
    bool Exists(const std::string &rel) { return access(m_dir.File(rel).c_str(), F_OK) == 0; }
    TestTempDir m_dir;
};

TEST_F(FolderTest, EmptyPathIsAnInvalidFolderName) {
    wchar path[MAX_PATH] = {};
    EXPECT_FALSE(InFolderValidate(nullptr, MAX_PATH, path));
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Invalid folder name No such file or directory (2)");
    EXPECT_EQ(s_messages[0].caption, "Invalid folder name");
}

TEST_F(FolderTest, FolderThatCannotBeMadeGivesTheCreateError) {
    // A regular file stands where a parent folder is needed, so creating "file/sub" fails with
    // ENOTDIR, the 20 in the expected message.
    FILE *f = fopen(m_dir.File("file").c_str(), "w");
    fclose(f);
    std::u16string text = Wide(m_dir.File("file/sub"));
    wchar path[MAX_PATH];
    // The extra unit copies the terminator; the rest of the buffer stays uninitialised.
    std::char_traits<char16_t>::copy(path, text.c_str(), text.size() + 1);
    EXPECT_FALSE(InFolderValidate(nullptr, MAX_PATH, path));
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Error: unable to create folder. Not a directory (20)");
}

TEST_F(FolderTest, TooLittleFreeSpaceIsRefused) {
    std::u16string text = Wide(m_dir.File("a/b/Tarnhollow"));
    wchar path[MAX_PATH];
    std::char_traits<char16_t>::copy(path, text.c_str(), text.size() + 1);
    // One byte short of the limit. Divided by 1,000,000 and rounded down it is the 3599 MB the
    // message reports.
    s_freeBytes = 3599999999ull;
    EXPECT_FALSE(InFolderValidate(nullptr, MAX_PATH, path));
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(
        s_messages[0].text,
        "The location you've chosen to install Tarnhollow is on a disk that doesn't have enough free space.\n"
        "    Required:  3600 MB\n    Available: 3599 MB\n\nPlease choose an alternate location or free "
        "additional disk space to proceed with installation.");
    // The check leaves none of its folders behind.
    EXPECT_FALSE(Exists("a"));
    // Exactly the required amount passes, so the limit is inclusive. The message count below stays
    // at 1 because success reports nothing.
    s_freeBytes = 3600000000ull;
    EXPECT_TRUE(InFolderValidate(nullptr, MAX_PATH, path));
    EXPECT_EQ(s_messages.size(), 1u);
    EXPECT_FALSE(Exists("a"));
}

TEST_F(FolderTest, CheckKeepsFoldersThatWereThere) {
    ASSERT_EQ(mkdir(m_dir.File("games").c_str(), 0755), 0);
    std::u16string text = Wide(m_dir.File("games//x/../Tarnhollow"));
    wchar path[MAX_PATH];
    std::char_traits<char16_t>::copy(path, text.c_str(), text.size() + 1);
    EXPECT_TRUE(InFolderValidate(nullptr, MAX_PATH, path));
    // The check writes the cleaned path back into the caller's buffer: the doubled slash collapses
    // and "x/.." cancels out, though the test never creates x.
    EXPECT_EQ(std::u16string(path), Wide(m_dir.File("games/Tarnhollow")));
    EXPECT_TRUE(Exists("games"));
    EXPECT_FALSE(Exists("games/Tarnhollow"));
    EXPECT_FALSE(Exists("games/Tarnhollow/_temp$.dat"));
}

TEST_F(FolderTest, ProposalChain) {
    wchar dst[MAX_PATH];
    // Running under any other name than the setup program's: the program's own folder.
    std::u16string program = Wide(m_dir.File("bin/tarnhollow"));
    // The steps of this test build on each other: each changes one condition and keeps the rest,
    // so their order matters.
    InSetRunningProgramPath(program.c_str());
    InFolderGetInstallDir(MAX_PATH, dst);
    EXPECT_EQ(std::u16string(dst), Wide(m_dir.File("bin/")));

    // The setup program: the program-files folder when it can be prepared, and nothing is left made.
    std::u16string setup = Wide(m_dir.File("TnSetup"));
    InSetRunningProgramPath(setup.c_str());
    // SetUp only names "opt" as the root and does not create it.
    ASSERT_EQ(mkdir(m_dir.File("opt").c_str(), 0755), 0);
    InFolderGetInstallDir(MAX_PATH, dst);
    EXPECT_EQ(std::u16string(dst), Wide(m_dir.File("opt/Tarnhollow")));
    EXPECT_FALSE(Exists("opt/Tarnhollow"));

    // A program-files folder that cannot take one: the documents folder.
    PsSetFolderRoot(PS_FOLDER_PROGRAM_FILES, m_dir.File("machine.hive/opt").c_str());
    // Append mode creates the file if it is absent and leaves its contents alone if it exists,
    // since it is also the machine hive. As a regular file it cannot hold the "opt" folder.
    FILE *f = fopen(m_dir.File("machine.hive").c_str(), "a");
    fclose(f);
    InFolderGetInstallDir(MAX_PATH, dst);
    EXPECT_EQ(std::u16string(dst), Wide(m_dir.File("home/Documents/Tarnhollow")));

    // A recorded installation wins, even when its folder is gone.
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova\\Tarnhollow", OS_REG_ALL_ACCESS);
    // The recorded value is the program's path; the proposal is its folder, with the trailing
    // slash kept.
    std::u16string recorded = Wide(m_dir.File("gone/Tarnhollow/tarnhollow"));
    OsRegSetString(key, u"Path", recorded.c_str());
    OsRegCloseKey(key);
    InFolderGetInstallDir(MAX_PATH, dst);
    EXPECT_EQ(std::u16string(dst), Wide(m_dir.File("gone/Tarnhollow/")));
}

TEST_F(FolderTest, WithoutADisplayTheSettingOrTheProposalIsTaken) {
    if (PwHasDisplay()) GTEST_SKIP() << "a display is present";
    std::u16string start = Wide(m_dir.File("p/Tarnhollow"));
    wchar path[MAX_PATH];
    std::char_traits<char16_t>::copy(path, start.c_str(), start.size() + 1);
    EXPECT_TRUE(InFolderBrowseDialog(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), start);
    setenv("TN_INSTALL_DIR", "", 1);
    path[0] = 0;
    EXPECT_FALSE(InFolderBrowseDialog(MAX_PATH, path));
    setenv("TN_INSTALL_DIR", m_dir.File("q/Tarnhollow").c_str(), 1);
    EXPECT_TRUE(InFolderBrowseDialog(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), Wide(m_dir.File("q/Tarnhollow")));
}

// A key press as the window service queues it: the scan code in bits 16-23.
void PostKey(PwWindow window, u32 vk, u32 scan) {
    // For example, scan code 0x1C gives 0x1C0001.
    PwPostMessage(window, PW_MSG_KEYDOWN, vk, (intptr_t)((scan << 16) | 1));
}

void PostText(PwWindow window, const std::string &text) {
    // The cast to u8 keeps a byte above 0x7F from being sign-extended into a huge character code.
    for (char c : text) PwPostMessage(window, PW_MSG_CHAR, (u8)c, 1);
}

TEST_F(FolderTest, DialogTakesATypedFolderAfterItsCheck) {
    static std::string s_typed;
    // Assigned apart from the declaration because a static's initialiser runs only once, while a
    // repeated run gets a new temporary directory. It is static so that the captureless callback
    // can use it.
    s_typed = m_dir.File("typed/Tarnhollow");
    InFolderSetDialogTestControl(
        true,
        [](PwWindow window, void *) {
            char title[128];
            PwGetWindowText(window, title, sizeof(title));
            EXPECT_STREQ(title, "Select installation folder");
            // Clear the start text, press Enter on an empty field (refused, the dialog stays), type the
            // folder.
            for (int i = 0; i < 300; ++i) PostKey(window, PW_VK_BACK, 0x0E);
            // Messages are handled in the order queued, so this Enter meets the emptied field
            // before the first typed character arrives.
            PostKey(window, PW_VK_RETURN, 0x1C);
            PostText(window, s_typed);
            PostKey(window, PW_VK_RETURN, 0x1C);
        },
        nullptr);
    std::u16string start = Wide(m_dir.File("start/Tarnhollow"));
    wchar path[MAX_PATH];
    std::char_traits<char16_t>::copy(path, start.c_str(), start.size() + 1);
    EXPECT_TRUE(InFolderBrowseDialog(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), Wide(s_typed));
    // The single message comes from the Enter on the empty field; the typed folder passes without
    // one.
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Invalid folder name No such file or directory (2)");
}

TEST_F(FolderTest, DialogProposesTheGameFolderInsideTheChosenFolder) {
    ASSERT_EQ(mkdir(m_dir.File("aaa").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_dir.File(".hidden").c_str(), 0755), 0);
    InFolderSetDialogTestControl(
        true,
        [](PwWindow window, void *) {
            // The list shows the start folder's parent: "..", then "aaa" (hidden folders are left out). Row 1
            // starts 78 pixels down, rows are 16 pixels high.
            PwTestMouseButton(window, 0, true, 40, 100);
            // The click's height falls at (100 - 78) / 16 = 1, counting entries from 0, which is
            // "aaa", covering pixels 94 to 109.
            PwTestMouseButton(window, 0, false, 40, 100);
            PostKey(window, PW_VK_RETURN, 0x1C);
        },
        nullptr);
    std::u16string start = Wide(m_dir.File("start/Tarnhollow"));
    wchar path[MAX_PATH];
    std::char_traits<char16_t>::copy(path, start.c_str(), start.size() + 1);
    EXPECT_TRUE(InFolderBrowseDialog(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), Wide(m_dir.File("aaa/Tarnhollow")));
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(FolderTest, DialogCancelKeepsThePath) {
    InFolderSetDialogTestControl(
        true, [](PwWindow window, void *) { PostKey(window, PW_VK_ESCAPE, 0x01); }, nullptr);
    wchar path[MAX_PATH] = u"/somewhere/Tarnhollow";
    EXPECT_FALSE(InFolderBrowseDialog(MAX_PATH, path));
    // On cancel the buffer must still hold the start path, whereas accepting writes the chosen
    // folder into it.
    EXPECT_EQ(std::u16string(path), u"/somewhere/Tarnhollow");
}

} // namespace

} // namespace infolder_test

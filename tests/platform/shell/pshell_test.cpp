/*
 * Checks the shell calls by their visible results: the exact text of written shortcut files, the
 * folder paths they return, which addresses they accept, and what a started opener process
 * receives. Each test works in its own temporary folder. Folder roots and the opener are settings
 * of the whole process, so the fixture clears them after each test.
 */
#include "platform/shell/pshell.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pshell_test {

namespace {

class ShellTest : public testing::Test {
protected:
    // Null takes back each override, so a root or opener set by one test doesn't reach the next
    // one in this process.
    void TearDown() override {
        for (u32 f = 0; f < PS_FOLDERS; ++f) PsSetFolderRoot(f, nullptr);
        PsTestSetOpener(nullptr);
        PsTestSetOpenRecorder(nullptr, nullptr);
    }
    TestTempDir m_dir;
};

TEST_F(ShellTest, ShortcutEscapesItsCommand) {
    std::string path = m_dir.File("a.desktop");
    ASSERT_TRUE(PsWriteShortcut(path.c_str(), "Name\nInjected=1", "/opt/my \"game\"/run$x%", "-mce  -a\\b"));
    std::string text = TestReadFile(path);
    // Exec is escaped twice: quoting puts a backslash before a quote, dollar sign or backslash,
    // then the file's string rule doubles every backslash. The single backslash in -a\b so ends as
    // four, and % becomes %%. The newline in the name turns into a space, so "Injected=1" can't
    // become a key of its own, and the two spaces between the arguments give no empty argument.
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Name Injected=1\n"
                    "Exec=\"/opt/my \\\\\"game\\\\\"/run\\\\$x%%\" \"-mce\" \"-a\\\\\\\\b\"\n"
                    "Terminal=false\nCategories=Game;\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ShellTest, WebShortcutOnlyForWebAddresses) {
    std::string path = m_dir.File("w.desktop");
    EXPECT_FALSE(PsWriteUrlShortcut(path.c_str(), "x", "file:///etc"));
    // A refused address must leave no file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    ASSERT_TRUE(PsWriteUrlShortcut(path.c_str(), "Site", "https://example.test/"));
    EXPECT_EQ(TestReadFile(path),
              "[Desktop Entry]\nType=Link\nVersion=1.0\nName=Site\nURL=https://example.test/\n");
}

TEST_F(ShellTest, FoldersFollowTheXdgLayoutAndTheirRoots) {
    char path[4096];
    setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
    EXPECT_TRUE(PsGetFolderPlace(PS_FOLDER_PROGRAMS, path, sizeof(path)));
    EXPECT_EQ(std::string(path), m_dir.File("data/applications"));
    // Fails because the folder doesn't exist yet, which also shows that asking for its place
    // didn't create it; the next call, with true, does.
    EXPECT_FALSE(PsGetFolderPath(PS_FOLDER_PROGRAMS, false, path, sizeof(path)));
    EXPECT_TRUE(PsGetFolderPath(PS_FOLDER_PROGRAMS, true, path, sizeof(path)));
    EXPECT_EQ(access(m_dir.File("data/applications").c_str(), F_OK), 0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(PsGetFolderPlace(PS_FOLDER_COMMON_PROGRAMS, path, sizeof(path)));
    EXPECT_STREQ(path, "/usr/share/applications");
    EXPECT_FALSE(PsGetFolderPlace(PS_FOLDER_COMMON_DESKTOP, path, sizeof(path)));
    EXPECT_FALSE(PsGetFolderPlace(PS_FOLDER_COMMON_APPDATA, path, sizeof(path)));
    // The root ends in a slash, and the place comes back without it.
    PsSetFolderRoot(PS_FOLDER_COMMON_PROGRAMS, (m_dir.Path() + "/usr/share/applications/").c_str());
    EXPECT_TRUE(PsGetFolderPlace(PS_FOLDER_COMMON_PROGRAMS, path, sizeof(path)));
    EXPECT_EQ(std::string(path), m_dir.File("usr/share/applications"));
    EXPECT_EQ(PsRemoveGameExplorerEntry("{00000000-0000-0000-0000-000000000000}"), PS_NOT_FOUND);
}

TEST_F(ShellTest, WebAddresses) {
    // The scheme matches in either case, and shell characters are allowed because no shell reads
    // the address.
    for (const char *good : {"http://a", "HTTPS://a.b/c?d=e&f=%20", "http://a/;$(x)`y`"})
        EXPECT_TRUE(PsIsWebAddress(good)) << good;
    for (const char *bad : {"", "http://", "http:///x", "ftp://a", "file:///a", "mailto:a@b", " http://a",
                            "http://a b", "http://a\tb", "http://a\x7f", "-http://a", "javascript://a"})
        EXPECT_FALSE(PsIsWebAddress(bad)) << bad;
}

// The opener receives the address as its one argument: nothing between interprets it.
TEST_F(ShellTest, OpenerGetsTheAddressAsItsOnlyArgument) {
    std::string log = m_dir.File("log"), run = m_dir.File("run"), opener = m_dir.File("opener");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    std::string helper = TestReadFile(TN_PATCH_HELPER);
    int fd = open(opener.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
    ASSERT_EQ(write(fd, helper.data(), helper.size()), (ssize_t)helper.size());
    // Must be closed before the opener starts: Linux refuses to execute a file that is still open
    // for writing.
    close(fd);
    setenv("TN_PATCH_LOG", log.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    PsTestSetOpener(opener.c_str());
    // The opener inherits the pipe's write end; end-of-file means it has ended.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const char *url = "http://host/a;touch${IFS}x&b=$(id)|c";
    EXPECT_TRUE(PsOpenUrl(url));
    EXPECT_FALSE(PsOpenUrl("file:///etc/passwd"));
    // This process's own write end has to go first, or the read below would never see end-of-file.
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) > 0 || errno == EINTR) {
    }
    close(fds[0]);
    unsetenv("TN_PATCH_LOG");
    // The whole log is compared, so an entry from the refused file address would fail here too.
    EXPECT_EQ(TestReadFile(log), std::string("finish opener 1 ") + url + "\nrun version 1\n");
    EXPECT_NE(access(m_dir.File("x").c_str(), F_OK), 0);
}

} // namespace

} // namespace pshell_test

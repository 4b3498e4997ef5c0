/*
 * Checks the path functions in two groups: those that only rework text, and those that depend on
 * the file system, the environment or the running program. The second group mostly runs in a
 * fixture that gives a test its own folder under /tmp and then undoes changes to process-wide
 * state, which would otherwise leak into later tests. The path functions take UTF-16 while system
 * calls take UTF-8, so W and N convert between the two at nearly every check. The base folder is
 * tested in child processes, because a second setting within one process has no effect.
 */
#include "base/os/osansi.h"
#include "base/os/osfolder.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/osutil.h"
#include "base/rtl/str.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ospath_test {

namespace {

// Returns a string object rather than the stack buffer, so W(...).c_str() can be passed straight
// to a call: the temporary lives until the end of the full expression. The limit of 1024 counts
// UTF-16 units, not bytes.
std::u16string W(const std::string &utf8) {
    wchar out[1024];
    OsStrAnsiToWide(out, utf8.c_str(), 1024);
    return out;
}

// One UTF-16 unit takes at most three UTF-8 bytes, so the 4096 bytes hold at least 1365 units and
// the terminator.
std::string N(const wchar *wide) {
    char out[4096];
    OsStrWideToAnsi(out, wide, sizeof(out));
    return out;
}

// A fresh temporary folder per test; the current directory and the environment variables a test
// changes are put back afterwards.
class PathTest : public testing::Test {
protected:
    // mkdtemp writes the unique name over the X characters, so the template has to be a writable
    // array and is copied to m_root only after the call. The current directory is saved here,
    // before a test body can change it.
    void SetUp() override {
        char tmpl[] = "/tmp/tn-path-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        ASSERT_NE(getcwd(m_savedCwd, sizeof(m_savedCwd)), nullptr);
    }
    // Leaves the temporary folder before deleting it; otherwise the process would stand in a
    // removed directory and getcwd would fail in a later test.
    void TearDown() override {
        EXPECT_EQ(chdir(m_savedCwd), 0);
        for (auto &[name, value] : m_savedEnv) {
            // A variable that was unset has to be unset again: setting it to an empty string would
            // leave it defined, which is a different state to getenv.
            if (value.first) {
                setenv(name.c_str(), value.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // A test may leave a folder with mode 0500, whose entries an ordinary user cannot delete,
        // so write permission is given back before the removal.
        std::string command = "chmod -R u+rwx '" + m_root + "' && rm -rf '" + m_root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Saves the original value only on the first change of a name. TempDir sets TMPDIR several
    // times, and saving on each call would record the test's own value as the one to restore. Null
    // for value unsets the variable.
    void SetEnv(const char *name, const char *value) {
        if (!m_savedEnv.count(name)) {
            const char *old = getenv(name);
            // The old text is copied into a std::string now, because the setenv below may
            // invalidate the pointer from getenv.
            m_savedEnv[name] = {old != nullptr, old ? old : ""};
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::string Path(const std::string &relative) const { return m_root + "/" + relative; }
    // The function returns void because the ASSERT macros need that. A failed assertion ends only
    // this helper; the calling test carries on.
    void Touch(const std::string &relative, const std::string &content = "") const {
        int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
        close(fd);
    }
    void MakeDir(const std::string &relative) const { ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0); }
    // stat follows symbolic links, so a link to a folder also counts as a folder here.
    static bool IsDir(const std::string &path) {
        struct stat st;
        return !stat(path.c_str(), &st) && S_ISDIR(st.st_mode);
    }

    std::string m_root;
    char m_savedCwd[PATH_MAX];
    // For each changed variable: whether it existed before the test, and its value then.
    std::map<std::string, std::pair<bool, std::string>> m_savedEnv;
};

// Any part may be null or empty. Backslashes turn into slashes, the joint between folder and name
// gets exactly one separator, and a dot is added to an extension that lacks one: "C:", "a", "\b"
// and "txt" give "C:a/b.txt". A name loses its leading separator even without a folder, so "/f"
// alone becomes "f".
TEST(PathText, Make) {
    struct Case {
        const char16_t *drive, *dir, *fname, *ext, *expected;
    };
    const Case cases[] = {
        {u"C:", u"a", u"\\b", u"txt", u"C:a/b.txt"},
        {u"C:", u"a/", u"\\b", u"txt", u"C:a/b.txt"},
        {nullptr, u"/x\\y", u"name", u".ext", u"/x/y/name.ext"},
        {nullptr, u"", u"f", u"", u"f"},
        {nullptr, nullptr, u"/f", nullptr, u"f"},
        {nullptr, u"/only/", nullptr, nullptr, u"/only/"},
        {nullptr, nullptr, nullptr, u"gz", u".gz"},
    };
    for (const Case &c : cases) {
        wchar out[MAX_PATH];
        PathMake(out, MAX_PATH, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(std::u16string(out), c.expected) << N(c.expected);
    }
    // The folder with its separator, "abc/", takes four characters and the terminator the fifth,
    // so nothing of "def" fits and the result stays terminated.
    wchar small[5] = {'q', 'q', 'q', 'q', 'q'};
    PathMake(small, 5, nullptr, u"abc", u"def", nullptr);
    EXPECT_EQ(std::u16string(small), u"abc/");
    // With a capacity of zero not even a terminator may be written, so the text from the previous
    // call must still be there.
    PathMake(small, 0, nullptr, u"abc", nullptr, nullptr);
    EXPECT_EQ(std::u16string(small), u"abc/");
}

// The drive part comes back empty even for "C:file.txt", whose "C:" belongs to the name. The
// folder keeps its last separator in the style it was written. The extension starts at the last
// dot of the name and includes it, so "f.tar.gz" splits into "f.tar" and ".gz", ".profile" is all
// extension, and the dot in "dir.v2/file" does not count.
TEST(PathText, Split) {
    struct Case {
        const char16_t *path, *dir, *fname, *ext;
    };
    const Case cases[] = {
        {u"/srv/share/d/f.tar.gz", u"/srv/share/d/", u"f.tar", u".gz"},
        {u"\\\\srv\\share\\d\\f.tar.gz", u"\\\\srv\\share\\d\\", u"f.tar", u".gz"},
        {u"dir.v2/file", u"dir.v2/", u"file", u""},
        {u"name", u"", u"name", u""},
        {u"/a/b/", u"/a/b/", u"", u""},
        {u".profile", u"", u"", u".profile"},
        {u"C:file.txt", u"", u"C:file", u".txt"},
    };
    for (const Case &c : cases) {
        wchar drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS], ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(drive), u"") << N(c.path);
        EXPECT_EQ(std::u16string(dir), c.dir) << N(c.path);
        EXPECT_EQ(std::u16string(fname), c.fname) << N(c.path);
        EXPECT_EQ(std::u16string(ext), c.ext) << N(c.path);
        // The file name here means everything after the last separator, extension included, so it
        // must equal the two split parts joined together.
        EXPECT_EQ(std::u16string(PathGetFileName(c.path)), std::u16string(c.fname) + c.ext);
        EXPECT_EQ(std::u16string(PathGetExtension(c.path)), c.ext);
    }
    // Each part is cut to its 256-character buffer.
    std::u16string longName(300, u'n');
    wchar fname[PATH_PART_CHARS];
    // Parts the caller does not want are passed as null. Of the 300 characters 255 remain, the
    // last place being the terminator's.
    PathSplit((u"/d/" + longName).c_str(), nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(std::u16string(fname), longName.substr(0, 255));
}

TEST(PathText, IsRelative) {
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a/b"));
    EXPECT_TRUE(PathIsRelative(u"C:name")); // no drive letters: an ordinary name
    EXPECT_FALSE(PathIsRelative(u"/a"));
    EXPECT_FALSE(PathIsRelative(u"\\a"));
}

// PATH_FLAG_DIRECTORY says that the start path is itself a folder; without it the last component
// is a file name and is dropped first. From "/a/b/c/model.bin" to "/a/x/y" the start folder is
// "/a/b/c", the shared part is "/a", and the two levels left over give "../../x/y". Matching
// ignores case and separator style. Sharing only the root is enough for absolute paths, but "d/x"
// and "c/x" share nothing and fail.
TEST(PathText, MakeRelative) {
    struct Case {
        u32 fromFlags;
        const char16_t *from, *to;
        bool ok;
        const char16_t *expected;
    };
    const Case cases[] = {
        {PATH_FLAG_DIRECTORY, u"/a/b", u"/a/c/f.txt", true, u"../c/f.txt"},
        {PATH_FLAG_DIRECTORY, u"/a/", u"/a/f.txt", true, u"./f.txt"},
        {0, u"/a/b/model.bin", u"/a/b/tex/t.dds", true, u"./tex/t.dds"},
        {0, u"/a/b/c/model.bin", u"/a/x/y", true, u"../../x/y"},
        {PATH_FLAG_DIRECTORY, u"\\A\\B\\", u"/a/b/c", true, u"./c"},
        {PATH_FLAG_DIRECTORY, u"/a/b", u"/a/b", true, u"."},
        {PATH_FLAG_DIRECTORY, u"/x/y", u"/z", true, u"../../z"},
        {PATH_FLAG_DIRECTORY, u"d/x", u"c/x", false, u""},
    };
    for (const Case &c : cases) {
        // Starts with a character in the buffer so that the failing case proves the output is
        // cleared, not merely left alone.
        wchar out[MAX_PATH] = {'q', 0};
        EXPECT_EQ(PathMakeRelative(out, c.fromFlags, c.from, 0, c.to, MAX_PATH), c.ok) << N(c.to);
        EXPECT_EQ(std::u16string(out), c.expected) << N(c.from) << " -> " << N(c.to);
    }
    // The result "../c/f.txt" needs 11 places. A result that does not fit is refused with an empty
    // buffer, not cut short.
    wchar small[4];
    EXPECT_FALSE(PathMakeRelative(small, PATH_FLAG_DIRECTORY, u"/a/b", 0, u"/a/c/f.txt", 4));
    EXPECT_EQ(small[0], 0);
}

// Relative input is completed from the current directory, so the test moves into its own folder to
// know the prefix. A ".." at the root stays at the root. A trailing separator in the input
// survives, while a final ".." leaves none behind: "/a/b/.." gives "/a".
TEST_F(PathTest, FromStringNormalises) {
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    struct Case {
        const char16_t *in;
        std::u16string out;
    };
    const std::u16string root = W(m_root);
    const Case cases[] = {
        {u"/a/b/../c/./d", u"/a/c/d"},
        {u"\\a\\\\b\\", u"/a/b/"},
        {u"/../..", u"/"},
        {u"/a/b/..", u"/a"},
        {u"sub/file.txt", root + u"/sub/file.txt"},
        {u".", root},
        {u"./x/", root + u"/x/"},
    };
    for (const Case &c : cases) {
        wchar out[MAX_PATH];
        EXPECT_TRUE(PathFromString(out, c.in, MAX_PATH)) << N(c.in);
        EXPECT_EQ(std::u16string(out), c.out) << N(c.in);
    }
    // Input and output may be the same buffer; callers can normalise a path in place.
    wchar same[MAX_PATH];
    StrCopy(same, u"/p/q/../r", MAX_PATH);
    EXPECT_TRUE(PathFromString(same, same, MAX_PATH));
    EXPECT_EQ(std::u16string(same), u"/p/r");

    // Only the result has to fit.
    wchar exact[5];
    EXPECT_TRUE(PathFromString(exact, u"/abc", 5));
    EXPECT_EQ(std::u16string(exact), u"/abc");
    // The input is far longer than the five places, but it shrinks to "/x/", which takes four with
    // its terminator. Checking the length of the input instead of the result would break this.
    EXPECT_TRUE(PathFromString(exact, u"/a-much-longer-name/../x/", 5));
    EXPECT_EQ(std::u16string(exact), u"/x/");

    wchar out[8] = {'q', 0};
    // Empty input is an error and does not stand for the current directory, unlike ".". The second
    // failure is one of size: "/abcdefgh" needs ten places and eight are given.
    EXPECT_FALSE(PathFromString(out, u"", 8));
    EXPECT_EQ(out[0], 0);
    out[0] = 'q';
    EXPECT_FALSE(PathFromString(out, u"/abcdefgh", 8));
    EXPECT_EQ(out[0], 0);
}

TEST_F(PathTest, FullFromBaseRestoresTheCurrentDirectory) {
    MakeDir("base");
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    wchar out[MAX_PATH];
    // The folder "x" does not exist, so this also shows that the target need not be there; the
    // base folder must be, as the failing call further down shows.
    EXPECT_TRUE(PathFullFromBase(out, u"../x/y.txt", MAX_PATH, W(Path("base")).c_str()));
    EXPECT_EQ(N(out), m_root + "/x/y.txt");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), m_root);

    // The failure path matters as much as success: a missing base must empty the output and still
    // leave the process in the directory it started from.
    EXPECT_FALSE(PathFullFromBase(out, u"y", MAX_PATH, W(Path("missing")).c_str()));
    EXPECT_EQ(out[0], 0);
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), m_root);
}

// Results come in two forms. By default the function returns PATH_CREATE codes; with
// PATH_CREATE_SYSTEM_ERROR a failure is the plain errno value, such as ENOENT for a missing
// parent. A folder that already exists counts as success in both forms unless
// PATH_CREATE_FAIL_EXISTS is given, so the order of the calls matters: the first two need the
// folder absent, the later ones need it present.
TEST_F(PathTest, CreateDirectoryResults) {
    const std::u16string nested = W(Path("a/b/c"));
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), 0), PATH_CREATE_FAILED); // parent missing
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR), (u32)ENOENT);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL), PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(Path("a/b/c")));
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL), PATH_CREATE_OK);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), 0), PATH_CREATE_OK);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL | PATH_CREATE_FAIL_EXISTS),
              PATH_CREATE_EXISTS);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR), PATH_CREATE_OK);
    EXPECT_EQ(PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR | PATH_CREATE_FAIL_EXISTS),
              (u32)EEXIST);

    Touch("file");
    // A regular file at the very path has its own code, while a file in the place of a parent is
    // just a general failure. In errno form the first case gives EEXIST even without
    // PATH_CREATE_FAIL_EXISTS.
    EXPECT_EQ(PathCreateDirectory(W(Path("file")).c_str(), PATH_CREATE_ALL), PATH_CREATE_NOT_DIRECTORY);
    EXPECT_EQ(PathCreateDirectory(W(Path("file")).c_str(), PATH_CREATE_SYSTEM_ERROR), (u32)EEXIST);
    EXPECT_EQ(PathCreateDirectory(W(Path("file/sub")).c_str(), PATH_CREATE_ALL), PATH_CREATE_FAILED);

    // A file path: its folder is created.
    EXPECT_EQ(PathCreateDirectory(W(Path("p\\q/r.txt")).c_str(), PATH_CREATE_ALL | PATH_CREATE_FILE_PATH),
              0u);
    EXPECT_TRUE(IsDir(Path("p/q")));
    EXPECT_FALSE(IsDir(Path("p/q/r.txt")));

    EXPECT_EQ(PathCreateDirectory(u"", 0), PATH_CREATE_FAILED);

    if (geteuid() != 0) { // permissions do not bind the superuser
        MakeDir("locked");
        // Mode 0500 lets the owner list and enter the folder but not add entries to it, which
        // gives the access error.
        ASSERT_EQ(chmod(Path("locked").c_str(), 0500), 0);
        EXPECT_EQ(PathCreateDirectory(W(Path("locked/x")).c_str(), 0), PATH_CREATE_ACCESS_DENIED);
    }
}

TEST_F(PathTest, RemoveDirectoryChain) {
    ASSERT_EQ(PathCreateDirectory(W(Path("keep/a/b/c")).c_str(), PATH_CREATE_ALL), 0u);
    Touch("keep/marker");
    // Without flags only the last folder goes; its parents stay even though "b" is now empty.
    PathRemoveDirectory(W(Path("keep/a/b/c")).c_str(), 0);
    EXPECT_FALSE(IsDir(Path("keep/a/b/c")));
    EXPECT_TRUE(IsDir(Path("keep/a/b")));

    // PATH_CREATE_FILE_PATH drops "file.txt", which does not have to exist, and removal starts at
    // "b". PATH_REMOVE_PARENTS then climbs through "a" and stops at "keep", which the marker file
    // keeps from being empty.
    PathRemoveDirectory(W(Path("keep/a/b/file.txt")).c_str(), PATH_REMOVE_PARENTS | PATH_CREATE_FILE_PATH);
    EXPECT_FALSE(IsDir(Path("keep/a")));
    EXPECT_TRUE(IsDir(Path("keep"))); // not empty
    EXPECT_TRUE(IsDir(m_root));

    // A symbolic link to a folder is never removed through.
    MakeDir("target");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    PathRemoveDirectory(W(Path("link")).c_str(), 0);
    EXPECT_TRUE(IsDir(Path("target")));
}

// Only files count as existing: a folder gives false just like a missing name. Deleting the same
// file twice reports failure the second time.
TEST_F(PathTest, FilesExistAndDelete) {
    Touch("f.txt");
    MakeDir("d");
    EXPECT_TRUE(PathFileExists(W(Path("f.txt")).c_str()));
    EXPECT_FALSE(PathFileExists(W(Path("d")).c_str()));
    EXPECT_FALSE(PathFileExists(W(Path("none")).c_str()));
    EXPECT_TRUE(PathDeleteFile(W(Path("f.txt")).c_str()));
    EXPECT_FALSE(PathFileExists(W(Path("f.txt")).c_str()));
    EXPECT_FALSE(PathDeleteFile(W(Path("f.txt")).c_str()));
}

TEST_F(PathTest, FindFiles) {
    MakeDir("Screens");
    Touch("Screens/tn001.jpg", "12345");
    Touch("Screens/TN002.JPG");
    Touch("Screens/tn01.jpg");
    Touch("Screens/.tn003.jpg");
    Touch("Screens/note.txt");
    MakeDir("Screens/tn004.dir");
    MakeDir("Screens/sub");
    Touch("Screens/sub/tn005.jpg");
    MakeDir("Screens/.hidden");
    Touch("Screens/.hidden/tn006.jpg");
    // The two entries are the access and the modification time; a fixed value makes the
    // lastWriteTime check below exact.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("Screens/tn001.jpg").c_str(), times, 0), 0);

    // Returns the matches relative to the test folder; the substr skips m_root and the slash after
    // it.
    auto find = [&](const std::string &pattern, u32 flags) {
        TArray<PathFindRecord> records(4);
        PathFindFiles(&records, W(Path(pattern)).c_str(), flags);
        EXPECT_GE(records.m_chunkSize, 64u);
        std::vector<std::string> names;
        for (u32 i = 0; i < records.Count(); ++i)
            names.push_back(N(records[i].path).substr(m_root.size() + 1));
        // Directory order is not defined, so the names are sorted. The comparison is by byte: a
        // dot comes before capitals and capitals before small letters, which explains the order of
        // the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(find("Screens/tn???.???", PATH_FIND_FILES), (V{"Screens/TN002.JPG", "Screens/tn001.jpg"}));
    // Allowing hidden files adds nothing here, because the dot of ".tn003.jpg" is part of the name
    // and the pattern has to match from the start.
    EXPECT_EQ(find("Screens/tn???.???", PATH_FIND_FILES | PATH_FIND_HIDDEN),
              (V{"Screens/TN002.JPG", "Screens/tn001.jpg"}));
    EXPECT_EQ(find("Screens/*", PATH_FIND_DIRECTORIES), (V{"Screens/sub", "Screens/tn004.dir"}));
    // "*.*" also matches "sub", which has no dot at all.
    EXPECT_EQ(find("Screens/*.*", PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN),
              (V{"Screens/.hidden", "Screens/sub", "Screens/tn004.dir"}));
    // The search does not enter ".hidden" without PATH_FIND_HIDDEN, so "tn006.jpg" is missing from
    // this list.
    EXPECT_EQ(find("Screens/*.jpg", PATH_FIND_FILES | PATH_FIND_RECURSE),
              (V{"Screens/TN002.JPG", "Screens/sub/tn005.jpg", "Screens/tn001.jpg", "Screens/tn01.jpg"}));
    // A double star searches subfolders by itself, without PATH_FIND_RECURSE.
    EXPECT_EQ(find("Screens\\**.jpg", PATH_FIND_FILES | PATH_FIND_HIDDEN),
              (V{"Screens/.hidden/tn006.jpg", "Screens/.tn003.jpg", "Screens/TN002.JPG",
                 "Screens/sub/tn005.jpg", "Screens/tn001.jpg", "Screens/tn01.jpg"}));
    EXPECT_EQ(find("missing/*", PATH_FIND_FILES), V{});

    TArray<PathFindRecord> records;
    // A pattern without wildcards looks up that one entry.
    PathFindFiles(&records, W(Path("Screens/tn001.jpg")).c_str(), PATH_FIND_FILES);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records[0].kind, PATH_KIND_FILE);
    EXPECT_EQ(records[0].size, 5u);
    // The time is the file's Unix seconds, moved by a fixed offset to an earlier starting point
    // and counted in ten million ticks per second, that is 100 nanoseconds each.
    EXPECT_EQ(records[0].lastWriteTime, (1000000000ull + 11644473600ull) * 10000000ull);

    records.Clear();
    PathFindFiles(&records, W(Path("Screens/.hidden")).c_str(), PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN);
    ASSERT_EQ(records.Count(), 1u);
    // The kind is a set of bits, so a hidden folder carries both flags.
    EXPECT_EQ(records[0].kind, PATH_KIND_DIRECTORY | PATH_KIND_HIDDEN);

    // Relative to the current directory.
    ASSERT_EQ(chdir(Path("Screens").c_str()), 0);
    records.Clear();
    PathFindFiles(&records, u"tn001.*", PATH_FIND_FILES);
    ASSERT_EQ(records.Count(), 1u);
    // A relative pattern gives relative results: the current directory is not put in front.
    EXPECT_EQ(std::u16string(records[0].path), u"tn001.jpg");
}

// The result ends in one slash whether or not TMPDIR has it.
TEST_F(PathTest, TempDir) {
    wchar out[MAX_PATH];
    SetEnv("TMPDIR", "/var/tmp");
    PathGetTempDir(out, MAX_PATH);
    EXPECT_EQ(std::u16string(out), u"/var/tmp/");
    SetEnv("TMPDIR", "/var/tmp/");
    PathGetTempDir(out, MAX_PATH);
    EXPECT_EQ(std::u16string(out), u"/var/tmp/");
    // "/var/tmp/" needs ten places and is given up as a whole for the default "/tmp/", which fills
    // the six exactly. With four places the default itself is cut to "/tm".
    PathGetTempDir(out, 6);
    EXPECT_EQ(std::u16string(out), u"/tmp/");
    PathGetTempDir(out, 4);
    EXPECT_EQ(std::u16string(out), u"/tm");
    SetEnv("TMPDIR", nullptr);
    PathGetTempDir(out, MAX_PATH);
    EXPECT_EQ(std::u16string(out), u"/tmp/");
}

// Shows the order of sources: the environment variable wins over the user-dirs file, which wins
// over Documents in the home folder. HOME and XDG_CONFIG_HOME point into the test folder so that
// the real user's settings are neither read nor changed.
TEST_F(PathTest, PersonalDirFollowsTheUserFolders) {
    SetEnv("HOME", Path("home").c_str());
    SetEnv("XDG_CONFIG_HOME", Path("config").c_str());
    SetEnv("XDG_DOCUMENTS_DIR", nullptr);
    wchar out[MAX_PATH];

    // No user-dirs file: ~/Documents, created.
    u32 len = PathGetPersonalDir(out, MAX_PATH);
    EXPECT_EQ(N(out), Path("home/Documents"));
    EXPECT_EQ(len, StrLen(out));
    EXPECT_TRUE(IsDir(Path("home/Documents")));

    MakeDir("config");
    // The reader has to pass over the comment and the desktop entry and replace $HOME in the
    // value.
    Touch("config/user-dirs.dirs",
          "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    PathGetPersonalDir(out, MAX_PATH);
    EXPECT_EQ(N(out), Path("home/Papers"));
    EXPECT_TRUE(IsDir(Path("home/Papers")));

    SetEnv("XDG_DOCUMENTS_DIR", Path("env docs").c_str());
    PathGetPersonalDir(out, MAX_PATH);
    EXPECT_EQ(N(out), Path("env docs"));

    Touch("blocker");
    // A folder cannot be created below a regular file, so the call reports length zero and an
    // empty path.
    SetEnv("XDG_DOCUMENTS_DIR", Path("blocker/docs").c_str());
    EXPECT_EQ(PathGetPersonalDir(out, MAX_PATH), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST_F(PathTest, ExecutableAndCurrentDirectory) {
    wchar exe[MAX_PATH];
    PathGetExecutable(exe, MAX_PATH);
    std::string exePath = N(exe);
    // The expected name is that of the test program, so renaming that program means changing it
    // here and in the last check of this test.
    EXPECT_EQ(std::string(N(PathGetFileName(exe))), "tn_base_tests");

    wchar module[MAX_PATH];
    PathGetModuleFile((const void *)&PathGetModuleFile, module, MAX_PATH);
    EXPECT_EQ(std::u16string(module), std::u16string(exe)); // linked into the test program

    // An executable path that does not fit gives an empty string, not a cut one that would name
    // another file.
    wchar tiny[4] = {'q', 0};
    PathGetExecutable(tiny, 4);
    EXPECT_EQ(tiny[0], 0);

    // Moves elsewhere first, so that the check can pass only if OsSetCurrentDirToExe really
    // changes the directory.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    OsSetCurrentDirToExe();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd) + "/tn_base_tests", exePath);
}

TEST_F(PathTest, NarrowEdge) {
    char narrow[16];
    EXPECT_TRUE(OsPathToNarrow(u"a\\b/\u20AC", narrow, sizeof(narrow)));
    EXPECT_STREQ(narrow, "a/b/\xE2\x82\xAC");
    // A path that does not fit is refused, not cut.
    EXPECT_FALSE(OsPathToNarrow(u"abc\u20AC", narrow, 6));
    EXPECT_EQ(errno, ENAMETOOLONG);
    wchar wide[4];
    // Wide capacity counts units with the terminator: "abcd" needs five, while the three bytes of
    // the euro sign become a single unit.
    EXPECT_FALSE(OsPathFromNarrow("abcd", wide, 4));
    EXPECT_TRUE(OsPathFromNarrow("\xE2\x82\xAC", wide, 4));
    EXPECT_EQ(std::u16string(wide), u"\u20AC");

    // A file with a euro sign in its name, through the wide wrappers.
    std::u16string name = W(Path("price-\xE2\x82\xAC.txt"));
    int fd = OsCreateFile(name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st;
    // Asks the system with the plain UTF-8 bytes, which proves the name on disk and not just that
    // the wide functions agree with each other.
    EXPECT_EQ(stat(Path("price-\xE2\x82\xAC.txt").c_str(), &st), 0);
    TArray<PathFindRecord> records;
    PathFindFiles(&records, W(Path("*.txt")).c_str(), PATH_FIND_FILES);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(std::u16string(records[0].path), name);
}

TEST(BaseFolder, SetOnceThenFixed) {
    // The base folder is process-wide and set once: checked in a fresh process.
    char tmpl[] = "/tmp/tn-base-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    // The child sets the folder twice and must keep the first, with the backslash converted, a
    // slash added at the end and the folder created; the second path must not be created either.
    // It reports through its exit code, 0 or 2, because its variables do not reach the parent.
    EXPECT_EXIT(
        {
            OsSetBaseFolder(W(root + "\\base").c_str());
            OsSetBaseFolder(W(root + "/other").c_str());
            wchar out[MAX_PATH];
            OsGetBaseFolder(MAX_PATH, out);
            struct stat st;
            bool ok = N(out) == root + "/base/" && !stat((root + "/base").c_str(), &st) &&
                      S_ISDIR(st.st_mode) && stat((root + "/other").c_str(), &st) != 0;
            exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    // With a null default the base folder has to be the folder of the executable. Writing a zero
    // at the start of the file name cuts the path just after its last slash, which is the form to
    // compare with.
    EXPECT_EXIT(
        {
            // Without the folder every test process is given instead (tests/testutil.h).
            OsBaseFolderTestSetDefault(nullptr);
            wchar out[MAX_PATH];
            OsGetBaseFolder(MAX_PATH, out);
            wchar exe[MAX_PATH];
            PathGetExecutable(exe, MAX_PATH);
            *PathGetFileName(exe) = 0;
            exit(std::u16string(out) == exe ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

} // namespace

} // namespace ospath_test

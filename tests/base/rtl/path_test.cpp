/*
 * Feeds literal paths to the editing, combining and executable-path routines and compares the text
 * left in the output buffer with what is expected. Results are wrapped in Str, so they compare by
 * content and not by pointer. The editing routines share one table of sources; separate tests
 * cover output buffers that are also inputs, a result longer than its buffer, and misuse that must
 * assert.
 */
#include "base/rtl/path.h"

#include "base/os/osfolder.h"
#include "base/os/ospath.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace path_test {

namespace {

using Str = std::u16string;

// A source path and the result each routine must give. Backslashes in src come out as slashes, and
// only the last dot of the file name starts an extension: c.tar.gz loses just .gz, and /a.b/c has
// no extension.
struct EditCase {
    const char16_t *src;
    const char16_t *dir, *nameExt, *noExt, *setExt, *defaultExt;
};

// Each routine over the same sources; setExt and defaultExt use the extension "dat".
TEST(Path, EditingRoutines) {
    const EditCase cases[] = {
        {u"/a/b/c.txt", u"/a/b/", u"c.txt", u"/a/b/c", u"/a/b/c.dat", u"/a/b/c.txt"},
        {u"\\a\\b\\c.tar.gz", u"/a/b/", u"c.tar.gz", u"/a/b/c.tar", u"/a/b/c.tar.dat", u"/a/b/c.tar.gz"},
        {u"/a.b/c", u"/a.b/", u"c", u"/a.b/c", u"/a.b/c.dat", u"/a.b/c.dat"},
        {u"name", u"", u"name", u"name", u"name.dat", u"name.dat"},
        {u"/dir/", u"/dir/", u"", u"/dir/", u"/dir/.dat", u"/dir/.dat"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(std::string(c.src, c.src + Str(c.src).size()));
        wchar out[MAX_PATH];
        PathGetDir(out, c.src, MAX_PATH);
        EXPECT_EQ(Str(out), c.dir);
        PathGetFileNameExt(out, c.src, MAX_PATH);
        EXPECT_EQ(Str(out), c.nameExt);
        PathRemoveExt(out, c.src, MAX_PATH);
        EXPECT_EQ(Str(out), c.noExt);
        PathSetExt(out, c.src, u"dat", MAX_PATH);
        EXPECT_EQ(Str(out), c.setExt);
        // A dot already in front of the extension is not doubled: "dat" and ".dat" must give the
        // same path.
        PathSetExt(out, c.src, u".dat", MAX_PATH);
        EXPECT_EQ(Str(out), c.setExt);
        PathSetDefaultExt(out, c.src, u"dat", MAX_PATH);
        EXPECT_EQ(Str(out), c.defaultExt);
    }
}

TEST(Path, ResultsGoBackIntoTheSourceAndAreCut) {
    wchar buffer[MAX_PATH] = u"/games/tn/data.arc";
    PathSetExt(buffer, buffer, u"tmp", MAX_PATH);
    EXPECT_EQ(Str(buffer), u"/games/tn/data.tmp");
    PathGetDir(buffer, buffer, MAX_PATH);
    EXPECT_EQ(Str(buffer), u"/games/tn/");

    wchar small[8];
    // The capacity counts the terminator, so /long/folder/file is cut to seven characters.
    PathRemoveExt(small, u"/long/folder/file.txt", 8);
    EXPECT_EQ(Str(small), u"/long/f");
}

TEST(Path, CombineMayWriteIntoEitherInput) {
    wchar dir[MAX_PATH] = u"/base/dir";
    wchar name[MAX_PATH] = u"sub\\file.bin";
    wchar out[MAX_PATH];
    PathCombine(out, dir, name, MAX_PATH);
    EXPECT_EQ(Str(out), u"/base/dir/sub/file.bin");
    PathCombine(out, u"/base/dir/", u"/file.bin", MAX_PATH);
    EXPECT_EQ(Str(out), u"/base/dir/file.bin");
    PathCombine(dir, dir, name, MAX_PATH);
    EXPECT_EQ(Str(dir), u"/base/dir/sub/file.bin");
    // The call above overwrote dir with its result, so this case needs a fresh folder.
    wchar dir2[MAX_PATH] = u"/x";
    PathCombine(name, dir2, name, MAX_PATH);
    EXPECT_EQ(Str(name), u"/x/sub/file.bin");
}

TEST(Path, ExecutableDirIsTheFolderOfTheExecutable) {
    wchar exe[MAX_PATH], dir[MAX_PATH];
    PathGetExecutable(exe, MAX_PATH);
    PathGetExecutableDir(dir, MAX_PATH);
    Str exePath(exe), dirPath(dir);
    ASSERT_FALSE(dirPath.empty());
    EXPECT_EQ(dirPath.back(), u'/');
    // The folder with its slash must be a prefix of the executable's path, and only a file name
    // may follow it.
    EXPECT_EQ(exePath.compare(0, dirPath.size(), dirPath), 0);
    EXPECT_EQ(exePath.find(u'/', dirPath.size()), Str::npos);
}

TEST(PathDeathTest, MisuseAsserts) {
    wchar out[MAX_PATH];
    TestExpectAssertion([&] { PathGetDir(out, u"/a/b", 0); }, "dstChars");
    TestExpectAssertion([&] { PathSetExt(out, u"/a/b", out, MAX_PATH); }, "dst != ext");
}

} // namespace

} // namespace path_test

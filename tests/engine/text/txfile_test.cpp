// String files read through the file layer: a plain disk file, and an archive file that the download
// procedure fetches on the first load step.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "engine/text/txfile.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <fstream>
#include <gtest/gtest.h>

namespace txfile_test {

namespace {

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// Waits until the file layer has read the file, through a handle of our own (handles of one file share
// its content).
void WaitForRead(const wchar *name) {
    HFile file = FileOpen(name, FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    FileUnlockData(file, data);
    HandleClose(file);
}

class TextFileLayerTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        TextFileAccessSet(nullptr); // the file layer
    }
    void TearDown() override {
        TextTest::TearDown();
        if (m_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(m_archive);
        }
        ExeFileWaitAllClosed();
    }

    // An archive in the temporary folder as the default one (set from the default property context).
    void OpenArchive() {
        std::u16string path = Wide(m_dir.File("content.arc"));
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_context);
    }

    static void DownloadIntoArchive(u32 fileId) {
        s_downloads.push_back(fileId);
        HFile file = FileOpenInArchive(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, s_download.data(), (u32)s_download.size());
        HandleClose(file);
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    static inline std::vector<u8> s_download;
};

} // namespace

TEST_F(TextFileLayerTest, PlainDiskFile) {
    std::string path = m_dir.File("english0.txt");
    std::vector<u8> data =
        TestStringFile({TestPlainRecord(u"zero"), TestPackedRecord(u"one", 0x60, 6)}, 1024);
    std::ofstream(path, std::ios::binary).write((const char *)data.data(), (std::streamsize)data.size());
    std::u16string name = Wide(path);
    const wchar *names[1] = {name.c_str()};
    TextSetDownloadProc(DownloadProc, 1024);
    TextSetLanguageFiles(0, 1, names);

    TestResult result;
    TextDecode(TextConcatId(TextEncodeId(1), 0), TestResultFunc, &result);
    WaitForRead(name.c_str());
    TextCacheUpdate(0);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.text, u"onezero");
    EXPECT_TRUE(s_downloads.empty()); // a disk path is never downloaded
}

TEST_F(TextFileLayerTest, ArchiveFileFetchedByTheDownloadProcedure) {
    OpenArchive();
    s_download = TestStringFile({TestPlainRecord(u"downloaded")}, 1024);
    wchar name[3];
    MakeArchiveFilePath(0x42, name);
    const wchar *names[1] = {name};
    TextSetDownloadProc(DownloadIntoArchive, 1024);
    TextSetLanguageFiles(0, 1, names);

    TestResult result;
    TextDecode(TextEncodeId(0), TestResultFunc, &result);
    EXPECT_EQ(s_downloads, (std::vector<u32>{0x42}));
    WaitForRead(name);
    TextCacheUpdate(0);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.text, u"downloaded");
    EXPECT_EQ(s_downloads.size(), 1u);
}

} // namespace txfile_test

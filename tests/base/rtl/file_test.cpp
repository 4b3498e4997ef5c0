/*
 * Exercises the file layer from end to end: archive paths, streams opened by id or path, text
 * conversion, and the same calls on plain disk files. The fixture opens a new archive and makes it
 * the default, so calls that pass no archive reach it, and Put and GetById move whole streams
 * through short-lived handles. Content is read by locking a block, copying it and unlocking it
 * before the handle closes. File work can go on after a handle is closed, so tests that reopen a
 * file in another mode or look at the disk close their handles first and then wait.
 */
#include "base/rtl/file.h"

#include "base/os/exe/exeio.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace file_test {

namespace {

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

std::string Bytes(const void *data, u32 bytes) {
    return std::string((const char *)data, bytes);
}

// An archive in a fresh folder, made the default archive for the test's duration.
class FileTest : public testing::Test {
protected:
    // The error starts at 99 so that the check for 0 shows the open really wrote it. If an
    // assertion here fails, gtest skips the test body but still runs TearDown, so CloseArchive has
    // to cope with a null m_archive.
    void SetUp() override {
        m_path = Wide(m_dir.File("content.arc"));
        u32 error = 99;
        m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(m_archive, nullptr);
        EXPECT_EQ(error, 0u);
        ArchiveSetDefault(m_archive);
    }
    // The archive handle is closed first, because the wait is for files to be let go. Waiting
    // here, before the fixture's members are destroyed, keeps file work from outliving m_dir.
    void TearDown() override {
        CloseArchive();
        ExeFileWaitAllClosed();
    }
    // Tests also call this midway to reopen the archive in another mode. Clearing m_archive keeps
    // TearDown from closing the same handle twice.
    void CloseArchive() {
        if (m_archive) HandleClose(m_archive);
        m_archive = nullptr;
    }
    // Stores content under the id through a write-only handle.
    static void Put(u32 fileId, const std::string &content, u8 stream = 0) {
        u32 error = 99;
        // A null archive selects the default one, so Put fails when no default is set. The
        // assertion below leaves only Put itself; the calling test carries on.
        HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
        ASSERT_NE(file, nullptr);
        FileWrite(file, content.data(), (u32)content.size());
        HandleClose(file);
    }
    // Copies the content while the block is locked, so the returned string does not depend on the
    // block after the unlock.
    static std::string Get(HFile file) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        std::string content = Bytes(data, bytes);
        // Every block is followed by two zero bytes.
        EXPECT_EQ(((const u8 *)data)[bytes], 0);
        EXPECT_EQ(((const u8 *)data)[bytes + 1], 0);
        FileUnlockData(file, data);
        return content;
    }
    static std::string GetById(u32 fileId, u8 stream = 0) {
        HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file) return "<none>";
        std::string content = Get(file);
        HandleClose(file);
        return content;
    }

    TestTempDir m_dir;
    std::u16string m_path;
    HArchive m_archive = nullptr;
};

// ---- archive paths
// ------------------------------------------------------------------------------------------

TEST(ArchivePath, UnitsFromFileIdAndStream) {
    // The units are digits in base 0xFF00, offset by 0x100 so that none is zero or a narrow
    // character. The first is 0x100 + (id - 1) % 0xFF00 and the second 0x100 + (id - 1) / 0xFF00.
    // Id 0xFF00 gives {0xFFFF, 0x100}, and 0xFF01 carries over to {0x100, 0x101}. A nonzero stream
    // adds a third unit, 0x100 + stream, so stream 5 gives 0x105.
    struct Case {
        u32 fileId;
        u8 stream;
        std::u16string units;
    } cases[] = {
        {1, 0, {0x100, 0x100}},
        {0xFF00, 0, {0xFFFF, 0x100}},
        {0xFF01, 0, {0x100, 0x101}},
        {1, 5, {0x100, 0x100, 0x105}},
        {0xFE010000, 0xFF, {0xFFFF, 0xFFFF, 0x1FF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileId);
        // Room for the longest path: two units for the id, one for the stream and the closing
        // zero.
        wchar path[4];
        MakeArchiveStreamPath(c.fileId, c.stream, path);
        EXPECT_EQ(std::u16string(path), c.units);
        // Preset to a value no case uses, so that a stream of 0 has to be written by the call and
        // is not just left over.
        u8 stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(path, &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
        if (!c.stream) {
            wchar filePath[3];
            MakeArchiveFilePath(c.fileId, filePath);
            EXPECT_EQ(std::u16string(filePath), c.units);
        }
    }
    // An id whose high unit would pass 0xFFFF has no path rather than another id's.
    wchar path[4];
    // The last id with a path is 0xFF00 * 0xFF00 = 0xFE010000, whose two units are both 0xFFFF.
    // One more would need a second unit of 0x10000, which does not fit in 16 bits, so the path
    // comes back empty.
    MakeArchiveStreamPath(0xFE010001, 0, path);
    EXPECT_EQ(path[0], 0);
}

TEST(ArchivePath, OtherStringsAreOrdinaryPaths) {
    // Each string breaks the form in one way: a third unit below 0x100, a fourth unit, only one
    // unit, a first or second unit below 0x100, ordinary text, and nothing at all. Id 0 is the
    // answer for "not an archive path", and the stream is then reset to 0 too.
    const std::u16string paths[] = {
        {0x100, 0x100, 0x41},
        {0x100, 0x100, 0x105, 0x41},
        {0x100},
        {0x41, 0x100},
        {0x100, 0xFF},
        u"/tmp/file",
        u"",
    };
    for (const std::u16string &p : paths) {
        u8 stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(p.c_str(), &stream), 0u);
        EXPECT_EQ(stream, 0);
    }
}

// ---- archive files
// --------------------------------------------------------------------------------------------

TEST_F(FileTest, ReadingAMissingIdGivesError2AndWritingCreatesIt) {
    wchar path[3];
    MakeArchiveFilePath(7, path);
    u32 error = 0;
    EXPECT_EQ(FileOpen(path, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_STREAM);
    EXPECT_EQ(FileOpenById(7, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_STREAM);
    EXPECT_FALSE(FileExists(nullptr, path));

    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0u);
    // Opening for writing does not make the stream exist yet. It is there for others once content
    // has been written and the handle closed.
    EXPECT_FALSE(FileExists(nullptr, path));
    FileWrite(file, "seven", 5);
    HandleClose(file);
    EXPECT_TRUE(FileExists(nullptr, path));
    EXPECT_EQ(GetById(7), "seven");

    // Stored on disk: a new open of the archive reads it back.
    CloseArchive();
    // The write may still be running after the close, so the archive is opened again only after
    // the wait.
    ExeFileWaitAllClosed();
    m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_NE(m_archive, nullptr);
    ArchiveSetDefault(m_archive);
    EXPECT_EQ(GetById(7), "seven");
}

TEST_F(FileTest, WithoutDefaultArchiveOpensFailWithError1) {
    // With no default, a null archive and an archive path both have nothing to refer to. That is
    // reported as FILE_ERROR_NO_PATH, distinct from FILE_ERROR_NO_STREAM for an id missing from an
    // open archive.
    ArchiveSetDefault(nullptr);
    u32 error = 0;
    EXPECT_EQ(FileOpenById(1, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_PATH);
    wchar path[3];
    MakeArchiveFilePath(1, path);
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(error, FILE_ERROR_NO_PATH);
    EXPECT_FALSE(ArchiveHasStream(nullptr, 1, 0));
    // Closing the default archive's handle clears the default too.
    ArchiveSetDefault(m_archive);
    CloseArchive();
    EXPECT_EQ(FileOpenById(1, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_PATH);
}

TEST_F(FileTest, StreamsLinksDeletesAndIdRanges) {
    Put(3, "main");
    Put(3, "side", 5);
    EXPECT_EQ(GetById(3), "main");
    EXPECT_EQ(GetById(3, 5), "side");
    EXPECT_EQ(GetById(3, 4), "<none>");
    wchar path[4];
    MakeArchiveStreamPath(3, 5, path);
    EXPECT_TRUE(FileExists(nullptr, path));
    EXPECT_TRUE(ArchiveHasStream(m_archive, 3, 5));

    ExeArchive *archive = ExeFileObjectGetArchive(FileGetArchiveObject(m_archive));
    ASSERT_NE(archive, nullptr);
    // After the link, ids 9 and 3 name the same file with all its streams, so stream 5 can be read
    // through 9 and the id range asked for through 9 runs from 3 to 9.
    EXPECT_TRUE(ExeArchiveLinkFile(archive, 9, 3));
    u32 lowest = 0, highest = 0;
    EXPECT_TRUE(ArchiveGetFileIdRange(nullptr, 9, &lowest, &highest));
    EXPECT_EQ(lowest, 3u);
    EXPECT_EQ(highest, 9u);
    EXPECT_EQ(GetById(9, 5), "side");

    // Deleting one id only removes that name: the second delete of 3 finds nothing, while 9 still
    // reaches the content. The content is gone once 9 is deleted as well.
    EXPECT_TRUE(ArchiveDeleteFile(nullptr, 3));
    EXPECT_FALSE(ArchiveDeleteFile(nullptr, 3));
    EXPECT_EQ(GetById(9), "main");
    MakeArchiveFilePath(9, path);
    u32 error = 0;
    EXPECT_TRUE(FileDelete(path, &error));
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(error, FILE_ERROR_NO_STREAM);
    // The failed call must also overwrite the 3 and 9 left in the variables by the earlier one.
    EXPECT_FALSE(ArchiveGetFileIdRange(nullptr, 9, &lowest, &highest));
    EXPECT_EQ(lowest + highest, 0u);
}

TEST_F(FileTest, OneRecordPerStreamAndRewritesReachNewReaders) {
    Put(4, std::string(5000, 'x'));
    HFile first = FileOpenById(4, FILE_OPEN_READ, nullptr);
    HFile second = FileOpenById(4, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(first && second);
    u32 a = 0, b = 0;
    const void *dataA = FileLockData(first, &a);
    const void *dataB = FileLockData(second, &b);
    // Read once, decompressed once: both share the block.
    EXPECT_EQ(dataA, dataB);
    EXPECT_EQ(a, 5000u);
    EXPECT_TRUE(FileIsReady(first));

    Put(4, "shorter");
    // The locked block stays as it was; a new lock sees the new content.
    EXPECT_EQ(Bytes(dataA, 5000), std::string(5000, 'x'));
    // This handle was opened before the rewrite and still holds a lock on the old block, yet a
    // further lock through it gives the new content. Two blocks are then in use through one
    // handle, and the unlock calls name theirs by pointer.
    EXPECT_EQ(Get(second), "shorter");
    FileUnlockData(first, dataA);
    FileUnlockData(second, dataB);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(FileTest, ReadWriteHandleReadsWhatItWrote) {
    // Id 11 does not exist yet. With the write flag the open succeeds, and the handle is ready at
    // once with empty content instead of failing as a read-only open would.
    HFile file = FileOpenById(11, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileIsReady(file));
    EXPECT_EQ(Get(file), "");
    std::string big(20000, 'q');
    FileWrite(file, big.data(), (u32)big.size());
    EXPECT_EQ(Get(file), big);
    // A write replaces the whole content and does not append or overwrite in place: after 20000
    // bytes, writing 4 leaves exactly 4.
    FileWrite(file, "tiny", 4);
    EXPECT_EQ(Get(file), "tiny");
    HandleClose(file);
}

TEST_F(FileTest, ArchiveOpenedReadOnlyRefusesWriteHandles) {
    Put(1, "one");
    CloseArchive();
    ExeFileWaitAllClosed();
    u32 error = 99;
    // An archive opened only with FILE_OPEN_SHARED_READ still serves FILE_OPEN_READ handles, as
    // the read below shows. A write handle asks for a right the archive lacks, which is an
    // assertion and not an error code.
    m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_SHARED_READ, &error, nullptr);
    ASSERT_NE(m_archive, nullptr) << "open error " << error;
    EXPECT_EQ(error, 0u);
    ArchiveSetDefault(m_archive);
    EXPECT_EQ(GetById(1), "one");
    TestExpectAssertion([&] { FileOpenById(1, FILE_OPEN_WRITE, nullptr); },
                        "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
}

// Objects closed while their requests keep both workers busy must have let go of their files once
// ExeFileWaitAllClosed returns: a shared open fails with a sharing error while an earlier writer's
// exclusive lock remains, and an exclusive open while any earlier holder remains.
TEST_F(FileTest, ReopenAfterCloseUnderManyRequests) {
    constexpr u32 IDS = 24;
    auto content = [](int round, u32 id) {
        // Lengths run from 40 to 5039 bytes. For one id each round adds 131 before the remainder,
        // so all eight rounds differ in length and stale content from an earlier round cannot pass
        // for the new one, even for even ids, whose letters do not depend on the round.
        std::string text(40 + (id * 397 + (u32)round * 131) % 5000, 0);
        // Repetitive for even ids (stored compressed), noisy for odd ones (stored plainly).
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = (char)(id % 2 ? (i * i * 7 + id + (size_t)round) % 251 : 'a' + (i / 64 + id) % 26);
        return text;
    };
    std::u16string disk = Wide(m_dir.File("plain.bin"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Stream writes with their commits, a read of every stream and a growing rewrite of a disk file,
        // all still running when their handles and the archive close.
        for (u32 id = 1; id <= IDS; ++id) Put(id, content(round, id));
        std::vector<HFile> readers;
        for (u32 id = 1; id <= IDS; ++id) {
            readers.push_back(FileOpenById(id, FILE_OPEN_READ, nullptr));
            ASSERT_NE(readers.back(), nullptr);
        }
        u32 error = 99;
        HFile writer = FileOpen(disk.c_str(), FILE_OPEN_WRITE | FILE_OPEN_SAFE_REWRITE, &error);
        ASSERT_NE(writer, nullptr) << "open error " << error;
        std::string diskContent(4000, 0);
        for (size_t i = 0; i < diskContent.size(); ++i) diskContent[i] = (char)(i * 13 + (size_t)round);
        // Writes of 1000, 2000, 3000 and 4000 bytes, each replacing the one before. The file must
        // end up as the last, full one, whatever is still queued when the handle closes.
        for (u32 thousands = 1; thousands <= 4; ++thousands)
            FileWrite(writer, diskContent.data(), 1000 * thousands);
        HandleClose(writer);
        for (HFile reader : readers) HandleClose(reader);
        CloseArchive();
        ExeFileWaitAllClosed();

        // A shared open comes first because it fails if a writer's exclusive lock is left over
        // from the closes above.
        m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_SHARED_READ, &error, nullptr);
        ASSERT_NE(m_archive, nullptr) << "open error " << error;
        ArchiveSetDefault(m_archive);
        // Ids 1, 6, 11, 16 and 21, which covers both odd and even ids and so both kinds of
        // content.
        for (u32 id = 1; id <= IDS; id += 5) EXPECT_EQ(GetById(id), content(round, id));
        HFile reader = FileOpen(disk.c_str(), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
        ASSERT_NE(reader, nullptr) << "open error " << error;
        EXPECT_EQ(Get(reader), diskContent);
        HandleClose(reader);
        CloseArchive();
        ExeFileWaitAllClosed();

        // The exclusive open fails if even a shared reader from the check above remains. It also
        // provides the writable default archive that the next round's Put calls need.
        m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(m_archive, nullptr) << "open error " << error;
        EXPECT_EQ(error, 0u);
        ArchiveSetDefault(m_archive);
    }
}

TEST_F(FileTest, ArchivePathsAndKindsDoNotMix) {
    wchar path[3];
    MakeArchiveFilePath(1, path);
    TestExpectAssertion([&] { ArchiveOpen(path, FILE_OPEN_READ, nullptr, nullptr); },
                        "!ExtractArchiveFileId(path, 0)");
    u32 error = 0;
    EXPECT_EQ(ArchiveOpen(nullptr, FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_PATH);
    // The archive's own file cannot be opened as a disk file, nor deleted, while it is open.
    EXPECT_EQ(FileOpen(m_path.c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    EXPECT_FALSE(FileDelete(m_path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    // And a disk file cannot be opened as an archive while it is open.
    std::u16string disk = Wide(m_dir.File("plain.txt"));
    HFile file = FileOpen(disk.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ArchiveOpen(disk.c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    HandleClose(file);
    // Opening the same archive again shares it.
    HArchive again = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(again, nullptr);
    // Both handles refer to one object, so closing the second leaves the archive open for
    // m_archive and TearDown.
    EXPECT_EQ(FileGetArchiveObject(again), FileGetArchiveObject(m_archive));
    HandleClose(again);
}

TEST_F(FileTest, ClosingWithLockedDataIsAProgrammingError) {
    Put(2, "two");
    HFile file = FileOpenById(2, FILE_OPEN_READ, nullptr);
    u32 bytes;
    const void *data = FileLockData(file, &bytes);
    // A locked block belongs to an open handle, so closing has to wait for the unlock. The handle
    // is unlocked and closed properly at the end, after both expected assertions.
    TestExpectAssertion([&] { HandleClose(file); }, "!m_lockCount");
    TestExpectAssertion([&] { FileWrite(file, "x", 1); }, "m_flags & FILE_OPEN_WRITE");
    FileUnlockData(file, data);
    HandleClose(file);
}

// A stream deleted while a handle reads it: the handle keeps what it opened (and the log says so).
TEST_F(FileTest, ADeletedStreamStaysWithItsReader) {
    Put(8, "eight");
    HFile file = FileOpenById(8, FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    // The queue is created before the delete so that it receives the line the delete logs.
    LogQueue *log = LogQueueCreate(0);
    ArchiveDeleteFile(nullptr, 8);
    u32 severity = 0;
    const wchar *line = LogQueueRead(log, &severity);
    EXPECT_EQ(std::u16string(line ? line : u""),
              u"File 0x8 stream 0x0 replaced while open: its readers keep the old content");
    LogQueueDestroy(log);
    // Unlike a rewrite, which an open handle sees at its next lock, a delete leaves the reader
    // with the old content. Only a new open finds the id gone.
    EXPECT_EQ(Get(file), "eight");
    EXPECT_TRUE(FileIsReady(file));
    HandleClose(file);
    EXPECT_FALSE(FileOpenById(8, FILE_OPEN_READ, nullptr));
}

// ---- text
// ---------------------------------------------------------------------------------------------------

TEST_F(FileTest, ReadTextByByteOrderMark) {
    struct Case {
        const char *name;
        // Lengths are given explicitly where the content holds zero bytes. Some literals are split
        // because a \x escape takes every hex digit that follows: "\xFEA" would be read as one
        // number and not as a mark and an A.
        std::string content;
        std::u16string text; // the returned units, the mark included
        // Size of the returned block, which can exceed the text. Narrow input of n bytes gets 2 *
        // (n + 1) bytes, one unit for each byte plus the mark: "abc" gives 8. The five UTF-8 bytes
        // give 12, though only four units, or 8 bytes, are filled.
        u32 bytes;
    } cases[] = {
        {"little-endian mark alone", std::string("\xFF\xFE", 2), u"\xFEFF", 2},
        {"little-endian",
         std::string("\xFF\xFE"
                     "A\0B\0",
                     6),
         u"\xFEFF"
         u"AB",
         6},
        {"byte-swapped", std::string("\xFE\xFF\0A\0B", 6),
         u"\xFEFF"
         u"AB",
         6},
        {"byte-swapped odd tail", std::string("\xFE\xFF\0A\x7F", 5),
         u"\xFEFF"
         u"A",
         5},
        {"narrow", "abc",
         u"\xFEFF"
         u"abc",
         8},
        {"narrow UTF-8", "\xC3\xA9t\xC3\xA9",
         u"\xFEFF"
         u"\u00E9t\u00E9",
         12},
        {"empty", "", u"\xFEFF", 2},
        {"one byte", "z",
         u"\xFEFF"
         u"z",
         4},
    };
    // Each case stores under its own id, from 101 up, so no case can see another's content.
    u32 id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put(++id, c.content);
        HFile file = FileOpenById(id, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        u32 bytes = 0;
        const wchar *text = FileReadText(file, &bytes);
        EXPECT_EQ(bytes, c.bytes);
        // Guards the next line, which reads that many units from the block. With an odd size the
        // last byte is no full unit: 5 bytes hold the mark and one letter, and the fifth byte must
        // be zero.
        ASSERT_GE(bytes, 2 * c.text.size());
        EXPECT_EQ(std::u16string(text, c.text.size()), c.text);
        // Whatever the conversion did not fill is zero, up to the two bytes behind the block.
        for (u32 i = (u32)(2 * c.text.size()); i < bytes + 2; ++i) {
            EXPECT_EQ(((const u8 *)text)[i], 0) << i;
        }
        FileUnlockData(file, text);
        HandleClose(file);
    }
}

TEST_F(FileTest, ReadTextFromADiskFile) {
    std::string path = m_dir.File("notes.txt");
    {
        // The inner scope closes the stream, so the text is on disk before FileOpen reads it.
        std::ofstream out(path, std::ios::binary);
        out << "hi";
    }
    std::u16string wide = Wide(path);
    HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    u32 bytes = 0;
    const wchar *text = FileReadText(file, &bytes);
    EXPECT_EQ(bytes, 6u);
    // No length is passed here, so this relies on the zero bytes behind the block to end the
    // string.
    EXPECT_EQ(std::u16string(text), u"\xFEFF"
                                    u"hi");
    FileUnlockData(file, text);
    HandleClose(file);
}

// ---- disk files
// -----------------------------------------------------------------------------------------------

TEST_F(FileTest, DiskFilesReadWriteAndDelete) {
    std::string path = m_dir.File("saved.dat");
    std::u16string wide = Wide(path);
    u32 error = 0;
    EXPECT_EQ(FileOpen(wide.c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

    for (u32 flags : {FILE_OPEN_WRITE, FILE_OPEN_WRITE | FILE_OPEN_SAFE_REWRITE}) {
        SCOPED_TRACE(flags);
        // The order matters: 22 bytes, then 5, then 70000, then none. A rewrite that failed to cut
        // the file would leave the tail of the longer content behind, and an empty write has to
        // leave an empty file.
        for (const std::string &content : {std::string("a first longer content"), std::string("short"),
                                           std::string(70000, 'g'), std::string()}) {
            HFile file = FileOpen(wide.c_str(), flags, &error);
            ASSERT_NE(file, nullptr);
            FileWrite(file, content.data(), (u32)content.size());
            HandleClose(file);
            // TestReadFile is handed the path and not the handle, so the write has to be finished
            // and the file closed first.
            ExeFileWaitClosed(wide.c_str());
            EXPECT_EQ(TestReadFile(path), content);
        }
    }
    HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_GT(FileGetTime(file), 116444736000000000ull);
    EXPECT_FALSE(FileDelete(wide.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    HandleClose(file);
    ExeFileWaitClosed(wide.c_str());
    EXPECT_TRUE(FileDelete(wide.c_str(), &error));
    // A file that is already gone reports FILE_ERROR_DELETE here, not the FILE_ERROR_NOT_FOUND
    // that opening it for reading gives.
    EXPECT_FALSE(FileDelete(wide.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_DELETE);
    EXPECT_FALSE(FileDelete(u"", &error));
    EXPECT_EQ(error, FILE_ERROR_FULL_PATH);
}

TEST_F(FileTest, DiskFileSharedAcrossHandles) {
    std::u16string wide = Wide(m_dir.File("shared.dat"));
    HFile writer = FileOpen(wide.c_str(), FILE_OPEN_WRITE | FILE_OPEN_READ, nullptr);
    ASSERT_NE(writer, nullptr);
    FileWrite(writer, "content", 7);
    HFile reader = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_NE(reader, nullptr);
    // Both handles on the path share one object, so the reader gets the written content while the
    // writer is still open.
    EXPECT_EQ(FileGetArchiveObject(reader), FileGetArchiveObject(writer));
    EXPECT_EQ(Get(reader), "content");
    HandleClose(reader);
    HandleClose(writer);
}

} // namespace

} // namespace file_test

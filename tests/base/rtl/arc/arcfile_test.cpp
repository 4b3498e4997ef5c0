/*
 * Tests archives stored in real files, then the order of writes when a plain disk file is
 * rewritten, and last an assertion on closing an archive too often. Put and Get move whole streams
 * through file handles, while ObjectOf reaches the archive object for stored sizes, listings,
 * links and copies. Tests that look at the bytes on disk, or damage them, first close the handle
 * and call ExeFileWaitAllClosed, since work may still be under way when HandleClose returns. The
 * decode and fault procs are global to the process, so a test that installs one sets it back to
 * null once the work it watches is over.
 */
#include "base/rtl/arc/arcfile.h"

#include "base/compress/cmpapi.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xfile.h"
#include "base/os/osutil.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/exefile.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/base/rtl/arc/arcimage.h"
#include "tests/testutil.h"

namespace arcfile_test {

namespace {

// Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// Bytes from a linear congruential generator, taken from bits 16 to 23 of the state. The same seed
// gives the same bytes, so a test can produce the expected content again instead of keeping it.
// Seed 7 steps to 3429651764, whose first byte out is 0x6C.
std::string Noise(u32 bytes, u32 seed) {
    std::string data(bytes, 0);
    for (u32 i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        data[i] = (char)(seed >> 16);
    }
    return data;
}

HArchive OpenArchive(const std::u16string &path, u32 flags = FILE_OPEN_READ | FILE_OPEN_WRITE) {
    // Starts at a value that is not success, so the check for 0 also proves that the open wrote
    // it.
    u32 error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), flags, &error, nullptr);
    EXPECT_EQ(error, 0u);
    return archive;
}

// Stored size, listing, link and copy take the archive object and not the handle. The tests use
// the pointer only while the handle is open.
ExeArchive *ObjectOf(HArchive archive) {
    return ExeFileObjectGetArchive(FileGetArchiveObject(archive));
}

void Put(HArchive archive, u32 fileId, const std::string &content, u8 stream = 0) {
    HFile file = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    // A failed ASSERT leaves Put only, and the calling test runs on.
    ASSERT_NE(file, nullptr);
    FileWrite(file, content.data(), (u32)content.size());
    HandleClose(file);
}

std::string Get(HArchive archive, u32 fileId, u8 stream = 0) {
    HFile file = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    // Sets a missing stream apart from an empty or corrupt one, which both read as "".
    if (!file) return "<none>";
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    // Copied before the unlock, because the pointer is used only while the data is locked.
    std::string content((const char *)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return content;
}

// Takes the four flag bytes at offset 28 straight from the file, past the archive code, so the
// result is what has reached the disk. A file shorter than 32 bytes gives 0. The tests read value
// 2 as the request for a repair.
u32 HeaderFlags(const std::string &path) {
    std::string bytes = TestReadFile(path);
    u32 flags = 0;
    if (bytes.size() >= 32) memcpy(&flags, bytes.data() + 28, 4);
    return flags;
}

// Compares whole messages and empties the queue even after a match. A later call therefore sees
// only what was logged since, which lets one test check for the same message twice.
bool LogHas(LogQueue *queue, const std::u16string &text) {
    u32 severity;
    bool found = false;
    while (const wchar *message = LogQueueRead(queue, &severity)) found = found || text == message;
    return found;
}

// 100 bytes that the compressor reduces to exactly the given size: noise with a growing run of one byte.
bool FindCompressibleTo(u32 compressedBytes, std::string *data) {
    std::vector<u8> out(100);
    for (u32 seed = 1; seed < 30; ++seed) {
        for (u32 run = 0; run <= 80; ++run) {
            std::string candidate = Noise(100, seed);
            // The run starts at byte 10 and is at most 80 long, so it ends by byte 90 of the 100.
            // With 29 seeds and 81 run lengths, up to 2349 candidates are tried for an exact hit.
            memset(candidate.data() + 10, 'r', run);
            u32 size = 0;
            CmpCompress(out.data(), &size, candidate.data(), 100, nullptr, 0, 0);
            if (size == compressedBytes) {
                *data = candidate;
                return true;
            }
        }
    }
    return false;
}

TEST(ArchiveFile, CompressedOnlyWhenTheTrailerPaysForItself) {
    // The compressor's output comes in whole 32-bit words: the largest saving below 8 bytes is 4.
    std::string saves4, saves8;
    // The trailer takes 8 bytes. 96 + 8 = 104 is more than the 100 plain bytes, so the first is
    // stored plain; 92 + 8 = 100 just breaks even and is stored compressed.
    ASSERT_TRUE(FindCompressibleTo(96, &saves4));
    ASSERT_TRUE(FindCompressibleTo(92, &saves8));
    TestTempDir dir;
    HArchive archive = OpenArchive(Wide(dir.File("a.arc")));
    ASSERT_NE(archive, nullptr);
    Put(archive, 1, saves4);
    Put(archive, 2, saves8);
    std::string noise = Noise(300, 7);
    Put(archive, 3, noise);
    u32 stored = 0, extra = 0;
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(archive), 1, 0, &stored, &extra));
    EXPECT_EQ(stored, 100u);
    EXPECT_EQ(extra, 0u);
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(archive), 2, 0, &stored, &extra));
    EXPECT_EQ(stored, 100u);
    // Both streams occupy 100 bytes, so only the trailer size tells the compressed one from the
    // plain one.
    EXPECT_EQ(extra, 8u);
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(archive), 3, 0, &stored, &extra));
    EXPECT_EQ(stored, 300u);
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(Get(archive, 1), saves4);
    EXPECT_EQ(Get(archive, 2), saves8);
    EXPECT_EQ(Get(archive, 3), noise);
    HandleClose(archive);
    ExeFileWaitAllClosed();

    // Read back from disk: decoded on the first lock.
    archive = OpenArchive(Wide(dir.File("a.arc")), FILE_OPEN_READ);
    EXPECT_EQ(Get(archive, 1), saves4);
    EXPECT_EQ(Get(archive, 2), saves8);
    EXPECT_EQ(Get(archive, 3), noise);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

// Goes through the life of a damaged stream: a read-only open reports it, a writable open also
// sets the flag in the header, and the open after that removes the file and clears the flag.
TEST(ArchiveFile, StreamWithWrongCrcReadsEmptyAndRequestsRepair) {
    TestTempDir dir;
    std::string path = dir.File("a.arc");
    HArchive archive = OpenArchive(Wide(path));
    ASSERT_NE(archive, nullptr);
    // Noise does not compress, so it is stored as it is and byte 100 on disk is noise[100]. The
    // patch below relies on that.
    std::string noise = Noise(3000, 3);
    Put(archive, 5, noise);
    Put(archive, 6, "kept");
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(archive), &records);
    u64 offset = 0;
    for (u32 i = 0; i < records.Count(); ++i) {
        if (records[i].lowestFileId == 5) offset = records[i].offset;
    }
    // 0 means that the listing had no file 5; the archive's header occupies the start of the file.
    ASSERT_NE(offset, 0u);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((std::streamoff)offset + 100);
        // XOR with a value other than zero is sure to change the byte, whatever the noise holds
        // there. The stored CRC is left alone and no longer matches.
        file.put((char)(noise[100] ^ 0x55));
    }
    // Clear before anything reads the damage, so a flag found later comes from the opens below.
    EXPECT_EQ(HeaderFlags(path) & 3, 0u);

    // Created before the opens whose messages it has to catch.
    LogQueue *log = LogQueueCreate(0);
    // Read only: empty, logged, no repair asked for.
    archive = OpenArchive(Wide(path), FILE_OPEN_SHARED_READ);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(Get(archive, 5), "");
    EXPECT_TRUE(LogHas(log, u"File 0x5 stream 0x0 is corrupt"));
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(HeaderFlags(path) & 2, 0u);

    // Writable: the repair flag lands in the header at once.
    archive = OpenArchive(Wide(path));
    EXPECT_EQ(Get(archive, 5), "");
    EXPECT_EQ(Get(archive, 6), "kept");
    EXPECT_TRUE(LogHas(log, u"File 0x5 stream 0x0 is corrupt"));
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(HeaderFlags(path) & 2, 2u);

    // The next open repairs: the damaged file is gone, the rest stays, and the flag is cleared.
    archive = OpenArchive(Wide(path));
    EXPECT_TRUE(LogHas(log, u"Repairing corrupt archive"));
    u32 error = 0;
    // The repair deletes the file and does not leave it empty, so the open itself now fails.
    EXPECT_EQ(FileOpenInArchive(archive, 5, 0, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_NO_STREAM);
    EXPECT_EQ(Get(archive, 6), "kept");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(HeaderFlags(path) & 3, 0u);
    LogQueueDestroy(log);
}

// Matches the lowest id and stream 0 only: a linked higher id is not found under its own number.
// Returns 0 when nothing matches.
u64 StoredOffset(HArchive archive, u32 fileId) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(archive), &records);
    for (u32 i = 0; i < records.Count(); ++i) {
        if (records[i].lowestFileId == fileId && !records[i].stream) return records[i].offset;
    }
    return 0;
}

// Sets one byte of the stored bytes at offset in the archive file and gives their entry, and the table,
// the CRCs that match again: damage that only the decoding can find.
void PatchStoredByte(const std::string &path, u64 offset, u32 at, u8 value) {
    std::string bytes = TestReadFile(path);
    ArcHeader header;
    ArcHeaderUnpack((const u8 *)bytes.data(), &header);
    u32 count = header.m_mftSize / ARC_ENTRY_BYTES;
    std::vector<ArcEntry> entries(count);
    for (u32 i = 0; i < count; ++i)
        ArcEntryUnpack((const u8 *)bytes.data() + header.m_mftOffset + i * ARC_ENTRY_BYTES, &entries[i]);
    // Starts past the entries the archive keeps for itself. The stream is recognised by its
    // offset; entries without bytes are skipped, as they have nothing to patch.
    for (u32 i = INDEX_FIRST_FILE; i < count; ++i) {
        if (entries[i].offset != offset || !entries[i].size) continue;
        bytes[offset + at] = (char)value;
        entries[i].crc = CrcCompute(0, bytes.data() + offset, entries[i].size);
    }
    // The table's CRC covers the entries, so it is computed after the entry's CRC has changed and
    // before the table is packed. In another order the open would reject the table and never reach
    // the stream.
    entries[INDEX_MFT].crc = ArcMftCrc(entries.data(), count);
    ArcMftPack(entries.data(), count, (u8 *)bytes.data() + header.m_mftOffset);
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before the caller opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ArchiveFile, StreamThatDoesNotDecompressReadsEmptyAndRequestsRepair) {
    TestTempDir dir;
    std::string path = dir.File("a.arc");
    HArchive archive = OpenArchive(Wide(path));
    ASSERT_NE(archive, nullptr);
    std::string text(3000, 0);
    // Runs of 50 equal letters compress well. The check for an 8-byte trailer below makes sure of
    // it, since a plain stream would never reach the decoder.
    for (size_t i = 0; i < text.size(); ++i) text[i] = (char)('a' + (i / 50) % 26);
    Put(archive, 5, text);
    u32 stored = 0, extra = 0;
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(archive), 5, 0, &stored, &extra));
    ASSERT_EQ(extra, 8u);
    u64 offset = StoredOffset(archive, 5);
    ASSERT_NE(offset, 0u);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    PatchStoredByte(path, offset, 0, 0xFF); // a coding method that does not exist

    LogQueue *log = LogQueueCreate(0);
    archive = OpenArchive(Wide(path));
    ASSERT_NE(archive, nullptr);
    // Two handles on one record: after the failed decode both see empty content.
    HFile first = FileOpenInArchive(archive, 5, 0, FILE_OPEN_READ, nullptr);
    HFile second = FileOpenInArchive(archive, 5, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(first && second);
    // Both handles were opened before either locks. The first is closed before the second locks,
    // so the second depends on what the failed decode left in the shared record.
    for (HFile file : {first, second}) {
        u32 bytes = 99;
        const void *data = FileLockData(file, &bytes);
        EXPECT_EQ(bytes, 0u);
        // Even with a length of 0 the pointer can be read and gives a zero byte.
        EXPECT_EQ(((const u8 *)data)[0], 0);
        FileUnlockData(file, data);
        HandleClose(file);
    }
    EXPECT_TRUE(LogHas(log, u"File 0x5 stream 0x0 is corrupt"));
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(HeaderFlags(path) & 2, 2u);
    LogQueueDestroy(log);
}

// Two signals between the test and the decoding thread: decoding says that the decode has been
// reached, resume lets it go on.
struct DecodeGate {
    CExeEvent decoding{true};
    CExeEvent resume{true};
};
// Points at a local of the test, so it is set before the proc is installed, and the proc is
// removed before that local goes away.
DecodeGate *s_gate;

void HoldDecodeOfFile1(u32 fileId, u8) {
    // Other files return at once; otherwise the read of file 2 could be held by the same gate.
    if (fileId != 1) return;
    s_gate->decoding.Set();
    s_gate->resume.Wait(EXE_WAIT_INFINITE);
}

// A stream is decompressed outside the file layer's lock: while a large one decodes, completions and
// the reads of other streams go ahead.
TEST(ArchiveFile, CompletionsDoNotWaitBehindADecompression) {
    TestTempDir dir;
    std::u16string path = Wide(dir.File("a.arc"));
    HArchive archive = OpenArchive(path);
    ASSERT_NE(archive, nullptr);
    std::string large(1 << 20, 0);
    for (size_t i = 0; i < large.size(); ++i) large[i] = (char)('a' + (i / 7 + i / 300) % 26);
    Put(archive, 1, large);
    Put(archive, 2, "small");
    HandleClose(archive);
    ExeFileWaitAllClosed();

    // Opened again so that the content has to come from the disk and be decoded; the check of
    // extra below confirms that it is stored compressed.
    archive = OpenArchive(path, FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    u32 stored = 0, extra = 0;
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(archive), 1, 0, &stored, &extra));
    EXPECT_EQ(extra, 8u);
    DecodeGate gate;
    s_gate = &gate;
    FileSetDecodeProc(HoldDecodeOfFile1);
    std::string decoded;
    // Needs a thread of its own, because Get blocks in the proc until resume is set.
    std::thread reader([&] { decoded = Get(archive, 1); });
    gate.decoding.Wait(EXE_WAIT_INFINITE);
    // The reader is held at the start of the decode; nothing may return early until it is let go.
    bool lockFree = FileLayerLock().try_lock();
    // EXPECT and not ASSERT: leaving here would destroy a std::thread that can still be joined,
    // which terminates the process.
    EXPECT_TRUE(lockFree) << "the decompression holds the file layer's lock";
    // If the lock is held, Get would wait for the decode while the decode waits for this thread,
    // and neither would ever go on.
    if (lockFree) {
        // try_lock took the lock for this thread, so it is given back before Get and the
        // completion need it.
        FileLayerLock().unlock();
        // Issued, completed on a worker and taken while the decode waits.
        EXPECT_EQ(Get(archive, 2), "small");
    }
    gate.resume.Set();
    // The join comes before the proc is removed and before decoded is read, so neither is touched
    // while the reader still uses it.
    reader.join();
    FileSetDecodeProc(nullptr);
    EXPECT_EQ(decoded, large);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

struct CopyProgress {
    u64 m_done = 0, m_total = 0;
    u32 m_calls = 0;
    u32 m_cancelAfter = 0xFFFFFFFF;
    static bool Proc(void *user, u64 done, u64 total) {
        auto *p = (CopyProgress *)user;
        p->m_done = done;
        p->m_total = total;
        // Returns false at call number m_cancelAfter. With 3, calls 1 and 2 return true and the
        // third cancels.
        return ++p->m_calls < p->m_cancelAfter;
    }
};

bool HasTemporaryIds(ExeArchive *archive) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(archive, &records);
    for (u32 i = 0; i < records.Count(); ++i) {
        // The OR of both ends lets one test catch the bit in either id of the range.
        if ((records[i].lowestFileId | records[i].highestFileId) & FILE_ID_TEMP_BIT) return true;
    }
    return false;
}

// A file counts as missing when the destination lacks any of its streams. The source covers a file
// with two streams, a link, an empty stream and an id that both archives have.
TEST(ArchiveFile, CopyBetweenArchivesTakesOverMissingFiles) {
    TestTempDir dir;
    HArchive source = OpenArchive(Wide(dir.File("source.arc")));
    HArchive destination = OpenArchive(Wide(dir.File("destination.arc")));
    ASSERT_TRUE(source && destination);
    std::string big = Noise(200000, 11);
    Put(source, 10, std::string(4000, 'a'));
    Put(source, 10, big, 2);
    Put(source, 20, "twenty");
    // Makes 20 and 21 one file with the id range 20 to 21. The range is checked in the destination
    // to show that the link came over as a link and not as a second copy.
    ASSERT_TRUE(ExeArchiveLinkFile(ObjectOf(source), 21, 20));
    Put(source, 30, "");
    Put(source, 40, "source forty");
    // The destination has its own 40, and only one of the two streams of 10.
    Put(destination, 40, "destination forty");
    Put(destination, 10, "old ten");
    Put(destination, 50, "fifty");

    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(source), &records);
    CopyProgress progress;
    // Starts as the opposite of the expected result, so the check proves that the copy wrote it.
    bool canceled = true;
    ExeArchiveCopyFiles(ObjectOf(source), ObjectOf(destination), records, CopyProgress::Proc, &progress,
                        &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_GT(progress.m_calls, 0u);
    EXPECT_EQ(progress.m_done, progress.m_total);

    // The destination had stream 0 of file 10 but not stream 2, so the whole file is taken over
    // and "old ten" is replaced.
    EXPECT_EQ(Get(destination, 10), std::string(4000, 'a'));
    EXPECT_EQ(Get(destination, 10, 2), big);
    EXPECT_EQ(Get(destination, 20), "twenty");
    EXPECT_EQ(Get(destination, 21), "twenty");
    u32 lowest = 0, highest = 0;
    EXPECT_TRUE(ArchiveGetFileIdRange(destination, 21, &lowest, &highest));
    EXPECT_EQ(lowest, 20u);
    EXPECT_EQ(highest, 21u);
    EXPECT_TRUE(ArchiveHasStream(destination, 30, 0));
    EXPECT_EQ(Get(destination, 30), "");
    // The destination already has the only stream of 40 the source could give, so its own content
    // stays.
    EXPECT_EQ(Get(destination, 40), "destination forty");
    EXPECT_EQ(Get(destination, 50), "fifty");
    // A temporary id still listed here would mean that the takeover stopped half way.
    EXPECT_FALSE(HasTemporaryIds(ObjectOf(destination)));
    // Stored bytes were copied as they were: the compressed stream is compressed in both.
    u32 stored = 0, extra = 0;
    ASSERT_TRUE(ExeArchiveGetStoredSize(ObjectOf(destination), 10, 0, &stored, &extra));
    EXPECT_EQ(extra, 8u);
    EXPECT_LT(stored, 4000u);

    HandleClose(source);
    HandleClose(destination);
    ExeFileWaitAllClosed();
    // Committed: a new open sees the copy.
    destination = OpenArchive(Wide(dir.File("destination.arc")), FILE_OPEN_READ);
    EXPECT_EQ(Get(destination, 10, 2), big);
    EXPECT_EQ(Get(destination, 21), "twenty");
    HandleClose(destination);
    ExeFileWaitAllClosed();
}

TEST(ArchiveFile, CanceledCopyLeavesNoTemporaryIds) {
    TestTempDir dir;
    HArchive source = OpenArchive(Wide(dir.File("source.arc")));
    HArchive destination = OpenArchive(Wide(dir.File("destination.arc")));
    ASSERT_TRUE(source && destination);
    for (u32 id = 1; id <= 4; ++id) {
        Put(source, id, Noise(1000, id));
        // Stream 1 uses the seed id + 10, so no two of the eight streams share a seed. File 3 has
        // seeds 3 and 13, and a mixed-up stream would show.
        Put(source, id, Noise(500, id + 10), 1);
    }
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(source), &records);
    CopyProgress progress;
    progress.m_cancelAfter = 3;
    bool canceled = false;
    ExeArchiveCopyFiles(ObjectOf(source), ObjectOf(destination), records, CopyProgress::Proc, &progress,
                        &canceled);
    EXPECT_TRUE(canceled);
    // The third call returns false, and the copy makes no further call after it.
    EXPECT_EQ(progress.m_calls, 3u);
    EXPECT_FALSE(HasTemporaryIds(ObjectOf(destination)));
    // Whatever was taken over is whole.
    for (u32 id = 1; id <= 4; ++id) {
        if (!ArchiveHasStream(destination, id, 0)) continue;
        EXPECT_EQ(Get(destination, id), Noise(1000, id));
        EXPECT_EQ(Get(destination, id, 1), Noise(500, id + 10));
    }
    HandleClose(source);
    HandleClose(destination);
    ExeFileWaitAllClosed();
}

TEST(ArchiveFile, ClosingAModifiedArchiveCutsTheFileToItsEnd) {
    TestTempDir dir;
    std::string path = dir.File("a.arc");
    HArchive archive = OpenArchive(Wide(path));
    Put(archive, 1, "one");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    std::string clean = TestReadFile(path);
    // The file ends on a 512-byte block boundary, so the junk appended below starts a new block.
    ASSERT_EQ(clean.size() % 512, 0u);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(5000, 'j');
    }
    // Not modified: the length stays.
    archive = OpenArchive(Wide(path));
    EXPECT_EQ(Get(archive, 1), "one");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(TestReadFile(path).size(), clean.size() + 5000);
    // Modified: cut to the end of the last allocated block.
    archive = OpenArchive(Wide(path));
    Put(archive, 2, "two");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    std::string after = TestReadFile(path);
    EXPECT_EQ(after.size() % 512, 0u);
    // Two steps show the cut: the file is shorter than with the junk, and no run of 512 'j' is
    // left. The 5000 bytes covered nine whole blocks, each of which would be such a run.
    EXPECT_LT(after.size(), clean.size() + 5000);
    EXPECT_EQ(after.find(std::string(512, 'j')), std::string::npos);
}

// A writable open never turns a file that holds no archive into one, unless asked to.
TEST(ArchiveFile, WritableOpenOfAFileThatIsNoArchiveChangesNothing) {
    TestTempDir dir;
    std::string path = dir.File("notes.txt");
    std::string notes = "Notes, not an archive.\n";
    std::ofstream(path, std::ios::binary) << notes;
    // Writable and read-only opens must refuse the file with the same error and leave its bytes
    // alone.
    for (u32 flags : {FILE_OPEN_READ | FILE_OPEN_WRITE, FILE_OPEN_READ | FILE_OPEN_SHARED_READ}) {
        u32 error = 0;
        EXPECT_EQ(ArchiveOpen(Wide(path).c_str(), flags, &error, nullptr), nullptr);
        EXPECT_EQ(error, FILE_ERROR_ARCHIVE_OPEN);
        ExeFileWaitAllClosed();
        EXPECT_EQ(TestReadFile(path), notes);
    }
    // The same file and access as in the first round above; only the added flag permits the
    // replacement.
    HArchive archive = OpenArchive(Wide(path), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE_INVALID);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ArchiveGetOpenReport(archive), ARCHIVE_REPORT_CREATED);
    Put(archive, 1, "one");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    archive = OpenArchive(Wide(path), FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    ASSERT_NE(archive, nullptr);
    // The archive made from the text file opens again with nothing to report, so its creation was
    // committed in full.
    EXPECT_EQ(ArchiveGetOpenReport(archive), 0u);
    EXPECT_EQ(Get(archive, 1), "one");
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

// The table of the last commit damaged: the open takes the one before and tells the caller and the log.
TEST(ArchiveFile, OpenReportsARollBack) {
    TestTempDir dir;
    std::string path = dir.File("a.arc");
    // One open and close for each file makes two commits. The older table, which lists file 1
    // only, is what the open falls back to.
    for (u32 id : {1u, 2u}) {
        HArchive archive = OpenArchive(Wide(path));
        Put(archive, id, id == 1 ? "one" : "two");
        HandleClose(archive);
        ExeFileWaitAllClosed();
    }
    std::string bytes = TestReadFile(path);
    ArcHeader header;
    ArcHeaderUnpack((const u8 *)bytes.data(), &header);
    // Flips one bit inside the newest table and leaves its CRC as it was, so that table no longer
    // passes its check.
    bytes[header.m_mftOffset + 30] ^= 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    LogQueue *log = LogQueueCreate(0);
    HArchive archive = OpenArchive(Wide(path), FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ArchiveGetOpenReport(archive), ARCHIVE_REPORT_REPAIRED | ARCHIVE_REPORT_ROLLED_BACK);
    u32 severity;
    bool told = false;
    // Looks for a part of the message, where LogHas would need the whole text.
    while (const wchar *message = LogQueueRead(log, &severity))
        told = told ||
               std::u16string(message).find(u"changes committed after it are lost") != std::u16string::npos;
    EXPECT_TRUE(told);
    LogQueueDestroy(log);
    EXPECT_EQ(Get(archive, 1), "one");
    EXPECT_EQ(Get(archive, 2), "<none>");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    EXPECT_EQ(TestReadFile(path), bytes); // read only: repaired in memory
}

// A stored size from the file that no block can hold reads as a corrupt stream, whatever the table says.
TEST(ArchiveFile, StreamTooLargeForABlockReadsAsCorrupt) {
    TestTempDir dir;
    std::string path = dir.File("a.arc");
    std::vector<u8> image;
    ArcImage table;
    table.AddFile(1, "one");
    u32 huge = table.AddFile(2, "");
    table.Commit(&image);
    ArcHeader header;
    std::vector<ArcEntry> entries;
    ASSERT_TRUE(ArcImageReadTable(image, &header, &entries));
    // The next block boundary after the image, so the range of the huge stream overlaps nothing
    // already there.
    u64 hugeAt = ArcAlignUp(image.size(), 512);
    // A size of 0x80000000 is 2 GiB. The entry is otherwise an ordinary used first stream, so the
    // open has no reason to reject it.
    entries[huge] = {hugeAt, 0x80000000u, 0, FLAG_ENTRY_USED | FLAG_FIRST_STREAM, 0, 0, 0x1234};
    entries[INDEX_MFT].crc = ArcMftCrc(entries.data(), (u32)entries.size());
    ArcMftPack(entries.data(), (u32)entries.size(), image.data() + header.m_mftOffset);
    {
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)image.data(), (std::streamsize)image.size());
    }
    // Extends the file until it holds the whole claimed range; the open then finds the entry
    // inside the file, while the hole takes next to no disk space.
    ASSERT_EQ(truncate(path.c_str(), (off_t)(hugeAt + 0x80000000u)), 0); // sparse

    LogQueue *log = LogQueueCreate(0);
    HArchive archive = OpenArchive(Wide(path), FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    ASSERT_NE(archive, nullptr);
    // The open finds nothing wrong with the table; the damage shows only when stream 2 is read.
    EXPECT_EQ(ArchiveGetOpenReport(archive), 0u);
    EXPECT_EQ(Get(archive, 1), "one");
    EXPECT_EQ(Get(archive, 2), "");
    EXPECT_TRUE(LogHas(log, u"File 0x2 stream 0x0 is corrupt"));
    LogQueueDestroy(log);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

// ---- disk files -------------------------------------------------------------------------------------------

struct IoRecord {
    u32 m_type;
    // For a write, the position. For a flush, the length to cut the file to, or
    // IO_FILE_DONT_TRUNCATE.
    u64 m_offset;
    u32 m_bytes;
    bool operator==(const IoRecord &o) const {
        return m_type == o.m_type && m_offset == o.m_offset && m_bytes == o.m_bytes;
    }
};
// Guards s_io, because the proc may be called on a worker while the test thread waits.
std::mutex s_ioLock;
std::vector<IoRecord> s_io;
int RecordIo(u32 type, W9xFile *, u64 offset, u32 bytes) {
    std::lock_guard<std::mutex> guard(s_ioLock);
    s_io.push_back({type, offset, bytes});
    // Zero means no fault, so the operation goes ahead and the file really changes.
    return 0;
}

// A safe rewrite that grows the file writes the new tail first, flushes, and then overwrites the
// old head. "12345" to "123456789abc" gives 7 bytes at 5, a flush, then 5 bytes at 0. A shrinking
// one writes first and then flushes with a cut to 3. Without the safe flag there is no flush on
// record, yet the content must still come out right.
TEST(DiskFile, SafeRewriteOrder) {
    TestTempDir dir;
    std::string path = dir.File("f.dat");
    std::u16string wide = Wide(path);
    constexpr u32 W = NOTIFY_FILE_WRITE, F = NOTIFY_FILE_FLUSH;
    constexpr u64 NONE = IO_FILE_DONT_TRUNCATE;
    struct Case {
        const char *name;
        std::string before, after;
        bool safe;
        std::vector<IoRecord> io;
    } cases[] = {
        {"grows", "12345", "123456789abc", true, {{W, 5, 7}, {F, NONE, 0}, {W, 0, 5}}},
        {"shrinks", "123456789abc", "xyz", true, {{W, 0, 3}, {F, 3, 0}}},
        {"same length", "abc", "xyz", true, {{W, 0, 3}}},
        {"from empty", "", "new", true, {{W, 0, 3}}},
        {"plain shorter", "123456789abc", "xyz", false, {{W, 0, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.before;
        }
        HFile file = FileOpen(wide.c_str(), FILE_OPEN_WRITE | (c.safe ? FILE_OPEN_SAFE_REWRITE : 0), nullptr);
        ASSERT_NE(file, nullptr);
        s_io.clear();
        // Installed after the open, so only the operations of the rewrite are recorded.
        W9xFileSetFaultProc(RecordIo);
        FileWrite(file, c.after.data(), (u32)c.after.size());
        HandleClose(file);
        // The writes may still be running when HandleClose returns; the proc has to stay until
        // they are done, or the record would be incomplete.
        ExeFileWaitAllClosed();
        W9xFileSetFaultProc(nullptr);
        EXPECT_EQ(TestReadFile(path), c.after);
        std::lock_guard<std::mutex> guard(s_ioLock);
        EXPECT_EQ(s_io, c.io);
    }
}

// Fails writes only; other operations get 0 and go on.
int FailWrites(u32 type, W9xFile *, u64, u32) {
    return type == NOTIFY_FILE_WRITE ? EIO : 0;
}

TEST(DiskFile, FailedTailWriteKeepsTheOldHead) {
    TestTempDir dir;
    std::string path = dir.File("f.dat");
    {
        std::ofstream out(path, std::ios::binary);
        out << "old content";
    }
    std::u16string wide = Wide(path);
    HFile file = FileOpen(wide.c_str(), FILE_OPEN_WRITE | FILE_OPEN_SAFE_REWRITE, nullptr);
    ASSERT_NE(file, nullptr);
    W9xFileSetFaultProc(FailWrites);
    // 22 bytes over 11 old ones: the tail, 11 bytes at offset 11, is written first and fails. The
    // head must then not be written, so the first 11 bytes are compared with the old content.
    std::string longer = "new and longer content";
    FileWrite(file, longer.data(), (u32)longer.size());
    HandleClose(file);
    ExeFileWaitAllClosed();
    W9xFileSetFaultProc(nullptr);
    EXPECT_EQ(TestReadFile(path).substr(0, 11), "old content");
}

// ---- programming errors
// ------------------------------------------------------------------------------------

class ArchiveFileDeath : public testing::Test {
protected:
    // The child must see this folder: it forks without re-running the test.
    void SetUp() override {
        // The style is a global flag of the test framework, kept here so that TearDown can give it
        // back to the tests that follow.
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
        unsetenv("DISPLAY");
        unsetenv("TN_CRASH_SEND");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(ArchiveFileDeath, ClosingWithOpenRecordsListsThemInTheReport) {
    TestTempDir dir;
    std::u16string path = Wide(dir.File("a.arc"));
    HArchive archive = OpenArchive(path);
    // Written and closed in the parent, so that the child finds a finished archive and only has to
    // read it.
    Put(archive, 0x5A, "");
    HandleClose(archive);
    ExeFileWaitAllClosed();
    // Only synchronous work in the child: a read-only open and an empty stream need no worker.
    std::string report = TestExpectAssertion(
        [&] {
            u32 error;
            ExeArchive *a = ExeArchiveOpen(path.c_str(), FILE_OPEN_SHARED_READ, &error, nullptr);
            // The stream is opened and not closed, so its record is still in the table when the
            // surplus closes hit the assertion.
            ArchiveOpenFile *open = nullptr;
            ExeArchiveOpenStream(a, 0x5A, 0, FILE_OPEN_READ, &open);
            // Closed more often than opened while the stream's record is still there.
            for (int i = 0; i < 3; ++i) ExeArchiveClose(a);
        },
        "!m_hashTable.Head()");
    // The report gives id and stream in lower-case hex, with CR LF line ends: 0x5A appears as
    // 0x5a:0x0.
    EXPECT_NE(report.find("*--> Open files <--*\r\nFile 0x5a:0x0\r\n"), std::string::npos) << report;
}

} // namespace

} // namespace arcfile_test

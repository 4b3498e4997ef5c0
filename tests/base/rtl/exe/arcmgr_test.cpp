#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/arcformat.h"
#include "base/rtl/exe/arcmgr.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

// A disk in memory behind the manager's I/O procedures. Asynchronous requests wait in a queue until the
// test pumps them, in order; a performed write lands at once. writesLeft cuts the write sequence: once
// it reaches 0 every later write is lost, as if the process had died there.
struct MemDisk {
    struct Request {
        u32 code;
        u64 offset;
        const u8 *data;
        u32 bytes;
    };
    std::vector<u8> bytes;
    std::deque<Request> queue;
    int writesLeft = -1;
    u32 failWriteResult = 0; // non-zero: writes fail with it instead of landing
    ArchiveMgr *mgr = nullptr;

    void Apply(u64 offset, const u8 *data, u32 count) {
        if (writesLeft == 0) return;
        if (writesLeft > 0) --writesLeft;
        if (bytes.size() < offset + count) bytes.resize(offset + count);
        memcpy(bytes.data() + offset, data, count);
    }
    void Pump() {
        while (!queue.empty()) {
            Request r = queue.front();
            queue.pop_front();
            u32 result = 0;
            if (r.code == ARCHIVE_IO_WRITE) {
                if (failWriteResult)
                    result = failWriteResult;
                else
                    Apply(r.offset, r.data, r.bytes);
            }
            ArchiveMgrOnIoComplete(mgr, r.code, result);
        }
    }
};

void Flush(void *user) {
    ((MemDisk *)user)->queue.push_back({ARCHIVE_IO_FLUSH, 0, nullptr, 0});
}
void ReadIntoBuffer(void *, u64, u32) {}
bool ReadSync(void *user, u64 offset, void *buffer, u32 bytes) {
    auto *disk = (MemDisk *)user;
    memset(buffer, 0, bytes);
    if (offset >= disk->bytes.size()) return false;
    u64 count = std::min<u64>(bytes, disk->bytes.size() - offset);
    memcpy(buffer, disk->bytes.data() + offset, count);
    return count == bytes;
}
void Marker(void *user) {
    ((MemDisk *)user)->queue.push_back({ARCHIVE_IO_MARKER, 0, nullptr, 0});
}
void Write(void *user, u64 offset, const void *data, u32 bytes) {
    ((MemDisk *)user)->queue.push_back({ARCHIVE_IO_WRITE, offset, (const u8 *)data, bytes});
}
bool WriteSync(void *user, u64 offset, const void *data, u32 bytes) {
    ((MemDisk *)user)->Apply(offset, (const u8 *)data, bytes);
    return true;
}
const ArchiveIoProcs s_procs = {Flush, ReadIntoBuffer, ReadSync, Marker, Write, WriteSync};

// What a reader sees: file id -> content of stream 0 (stored bytes), read straight from the disk bytes.
using Contents = std::map<u32, std::string>;

struct Archive {
    MemDisk disk;
    std::deque<std::string> keep; // data of writes in flight (a deque never moves its elements)

    bool Open(bool writable = true) {
        u32 ok = ArchiveMgrOpen(disk.bytes.size(), writable, s_procs, nullptr, &disk, &disk.mgr);
        if (ok) disk.Pump();
        return ok;
    }
    void Close() {
        u64 end;
        disk.Pump();
        ArchiveMgrClose(disk.mgr, &end);
        disk.mgr = nullptr;
        if (end && disk.writesLeft) disk.bytes.resize(end);
    }
    void Put(u32 fileId, const std::string &text, u8 stream = 0) {
        keep.push_back(text);
        u32 entry;
        ArchiveMgrWriteStream(disk.mgr, fileId, stream, &entry, keep.back().data(), (u32)text.size(), 0);
    }
    std::string Get(u32 fileId, u8 stream = 0) {
        u32 entry, size, extra;
        if (!ArchiveMgrGetStreamInfo(disk.mgr, fileId, stream, &entry, &size, &extra)) return "<none>";
        // The entry's offset is not public: find the bytes through the MFT on disk.
        ArcHeader header;
        ArcHeaderUnpack(disk.bytes.data(), &header);
        ArcEntry e;
        ArcEntryUnpack(disk.bytes.data() + header.mftOffset + entry * ARC_ENTRY_BYTES, &e);
        if (!e.size) return "";
        std::string text((const char *)disk.bytes.data() + e.offset, e.size);
        EXPECT_EQ(e.crc, CrcCompute(0, text.data(), e.size));
        return text;
    }
    Contents Snapshot(const std::vector<u32> &ids) {
        Contents c;
        for (u32 id : ids) {
            std::string text = Get(id);
            if (text != "<none>") c[id] = text;
        }
        return c;
    }
};

TEST(ArchiveMgr, NewArchiveLayout) {
    Archive a;
    EXPECT_FALSE(a.Open(false)); // an empty file is no archive for a reader
    ASSERT_TRUE(a.Open(true));
    a.Close();
    ArcHeader header;
    ASSERT_TRUE(ArcHeaderAccept(a.disk.bytes.data(), a.disk.bytes.size(), &header));
    EXPECT_EQ(512u, header.mftOffset);
    EXPECT_EQ(384u, header.mftSize);
    EXPECT_EQ(0u, header.flags);
    TArray<ArcEntry> entries;
    ASSERT_TRUE(ArcMftAccept(a.disk.bytes.data() + 512, 512, 384, a.disk.bytes.size(), 512, &entries));
    EXPECT_EQ(1u, ArcDescriptorGet(entries[0]).generation);
    ArcEntry dir = entries[INDEX_DIRECTORY];
    EXPECT_EQ(0u, dir.offset | dir.size | dir.crc | dir.extraBytes | dir.stream | dir.nextStream);
    EXPECT_EQ(3, dir.flags);
    EXPECT_TRUE(a.Open(false));
    a.Close();
}

TEST(ArchiveMgr, WriteLinkDeleteSurviveReopen) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(100, "first file");
    a.Put(100, "second stream", 3);
    a.Put(200, "other");
    a.disk.Pump();
    EXPECT_TRUE(ArchiveMgrLinkFile(a.disk.mgr, 150, 100));
    EXPECT_TRUE(ArchiveMgrLinkFile(a.disk.mgr, 100, 100));
    EXPECT_FALSE(ArchiveMgrLinkFile(a.disk.mgr, 1, 999));
    a.Put(300, "gone soon");
    a.disk.Pump();
    EXPECT_TRUE(ArchiveMgrDeleteFile(a.disk.mgr, 300));
    EXPECT_FALSE(ArchiveMgrDeleteFile(a.disk.mgr, 300));
    a.Close();

    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("first file", a.Get(100));
    EXPECT_EQ("second stream", a.Get(100, 3));
    EXPECT_EQ("first file", a.Get(150));
    EXPECT_EQ("<none>", a.Get(100, 1));
    EXPECT_EQ("other", a.Get(200));
    EXPECT_EQ("<none>", a.Get(300));
    u32 low, high;
    EXPECT_TRUE(ArchiveMgrGetFileIdRange(a.disk.mgr, 150, &low, &high));
    EXPECT_EQ(100u, low);
    EXPECT_EQ(150u, high);
    TArray<ArchiveFileRecord> records;
    ArchiveMgrGetFiles(a.disk.mgr, &records);
    ASSERT_EQ(3u, records.Count());
    // File 100 (first stream, then the one linked behind it), then file 200.
    EXPECT_EQ(0, records[0].stream);
    EXPECT_EQ(3, records[1].stream);
    EXPECT_EQ(13u, records[1].bytes);
    EXPECT_EQ(100u, records[1].lowestFileId);
    EXPECT_EQ(150u, records[1].highestFileId);
    EXPECT_EQ(200u, records[2].lowestFileId);
    a.Close();

    // Linking away the last id of a stored file deletes it.
    ASSERT_TRUE(a.Open());
    EXPECT_TRUE(ArchiveMgrLinkFile(a.disk.mgr, 200, 100));
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("first file", a.Get(200));
    a.Close();
}

TEST(ArchiveMgr, RewrittenRangeIsReusedOnlyAfterTheCommit) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, std::string(1000, 'a'));
    a.disk.Pump();
    u32 entry, size, extra;
    ASSERT_TRUE(ArchiveMgrGetStreamInfo(a.disk.mgr, 1, 0, &entry, &size, &extra));
    ArchiveMgrSetAutoCommit(a.disk.mgr, false);
    a.disk.Pump();
    a.Put(1, std::string(1000, 'b'));
    a.Put(2, std::string(1000, 'c')); // must not land on the old range of file 1
    a.disk.Pump();
    ArchiveMgrSetAutoCommit(a.disk.mgr, true);
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(std::string(1000, 'b'), a.Get(1));
    EXPECT_EQ(std::string(1000, 'c'), a.Get(2));
    a.Close();
}

// Applies a batch of changes to an archive that holds files 1-4.
void ChangeBatch(Archive &a) {
    a.Put(1, "one, rewritten with a longer text than before");
    a.Put(5, "five");
    ArchiveMgrDeleteFile(a.disk.mgr, 2);
    ArchiveMgrLinkFile(a.disk.mgr, 6, 3);
    a.Put(4, std::string(3000, '4'));
}

TEST(ArchiveMgr, CommitCutAtEveryWriteLeavesOldOrNewState) {
    const std::vector<u32> ids = {1, 2, 3, 4, 5, 6};
    Archive base;
    ASSERT_TRUE(base.Open());
    base.Put(1, "one");
    base.Put(2, "two");
    base.Put(3, "three");
    base.Put(4, "four");
    base.Close();
    ASSERT_TRUE(base.Open(false));
    Contents before = base.Snapshot(ids);
    base.Close();
    ASSERT_EQ(4u, before.size());

    // Count the writes of the whole batch, and learn the new state.
    Archive full;
    full.disk.bytes = base.disk.bytes;
    full.disk.writesLeft = 1000000;
    ASSERT_TRUE(full.Open());
    ChangeBatch(full);
    full.Close();
    int total = 1000000 - full.disk.writesLeft;
    ASSERT_TRUE(full.Open(false));
    Contents after = full.Snapshot(ids);
    full.Close();
    ASSERT_NE(before, after);

    int sawOld = 0, sawNew = 0;
    for (int cut = 0; cut <= total; ++cut) {
        SCOPED_TRACE(cut);
        Archive a;
        a.disk.bytes = base.disk.bytes;
        a.disk.writesLeft = cut;
        ASSERT_TRUE(a.Open());
        ChangeBatch(a);
        a.Close();
        a.disk.writesLeft = -1;
        ASSERT_TRUE(a.Open(false));
        Contents seen = a.Snapshot(ids);
        a.Close();
        // Auto-commit makes several commits of the batch: every one is a whole state. The first and last
        // are the ones that can be named here; the others are whole by their CRCs.
        if (seen == before)
            ++sawOld;
        else if (seen == after)
            ++sawNew;
        for (auto &kv : seen) {
            bool known = kv.second == "one" || kv.second == "two" || kv.second == "three" ||
                         kv.second == "four" || kv.second == "five" || kv.second == std::string(3000, '4') ||
                         kv.second == "one, rewritten with a longer text than before";
            EXPECT_TRUE(known) << kv.first;
        }
        // Nothing committed before the batch is lost: file 3 is never touched by it.
        EXPECT_EQ("three", seen[3]);
    }
    EXPECT_GT(total, 10);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

TEST(ArchiveMgr, FailedWriteKeepsThePreviousState) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "kept");
    a.disk.Pump();
    a.disk.failWriteResult = 3;
    a.Put(1, "lost");
    a.disk.Pump();
    EXPECT_NE(0u, ArchiveMgrGetCommitError(a.disk.mgr));
    a.disk.failWriteResult = 0;
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("kept", a.Get(1));
    a.Close();
}

TEST(ArchiveMgr, RepairFindsNewestTableAndDropsCorruptFiles) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, std::string(700, 'x'));
    a.Put(2, std::string(700, 'y'));
    a.Close();
    // Point the header's table at nothing: the scan finds the newest table.
    std::vector<u8> damaged = a.disk.bytes;
    memset(damaged.data() + 16, 0x77, 8);
    Archive b;
    b.disk.bytes = damaged;
    ASSERT_TRUE(b.Open(true));
    b.Close();
    ASSERT_TRUE(b.Open(false));
    EXPECT_EQ(std::string(700, 'x'), b.Get(1));
    EXPECT_EQ(std::string(700, 'y'), b.Get(2));
    b.Close();

    // A bit flip in a stream, then a repair request: the file goes, the other stays.
    Archive c;
    c.disk.bytes = b.disk.bytes;
    ASSERT_TRUE(c.Open(false));
    u32 entry, size, extra;
    ASSERT_TRUE(ArchiveMgrGetStreamInfo(c.disk.mgr, 2, 0, &entry, &size, &extra));
    ArcHeader header;
    ArcHeaderUnpack(c.disk.bytes.data(), &header);
    ArcEntry e;
    ArcEntryUnpack(c.disk.bytes.data() + header.mftOffset + entry * ARC_ENTRY_BYTES, &e);
    c.Close();
    c.disk.bytes[e.offset + 5] ^= 4;
    ASSERT_TRUE(c.Open(true));
    ArchiveMgrRequestRepair(c.disk.mgr);
    c.Close();
    ASSERT_TRUE(c.Open(true)); // the flag makes this open run the file scan, which commits
    c.Close();
    ArcHeaderUnpack(c.disk.bytes.data(), &header);
    EXPECT_EQ(0u, header.flags & ARC_HEADER_FLAG_REPAIR);
    ASSERT_TRUE(c.Open(false));
    EXPECT_EQ(std::string(700, 'x'), c.Get(1));
    EXPECT_EQ("<none>", c.Get(2));
    c.Close();
}

// Reads the MFT the header names, lets the test change it, and writes it back at offset with its CRC.
template <typename Change> void RewriteMft(std::vector<u8> &disk, u64 offset, Change change) {
    ArcHeader header;
    ArcHeaderUnpack(disk.data(), &header);
    u32 count = header.mftSize / ARC_ENTRY_BYTES;
    std::vector<ArcEntry> entries(count);
    for (u32 i = 0; i < count; ++i)
        ArcEntryUnpack(disk.data() + header.mftOffset + i * ARC_ENTRY_BYTES, &entries[i]);
    change(entries);
    count = (u32)entries.size();
    ArcDescriptor d = ArcDescriptorGet(entries[0]);
    d.count = count;
    ArcDescriptorSet(&entries[0], d);
    entries[INDEX_MFT].offset = offset;
    entries[INDEX_MFT].size = count * ARC_ENTRY_BYTES;
    entries[INDEX_MFT].crc = ArcMftCrc(entries.data(), count);
    if (disk.size() < offset + count * ARC_ENTRY_BYTES) disk.resize(offset + count * ARC_ENTRY_BYTES);
    ArcMftPack(entries.data(), count, disk.data() + offset);
}

TEST(ArchiveMgr, ReconciliationDropsWhatOnlyOneSideKnows) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "one");
    a.Put(2, "two");
    a.Close();
    ArcHeader header;
    ArcHeaderUnpack(a.disk.bytes.data(), &header);
    RewriteMft(a.disk.bytes, header.mftOffset, [](std::vector<ArcEntry> &e) {
        e[16] = {};                         // file 1's entry: the directory still names it
        e.push_back({0, 0, 0, 3, 0, 0, 0}); // a stored file no id names
    });
    ArcHeaderUnpack(a.disk.bytes.data(), &header);
    header.mftSize += ARC_ENTRY_BYTES;
    u8 bytes[ARC_HEADER_BYTES];
    ArcHeaderPack(header, bytes);
    memcpy(a.disk.bytes.data(), bytes, ARC_HEADER_BYTES);
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("<none>", a.Get(1));
    EXPECT_EQ("two", a.Get(2));
    TArray<ArchiveFileRecord> records;
    ArchiveMgrGetFiles(a.disk.mgr, &records);
    ASSERT_EQ(1u, records.Count());
    EXPECT_EQ(2u, records[0].lowestFileId);
    a.Close();
}

TEST(ArchiveMgr, ScanPrefersTheNewerGenerationAcrossTheWrap) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "one");
    a.Close();
    ArcHeader header;
    ArcHeaderUnpack(a.disk.bytes.data(), &header);
    // Tables of earlier commits still lie in the file; only the two of this test may remain.
    for (u64 at = 512; at + 4 <= a.disk.bytes.size(); at += 512) {
        if (at != header.mftOffset && !memcmp(a.disk.bytes.data() + at, "Mft\x1A", 4)) a.disk.bytes[at] = 0;
    }
    u64 copyAt = ArcAlignUp(a.disk.bytes.size(), 512);
    // The same table twice: generation 0xFFFFFFFF where the header points, 1 behind the end of the file.
    RewriteMft(a.disk.bytes, copyAt, [](std::vector<ArcEntry> &e) {
        ArcDescriptor d = ArcDescriptorGet(e[0]);
        d.generation = 1;
        ArcDescriptorSet(&e[0], d);
    });
    RewriteMft(a.disk.bytes, header.mftOffset, [](std::vector<ArcEntry> &e) {
        ArcDescriptor d = ArcDescriptorGet(e[0]);
        d.generation = 0xFFFFFFFF;
        ArcDescriptorSet(&e[0], d);
    });
    memset(a.disk.bytes.data() + 16, 0xEE, 8); // a torn header tail
    ASSERT_TRUE(a.Open(true));
    u32 entry;
    EXPECT_TRUE(ArchiveMgrHasStream(a.disk.mgr, 1, 0, &entry));
    a.Close();
    ArcHeaderUnpack(a.disk.bytes.data(), &header);
    ArcEntry descriptor;
    ArcEntryUnpack(a.disk.bytes.data() + header.mftOffset, &descriptor);
    EXPECT_EQ(2u, ArcDescriptorGet(descriptor).generation); // the repair's commit followed generation 1
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("one", a.Get(1));
    a.Close();
}

// The manager bound to a real file through the executive's file operations, as the file layer binds it.
struct FileArchive {
    ExeFile *file = nullptr;
    ArchiveMgr *mgr = nullptr;
    std::mutex lock;
    CExeEvent changed{false};
    std::deque<std::string> keep;
    std::u16string path;
    std::vector<u32> queued; // sequences of the manager's queued requests, guarded by lock

    static void Notify(ExeFile *, u32 code, ExeFileIoInfo *info, void *user) {
        auto *a = (FileArchive *)user;
        {
            std::lock_guard<std::mutex> lock(a->lock);
            ArchiveMgrOnIoComplete(a->mgr, code, info->result);
        }
        a->changed.Set();
    }
    static void Flush(void *u) {
        auto *a = (FileArchive *)u;
        a->queued.push_back(ExeFileFlush(a->file, 1, IO_FILE_DONT_TRUNCATE, 0));
    }
    static bool ReadSync(void *u, u64 offset, void *buffer, u32 bytes) {
        ExeFileRead(((FileArchive *)u)->file, buffer, offset, bytes, FILE_IO_SYNC, 0);
        return ExeMapLastError() == FILE_SUCCESS;
    }
    static void ReadInto(void *, u64, u32) {}
    static void Marker(void *u) {
        auto *a = (FileArchive *)u;
        a->queued.push_back(ExeFileQueueMarker(a->file, 1, 0));
    }
    static void Write(void *u, u64 offset, const void *data, u32 bytes) {
        auto *a = (FileArchive *)u;
        a->queued.push_back(ExeFileWrite(a->file, data, offset, bytes, FILE_IO_NOTIFY, 0));
    }
    static bool WriteSync(void *u, u64 offset, const void *data, u32 bytes) {
        ExeFileWrite(((FileArchive *)u)->file, data, offset, bytes, FILE_IO_SYNC, 0);
        return ExeMapLastError() == FILE_SUCCESS;
    }

    bool Open(bool writable) {
        static const ArchiveIoProcs procs = {Flush, ReadInto, ReadSync, Marker, Write, WriteSync};
        u32 error;
        u64 size;
        file = ExeFileOpen(path.c_str(), Notify, &error,
                           writable ? EXE_FILE_OPEN_WRITE : EXE_FILE_OPEN_READ_ONLY, this, &size, nullptr);
        if (!file) return false;
        std::lock_guard<std::mutex> guard(lock);
        if (ArchiveMgrOpen(size, writable, procs, nullptr, this, &mgr)) return true;
        ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
        return false;
    }
    void Put(u32 id, const std::string &text) {
        keep.push_back(text);
        std::lock_guard<std::mutex> guard(lock);
        u32 entry;
        ArchiveMgrWriteStream(mgr, id, 0, &entry, keep.back().data(), (u32)text.size(), 0);
    }
    // Waits until the changes are durable or a commit failed; then closes (cutting the file to its end
    // only after success).
    void Close() {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!ArchiveMgrIsBusy(mgr) || ArchiveMgrGetCommitError(mgr)) break;
            }
            changed.Wait(EXE_WAIT_INFINITE);
        }
        // A finished request has notified and dropped its reference to the file; notifications may queue
        // more.
        for (;;) {
            std::vector<u32> waiting;
            {
                std::lock_guard<std::mutex> guard(lock);
                waiting.swap(queued);
            }
            if (waiting.empty()) break;
            for (u32 sequence : waiting) ExeWaitRequests(file, sequence, EXE_WAIT_INFINITE);
        }
        u64 end;
        std::lock_guard<std::mutex> guard(lock);
        bool failed = ArchiveMgrGetCommitError(mgr) != 0;
        ArchiveMgrClose(mgr, &end);
        ExeFileClose(file, failed ? IO_FILE_DONT_TRUNCATE : end);
    }
    std::string Get(u32 id) {
        std::lock_guard<std::mutex> guard(lock);
        u32 entry, size, extra;
        if (!ArchiveMgrGetStreamInfo(mgr, id, 0, &entry, &size, &extra)) return "<none>";
        TArray<ArchiveFileRecord> records;
        ArchiveMgrGetFiles(mgr, &records);
        for (u32 i = 0; i < records.Count(); ++i) {
            if (records[i].lowestFileId <= id && id <= records[i].highestFileId && !records[i].stream) {
                std::string text(size, 0);
                ExeFileRead(file, text.data(), records[i].offset, size, FILE_IO_SYNC, 0);
                return text;
            }
        }
        return "<lost>";
    }
};

std::atomic<int> s_writesLeft{-1};
// Cuts the write sequence: after the allowed writes every write and flush fails.
int CutWrites(u32 type, ExeFile *, u64, u32) {
    if (type != NOTIFY_FILE_WRITE) return s_writesLeft.load() == 0 ? EIO : 0;
    int left = s_writesLeft.load();
    if (left < 0) return 0;
    if (left == 0) return EIO;
    s_writesLeft = left - 1;
    return 0;
}

TEST(ArchiveMgrOnFiles, CutWritesLeaveOldOrNewState) {
    TestTempDir dir;
    std::u16string path = dir.WidePath() + u"content.arc";
    {
        FileArchive a;
        a.path = path;
        ASSERT_TRUE(a.Open(true));
        a.Put(1, "old one");
        a.Put(2, "old two");
        a.Close();
    }
    std::string saved = TestReadFile(dir.File("content.arc"));
    W9xFileSetFaultProc(CutWrites);
    for (int cut = 0; cut < 12; ++cut) {
        SCOPED_TRACE(cut);
        {
            std::ofstream out(dir.File("content.arc"), std::ios::binary | std::ios::trunc);
            out << saved;
        }
        FileArchive a;
        a.path = path;
        ASSERT_TRUE(a.Open(true));
        s_writesLeft = cut;
        a.Put(1, "new one");
        a.Put(3, "new three");
        a.Close();
        s_writesLeft = -1;
        FileArchive check;
        check.path = path;
        ASSERT_TRUE(check.Open(false));
        std::string one = check.Get(1);
        EXPECT_TRUE(one == "old one" || one == "new one") << one;
        EXPECT_EQ("old two", check.Get(2));
        std::string three = check.Get(3);
        EXPECT_TRUE(three == "<none>" || three == "new three") << three;
        check.Close();
    }
    W9xFileSetFaultProc(nullptr);
}

} // namespace

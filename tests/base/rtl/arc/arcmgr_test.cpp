#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xfile.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/arcmgr.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/base/rtl/arc/arcimage.h"
#include "tests/base/rtl/arc/arcmemdisk.h"
#include "tests/testutil.h"

extern char **environ;

namespace arcmgr_test {

namespace {

const ArchiveIoProcs &s_procs = MemDisk::s_procs;

// What a reader sees: file id -> content of stream 0 (stored bytes), read straight from the disk bytes.
using Contents = std::map<u32, std::string>;

struct Archive {
    MemDisk m_disk;
    std::deque<std::string> m_keep; // data of writes in flight (a deque never moves its elements)

    bool Open(bool writable = true) {
        u32 ok =
            ArchiveMgrOpen(m_disk.m_bytes.size(), writable, false, s_procs, nullptr, &m_disk, &m_disk.m_mgr);
        if (ok) m_disk.Pump();
        return ok;
    }
    void Close() {
        u64 end;
        m_disk.Pump();
        ArchiveMgrClose(m_disk.m_mgr, &end);
        m_disk.m_mgr = nullptr;
        if (end && m_disk.m_writesLeft) m_disk.m_bytes.resize(end);
    }
    void Put(u32 fileId, const std::string &text, u8 stream = 0) {
        m_keep.push_back(text);
        u32 entry;
        ArchiveMgrWriteStream(m_disk.m_mgr, fileId, stream, &entry, m_keep.back().data(), (u32)text.size(),
                              0);
    }
    // The stored bytes as the manager finds them, checked against their CRC.
    std::string Get(u32 fileId, u8 stream = 0) {
        u32 entry, size, extra;
        if (!ArchiveMgrGetStreamInfo(m_disk.m_mgr, fileId, stream, &entry, &size, &extra)) return "<none>";
        std::string text(size, 0);
        u32 crc = 0;
        ArchiveMgrReadStream(m_disk.m_mgr, entry, text.data(), &crc);
        EXPECT_EQ(size ? CrcCompute(0, text.data(), size) : 0, crc);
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
    EXPECT_EQ(ARCHIVE_REPORT_CREATED, ArchiveMgrGetOpenReport(a.m_disk.m_mgr));
    a.Close();
    ArcHeader header;
    ASSERT_TRUE(ArcHeaderAccept(a.m_disk.m_bytes.data(), a.m_disk.m_bytes.size(), &header));
    EXPECT_EQ(512u, header.m_mftOffset);
    EXPECT_EQ(384u, header.m_mftSize);
    EXPECT_EQ(0u, header.m_flags & ARC_HEADER_FLAG_BITS);
    TArray<ArcEntry> entries;
    ASSERT_TRUE(
        ArcMftAccept(a.m_disk.m_bytes.data() + 512, 512, 384, a.m_disk.m_bytes.size(), 512, &entries));
    EXPECT_EQ(1u, ArcDescriptorGet(entries[0]).generation);
    ArcEntry dir = entries[INDEX_DIRECTORY];
    EXPECT_EQ(0u, dir.offset | dir.size | dir.crc | dir.extraBytes | dir.stream | dir.nextStream);
    EXPECT_EQ(3, dir.flags);
    EXPECT_TRUE(a.Open(false));
    a.Close();
}

// Busy ends only once every request the manager issued has been answered: the last one is the header
// write that marks the archive clean again after the commit, and a caller that closes once the manager
// is not busy must find it done.
TEST(ArchiveMgr, BusyUntilEveryRequestIsAnswered) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "one");
    a.Put(2, std::string(3000, 'y'));
    MemDisk &disk = a.m_disk;
    u32 answered = 0;
    while (!disk.m_queue.empty()) {
        EXPECT_TRUE(ArchiveMgrIsBusy(disk.m_mgr)) << answered << " requests answered, more queued";
        MemDisk::Request request = disk.m_queue.front();
        disk.m_queue.pop_front();
        if (request.code == ARCHIVE_IO_WRITE) {
            disk.Apply(request.offset, request.data, request.bytes);
            disk.m_writesInFlight.erase(disk.m_writesInFlight.find(request.offset));
        }
        ArchiveMgrOnIoComplete(disk.m_mgr, request.code, 0);
        ++answered;
    }
    EXPECT_FALSE(ArchiveMgrIsBusy(disk.m_mgr));
    ArcHeader header;
    ArcHeaderUnpack(disk.m_bytes.data(), &header);
    EXPECT_FALSE(header.IsModificationInProgress());
    EXPECT_EQ("one", a.Get(1));
    a.Close();
}

TEST(ArchiveMgr, WriteLinkDeleteSurviveReopen) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(100, "first file");
    a.Put(100, "second stream", 3);
    a.Put(200, "other");
    a.m_disk.Pump();
    EXPECT_TRUE(ArchiveMgrLinkFile(a.m_disk.m_mgr, 150, 100));
    EXPECT_TRUE(ArchiveMgrLinkFile(a.m_disk.m_mgr, 100, 100));
    EXPECT_FALSE(ArchiveMgrLinkFile(a.m_disk.m_mgr, 1, 999));
    a.Put(300, "gone soon");
    a.m_disk.Pump();
    EXPECT_TRUE(ArchiveMgrDeleteFile(a.m_disk.m_mgr, 300));
    EXPECT_FALSE(ArchiveMgrDeleteFile(a.m_disk.m_mgr, 300));
    a.Close();

    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("first file", a.Get(100));
    EXPECT_EQ("second stream", a.Get(100, 3));
    EXPECT_EQ("first file", a.Get(150));
    EXPECT_EQ("<none>", a.Get(100, 1));
    EXPECT_EQ("other", a.Get(200));
    EXPECT_EQ("<none>", a.Get(300));
    u32 low, high;
    EXPECT_TRUE(ArchiveMgrGetFileIdRange(a.m_disk.m_mgr, 150, &low, &high));
    EXPECT_EQ(100u, low);
    EXPECT_EQ(150u, high);
    TArray<ArchiveFileRecord> records;
    ArchiveMgrGetFiles(a.m_disk.m_mgr, &records);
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
    EXPECT_TRUE(ArchiveMgrLinkFile(a.m_disk.m_mgr, 200, 100));
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("first file", a.Get(200));
    a.Close();
}

TEST(ArchiveMgr, RewrittenRangeIsReusedOnlyAfterTheCommit) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, std::string(1000, 'a'));
    a.m_disk.Pump();
    u32 entry, size, extra;
    ASSERT_TRUE(ArchiveMgrGetStreamInfo(a.m_disk.m_mgr, 1, 0, &entry, &size, &extra));
    ArchiveMgrSetAutoCommit(a.m_disk.m_mgr, false);
    a.m_disk.Pump();
    a.Put(1, std::string(1000, 'b'));
    a.Put(2, std::string(1000, 'c')); // must not land on the old range of file 1
    a.m_disk.Pump();
    ArchiveMgrSetAutoCommit(a.m_disk.m_mgr, true);
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(std::string(1000, 'b'), a.Get(1));
    EXPECT_EQ(std::string(1000, 'c'), a.Get(2));
    a.Close();
}

TEST(ArchiveMgr, IndexPoolAndBucketsGrowByTheirRule) {
    Archive a;
    ASSERT_TRUE(a.Open());
    u32 buckets, pool, used;
    ArchiveMgrGetIndexStats(a.m_disk.m_mgr, &buckets, &pool, &used);
    // No slot: 512 buckets, (512 + 767) rounded down to 512s = 1024 nodes.
    EXPECT_EQ(512u, buckets);
    EXPECT_EQ(1024u, pool);
    EXPECT_EQ(0u, used);
    ArchiveMgrSetAutoCommit(a.m_disk.m_mgr, false);
    a.m_disk.Pump();
    std::string data = "x";
    u32 entry;
    for (u32 id = 1; id <= 1025; ++id)
        ArchiveMgrWriteStream(a.m_disk.m_mgr, id, 0, &entry, data.data(), (u32)data.size(), 0);
    // The pool ran out at the 1025th id, with 1025 slots: 1024 buckets, (1025 + 767) & ~511 = 1536 nodes.
    ArchiveMgrGetIndexStats(a.m_disk.m_mgr, &buckets, &pool, &used);
    EXPECT_EQ(1024u, buckets);
    EXPECT_EQ(1536u, pool);
    EXPECT_EQ(1025u, used);
    for (u32 id = 1; id <= 1025; id += 97) {
        u32 low, high;
        EXPECT_TRUE(ArchiveMgrGetFileIdRange(a.m_disk.m_mgr, id, &low, &high)) << id;
    }
    // Deleting never shrinks the index.
    for (u32 id = 1; id <= 1000; ++id) ASSERT_TRUE(ArchiveMgrDeleteFile(a.m_disk.m_mgr, id));
    ArchiveMgrGetIndexStats(a.m_disk.m_mgr, &buckets, &pool, &used);
    EXPECT_EQ(1024u, buckets);
    EXPECT_EQ(1536u, pool);
    EXPECT_EQ(25u, used);
    ArchiveMgrSetAutoCommit(a.m_disk.m_mgr, true);
    a.Close();
    // On open: 25 slots in use of 1025 (the directory keeps its free slots): 1024 buckets, 1536 nodes.
    ASSERT_TRUE(a.Open(false));
    ArchiveMgrGetIndexStats(a.m_disk.m_mgr, &buckets, &pool, &used);
    EXPECT_EQ(1024u, buckets);
    EXPECT_EQ(1536u, pool);
    EXPECT_EQ(25u, used);
    u32 low, high;
    EXPECT_TRUE(ArchiveMgrGetFileIdRange(a.m_disk.m_mgr, 1025, &low, &high));
    a.Close();
}

// Applies a batch of changes to an archive that holds files 1-4.
void ChangeBatch(Archive &a) {
    a.Put(1, "one, rewritten with a longer text than before");
    a.Put(5, "five");
    ArchiveMgrDeleteFile(a.m_disk.m_mgr, 2);
    ArchiveMgrLinkFile(a.m_disk.m_mgr, 6, 3);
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
    full.m_disk.m_bytes = base.m_disk.m_bytes;
    full.m_disk.m_writesLeft = 1000000;
    ASSERT_TRUE(full.Open());
    ChangeBatch(full);
    full.Close();
    int total = 1000000 - full.m_disk.m_writesLeft;
    ASSERT_TRUE(full.Open(false));
    Contents after = full.Snapshot(ids);
    full.Close();
    ASSERT_NE(before, after);

    int sawOld = 0, sawNew = 0;
    for (int cut = 0; cut <= total; ++cut) {
        SCOPED_TRACE(cut);
        Archive a;
        a.m_disk.m_bytes = base.m_disk.m_bytes;
        a.m_disk.m_writesLeft = cut;
        ASSERT_TRUE(a.Open());
        ChangeBatch(a);
        a.Close();
        a.m_disk.m_writesLeft = -1;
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
    a.m_disk.Pump();
    a.m_disk.m_failWriteResult = 3;
    a.Put(1, "lost");
    a.m_disk.Pump();
    EXPECT_NE(0u, ArchiveMgrGetCommitError(a.m_disk.m_mgr));
    a.m_disk.m_failWriteResult = 0;
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("kept", a.Get(1));
    a.Close();
}

// A write's failure may be reported after the completion of a flush queued behind it: the commit still
// sees it, because it flushes only once every write it issued has been reported.
TEST(ArchiveMgr, WriteFailureReportedLateStillStopsTheCommit) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Archive a;
        a.m_disk.m_writeCompletionsLast = true;
        ASSERT_TRUE(a.Open());
        a.Put(1, "kept");
        a.Put(2, "two");
        a.m_disk.Pump();
        EXPECT_EQ(0u, ArchiveMgrGetCommitError(a.m_disk.m_mgr));
        // Only the data write fails; the table's and the header's would land.
        a.m_disk.m_failWriteResult = fail ? 3 : 0;
        a.m_disk.m_failWritesLeft = 1;
        a.Put(1, "changed");
        a.m_disk.Pump();
        EXPECT_EQ(fail ? 3u : 0u, ArchiveMgrGetCommitError(a.m_disk.m_mgr));
        EXPECT_EQ(0u, a.m_disk.m_flushesWithWrites);
        a.m_disk.m_failWriteResult = 0;
        a.Close();
        ASSERT_TRUE(a.Open(false));
        EXPECT_EQ(fail ? "kept" : "changed", a.Get(1));
        EXPECT_EQ("two", a.Get(2));
        a.Close();
    }
}

TEST(ArchiveMgr, RepairFindsNewestTableAndDropsCorruptFiles) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, std::string(700, 'x'));
    a.Put(2, std::string(700, 'y'));
    a.Close();
    // Point the header's table at nothing: the scan finds the newest table.
    std::vector<u8> damaged = a.m_disk.m_bytes;
    memset(damaged.data() + 16, 0x77, 8);
    Archive b;
    b.m_disk.m_bytes = damaged;
    ASSERT_TRUE(b.Open(true));
    b.Close();
    ASSERT_TRUE(b.Open(false));
    EXPECT_EQ(std::string(700, 'x'), b.Get(1));
    EXPECT_EQ(std::string(700, 'y'), b.Get(2));
    b.Close();

    // A bit flip in a stream, then a repair request: the file goes, the other stays.
    Archive c;
    c.m_disk.m_bytes = b.m_disk.m_bytes;
    ASSERT_TRUE(c.Open(false));
    u32 entry, size, extra;
    ASSERT_TRUE(ArchiveMgrGetStreamInfo(c.m_disk.m_mgr, 2, 0, &entry, &size, &extra));
    ArcHeader header;
    ArcHeaderUnpack(c.m_disk.m_bytes.data(), &header);
    ArcEntry e;
    ArcEntryUnpack(c.m_disk.m_bytes.data() + header.m_mftOffset + entry * ARC_ENTRY_BYTES, &e);
    c.Close();
    c.m_disk.m_bytes[e.offset + 5] ^= 4;
    ASSERT_TRUE(c.Open(true));
    ArchiveMgrRequestRepair(c.m_disk.m_mgr);
    c.Close();
    ASSERT_TRUE(c.Open(true)); // the flag makes this open run the file scan, which commits
    c.Close();
    ArcHeaderUnpack(c.m_disk.m_bytes.data(), &header);
    EXPECT_EQ(0u, header.m_flags & ARC_HEADER_FLAG_REPAIR);
    ASSERT_TRUE(c.Open(false));
    EXPECT_EQ(std::string(700, 'x'), c.Get(1));
    EXPECT_EQ("<none>", c.Get(2));
    c.Close();
}

// Reads the MFT the header names, lets the test change it, and writes it back at offset with its CRC.
template <typename Change> void RewriteMft(std::vector<u8> &disk, u64 offset, Change change) {
    ArcHeader header;
    ArcHeaderUnpack(disk.data(), &header);
    u32 count = header.m_mftSize / ARC_ENTRY_BYTES;
    std::vector<ArcEntry> entries(count);
    for (u32 i = 0; i < count; ++i)
        ArcEntryUnpack(disk.data() + header.m_mftOffset + i * ARC_ENTRY_BYTES, &entries[i]);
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
    ArcHeaderUnpack(a.m_disk.m_bytes.data(), &header);
    RewriteMft(a.m_disk.m_bytes, header.m_mftOffset, [](std::vector<ArcEntry> &e) {
        e[16] = {};                         // file 1's entry: the directory still names it
        e.push_back({0, 0, 0, 3, 0, 0, 0}); // a stored file no id names
    });
    ArcHeaderUnpack(a.m_disk.m_bytes.data(), &header);
    header.m_mftSize += ARC_ENTRY_BYTES;
    u8 bytes[ARC_HEADER_BYTES];
    ArcHeaderPack(header, bytes);
    memcpy(a.m_disk.m_bytes.data(), bytes, ARC_HEADER_BYTES);
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("<none>", a.Get(1));
    EXPECT_EQ("two", a.Get(2));
    TArray<ArchiveFileRecord> records;
    ArchiveMgrGetFiles(a.m_disk.m_mgr, &records);
    ASSERT_EQ(1u, records.Count());
    EXPECT_EQ(2u, records[0].lowestFileId);
    a.Close();
}

TEST(ArchiveMgr, DirectoryNamingAnIndexPastTheTableLosesThoseIds) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "one");
    a.Put(2, "two");
    a.Close();
    // A directory with two more ids naming an index far past the table, stored after the end.
    std::vector<ArcDirSlot> slots = {{1, 16}, {7, 0x7FFFFFF0}, {2, 17}, {8, 0x7FFFFFF0}};
    u64 dirAt = ArcAlignUp(a.m_disk.m_bytes.size(), 512);
    a.m_disk.m_bytes.resize(dirAt + 512);
    ArcDirectoryPack(slots.data(), (u32)slots.size(), a.m_disk.m_bytes.data() + dirAt);
    u32 dirCrc = CrcCompute(0, a.m_disk.m_bytes.data() + dirAt, (u32)slots.size() * ARC_SLOT_BYTES);
    ArcHeader header;
    ArcHeaderUnpack(a.m_disk.m_bytes.data(), &header);
    RewriteMft(a.m_disk.m_bytes, header.m_mftOffset, [&](std::vector<ArcEntry> &e) {
        e[INDEX_DIRECTORY].offset = dirAt;
        e[INDEX_DIRECTORY].size = (u32)slots.size() * ARC_SLOT_BYTES;
        e[INDEX_DIRECTORY].crc = dirCrc;
    });
    ASSERT_TRUE(a.Open(true));
    EXPECT_EQ("one", a.Get(1));
    EXPECT_EQ("two", a.Get(2));
    u32 entry;
    EXPECT_FALSE(ArchiveMgrHasStream(a.m_disk.m_mgr, 7, 0, &entry));
    EXPECT_FALSE(ArchiveMgrHasStream(a.m_disk.m_mgr, 8, 0, &entry));
    a.Put(9, "nine"); // takes a freed slot, and the commit writes the cleaned directory
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("nine", a.Get(9));
    EXPECT_EQ("one", a.Get(1));
    a.Close();
}

// Counts the tables (descriptors that pass the reader's checks) lying anywhere in the file.
u32 CountTables(const std::vector<u8> &disk) {
    u32 tables = 0;
    for (u64 at = 512; at + ARC_ENTRY_BYTES <= disk.size(); at += 512) {
        ArcEntry first;
        ArcEntryUnpack(disk.data() + at, &first);
        ArcDescriptor d = ArcDescriptorGet(first);
        if (d.signature != ARC_MFT_SIGNATURE || d.count < INDEX_FIRST_FILE) continue;
        TArray<ArcEntry> entries;
        if (at + d.count * ARC_ENTRY_BYTES <= disk.size() &&
            ArcMftAccept(disk.data() + at, at, d.count * ARC_ENTRY_BYTES, disk.size(), 512, &entries))
            ++tables;
    }
    return tables;
}

TEST(ArchiveMgr, RepairAfterDamagedHeaderTakesTheNewestStateNotATableInFreedSpace) {
    Archive a;
    ASSERT_TRUE(a.Open());
    // Many commits of shrinking and growing files: earlier tables stay behind in freed space.
    for (u32 round = 0; round < 12; ++round) {
        a.Put(1 + round % 4, std::string(100 + round * 300, (char)('a' + round)));
        a.m_disk.Pump();
    }
    ArchiveMgrDeleteFile(a.m_disk.m_mgr, 2);
    a.Put(9, "latest");
    a.Close();
    ASSERT_GT(CountTables(a.m_disk.m_bytes), 1u);
    Contents newest;
    ASSERT_TRUE(a.Open(false));
    newest = a.Snapshot({1, 2, 3, 4, 9});
    a.Close();
    memset(a.m_disk.m_bytes.data() + 16, 0xEE, 12); // the header's table is lost
    ASSERT_TRUE(a.Open(true));
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(newest, a.Snapshot({1, 2, 3, 4, 9}));
    a.Close();
}

// A session whose commit failed, or that died before its commit switched the header, leaves a table of a
// newer generation than the header's in free space. After a later session's commit and a damaged header,
// the repair must find that later commit, not the abandoned table.
TEST(ArchiveMgr, RepairPrefersTheLaterCommitToATableAbandonedInFreeSpace) {
    for (bool died : {false, true}) {
        SCOPED_TRACE(died);
        Archive a;
        ASSERT_TRUE(a.Open());
        a.Put(1, std::string(900, '1'));
        a.Put(9, std::string(8000, '9'));
        a.Put(2, "two");
        a.Put(3, "three");
        a.Close();
        // A gap inside the file: what the next sessions write lands there, and the file's end (to which
        // a clean close cuts it) stays behind it.
        ASSERT_TRUE(a.Open());
        ArchiveMgrDeleteFile(a.m_disk.m_mgr, 9);
        a.Close();

        ASSERT_TRUE(a.Open());
        if (died) {
            // The flag write, the data, the directory and the table land; the header switch does not.
            a.m_disk.m_writesLeft = 4;
            a.Put(1, std::string(1500, 'x'));
            a.Put(4, "four");
            a.m_disk.Pump();
        } else {
            a.m_disk.m_failWriteResult = 3;
            a.m_disk.m_failWritesLeft = 2; // the flag write and the data
            a.Put(1, std::string(1500, 'x'));
            a.m_disk.Pump();
            EXPECT_NE(0u, ArchiveMgrGetCommitError(a.m_disk.m_mgr));
            a.Put(4, "four"); // stays pending: no more tables this session
            a.m_disk.Pump();
            a.m_disk.m_failWriteResult = 0;
        }
        u64 end;
        ArchiveMgrClose(a.m_disk.m_mgr, &end); // no cut: the session did not end cleanly
        a.m_disk.m_writesLeft = -1;

        ASSERT_TRUE(a.Open());
        a.Put(5, "five");
        a.Close();
        ASSERT_TRUE(a.Open(false));
        Contents newest = a.Snapshot({1, 2, 3, 4, 5, 9});
        a.Close();
        EXPECT_EQ(std::string(900, '1'), newest[1]);
        EXPECT_EQ("five", newest[5]);
        EXPECT_EQ(0u, newest.count(4));

        memset(a.m_disk.m_bytes.data() + 16, 0xEE, 8); // the header's table is lost
        ASSERT_TRUE(a.Open(true));
        a.Close();
        ASSERT_TRUE(a.Open(false));
        EXPECT_EQ(newest, a.Snapshot({1, 2, 3, 4, 5, 9}));
        a.Close();
    }
}

TEST(ArchiveMgr, ScanPrefersTheNewerGenerationAcrossTheWrap) {
    Archive a;
    ASSERT_TRUE(a.Open());
    a.Put(1, "one");
    a.Close();
    ArcHeader header;
    ArcHeaderUnpack(a.m_disk.m_bytes.data(), &header);
    // Tables of earlier commits still lie in the file; only the two of this test may remain.
    for (u64 at = 512; at + 4 <= a.m_disk.m_bytes.size(); at += 512) {
        if (at != header.m_mftOffset && !memcmp(a.m_disk.m_bytes.data() + at, "Mft\x1A", 4))
            a.m_disk.m_bytes[at] = 0;
    }
    u64 copyAt = ArcAlignUp(a.m_disk.m_bytes.size(), 512);
    // The same table twice: generation 0xFFFFFFFF where the header points, 1 behind the end of the file.
    RewriteMft(a.m_disk.m_bytes, copyAt, [](std::vector<ArcEntry> &e) {
        ArcDescriptor d = ArcDescriptorGet(e[0]);
        d.generation = 1;
        ArcDescriptorSet(&e[0], d);
    });
    RewriteMft(a.m_disk.m_bytes, header.m_mftOffset, [](std::vector<ArcEntry> &e) {
        ArcDescriptor d = ArcDescriptorGet(e[0]);
        d.generation = 0xFFFFFFFF;
        ArcDescriptorSet(&e[0], d);
    });
    memset(a.m_disk.m_bytes.data() + 16, 0xEE, 8); // a torn header tail
    ASSERT_TRUE(a.Open(true));
    u32 entry;
    EXPECT_TRUE(ArchiveMgrHasStream(a.m_disk.m_mgr, 1, 0, &entry));
    a.Close();
    ArcHeaderUnpack(a.m_disk.m_bytes.data(), &header);
    ArcEntry descriptor;
    ArcEntryUnpack(a.m_disk.m_bytes.data() + header.m_mftOffset, &descriptor);
    EXPECT_EQ(2u, ArcDescriptorGet(descriptor).generation); // the repair's commit followed generation 1
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ("one", a.Get(1));
    a.Close();
}

// ---- crafted and damaged archives
// --------------------------------------------------------------------------

u32 Report(Archive &a) {
    return ArchiveMgrGetOpenReport(a.m_disk.m_mgr);
}

// Every message the queue holds, one a line (ASCII text only).
std::string LogText(LogQueue *queue) {
    std::string text;
    u32 severity;
    while (const wchar *message = LogQueueRead(queue, &severity)) {
        text.append(message, message + std::char_traits<char16_t>::length(message));
        text += '\n';
    }
    return text;
}

bool LogHas(LogQueue *queue, const char *part) {
    return LogText(queue).find(part) != std::string::npos;
}

// A first commit holding files 1 ("one") and 2 ("two") under the given table, committed as generation 2.
std::vector<u8> OnEarlierCommit(ArcImage table) {
    std::vector<u8> image;
    ArcImage first;
    first.AddFile(1, "one");
    first.AddFile(2, "two");
    first.Commit(&image);
    table.m_generation = 2;
    table.Commit(&image);
    return image;
}

const Contents FIRST_COMMIT = {{1, "one"}, {2, "two"}};

// Opens an image of OnEarlierCommit whose last commit is lost: the open falls back to the first commit and
// tells the caller and the log. False when it does not open.
bool OpensFallingBackToFirstCommit(Archive &a, bool writable) {
    LogQueue *log = LogQueueCreate(0);
    bool opened = a.Open(writable);
    bool told = LogHas(log, "changes committed after it are lost");
    LogQueueDestroy(log);
    if (!opened) return false;
    EXPECT_EQ(ARCHIVE_REPORT_REPAIRED | ARCHIVE_REPORT_ROLLED_BACK, Report(a));
    EXPECT_TRUE(told);
    EXPECT_EQ(FIRST_COMMIT, a.Snapshot({1, 2, 3}));
    return true;
}

constexpr u32 ID_WRITTEN = 0x7000; // an id no fixture uses, nor one flipped bit away from one

// Writes to an opened archive (a new file, and deletes file 2), closes it and checks that it reopens
// whole, clean, with the write and with what it held before (before: id -> content of stream 0).
void WriteAndReopen(Archive &a, Contents before) {
    a.Put(ID_WRITTEN, "written");
    ArchiveMgrDeleteFile(a.m_disk.m_mgr, 2);
    a.Close();
    before.erase(2);
    before[ID_WRITTEN] = "written";
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(0u, Report(a));
    EXPECT_EQ(before, a.Snapshot({1, 2, 3, 4, 5, ID_WRITTEN}));
    a.Close();
}

// Tables whose CRCs are all right but whose chains do not each belong to one file. The table is not
// trusted: with no earlier table the open fails and writes nothing; with one, the open falls back to it
// and says that the last commit is lost.
TEST(ArchiveMgr, CraftedChainsFailTheTableCheck) {
    struct Case {
        const char *name;
        ArcImage (*build)();
    } cases[] = {
        {"a chain into an entry not marked used",
         [] {
             ArcImage t;
             t.AddFile(1, "one");
             t.m_files[0].next = t.Add(0, 1, 0, "");
             t.AddFile(2, "two");
             return t;
         }},
        {"two files sharing a chain entry",
         [] {
             ArcImage t;
             t.AddFile(1, "one");
             t.AddFile(2, "two");
             u32 shared = t.Add(FLAG_ENTRY_USED, 1, 0, "shared");
             t.m_files[0].next = t.m_files[1].next = shared;
             return t;
         }},
        {"a chain into another file's first entry",
         [] {
             ArcImage t;
             t.AddFile(1, "one");
             t.m_files[0].next = t.AddFile(2, "two");
             return t;
         }},
        {"a chain holding one stream twice",
         [] {
             ArcImage t;
             t.AddFile(1, "one");
             t.m_files[0].next = t.Add(FLAG_ENTRY_USED, 0, 0, "stream 0 again");
             t.AddFile(2, "two");
             return t;
         }},
        {"a chain that cycles",
         [] {
             ArcImage t;
             t.AddFile(1, "one");
             u32 a = t.Add(FLAG_ENTRY_USED, 1, 0, "a");
             u32 b = t.Add(FLAG_ENTRY_USED, 2, a, "b");
             t.m_files[0].next = a;
             t.m_files[a - INDEX_FIRST_FILE].next = b;
             t.AddFile(2, "two");
             return t;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Archive alone;
        c.build().Commit(&alone.m_disk.m_bytes);
        std::vector<u8> original = alone.m_disk.m_bytes;
        EXPECT_FALSE(alone.Open(false));
        EXPECT_FALSE(alone.Open(true));
        EXPECT_EQ(original, alone.m_disk.m_bytes);

        Archive a;
        a.m_disk.m_bytes = OnEarlierCommit(c.build());
        ASSERT_TRUE(OpensFallingBackToFirstCommit(a, true));
        WriteAndReopen(a, FIRST_COMMIT);
    }
}

// Used entries from INDEX_FIRST_FILE up in the table the header names.
u32 UsedFileEntries(const std::vector<u8> &image) {
    ArcHeader header;
    std::vector<ArcEntry> entries;
    EXPECT_TRUE(ArcImageReadTable(image, &header, &entries));
    u32 used = 0;
    for (u32 i = INDEX_FIRST_FILE; i < entries.size(); ++i) used += entries[i].flags & FLAG_ENTRY_USED;
    return used;
}

// Streams that belong to no file named in the directory, their chain ending at the table's last entry: the
// reconciliation deletes them (and the table shrinks) while it walks; an id naming a chain entry goes
// first. Nothing of them is left in the next commit.
TEST(ArchiveMgr, CraftedFilesNoIdNamesAreDroppedAndSaid) {
    struct Case {
        const char *name;
        u8 headFlags;
        bool idOnChainEntry;
        const char *logged;
    } cases[] = {
        {"a file no id names", FLAG_ENTRY_USED | FLAG_FIRST_STREAM, false, "exists in mft but not directory"},
        {"an id names the chain's last entry", FLAG_ENTRY_USED | FLAG_FIRST_STREAM, true,
         "exists in directory but not mft"},
        {"a chain that starts at no first entry", FLAG_ENTRY_USED, false, "is a stream of no file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArcImage t;
        t.AddFile(1, "one");
        t.AddFile(2, "two");
        u32 head = t.Add(c.headFlags, 0, 0, "nobody's");
        u32 last = t.Add(FLAG_ENTRY_USED, 1, 0, "nobody's stream 1");
        t.m_files[head - INDEX_FIRST_FILE].next = last;
        if (c.idOnChainEntry) t.m_slots.push_back({3, (i32)last});
        for (bool writable : {false, true}) {
            Archive a;
            t.Commit(&a.m_disk.m_bytes);
            LogQueue *log = LogQueueCreate(0);
            ASSERT_TRUE(a.Open(writable));
            EXPECT_EQ(ARCHIVE_REPORT_FILES_DROPPED, Report(a));
            EXPECT_TRUE(LogHas(log, c.logged));
            LogQueueDestroy(log);
            EXPECT_EQ(FIRST_COMMIT, a.Snapshot({1, 2, 3}));
            TArray<ArchiveFileRecord> records;
            ArchiveMgrGetFiles(a.m_disk.m_mgr, &records);
            EXPECT_EQ(2u, records.Count());
            if (!writable) {
                a.Close();
                continue;
            }
            WriteAndReopen(a, FIRST_COMMIT);
            EXPECT_EQ(2u, UsedFileEntries(a.m_disk.m_bytes)); // file 1 and the one written
        }
    }
}

TEST(ArchiveMgr, FileThatIsNoArchiveIsLeftUnchanged) {
    Archive a;
    std::string text = "These are notes, not an archive.\n";
    for (int i = 0; i < 6; ++i) text += text;
    a.m_disk.m_bytes.assign(text.begin(), text.end());
    LogQueue *log = LogQueueCreate(0);
    EXPECT_FALSE(a.Open(false));
    EXPECT_FALSE(a.Open(true));
    EXPECT_TRUE(LogHas(log, "the file is left unchanged"));
    LogQueueDestroy(log);
    EXPECT_EQ(std::vector<u8>(text.begin(), text.end()), a.m_disk.m_bytes);
    // Asked for: a new archive in its place.
    ASSERT_TRUE(
        ArchiveMgrOpen(a.m_disk.m_bytes.size(), true, true, s_procs, nullptr, &a.m_disk, &a.m_disk.m_mgr));
    a.m_disk.Pump();
    EXPECT_EQ(ARCHIVE_REPORT_CREATED, Report(a));
    a.Put(1, "one");
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(0u, Report(a));
    EXPECT_EQ("one", a.Get(1));
    a.Close();
}

// The header of a new archive whose first commit never completed holds nothing: a writer starts anew.
TEST(ArchiveMgr, HeaderOfAnArchiveNeverCommittedIsReplaced) {
    Archive a;
    ArcHeader header{
        ARC_SIGNATURE, ARC_HEADER_BYTES, ARC_BLOCK_SIZE_DEFAULT, 0, 0, 0, ARC_HEADER_FLAG_MODIFYING};
    header.m_headerCrc = ArcHeaderCrc(header);
    a.m_disk.m_bytes.resize(ARC_HEADER_BYTES);
    ArcHeaderPack(header, a.m_disk.m_bytes.data());
    EXPECT_FALSE(a.Open(false));
    ASSERT_TRUE(a.Open(true));
    EXPECT_EQ(ARCHIVE_REPORT_CREATED, Report(a));
    a.Close();
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(0u, Report(a));
    a.Close();
}

// An archive of three commits: files 1-3 (file 3 with a second stream), and file 4 linked to file 1.
Archive ThreeCommits() {
    Archive a;
    EXPECT_TRUE(a.Open());
    a.Put(1, "one");
    a.Put(3, std::string(700, 'x'));
    a.m_disk.Pump();
    a.Put(2, "two");
    a.Put(3, "three, stream 2", 2);
    a.m_disk.Pump();
    ArchiveMgrLinkFile(a.m_disk.m_mgr, 4, 1);
    a.Close();
    return a;
}

const std::vector<u32> THREE_COMMITS_IDS = {1, 2, 3, 4};

// Header bytes 0-15 are written once; damage there is repaired from the table, never answered with an
// empty archive.
TEST(ArchiveMgr, DamagedHeaderIsRepairedFromTheTable) {
    Archive a = ThreeCommits();
    ASSERT_TRUE(a.Open(false));
    Contents before = a.Snapshot(THREE_COMMITS_IDS);
    a.Close();
    a.m_disk.m_bytes[1] ^= 0x08; // the signature
    LogQueue *log = LogQueueCreate(0);
    ASSERT_TRUE(a.Open(false));
    EXPECT_EQ(ARCHIVE_REPORT_REPAIRED, Report(a)); // the tail tells that the newest table is the last commit
    EXPECT_EQ(before, a.Snapshot(THREE_COMMITS_IDS));
    a.Close();
    ASSERT_TRUE(a.Open(true));
    EXPECT_EQ(ARCHIVE_REPORT_REPAIRED, Report(a));
    std::string logged = LogText(log);
    LogQueueDestroy(log);
    EXPECT_NE(std::string::npos, logged.find("Repairing corrupt archive"));
    EXPECT_NE(std::string::npos, logged.find("Archive repaired"));
    EXPECT_EQ(before, a.Snapshot(THREE_COMMITS_IDS));
    WriteAndReopen(a, before);
    ArcHeader header;
    EXPECT_TRUE(ArcHeaderAccept(a.m_disk.m_bytes.data(), a.m_disk.m_bytes.size(), &header));
}

// Header bytes 16-31 written before they carried a check are taken as they stand.
TEST(ArchiveMgr, HeaderTailWithoutCheckIsRead) {
    Archive a = ThreeCommits();
    ASSERT_TRUE(a.Open(false));
    Contents before = a.Snapshot(THREE_COMMITS_IDS);
    a.Close();
    memset(a.m_disk.m_bytes.data() + 29, 0, 3);
    ASSERT_TRUE(a.Open(true));
    EXPECT_EQ(0u, Report(a));
    EXPECT_EQ(before, a.Snapshot(THREE_COMMITS_IDS));
    WriteAndReopen(a, before);
}

// A file cut inside its newest table: the open falls back to the table before and says so; cut where no
// earlier table is whole, it fails and leaves the file as it is.
TEST(ArchiveMgr, FileCutInsideItsTableFallsBackAndSaysSo) {
    ArcImage newest;
    newest.AddFile(1, "one");
    newest.AddFile(2, "two");
    newest.AddFile(3, "three");
    std::vector<u8> image = OnEarlierCommit(newest);
    ArcHeader header;
    ArcHeaderUnpack(image.data(), &header);
    image.resize(header.m_mftOffset + 100);
    for (bool writable : {false, true}) {
        Archive a;
        a.m_disk.m_bytes = image;
        ASSERT_TRUE(OpensFallingBackToFirstCommit(a, writable));
        if (writable)
            WriteAndReopen(a, FIRST_COMMIT);
        else
            a.Close();
    }

    // The archive manager's own: the tables before the newest name space behind the cut.
    Archive b = ThreeCommits();
    ArcHeaderUnpack(b.m_disk.m_bytes.data(), &header);
    b.m_disk.m_bytes.resize(header.m_mftOffset + 100);
    std::vector<u8> cut = b.m_disk.m_bytes;
    if (b.Open(true)) {
        EXPECT_NE(0u, Report(b) & ARCHIVE_REPORT_ROLLED_BACK);
        b.Close();
    } else {
        EXPECT_EQ(cut, b.m_disk.m_bytes);
    }
}

// Where a region's bits are flipped one by one.
struct Region {
    const char *name;
    u64 offset;
    u32 bytes;
};

std::vector<Region> HeaderTableAndDirectory(const std::vector<u8> &image) {
    ArcHeader header;
    std::vector<ArcEntry> entries;
    EXPECT_TRUE(ArcImageReadTable(image, &header, &entries));
    const ArcEntry &dir = entries[INDEX_DIRECTORY];
    return {{"header", 0, ARC_HEADER_BYTES},
            {"table", header.m_mftOffset, header.m_mftSize},
            {"directory", dir.offset, dir.size}};
}

// Flips every single bit of the header, the table and the directory of image in turn (with fixCrcs, then
// makes every CRC and check match again) and hands check an archive on the result, not yet opened.
template <class Check> void ForEveryFlip(const std::vector<u8> &image, bool fixCrcs, Check check) {
    for (const Region &region : HeaderTableAndDirectory(image)) {
        for (u32 bit = 0; bit < region.bytes * 8; ++bit) {
            SCOPED_TRACE(std::string(region.name) + " bit " + std::to_string(bit));
            Archive a;
            a.m_disk.m_bytes = image;
            a.m_disk.m_bytes[region.offset + bit / 8] ^= (u8)(1 << (bit % 8));
            if (fixCrcs) ArcImageFixCrcs(&a.m_disk.m_bytes);
            check(a);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// Every bit flipped in turn, then a write: the open either fails and leaves the file as it is, or holds
// what was committed, or says what it lost; the write then reopens clean. Never a new empty archive, never
// a silent roll-back.
TEST(ArchiveMgr, EveryBitFlipIsRepairedOrSaid) {
    Archive original = ThreeCommits();
    ASSERT_TRUE(original.Open(false));
    Contents committed = original.Snapshot(THREE_COMMITS_IDS);
    original.Close();
    u32 flips = 0, failed = 0, rolledBack = 0;
    ForEveryFlip(original.m_disk.m_bytes, false, [&](Archive &a) {
        std::vector<u8> flipped = a.m_disk.m_bytes;
        ++flips;
        if (!a.Open(true)) {
            ++failed;
            ASSERT_EQ(flipped, a.m_disk.m_bytes);
            return;
        }
        u32 report = Report(a);
        EXPECT_EQ(0u, report & ARCHIVE_REPORT_CREATED);
        Contents now = a.Snapshot(THREE_COMMITS_IDS);
        if (now != committed) {
            EXPECT_NE(0u, report & (ARCHIVE_REPORT_ROLLED_BACK | ARCHIVE_REPORT_FILES_DROPPED));
            EXPECT_FALSE(now.empty());
        }
        if (report & ARCHIVE_REPORT_ROLLED_BACK) ++rolledBack;
        WriteAndReopen(a, now);
    });
    EXPECT_EQ(0u, failed); // earlier tables lie in the file: something is always found
    EXPECT_GT(rolledBack, 0u);
    RecordProperty("flips", (int)flips);
    RecordProperty("rolledBack", (int)rolledBack);
}

// The same with every CRC and check made to match again, so that each flip reaches the structure checks:
// no assertion, and whatever opens takes a write and reopens clean.
TEST(ArchiveMgr, EveryBitFlipWithMatchingCrcsKeepsTheArchiveUsable) {
    Archive original = ThreeCommits();
    ForEveryFlip(original.m_disk.m_bytes, true, [](Archive &a) {
        std::vector<u8> flipped = a.m_disk.m_bytes;
        if (a.Open(false)) a.Close();
        if (!a.Open(true)) {
            ASSERT_EQ(flipped, a.m_disk.m_bytes);
            return;
        }
        EXPECT_EQ(0u, Report(a) & ARCHIVE_REPORT_CREATED);
        Contents now = a.Snapshot({1, 2, 3, 4, 5}); // a flip may name another id
        WriteAndReopen(a, now);
    });
}

// The manager bound to a real file through the executive's file operations, as the file layer binds it.
struct FileArchive {
    W9xFile *m_file = nullptr;
    ArchiveMgr *m_mgr = nullptr;
    std::mutex m_lock;
    CExeEvent m_changed{false};
    std::deque<std::string> m_keep;
    std::u16string m_path;
    std::vector<u32> m_queued; // sequences of the manager's queued requests, guarded by lock
    bool m_writable = false;

    static void Notify(W9xFile *, u32 code, ExeFileIoInfo *info, void *user) {
        auto *a = (FileArchive *)user;
        {
            std::lock_guard<std::mutex> lock(a->m_lock);
            ArchiveMgrOnIoComplete(a->m_mgr, code, info->result);
        }
        a->m_changed.Set();
    }
    static void Flush(void *u) {
        auto *a = (FileArchive *)u;
        a->m_queued.push_back(ExeFileFlush(a->m_file, 1, IO_FILE_DONT_TRUNCATE, 0));
    }
    static bool ReadSync(void *u, u64 offset, void *buffer, u32 bytes) {
        ExeFileRead(((FileArchive *)u)->m_file, buffer, offset, bytes, FILE_IO_SYNC, 0);
        return ExeMapLastError() == FILE_SUCCESS;
    }
    static void ReadInto(void *, u64, void *, u32) {}
    static void Marker(void *u) {
        auto *a = (FileArchive *)u;
        a->m_queued.push_back(ExeFileQueueMarker(a->m_file, 1, 0));
    }
    static void Write(void *u, u64 offset, const void *data, u32 bytes) {
        auto *a = (FileArchive *)u;
        a->m_queued.push_back(ExeFileWrite(a->m_file, data, offset, bytes, FILE_IO_NOTIFY, 0));
    }
    static bool WriteSync(void *u, u64 offset, const void *data, u32 bytes) {
        ExeFileWrite(((FileArchive *)u)->m_file, data, offset, bytes, FILE_IO_SYNC, 0);
        return ExeMapLastError() == FILE_SUCCESS;
    }

    bool Open(bool writable) {
        static const ArchiveIoProcs procs = {Flush, ReadInto, ReadSync, Marker, Write, WriteSync};
        u32 error;
        u64 size;
        this->m_writable = writable;
        m_file = ExeFileOpen(m_path.c_str(), Notify, &error,
                             writable ? EXE_FILE_OPEN_WRITE : EXE_FILE_OPEN_READ_ONLY, this, &size, nullptr);
        if (!m_file) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (ArchiveMgrOpen(size, writable, false, procs, nullptr, this, &m_mgr)) return true;
        ExeFileClose(m_file, IO_FILE_DONT_TRUNCATE);
        return false;
    }
    void Put(u32 id, const std::string &text) {
        m_keep.push_back(text);
        std::lock_guard<std::mutex> guard(m_lock);
        u32 entry;
        ArchiveMgrWriteStream(m_mgr, id, 0, &entry, m_keep.back().data(), (u32)text.size(), 0);
    }
    // Waits until the changes are durable or a commit failed; then closes (cutting the file to its end
    // only after success).
    void Close() {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!ArchiveMgrIsBusy(m_mgr) || ArchiveMgrGetCommitError(m_mgr)) break;
            }
            m_changed.Wait(EXE_WAIT_INFINITE);
        }
        // A finished request has notified and dropped its reference to the file; notifications may queue
        // more.
        for (;;) {
            std::vector<u32> waiting;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                waiting.swap(m_queued);
            }
            if (waiting.empty()) break;
            for (u32 sequence : waiting) ExeWaitRequests(m_file, sequence, EXE_WAIT_INFINITE);
        }
        u64 end;
        std::lock_guard<std::mutex> guard(m_lock);
        bool failed = ArchiveMgrGetCommitError(m_mgr) != 0;
        ArchiveMgrClose(m_mgr, &end);
        ExeFileClose(m_file, failed || !m_writable ? IO_FILE_DONT_TRUNCATE : end);
    }
    // Waits until the changes are durable; false when a commit failed.
    bool WaitDurable() {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (ArchiveMgrGetCommitError(m_mgr)) return false;
                if (!ArchiveMgrIsBusy(m_mgr)) return true;
            }
            m_changed.Wait(EXE_WAIT_INFINITE);
        }
    }
    // The content of the id's stream 0 as the table on disk places it, checked against the entry's CRC;
    // "<none>" when the archive lacks the id, "<crc>" when the stored bytes do not match.
    std::string GetChecked(u32 id) {
        std::lock_guard<std::mutex> guard(m_lock);
        u32 entry, size, extra;
        if (!ArchiveMgrGetStreamInfo(m_mgr, id, 0, &entry, &size, &extra)) return "<none>";
        u8 headerBytes[ARC_HEADER_BYTES], entryBytes[ARC_ENTRY_BYTES];
        ExeFileRead(m_file, headerBytes, 0, ARC_HEADER_BYTES, FILE_IO_SYNC, 0);
        ArcHeader header;
        ArcHeaderUnpack(headerBytes, &header);
        ExeFileRead(m_file, entryBytes, header.m_mftOffset + (u64)entry * ARC_ENTRY_BYTES, ARC_ENTRY_BYTES,
                    FILE_IO_SYNC, 0);
        ArcEntry e;
        ArcEntryUnpack(entryBytes, &e);
        std::string text(e.size, 0);
        if (e.size) ExeFileRead(m_file, text.data(), e.offset, e.size, FILE_IO_SYNC, 0);
        if (e.size != size || CrcCompute(0, text.data(), e.size) != e.crc) return "<crc>";
        return text;
    }
    std::string Get(u32 id) {
        std::lock_guard<std::mutex> guard(m_lock);
        u32 entry, size, extra;
        if (!ArchiveMgrGetStreamInfo(m_mgr, id, 0, &entry, &size, &extra)) return "<none>";
        TArray<ArchiveFileRecord> records;
        ArchiveMgrGetFiles(m_mgr, &records);
        for (u32 i = 0; i < records.Count(); ++i) {
            if (records[i].lowestFileId <= id && id <= records[i].highestFileId && !records[i].stream) {
                std::string text(size, 0);
                ExeFileRead(m_file, text.data(), records[i].offset, size, FILE_IO_SYNC, 0);
                return text;
            }
        }
        return "<lost>";
    }
};

std::atomic<int> s_writesLeft{-1};
// Cuts the write sequence: after the allowed writes every write and flush fails.
int CutWrites(u32 type, W9xFile *, u64, u32) {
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
        a.m_path = path;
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
        a.m_path = path;
        ASSERT_TRUE(a.Open(true));
        s_writesLeft = cut;
        a.Put(1, "new one");
        a.Put(3, "new three");
        a.Close();
        s_writesLeft = -1;
        FileArchive check;
        check.m_path = path;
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

// ---- a real process killed during commits ----------------------------------------------------------------
//
// The child commits one change per step and reports each step over a pipe once it is durable; the parent
// kills it with SIGKILL on the Nth report, so the kill lands in the middle of the next steps. A step is a
// pure function of its number, so the parent knows what every reported step left in the archive.

constexpr u32 KILL_IDS = 23;    // file ids 1-23 are written and deleted
constexpr u32 KILL_LINKS = 200; // id + 200 is linked to id
constexpr int KILL_REPORT_FD = 3;

struct KillStep {
    enum Kind { WRITE, DELETE, LINK } kind;
    u32 id;
    std::string content; // WRITE only
};

KillStep KillStepOf(u32 step) {
    u32 id = 1 + (step * 7) % KILL_IDS;
    if (step % 13 == 6) return {KillStep::DELETE, id, {}};
    if (step % 17 == 3) return {KillStep::LINK, id, {}};
    // Sizes from a few bytes to several blocks, so that rewrites move and free ranges of every shape.
    std::string content(8 + (step * 997) % 6000, 0);
    for (size_t i = 0; i < content.size(); ++i) content[i] = (char)('a' + (step + i * 31) % 26);
    return {KillStep::WRITE, id, content};
}

// Which stored file each id names (linked ids share one), and each stored file's content.
struct KillModel {
    std::map<u32, int> m_names;
    std::map<int, std::string> m_files;
    int m_nextFile = 0;

    std::map<u32, std::string> Resolved() const {
        std::map<u32, std::string> r;
        for (auto &kv : m_names) r[kv.first] = m_files.at(kv.second);
        return r;
    }
    void Apply(u32 step) {
        KillStep s = KillStepOf(step);
        switch (s.kind) {
        case KillStep::WRITE:
            if (!m_names.count(s.id)) m_names[s.id] = m_nextFile++;
            m_files[m_names[s.id]] = s.content;
            break;
        case KillStep::DELETE: m_names.erase(s.id); break;
        case KillStep::LINK:
            if (m_names.count(s.id)) m_names[s.id + KILL_LINKS] = m_names[s.id];
            break;
        }
    }
};

std::atomic<int> s_killStopAt{0};

int KillChildMain(int argc, char **argv) {
    if (argc < 5) return 2;
    std::string narrow = argv[2];
    u32 first = (u32)strtoul(argv[3], nullptr, 10);
    FileArchive a;
    a.m_path = std::u16string(narrow.begin(), narrow.end());
    if (!a.Open(true)) return 3;
    // The stopAt-th write or flush the file layer performs stops the process where it stands: it says "p"
    // and waits to be killed. Nothing after it is performed (the worker holds the file's lock), so the
    // kill cuts the write sequence at an exact point.
    s_killStopAt = (int)strtol(argv[4], nullptr, 10);
    W9xFileSetFaultProc([](u32, W9xFile *, u64, u32) {
        if (--s_killStopAt == 0) {
            if (write(KILL_REPORT_FD, "p\n", 2) != 2) _exit(6);
            for (;;) pause();
        }
        return 0;
    });
    for (u32 step = first; step < first + 100000; ++step) {
        KillStep s = KillStepOf(step);
        if (s.kind == KillStep::WRITE) {
            a.Put(s.id, s.content);
        } else {
            std::lock_guard<std::mutex> guard(a.m_lock);
            if (s.kind == KillStep::DELETE)
                ArchiveMgrDeleteFile(a.m_mgr, s.id);
            else
                ArchiveMgrLinkFile(a.m_mgr, s.id + KILL_LINKS, s.id);
        }
        if (!a.WaitDurable()) return 4;
        char line[32];
        int length = snprintf(line, sizeof(line), "c %u\n", step);
        if (write(KILL_REPORT_FD, line, (size_t)length) != length) return 5;
    }
    return 0;
}
const bool s_killChildRegistered = TestChildRegister("arc-kill", KillChildMain);

// What the reopened archive holds for every id the steps use.
std::map<u32, std::string> KillSnapshot(FileArchive &a) {
    std::map<u32, std::string> seen;
    for (u32 id = 1; id <= KILL_IDS; ++id) {
        for (u32 name : {id, id + KILL_LINKS}) {
            std::string text = a.GetChecked(name);
            if (text != "<none>") seen[name] = text;
        }
    }
    return seen;
}

TEST(ArchiveMgrOnFiles, KilledDuringCommitsReopensWhole) {
    TestTempDir dir;
    std::string path = dir.File("killed.arc");
    KillModel model;
    u32 next = 1;
    int sawOld = 0, sawNew = 0;
    {
        // A file whose creation never completed is no archive to a reader: start from a committed one.
        FileArchive created;
        created.m_path = std::u16string(path.begin(), path.end());
        ASSERT_TRUE(created.Open(true));
        created.Close();
    }
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], KILL_REPORT_FD);
        std::string firstStep = std::to_string(next);
        // Over the rounds the cut lands on every kind of write and flush of a step.
        std::string stopAt = std::to_string(1 + (round * 13) % 61);
        char self[] = "/proc/self/exe";
        char child[] = "--tn-child=arc-kill";
        char *args[] = {self, child, path.data(), firstStep.data(), stopAt.data(), nullptr};
        pid_t pid;
        ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ));
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);

        // The child stops at its stopAt-th write or flush and says so; it is killed right there. The
        // steps it reported durable before are what the archive must hold.
        std::string reports;
        bool killed = false;
        char buffer[256];
        for (;;) {
            ssize_t got = read(fds[0], buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            reports.append(buffer, (size_t)got);
            if (!killed && (reports.find("p\n") != std::string::npos)) {
                kill(pid, SIGKILL);
                killed = true;
            }
        }
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;

        u32 last = next - 1;
        ASSERT_TRUE(killed) << reports;
        for (size_t at = 0, end; (end = reports.find('\n', at)) != std::string::npos; at = end + 1) {
            if (reports[at] != 'c') continue;
            u32 step = (u32)strtoul(reports.c_str() + at + 2, nullptr, 10);
            ASSERT_EQ(last + 1, step);
            model.Apply(step);
            last = step;
        }
        // The step after the last report may have become durable before the report was written.
        KillModel withNext = model;
        withNext.Apply(last + 1);

        FileArchive check;
        check.m_path = std::u16string(path.begin(), path.end());
        static bool s_repaired;
        s_repaired = false;
        {
            u32 error;
            u64 size;
            check.m_file = ExeFileOpen(check.m_path.c_str(), FileArchive::Notify, &error,
                                       EXE_FILE_OPEN_READ_ONLY, &check, &size, nullptr);
            ASSERT_TRUE(check.m_file);
            static const ArchiveIoProcs procs = {
                nullptr, FileArchive::ReadInto, FileArchive::ReadSync, nullptr, nullptr, nullptr};
            std::lock_guard<std::mutex> guard(check.m_lock);
            // Opening whole: the table the header names loads; no repair scan runs.
            ASSERT_TRUE(ArchiveMgrOpen(
                size, false, false, procs, [](void *, u32, u32) { s_repaired = true; }, &check,
                &check.m_mgr));
        }
        EXPECT_FALSE(s_repaired);
        std::map<u32, std::string> seen = KillSnapshot(check);
        check.Close();
        if (seen == model.Resolved()) {
            ++sawOld;
        } else if (seen == withNext.Resolved()) {
            ++sawNew;
            model = withNext;
        } else {
            FAIL() << "after step " << last << " the archive holds neither the committed state nor the next";
        }
        next = last + 2;
    }
    RecordProperty("reopened_as_reported", sawOld);
    RecordProperty("reopened_with_one_more_step", sawNew);
}

} // namespace

} // namespace arcmgr_test

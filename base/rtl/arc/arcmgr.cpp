#include "base/rtl/arc/arcmgr.h"

#include "base/core/assert.h"
#include "base/rtl/arc/arcalloc.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <algorithm>

namespace {

constexpr u32 STATE_READY = 0;
constexpr u32 STATE_MFT_WRITTEN = 1;
constexpr u32 STATE_HEADER_WRITTEN = 2;
constexpr u32 REPAIR_CHUNK = 0x100000; // a multiple of every allowed block size
constexpr u32 HEADER_TAIL_COPIES = 8;  // header tail writes that may be in flight at once
constexpr u32 NO_NODE = 0xFFFFFFFF;

// One file id in the index. Nodes live in a pool that only grows (in steps of INDEX_POOL_STEP nodes);
// spare nodes are chained through nextInBucket.
struct IndexNode {
    u32 prevOfMft; // the other ids naming the same MFT index: a list per index
    u32 nextOfMft;
    u32 nextInBucket;
    u32 fileId;
    u32 slot;
    u32 mftIndex;
};

// Per MFT index: the first node of the ids naming it, and how many do.
struct MftRef {
    u32 head;
    u32 refCount;
};

constexpr u32 INDEX_POOL_STEP = 512;
constexpr u32 INDEX_BUCKET_EXTRA = 512; // buckets: the largest power of two up to slots + this

} // namespace

struct ArchiveMgr {
    ArchiveIoProcs m_io{};
    void *m_user = nullptr;
    bool m_writable = false;
    u64 m_fileSize = 0;
    ArcHeader m_header{};

    TArray<ArcEntry> m_entryArray;
    TArray<u32> m_freeEntries; // the last added is taken first

    TArray<ArcDirSlot> m_slots;
    TArray<u32> m_freeSlots;
    // The file-id index: buckets of node chains, the bucket of an id being id & (bucket count - 1).
    TArray<u32> m_buckets;
    TArray<IndexNode> m_nodes; // the pool, spare nodes included
    u32 m_hashUnusedList = NO_NODE;
    TArray<MftRef> m_mftArray; // one per MFT entry

    CArcAllocator m_alloc;
    bool m_autoCommit = true;
    bool m_dirty = false;
    u32 m_writeState = STATE_READY;
    bool m_writeFailed = false; // a write failed: no commit may switch the header any more
    u32 m_commitError = 0;
    // Requests issued and not yet completed. Completions of one file may arrive in any order, so the
    // commit counts them rather than trusting a later request's completion to imply an earlier one's.
    u32 m_writesOutstanding = 0;
    u32 m_flushesOutstanding = 0;
    bool m_commitFlushIssued = false; // state 1: the flush before the header switch is out
    bool m_markerDone = false;        // state 2: the marker after the header switch has completed
    u32 m_flushFailed = 0;            // error of a flush of the running commit
    // A commit failed: the header stays on the table it had, and no later commit of this session runs
    // (each would leave one more table of a newer generation in space the header's table calls free).
    bool m_commitFailed = false;
    // The table was loaded from a file whose last session did not end cleanly (header flag bit 0 set):
    // a table of the next generation may lie in free space, written by a commit that never switched the
    // header. The first commit skips that generation so that the repair's scan never prefers it.
    bool m_skipGeneration = false;
    // What the open found and did: ARCHIVE_REPORT_* bits.
    u32 m_report = 0;
    bool m_headRebuilt = false;     // header bytes 0-15 were damaged: the repair writes them anew
    bool m_namedTableKnown = false; // the header's tail tells the table committed last
    u64 m_namedOffset = 0;
    u32 m_namedSize = 0;

    // Bytes of the running commit's writes, alive until the commit completes.
    TArray<u8> m_mftBytes;
    TArray<u8> m_dirBytes;
    u8 m_headerTails[HEADER_TAIL_COPIES][ARC_HEADER_TAIL_BYTES];
    u32 m_headerTailNext = 0;
};

namespace {

// ---- index -----------------------------------------------------------------------------------------

void IndexRebucket(ArchiveMgr *a, u32 bucketCount) {
    a->m_buckets.SetAlloc(bucketCount, bucketCount);
    for (u32 i = 0; i < bucketCount; ++i) a->m_buckets[i] = NO_NODE;
    for (u32 n = 0; n < a->m_nodes.Count(); ++n) {
        if (!a->m_nodes[n].fileId) continue;
        u32 &head = a->m_buckets[a->m_nodes[n].fileId & (bucketCount - 1)];
        a->m_nodes[n].nextInBucket = head;
        head = n;
    }
}

u32 IndexBucketsFor(u32 slotCount) {
    u32 buckets = 1;
    while ((u64)buckets * 2 <= (u64)slotCount + INDEX_BUCKET_EXTRA) buckets *= 2;
    return buckets;
}

// Grows the pool to (max(slots, buckets) + 767) rounded down to whole steps, the buckets to what the slot
// count calls for (never fewer), and re-buckets every node.
void IndexGrow(ArchiveMgr *a, u32 slotCount) {
    u32 buckets = std::max(a->m_buckets.Count(), IndexBucketsFor(slotCount));
    u32 target =
        (std::max(slotCount, buckets) + INDEX_POOL_STEP + INDEX_POOL_STEP / 2 - 1) & ~(INDEX_POOL_STEP - 1);
    u32 old = a->m_nodes.Count();
    if (target > old) {
        a->m_nodes.SetAlloc(target, target);
        for (u32 n = target; n-- > old;) {
            a->m_nodes[n] = {NO_NODE, NO_NODE, a->m_hashUnusedList, FILE_ID_UNUSED, 0, 0};
            a->m_hashUnusedList = n;
        }
    }
    IndexRebucket(a, buckets);
}

void MftArraySync(ArchiveMgr *a) {
    u32 old = a->m_mftArray.Count();
    if (old == a->m_entryArray.Count()) return;
    a->m_mftArray.SetCount(a->m_entryArray.Count());
    for (u32 i = old; i < a->m_mftArray.Count(); ++i) a->m_mftArray[i] = {NO_NODE, 0};
}

void IndexReset(ArchiveMgr *a, u32 slotCount) {
    a->m_nodes.Clear();
    a->m_hashUnusedList = NO_NODE;
    a->m_buckets.Clear();
    a->m_mftArray.Clear();
    MftArraySync(a);
    IndexGrow(a, slotCount);
}

u32 IndexFind(const ArchiveMgr *a, u32 fileId) {
    if (!fileId || !a->m_buckets.Count()) return NO_NODE;
    for (u32 n = a->m_buckets[fileId & (a->m_buckets.Count() - 1)]; n != NO_NODE;
         n = a->m_nodes[n].nextInBucket) {
        if (a->m_nodes[n].fileId == fileId) return n;
    }
    return NO_NODE;
}

// mftIndex must be below the entry count.
void IndexInsert(ArchiveMgr *a, u32 fileId, u32 slot, u32 mftIndex) {
    ASSERT(mftIndex < a->m_mftArray.Count());
    if (a->m_hashUnusedList == NO_NODE) IndexGrow(a, a->m_slots.Count());
    u32 n = a->m_hashUnusedList;
    a->m_hashUnusedList = a->m_nodes[n].nextInBucket;
    MftRef &ref = a->m_mftArray[mftIndex];
    u32 &head = a->m_buckets[fileId & (a->m_buckets.Count() - 1)];
    a->m_nodes[n] = {NO_NODE, ref.head, head, fileId, slot, mftIndex};
    head = n;
    if (ref.head != NO_NODE) a->m_nodes[ref.head].prevOfMft = n;
    ref.head = n;
    ++ref.refCount;
}

void IndexRemove(ArchiveMgr *a, u32 n) {
    IndexNode &node = a->m_nodes[n];
    u32 *link = &a->m_buckets[node.fileId & (a->m_buckets.Count() - 1)];
    while (*link != n) link = &a->m_nodes[*link].nextInBucket;
    *link = node.nextInBucket;
    MftRef &ref = a->m_mftArray[node.mftIndex];
    ASSERT(ref.refCount);
    --ref.refCount;
    if (node.prevOfMft != NO_NODE)
        a->m_nodes[node.prevOfMft].nextOfMft = node.nextOfMft;
    else
        ref.head = node.nextOfMft;
    if (node.nextOfMft != NO_NODE) a->m_nodes[node.nextOfMft].prevOfMft = node.prevOfMft;
    node = {NO_NODE, NO_NODE, a->m_hashUnusedList, FILE_ID_UNUSED, 0, 0};
    a->m_hashUnusedList = n;
}

u32 RefCount(const ArchiveMgr *a, u32 mftIndex) {
    return mftIndex < a->m_mftArray.Count() ? a->m_mftArray[mftIndex].refCount : 0;
}

// ---- entries, slots and stored files ------------------------------------------------------------------

u32 TakeEntry(ArchiveMgr *a) {
    if (a->m_freeEntries.Count()) {
        u32 index = a->m_freeEntries[a->m_freeEntries.Count() - 1];
        a->m_freeEntries.SetCount(a->m_freeEntries.Count() - 1);
        return index;
    }
    u32 index = a->m_entryArray.Add({});
    MftArraySync(a);
    return index;
}

void ReturnEntry(ArchiveMgr *a, u32 index) {
    a->m_entryArray[index] = {};
    if (index + 1 == a->m_entryArray.Count()) {
        ASSERT(!a->m_mftArray[index].refCount);
        a->m_entryArray.SetCount(index);
        a->m_mftArray.SetCount(index);
    } else {
        a->m_freeEntries.Add(index);
    }
}

// Gives the entry its new stored bytes; the range it had waits for the commit after the next.
void Allocate(ArchiveMgr *a, u32 index, u32 size, u32 extraBytes, u32 crc) {
    ArcEntry &e = a->m_entryArray[index];
    if (e.size) a->m_alloc.FreeDeferred(e.offset, e.size);
    e.offset = size ? a->m_alloc.Allocate(size) : 0;
    if (index == INDEX_HEADER) ASSERT(!e.offset);
    e.size = size;
    e.extraBytes = (u16)extraBytes;
    e.crc = size ? crc : 0;
}

void DeleteStoredFile(ArchiveMgr *a, u32 first) {
    for (u32 index = first; index;) {
        u32 next = a->m_entryArray[index].nextStream;
        if (a->m_entryArray[index].size)
            a->m_alloc.FreeDeferred(a->m_entryArray[index].offset, a->m_entryArray[index].size);
        ReturnEntry(a, index);
        index = next;
    }
}

void RemoveSlot(ArchiveMgr *a, u32 slot) {
    a->m_slots[slot] = {FILE_ID_UNUSED, 0};
    if (slot + 1 == a->m_slots.Count())
        a->m_slots.SetCount(slot);
    else
        a->m_freeSlots.Add(slot);
}

// Removes a file id; the stored file goes with its last id.
void RemoveFileId(ArchiveMgr *a, u32 node) {
    u32 slot = a->m_nodes[node].slot;
    u32 mftIndex = a->m_nodes[node].mftIndex;
    IndexRemove(a, node);
    RemoveSlot(a, slot);
    if (!RefCount(a, mftIndex) && mftIndex < a->m_entryArray.Count() &&
        (a->m_entryArray[mftIndex].flags & FLAG_ENTRY_USED))
        DeleteStoredFile(a, mftIndex);
}

void RemoveIdsNaming(ArchiveMgr *a, u32 mftIndex) {
    if (mftIndex >= a->m_mftArray.Count()) return;
    while (a->m_mftArray[mftIndex].head != NO_NODE) {
        u32 n = a->m_mftArray[mftIndex].head;
        u32 slot = a->m_nodes[n].slot;
        IndexRemove(a, n);
        RemoveSlot(a, slot);
    }
}

void AddSlot(ArchiveMgr *a, u32 fileId, u32 mftIndex) {
    u32 slot;
    if (a->m_freeSlots.Count()) {
        slot = a->m_freeSlots[a->m_freeSlots.Count() - 1];
        a->m_freeSlots.SetCount(a->m_freeSlots.Count() - 1);
    } else {
        slot = a->m_slots.Add({});
    }
    // Slots past a shrunk end may still be on the free list.
    a->m_slots[slot] = {fileId, (i32)mftIndex};
    IndexInsert(a, fileId, slot, mftIndex);
}

// ---- writes ---------------------------------------------------------------------------------------------

void IssueWrite(ArchiveMgr *a, u64 offset, const void *data, u32 bytes) {
    ++a->m_writesOutstanding;
    a->m_io.write(a->m_user, offset, data, bytes);
}

void IssueFlush(ArchiveMgr *a) {
    ++a->m_flushesOutstanding;
    a->m_io.flush(a->m_user);
}

void WriteHeaderTail(ArchiveMgr *a) {
    u8 bytes[ARC_HEADER_BYTES];
    ArcHeaderPack(a->m_header, bytes);
    u8 *copy = a->m_headerTails[a->m_headerTailNext++ % HEADER_TAIL_COPIES];
    MemCopy(copy, bytes + ARC_HEADER_TAIL_OFFSET, ARC_HEADER_TAIL_BYTES);
    IssueWrite(a, ARC_HEADER_TAIL_OFFSET, copy, ARC_HEADER_TAIL_BYTES);
}

void MarkModified(ArchiveMgr *a) {
    a->m_dirty = true;
    if (a->m_writeState == STATE_READY && !a->m_header.IsModificationInProgress()) {
        a->m_header.m_flags |= ARC_HEADER_FLAG_MODIFYING;
        WriteHeaderTail(a);
    }
}

void AdvanceCommit(ArchiveMgr *a);

void Commit(ArchiveMgr *a) {
    ASSERT(a->m_dirty && a->m_writeState == STATE_READY && a->m_header.IsModificationInProgress());
    a->m_dirty = false;
    a->m_alloc.BeginCommit();

    u32 slotCount = a->m_slots.Count();
    a->m_dirBytes.SetCount(slotCount * ARC_SLOT_BYTES);
    ArcDirectoryPack(a->m_slots.Ptr(), slotCount, a->m_dirBytes.Ptr());
    Allocate(a, INDEX_DIRECTORY, slotCount * ARC_SLOT_BYTES, 0,
             CrcCompute(0, a->m_dirBytes.Ptr(), slotCount * ARC_SLOT_BYTES));
    if (slotCount)
        IssueWrite(a, a->m_entryArray[INDEX_DIRECTORY].offset, a->m_dirBytes.Ptr(),
                   slotCount * ARC_SLOT_BYTES);

    u32 count = a->m_entryArray.Count();
    ArcDescriptor descriptor = ArcDescriptorGet(a->m_entryArray[INDEX_DESCRIPTOR]);
    ASSERT(descriptor.signature == ARC_MFT_SIGNATURE);
    descriptor.generation = ArcNextGeneration(descriptor.generation);
    if (a->m_skipGeneration) descriptor.generation = ArcNextGeneration(descriptor.generation);
    a->m_skipGeneration = false;
    descriptor.count = count;
    ArcDescriptorSet(&a->m_entryArray[INDEX_DESCRIPTOR], descriptor);
    Allocate(a, INDEX_MFT, count * ARC_ENTRY_BYTES, 0, 0);
    a->m_entryArray[INDEX_MFT].crc = ArcMftCrc(a->m_entryArray.Ptr(), count);
    a->m_mftBytes.SetCount(count * ARC_ENTRY_BYTES);
    ArcMftPack(a->m_entryArray.Ptr(), count, a->m_mftBytes.Ptr());
    IssueWrite(a, a->m_entryArray[INDEX_MFT].offset, a->m_mftBytes.Ptr(), count * ARC_ENTRY_BYTES);

    a->m_header.m_mftOffset = a->m_entryArray[INDEX_MFT].offset;
    a->m_header.m_mftSize = count * ARC_ENTRY_BYTES;
    a->m_writeState = STATE_MFT_WRITTEN;
    a->m_commitFlushIssued = false;
    AdvanceCommit(a);
}

bool CanCommit(const ArchiveMgr *a) {
    return a->m_dirty && a->m_writeState == STATE_READY && !a->m_commitFailed && !a->m_writeFailed;
}

void CommitIfReady(ArchiveMgr *a) {
    if (CanCommit(a) && a->m_autoCommit) Commit(a);
}

// The commit could not be made durable: the header may still name the previous table, so the space that
// table uses stays taken until a later commit succeeds.
void AbortCommit(ArchiveMgr *a, u32 error) {
    a->m_commitError = error ? error : 3;
    a->m_commitFailed = true;
    a->m_alloc.CancelCommit();
    // Before the header write the new table is certainly not the header's: spoil its signature (as far
    // as the disk still takes writes) so that a later repair scan does not take it for the newest state.
    if (a->m_writeState == STATE_MFT_WRITTEN) {
        static const u8 s_noSignature[4] = {};
        IssueWrite(a, a->m_entryArray[INDEX_MFT].offset, s_noSignature, sizeof(s_noSignature));
    }
    a->m_writeState = STATE_READY;
    a->m_dirty = true;
    LogPrintfA(1, "Archive commit failed [%u]", a->m_commitError);
}

// Moves the running commit on as far as the completions seen allow:
// state 1: every write issued so far (data, directory, table) completed -> flush -> its completion ->
//          header tail write, flush, marker (state 2);
// state 2: the marker and every write and flush issued so far completed -> the commit is durable.
// A failed write or flush seen on the way leaves the header on the previous table.
void AdvanceCommit(ArchiveMgr *a) {
    if (a->m_writeState == STATE_MFT_WRITTEN) {
        if (!a->m_commitFlushIssued) {
            if (a->m_writesOutstanding) return;
            if (a->m_writeFailed) {
                AbortCommit(a, a->m_commitError);
                return;
            }
            a->m_flushFailed = 0;
            a->m_commitFlushIssued = true;
            IssueFlush(a);
            return;
        }
        if (a->m_flushesOutstanding) return;
        if (a->m_flushFailed || a->m_writeFailed) {
            AbortCommit(a, a->m_flushFailed ? a->m_flushFailed : a->m_commitError);
            return;
        }
        a->m_markerDone = false;
        a->m_writeState = STATE_HEADER_WRITTEN;
        WriteHeaderTail(a);
        IssueFlush(a);
        a->m_io.queueMarker(a->m_user);
        return;
    }
    if (a->m_writeState != STATE_HEADER_WRITTEN) return;
    if (!a->m_markerDone || a->m_writesOutstanding || a->m_flushesOutstanding) return;
    if (a->m_flushFailed || a->m_writeFailed) {
        AbortCommit(a, a->m_flushFailed ? a->m_flushFailed : a->m_commitError);
        return;
    }
    a->m_alloc.ReleaseDeferred();
    a->m_commitError = 0;
    a->m_writeState = STATE_READY;
    if (!a->m_dirty) {
        a->m_header.m_flags &= ~ARC_HEADER_FLAG_MODIFYING;
        WriteHeaderTail(a);
    } else {
        CommitIfReady(a);
    }
}

// ---- loading --------------------------------------------------------------------------------------------

bool ReadSync(ArchiveMgr *a, u64 offset, void *buffer, u32 bytes) {
    return a->m_io.readSync(a->m_user, offset, buffer, bytes);
}

bool HasUsedFiles(const TArray<ArcEntry> &entries) {
    for (u32 i = INDEX_FIRST_FILE; i < entries.Count(); ++i) {
        if (entries[i].flags & FLAG_ENTRY_USED) return true;
    }
    return false;
}

// A table and its directory as read from the file and checked, not yet the archive's.
struct LoadedTable {
    TArray<ArcEntry> entries;
    TArray<ArcDirSlot> slots; // empty when the table holds no file
};

// Reads the table of size bytes at offset and, when it holds files, the directory it describes; true when
// both pass the reader's checks.
bool ReadTable(ArchiveMgr *a, u64 offset, u32 size, LoadedTable *table) {
    if (!size || size % ARC_ENTRY_BYTES || offset > a->m_fileSize || size > a->m_fileSize - offset)
        return false;
    TArray<u8> bytes;
    bytes.SetCount(size);
    if (!ReadSync(a, offset, bytes.Ptr(), size)) return false;
    if (!ArcMftAccept(bytes.Ptr(), offset, size, a->m_fileSize, a->m_header.m_blockSize, &table->entries))
        return false;
    table->slots.SetCount(0);
    if (!HasUsedFiles(table->entries)) return true;
    // The table's checks put the directory's range inside the file.
    const ArcEntry &dir = table->entries[INDEX_DIRECTORY];
    if (!dir.size) return false;
    bytes.SetCount(dir.size);
    if (!ReadSync(a, dir.offset, bytes.Ptr(), dir.size)) return false;
    return ArcDirectoryAccept(bytes.Ptr(), dir, &table->slots);
}

// Walks the MFT indices the directory names and the used first-stream entries: ids naming an index that
// is no stored file's first entry go, then the stored files that no id names, then the chains that start
// at no first entry (streams of no file). The table has passed its checks, so each chain belongs to at
// most one file; deleting a file may shrink the table, so its count is read afresh. beyond: slots naming
// indices past the table, sorted by index.
void Reconcile(ArchiveMgr *a, TArray<ArcDirSlot> &beyond) {
    auto isFile = [a](u32 i) { return i >= INDEX_FIRST_FILE && (a->m_entryArray[i].flags & 3) == 3; };
    for (u32 i = 0; i < a->m_entryArray.Count(); ++i) {
        if (!RefCount(a, i) || isFile(i)) continue;
        LogPrintf(2, u"Entry %u exists in directory but not mft", i);
        RemoveIdsNaming(a, i);
        a->m_report |= ARCHIVE_REPORT_FILES_DROPPED;
    }
    for (u32 b = 0; b < beyond.Count(); ++b) {
        if (!b || beyond[b].mftIndex != beyond[b - 1].mftIndex)
            LogPrintf(2, u"Entry %u exists in directory but not mft", (u32)beyond[b].mftIndex);
        RemoveSlot(a, beyond[b].fileId); // fileId holds the slot here
        a->m_report |= ARCHIVE_REPORT_FILES_DROPPED;
    }
    for (u32 i = INDEX_FIRST_FILE; i < a->m_entryArray.Count(); ++i) {
        if (!isFile(i) || RefCount(a, i)) continue;
        LogPrintf(2, u"Entry %u exists in mft but not directory", i);
        DeleteStoredFile(a, i);
        a->m_report |= ARCHIVE_REPORT_FILES_DROPPED;
    }
    // Deleting whole chains leaves every other entry named as it was.
    TArray<u8> named;
    named.SetCount(a->m_entryArray.Count());
    MemZero(named.Ptr(), named.Count());
    for (u32 i = INDEX_FIRST_FILE; i < a->m_entryArray.Count(); ++i) {
        if (a->m_entryArray[i].flags & FLAG_ENTRY_USED) named[a->m_entryArray[i].nextStream] = 1;
    }
    for (u32 i = INDEX_FIRST_FILE; i < a->m_entryArray.Count(); ++i) {
        if ((a->m_entryArray[i].flags & 3) != FLAG_ENTRY_USED || named[i]) continue;
        LogPrintf(2, u"Entry %u is a stream of no file", i);
        DeleteStoredFile(a, i);
        a->m_report |= ARCHIVE_REPORT_FILES_DROPPED;
    }
}

// Makes a checked table the archive's: the entries, the free entry list and the allocator rebuilt from
// the ranges, the directory and its index; then reconciles the two.
void InstallTable(ArchiveMgr *a, const LoadedTable &table) {
    a->m_entryArray.SetCount(0);
    a->m_entryArray.AddCount(table.entries.Ptr(), table.entries.Count());
    a->m_freeEntries.Clear();
    for (u32 i = INDEX_FIRST_FILE; i < a->m_entryArray.Count(); ++i) {
        if (!(a->m_entryArray[i].flags & FLAG_ENTRY_USED)) a->m_freeEntries.Add(i);
    }
    // The table's checks proved the ranges aligned, inside the file and apart.
    TArray<u32> order;
    for (u32 i = INDEX_HEADER; i < a->m_entryArray.Count(); ++i) {
        if (a->m_entryArray[i].size) order.Add(i);
    }
    const ArcEntry *e = a->m_entryArray.Ptr();
    std::sort(order.Ptr(), order.Term(), [e](u32 x, u32 y) { return e[x].offset < e[y].offset; });
    u32 block = a->m_header.m_blockSize;
    a->m_alloc.Reset(block);
    u64 end = 0;
    for (u32 i = 0; i < order.Count(); ++i) end = ArcAlignUp(e[order[i]].offset + e[order[i]].size, block);
    a->m_alloc.SetEnd(end);
    u64 previous = 0;
    for (u32 i = 0; i < order.Count(); ++i) {
        u64 start = e[order[i]].offset & ~(u64)(block - 1);
        if (start > previous) a->m_alloc.AddFree(previous, start - previous);
        previous = ArcAlignUp(e[order[i]].offset + e[order[i]].size, block);
    }

    a->m_slots.SetCount(0);
    a->m_slots.AddCount(table.slots.Ptr(), table.slots.Count());
    a->m_freeSlots.Clear();
    IndexReset(a, a->m_slots.Count());
    // A slot may name any index: those past the table are not entered (the index keeps one record per
    // entry), only removed by the reconciliation, in slot order from the end so that the shrinking rule
    // applies as it would one by one.
    TArray<ArcDirSlot> beyond;
    for (u32 s = 0; s < a->m_slots.Count(); ++s) {
        const ArcDirSlot &slot = a->m_slots[s];
        if (slot.fileId == FILE_ID_UNUSED)
            a->m_freeSlots.Add(s);
        else if (slot.mftIndex > 0 && (u32)slot.mftIndex < a->m_entryArray.Count())
            IndexInsert(a, slot.fileId, s, (u32)slot.mftIndex);
        else if (slot.mftIndex > 0)
            beyond.Add({s, slot.mftIndex});
    }
    std::stable_sort(beyond.Ptr(), beyond.Term(), [](const ArcDirSlot &x, const ArcDirSlot &y) {
        return x.mftIndex != y.mftIndex ? x.mftIndex < y.mftIndex : x.fileId > y.fileId;
    });
    Reconcile(a, beyond);
}

u32 CeilChunks(u64 bytes) {
    return (u32)((bytes + REPAIR_CHUNK - 1) / REPAIR_CHUNK);
}

u32 Generation(const ArchiveMgr *a) {
    return ArcDescriptorGet(a->m_entryArray[INDEX_DESCRIPTOR]).generation;
}

// Scans the file for the table of the newest generation that passes the checks with its directory and
// makes it the archive's. False when there is none.
bool ScanForTable(ArchiveMgr *a, TArray<u8> &buffer, u32 *numerator, u32 denominator,
                  ArchiveProgressProc progress) {
    LoadedTable tables[2];
    u32 kept = 0; // tables[kept] is the newest so far; the other one takes the next candidate
    bool found = false;
    u32 keptGeneration = 0;
    u64 keptOffset = 0;
    u32 keptSize = 0;
    for (u64 chunk = 0; chunk < a->m_fileSize; chunk += REPAIR_CHUNK) {
        if (progress) progress(a->m_user, *numerator, denominator);
        ++*numerator;
        u32 bytes = (u32)std::min<u64>(REPAIR_CHUNK, a->m_fileSize - chunk);
        if (!ReadSync(a, chunk, buffer.Ptr(), bytes)) continue;
        for (u32 at = 0; at + ARC_ENTRY_BYTES <= bytes; at += a->m_header.m_blockSize) {
            ArcEntry first;
            ArcEntryUnpack(buffer.Ptr() + at, &first);
            ArcDescriptor d = ArcDescriptorGet(first);
            if (d.signature != ARC_MFT_SIGNATURE || d.reserved || d.count < INDEX_FIRST_FILE) continue;
            if (d.count > 0xFFFFFFFF / ARC_ENTRY_BYTES) continue;
            u32 size = d.count * ARC_ENTRY_BYTES;
            LoadedTable &candidate = tables[found ? 1 - kept : kept];
            if (!ReadTable(a, chunk + at, size, &candidate)) continue;
            u32 generation = ArcDescriptorGet(candidate.entries[INDEX_DESCRIPTOR]).generation;
            if (found && (i32)(generation - keptGeneration) <= 0) continue;
            kept = (u32)(&candidate - tables);
            found = true;
            keptGeneration = generation;
            keptOffset = chunk + at;
            keptSize = size;
        }
    }
    if (!found) return false;
    InstallTable(a, tables[kept]);
    a->m_header.m_mftOffset = keptOffset;
    a->m_header.m_mftSize = keptSize;
    return true;
}

// The file scan: every stored file with a stream whose bytes do not match their CRC goes with all its
// ids. Returns the number of stored files dropped.
u32 DropDamagedFiles(ArchiveMgr *a, TArray<u8> &buffer, u32 *numerator, u32 denominator, u32 fileShare,
                     ArchiveProgressProc progress) {
    u32 count = a->m_entryArray.Count();
    u32 scanned = 0;
    u32 dropped = 0;
    // The entry naming each one. Files are only deleted whole, so this holds for every entry still used.
    TArray<u32> owner;
    owner.SetCount(count);
    MemZero(owner.Ptr(), count * sizeof(u32));
    for (u32 i = INDEX_FIRST_FILE; i < count; ++i) {
        if (a->m_entryArray[i].flags & FLAG_ENTRY_USED) owner[a->m_entryArray[i].nextStream] = i;
    }
    for (u32 i = INDEX_FIRST_FILE; i < a->m_entryArray.Count(); ++i) {
        while ((u64)i * 65536 / count >= (u64)scanned * 65536 / fileShare && scanned < fileShare) {
            if (progress) progress(a->m_user, *numerator, denominator);
            ++*numerator;
            ++scanned;
        }
        const ArcEntry e = a->m_entryArray[i];
        if (!(e.flags & FLAG_ENTRY_USED)) continue;
        u32 crc = 0;
        if (e.size && e.offset + e.size <= a->m_fileSize) {
            for (u32 done = 0; done < e.size;) {
                u32 piece = std::min<u32>(buffer.Count(), e.size - done);
                if (!ReadSync(a, e.offset + done, buffer.Ptr(), piece)) MemZero(buffer.Ptr(), piece);
                crc = CrcCompute(crc, buffer.Ptr(), piece);
                done += piece;
            }
        }
        if (crc == e.crc) continue;
        // The reconciliation left every used entry on the chain of a first entry, and the checks proved
        // that nothing else names an entry: the walk back ends there.
        u32 first = i;
        while (!(a->m_entryArray[first].flags & FLAG_FIRST_STREAM)) {
            first = owner[first];
            ASSERT(first >= INDEX_FIRST_FILE);
        }
        RemoveIdsNaming(a, first);
        DeleteStoredFile(a, first);
        ++dropped;
    }
    return dropped;
}

// The repair: unless the table the header names loaded, the scan for the newest table; then the file scan.
// A writable archive commits the result, with a rebuilt header when the one on disk was damaged.
bool Repair(ArchiveMgr *a, bool tableLoaded, ArchiveProgressProc progress) {
    LogPrintfA(1, "Repairing corrupt archive");
    TArray<u8> buffer;
    // The scan reads whole chunks and the file scan pieces of a stream, both inside the file.
    buffer.SetCount((u32)std::min<u64>(REPAIR_CHUNK, std::max<u64>(a->m_fileSize, ARC_ENTRY_BYTES)));
    u32 scanShare = tableLoaded ? 0 : CeilChunks(a->m_fileSize);
    u32 fileShare = std::max<u32>(CeilChunks(a->m_fileSize), 10);
    u32 denominator = scanShare + fileShare;
    u32 numerator = 0;
    a->m_report |= ARCHIVE_REPORT_REPAIRED;
    if (!tableLoaded) {
        if (!ScanForTable(a, buffer, &numerator, denominator, progress)) {
            LogPrintfA(2, "Archive repair found no usable table");
            return false;
        }
        if (a->m_namedTableKnown &&
            (a->m_header.m_mftOffset != a->m_namedOffset || a->m_header.m_mftSize != a->m_namedSize)) {
            a->m_report |= ARCHIVE_REPORT_ROLLED_BACK;
            LogPrintfA(2,
                       "Archive table at offset %llu is damaged: the earlier table of generation %u was "
                       "taken, and the changes committed after it are lost",
                       (unsigned long long)a->m_namedOffset, Generation(a));
        }
    }
    u32 dropped = DropDamagedFiles(a, buffer, &numerator, denominator, fileShare, progress);
    if (dropped) a->m_report |= ARCHIVE_REPORT_FILES_DROPPED;
    if (progress) progress(a->m_user, denominator, denominator);
    LogPrintfA(1, "Archive repaired: table of generation %u at offset %llu, %u damaged files dropped",
               Generation(a), (unsigned long long)a->m_header.m_mftOffset, dropped);
    if (a->m_writable) {
        if (a->m_headRebuilt) {
            // The header names the table just taken, which is whole on disk.
            a->m_header.m_flags |= ARC_HEADER_FLAG_MODIFYING;
            u8 bytes[ARC_HEADER_BYTES];
            ArcHeaderPack(a->m_header, bytes);
            if (!a->m_io.writeSync(a->m_user, 0, bytes, ARC_HEADER_BYTES)) a->m_writeFailed = true;
        }
        MarkModified(a);
        Commit(a);
    }
    return true;
}

void CreateNew(ArchiveMgr *a) {
    a->m_entryArray.SetCount(INDEX_FIRST_FILE);
    for (u32 i = 0; i < INDEX_FIRST_FILE; ++i) a->m_entryArray[i] = {};
    a->m_freeEntries.Clear();
    ArcDescriptorSet(&a->m_entryArray[INDEX_DESCRIPTOR], {ARC_MFT_SIGNATURE, 0, 0, INDEX_FIRST_FILE});
    for (u32 i : {INDEX_HEADER, INDEX_MFT, INDEX_DIRECTORY}) a->m_entryArray[i].flags = 3;
    a->m_alloc.Reset(ARC_BLOCK_SIZE_DEFAULT);
    a->m_header = {
        ARC_SIGNATURE, ARC_HEADER_BYTES, ARC_BLOCK_SIZE_DEFAULT, 0, 0, 0, ARC_HEADER_FLAG_MODIFYING};
    a->m_header.m_headerCrc = ArcHeaderCrc(a->m_header);
    Allocate(a, INDEX_HEADER, ARC_HEADER_BYTES, 0, 0);
    u8 bytes[ARC_HEADER_BYTES];
    ArcHeaderPack(a->m_header, bytes);
    if (!a->m_io.writeSync(a->m_user, 0, bytes, ARC_HEADER_BYTES)) a->m_writeFailed = true;
    a->m_slots.Clear();
    a->m_freeSlots.Clear();
    IndexReset(a, 0);
    a->m_dirty = true;
    a->m_skipGeneration = false; // a new archive's first commit writes generation 1
    a->m_report = ARCHIVE_REPORT_CREATED;
    Commit(a);
}

enum LoadResult {
    LOAD_OK,
    LOAD_NO_ARCHIVE, // neither the archive nor a table of it could be found: the content is not ours to drop
    LOAD_NOTHING,    // nothing to lose: an empty file, or the header of an archive never committed
};

LoadResult Load(ArchiveMgr *a, ArchiveProgressProc progress) {
    if (!a->m_fileSize) return LOAD_NOTHING;
    u8 bytes[ARC_HEADER_BYTES] = {};
    bool headerRead = a->m_fileSize >= ARC_HEADER_BYTES && ReadSync(a, 0, bytes, ARC_HEADER_BYTES);
    ArcHeader raw;
    ArcHeaderUnpack(bytes, &raw);
    bool headSound = headerRead && ArcHeaderAccept(bytes, a->m_fileSize, &a->m_header);
    ArcHeaderTailState tail = headerRead ? ArcHeaderGetTailState(raw) : ARC_TAIL_DAMAGED;
    a->m_header = raw;
    a->m_headRebuilt = !headSound;
    if (!headSound) {
        // Damaged bytes 0-15 (or no archive at all): the repair scans in steps that find every table this
        // program writes, and of smaller blocks when the header still names them.
        u32 block = ARC_BLOCK_SIZE_DEFAULT;
        if (ArcIsBlockSizeValid(raw.m_blockSize) && raw.m_blockSize < block) block = raw.m_blockSize;
        a->m_header = {ARC_SIGNATURE,   ARC_HEADER_BYTES, block,      0,
                       raw.m_mftOffset, raw.m_mftSize,    raw.m_flags};
        a->m_header.m_headerCrc = ArcHeaderCrc(a->m_header);
    }
    // Whether the header still tells which table was committed last.
    a->m_namedTableKnown =
        raw.m_mftSize && (tail == ARC_TAIL_SOUND || (tail == ARC_TAIL_UNCHECKED && headSound));
    a->m_namedOffset = raw.m_mftOffset;
    a->m_namedSize = raw.m_mftSize;
    bool needsRepair = !headSound || tail == ARC_TAIL_DAMAGED || raw.m_mftOffset > a->m_fileSize ||
                       raw.m_mftSize > a->m_fileSize - raw.m_mftOffset ||
                       (raw.m_flags & ARC_HEADER_FLAG_REPAIR);
    // (Behind a damaged tail the repair's scan takes the newest table there is: nothing newer to skip.)
    a->m_skipGeneration = tail != ARC_TAIL_DAMAGED && raw.IsModificationInProgress();
    a->m_header.m_flags = tail == ARC_TAIL_DAMAGED ? 0 : raw.m_flags & ARC_HEADER_FLAG_BITS;
    a->m_header.m_flags &= ~(ARC_HEADER_FLAG_MODIFYING | ARC_HEADER_FLAG_REPAIR);
    bool tableLoaded = false;
    if (headSound && tail != ARC_TAIL_DAMAGED && raw.m_mftSize) {
        LoadedTable table;
        tableLoaded = ReadTable(a, raw.m_mftOffset, raw.m_mftSize, &table);
        if (tableLoaded) InstallTable(a, table);
    }
    if (tableLoaded && !needsRepair) return LOAD_OK;
    if (Repair(a, tableLoaded, progress)) return LOAD_OK;
    if (headSound && tail != ARC_TAIL_DAMAGED && !raw.m_mftSize) return LOAD_NOTHING;
    return LOAD_NO_ARCHIVE;
}

} // namespace

u32 ArchiveMgrOpen(u64 fileSize, bool writable, bool create, const ArchiveIoProcs &procs,
                   ArchiveProgressProc progress, void *user, ArchiveMgr **archive) {
    auto *a = NEW(ArchiveMgr);
    a->m_io = procs;
    a->m_user = user;
    a->m_writable = writable;
    a->m_fileSize = fileSize;
    LoadResult loaded = Load(a, progress);
    if (loaded != LOAD_OK) {
        if (!writable || (loaded == LOAD_NO_ARCHIVE && !create)) {
            if (loaded == LOAD_NO_ARCHIVE) LogPrintfA(2, "Not a valid archive: the file is left unchanged");
            delete a;
            *archive = nullptr;
            return 0;
        }
        if (loaded == LOAD_NO_ARCHIVE) LogPrintfA(1, "Not a valid archive: replaced by a new empty archive");
        CreateNew(a);
    }
    *archive = a;
    return 1;
}

void ArchiveMgrClose(ArchiveMgr *archive, u64 *end) {
    // Writes in flight may still read the table bytes freed here.
    ASSERT(!archive->m_writesOutstanding && !archive->m_flushesOutstanding);
    *end = archive->m_alloc.End();
    delete archive;
}

bool ArchiveMgrHasStream(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex) {
    *entryIndex = 0;
    u32 node = IndexFind(archive, fileId);
    if (node == NO_NODE) return false;
    *entryIndex = ArcFindStream(archive->m_entryArray.Ptr(), archive->m_entryArray.Count(),
                                archive->m_nodes[node].mftIndex, stream);
    return *entryIndex != 0;
}

bool ArchiveMgrGetStreamInfo(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex, u32 *size,
                             u32 *extraBytes) {
    if (!ArchiveMgrHasStream(archive, fileId, stream, entryIndex)) return false;
    *size = archive->m_entryArray[*entryIndex].size;
    *extraBytes = archive->m_entryArray[*entryIndex].extraBytes;
    return true;
}

void ArchiveMgrReadStream(ArchiveMgr *archive, u32 entryIndex, void *buffer, u32 *crc) {
    ASSERT(entryIndex >= INDEX_FIRST_FILE && entryIndex < archive->m_entryArray.Count());
    const ArcEntry &e = archive->m_entryArray[entryIndex];
    ASSERT(e.flags & FLAG_ENTRY_USED);
    *crc = e.crc;
    archive->m_io.readIntoBuffer(archive->m_user, e.size ? e.offset : ~(u64)0, buffer, e.size);
}

void ArchiveMgrWriteStream(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex, const void *data,
                           u32 size, u32 extraBytes) {
    ArchiveMgr *a = archive;
    ASSERT(fileId && a->m_writable && extraBytes <= size && extraBytes <= 0xFFFF);
    if (!a->m_dirty) MarkModified(a);
    u32 node = IndexFind(a, fileId);
    u32 index;
    if (node == NO_NODE) {
        index = TakeEntry(a);
        a->m_entryArray[index] = {0, 0, 0, FLAG_ENTRY_USED | FLAG_FIRST_STREAM, stream, 0, 0};
        AddSlot(a, fileId, index);
    } else {
        u32 first = a->m_nodes[node].mftIndex;
        index = ArcFindStream(a->m_entryArray.Ptr(), a->m_entryArray.Count(), first, stream);
        if (!index) {
            index = TakeEntry(a);
            a->m_entryArray[index] = {0, 0, 0, FLAG_ENTRY_USED, stream, a->m_entryArray[first].nextStream, 0};
            a->m_entryArray[first].nextStream = index;
        }
    }
    Allocate(a, index, size, extraBytes, CrcCompute(0, data, size));
    if (size) IssueWrite(a, a->m_entryArray[index].offset, data, size);
    *entryIndex = index;
    CommitIfReady(a);
}

bool ArchiveMgrLinkFile(ArchiveMgr *archive, u32 linkFileId, u32 existingFileId) {
    ArchiveMgr *a = archive;
    ASSERT(linkFileId && a->m_writable);
    u32 existing = IndexFind(a, existingFileId);
    if (existing == NO_NODE) return false;
    if (linkFileId == existingFileId) return true;
    u32 mftIndex = a->m_nodes[existing].mftIndex;
    u32 old = IndexFind(a, linkFileId);
    // Take a reference first so that the stored file survives when the link id was its other name.
    if (old != NO_NODE) {
        if (a->m_nodes[old].mftIndex == mftIndex) return true;
        RemoveFileId(a, old);
    }
    AddSlot(a, linkFileId, mftIndex);
    if (!a->m_dirty) MarkModified(a);
    CommitIfReady(a);
    return true;
}

bool ArchiveMgrDeleteFile(ArchiveMgr *archive, u32 fileId) {
    ASSERT(archive->m_writable);
    u32 node = IndexFind(archive, fileId);
    if (node == NO_NODE) return false;
    RemoveFileId(archive, node);
    if (!archive->m_dirty) MarkModified(archive);
    CommitIfReady(archive);
    return true;
}

bool ArchiveMgrGetFileIdRange(ArchiveMgr *archive, u32 fileId, u32 *lowest, u32 *highest) {
    *lowest = *highest = 0;
    u32 node = IndexFind(archive, fileId);
    if (node == NO_NODE) return false;
    *lowest = *highest = fileId;
    for (u32 n = archive->m_mftArray[archive->m_nodes[node].mftIndex].head; n != NO_NODE;
         n = archive->m_nodes[n].nextOfMft) {
        *lowest = std::min(*lowest, archive->m_nodes[n].fileId);
        *highest = std::max(*highest, archive->m_nodes[n].fileId);
    }
    return true;
}

void ArchiveMgrGetFiles(ArchiveMgr *archive, TArray<ArchiveFileRecord> *records) {
    records->Reserve(0x10000);
    for (u32 first = INDEX_FIRST_FILE; first < archive->m_entryArray.Count(); ++first) {
        if ((archive->m_entryArray[first].flags & 3) != 3) continue;
        u32 lowest = 0, highest = 0;
        for (u32 n = archive->m_mftArray[first].head; n != NO_NODE; n = archive->m_nodes[n].nextOfMft) {
            u32 id = archive->m_nodes[n].fileId;
            if (!lowest || id < lowest) lowest = id;
            if (id > highest) highest = id;
        }
        for (u32 index = first; index; index = archive->m_entryArray[index].nextStream) {
            const ArcEntry &e = archive->m_entryArray[index];
            records->Add({e.offset, e.size + e.extraBytes, e.stream, 0, 0, lowest, highest});
        }
    }
}

void ArchiveMgrSetAutoCommit(ArchiveMgr *archive, bool on) {
    archive->m_autoCommit = on;
    if (CanCommit(archive)) Commit(archive);
}

void ArchiveMgrRequestRepair(ArchiveMgr *archive) {
    archive->m_header.m_flags |= ARC_HEADER_FLAG_REPAIR;
    if (archive->m_writeState == STATE_READY) WriteHeaderTail(archive);
}

void ArchiveMgrOnIoComplete(ArchiveMgr *archive, u32 code, u32 result) {
    ArchiveMgr *a = archive;
    if (code == ARCHIVE_IO_WRITE) {
        if (a->m_writesOutstanding) --a->m_writesOutstanding;
        if (result) {
            a->m_writeFailed = true;
            if (!a->m_commitError) a->m_commitError = result;
        }
    } else if (code == ARCHIVE_IO_FLUSH) {
        if (a->m_flushesOutstanding) --a->m_flushesOutstanding;
        if (result && a->m_writeState != STATE_READY) a->m_flushFailed = result;
    } else if (code == ARCHIVE_IO_MARKER) {
        if (a->m_writeState == STATE_HEADER_WRITTEN) a->m_markerDone = true;
    }
    AdvanceCommit(a);
}

u32 ArchiveMgrGetOpenReport(ArchiveMgr *archive) {
    return archive->m_report;
}

u32 ArchiveMgrGetCommitError(ArchiveMgr *archive) {
    return archive->m_commitError;
}

void ArchiveMgrGetIndexStats(ArchiveMgr *archive, u32 *buckets, u32 *poolNodes, u32 *usedNodes) {
    *buckets = archive->m_buckets.Count();
    *poolNodes = archive->m_nodes.Count();
    *usedNodes = 0;
    for (u32 i = 0; i < archive->m_mftArray.Count(); ++i) *usedNodes += archive->m_mftArray[i].refCount;
}

bool ArchiveMgrIsBusy(ArchiveMgr *archive) {
    return archive->m_dirty || archive->m_writeState != STATE_READY || archive->m_writesOutstanding ||
           archive->m_flushesOutstanding;
}

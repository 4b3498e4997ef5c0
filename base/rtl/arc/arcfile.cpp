#include "base/rtl/arc/arcfile.h"

#include "base/compress/cmpapi.h"
#include "base/core/assert.h"
#include "base/core/seam.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/exefile.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <algorithm>
#include <string>
#include <unordered_set>

struct ArchiveOpenFile {
    u32 m_id = 0; // the stream's MFT entry index: its unique id while the stream exists (first word: the key)
    std::atomic<u32> m_refCount{0};
    bool m_set = false; // entered in the archive's table
    ExeArchive *m_archive = nullptr;
    u32 m_fileId = 0;
    u8 m_stream = 0;
    FileBuffer *m_buffer = nullptr;
    THashLink m_link;
};

struct ExeArchive : ExeFileObject {
    ArchiveOpenFile *m_activeFile = nullptr; // whose block the running archive-manager write writes
    ArchiveMgr *m_archiveMgr = nullptr;
    bool m_writable = false;
    bool m_modified = false; // written, linked or deleted since it was opened
    u32 m_ioCount = 0;       // outstanding flushes and markers; together they hold one reference
    THashDeclare<ArchiveOpenFile, HashKeyU32, offsetof(ArchiveOpenFile, m_link)> m_hashTable;
    ArchiveOpenProgressProc m_progress = nullptr;
};

namespace {

constexpr u8 COPY_MARK_COPY = 1;
constexpr u8 COPY_MARK_LAST = 2;

// ---- the archive manager's I/O procedures (called under the global lock) ----------------------------------

void IoCountAdd(ExeArchive *a) {
    if (!a->m_ioCount++) FileObjectAddRef(a);
}

void IoFlush(void *user) {
    auto *a = (ExeArchive *)user;
    IoCountAdd(a);
    g_exeFileOpsSeam.Get()->flush(a->m_conn, 1, IO_FILE_DONT_TRUNCATE, (unsigned_ptr)(ExeFileObject *)a);
}

// The destination is always the data of a whole block.
void IoReadIntoBuffer(void *user, u64 offset, void *buffer, u32 bytes) {
    FileIssueIo(FileBufferFromData(buffer), (ExeArchive *)user, false, offset, buffer, bytes);
}

bool IoReadSync(void *user, u64 offset, void *buffer, u32 bytes) {
    g_exeFileOpsSeam.Get()->read(((ExeArchive *)user)->m_conn, buffer, offset, bytes, FILE_IO_SYNC, 0);
    return g_exeFileOpsSeam.Get()->mapLastError() == FILE_SUCCESS;
}

void IoQueueMarker(void *user) {
    auto *a = (ExeArchive *)user;
    IoCountAdd(a);
    g_exeFileOpsSeam.Get()->queueMarker(a->m_conn, 1, (unsigned_ptr)(ExeFileObject *)a);
}

void IoWrite(void *user, u64 offset, const void *data, u32 bytes) {
    auto *a = (ExeArchive *)user;
    FileBuffer *active = a->m_activeFile ? a->m_activeFile->m_buffer : nullptr;
    if (active && data == active->Data()) {
        FileIssueIo(active, a, true, offset, data, bytes);
        return;
    }
    // The caller's memory may change as soon as this returns.
    FileBuffer *block = FileBufferCreate(bytes, false);
    MemCopy(block->Data(), data, bytes);
    FileIssueIo(block, a, true, offset, block->Data(), bytes);
    FileBufferRelease(block);
}

bool IoWriteSync(void *user, u64 offset, const void *data, u32 bytes) {
    g_exeFileOpsSeam.Get()->write(((ExeArchive *)user)->m_conn, data, offset, bytes, FILE_IO_SYNC, 0);
    return g_exeFileOpsSeam.Get()->mapLastError() == FILE_SUCCESS;
}

void ProgressAdapter(void *user, u32 numerator, u32 denominator) {
    auto *a = (ExeArchive *)user;
    if (a->m_progress) a->m_progress(numerator, denominator);
}

// ---- open-file records
// --------------------------------------------------------------------------------------

ArchiveOpenFile *RecordCreate(ExeArchive *a, u32 fileId, u8 stream, FileBuffer *block) {
    auto *rec = NEW(ArchiveOpenFile);
    rec->m_archive = a;
    rec->m_fileId = fileId;
    rec->m_stream = stream;
    rec->m_buffer = block;
    FileObjectAddRef(a);
    return rec;
}

void RecordEnter(ExeArchive *a, ArchiveOpenFile *rec, u32 id) {
    rec->m_id = id;
    rec->m_set = true;
    a->m_hashTable.Add(rec, HashU32(id));
}

void RecordUnset(ExeArchive *a, ArchiveOpenFile *rec) {
    if (!rec->m_set) return;
    a->m_hashTable.Unlink(rec);
    rec->m_set = false;
}

ArchiveOpenFile *RecordFind(ExeArchive *a, u32 id) {
    return a->m_hashTable.Find(id);
}

// A reference of an opener: on the record and on the archive.
void RecordAddRef(ArchiveOpenFile *rec) {
    rec->m_refCount.fetch_add(1);
    FileObjectAddRef(rec->m_archive);
}

void RecordRelease(ArchiveOpenFile *rec) {
    ExeArchive *a = rec->m_archive;
    u32 previous = rec->m_refCount.fetch_sub(1);
    ASSERT(previous);
    if (previous == 1) {
        RecordUnset(a, rec);
        FileBufferRelease(rec->m_buffer);
        delete rec;
        FileObjectRelease(a); // the record's own reference
    }
    FileObjectRelease(a); // the opener's
}

// After ids were deleted or relinked: records whose (file id, stream) no longer leads to their entry
// leave the table, so that a reused entry index never finds old content. Their holders keep the content
// they opened: a read under way completes whole, because the freed range is reused only after a commit's
// marker, which the file's queue runs after every earlier request.
void RecordsCheck(ExeArchive *a) {
    for (ArchiveOpenFile *rec = a->m_hashTable.Head(); rec;) {
        ArchiveOpenFile *next = a->m_hashTable.Next(rec);
        u32 id;
        if (!ArchiveMgrHasStream(a->m_archiveMgr, rec->m_fileId, rec->m_stream, &id) || id != rec->m_id) {
            LogPrintfA(1, "File 0x%x stream 0x%x replaced while open: its readers keep the old content",
                       rec->m_fileId, rec->m_stream);
            RecordUnset(a, rec);
        }
        rec = next;
    }
}

void ReplaceBuffer(ArchiveOpenFile *rec, FileBuffer *block) {
    FileBuffer *old = rec->m_buffer;
    rec->m_buffer = block;
    FileBufferRelease(old);
}

// Moves the caller's lock from block to a new block (whose creation reference it takes), which becomes
// the record's content unless the record got other content meanwhile.
FileBuffer *LockInstead(ArchiveOpenFile *rec, FileBuffer *block, FileBuffer *newBlock) {
    FileBufferLock(newBlock);
    if (rec->m_buffer == block)
        ReplaceBuffer(rec, newBlock);
    else
        FileBufferRelease(newBlock);
    FileBufferUnlock(block);
    return newBlock;
}

std::atomic<FileDecodeProc> s_decodeProc{nullptr};

// Decompresses a stored block the caller has locked into a new locked block, which becomes the record's
// content unless the record got other content meanwhile; null when the bytes do not decode. The global
// lock is left meanwhile, so that completions and other streams do not wait behind a large stream: the
// bytes of a stored block that parsed as compressed never change, and every new state is taken under the
// lock again.
FileBuffer *Expand(FileLock &lock, ArchiveOpenFile *rec, FileBuffer *block, u32 uncompressed, u32 payload) {
    lock.unlock();
    if (FileDecodeProc proc = s_decodeProc.load()) proc(rec->m_fileId, rec->m_stream);
    FileBuffer *expanded = FileBufferCreate(uncompressed, false);
    bool decoded = CmpDecompress(expanded->Data(), uncompressed, block->Data(), payload, nullptr, 0);
    lock.lock();
    if (!decoded) {
        FileBufferRelease(expanded);
        return nullptr;
    }
    return LockInstead(rec, block, expanded);
}

// A new block (the caller's reference) into which the read of an entry's stored bytes has started. A size
// from the file that no block can hold gives an empty block with its error flag set: the stream is corrupt.
FileBuffer *StartStoredRead(ExeArchive *a, u32 entry, u32 size, u32 extra) {
    if (size > FILE_BUFFER_MAX_BYTES) {
        FileBuffer *block = FileBufferCreate(0, false);
        block->m_error = true;
        return block;
    }
    FileBuffer *block = FileBufferCreate(size, false);
    block->m_extraBytes = extra;
    if (size) {
        u32 crc = 0;
        ArchiveMgrReadStream(a->m_archiveMgr, entry, block->Data(), &crc);
        block->m_crc = crc;
    }
    return block;
}

// Reads a stream's stored bytes into a new block (the caller's reference) and waits for them. Null when
// the stream does not exist. The block's error flag tells a CRC mismatch.
FileBuffer *ReadStored(FileLock &lock, ExeArchive *a, u32 fileId, u8 stream) {
    u32 entry, size, extra;
    if (!ArchiveMgrGetStreamInfo(a->m_archiveMgr, fileId, stream, &entry, &size, &extra)) return nullptr;
    FileBuffer *block = StartStoredRead(a, entry, size, extra);
    if (block->m_op == OP_READING) FileWaitRead(lock, block);
    return block;
}

// Writes a block's bytes as they are (its trailer included) as the stream's new content.
u32 WriteStored(ExeArchive *a, ArchiveOpenFile *rec, u32 fileId, u8 stream) {
    a->m_modified = true;
    a->m_activeFile = rec;
    u32 id = 0;
    ArchiveMgrWriteStream(a->m_archiveMgr, fileId, stream, &id, rec->m_buffer->Data(),
                          rec->m_buffer->m_totalBytes, rec->m_buffer->m_extraBytes);
    a->m_activeFile = nullptr;
    return id;
}

} // namespace

// ---- objects
// -----------------------------------------------------------------------------------------------

void FileSetDecodeProc(FileDecodeProc proc) {
    s_decodeProc = proc;
}

ExeArchive *ExeFileObjectGetArchive(ExeFileObject *object) {
    return object && object->m_kind == FILE_OBJECT_ARCHIVE ? static_cast<ExeArchive *>(object) : nullptr;
}

ExeFileObject *ExeArchiveGetObject(ExeArchive *archive) {
    return archive;
}

ExeArchive *ExeArchiveOpen(const wchar *fullPath, u32 flags, u32 *error, ArchiveOpenProgressProc progress) {
    flags |= FILE_OPEN_READ;
    FileLock lock(FileLayerLock());
    // A just closed object of the path may still hold the file (and its sharing lock) for a moment.
    FileWaitClosing(lock, fullPath);
    if (ExeFileObject *found = FileTableFind(fullPath)) {
        ExeArchive *a = ExeFileObjectGetArchive(found);
        if (!a) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        if (flags & FILE_OPEN_WRITE) {
            if (a->m_writeError) {
                *error = a->m_writeError;
                return nullptr;
            }
            // Its archive manager was opened read only: it cannot take writes now.
            if (!a->m_writable) {
                *error = FILE_ERROR_IN_USE;
                return nullptr;
            }
        }
        FileObjectAddRef(a);
        *error = FILE_SUCCESS;
        return a;
    }
    auto *a = NEW(ExeArchive);
    a->m_kind = FILE_OBJECT_ARCHIVE;
    if (!FileObjectOpenConn(a, fullPath, flags, error)) {
        delete a;
        return nullptr;
    }
    a->m_writable = (flags & FILE_OPEN_WRITE) != 0;
    ArchiveIoProcs procs = {nullptr, IoReadIntoBuffer, IoReadSync, nullptr, nullptr, nullptr};
    if (!a->m_writeError) {
        procs.flush = IoFlush;
        procs.queueMarker = IoQueueMarker;
        procs.write = IoWrite;
        procs.writeSync = IoWriteSync;
    }
    FileTableAdd(a);
    a->m_progress = progress;
    // A new archive commits at once: its I/O takes references of its own.
    bool create = a->m_writable && (flags & FILE_OPEN_REPLACE_INVALID);
    u32 opened =
        ArchiveMgrOpen(a->m_size, a->m_writable, create, procs, ProgressAdapter, a, &a->m_archiveMgr);
    a->m_progress = nullptr;
    if (!opened) {
        LogPrintf(2, u"Cannot open archive %s", fullPath);
        FileTableRemove(a);
        FileObjectCloseConn(a, IO_FILE_DONT_TRUNCATE);
        FREE(a->m_path);
        a->m_refCount = 0;
        delete a;
        *error = FILE_ERROR_ARCHIVE_OPEN;
        return nullptr;
    }
    *error = FILE_SUCCESS;
    return a;
}

void ExeArchiveAddRef(ExeArchive *archive) {
    FileObjectAddRef(archive);
}

void ExeArchiveClose(ExeArchive *archive) {
    FileLock lock(FileLayerLock());
    FileObjectRelease(archive);
}

void ExeArchiveDestroy(ExeArchive *a) {
    if (a->m_hashTable.Head()) {
        std::string text;
        for (ArchiveOpenFile *rec = a->m_hashTable.Head(); rec; rec = a->m_hashTable.Next(rec)) {
            char line[48];
            snprintf(line, sizeof(line), "File 0x%x:0x%x\r\n", rec->m_fileId, rec->m_stream);
            text += line;
        }
        ErrLogAddSection("Open files", text.c_str());
        ASSERTMSG(!a->m_hashTable.Head(), "!m_hashTable.Head()");
    }
    ASSERT(!a->m_ioCount);
    u64 end = 0;
    u32 commitError = ArchiveMgrGetCommitError(a->m_archiveMgr);
    ArchiveMgrClose(a->m_archiveMgr, &end);
    // After a failed commit the header may still name space past the manager's end: keep the length.
    FileObjectCloseConn(a, a->m_modified && !commitError ? end : IO_FILE_DONT_TRUNCATE);
    FileTableRemove(a);
    FREE(a->m_path);
    delete a;
}

void ExeArchiveOnIoComplete(ExeArchive *a, u32 code, u32 result, FileBuffer *block) {
    if (block) {
        // A failed write must keep the next commit from switching to tables that name it.
        if (code == NOTIFY_FILE_WRITE) ArchiveMgrOnIoComplete(a->m_archiveMgr, ARCHIVE_IO_WRITE, result);
        return;
    }
    ArchiveMgrOnIoComplete(a->m_archiveMgr, code, result);
    ASSERT(a->m_ioCount);
    if (!--a->m_ioCount) FileObjectRelease(a);
}

// ---- streams
// -------------------------------------------------------------------------------------------------

bool ExeArchiveOpenStream(ExeArchive *a, u32 fileId, u8 stream, u32 flags, ArchiveOpenFile **openFile) {
    FileLock lock(FileLayerLock());
    u32 id, size, extra;
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ArchiveMgrHasStream(a->m_archiveMgr, fileId, stream, &id);
    if (!(flags & FILE_OPEN_READ)) return true;
    FileThrottle(lock);
    if (!ArchiveMgrGetStreamInfo(a->m_archiveMgr, fileId, stream, &id, &size, &extra))
        return (flags & FILE_OPEN_WRITE) != 0;
    ASSERT(!*openFile);
    ArchiveOpenFile *rec = RecordFind(a, id);
    if (!rec) {
        rec = RecordCreate(a, fileId, stream, StartStoredRead(a, id, size, extra));
        RecordEnter(a, rec, id);
    }
    RecordAddRef(rec);
    *openFile = rec;
    return true;
}

bool ExeArchiveIsStreamReady(ExeArchive *a, ArchiveOpenFile *rec) {
    FileLock lock(FileLayerLock());
    // A record whose stream was deleted or relinked meanwhile (it left the table) still reads its block.
    return !rec || rec->m_buffer->m_op != OP_READING;
}

const void *ExeArchiveReadStream(ExeArchive *a, ArchiveOpenFile *rec, u32 *bytes) {
    if (!rec) {
        *bytes = 0;
        return ExeFileBlockLockNew(0);
    }
    FileLock lock(FileLayerLock());
    FileBuffer *block;
    for (;;) {
        block = rec->m_buffer;
        FileBufferLock(block);
        if (block->m_op != OP_READING) break;
        FileWaitRead(lock, block);
        if (rec->m_buffer == block) break;
        FileBufferUnlock(block);
    }
    bool decodeFailed = false;
    if (!block->m_error) {
        if (!block->m_extraBytes) {
            *bytes = block->m_totalBytes;
            return block->Data();
        }
        u32 uncompressed = 0;
        u32 payload =
            block->m_totalBytes >= block->m_extraBytes ? block->m_totalBytes - block->m_extraBytes : 0;
        switch (ArcTrailerParse(block->Data(), block->m_totalBytes, block->m_extraBytes, &uncompressed)) {
        case ARC_STREAM_PLAIN: *bytes = payload; return block->Data();
        case ARC_STREAM_COMPRESSED:
            // The size comes from the file: checked before anything is allocated for it.
            if (CmpSizesValid(uncompressed, payload)) {
                if (FileBuffer *expanded = Expand(lock, rec, block, uncompressed, payload)) {
                    *bytes = uncompressed;
                    return expanded->Data();
                }
                decodeFailed = true;
            }
            break;
        case ARC_STREAM_CORRUPT: break;
        }
    }
    LogPrintfA(2, "File 0x%x stream 0x%x is corrupt", rec->m_fileId, rec->m_stream);
    if (decodeFailed) {
        // Other readers may still be decoding the stored bytes: they stay as they are, and an empty block
        // becomes the record's content instead.
        block = LockInstead(rec, block, FileBufferCreate(0, false));
    }
    FileBufferSetSize(block, 0);
    block->m_extraBytes = 0;
    block->m_error = true;
    if (a->m_writable && !a->m_writeError) ArchiveMgrRequestRepair(a->m_archiveMgr);
    *bytes = 0;
    return block->Data();
}

namespace {

// The stored form of new content: compressed with the one trailer record when that saves at least 8
// bytes, else the plain data.
FileBuffer *MakeStoredBlock(const void *data, u32 bytes, u32 flags) {
    FileBuffer *block = FileBufferCreate(bytes, false);
    u32 stored = bytes;
    u32 extra = 0;
    if (flags & ARCHIVE_WRITE_UNCOMPRESSED) {
        MemCopy(block->Data(), data, bytes);
    } else {
        u32 compressed = bytes;
        CmpCompress(block->Data(), &compressed, data, bytes, nullptr, 0, 0);
        if (compressed >= bytes) {
            // Left as the compressor stored it: the plain data.
        } else if (bytes - compressed < ARC_RECORD_COMPRESSED_BYTES) {
            // The trailer would eat the saving.
            MemCopy(block->Data(), data, bytes);
        } else {
            extra = ArcTrailerWriteCompressed(block->Data() + compressed, bytes);
            stored = compressed + extra;
        }
    }
    FileBufferSetSize(block, stored);
    block->m_extraBytes = extra;
    return block;
}

} // namespace

void ExeArchiveWriteStream(ExeArchive *a, u32 fileId, u8 stream, const void *data, u32 bytes, u32 flags,
                           ArchiveOpenFile **openFile) {
    ASSERT(data || !bytes);
    // Compression touches nothing shared: it runs before the global lock is taken.
    FileBuffer *block = MakeStoredBlock(data, bytes, flags);
    FileLock lock(FileLayerLock());
    FileThrottle(lock);
    a->m_modified = true;
    u32 id = 0;
    ArchiveOpenFile *rec = nullptr;
    if (ArchiveMgrHasStream(a->m_archiveMgr, fileId, stream, &id)) rec = RecordFind(a, id);
    bool isNew = !rec;
    if (isNew) rec = RecordCreate(a, fileId, stream, FileBufferCreate(0, false));
    if (*openFile != rec) {
        RecordAddRef(rec);
        if (*openFile) RecordRelease(*openFile);
        *openFile = rec;
    }
    ReplaceBuffer(rec, block);

    u32 written = WriteStored(a, rec, fileId, stream);
    if (isNew)
        RecordEnter(a, rec, written);
    else
        ASSERT(rec->m_id == written);
}

void ExeArchiveCloseStream(ExeArchive *a, ArchiveOpenFile **openFile) {
    if (!*openFile) return;
    FileLock lock(FileLayerLock());
    RecordRelease(*openFile);
    *openFile = nullptr;
}

bool ExeArchiveHasStream(ExeArchive *a, u32 fileId, u8 stream) {
    FileLock lock(FileLayerLock());
    u32 id;
    return ArchiveMgrHasStream(a->m_archiveMgr, fileId, stream, &id);
}

bool ExeArchiveGetStoredSize(ExeArchive *a, u32 fileId, u8 stream, u32 *storedBytes, u32 *extraBytes) {
    FileLock lock(FileLayerLock());
    u32 entry;
    return ArchiveMgrGetStreamInfo(a->m_archiveMgr, fileId, stream, &entry, storedBytes, extraBytes);
}

bool ExeArchiveLinkFile(ExeArchive *a, u32 linkFileId, u32 existingFileId) {
    FileLock lock(FileLayerLock());
    a->m_modified = true;
    bool linked = ArchiveMgrLinkFile(a->m_archiveMgr, linkFileId, existingFileId);
    RecordsCheck(a);
    return linked;
}

bool ExeArchiveDeleteFile(ExeArchive *a, u32 fileId) {
    FileLock lock(FileLayerLock());
    a->m_modified = true;
    bool deleted = ArchiveMgrDeleteFile(a->m_archiveMgr, fileId);
    RecordsCheck(a);
    return deleted;
}

bool ExeArchiveGetFileIdRange(ExeArchive *a, u32 fileId, u32 *lowest, u32 *highest) {
    FileLock lock(FileLayerLock());
    return ArchiveMgrGetFileIdRange(a->m_archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetAutoCommit(ExeArchive *a, bool on) {
    FileLock lock(FileLayerLock());
    ArchiveMgrSetAutoCommit(a->m_archiveMgr, on);
}

void ExeArchiveGetFiles(ExeArchive *a, TArray<ArchiveFileRecord> *records) {
    FileLock lock(FileLayerLock());
    ArchiveMgrGetFiles(a->m_archiveMgr, records);
}

void ExeArchiveRequestRepair(ExeArchive *a) {
    FileLock lock(FileLayerLock());
    if (a->m_writable && !a->m_writeError) ArchiveMgrRequestRepair(a->m_archiveMgr);
}

u32 ExeArchiveGetOpenReport(ExeArchive *a) {
    FileLock lock(FileLayerLock());
    return ArchiveMgrGetOpenReport(a->m_archiveMgr);
}

u32 ExeArchiveGetCommitError(ExeArchive *a) {
    FileLock lock(FileLayerLock());
    return ArchiveMgrGetCommitError(a->m_archiveMgr);
}

// ---- copy
// ----------------------------------------------------------------------------------------------------

namespace {

bool ByIdAndStream(const ArchiveFileRecord &x, const ArchiveFileRecord &y) {
    if (x.lowestFileId != y.lowestFileId) return x.lowestFileId < y.lowestFileId;
    return x.stream < y.stream;
}

// Gives the copied file (under its temporary id) the ids lowest and highest: every id naming the file
// that lowest names now goes first, with its bit-31 twin.
void SwitchIds(ExeArchive *dst, u32 lowest, u32 highest, u32 temp) {
    ArchiveMgr *mgr = dst->m_archiveMgr;
    u32 anchor = lowest;
    u32 low, high;
    while (ArchiveMgrGetFileIdRange(mgr, anchor, &low, &high)) {
        ArchiveMgrDeleteFile(mgr, low);
        u32 twin = low | FILE_ID_TEMP_BIT;
        if (twin != temp && twin != low) ArchiveMgrDeleteFile(mgr, twin);
        if (low == anchor) anchor = high;
    }
    ArchiveMgrLinkFile(mgr, highest, temp);
    if (lowest != highest) ArchiveMgrLinkFile(mgr, lowest, temp);
    ArchiveMgrDeleteFile(mgr, temp);
}

} // namespace

void ExeArchiveCopyFiles(ExeArchive *src, ExeArchive *dst, const TArray<ArchiveFileRecord> &records,
                         ArchiveCopyProgressProc progress, void *user, bool *canceled) {
    ASSERT(src != dst);
    *canceled = false;
    FileLock lock(FileLayerLock());
    TArray<ArchiveFileRecord> have;
    ArchiveMgrGetFiles(dst->m_archiveMgr, &have);
    std::sort(have.Ptr(), have.Term(), ByIdAndStream);

    TArray<ArchiveFileRecord> list;
    list.AddCount(records.Ptr(), records.Count());
    std::sort(list.Ptr(), list.Term(), ByIdAndStream);
    // A stored file is copied whole when the destination lacks any of its streams: the ids then name the
    // copy, which must not miss the streams the destination had.
    for (u32 first = 0; first < list.Count();) {
        u32 end = first;
        bool missing = false;
        while (end < list.Count() && list[end].highestFileId == list[first].highestFileId &&
               list[end].lowestFileId == list[first].lowestFileId) {
            missing = missing || !std::binary_search(have.Ptr(), have.Term(), list[end], ByIdAndStream);
            ++end;
        }
        u32 last = first;
        for (u32 i = first; i < end; ++i) {
            list[i].mark = missing ? COPY_MARK_COPY : 0;
            if (list[i].offset > list[last].offset) last = i;
        }
        if (missing) list[last].mark |= COPY_MARK_LAST;
        first = end;
    }
    std::sort(list.Ptr(), list.Term(),
              [](const ArchiveFileRecord &x, const ArchiveFileRecord &y) { return x.offset < y.offset; });
    u64 total = 0, done = 0;
    for (u32 i = 0; i < list.Count(); ++i) {
        if (list[i].mark & COPY_MARK_COPY) total += list[i].bytes;
    }

    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, false);
    FileSetThrottleLimit(FILE_THROTTLE_COPY_BYTES);
    std::unordered_set<u32> started, failed;
    for (u32 i = 0; i < list.Count() && !*canceled; ++i) {
        const ArchiveFileRecord r = list[i];
        if (!(r.mark & COPY_MARK_COPY)) continue;
        FileThrottle(lock);
        u32 temp = r.highestFileId | FILE_ID_TEMP_BIT;
        if (started.insert(r.highestFileId).second) ArchiveMgrDeleteFile(dst->m_archiveMgr, temp);
        FileBuffer *block = ReadStored(lock, src, r.highestFileId, r.stream);
        if (!block || block->m_error) {
            failed.insert(r.highestFileId);
        } else {
            // Empty streams are written too: the copy must have every stream the ids will name.
            ArchiveOpenFile writer;
            writer.m_buffer = block;
            WriteStored(dst, &writer, temp, r.stream);
        }
        if (block) FileBufferRelease(block);
        done += r.bytes;
        if (r.mark & COPY_MARK_LAST) {
            if (failed.count(r.highestFileId))
                ArchiveMgrDeleteFile(dst->m_archiveMgr, temp);
            else
                SwitchIds(dst, r.lowestFileId, r.highestFileId, temp);
            started.erase(r.highestFileId);
        }
        if (progress && !progress(user, done, total)) *canceled = true;
    }
    // A canceled copy leaves no half-copied file behind.
    for (u32 id : started) ArchiveMgrDeleteFile(dst->m_archiveMgr, id | FILE_ID_TEMP_BIT);
    RecordsCheck(dst);
    FileSetThrottleLimit(0);
    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, true);
}

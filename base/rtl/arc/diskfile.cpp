#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/seam.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/exefile.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <algorithm>
#include <deque>

namespace {

// One queued piece of a write: bytes of the content block written at offset (the block's data at the
// same offset), or without a block the file's end set at offset.
struct DiskRequest {
    u64 offset;
    u32 bytes;
    bool flushFirst; // everything written before must be durable first
    FileBuffer *block;
};

// Largest file read whole: its content must fit one block.
constexpr u64 DISK_FILE_MAX_READ = MAX_ALLOC - sizeof(FileBuffer) - 2;

} // namespace

struct ExeDiskFile : ExeFileObject {
    FileBuffer *m_buffer = nullptr; // the content
    std::deque<DiskRequest> m_queue;
    u64 m_highestEnd = 0; // the file's end as far as anything was ever in it
    u64 m_length = 0;     // the length of the current content
    u32 m_flushCount = 0;
    u32 m_writeCount = 0; // at most one
    u32 m_ioCount = 0;    // outstanding flushes; together they hold one reference
};

namespace {

void IssueFlush(ExeDiskFile *df, u64 truncateSize) {
    ++df->m_flushCount;
    if (!df->m_ioCount++) FileObjectAddRef(df);
    g_exeFileOpsSeam.Get()->flush(df->m_conn, 1, truncateSize, (unsigned_ptr)(ExeFileObject *)df);
}

// Issues a request; the queue's block reference goes with it.
void IssueRequest(ExeDiskFile *df, const DiskRequest &request) {
    if (!request.block) {
        IssueFlush(df, request.offset);
        return;
    }
    ++df->m_writeCount;
    FileIssueIo(request.block, df, true, request.offset, request.block->Data() + request.offset,
                request.bytes);
    df->m_highestEnd = std::max(df->m_highestEnd, request.offset + request.bytes);
    FileBufferRelease(request.block);
}

void Submit(ExeDiskFile *df, const DiskRequest &request) {
    if (request.block) FileBufferAddRef(request.block);
    if (df->m_writeCount || df->m_flushCount || !df->m_queue.empty()) {
        df->m_queue.push_back(request);
    } else if (request.block && request.flushFirst) {
        df->m_queue.push_back(request);
        IssueFlush(df, IO_FILE_DONT_TRUNCATE);
    } else {
        IssueRequest(df, request);
    }
}

void IssueNext(ExeDiskFile *df, bool afterFlush) {
    if (df->m_queue.empty() || df->m_writeCount || df->m_flushCount) return;
    if (!afterFlush && df->m_queue.front().block && df->m_queue.front().flushFirst) {
        IssueFlush(df, IO_FILE_DONT_TRUNCATE);
        return;
    }
    DiskRequest next = df->m_queue.front();
    df->m_queue.pop_front();
    IssueRequest(df, next);
}

// After a failed write or flush the rest of a rewrite must not land: in the crash-safe order the head
// would otherwise overwrite the old content next to a tail that never arrived.
void DropQueue(ExeDiskFile *df, u32 result) {
    LogPrintfA(2, "File write failed [%u]; %u queued writes dropped", result, (u32)df->m_queue.size());
    for (const DiskRequest &request : df->m_queue) {
        if (request.block) FileBufferRelease(request.block);
    }
    df->m_queue.clear();
}

void StartRead(ExeDiskFile *df) {
    FileBuffer *block = FileBufferCreate((u32)df->m_length, false);
    df->m_buffer = block;
    if (df->m_length) FileIssueIo(block, df, false, 0, block->Data(), (u32)df->m_length);
}

} // namespace

ExeDiskFile *ExeFileObjectGetDiskFile(ExeFileObject *object) {
    return object && object->m_kind == FILE_OBJECT_DISK ? static_cast<ExeDiskFile *>(object) : nullptr;
}

ExeFileObject *ExeDiskFileGetObject(ExeDiskFile *file) {
    return file;
}

ExeDiskFile *ExeDiskFileOpen(const wchar *fullPath, u32 flags, u32 *error) {
    FileLock lock(FileLayerLock());
    FileThrottle(lock);
    // A just closed object of the path may still hold the file (and its sharing lock) for a moment.
    FileWaitClosing(lock, fullPath);
    if (ExeFileObject *found = FileTableFind(fullPath)) {
        ExeDiskFile *df = ExeFileObjectGetDiskFile(found);
        if (!df) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && df->m_writeError) {
            *error = df->m_writeError;
            return nullptr;
        }
        if ((flags & FILE_OPEN_READ) && !df->m_buffer) {
            if (df->m_length > DISK_FILE_MAX_READ) {
                *error = FILE_ERROR_ACCESS;
                return nullptr;
            }
            StartRead(df);
        }
        FileObjectAddRef(df);
        *error = FILE_SUCCESS;
        return df;
    }
    auto *df = NEW(ExeDiskFile);
    df->m_kind = FILE_OBJECT_DISK;
    if (!FileObjectOpenConn(df, fullPath, flags, error)) {
        delete df;
        return nullptr;
    }
    // Content is held in one block: a larger file cannot be read whole.
    if ((flags & FILE_OPEN_READ) && df->m_size > DISK_FILE_MAX_READ) {
        FileObjectCloseConn(df, IO_FILE_DONT_TRUNCATE);
        FREE(df->m_path);
        df->m_refCount = 0;
        delete df;
        *error = FILE_ERROR_ACCESS;
        return nullptr;
    }
    df->m_length = df->m_size;
    df->m_highestEnd = df->m_size;
    FileTableAdd(df);
    if (flags & FILE_OPEN_READ) StartRead(df);
    *error = FILE_SUCCESS;
    return df;
}

void ExeDiskFileClose(ExeDiskFile *file) {
    FileLock lock(FileLayerLock());
    FileObjectRelease(file);
}

void ExeDiskFileDestroy(ExeDiskFile *df) {
    ASSERT(df->m_queue.empty() && !df->m_ioCount && !df->m_writeCount);
    // A shorter rewrite without the safe order leaves old bytes behind the new end until now.
    FileObjectCloseConn(df, df->m_highestEnd > df->m_length ? df->m_length : IO_FILE_DONT_TRUNCATE);
    if (df->m_buffer) FileBufferRelease(df->m_buffer);
    FileTableRemove(df);
    FREE(df->m_path);
    delete df;
}

void ExeDiskFileOnIoComplete(ExeDiskFile *df, u32 code, u32 result, FileBuffer *block) {
    if (code == NOTIFY_FILE_READ) return;
    if (block) {
        ASSERT(df->m_writeCount);
        --df->m_writeCount;
        if (result) DropQueue(df, result);
        IssueNext(df, false);
        return;
    }
    ASSERT(df->m_flushCount && df->m_ioCount);
    --df->m_flushCount;
    if (result) DropQueue(df, result);
    IssueNext(df, true);
    if (!--df->m_ioCount) FileObjectRelease(df);
}

bool ExeDiskFileIsReady(ExeDiskFile *df) {
    FileLock lock(FileLayerLock());
    return !df->m_buffer || df->m_buffer->m_op != OP_READING;
}

const void *ExeDiskFileLockData(ExeDiskFile *df, u32 *bytes) {
    FileLock lock(FileLayerLock());
    if (!df->m_buffer) {
        lock.unlock();
        *bytes = 0;
        return ExeFileBlockLockNew(0);
    }
    FileBuffer *block;
    for (;;) {
        block = df->m_buffer;
        FileBufferLock(block);
        if (block->m_op != OP_READING) break;
        FileWaitRead(lock, block);
        if (df->m_buffer == block) break;
        FileBufferUnlock(block);
    }
    *bytes = block->m_totalBytes;
    return block->Data();
}

void ExeDiskFileWrite(ExeDiskFile *df, const void *data, u32 bytes, bool safeRewrite) {
    ASSERT(data || !bytes);
    FileLock lock(FileLayerLock());
    FileThrottle(lock);
    FileBuffer *block = FileBufferCreate(bytes, false);
    MemCopy(block->Data(), data, bytes);
    if (df->m_buffer) FileBufferRelease(df->m_buffer);
    df->m_buffer = block;
    u64 oldLength = df->m_length;
    df->m_length = bytes;
    if (!safeRewrite || bytes == oldLength) {
        if (bytes) Submit(df, {0, bytes, false, block});
    } else if (bytes < oldLength) {
        if (bytes) Submit(df, {0, bytes, false, block});
        Submit(df, {bytes, 0, false, nullptr});
    } else {
        Submit(df, {oldLength, (u32)(bytes - oldLength), false, block});
        if (oldLength) Submit(df, {0, (u32)oldLength, true, block});
    }
}

u64 ExeDiskFileGetTime(ExeDiskFile *df) {
    FileLock lock(FileLayerLock());
    return df->m_time;
}

bool ExeDiskFileDelete(const wchar *fullPath, u32 *error) {
    FileLock lock(FileLayerLock());
    if (FileTableFind(fullPath)) {
        *error = FILE_ERROR_IN_USE;
        return false;
    }
    if (!g_exeFileOpsSeam.Get()->deleteFile(fullPath)) {
        *error = FILE_ERROR_DELETE;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}

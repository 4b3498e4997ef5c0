/*
 * Keeps the state that archive and disk-file objects share, and carries the reads and writes of
 * content blocks to the executive and back. FileIssueIo takes a reference on the block and on its
 * owner and hands the block over as user data; FileLayerNotify gets it back on completion, checks
 * it, passes it to the owner's handler and drops both references. One global lock guards the path
 * table, the closing list and the block fields. Completions need that lock too, so the waits here
 * leave it while they sleep. Waiting for a file to close means waiting for its object to leave the
 * table, then for the requests noted at the close.
 */
#include "base/rtl/arc/exefile.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/seam.h"
#include "base/rtl/crc.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

#include <condition_variable>
#include <new>
#include <vector>

namespace {

// Full paths compared exactly.
struct HashKeyPath {
    using Key = const wchar *;
    static u32 Hash(const wchar *key) { return StrHash(key); }
    template <typename T> static bool Equal(const T *node, const wchar *key) {
        return !StrCmp(node->m_path, key);
    }
};

// A closed object's executive file is held open (with the system's file and its sharing lock) by each of
// its requests until the request has completed: a worker lets go of the file only after the request's
// completion procedure has run. One entry per request that still held it at the close.
struct ClosingFile {
    wchar *path;
    u32 sequence;
};

struct FileLayer {
    std::mutex lock;
    std::vector<ClosingFile> closing;
    std::condition_variable closed; // signalled whenever an object leaves the table
    THashDeclare<ExeFileObject, HashKeyPath, offsetof(ExeFileObject, m_link)> table;
    u32 objects = 0;
    u64 outstandingBytes = 0;
    u64 throttleLimit = 0;
};

// Built on first use and never destroyed, so that files may be used from exit-time code too.
alignas(FileLayer) unsigned char s_layerStorage[sizeof(FileLayer)];
// The local static is constructed once even if several threads arrive first together. Placement
// new into raw storage means no destructor is registered for exit.
FileLayer &Layer() {
    static FileLayer *layer = new (s_layerStorage) FileLayer;
    return *layer;
}

constexpr char UNREGISTERED[] = "the executive's file operations are registered";
// Gives a stub of each operation's own signature, so the table below can be filled at compile time
// and a call before registration ends in the fatal error.
template <typename Proc> constexpr Proc Fatal = &TSeamFatal<Proc, UNREGISTERED>::Call;
using P = ExeFileOps;

} // namespace

// ---- the executive's operations --------------------------------------------------------------------------

constinit TSeam<ExeFileOps> g_exeFileOpsSeam(
    {Fatal<decltype(P::open)>, Fatal<decltype(P::close)>, Fatal<decltype(P::read)>, Fatal<decltype(P::write)>,
     Fatal<decltype(P::flush)>, Fatal<decltype(P::queueMarker)>, Fatal<decltype(P::deleteFile)>,
     Fatal<decltype(P::mapLastError)>, Fatal<decltype(P::waitRequests)>, Fatal<decltype(P::sleep)>,
     Fatal<decltype(P::pendingRequests)>});

// ---- blocks --------------------------------------------------------------------------------------------

FileBuffer *FileBufferCreate(u32 bytes, bool zero) {
    ASSERT(bytes <= FILE_BUFFER_MAX_BYTES);
    // The two extra bytes hold the zeros that FileBufferSetSize writes behind the data, even when
    // the data fills the whole capacity.
    void *memory = MemAlloc((u32)sizeof(FileBuffer) + bytes + 2, zero ? MEM_ZERO : 0, __FILE__, __LINE__);
    auto *block = new (memory) FileBuffer;
    block->m_refCount = 1;
    block->m_lockCount = 0;
    block->m_error = false;
    block->m_crc = 0;
    block->m_extraBytes = 0;
    block->m_capacity = bytes;
    block->m_ioFile = nullptr;
    block->m_ioId = 0;
    block->m_ioBytes = 0;
    block->m_owner = nullptr;
    block->m_op = OP_READY;
    // Must follow the setting of m_capacity, which the size is checked against.
    FileBufferSetSize(block, bytes);
    return block;
}

void FileBufferAddRef(FileBuffer *block) {
    block->m_refCount.fetch_add(1);
}

// The thread that sees a previous count of 1 held the last reference and frees the block. A block
// with an outstanding request cannot get here, since FileIssueIo holds a reference until the
// completion.
void FileBufferRelease(FileBuffer *block) {
    u32 previous = block->m_refCount.fetch_sub(1);
    ASSERT(previous);
    if (previous != 1) return;
    ASSERT(!block->m_lockCount && block->m_op == OP_READY);
    block->~FileBuffer();
    MemFree(block);
}

// However many locks are nested, they hold one reference between them: locking twice raises
// m_lockCount to 2 but m_refCount by 1. The lock count is a plain integer, so the global lock must
// be held.
void FileBufferLock(FileBuffer *block) {
    if (!block->m_lockCount++) FileBufferAddRef(block);
}

void FileBufferUnlock(FileBuffer *block) {
    ASSERT(block->m_lockCount);
    if (!--block->m_lockCount) FileBufferRelease(block);
}

// The inverse of FileBuffer::Data(): it steps back over the header, so it works only for the start
// of a block's data, not for a pointer into it.
FileBuffer *FileBufferFromData(const void *data) {
    return (FileBuffer *)((u8 *)data - sizeof(FileBuffer));
}

void FileBufferSetSize(FileBuffer *block, u32 bytes) {
    ASSERT(bytes <= block->m_capacity);
    block->m_totalBytes = bytes;
    block->Data()[bytes] = 0;
    block->Data()[bytes + 1] = 0;
}

// Locking adds a second reference and the release then drops the one from creation. The lock is
// left as the sole owner, so one ExeArchiveReleaseData on the returned pointer frees the block.
void *ExeFileBlockLockNew(u32 bytes) {
    FileBuffer *block = FileBufferCreate(bytes, true);
    FileLock lock(FileLayerLock());
    FileBufferLock(block);
    FileBufferRelease(block);
    return block->Data();
}

void ExeArchiveReleaseData(const void *data) {
    ASSERT(data);
    FileLock lock(FileLayerLock());
    FileBufferUnlock(FileBufferFromData(data));
}

// ---- objects and the path table
// ----------------------------------------------------------------------------

std::mutex &FileLayerLock() {
    return Layer().lock;
}

ExeFileObject *FileTableFind(const wchar *fullPath) {
    return Layer().table.Find(fullPath);
}

void FileTableAdd(ExeFileObject *object) {
    Layer().table.Add(object, StrHash(object->m_path));
    ++Layer().objects;
}

// An object that is not in the table is left alone, so a repeated call neither lowers the object
// count twice nor wakes the waiters.
void FileTableRemove(ExeFileObject *object) {
    if (!object->m_link.IsLinked()) return;
    Layer().table.Unlink(object);
    --Layer().objects;
    Layer().closed.notify_all();
}

// Notes the requests still pending on the connection, then closes it. The order matters: the
// pending sequences are asked for by connection, which is given up by the close. The global lock
// must be held.
void FileObjectCloseConn(ExeFileObject *object, u64 size) {
    // Entries of earlier closes whose requests have completed are dropped on the way.
    std::vector<ClosingFile> &closing = Layer().closing;
    for (size_t i = 0; i < closing.size();) {
        // A wait of 0 ms only polls. The last entry fills the gap of a dropped one, so i stays put
        // to examine it next.
        if (g_exeFileOpsSeam.Get()->waitRequests(nullptr, closing[i].sequence, 0)) {
            FREE(closing[i].path);
            closing[i] = closing.back();
            closing.pop_back();
        } else {
            ++i;
        }
    }
    // Requests are queued only under the global lock, so none can join these before the close.
    std::vector<u32> pending(4);
    u32 count;
    // The call returns the full number pending even if the array is too small. With 6 pending, the
    // first call returns 6 > 4, the array grows to 6 and the call is repeated. Requests may
    // complete in between, so count, not the array's size, tells how many entries are valid.
    while ((count = g_exeFileOpsSeam.Get()->pendingRequests(object->m_conn, pending.data(),
                                                            (u32)pending.size())) > pending.size())
        pending.resize(count);
    for (u32 i = 0; i < count; ++i) closing.push_back({StrDup(object->m_path), pending[i]});
    g_exeFileOpsSeam.Get()->close(object->m_conn, size);
    object->m_conn = nullptr;
}

// Takes matching entries off the list one at a time and waits for each request with the lock
// released. The caller must hold the lock, and holds it again on return.
void FileWaitClosing(FileLock &lock, const wchar *fullPath) {
    std::vector<ClosingFile> &closing = Layer().closing;
    for (size_t i = 0; i < closing.size();) {
        if (fullPath && StrCmp(closing[i].path, fullPath)) {
            ++i;
            continue;
        }
        u32 sequence = closing[i].sequence;
        FREE(closing[i].path);
        closing[i] = closing.back();
        closing.pop_back();
        lock.unlock();
        g_exeFileOpsSeam.Get()->waitRequests(nullptr, sequence, EXE_WAIT_INFINITE);
        lock.lock();
        // Other threads may have changed the list during the wait, so the old index means nothing
        // and the scan starts over.
        i = 0;
    }
}

void FileObjectAddRef(ExeFileObject *object) {
    object->m_refCount.fetch_add(1);
}

void FileObjectRelease(ExeFileObject *object) {
    u32 previous = object->m_refCount.fetch_sub(1);
    ASSERT(previous);
    if (previous != 1) return;
    if (object->m_kind == FILE_OBJECT_ARCHIVE)
        ExeArchiveDestroy(ExeFileObjectGetArchive(object));
    else
        ExeDiskFileDestroy(ExeFileObjectGetDiskFile(object));
}

u64 ExeFileObjectGetTime(ExeFileObject *object) {
    FileLock lock(FileLayerLock());
    return object ? object->m_time : 0;
}

// Write access wins when both flags are given. On failure only *error is set and the object gets
// no path; on success *error is left untouched and the code from the open is kept in m_writeError,
// as a file can open without write access.
bool FileObjectOpenConn(ExeFileObject *object, const wchar *fullPath, u32 flags, u32 *error) {
    u32 exeFlags = (flags & FILE_OPEN_WRITE)         ? EXE_FILE_OPEN_WRITE
                   : (flags & FILE_OPEN_SHARED_READ) ? EXE_FILE_OPEN_READ_ONLY
                                                     : 0;
    u32 openError = FILE_SUCCESS;
    object->m_conn = g_exeFileOpsSeam.Get()->open(fullPath, FileLayerNotify, &openError, exeFlags, object,
                                                  &object->m_size, &object->m_time);
    if (!object->m_conn) {
        *error = openError;
        return false;
    }
    object->m_writeError = openError;
    object->m_path = StrDup(fullPath);
    return true;
}

void ExeFileWaitAllClosed() {
    FileLock lock(FileLayerLock());
    // The wait releases the lock while it sleeps, which lets other threads drop their objects.
    // FileTableRemove wakes it, and the condition is tested again each time.
    Layer().closed.wait(lock, [] { return !Layer().objects; });
    FileWaitClosing(lock, nullptr);
}

void ExeFileWaitClosed(const wchar *fullPath) {
    FileLock lock(FileLayerLock());
    Layer().closed.wait(lock, [fullPath] { return !FileTableFind(fullPath); });
    FileWaitClosing(lock, fullPath);
}

u64 ExeFileGetOutstandingBytes() {
    FileLock lock(FileLayerLock());
    return Layer().outstandingBytes;
}

// ---- I/O -------------------------------------------------------------------------------------------------

void FileIssueIo(FileBuffer *block, ExeFileObject *owner, bool write, u64 offset, const void *data,
                 u32 bytes) {
    // A block carries one request at a time, because m_owner, m_ioBytes and m_ioId have room for
    // just one.
    ASSERT(block->m_op == OP_READY);
    if (!write) ASSERT(bytes == block->m_totalBytes && data == block->Data());
    ASSERT((const u8 *)data >= block->Data() &&
           (const u8 *)data + bytes <= block->Data() + block->m_totalBytes);
    FileBufferAddRef(block);
    FileObjectAddRef(owner);
    block->m_owner = owner;
    block->m_ioBytes = bytes;
    Layer().outstandingBytes += bytes;
    block->m_error = false;
    block->m_ioFile = owner->m_conn;
    block->m_op = write ? OP_WRITING : OP_READING;
    // The completion takes the global lock, which is held here: it cannot overtake what follows.
    block->m_ioId = write ? g_exeFileOpsSeam.Get()->write(owner->m_conn, data, offset, bytes, FILE_IO_NOTIFY,
                                                          (unsigned_ptr)block)
                          : g_exeFileOpsSeam.Get()->read(owner->m_conn, (void *)data, offset, bytes,
                                                         FILE_IO_NOTIFY, (unsigned_ptr)block);
}

// The user data is the object for flushes and markers, but the block for reads and writes, so the
// code must be tested before the pointer is cast.
void FileLayerNotify(W9xFile *file, u32 code, ExeFileIoInfo *info, void *userData) {
    FileLock lock(FileLayerLock());
    if (code == NOTIFY_FILE_FLUSH || code == NOTIFY_FILE_MARKER) {
        auto *object = (ExeFileObject *)info->userData;
        if (object->m_kind == FILE_OBJECT_ARCHIVE)
            ExeArchiveOnIoComplete(ExeFileObjectGetArchive(object), code, info->result, nullptr);
        else
            ExeDiskFileOnIoComplete(ExeFileObjectGetDiskFile(object), code, info->result, nullptr);
        return;
    }
    auto *block = (FileBuffer *)info->userData;
    ExeFileObject *owner = block->m_owner;
    ASSERT(owner && block->m_op != OP_READY);
    bool read = block->m_op == OP_READING;
    // The block is made ready and its bytes are taken off the total before the handler runs, so
    // the handler finds it free for another request.
    block->m_op = OP_READY;
    Layer().outstandingBytes -= block->m_ioBytes;
    block->m_ioBytes = 0;
    block->m_owner = nullptr;
    // A mismatch empties the block and sets m_error, while the result passed on stays the
    // executive's own. Handlers must therefore look at both.
    if (read && block->m_crc) {
        if (CrcCompute(0, block->Data(), block->m_totalBytes) != block->m_crc) {
            FileBufferSetSize(block, 0);
            block->m_extraBytes = 0;
            block->m_error = true;
        }
    }
    block->m_crc = 0;
    if (owner->m_kind == FILE_OBJECT_ARCHIVE)
        ExeArchiveOnIoComplete(ExeFileObjectGetArchive(owner), code, info->result, block);
    else
        ExeDiskFileOnIoComplete(ExeFileObjectGetDiskFile(owner), code, info->result, block);
    // These are the references taken in FileIssueIo. They go last because the handler still uses
    // both, and under the lock because the last one on the owner closes it.
    FileObjectRelease(owner);
    FileBufferRelease(block);
}

// File and sequence are copied while the lock is held, as the block may change once it is
// released. The loop tests again because another read may have been started meanwhile. The caller
// needs its own reference to the block.
void FileWaitRead(FileLock &lock, FileBuffer *block) {
    while (block->m_op == OP_READING) {
        W9xFile *file = block->m_ioFile;
        u32 sequence = block->m_ioId;
        lock.unlock();
        // A finished request has run its notification, which set the block back to OP_READY.
        g_exeFileOpsSeam.Get()->waitRequests(file, sequence, EXE_WAIT_INFINITE);
        lock.lock();
    }
}

// The first round sleeps 0 ms and later ones 1 ms. With a limit of 100, 100 outstanding bytes wait
// and 99 pass; a limit of 0 turns throttling off.
void FileThrottle(FileLock &lock) {
    for (u32 ms = 0; Layer().throttleLimit && Layer().outstandingBytes >= Layer().throttleLimit; ms = 1) {
        lock.unlock();
        g_exeFileOpsSeam.Get()->sleep(ms);
        lock.lock();
    }
}

void FileSetThrottleLimit(u64 limit) {
    Layer().throttleLimit = limit;
}

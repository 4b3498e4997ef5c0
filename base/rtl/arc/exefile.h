// Internals shared by the archive and disk-file objects: the global lock, the path table, content
// blocks and the issuing and completion of block I/O.
#pragma once

#include "base/core/heap.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/exefileops.h"
#include "base/rtl/hash.h"

#include <atomic>
#include <mutex>

constexpr u32 OP_READY = 0;
constexpr u32 OP_READING = 1;
constexpr u32 OP_WRITING = 2;

// A content block: the header, then m_totalBytes of data, then two zero bytes not counted in it (room
// for them is kept behind the largest size the block was made for). Reference counts change atomically
// (completions may drop the last one); everything else changes under the global lock.
struct alignas(16) FileBuffer {
    std::atomic<u32> m_refCount;
    u32 m_lockCount; // holders of the data pointer; the first lock takes a reference, the last unlock drops
                     // it
    bool m_error;    // CRC mismatch after the read, or content found corrupt
    u32 m_crc;       // CRC the data must have after the read; 0 = no check
    u32 m_extraBytes;
    u32 m_capacity;    // data bytes the block was made for
    W9xFile *m_ioFile; // executive file and request id of the outstanding request
    u32 m_ioId;
    u32 m_ioBytes;
    ExeFileObject *m_owner; // notified of the outstanding request and kept alive meanwhile
    u32 m_totalBytes;
    u32 m_op;

    u8 *Data() { return (u8 *)(this + 1); }
};

// The most data bytes a block holds.
constexpr u32 FILE_BUFFER_MAX_BYTES = MAX_ALLOC - sizeof(FileBuffer) - 2;
// New block of bytes data bytes (zero-filled when zero is set), reference count 1, OP_READY.
FileBuffer *FileBufferCreate(u32 bytes, bool zero);
void FileBufferAddRef(FileBuffer *block);
void FileBufferRelease(FileBuffer *block);
void FileBufferLock(FileBuffer *block);
void FileBufferUnlock(FileBuffer *block);
FileBuffer *FileBufferFromData(const void *data);
// Sets the data size (at most the capacity) and writes the two zero bytes behind it.
void FileBufferSetSize(FileBuffer *block, u32 bytes);

constexpr u32 FILE_OBJECT_ARCHIVE = 1;
constexpr u32 FILE_OBJECT_DISK = 2;

// The common head of both objects. Dropping the last reference (under the global lock) closes it.
struct ExeFileObject {
    std::atomic<u32> m_refCount{1};
    wchar *m_path = nullptr; // full path, a heap copy
    W9xFile *m_conn = nullptr;
    u32 m_writeError = 0; // why write access was not obtained; 0 when it was
    u32 m_kind = 0;
    u64 m_time = 0;
    u64 m_size = 0;
    THashLink m_link; // in the path table
};

// The global lock.
std::mutex &FileLayerLock();
using FileLock = std::unique_lock<std::mutex>;

// Path table. Paths are compared exactly: the file system here tells case apart.
ExeFileObject *FileTableFind(const wchar *fullPath);
void FileTableAdd(ExeFileObject *object);
void FileTableRemove(ExeFileObject *object);

void FileObjectAddRef(ExeFileObject *object);
// Under the global lock; the last reference closes the object.
void FileObjectRelease(ExeFileObject *object);
// Closing of each kind (last reference, under the global lock).
void ExeArchiveDestroy(ExeArchive *archive);
void ExeDiskFileDestroy(ExeDiskFile *file);
// Completions of each kind: flushes and markers (block null), block reads and writes (block set, already
// back at OP_READY).
void ExeArchiveOnIoComplete(ExeArchive *archive, u32 code, u32 result, FileBuffer *block);
void ExeDiskFileOnIoComplete(ExeDiskFile *file, u32 code, u32 result, FileBuffer *block);

// The executive's notification procedure of every object.
void FileLayerNotify(W9xFile *file, u32 code, ExeFileIoInfo *info, void *userData);
// Starts a read or write of the block's data at offset (a write of bytes from data, which lies in the
// block). Takes references on the block and the owner until the completion.
void FileIssueIo(FileBuffer *block, ExeFileObject *owner, bool write, u64 offset, const void *data,
                 u32 bytes);
// Waits (leaving the lock) until the block's read has completed.
void FileWaitRead(FileLock &lock, FileBuffer *block);
// Leaves the lock and sleeps while a throttle limit is set and reached.
void FileThrottle(FileLock &lock);
void FileSetThrottleLimit(u64 limit);
// Opens the executive file for an object: write access with FILE_OPEN_WRITE, read only with
// FILE_OPEN_SHARED_READ. Fills the object's connection, write error, time and size.
bool FileObjectOpenConn(ExeFileObject *object, const wchar *fullPath, u32 flags, u32 *error);
// Closes the object's executive file, setting its length unless size is IO_FILE_DONT_TRUNCATE, and
// remembers the requests that still hold it open, for FileWaitClosing.
void FileObjectCloseConn(ExeFileObject *object, u64 size);
// Waits (leaving the lock) until closed objects of the path (of every path when null) have let go of
// their files.
void FileWaitClosing(FileLock &lock, const wchar *fullPath);

// Test control: called on the reading thread, outside the global lock, just before an archive stream's
// stored bytes are decompressed. Null (the default) for none.
using FileDecodeProc = void (*)(u32 fileId, u8 stream);
void FileSetDecodeProc(FileDecodeProc proc);

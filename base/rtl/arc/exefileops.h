// The executive's file operations as the file layer (base/rtl/arc) binds to them: the types and codes of
// an executive file, and the table of operations through which the file layer reaches the executive. The
// executive sits above the file layer, so it registers its operations here at start-up
// (base/os/osstartup.cpp); the file layer never calls up into it directly.
#pragma once

#include "base/core/types.h"

// Files. An executive file is one open disk file; its reads, writes, flushes and markers either run at
// once on the calling thread or are queued as work items and performed by the workers one at a time, in
// queue order.
struct W9xFile;

// File error codes (ExeMapLastError and the error out of an open).
constexpr u32 FILE_SUCCESS = 0;
constexpr u32 FILE_ERROR_NOT_FOUND = 2; // also a path that is not a regular file
constexpr u32 FILE_ERROR_PATH = 3;      // path or network; every unexpected error too
constexpr u32 FILE_ERROR_ACCESS = 4;    // access denied or already exists
constexpr u32 FILE_ERROR_SHARING = 5;   // held elsewhere; also the preset error of a read-only open

// Open flags. EXE_FILE_OPEN_WRITE and EXE_FILE_OPEN_READ_ONLY exclude each other.
constexpr u32 EXE_FILE_OPEN_WRITE = 1;
constexpr u32 EXE_FILE_OPEN_MUST_EXIST = 4;
constexpr u32 EXE_FILE_OPEN_READ_ONLY = 8;

// Flags of ExeFileRead and ExeFileWrite.
constexpr u32 FILE_IO_NOTIFY = 1; // call the notification procedure once performed
constexpr u32 FILE_IO_SYNC = 2;   // perform at once on the calling thread: no queue, no lock, no notification

// A flush or close that leaves the length alone.
constexpr u64 IO_FILE_DONT_TRUNCATE = ~(u64)0;

// Operation types, which are also the notification codes.
constexpr u32 NOTIFY_FILE_FLUSH = 0;
constexpr u32 NOTIFY_FILE_READ = 1;
constexpr u32 NOTIFY_FILE_MARKER = 2;
constexpr u32 NOTIFY_FILE_WRITE = 3;

// What a notification sees of its operation.
struct ExeFileIoInfo {
    unsigned_ptr userData; // the caller's value given with the operation
    u32 sequence;          // the value the queueing call returned
    u32 result;            // file error code: a failed read, write or flush is reported here
    u64 offset;            // read and write
    void *buffer;          // read and write
    u32 bytes;             // read and write: bytes asked for
    u32 transferred;       // read and write: bytes performed (a read zero-fills the rest of the buffer)
    u64 truncateSize;      // flush: the new length, or IO_FILE_DONT_TRUNCATE
};

// Runs on a worker thread outside every lock of the executive; it must not block. Two notifications of
// one file may run at the same time on the two workers.
using ExeFileNotifyProc = void (*)(W9xFile *file, u32 code, ExeFileIoInfo *info, void *userData);

// The operations. Each has the meaning of the executive's function it stands for (base/os/exe/exeio.h):
// ExeFileOpen, ExeFileClose, ExeFileRead, ExeFileWrite, ExeFileFlush, ExeFileQueueMarker, ExeFileDelete,
// ExeMapLastError, ExeWaitRequests, ExeSleep and ExeFileGetPendingRequests.
struct ExeFileOps {
    W9xFile *(*open)(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags, void *userData,
                     u64 *size, u64 *lastWriteTime);
    void (*close)(W9xFile *file, u64 size);
    u32 (*read)(W9xFile *file, void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData);
    u32 (*write)(W9xFile *file, const void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData);
    u32 (*flush)(W9xFile *file, u32 notify, u64 truncateSize, unsigned_ptr userData);
    u32 (*queueMarker)(W9xFile *file, u32 notify, unsigned_ptr userData);
    bool (*deleteFile)(const wchar *path);
    u32 (*mapLastError)();
    bool (*waitRequests)(void *file, u32 sequence, u32 waitMs);
    void (*sleep)(u32 ms);
    u32 (*pendingRequests)(W9xFile *file, u32 *sequences, u32 max);
};
template <typename Procs> class TSeam;
// Until it is registered every file operation is a fatal error: the file layer cannot work without the
// executive (base/core/seam.h).
extern TSeam<ExeFileOps> g_exeFileOpsSeam;

/*
 * Carries out the executive's file operations with POSIX calls and hands them out through the
 * operation table. Opening goes through OpenShared, which takes the sharing lock, and FinishOpen,
 * which wraps the descriptor in a W9xFile. A request without FILE_IO_SYNC becomes a W9xFileOp on
 * the work queue; a worker later calls W9xFile::Run, which performs it and reports to the file's
 * notify procedure. Synchronous requests run on the caller's thread and are not notified. The
 * Perform functions pass failures on through errno, which ExeMapLastError turns into the
 * executive's codes, so errno must survive every step between a failing call and that mapping.
 */
#include "base/os/exe/worker/w9xfile.h"

#include "base/core/assert.h"
#include "base/os/exe/worker/w9xthread.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Win32 creation dispositions, as fileCreate takes them.
namespace {
constexpr u32 DISPOSITION_CREATE_NEW = 1;
constexpr u32 DISPOSITION_CREATE_ALWAYS = 2;
constexpr u32 DISPOSITION_OPEN_EXISTING = 3;
constexpr u32 DISPOSITION_OPEN_ALWAYS = 4;
constexpr u32 DISPOSITION_TRUNCATE_EXISTING = 5;
constexpr u32 ACCESS_GENERIC_WRITE = 0x40000000;
constexpr u32 SHARE_READ = 1;

// File times count 100-ns units from 1601-01-01; the system counts from 1970-01-01.
constexpr u64 FILE_TIME_UNIX_EPOCH = 116444736000000000ull;

std::atomic<W9xFileFaultProc> s_faultProc{nullptr};

// One queued request. The Perform functions write their outcome into info, and the notify
// procedure then gets a pointer to that same info, so it must copy whatever it wants to keep.
struct W9xFileOp {
    u32 type;
    u32 notify;
    ExeFileIoInfo info;
};

} // namespace

struct W9xFile : public W9xWorkTarget {
    // Runs when no reference is left. Closing the descriptor also gives up the flock taken by
    // OpenShared, so the file stays locked against other openers until then, not just until
    // W9xFileClose.
    void Destroy() override {
        ASSERT(!m_refs);
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        delete this;
    }
    void Run(void *operation, std::unique_lock<std::mutex> &workLock, u32 sequence) override;
    void FreeOperation(void *operation) override { delete (W9xFileOp *)operation; }

    // Held while an operation runs, so that operations of this file never overlap.
    std::mutex m_lock;
    int m_fd = -1;
    ExeFileNotifyProc m_notifyProc = nullptr;
    void *m_userData = nullptr;
};

namespace {

// Returns 0 to let the operation through, else the errno value to fail with. The pointer is loaded
// once, so a concurrent reset to null cannot fall between the test and the call.
int CheckFault(u32 type, W9xFile *file, u64 offset, u32 bytes) {
    W9xFileFaultProc proc = s_faultProc.load();
    return proc ? proc(type, file, offset, bytes) : 0;
}

// The read part of an operation: partial reads continue; whatever is not read is zero. Leaves errno set
// to the failure, or 0.
void PerformRead(W9xFile *file, ExeFileIoInfo *info) {
    u8 *buffer = (u8 *)info->buffer;
    u32 done = 0;
    int failure = 0;
    while (done < info->bytes) {
        ssize_t got = pread(file->m_fd, buffer + done, info->bytes - done, (off_t)(info->offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        // End of file is no failure. Reading 100 bytes at offset 50 of a 120-byte file gets 70,
        // then 0: the last 30 bytes are zeroed, transferred is 70 and the result is FILE_SUCCESS.
        if (!got) break;
        done += (u32)got;
    }
    if (done < info->bytes) MemZero(buffer + done, info->bytes - done);
    info->transferred = done;
    // Set before the mapping because ExeMapLastError reads errno, and again after it because
    // logging there may change errno.
    errno = failure;
    info->result = failure ? ExeMapLastError() : FILE_SUCCESS;
    errno = failure;
}

// Writes until all bytes are taken or an error occurs; transferred then tells how many got through
// before the failure. An injected fault skips the loop, so nothing is written.
void PerformWrite(W9xFile *file, ExeFileIoInfo *info) {
    const u8 *buffer = (const u8 *)info->buffer;
    u32 done = 0;
    int failure = CheckFault(NOTIFY_FILE_WRITE, file, info->offset, info->bytes);
    while (!failure && done < info->bytes) {
        ssize_t put = pwrite(file->m_fd, buffer + done, info->bytes - done, (off_t)(info->offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            failure = errno;
        } else if (!put) {
            // Without an error here a write that takes nothing would repeat forever.
            failure = ENOSPC;
        } else {
            done += (u32)put;
        }
    }
    info->transferred = done;
    errno = failure;
    // A full disk is reported like any other write failure: the caller decides what it means.
    info->result = failure ? ExeMapLastError() : FILE_SUCCESS;
    errno = failure;
}

// Sets the length if asked, then syncs, so that the sync covers the new length too. A failed
// length change skips the sync. The fault procedure gets the requested length in place of an
// offset.
void PerformFlush(W9xFile *file, ExeFileIoInfo *info) {
    int failure = CheckFault(NOTIFY_FILE_FLUSH, file, info->truncateSize, 0);
    if (!failure && info->truncateSize != IO_FILE_DONT_TRUNCATE) {
        // A size the system cannot take skips the length change, as a failed seek would.
        if (info->truncateSize <= (u64)INT64_MAX && ftruncate(file->m_fd, (off_t)info->truncateSize))
            failure = errno;
    }
    if (!failure && fdatasync(file->m_fd)) failure = errno;
    errno = failure;
    info->result = failure ? ExeMapLastError() : FILE_SUCCESS;
    errno = failure;
}

// Copies info, so the caller's local may go away, but not the data: the buffer must stay valid
// until the operation has run. The operation is freed through FreeOperation.
u32 QueueOp(W9xFile *file, u32 type, u32 notify, const ExeFileIoInfo &info) {
    ASSERT(file);
    auto *op = NEW(W9xFileOp){type, notify, info};
    return W9xQueueWorkItem(file, op);
}

// Finishes an open: the handle must be a regular file; fills size and time.
W9xFile *FinishOpen(int fd, u32 *error, ExeFileNotifyProc notifyProc, void *userData, u64 *size,
                    u64 *lastWriteTime) {
    // From here the descriptor belongs to this function: each failure closes it, and success hands
    // it to the new W9xFile. *error is written only on failure.
    struct stat st;
    if (fstat(fd, &st)) {
        *error = ExeMapLastError();
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = FILE_ERROR_NOT_FOUND;
        close(fd);
        return nullptr;
    }
    // Opened without blocking so that a pipe cannot hold the open; operations are blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = (u64)st.st_size;
    // Seconds become 10,000,000 units each and nanoseconds are divided by 100: 1 s and 500 ns
    // after 1970 gives the epoch constant plus 10000005.
    if (lastWriteTime) {
        *lastWriteTime =
            FILE_TIME_UNIX_EPOCH + (u64)st.st_mtim.tv_sec * 10000000ull + (u64)st.st_mtim.tv_nsec / 100;
    }
    auto *file = NEW(W9xFile);
    file->m_fd = fd;
    file->m_notifyProc = notifyProc;
    file->m_userData = userData;
    return file;
}

// Opens and takes the sharing lock: exclusive for no sharing, shared when others may read. -1 with errno
// on failure (EWOULDBLOCK when another holder's lock is in the way).
int OpenShared(const wchar *path, int oflags, bool exclusive) {
    char narrow[MAX_PATH * 4];
    if (!OsPathToNarrow(path, narrow, sizeof(narrow))) return -1;
    int fd = open(narrow, oflags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder. The lock
    // belongs to this open, so a second open within the same process conflicts as well.
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) {
        // close may change errno, which the callers still have to map.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Without READ_ONLY, tries read-write with an exclusive lock first. If that fails,
// EXE_FILE_OPEN_WRITE gives up, while a call with neither flag falls back to reading with a shared
// lock. A returned file can therefore come with an error: when write permission is missing but
// reading is allowed, the caller gets a file and FILE_ERROR_ACCESS. Callers must test the pointer
// for failure and *error for write access.
W9xFile *W9xFileOpen(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags, void *userData,
                     u64 *size, u64 *lastWriteTime) {
    constexpr u32 FLAGS = EXE_FILE_OPEN_WRITE | EXE_FILE_OPEN_READ_ONLY;
    ASSERT((flags & FLAGS) != FLAGS);
    int fd = -1;
    if (flags & EXE_FILE_OPEN_READ_ONLY) {
        *error = FILE_ERROR_SHARING;
    } else {
        bool create = (flags & EXE_FILE_OPEN_WRITE) && !(flags & EXE_FILE_OPEN_MUST_EXIST);
        fd = OpenShared(path, O_RDWR | (create ? O_CREAT : 0), true);
        *error = fd >= 0 ? FILE_SUCCESS : ExeMapLastError();
        if (fd < 0 && (flags & EXE_FILE_OPEN_WRITE)) return nullptr;
    }
    if (fd < 0) {
        fd = OpenShared(path, O_RDONLY, false);
        if (fd < 0) {
            *error = ExeMapLastError();
            return nullptr;
        }
        // *error keeps why write access is missing.
    }
    u32 finishError = *error;
    W9xFile *file = FinishOpen(fd, &finishError, notifyProc, userData, size, lastWriteTime);
    if (!file) *error = finishError;
    return file;
}

// Translates the disposition to open flags; an unknown one opens an existing file. Success shows
// in the returned pointer, as *error may be FILE_ERROR_ACCESS beside a valid file. Of shareMode
// only SHARE_READ counts: without it the lock is exclusive, even for read access.
W9xFile *W9xFileCreate(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 desiredAccess,
                       u32 disposition, u32 shareMode, u32 attributes, void *userData, u64 *size,
                       u64 *lastWriteTime) {
    (void)attributes;
    int oflags = (desiredAccess & ACCESS_GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    switch (disposition) {
    case DISPOSITION_CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case DISPOSITION_CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case DISPOSITION_OPEN_ALWAYS: oflags |= O_CREAT; break;
    case DISPOSITION_TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    case DISPOSITION_OPEN_EXISTING:
    default: break;
    }
    char narrow[MAX_PATH * 4];
    // Must be asked before the open, which may itself create the file.
    bool existed = OsPathToNarrow(path, narrow, sizeof(narrow)) && access(narrow, F_OK) == 0;
    int fd = OpenShared(path, oflags, !(shareMode & SHARE_READ));
    if (fd < 0) {
        *error = ExeMapLastError();
        return nullptr;
    }
    // After creating-or-opening an existing file the system's last error says it already existed.
    *error = (existed && (disposition == DISPOSITION_OPEN_ALWAYS || disposition == DISPOSITION_CREATE_ALWAYS))
                 ? FILE_ERROR_ACCESS
                 : FILE_SUCCESS;
    u32 finishError = *error;
    W9xFile *file = FinishOpen(fd, &finishError, notifyProc, userData, size, lastWriteTime);
    if (!file) *error = finishError;
    return file;
}

// Sets the length at once on the caller's thread, not behind queued operations: a write past size
// that runs later would lengthen the file again. A failure is only logged. The caller's reference
// ends here.
void W9xFileClose(W9xFile *file, u64 size) {
    ASSERT(file);
    if (size != IO_FILE_DONT_TRUNCATE && size <= (u64)INT64_MAX) {
        if (ftruncate(file->m_fd, (off_t)size))
            LogPrintfA(1, "File close: cannot set the length [%d]", errno);
    }
    file->Release();
}

u32 W9xFileRead(W9xFile *file, u64 offset, void *buffer, u32 bytes, u32 flags, unsigned_ptr userData) {
    ExeFileIoInfo info{userData, 0, 0, offset, buffer, bytes, 0, 0};
    // info is a local here, so errno, 0 on success, is all the caller learns of the outcome. A
    // short read looks like a full one with zeros at its end.
    if (flags & FILE_IO_SYNC) {
        PerformRead(file, &info);
        return 0;
    }
    return QueueOp(file, NOTIFY_FILE_READ, flags & FILE_IO_NOTIFY, info);
}

u32 W9xFileWrite(W9xFile *file, u64 offset, const void *buffer, u32 bytes, u32 flags, unsigned_ptr userData) {
    ExeFileIoInfo info{userData, 0, 0, offset, const_cast<void *>(buffer), bytes, 0, 0};
    if (flags & FILE_IO_SYNC) {
        PerformWrite(file, &info);
        return 0;
    }
    return QueueOp(file, NOTIFY_FILE_WRITE, flags & FILE_IO_NOTIFY, info);
}

u32 W9xFileFlush(W9xFile *file, u64 truncateSize, u32 notify, unsigned_ptr userData) {
    ExeFileIoInfo info{userData, 0, 0, 0, nullptr, 0, 0, truncateSize};
    return QueueOp(file, NOTIFY_FILE_FLUSH, notify, info);
}

// Queues an operation that does no file work; its notification tells the caller that a worker has
// reached it.
u32 W9xFileQueueMarker(W9xFile *file, u32 notify, unsigned_ptr userData) {
    ExeFileIoInfo info{userData, 0, 0, 0, nullptr, 0, 0, 0};
    return QueueOp(file, NOTIFY_FILE_MARKER, notify, info);
}

bool W9xFileSetTime(W9xFile *file, u64 lastWriteTime) {
    // An earlier time would wrap around in the unsigned subtraction below.
    if (lastWriteTime < FILE_TIME_UNIX_EPOCH) return false;
    u64 since = lastWriteTime - FILE_TIME_UNIX_EPOCH;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the second entry, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(since / 10000000ull);
    times[1].tv_nsec = (long)(since % 10000000ull) * 100;
    return futimens(file->m_fd, times) == 0;
}

} // namespace

// Expects workLock held and returns with it released.
void W9xFile::Run(void *operation, std::unique_lock<std::mutex> &workLock, u32 sequence) {
    auto *op = (W9xFileOp *)operation;
    {
        // Taken before workLock is released, so no other thread coming through workLock can get in
        // between and run a later operation of this file first.
        std::lock_guard<std::mutex> own(m_lock);
        workLock.unlock();
        int saved = errno;
        switch (op->type) {
        case NOTIFY_FILE_FLUSH: PerformFlush(this, &op->info); break;
        case NOTIFY_FILE_READ: PerformRead(this, &op->info); break;
        case NOTIFY_FILE_WRITE: PerformWrite(this, &op->info); break;
        case NOTIFY_FILE_MARKER: break;
        default: ASSERT(!"file operation type");
        }
        errno = saved;
    }
    // The file's lock is free again by now, so a slow notify procedure does not hold up the file's
    // next operation. In return, notifications of one file may overlap when several workers run.
    if (op->notify) {
        op->info.sequence = sequence;
        if (m_notifyProc) m_notifyProc(this, op->type, &op->info, m_userData);
    }
}

void W9xFileApiInit(ExeApi *api) {
    api->fileOpen = W9xFileOpen;
    api->fileCreate = W9xFileCreate;
    api->fileClose = W9xFileClose;
    api->fileRead = W9xFileRead;
    api->fileWrite = W9xFileWrite;
    api->fileFlush = W9xFileFlush;
    api->fileQueueMarker = W9xFileQueueMarker;
    api->fileSetTime = W9xFileSetTime;
}

u32 ExeFileGetPendingRequests(W9xFile *file, u32 *sequences, u32 max) {
    ASSERT(file);
    return W9xGetTargetItems(file, sequences, max);
}

// An operation that has already loaded the previous procedure may still call it after this
// returns.
void W9xFileSetFaultProc(W9xFileFaultProc proc) {
    s_faultProc = proc;
}

// Reads errno, so it must be called before anything that could change it. EWOULDBLOCK is what a
// refused flock leaves, hence the sharing error. Codes without a case, such as ENOSPC, are logged
// and become FILE_ERROR_PATH.
u32 ExeMapLastError() {
    int error = errno;
    switch (error) {
    case 0: return FILE_SUCCESS;
    case ENOENT: return FILE_ERROR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case ENXIO:
    case ENODEV: return FILE_ERROR_PATH;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return FILE_ERROR_ACCESS;
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY: return FILE_ERROR_SHARING;
    default: LogPrintfA(1, "Unexpected Win32 error [%#x]", (unsigned)error); return FILE_ERROR_PATH;
    }
}

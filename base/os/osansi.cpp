/*
 * Turns wide-path and other system requests into Linux calls, and holds the locks that keep copies
 * of a program apart. A path call first builds a NarrowPath and goes on only when m_ok is set, so
 * a path that does not convert never reaches the system. Attributes and directory entries share
 * AttributesOf, which merges what a symbolic link says with what its target says.
 * OsCheckSingleInstance gets its descriptor from OsOpenLockFile, tries flock on it, and on refusal
 * alternates between the registered window finder and the lock. The registered procedures and the
 * wait time are atomics, read into locals before use.
 */
#include "base/os/osansi.h"

#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A narrow path for one system call; false (errno set) when the wide path does not fit.
struct NarrowPath {
    char m_text[PATH_MAX];
    bool m_ok;
    explicit NarrowPath(const wchar *path) {
        ASSERT(path);
        m_ok = OsPathToNarrow(path, m_text, sizeof(m_text));
    }
};

// Shifts the Unix epoch to 1601 by the 11644473600 seconds between them, then counts in 100-ns
// units. One second and 250 ns after 1970 gives 11644473601 * 10000000 + 2; the odd 50 ns are
// dropped.
u64 FileTime(const timespec &t) {
    return ((u64)t.tv_sec + 11644473600ull) * 10000000ull + (u64)t.tv_nsec / 100;
}

bool IsHiddenName(const char *name) {
    return name[0] == '.' && strcmp(name, ".") && strcmp(name, "..");
}

// Only the link bit comes from the link itself; the rest describes the target, or the link when
// target is null (no link, or one that leads nowhere). READONLY means that nobody has a write bit:
// 0444 has it, 0644 does not. The result is never 0, as NORMAL stands in when no other bit is set.
u32 AttributesOf(const struct stat &link, const struct stat *target, const char *name) {
    u32 attributes = 0;
    const struct stat &st = target ? *target : link;
    if (S_ISLNK(link.st_mode)) attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(st.st_mode)) attributes |= OS_FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & 0222)) attributes |= OS_FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(name)) attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : OS_FILE_ATTRIBUTE_NORMAL;
}

// A path that ends in '/' comes back whole, so "/" does not turn into an empty name.
const char *BaseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// The command line, captured on first use from /proc/self/cmdline.
TArray<wchar> *BuildCommandLine() {
    auto *line = NEW(TArray<wchar>);
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    TArray<char> bytes;
    if (fd >= 0) {
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;) bytes.AddCount(chunk, (u32)n);
        close(fd);
    }
    // This extra zero keeps StrLenA inside the array and lets the loop see its end. The bytes "a",
    // 0, "b c", 0 plus this zero make 7: the arguments start at 0 and 2, then i is 6 and the loop
    // stops, giving a "b c". When the file could not be opened, the zero is the only byte and the
    // line stays empty.
    bytes.Add(0);
    for (u32 i = 0; i + 1 < bytes.Count();) {
        const char *arg = bytes.Ptr() + i;
        u32 len = StrLenA(arg);
        bool quote = !len || strpbrk(arg, " \t\r\n\x1a");
        if (line->Count()) line->Add(' ');
        if (quote) line->Add('"');
        for (const char *p = arg; *p;) {
            // A character beyond U+FFFF takes two UTF-16 units, hence the room for two.
            wchar enc[2];
            u32 n = StrEncodeUtf16(StrDecodeUtf8(p), enc);
            line->AddCount(enc, n);
        }
        if (quote) line->Add('"');
        i += len + 1;
    }
    line->Add(0);
    return line;
}

std::atomic<OsWindowTextGetProc> s_windowTextGet;
std::atomic<OsWindowTextSetProc> s_windowTextSet;
std::atomic<OsInstanceWindowFinder> s_instanceFinder;
std::atomic<u32> s_instanceWaitMs{60000};

constexpr char INSTANCE_LOCK_PREFIX[] = "KV-Mutex-Window-";
constexpr u32 INSTANCE_STEP_MS = 250;

// A folder only this user can enter.
bool IsPrivateFolder(const char *path) {
    // lstat, not stat: a symbolic link to a folder is refused. One permission bit for group or
    // others is enough to fail, so 0700 passes and 0750 does not.
    struct stat st;
    return !lstat(path, &st) && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 077);
}

bool RuntimeFolder(char *out, size_t bytes) {
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && strlen(xdg) < bytes && IsPrivateFolder(xdg)) {
        strcpy(out, xdg);
        return true;
    }
    const char *tmp = getenv("TMPDIR");
    // A relative TMPDIR is passed over, as it would give copies started in different directories
    // different lock files.
    if (!tmp || tmp[0] != '/') tmp = "/tmp";
    int n = snprintf(out, bytes, "%s/tarnhollow-%u", tmp, (unsigned)geteuid());
    if (n < 0 || (size_t)n >= bytes) return false;
    // An existing folder is no error here, but it may have been made by someone else, so
    // IsPrivateFolder has the last word in either case.
    if (mkdir(out, 0700) && errno != EEXIST) return false;
    return IsPrivateFolder(out);
}

// The owner of the lock writes its process id into the lock file, for the copies that find it held.
void RecordInstanceOwner(int fd) {
    char text[16];
    int bytes = snprintf(text, sizeof(text), "%d\n", (int)getpid());
    // Emptied first, since a shorter id would leave the end of a longer one behind: "77" written
    // over "12345" would read "77", "45" on two lines. Call this only while holding the lock, or
    // the id of the real owner is overwritten.
    if (ftruncate(fd, 0) || pwrite(fd, text, (size_t)bytes, 0) != bytes) {
        // Only the log line of the other copies misses it.
    }
}

// The owner's process id as text; "not known" when the file holds none (the owner may not have written
// it yet).
void ReadInstanceOwner(int fd, char *out, size_t bytes) {
    char text[16] = {};
    ssize_t got = pread(fd, text, sizeof(text) - 1, 0);
    size_t digits = 0;
    while (got > 0 && digits < (size_t)got && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Accepts digits followed by a newline or by the end of what was read: "4321" and a newline
    // gives "4321", while "4321x" gives "not known". The test against bytes keeps room for the
    // terminator.
    if (!digits || digits >= bytes || (digits < (size_t)got && text[digits] != '\n')) {
        snprintf(out, bytes, "not known");
        return;
    }
    memcpy(out, text, digits);
    out[digits] = 0;
}

// The lock file of a single-instance name, open and checked; -1 when there is none to be had.
int OpenInstanceLock(const char *name) {
    // The prefix takes 16 of the 256 characters, so names that agree in their first 240 bytes
    // share one lock.
    char lockName[257];
    snprintf(lockName, sizeof(lockName), "%s%s", INSTANCE_LOCK_PREFIX, name);
    return OsOpenLockFile(lockName);
}

} // namespace

int OsOpenLockFile(const char *name) {
    char folder[PATH_MAX];
    if (!RuntimeFolder(folder, sizeof(folder))) {
        LogPrintfA(2, "CreateMutexA() failed with GetLastError() %x", (unsigned)errno);
        return -1;
    }
    // The whole name is at most 256 characters; separators would change the folder, so they are
    // replaced.
    char lockName[257];
    snprintf(lockName, sizeof(lockName), "%s", name);
    for (char *p = lockName; *p; ++p) {
        if (*p == '/' || *p == '\\') *p = '_';
    }
    // Large enough for the longest folder, the '/' and the longest name, so the path is never cut.
    char path[PATH_MAX + sizeof(lockName) + 1];
    snprintf(path, sizeof(path), "%s/%s", folder, lockName);

    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogPrintfA(2, "CreateMutexA() failed with GetLastError() %x", (unsigned)errno);
        // Tried without O_CREAT, so only a file that already exists can be opened here.
        fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            LogPrintfA(2, "OpenMutexA() failed with GetLastError() %x", (unsigned)errno);
            return -1;
        }
    }
    struct stat st;
    // Checked on the descriptor, so the answers are about the very file that was opened. A wrong
    // type or owner is refused; a wrong mode is put right, and refused only if that fails.
    if (fstat(fd, &st) || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600))) {
        LogPrintfA(2, "OpenMutexA() failed with GetLastError() %x", (unsigned)EACCES);
        close(fd);
        return -1;
    }
    return fd;
}

bool OsCreateDirectory(const wchar *path) {
    NarrowPath narrow(path);
    // Makes one level only, with 0777 reduced by the umask; a folder that already exists counts as
    // failure.
    return narrow.m_ok && !mkdir(narrow.m_text, 0777);
}

bool OsRemoveDirectory(const wchar *path) {
    NarrowPath narrow(path);
    return narrow.m_ok && !rmdir(narrow.m_text);
}

bool OsDeleteFile(const wchar *path) {
    NarrowPath narrow(path);
    return narrow.m_ok && !unlink(narrow.m_text);
}

int OsCreateFile(const wchar *path, int openFlags, u32 mode) {
    NarrowPath narrow(path);
    return narrow.m_ok ? open(narrow.m_text, openFlags | O_CLOEXEC, (mode_t)mode) : -1;
}

bool OsMoveFile(const wchar *from, const wchar *to) {
    NarrowPath narrowFrom(from), narrowTo(to);
    if (!narrowFrom.m_ok || !narrowTo.m_ok) return false;
    // The kernel tests for the destination and renames in one step, so a file that appears at the
    // last moment is not overwritten.
    if (!renameat2(AT_FDCWD, narrowFrom.m_text, AT_FDCWD, narrowTo.m_text, RENAME_NOREPLACE)) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename.
    struct stat st;
    // lstat makes a symbolic link that leads nowhere count as an existing destination too.
    if (!lstat(narrowTo.m_text, &st)) {
        errno = EEXIST;
        return false;
    }
    return !rename(narrowFrom.m_text, narrowTo.m_text);
}

u32 OsGetFileAttributes(const wchar *path) {
    NarrowPath narrow(path);
    struct stat link, target;
    if (!narrow.m_ok || lstat(narrow.m_text, &link)) return OS_FILE_ATTRIBUTES_INVALID;
    bool hasTarget = S_ISLNK(link.st_mode) && !stat(narrow.m_text, &target);
    return AttributesOf(link, hasTarget ? &target : nullptr, BaseName(narrow.m_text));
}

bool OsSetFileAttributes(const wchar *path, u32 attributes) {
    NarrowPath narrow(path);
    struct stat st;
    if (!narrow.m_ok || stat(narrow.m_text, &st)) return false;
    mode_t mode = st.st_mode & 07777;
    // Taking write access away and giving it back is not symmetric: 0664 becomes 0444, and then
    // 0644, because only the owner's bit returns.
    mode = (attributes & OS_FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    return !chmod(narrow.m_text, mode);
}

u32 OsGetCurrentDirectory(u32 chars, wchar *dst) {
    ASSERT(dst);
    ASSERT(chars);
    dst[0] = 0;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd))) return 0;
    if (!OsPathFromNarrow(cwd, dst, chars)) return 0;
    return StrLen(dst);
}

bool OsSetCurrentDir(const wchar *dir) {
    ASSERT(dir);
    NarrowPath narrow(dir);
    return narrow.m_ok && !chdir(narrow.m_text);
}

struct OsFindHandle {
    DIR *dir;
};

namespace {

// Fills data from the next entry that can be read; false at the end.
bool ReadEntry(OsFindHandle *find, OsFindData *data) {
    while (dirent *entry = readdir(find->dir)) {
        struct stat link, target;
        // An entry may be deleted between readdir and this call; it is skipped and the enumeration
        // goes on.
        if (fstatat(dirfd(find->dir), entry->d_name, &link, AT_SYMLINK_NOFOLLOW)) continue;
        // A name that is not valid UTF-8 could not be opened again through a wide path.
        char back[sizeof(entry->d_name)];
        if (!OsPathFromNarrow(entry->d_name, data->name, arrsize(data->name)) ||
            !OsPathToNarrow(data->name, back, sizeof(back)) || strcmp(back, entry->d_name))
            continue;
        bool hasTarget = S_ISLNK(link.st_mode) && !fstatat(dirfd(find->dir), entry->d_name, &target, 0);
        // Size and time are those of the target, so a link to a 5000-byte file reports 5000 and
        // not the length of the link.
        const struct stat &st = hasTarget ? target : link;
        data->attributes = AttributesOf(link, hasTarget ? &target : nullptr, entry->d_name);
        data->size = (u64)st.st_size;
        data->lastWriteTime = FileTime(st.st_mtim);
        return true;
    }
    return false;
}

} // namespace

OsFindHandle *OsFindFirstFile(const wchar *folder, OsFindData *data) {
    ASSERT(data);
    NarrowPath narrow(folder);
    if (!narrow.m_ok) return nullptr;
    DIR *dir = opendir(narrow.m_text);
    if (!dir) return nullptr;
    auto *find = NEW(OsFindHandle){dir};
    if (!ReadEntry(find, data)) {
        OsFindClose(find);
        // Set after OsFindClose, because closedir may change errno.
        errno = ENOENT;
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(OsFindHandle *find, OsFindData *data) {
    ASSERT(find);
    ASSERT(data);
    return ReadEntry(find, data);
}

void OsFindClose(OsFindHandle *find) {
    if (!find) return;
    closedir(find->dir);
    delete find;
}

const wchar *OsCmdGetCommandLine() {
    // Built once even when several threads come first together, and never deleted, so the returned
    // pointer stays valid until the process ends.
    static TArray<wchar> *s_commandLine = BuildCommandLine();
    return s_commandLine->Ptr();
}

u64 OsGetDiskFreeSpace(const wchar *path) {
    ASSERT(path);
    NarrowPath narrow(path);
    if (!narrow.m_ok) return 0;
    size_t len = strlen(narrow.m_text);
    if (len && narrow.m_text[len - 1] != '/' && len + 1 < sizeof(narrow.m_text))
        strcpy(narrow.m_text + len, "/");
    struct statvfs fs;
    if (statvfs(narrow.m_text, &fs)) return 0;
    // Both counts are in units of f_frsize, widened before multiplying: 1000 blocks of 4096 give
    // 4096000. f_bavail leaves out the blocks reserved for privileged users.
    u64 available = (u64)fs.f_bavail * fs.f_frsize, free = (u64)fs.f_bfree * fs.f_frsize;
    return available < free ? available : free;
}

void OsFormatSystemError(u32 error, u32 chars, wchar *dst) {
    ASSERT(chars);
    ASSERT(dst);
    char buffer[256];
    // This strerror_r may return a text of its own and leave buffer untouched, so only the
    // returned pointer is used.
    const char *text = strerror_r((int)error, buffer, sizeof(buffer));
    OsStrAnsiToWide(dst, text, chars);
    for (wchar *p = dst; *p; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
}

void OsSetWindowTextProcs(OsWindowTextGetProc get, OsWindowTextSetProc set) {
    s_windowTextGet = get;
    s_windowTextSet = set;
}

void OsGetWindowTextProcs(OsWindowTextGetProc *get, OsWindowTextSetProc *set) {
    *get = s_windowTextGet;
    *set = s_windowTextSet;
}

u32 OsGetWindowText(void *window, wchar *dst, u32 chars) {
    ASSERT(chars);
    ASSERT(dst);
    dst[0] = 0;
    // Loaded once, so that the test and the call see the same pointer even if another thread
    // changes the registration in between.
    OsWindowTextGetProc get = s_windowTextGet;
    return get ? get(window, dst, chars) : 0;
}

bool OsSetWindowText(void *window, const wchar *text) {
    ASSERT(text);
    OsWindowTextSetProc set = s_windowTextSet;
    return set && set(window, text);
}

void OsSetInstanceWindowFinder(OsInstanceWindowFinder finder) {
    s_instanceFinder = finder;
}
void OsSetSingleInstanceWaitMs(u32 ms) {
    // OsCheckSingleInstance reads this once at the start of its wait; a change does not affect a
    // wait already under way.
    s_instanceWaitMs = ms;
}

u32 OsCheckSingleInstance(const char *name, int *undecided) {
    ASSERT(name);
    ASSERT(undecided);
    *undecided = 0;
    int fd = OpenInstanceLock(name);
    if (fd < 0) {
        *undecided = 1;
        return 1;
    }
    // The descriptor stays open for the life of the process: closing it would release the lock.
    if (!flock(fd, LOCK_EX | LOCK_NB)) {
        RecordInstanceOwner(fd);
        return 0;
    }

    // The look can take a minute (a copy without a window is never found): said once, before it.
    const u32 limit = s_instanceWaitMs;
    char owner[16];
    ReadInstanceOwner(fd, owner, sizeof(owner));
    LogPrintfA(1, "Another copy of %s runs (process %s): looking for its window for up to %u s", name, owner,
               limit / 1000);
    // Bounded by the executive's clock, not by counting steps, so that slow looks cannot stretch it.
    const u32 start = ExeTimeGetMs();
    while (ExeTimeGetMs() - start < limit) {
        // Read anew in each round, so a finder registered during the wait is still used.
        OsInstanceWindowFinder finder = s_instanceFinder;
        if (finder && finder(name)) {
            // This descriptor never got the lock, so closing it leaves the owner's lock alone.
            // *undecided is still 0, which tells this result from a wait that ran out.
            close(fd);
            return 1;
        }
        // The other instance ended: its lock went with it.
        if (!flock(fd, LOCK_EX | LOCK_NB)) {
            LogPrintfA(1, "The other copy of %s (process %s) ended: this one goes on", name, owner);
            RecordInstanceOwner(fd);
            return 0;
        }
        ExeSleep(INSTANCE_STEP_MS);
    }
    LogPrintfA(1, "The other copy of %s (process %s) showed no window within %u s", name, owner,
               limit / 1000);
    close(fd);
    *undecided = 1;
    return 1;
}

static_assert(sizeof(std::recursive_mutex) <= sizeof(CritSect::storage) && alignof(std::recursive_mutex) <= 8,
              "a critical section holds a recursive mutex");

void CritSectInit(CritSect *cs) {
    ASSERT(cs);
    // Builds the mutex in the raw storage, so this must come before the first CritSectEnter, and
    // each init needs its own CritSectDestroy.
    new (cs->storage) std::recursive_mutex;
}

void CritSectDestroy(CritSect *cs) {
    ASSERT(cs);
    // No thread may still hold the lock here.
    std::launder(reinterpret_cast<std::recursive_mutex *>(cs->storage))->~recursive_mutex();
}

void CritSectEnter(CritSect *cs) {
    ASSERT(cs);
    std::launder(reinterpret_cast<std::recursive_mutex *>(cs->storage))->lock();
}

void CritSectLeave(CritSect *cs) {
    ASSERT(cs);
    // Must run on the thread that entered, once for each CritSectEnter; the lock falls free with
    // the last one.
    std::launder(reinterpret_cast<std::recursive_mutex *>(cs->storage))->unlock();
}

/*
 * Replaces the program's own file with a newer image, in up to three process runs joined by one
 * lock file. OsPatchInstall writes the image beside the program as X.tmp or X.NNN and starts it.
 * That run's OsPatchFinish sees the extension in its own path, copies itself over X and starts X.
 * The OsPatchFinish of that last run empties X.tmp, clears away numbered copies and lets the
 * program go on. OsPatchInstall, and OsPatchFinish when it returns 0, leave the lock held, so the
 * next run waits in OsPatchLock until it falls free.
 */
#include "base/os/install/ospatch.h"

#include "base/core/assert.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr char PATCH_LOCK_NAME[] = "KV-Mutex-OsPatch";
constexpr u32 PATCH_WRITE_PIECE = 0x10000;
constexpr u32 PATCH_RETRY_MS = 50;
constexpr u32 PATCH_IMAGE_NAMES = 1000; // X.000 ... X.999 after X.tmp
constexpr u32 PATCH_ASIDE_NAMES = 100;  // X.000 ... X.099
constexpr u32 PATCH_FINISH_WAIT_MS = 2000;
constexpr u32 PATCH_MESSAGE_CHARS = 520;

int s_lockFd = -1; // the held update lock, -1 when not held

void SleepMs(u32 ms) {
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into t, so a sleep
    // cut short by a signal resumes instead of starting over.
    timespec t{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool IsBusy(int error) {
    return error == ETXTBSY || error == EBUSY || error == EAGAIN;
}

// This process's arguments, argv[1] on.
std::vector<std::string> OwnArguments() {
    std::vector<std::string> args;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return args;
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;) bytes.append(chunk, (size_t)n);
    close(fd);
    // The first NUL ends argv[0]; from then on at rests on the NUL before the next argument.
    // "game\0-a\0b\0" gives "-a" and "b".
    size_t at = bytes.find('\0');
    while (at != std::string::npos && at + 1 < bytes.size()) {
        size_t end = bytes.find('\0', at + 1);
        if (end == std::string::npos) end = bytes.size();
        args.push_back(bytes.substr(at + 1, end - at - 1));
        at = end;
    }
    return args;
}

// The option parts of a token after its '-' or '/', split as the command-line parser splits them.
bool IsSecretOption(const char *token, bool *takesNext) {
    *takesNext = false;
    if (token[0] != '-' && token[0] != '/') return false;
    static const char secret[] = "password";
    const char *part = token + 1;
    while (*part) {
        size_t len = strcspn(part, "-/=:+");
        // The match is by prefix and ignores case, so "-passwordx" counts too. In
        // "-windowed-password=x" the first part is passed over and the second matches.
        if (strncasecmp(part, secret, sizeof(secret) - 1) == 0 && len >= sizeof(secret) - 1) {
            // "-password" alone waits for its value in the next token.
            *takesNext = len == sizeof(secret) - 1 && part[len] != '=' && part[len] != ':';
            return true;
        }
        // What follows '=' or ':' is a value, not an option, so "-name=password" is kept.
        if (part[len] == '=' || part[len] == ':' || !part[len]) break;
        part += len + 1;
    }
    return false;
}

} // namespace

// kept needs room for count entries and receives pointers, not copies, so the argument strings
// must outlive it. "-password abc -windowed" leaves "-windowed"; "-password=abc" drops a single
// token.
void OsPatchFilterArguments(int count, const char *const *args, int *keptCount, const char **kept) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        bool takesNext;
        if (IsSecretOption(args[i], &takesNext)) {
            if (takesNext) ++i;
            continue;
        }
        kept[n++] = args[i];
    }
    *keptCount = n;
}

void OsPatchLock() {
    // Locks are not counted: a second call in the same process does nothing, and one OsPatchUnlock
    // releases it.
    if (s_lockFd >= 0) return;
    int fd = OsOpenLockFile(PATCH_LOCK_NAME);
    ASSERTMSG(fd >= 0, "s_mutex");
    // The lock falls free when its holder ends, so there is no abandoned state to recover from.
    while (flock(fd, LOCK_EX) != 0) {
        ASSERTMSG(errno == EINTR, "s_mutex");
    }
    s_lockFd = fd;
}

bool OsPatchIsLocked() {
    return s_lockFd >= 0;
}

void OsPatchUnlock() {
    if (s_lockFd < 0) return;
    int result = flock(s_lockFd, LOCK_UN);
    ASSERTMSG(result == 0, "result");
    close(s_lockFd);
    s_lockFd = -1;
}

bool OsPatchIsImagePath(const wchar *path) {
    const wchar *ext = PathGetExtension(path);
    if (!StrCmpI(ext, u".tmp")) return true;
    // "game.010" is an image, "game.01" and "game.0100" are not. The chain stops at the
    // terminator, so a short extension is not read past its end.
    return ext[0] == '.' && ext[1] >= '0' && ext[1] <= '9' && ext[2] >= '0' && ext[2] <= '9' &&
           ext[3] >= '0' && ext[3] <= '9' && !ext[4];
}

// Returns a descriptor the caller closes, or -1. Renaming the old file frees its name, so that
// with O_CREAT the next open makes a fresh file while a process running the old one keeps it.
int OsPatchOpenFile(const wchar *path, bool write, u32 waitMs) {
    int flags = write ? O_WRONLY | O_CREAT : O_RDONLY;
    // A new file gets the user's default permissions (the creation mask decides), executable.
    int fd = OsCreateFile(path, flags, 0777);
    if (fd >= 0) return fd;
    // Moved aside once: a busy program file can be renamed where it cannot be written.
    wchar aside[MAX_PATH];
    for (u32 i = 0; i < PATCH_ASIDE_NAMES; ++i) {
        wchar ext[8];
        StrPrintf(ext, arrsize(ext), u".%03u", i);
        PathSetExt(aside, path, ext, MAX_PATH);
        OsDeleteFile(aside);
        if (OsMoveFile(path, aside)) break;
    }
    u32 left = waitMs;
    for (;;) {
        fd = OsCreateFile(path, flags, 0777);
        if (fd >= 0) return fd;
        // Errors other than busy fail at once. With waitMs 2000 this loop makes 41 tries with 40
        // sleeps of 50 ms between them; with 0 it tries once.
        if (!IsBusy(errno) || !left) return -1;
        u32 step = left < PATCH_RETRY_MS ? left : PATCH_RETRY_MS;
        SleepMs(step);
        left -= step;
    }
}

int OsPatch(const wchar *path, const void *data, u32 bytes, u32 waitMs) {
    ASSERT(path);
    ASSERT(data || !bytes);
    if (OsGetFileAttributes(path) != OS_FILE_ATTRIBUTES_INVALID)
        OsSetFileAttributes(path, OS_FILE_ATTRIBUTE_NORMAL);
    int fd = OsPatchOpenFile(path, true, waitMs);
    if (fd < 0) return 0;
    bool ok = true;
    for (u32 done = 0; done < bytes;) {
        u32 piece = bytes - done < PATCH_WRITE_PIECE ? bytes - done : PATCH_WRITE_PIECE;
        ssize_t n = write(fd, (const u8 *)data + done, piece);
        // A short write counts as a failure too; it sets no errno, so ENOSPC is logged instead.
        if (n != (ssize_t)piece) {
            LogPrintfA(2, "OsPatch: write failed [%u]", (unsigned)(n < 0 ? errno : ENOSPC));
            ok = false;
            break;
        }
        done += piece;
    }
    // The file is opened without O_TRUNC, so a longer old file would keep its tail: 5 MB written
    // over 6 MB leaves 1 MB to cut off. With bytes 0 this step is what empties the file.
    if (ok && ftruncate(fd, bytes) != 0) ok = false;
    // Whatever the file's mode or the creation mask, it is never left writable by everyone.
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IWOTH)) fchmod(fd, st.st_mode & 07775);
    // Some file systems report a failed write only at close, so its result counts as well.
    if (close(fd) != 0) {
        LogPrintfA(2, "OsPatch: close failed [%u]", (unsigned)errno);
        ok = false;
    }
    return ok;
}

int OsPatchRelaunch(const wchar *path, int imageFlag) {
    ASSERT(path);
    char program[4 * MAX_PATH];
    if (!OsPathToNarrow(path, program, sizeof(program))) {
        LogPrintfA(2, "CreateProcess(%s) failed [%u]", "?", (unsigned)ENAMETOOLONG);
        return 0;
    }
    std::vector<std::string> own = OwnArguments();
    std::vector<const char *> args;
    for (auto &a : own) args.push_back(a.c_str());
    std::vector<const char *> kept(args.size() + 1);
    int keptCount = 0;
    OsPatchFilterArguments((int)args.size(), args.data(), &keptCount, kept.data());
    std::vector<char *> argv;
    // argv borrows from program, own and image, which must stay alive until posix_spawn returns.
    argv.push_back(program);
    for (int i = 0; i < keptCount; ++i) argv.push_back(const_cast<char *>(kept[i]));
    char image[] = "-image";
    if (imageFlag) argv.push_back(image);
    argv.push_back(nullptr);

    // The command line as the log shows it.
    std::string line = std::string("\"") + program + "\"";
    // Built from the filtered argv, so a dropped password does not reach the log.
    for (size_t i = 1; i + 1 < argv.size(); ++i) line += std::string(" ") + argv[i];

    pid_t pid;
    int error = posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        LogPrintfA(2, "CreateProcess(%s) failed [%u]", line.c_str(), (unsigned)error);
        return 0;
    }
    // The started program outlives this one; until then a thread collects it should it end first.
    std::thread([pid]() {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 1;
}

bool OsPatchCheckImage(const void *image, u32 bytes, u32 expectedBytes, u32 expectedCrc) {
    // An empty image is refused even when expectedBytes is 0, and the CRC is computed only once
    // the length matches.
    if (!image || !bytes || bytes != expectedBytes) return false;
    return CrcCompute(0, image, bytes) == expectedCrc;
}

bool OsPatchInstallChecked(const void *image, u32 bytes, u32 expectedBytes, u32 expectedCrc,
                           const wchar *target, int imageFlag) {
    if (!OsPatchCheckImage(image, bytes, expectedBytes, expectedCrc)) {
        LogPrintfA(2, "OsPatch: image refused: %u bytes, expected %u with CRC %08x", bytes, expectedBytes,
                   expectedCrc);
        return false;
    }
    OsPatchInstall(image, bytes, target, imageFlag);
    return true;
}

void OsPatchInstall(const void *image, u32 bytes, const wchar *target, int imageFlag) {
    OsPatchLock();
    wchar path[MAX_PATH];
    if (target && target[0] && PathFileExists(target)) {
        StrCopy(path, target, MAX_PATH);
    } else {
        PathGetExecutable(path, MAX_PATH);
    }
    wchar message[PATCH_MESSAGE_CHARS];
    // With bytes 0 no image is written, and the chosen program itself is started.
    if (bytes) {
        wchar base[MAX_PATH];
        StrCopy(base, path, MAX_PATH);
        PathSetExt(path, base, u".tmp", MAX_PATH);
        for (u32 counter = 0;; ++counter) {
            if (OsPatch(path, image, bytes, 0)) break;
            // If no file exists under the name after a failure, no old copy stood in the way and
            // another name would not help. Otherwise X.tmp is followed by X.000 at counter 1, up
            // to X.999 at counter 1000, the last try.
            if (!PathFileExists(path) || counter >= PATCH_IMAGE_NAMES) {
                StrPrintf(message, arrsize(message), u"Unable to write patch file '%s'", path);
                char narrow[2 * PATCH_MESSAGE_CHARS];
                StrToUtf8(narrow, message, sizeof(narrow));
                FATAL(narrow);
            }
            wchar ext[8];
            StrPrintf(ext, arrsize(ext), u".%03u", counter);
            PathSetExt(path, base, ext, MAX_PATH);
        }
    }
    if (!OsPatchRelaunch(path, imageFlag)) {
        StrPrintf(message, arrsize(message), u"Unable to execute patch file '%s'", path);
        char narrow[2 * PATCH_MESSAGE_CHARS];
        StrToUtf8(narrow, message, sizeof(narrow));
        FATAL(narrow);
    }
}

// Returns 0 when the program was started as a new process, which waits for the lock this one still
// holds, so the caller has to end. Returns 1 when the caller goes on, also after a failed update.
int OsPatchFinish() {
    OsPatchLock();
    wchar exe[MAX_PATH];
    PathGetExecutable(exe, MAX_PATH);
    if (exe[0] && OsPatchIsImagePath(exe)) {
        // An update image: its own bytes go over the program file, which then starts.
        int fd = OsPatchOpenFile(exe, false, 0);
        if (fd >= 0) {
            TArray<u8> buffer;
            struct stat st;
            bool whole = false;
            // The size must be non-zero and below 2 GiB. A read that ends early leaves whole
            // false, and the program file is not touched.
            if (fstat(fd, &st) == 0 && st.st_size > 0 && (u64)st.st_size < 0x80000000ull) {
                buffer.SetCount((u32)st.st_size);
                u32 done = 0;
                for (ssize_t n;
                     done < buffer.Count() && (n = read(fd, buffer.Ptr() + done, buffer.Count() - done)) > 0;)
                    done += (u32)n;
                whole = done == buffer.Count();
            }
            close(fd);
            wchar program[MAX_PATH];
            PathSetExt(program, exe, u"", MAX_PATH);
            if (whole && OsPatch(program, buffer.Ptr(), buffer.Count(), PATCH_FINISH_WAIT_MS) &&
                OsPatchRelaunch(program, 0)) {
                return 0;
            }
        }
        LogPrintfA(2, "OsPatch: unable to finish the update");
    } else if (exe[0]) {
        // The program itself: an empty X.tmp stays as the place for the next image; the copies moved aside
        // go.
        wchar path[MAX_PATH];
        PathSetExt(path, exe, u".tmp", MAX_PATH);
        // This has to come before the sweep: if X.tmp is still running and cannot be written,
        // OsPatchOpenFile moves it to X.000, which the loop then deletes.
        OsPatch(path, nullptr, 0, 0);
        for (u32 i = 0; i < PATCH_ASIDE_NAMES; ++i) {
            wchar ext[8];
            StrPrintf(ext, arrsize(ext), u".%03u", i);
            PathSetExt(path, exe, ext, MAX_PATH);
            // Numbers are tried from 000 upwards, so the first copy that cannot be deleted ends
            // the sweep.
            if (!OsDeleteFile(path)) break;
        }
    }
    OsPatchUnlock();
    return 1;
}

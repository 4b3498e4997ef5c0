// Operating-system services around text: the file-system wrappers every path call goes through, the
// current directory, the command line, system error texts, disk space, window text, the single-instance
// lock and critical sections.
#pragma once

#include "base/core/types.h"

// File-system wrappers: wide paths in, POSIX calls on their UTF-8 form, errno on failure.
constexpr u32 OS_FILE_ATTRIBUTE_READONLY = 0x1;
constexpr u32 OS_FILE_ATTRIBUTE_HIDDEN = 0x2; // the name starts with '.'
constexpr u32 OS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr u32 OS_FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr u32 OS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link
constexpr u32 OS_FILE_ATTRIBUTES_INVALID = 0xFFFFFFFF;

bool OsCreateDirectory(const wchar *path);
bool OsRemoveDirectory(const wchar *path);
bool OsDeleteFile(const wchar *path);
// open(2) on the path; the descriptor is close-on-exec. -1 on failure.
int OsCreateFile(const wchar *path, int openFlags, u32 mode);
// Renames; fails (EEXIST) when the destination exists.
bool OsMoveFile(const wchar *from, const wchar *to);
// A symbolic link reports REPARSE_POINT, plus DIRECTORY when it leads to one.
u32 OsGetFileAttributes(const wchar *path);
// Only READONLY has an effect: it takes the write permissions away (or gives the owner's back).
bool OsSetFileAttributes(const wchar *path, u32 attributes);
// The current directory without a trailing '/' (except the root); its length, or 0 (errno set) when it
// cannot be read or does not fit.
u32 OsGetCurrentDirectory(u32 chars, wchar *dst);
bool OsSetCurrentDir(const wchar *dir);

// Directory enumeration: every entry of a folder, "." and ".." included, in the order the file system
// gives them.
struct OsFindData {
    u32 attributes;
    u64 size;
    u64 lastWriteTime; // 100-ns units since 1601-01-01 UTC
    wchar name[260];
};
struct OsFindHandle;
// Null (errno set) when the folder cannot be opened.
OsFindHandle *OsFindFirstFile(const wchar *folder, OsFindData *data);
bool OsFindNextFile(OsFindHandle *find, OsFindData *data);
void OsFindClose(OsFindHandle *find);

// The process's command line as one wide string, captured once: the program path and the arguments
// separated by blanks, each one quoted when it holds a blank, tab, CR, LF or 0x1A or is empty.
const wchar *OsCmdGetCommandLine();

// Bytes free for this user on the file system holding the path; 0 on failure.
u64 OsGetDiskFreeSpace(const wchar *path);
// The system's text for an errno value, CR and LF turned into spaces.
void OsFormatSystemError(u32 error, u32 chars, wchar *dst);

// Window text. Windows are provided by the window service, which registers these procedures when it
// starts; without it there is no window, the text reads as empty and setting it fails.
using OsWindowTextGetProc = u32 (*)(void *window, wchar *dst, u32 chars);
using OsWindowTextSetProc = bool (*)(void *window, const wchar *text);
void OsSetWindowTextProcs(OsWindowTextGetProc get, OsWindowTextSetProc set);
void OsGetWindowTextProcs(OsWindowTextGetProc *get, OsWindowTextSetProc *set);
u32 OsGetWindowText(void *window, wchar *dst, u32 chars);
bool OsSetWindowText(void *window, const wchar *text);

// A named lock file in the user's runtime folder, opened read-write (mode 0600, close-on-exec, never
// through a symbolic link) for an advisory lock (flock); '/' and '\\' in the name become '_'. -1 (logged)
// when there is none to be had. The single-instance lock and the self-update lock are such files.
int OsOpenLockFile(const char *name);

// Single instance. The lock is an advisory lock (flock) on the file "KV-Mutex-Window-" + name, mode 0600,
// in the user's runtime folder ($XDG_RUNTIME_DIR when it is private to the user, else a private folder
// "tarnhollow-<uid>" in the temporary folder), held until the process ends; its owner writes its process
// id into the file.
//
// Returns 0 when this is the only instance. Otherwise it logs once that another copy runs (with the
// owner's process id), looks for the other instance's window (through the finder the window service
// registers; it activates the window and returns true when found) and retries the lock every 250 ms
// (ExeSleep) for up to 60 s by the executive's clock (ExeTimeGetMs): the window found returns 1, the lock
// freed returns 0, and the time running out (logged, or no lock file at all) sets *undecided to 1 and
// returns 1.
using OsInstanceWindowFinder = bool (*)(const char *title);
void OsSetInstanceWindowFinder(OsInstanceWindowFinder finder);
u32 OsCheckSingleInstance(const char *name, int *undecided);
// How long OsCheckSingleInstance waits for the other instance (60000 ms unless changed).
void OsSetSingleInstanceWaitMs(u32 ms);

// Critical sections: recursive locks, initialised and destroyed explicitly. The storage holds a
// std::recursive_mutex (osansi.cpp checks that it fits), so that this header needs no <mutex>.
struct CritSect {
    alignas(8) unsigned char storage[40];
};
void CritSectInit(CritSect *cs);
void CritSectDestroy(CritSect *cs);
void CritSectEnter(CritSect *cs);
void CritSectLeave(CritSect *cs);

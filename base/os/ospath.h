// Paths: splitting, joining and normalising wide paths, directory chains, file lists and the folders
// the program asks about.
//
// Paths inside the program are UTF-16 of at most MAX_PATH characters. Both '/' and '\\' separate
// components; the routines here write '/'. There are no drive letters and no server prefixes: the file
// system root is '/', and ':' is an ordinary character. At the operating-system edge a path becomes
// UTF-8 (OsPathToNarrow).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/path.h"

inline bool PathIsSlash(wchar c) {
    return c == '/' || c == '\\';
}

// The full, normalised path: relative paths are taken from the current directory, "." and ".."
// components are resolved by text (without touching the file system) and repeated separators fold into
// one; a trailing separator is kept. dst may equal src. False, with dst empty, when src is empty, the
// current directory cannot be read or the result does not fit; errno tells which.
bool PathFromString(wchar *dst, const wchar *src, u32 dstChars);

// Joins the parts (each may be null): the drive unchanged, the directory with a '/' added unless it ends
// in a separator, the file name without one leading separator, the extension with a leading '.' unless
// it has one. Every '\\' becomes '/'. Cut at dstChars - 1 characters; dstChars 0 writes nothing.
void PathMake(wchar *dst, u32 dstChars, const wchar *drive, const wchar *dir, const wchar *fname,
              const wchar *ext);
// Splits into PATH_PART_CHARS buffers (each may be null). The drive is always empty; the directory runs
// up to and including the last separator; the extension from the last '.' behind it.
void PathSplit(const wchar *path, wchar *drive, wchar *dir, wchar *fname, wchar *ext);
// Behind the last separator.
const wchar *PathGetFileName(const wchar *path);
inline wchar *PathGetFileName(wchar *path) {
    return const_cast<wchar *>(PathGetFileName((const wchar *)path));
}
// The last '.' of the file name, or the terminator.
const wchar *PathGetExtension(const wchar *path);
inline wchar *PathGetExtension(wchar *path) {
    return const_cast<wchar *>(PathGetExtension((const wchar *)path));
}
// Empty counts as relative; a leading separator makes a path absolute.
bool PathIsRelative(const wchar *path);

// Flags of PathMakeRelative: `from` is itself the folder (otherwise its folder is taken).
constexpr u32 PATH_FLAG_DIRECTORY = 2;
// The relative path from the folder `from` to `to` ("./" when `to` lies in that folder, "../" for each
// level up). False when the two share no leading component.
bool PathMakeRelative(wchar *dst, u32 fromFlags, const wchar *from, u32 toFlags, const wchar *to,
                      u32 dstChars);
// The full path of `path` taken relative to baseDir. The current directory is process-wide: it is
// changed for all threads while this runs.
bool PathFullFromBase(wchar *dst, const wchar *path, u32 dstChars, const wchar *baseDir);

// PathCreateDirectory flags and results.
constexpr u32 PATH_CREATE_ALL = 1;          // every directory along the path
constexpr u32 PATH_CREATE_FAIL_EXISTS = 2;  // an existing directory counts as failure
constexpr u32 PATH_CREATE_SYSTEM_ERROR = 4; // return the system error (errno) instead of the codes below
constexpr u32 PATH_CREATE_FILE_PATH = 8;    // the path names a file: create its folder
constexpr u32 PATH_CREATE_OK = 0;
constexpr u32 PATH_CREATE_FAILED = 1;
constexpr u32 PATH_CREATE_ACCESS_DENIED = 2;
constexpr u32 PATH_CREATE_NOT_DIRECTORY = 3;
constexpr u32 PATH_CREATE_EXISTS = 4;
u32 PathCreateDirectory(const wchar *path, u32 flags);

// PathRemoveDirectory flags: PATH_REMOVE_PARENTS also removes the parents while they become empty;
// PATH_CREATE_FILE_PATH (8) takes the folder of a file path. Symbolic links are never followed.
constexpr u32 PATH_REMOVE_PARENTS = 1;
void PathRemoveDirectory(const wchar *path, u32 flags);

bool PathDeleteFile(const wchar *path);
// The path exists and is not a directory.
bool PathFileExists(const wchar *path);

// One file found by PathFindFiles.
constexpr u32 PATH_KIND_FILE = 1;
constexpr u32 PATH_KIND_DIRECTORY = 2;
constexpr u32 PATH_KIND_HIDDEN = 4; // the name starts with '.'
constexpr u32 PATH_KIND_SYSTEM = 8; // never set here: the file system has no such mark
struct PathFindRecord {
    u32 kind;
    u64 size;
    u64 lastWriteTime; // 100-ns units since 1601-01-01 UTC
    wchar path[MAX_PATH];
};

// PathFindFiles flags.
constexpr u32 PATH_FIND_FILES = 1;
constexpr u32 PATH_FIND_DIRECTORIES = 2;
constexpr u32 PATH_FIND_HIDDEN = 4;
constexpr u32 PATH_FIND_SYSTEM = 8;
constexpr u32 PATH_FIND_RECURSE = 0x10; // also when the path contains "**"
// Appends a record for every entry of the wildcard path's folder whose name matches its last component
// ('*' any run, '?' one character, A-Z matching a-z; "*.*" matches every name). "." and ".." are never
// listed; entries whose full path would not fit MAX_PATH are left out. A failure other than not-found is
// logged and left in errno.
void PathFindFiles(TArray<PathFindRecord> *records, const wchar *wildcardPath, u32 flags);

// The file of the module holding `address` (null: the executable); empty and logged on failure.
void PathGetModuleFile(const void *address, wchar *dst, u32 dstChars);
void PathGetExecutable(wchar *dst, u32 dstChars);
// The user's documents folder (the XDG documents folder, else ~/Documents), created when missing.
// chars must be at least MAX_PATH. Returns its length; 0, empty and logged on failure.
u32 PathGetPersonalDir(wchar *dst, u32 chars);
// The temporary folder with a trailing '/': $TMPDIR when set, else "/tmp/"; "/tmp/" (cut to the buffer)
// when $TMPDIR does not fit.
void PathGetTempDir(wchar *dst, u32 chars);
// Makes the executable's folder the current directory (process-wide).
void OsSetCurrentDirToExe();

// The operating-system edge: UTF-8 with '/' separators. False (errno ENAMETOOLONG) when the path does not
// fit, so that a path is never silently cut to a different one.
bool OsPathToNarrow(const wchar *path, char *dst, u32 dstBytes);
// Narrow bytes of a path as the program's path (UTF-16); false when it does not fit.
bool OsPathFromNarrow(const char *path, wchar *dst, u32 dstChars);

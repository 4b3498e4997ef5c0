/*
 * Works on wide-character paths over a POSIX file system: converts them to and from UTF-8,
 * resolves, joins and splits them, creates, removes and searches folders, and finds the
 * executable, the documents folder and the temporary folder. Backslashes are accepted as
 * separators, and the paths assembled here use '/'. PathFromString is the centre: creating and
 * removing folders start from its absolute result, and PathFullFromBase changes the current
 * directory around a call to it. Relative paths therefore depend on the process's current
 * directory. Functions that fill a buffer bound their output, and those that can fail mostly leave
 * an empty string behind, with the cause in errno where a system call or a length was at fault.
 */
#include "base/os/ospath.h"

#include "base/core/assert.h"
#include "base/os/osansi.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest wide path handled while normalising (the result must still fit its destination).
constexpr u32 WORK_CHARS = 4 * MAX_PATH;

// Appends characters to a bounded destination; remembers when something did not fit.
struct PathWriter {
    // Borrowed from the caller; not terminated until Finish runs.
    wchar *m_dst;
    // Capacity in characters, the terminator included.
    u32 m_chars;
    u32 m_len = 0;
    bool m_cut = false;

    void Put(wchar c) {
        // One place stays free for the terminator. Once full the writer accepts nothing more, so a
        // cut result is a clean beginning of the text and never has gaps. A capacity of 0 stores
        // nothing.
        if (m_len + 1 < m_chars) {
            m_dst[m_len++] = c == '\\' ? '/' : c;
        } else {
            m_cut = true;
        }
    }
    void Append(const wchar *s) {
        for (; *s; ++s) Put(*s);
    }
    void AppendN(const wchar *s, u32 n) {
        for (u32 i = 0; i < n; ++i) Put(s[i]);
    }
    bool EndsInSlash() const { return m_len && m_dst[m_len - 1] == '/'; }
    void Finish() {
        if (m_chars) m_dst[m_len] = 0;
    }
};

// Null when the path has no separator; for a path ending in one, that last separator.
const wchar *LastSlash(const wchar *path) {
    const wchar *last = nullptr;
    for (; *path; ++path) {
        if (PathIsSlash(*path)) last = path;
    }
    return last;
}

// Length of the component at p including one trailing separator.
u32 ComponentLength(const wchar *p) {
    // "ab/c" gives 3, "ab" gives 2, and a leading "/" is a component of its own with length 1.
    u32 n = 0;
    while (p[n] && !PathIsSlash(p[n])) ++n;
    return PathIsSlash(p[n]) ? n + 1 : n;
}

// Ignores ASCII case and treats both separators as equal. Both texts must have at least n
// characters.
bool ComponentsEqual(const wchar *a, const wchar *b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        wchar x = a[i], y = b[i];
        if (PathIsSlash(x) && PathIsSlash(y)) continue;
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

// '*' any run, '?' one character; A-Z and a-z match each other.
bool WildcardMatch(const wchar *pattern, const wchar *name) {
    // Where the latest '*' stood, and where in the name its run currently ends.
    const wchar *star = nullptr, *resume = nullptr;
    while (*name) {
        wchar p = *pattern, n = *name;
        if (p >= 'A' && p <= 'Z') p += 'a' - 'A';
        if (n >= 'A' && n <= 'Z') n += 'a' - 'A';
        if (p == '*') {
            star = pattern++;
            resume = name;
        } else if (p && (p == '?' || p == n)) {
            ++pattern, ++name;
        } else if (star) {
            // On a mismatch the latest '*' takes one more character and matching restarts behind
            // it. "*ab" against "aab": 'a' fits, 'b' fails on the second 'a', the star takes the
            // first 'a', and "ab" then fits. Going back to earlier stars is not needed, since they
            // already took the shortest run that worked.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, so the rest of the pattern may only be stars.
    return !*pattern;
}

bool IsDotEntry(const wchar *name) {
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

bool ReadExecutablePath(char *out, u32 bytes) {
    ssize_t n = readlink("/proc/self/exe", out, bytes - 1);
    // readlink neither terminates its result nor reports a cut one. A completely filled buffer may
    // be cut and is treated as too small.
    if (n <= 0 || (u32)n >= bytes - 1) {
        if (n > 0) errno = ENAMETOOLONG;
        return false;
    }
    out[n] = 0;
    return true;
}

} // namespace

// UTF-16 to UTF-8 for system calls. A result that does not fit fails as a whole, because a
// shortened path would name another file.
bool OsPathToNarrow(const wchar *path, char *dst, u32 dstBytes) {
    ASSERT(path);
    ASSERT(dst);
    ASSERT(dstBytes);
    u32 out = 0;
    while (*path) {
        char enc[4];
        // Decoding moves path on, by two units for a surrogate pair, so this call is what advances
        // the loop.
        u32 cp = StrDecodeUtf16(path);
        u32 n = StrEncodeUtf8(cp == '\\' ? '/' : cp, enc);
        // n bytes for this character and one for the terminator; a character is never split.
        if (out + n + 1 > dstBytes) {
            dst[0] = 0;
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(dst + out, enc, n);
        out += n;
    }
    dst[out] = 0;
    return true;
}

bool OsPathFromNarrow(const char *path, wchar *dst, u32 dstChars) {
    ASSERT(path);
    ASSERT(dst);
    ASSERT(dstChars);
    u32 out = 0;
    while (*path) {
        wchar enc[2];
        // Up to two units for one character: code points above 0xFFFF need a surrogate pair.
        // Backslashes are kept as they are here, unlike in OsPathToNarrow.
        u32 n = StrEncodeUtf16(StrDecodeUtf8(path), enc);
        if (out + n + 1 > dstChars) {
            dst[0] = 0;
            errno = ENAMETOOLONG;
            return false;
        }
        for (u32 i = 0; i < n; ++i) dst[out++] = enc[i];
    }
    dst[out] = 0;
    return true;
}

// Makes an absolute path without "." or ".." by text alone: the file system is not asked, links
// are not followed and the path need not exist. The source is fully copied before a result is
// written, so dst and src may be the same buffer.
bool PathFromString(wchar *dst, const wchar *src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    wchar work[WORK_CHARS];
    u32 len = 0;
    if (!*src) {
        dst[0] = 0;
        errno = ENOENT;
        return false;
    }
    // A relative path is put behind the current directory, so the result changes when that does.
    if (!PathIsSlash(src[0])) {
        len = OsGetCurrentDirectory(WORK_CHARS, work);
        if (!len) {
            dst[0] = 0;
            return false;
        }
        work[len++] = '/';
    }
    u32 srcLen = StrLen(src);
    // Checked before the copy, with room for the terminator, as the current directory and src only
    // have to fit together.
    if (len + srcLen + 1 > WORK_CHARS) {
        dst[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(work + len, src, (srcLen + 1) * sizeof(wchar));
    // Remembered because the loop below drops separators; src is not empty here, so the index is
    // valid.
    bool trailingSlash = PathIsSlash(src[srcLen - 1]);

    // Resolve the components (the root is never left), then copy when the result fits.
    wchar resolved[WORK_CHARS];
    u32 n = 0;
    for (const wchar *p = work; *p;) {
        while (PathIsSlash(*p)) ++p;
        const wchar *start = p;
        while (*p && !PathIsSlash(*p)) ++p;
        u32 length = (u32)(p - start);
        // Empty pieces come from separators at the end, and "." adds nothing.
        if (!length || (length == 1 && start[0] == '.')) continue;
        // Removes the last component and its separator: "/a/b" becomes "/a". At the root n is 0
        // and stays 0, so "/../x" gives "/x". In full, "/a/./b/../c/" gives "/a/c/".
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            while (n && resolved[n - 1] != '/') --n;
            if (n) --n;
            continue;
        }
        resolved[n++] = '/';
        memcpy(resolved + n, start, length * sizeof(wchar));
        n += length;
    }
    // An empty result is the root and needs its slash; this one line serves both cases, so the
    // root gets one slash and not two.
    if (!n || trailingSlash) resolved[n++] = '/';
    if (n + 1 > dstChars) {
        dst[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(dst, resolved, n * sizeof(wchar));
    dst[n] = 0;
    return true;
}

// Joins the parts that are neither null nor empty and adds separators where they are missing: dir
// "a/b", name "/c" and extension "txt" give "a/b/c.txt". A result that is too long is cut without
// notice.
void PathMake(wchar *dst, u32 dstChars, const wchar *drive, const wchar *dir, const wchar *fname,
              const wchar *ext) {
    ASSERTMSG(dst, "path");
    // The parts are read while dst is being written, so dst must not be one of them.
    ASSERTMSG(dst != drive, "path != drive");
    ASSERTMSG(dst != dir, "path != dir");
    ASSERTMSG(dst != fname, "path != fname");
    ASSERTMSG(dst != ext, "path != ext");
    if (!dstChars) return;
    PathWriter out{dst, dstChars};
    if (drive && *drive) {
        out.Append(drive);
        ASSERTMSG(!PathIsSlash(drive[StrLen(drive) - 1]), "!IsSlash(path[-1])");
    }
    if (dir && *dir) {
        out.Append(dir);
        // A separator is added even when no file name follows, so a folder alone ends in '/'.
        if (!PathIsSlash(dir[StrLen(dir) - 1])) out.Put('/');
    }
    // dir already brought the separator, so one at the front of the name is skipped.
    if (fname && *fname) out.Append(PathIsSlash(fname[0]) ? fname + 1 : fname);
    if (ext && *ext) {
        if (ext[0] != '.') out.Put('.');
        out.Append(ext);
    }
    out.Finish();
}

// Outputs may be null; the others need room for PATH_PART_CHARS characters, and longer parts are
// cut to that. "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz". The drive is always empty.
void PathSplit(const wchar *path, wchar *drive, wchar *dir, wchar *fname, wchar *ext) {
    ASSERTMSG(path, "path");
    ASSERTMSG(path != drive, "path != drive");
    ASSERTMSG(path != dir, "path != dir");
    ASSERTMSG(path != fname, "path != fname");
    ASSERTMSG(path != ext, "path != ext");
    if (drive) drive[0] = 0;
    const wchar *slash = LastSlash(path);
    const wchar *name = slash ? slash + 1 : path;
    // Searched in the name only, so a dot in a folder name is not taken for an extension. The last
    // dot counts, which makes ".profile" an extension with an empty name.
    const wchar *dot = StrRChr(name, (wchar)'.');
    const wchar *end = name + StrLen(name);
    if (!dot) dot = end;
    auto copy = [](wchar *out, const wchar *from, const wchar *to) {
        if (!out) return;
        u32 n = (u32)(to - from);
        if (n > PATH_PART_CHARS - 1) n = PATH_PART_CHARS - 1;
        memcpy(out, from, n * sizeof(wchar));
        out[n] = 0;
    };
    copy(dir, path, name);
    copy(fname, name, dot);
    copy(ext, dot, end);
}

const wchar *PathGetFileName(const wchar *path) {
    ASSERT(path);
    const wchar *slash = LastSlash(path);
    return slash ? slash + 1 : path;
}

const wchar *PathGetExtension(const wchar *path) {
    const wchar *name = PathGetFileName(path);
    const wchar *dot = StrRChr(name, (wchar)'.');
    // Without a dot the result points at the terminator and not to null, so callers can read it as
    // an empty string.
    return dot ? dot : name + StrLen(name);
}

bool PathIsRelative(const wchar *path) {
    ASSERT(path);
    return !PathIsSlash(path[0]);
}

// Writes the way from one path to another. From the file "/a/b/x.txt" to "/a/c/y.txt": "/a/" is
// common, one folder is left, and the result is "../c/y.txt". Both paths are compared as text, so
// they should be in the same form, for instance both from PathFromString.
bool PathMakeRelative(wchar *dst, u32 fromFlags, const wchar *from, u32 toFlags, const wchar *to,
                      u32 dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    // Happens before from and to are read, so dst must not share their memory.
    dst[0] = 0;

    u32 prefix = 0;
    while (from[prefix] && to[prefix]) {
        u32 a = ComponentLength(from + prefix), b = ComponentLength(to + prefix);
        // Whole components only: "/a/b" and "/a/bc" have "/a/" in common and nothing more.
        if (a != b || !ComponentsEqual(from + prefix, to + prefix, a)) break;
        prefix += a;
    }
    // Without a common start, as with an absolute and a relative path, there is no way to express
    // one from the other.
    if (!prefix) return false;

    u32 folderLen = StrLen(from);
    // For a file the way starts in its folder, so the name is not counted as a level.
    if (!(fromFlags & PATH_FLAG_DIRECTORY)) {
        const wchar *slash = LastSlash(from);
        folderLen = slash ? (u32)(slash - from) + 1 : 0;
    }

    PathWriter out{dst, dstChars};
    // The common part may reach into the file name when both paths are equal; it is limited to the
    // folder, or rest would lie behind restEnd.
    const wchar *rest = from + (prefix < folderLen ? prefix : folderLen);
    const wchar *restEnd = from + folderLen;
    if (rest < restEnd && PathIsSlash(*rest)) ++rest;
    if (rest >= restEnd) {
        // Nothing to climb: from the folder "/a/b/" to "/a/b/c.txt" gives "./c.txt".
        out.Put('.');
    } else {
        while (rest < restEnd) {
            while (rest < restEnd && !PathIsSlash(*rest)) ++rest;
            while (rest < restEnd && PathIsSlash(*rest)) ++rest;
            out.Put('.');
            out.Put('.');
            // Only between two steps, "b/d/" giving "../.."; the slash after the last one comes
            // with the tail of the target.
            if (rest < restEnd) out.Put('/');
        }
    }

    if (to[prefix]) {
        u32 tail = prefix;
        if (!PathIsSlash(to[tail])) {
            // The common part ends behind a separator; going back one place lets that separator
            // join the two halves.
            --tail;
            ASSERTMSG(PathIsSlash(to[tail]), "IsSlash(to[prefixLength])");
        }
        out.Append(to + tail);
    }
    if (out.m_cut) {
        dst[0] = 0;
        return false;
    }
    out.Finish();
    return true;
}

bool PathFullFromBase(wchar *dst, const wchar *path, u32 dstChars, const wchar *baseDir) {
    ASSERT(baseDir);
    ASSERT(dstChars);
    ASSERT(path);
    wchar saved[MAX_PATH];
    // The current directory is the only base PathFromString knows, so it is replaced for the call
    // and put back afterwards. Code that relies on it must not run in between.
    if (!OsGetCurrentDirectory(MAX_PATH, saved)) {
        LogPrintfA(2, "GetDir() failed %#x", (unsigned)errno);
        saved[0] = 0;
    }
    bool result = false;
    if (OsSetCurrentDir(baseDir)) {
        result = PathFromString(dst, path, dstChars);
    } else {
        dst[0] = 0;
    }
    // An empty text means the old directory could not be read; baseDir then stays current.
    if (saved[0]) OsSetCurrentDir(saved);
    return result;
}

u32 PathCreateDirectory(const wchar *path, u32 flags) {
    ASSERT(path);
    wchar full[MAX_PATH];
    // The caller's flags choose the kind of result: a system error number or one of the
    // PATH_CREATE codes.
    if (!PathFromString(full, path, MAX_PATH)) return (flags & PATH_CREATE_SYSTEM_ERROR) ? (u32)errno : 1;
    if (flags & PATH_CREATE_FILE_PATH) {
        // Cuts off the file name, so "/a/b/c.txt" asks for the folder "/a/b/".
        wchar *name = PathGetFileName(full);
        *name = 0;
    }

    bool ok = true;
    int error = 0;
    auto create = [&](wchar *p) {
        ok = OsCreateDirectory(p);
        // Kept at once, because the later attribute query may overwrite errno.
        error = ok ? 0 : errno;
    };
    if (flags & PATH_CREATE_ALL) {
        // One call per component, each on the path cut behind it; the root is never created.
        wchar *p = full;
        while (PathIsSlash(*p)) ++p;
        while (*p) {
            while (*p && !PathIsSlash(*p)) ++p;
            wchar saved = *p;
            *p = 0;
            // Each call overwrites ok and error, so only the last component decides. Parents that
            // exist already fail here without harm, and one that truly could not be made shows up
            // as a failure of the components below it. For "/a/b" the calls are "/a", then "/a/b".
            create(full);
            *p = saved;
            while (PathIsSlash(*p)) ++p;
        }
    } else {
        create(full);
    }
    if (ok) return PATH_CREATE_OK;

    // A failure may just mean that something has this name already; the attributes tell a folder
    // from a file.
    u32 attributes = OsGetFileAttributes(full);
    bool isDir = attributes != OS_FILE_ATTRIBUTES_INVALID && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
    if (flags & PATH_CREATE_SYSTEM_ERROR) {
        // An existing folder counts as success unless the caller asked for a new one.
        if (error == EEXIST && isDir && !(flags & PATH_CREATE_FAIL_EXISTS)) return PATH_CREATE_OK;
        return (u32)error;
    }
    if (error == EACCES || error == EPERM) return PATH_CREATE_ACCESS_DENIED;
    if (error != EEXIST) return PATH_CREATE_FAILED;
    if (attributes == OS_FILE_ATTRIBUTES_INVALID) return PATH_CREATE_FAILED;
    if (!isDir) return PATH_CREATE_NOT_DIRECTORY;
    if (flags & PATH_CREATE_FAIL_EXISTS) return PATH_CREATE_EXISTS;
    return PATH_CREATE_OK;
}

void PathRemoveDirectory(const wchar *path, u32 flags) {
    ASSERT(path);
    wchar full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) return;
    // The same flag as for creating: the path names a file and its folder is meant.
    if (flags & PATH_CREATE_FILE_PATH) *PathGetFileName(full) = 0;
    u32 len = StrLen(full);
    for (;;) {
        u32 attributes = OsGetFileAttributes(full);
        // Stops without a report at whatever is missing, is not a folder, is a link or cannot be
        // removed. When climbing, this is the normal end: the first parent that has to stay.
        if (attributes == OS_FILE_ATTRIBUTES_INVALID || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) || !OsRemoveDirectory(full))
            return;
        if (!(flags & PATH_REMOVE_PARENTS)) return;
        // Up to the parent: drop trailing separators, the last component, and the separators before it.
        u32 n = len;
        while (n && PathIsSlash(full[n - 1])) --n;
        while (n && !PathIsSlash(full[n - 1])) --n;
        while (n > 1 && PathIsSlash(full[n - 1])) --n;
        // No parent is left. "/a/b/" shortens from 5 to 2 characters, "/a"; that shortens to "/",
        // and from the root n reaches 0.
        if (n == len || !n) return;
        full[n] = 0;
        len = n;
    }
}

bool PathDeleteFile(const wchar *path) {
    ASSERT(path);
    return OsDeleteFile(path);
}

bool PathFileExists(const wchar *path) {
    ASSERT(path);
    u32 attributes = OsGetFileAttributes(path);
    return attributes != OS_FILE_ATTRIBUTES_INVALID && !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

// Adds to records without clearing them. The folder is read twice: first its own matches are
// recorded, then its subfolders are entered, so a folder's entries come before those below it.
void PathFindFiles(TArray<PathFindRecord> *records, const wchar *wildcardPath, u32 flags) {
    ASSERT(records);
    ASSERT(wildcardPath);
    // Results are added one at a time; larger chunks mean fewer reallocations.
    if (records->m_chunkSize < 64) records->m_chunkSize = 64;

    const wchar *pattern = PathGetFileName(wildcardPath);
    u32 folderLen = (u32)(pattern - wildcardPath);
    if (folderLen >= MAX_PATH) return;
    wchar folder[MAX_PATH];
    memcpy(folder, wildcardPath, folderLen * sizeof(wchar));
    folder[folderLen] = 0;
    bool recurse = (flags & PATH_FIND_RECURSE) || StrStr(wildcardPath, u"**");
    // "*.*" stands for every name. WildcardMatch would demand a dot and miss a name such as
    // "README".
    bool matchAll = !StrCmp(pattern, u"*.*");

    auto open = [&](OsFindData *data) {
        // A pattern without a folder searches ".", but the recorded paths stay without that
        // prefix.
        OsFindHandle *find = OsFindFirstFile(folderLen ? folder : u".", data);
        // A missing folder is an ordinary empty result and is not logged. For other errors errno
        // is restored, since converting and logging may change it.
        if (!find && errno != ENOENT && errno != ENOTDIR) {
            int error = errno;
            char narrow[4 * MAX_PATH];
            OsStrWideToAnsi(narrow, wildcardPath, sizeof(narrow));
            LogPrintfA(2, "PathFindFiles(%s) failed %#x", narrow, (unsigned)error);
            errno = error;
        }
        return find;
    };
    auto skipped = [&](const OsFindData &data) {
        return ((data.attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN));
    };

    OsFindData data;
    if (OsFindHandle *find = open(&data)) {
        do {
            // continue jumps to the loop condition, so the next entry is still fetched. Hidden
            // folders skipped here are not entered below either, unless PATH_FIND_HIDDEN is set.
            if (IsDotEntry(data.name) || skipped(data)) continue;
            bool isDir = data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY;
            if (!(flags & (isDir ? PATH_FIND_DIRECTORIES : PATH_FIND_FILES))) continue;
            if (!matchAll && !WildcardMatch(pattern, data.name)) continue;
            // Entries whose full path would not fit are left out, so a recorded path is never a
            // cut one.
            if (folderLen + StrLen(data.name) + 1 > MAX_PATH) continue;
            u32 index = records->Add(PathFindRecord());
            PathFindRecord &record = (*records)[index];
            record.kind = isDir ? PATH_KIND_DIRECTORY : PATH_KIND_FILE;
            if (data.attributes & OS_FILE_ATTRIBUTE_HIDDEN) record.kind |= PATH_KIND_HIDDEN;
            record.size = isDir ? 0 : data.size;
            record.lastWriteTime = data.lastWriteTime;
            PathWriter out{record.path, MAX_PATH};
            out.Append(folder);
            out.Append(data.name);
            out.Finish();
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }

    if (!recurse) return;
    if (OsFindHandle *find = open(&data)) {
        do {
            // Symbolic links to folders are not followed: they could lead back into the tree.
            if (IsDotEntry(data.name) || skipped(data) || !(data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
                (data.attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            wchar sub[MAX_PATH];
            PathWriter out{sub, MAX_PATH};
            out.Append(folder);
            out.Append(data.name);
            out.Put('/');
            // The pattern goes along to each level. The search handle and the buffers of this
            // level stay in use during the call, so deep trees cost one handle and one set of
            // buffers per level.
            out.Append(pattern);
            out.Finish();
            // A cut path would name another folder or pattern, so that branch is skipped.
            if (!out.m_cut) PathFindFiles(records, sub, flags);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }
}

// Gives the file of the program or library that contains address, or of the executable for null.
// On failure dst is empty and the reason is logged.
void PathGetModuleFile(const void *address, wchar *dst, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    char path[PATH_MAX];
    if (!address) {
        if (!ReadExecutablePath(path, sizeof(path))) {
            LogPrintfA(2, "GetModuleName() failed %#x", (unsigned)errno);
            return;
        }
    } else {
        // The loaded object whose segments hold the address; the main program has no name of its own.
        struct Search {
            const void *address;
            const char *name;
            bool found;
        } search{address, nullptr, false};
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *context) {
                auto *s = (Search *)context;
                auto at = (unsigned_ptr)s->address;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                    unsigned_ptr start = info->dlpi_addr + ph.p_vaddr;
                    // Segment addresses are relative to where the object was loaded. The end is
                    // exclusive, and only segments mapped into memory count.
                    if (ph.p_type == PT_LOAD && at >= start && at < start + ph.p_memsz) {
                        s->name = info->dlpi_name;
                        s->found = true;
                        // A value other than 0 ends the iteration.
                        return 1;
                    }
                }
                return 0;
            },
            &search);
        if (!search.found) {
            LogPrintfA(2, "GetModuleName() failed %#x", (unsigned)ENOENT);
            return;
        }
        if (!search.name || !search.name[0]) {
            if (!ReadExecutablePath(path, sizeof(path))) {
                LogPrintfA(2, "GetModuleName() failed %#x", (unsigned)errno);
                return;
            }
        } else if (!realpath(search.name, path)) {
            LogPrintfA(2, "GetFullPathName() failed %#x", (unsigned)errno);
            return;
        }
    }
    if (!OsPathFromNarrow(path, dst, dstChars))
        LogPrintfA(2, "GetFullPathName() failed %#x", (unsigned)errno);
}

void PathGetExecutable(wchar *dst, u32 dstChars) {
    PathGetModuleFile(nullptr, dst, dstChars);
}

// Tries the documents folder from the environment, then from the user's configuration file, then
// "Documents" in the home folder, and creates the chosen one if needed. Returns its length, or 0
// with dst empty.
u32 PathGetPersonalDir(wchar *dst, u32 chars) {
    ASSERT(dst);
    ASSERTMSG(chars >= MAX_PATH, "chars>=MAX_PATH");
    dst[0] = 0;

    char home[PATH_MAX] = "";
    // HOME counts only when absolute and short enough; otherwise the user database is asked.
    if (const char *env = getenv("HOME"); env && env[0] == '/' && strlen(env) < sizeof(home)) {
        strcpy(home, env);
    } else if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && strlen(pw->pw_dir) < sizeof(home)) {
        strcpy(home, pw->pw_dir);
    }

    // XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs: "$HOME/..." or an absolute path.
    char docs[PATH_MAX] = "";
    auto take = [&](const char *value, size_t n) {
        // "$HOME" must be the whole value or be followed by '/', so "$HOMEX/a" is refused. With
        // the home folder "/home/u", "$HOME/Docs" becomes "/home/u/Docs". A refused value leaves
        // docs as it was, and the next source gets its turn.
        if (n >= 5 && !memcmp(value, "$HOME", 5) && (n == 5 || value[5] == '/')) {
            if (!home[0] || strlen(home) + (n - 5) >= sizeof(docs)) return;
            snprintf(docs, sizeof(docs), "%s%.*s", home, (int)(n - 5), value + 5);
        } else if (n && value[0] == '/' && n < sizeof(docs)) {
            memcpy(docs, value, n);
            docs[n] = 0;
        }
    };
    if (const char *env = getenv("XDG_DOCUMENTS_DIR"); env && *env) take(env, strlen(env));
    if (!docs[0]) {
        char config[PATH_MAX];
        const char *xdg = getenv("XDG_CONFIG_HOME");
        int n = xdg && xdg[0] == '/' ? snprintf(config, sizeof(config), "%s/user-dirs.dirs", xdg)
                                     : snprintf(config, sizeof(config), "%s/.config/user-dirs.dirs", home);
        if (n > 0 && (size_t)n < sizeof(config) && (xdg || home[0])) {
            if (FILE *file = fopen(config, "re")) {
                char line[PATH_MAX + 64];
                while (fgets(line, sizeof(line), file)) {
                    const char *p = line;
                    while (*p == ' ' || *p == '\t') ++p;
                    // 18 is the length of the name with its '='. Comment lines and other settings
                    // fail this test.
                    if (strncmp(p, "XDG_DOCUMENTS_DIR=", 18)) continue;
                    p += 18;
                    if (*p != '"') continue;
                    const char *close = strchr(p + 1, '"');
                    // Called for each matching line, so the last usable one wins.
                    if (close) take(p + 1, (size_t)(close - p - 1));
                }
                fclose(file);
            }
        }
    }
    // "/Documents" has 10 characters, and the terminator makes 11.
    if (!docs[0] && home[0] && strlen(home) + 11 < sizeof(docs)) {
        strcpy(docs, home);
        strcat(docs, "/Documents");
    }

    // The conversion has to come first, since the folder is created from dst. A folder that exists
    // already is a success here.
    if (!docs[0] || !OsPathFromNarrow(docs, dst, chars) ||
        PathCreateDirectory(dst, PATH_CREATE_ALL | PATH_CREATE_SYSTEM_ERROR) != 0) {
        LogPrintfA(2, "GetPersonalDir() failed %#x", (unsigned)(docs[0] ? errno : ENOENT));
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

void PathGetTempDir(wchar *dst, u32 chars) {
    ASSERT(dst);
    ASSERT(chars);
    const char *tmp = getenv("TMPDIR");
    // A relative or oversized TMPDIR is ignored in favour of "/tmp/".
    if (tmp && tmp[0] == '/' && OsPathFromNarrow(tmp, dst, chars)) {
        u32 len = StrLen(dst);
        if (dst[len - 1] == '/') return;
        // Room for the slash and the terminator: "/var/tmp" has 8 characters and needs 10. Without
        // that room the fallback below replaces it, so a caller can append a file name directly.
        if (len + 2 <= chars) {
            dst[len] = '/';
            dst[len + 1] = 0;
            return;
        }
    }
    StrCopy(dst, u"/tmp/", chars);
}

void OsSetCurrentDirToExe() {
    wchar exe[MAX_PATH];
    PathGetExecutable(exe, MAX_PATH);
    // Empty when the executable could not be found; the current directory then stays as it is.
    if (!exe[0]) return;
    *PathGetFileName(exe) = 0;
    OsSetCurrentDir(exe);
}

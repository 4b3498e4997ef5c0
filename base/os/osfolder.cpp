/*
 * Keeps one base folder for the whole process, fixed by whichever call comes first.
 * OsSetBaseFolder stores its path; OsGetBaseFolder, finding none, stores the executable's folder,
 * after which a set has no effect. Both hold s_baseLock throughout, so StoreBaseFolder relies on
 * its caller for locking.
 */
#include "base/os/osfolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/str.h"

#include <mutex>

namespace {

std::mutex s_baseLock;
bool s_baseSet;
wchar s_baseFolder[MAX_PATH];

// Stores the folder with a trailing '/' and creates it.
void StoreBaseFolder(const wchar *path) {
    PathMake(s_baseFolder, MAX_PATH, nullptr, path, nullptr, nullptr);
    // An empty result becomes the root, so the stored folder is never empty.
    if (!s_baseFolder[0]) StrCopy(s_baseFolder, u"/", MAX_PATH);
    PathCreateDirectory(s_baseFolder, PATH_CREATE_ALL);
    s_baseSet = true;
}

// The executable's folder with a trailing '/'; empty when the executable cannot be named.
void GetExecutableDir(wchar *out, u32 chars) {
    PathGetExecutable(out, chars);
    *PathGetFileName(out) = 0;
}

} // namespace

void OsGetExecutableDirAnsi(char *out, u32 chars) {
    ASSERT(chars);
    wchar dir[MAX_PATH];
    GetExecutableDir(dir, MAX_PATH);
    // A folder that does not convert or fit reads as empty.
    if (!OsPathToNarrow(dir, out, chars)) out[0] = 0;
}

void OsGetBaseFolder(u32 chars, wchar *out) {
    ASSERT(chars);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (!s_baseSet) {
        wchar exeDir[MAX_PATH];
        GetExecutableDir(exeDir, MAX_PATH);
        StoreBaseFolder(exeDir);
    }
    StrCopy(out, s_baseFolder, chars);
}

void OsSetBaseFolder(const wchar *path) {
    ASSERT(path);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (s_baseSet) return;
    StoreBaseFolder(path);
}

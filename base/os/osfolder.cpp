#include "base/os/osfolder.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osstr.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr u32 BASE_FOLDER_CHARS = 260;

std::mutex s_baseLock;
bool s_baseSet;
wchar s_baseFolder[BASE_FOLDER_CHARS];

// Creates every directory along a narrow path; existing ones are fine.
void CreateDirectoryChain(const char *path) {
    char partial[4096];
    size_t len = strlen(path);
    if (len >= sizeof(partial)) return;
    for (size_t i = 1; i <= len; ++i) {
        if (path[i] == '/' || path[i] == 0) {
            memcpy(partial, path, i);
            partial[i] = 0;
            if (mkdir(partial, 0755) != 0 && errno != EEXIST) return;
        }
    }
}

void StoreBaseFolder(const char *narrow) {
    char withSlash[4096];
    size_t len = strlen(narrow);
    if (len + 2 > sizeof(withSlash)) len = sizeof(withSlash) - 2;
    memcpy(withSlash, narrow, len);
    if (!len || withSlash[len - 1] != '/') withSlash[len++] = '/';
    withSlash[len] = 0;
    CreateDirectoryChain(withSlash);
    OsStrAnsiToWide(s_baseFolder, withSlash, BASE_FOLDER_CHARS);
    s_baseSet = true;
}

} // namespace

void OsGetExecutableDirAnsi(char *out, u32 chars) {
    ASSERT(chars);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) {
        out[0] = 0;
        return;
    }
    exe[n] = 0;
    char *slash = strrchr(exe, '/');
    if (slash) slash[1] = 0;
    size_t len = strlen(exe);
    if (len >= chars) len = chars - 1;
    memcpy(out, exe, len);
    out[len] = 0;
}

void OsGetBaseFolder(u32 chars, wchar *out) {
    ASSERT(chars);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (!s_baseSet) {
        char exeDir[4096];
        OsGetExecutableDirAnsi(exeDir, sizeof(exeDir));
        StoreBaseFolder(exeDir);
    }
    u32 i = 0;
    for (; i + 1 < chars && s_baseFolder[i]; ++i) out[i] = s_baseFolder[i];
    out[i] = 0;
}

void OsSetBaseFolder(const wchar *path) {
    ASSERT(path);
    std::lock_guard<std::mutex> lock(s_baseLock);
    if (s_baseSet) return;
    char narrow[4096];
    OsStrWideToAnsi(narrow, path, sizeof(narrow));
    StoreBaseFolder(narrow);
}

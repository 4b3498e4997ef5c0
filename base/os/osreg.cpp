/*
 * Wraps the registry library's keys and typed values for callers that prefer plain defaults to
 * error codes. Creating, opening or deleting a key first runs EnsureHives, so the machine-wide
 * hive's file is named before the library is asked for a key. The value routines then work on the
 * key handed back and accept null, so the result of a failed open can be passed straight to them.
 */
#include "base/os/osreg.h"

#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/os/osutil.h"
#include "base/rtl/str.h"

#include <atomic>

namespace {

const wchar MACHINE_HIVE_NAME[] = u"machine.hive";

// The machine-wide hive lives in the base folder; it is placed there before the first use.
void EnsureHives() {
    static std::atomic<bool> placed{false};
    // The flag is set before the work, so one caller goes on and a path that fails to convert is
    // not tried again.
    if (placed.exchange(true)) return;
    wchar base[MAX_PATH], file[MAX_PATH];
    OsGetBaseFolder(MAX_PATH, base);
    PathMake(file, MAX_PATH, nullptr, base, MACHINE_HIVE_NAME, nullptr);
    // A UTF-16 unit takes at most three bytes in UTF-8, so four per character also leave room for
    // the terminator.
    char narrow[4 * MAX_PATH];
    if (OsPathToNarrow(file, narrow, sizeof(narrow))) PrSetHiveDefault(PR_ROOT_MACHINE, narrow);
}

} // namespace

OsRegKey OsRegCreateKey(OsRegKey root, const wchar *keyName, u32 access) {
    ASSERTMSG(root, "key");
    ASSERT(keyName);
    EnsureHives();
    OsRegKey key = nullptr;
    bool created;
    if (PrCreateKey(root, keyName, access, &key, &created) != PR_OK) return nullptr;
    return key;
}

OsRegKey OsRegOpenKey(OsRegKey root, const wchar *keyName, u32 access) {
    ASSERTMSG(root, "key");
    ASSERT(keyName);
    EnsureHives();
    OsRegKey key = nullptr;
    if (PrOpenKey(root, keyName, access, &key) != PR_OK) return nullptr;
    return key;
}

void OsRegCloseKey(OsRegKey key) {
    if (key) PrCloseKey(key);
}

void OsRegGetString(OsRegKey key, const wchar *value, u32 chars, wchar *string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    if (key) {
        // bytes goes in as the capacity and comes back as the value's size: with chars 8 it starts
        // at 16, and an unterminated "abc" returns 6, which puts the terminator at index 3.
        u32 type = 0, bytes = chars * (u32)sizeof(wchar);
        if (PrQueryValue(key, value, &type, string, &bytes) != PR_OK || type != PR_TYPE_SZ) {
            string[0] = 0;
        } else if (bytes / sizeof(wchar) < chars) {
            // A stored string need not carry its terminator.
            string[bytes / sizeof(wchar)] = 0;
        }
    }
    // Covers a value that fills the buffer, where the branch above adds no terminator.
    string[chars - 1] = 0;
}

bool OsRegGetDword(OsRegKey key, const wchar *value, u32 *result) {
    ASSERT(value);
    ASSERT(result);
    if (!key) return false;
    u32 type = 0, number = 0, bytes = sizeof(number);
    // The number is read into a local, so a value of another type or size never reaches *result.
    if (PrQueryValue(key, value, &type, &number, &bytes) != PR_OK || type != PR_TYPE_DWORD || bytes != 4) {
        *result = 0;
        return false;
    }
    *result = number;
    return true;
}

void OsRegSetString(OsRegKey key, const wchar *value, const wchar *string) {
    ASSERT(value);
    ASSERT(string);
    if (!key) return;
    PrSetValue(key, value, PR_TYPE_SZ, string, StrBytes(string));
}

void OsRegSetDword(OsRegKey key, const wchar *value, u32 number) {
    ASSERT(value);
    if (!key) return;
    PrSetValue(key, value, PR_TYPE_DWORD, &number, sizeof(number));
}

void OsRegDeleteValue(OsRegKey key, const wchar *value) {
    ASSERT(value);
    if (!key) return;
    PrDeleteValue(key, value);
}

u32 OsRegDeleteKey(OsRegKey root, const wchar *keyName) {
    ASSERT(keyName);
    if (!root) return PR_INVALID_HANDLE;
    EnsureHives();
    return PrDeleteKey(root, keyName);
}

void OsRegGetProgramValue(const wchar *programName, const wchar *valueName, wchar *dest, u32 chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    wchar keyName[MAX_PATH];
    PathMake(keyName, MAX_PATH, nullptr, u"Software", programName, nullptr);
    OsRegKey key = OsRegOpenKey(OS_REG_MACHINE, keyName, OS_REG_READ);
    // The fallback depends on the key, not the value: when the machine-wide key opens but lacks
    // valueName, dest becomes empty and the user's key is not consulted.
    if (!key) key = OsRegOpenKey(OS_REG_USER, keyName, OS_REG_READ);
    if (!key) {
        dest[0] = 0;
        return;
    }
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}

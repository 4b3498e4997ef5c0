// Registry access with wide strings: keys of the machine-wide and the user's hive, and their string and
// number values. Missing keys and values never fail loudly: readers give empty strings, false or null,
// writers on a null key do nothing.
#pragma once

#include "base/core/types.h"
#include "platform/registry/pregistry.h"

using OsRegKey = PrKey;
// The roots: machine-wide settings and the user's own.
#define OS_REG_MACHINE PR_ROOT_MACHINE
#define OS_REG_USER PR_ROOT_USER
constexpr u32 OS_REG_READ = PR_ACCESS_READ;
constexpr u32 OS_REG_WRITE = PR_ACCESS_WRITE;
constexpr u32 OS_REG_ALL_ACCESS = PR_ACCESS_ALL;
// The program's own settings folder (the crash report's and the web hosts' settings in the user's hive).
constexpr wchar OS_REG_PROGRAM_KEY[] = u"Software\\Kestrova\\Tarnhollow";

// Null when the key cannot be created or opened.
OsRegKey OsRegCreateKey(OsRegKey root, const wchar *keyName, u32 access);
OsRegKey OsRegOpenKey(OsRegKey root, const wchar *keyName, u32 access);
void OsRegCloseKey(OsRegKey key);
// The value when it is a string that fits whole into chars characters; otherwise (also for a null key)
// an empty string. The buffer's last character is always 0.
void OsRegGetString(OsRegKey key, const wchar *value, u32 chars, wchar *string);
// True with the number when the value is a 4-byte number; otherwise false and 0 (a null key leaves
// *result as it was).
bool OsRegGetDword(OsRegKey key, const wchar *value, u32 *result);
void OsRegSetString(OsRegKey key, const wchar *value, const wchar *string);
void OsRegSetDword(OsRegKey key, const wchar *value, u32 number);
void OsRegDeleteValue(OsRegKey key, const wchar *value);
// The system's result; a key that still has sub-keys is not deleted.
u32 OsRegDeleteKey(OsRegKey root, const wchar *keyName);
// A string value of another program's folder "Software/<program>", machine-wide first, then the user's.
void OsRegGetProgramValue(const wchar *programName, const wchar *valueName, wchar *dest, u32 chars);

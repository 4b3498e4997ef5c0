// Stands in for the system registry: a tree of keys holding typed, named values under two roots, the
// machine-wide hive and the user's hive. Each hive is a file (the user's under
// $XDG_CONFIG_HOME/tarnhollow, the machine's in the program's base folder) that is re-read when another
// process changed it and rewritten whole and atomically (temporary file, fsync, rename) under an advisory
// lock on every change. Key and value names compare without regard to the case of A-Z; '\\' and '/'
// both separate key names. Results are the system's error numbers.
#pragma once

#include "base/core/types.h"

struct PrKeyTag;
using PrKey = PrKeyTag *;

// Predefined roots; they are never closed.
extern PrKey const PR_ROOT_MACHINE;
extern PrKey const PR_ROOT_USER;

constexpr u32 PR_OK = 0;
constexpr u32 PR_NOT_FOUND = 2;
constexpr u32 PR_ACCESS_DENIED = 5;
constexpr u32 PR_INVALID_HANDLE = 6;
constexpr u32 PR_INVALID_PARAMETER = 87;
constexpr u32 PR_MORE_DATA = 234;
constexpr u32 PR_KEY_DELETED = 1018;
constexpr u32 PR_WRITE_FAILED = 29;

constexpr u32 PR_TYPE_NONE = 0, PR_TYPE_SZ = 1, PR_TYPE_EXPAND_SZ = 2, PR_TYPE_BINARY = 3, PR_TYPE_DWORD = 4,
              PR_TYPE_MULTI_SZ = 7, PR_TYPE_QWORD = 11;

// Access rights of an open key.
constexpr u32 PR_QUERY_VALUE = 0x0001, PR_SET_VALUE = 0x0002, PR_CREATE_SUB_KEY = 0x0004;
constexpr u32 PR_ACCESS_READ = 0x20019, PR_ACCESS_WRITE = 0x20006, PR_ACCESS_ALL = 0xF003F;

// Opens the key, creating it and its missing parents; *created tells whether it was new.
u32 PrCreateKey(PrKey parent, const wchar *path, u32 access, PrKey *key, bool *created);
u32 PrOpenKey(PrKey parent, const wchar *path, u32 access, PrKey *key);
u32 PrCloseKey(PrKey key);
// A null or empty name is the key's default value. *bytes gives the buffer's size and receives the
// value's size; a null data pointer asks for the size only; a buffer too small gives PR_MORE_DATA.
u32 PrQueryValue(PrKey key, const wchar *name, u32 *type, void *data, u32 *bytes);
u32 PrSetValue(PrKey key, const wchar *name, u32 type, const void *data, u32 bytes);
u32 PrDeleteValue(PrKey key, const wchar *name);
// A key that still has sub-keys is not deleted (PR_ACCESS_DENIED).
u32 PrDeleteKey(PrKey parent, const wchar *path);

// The file of a root's hive (UTF-8 path); null goes back to the default place. The machine hive has no
// default until the program names it: before that it lives beside the executable.
void PrSetHiveFile(PrKey root, const char *path);
// A hive the user may read but not change, as the machine-wide hive is for a user without administrator
// rights: changes, and opening or creating a key with the right to change it, give PR_ACCESS_DENIED.
void PrSetHiveReadOnly(PrKey root, bool readOnly);
// The default place of a root's hive; a file named with PrSetHiveFile stays in force.
void PrSetHiveDefault(PrKey root, const char *path);

// The base folder: where the program keeps its archive, logs and crash reports.
#pragma once

#include "base/rtl/types.h"

// The base folder, with a trailing '/'. When none is set yet, the executable's folder is taken, stored
// and created.
void OsGetBaseFolder(u32 chars, wchar *out);
// Ignored when a base folder is already set (or was already read); otherwise stored and created.
void OsSetBaseFolder(const wchar *path);

// The executable's folder with a trailing '/', narrow (UTF-8).
void OsGetExecutableDirAnsi(char *out, u32 chars);

// Disk files of the executive: POSIX files whose operations run as work items of the workers.
#pragma once

#include "base/os/exe/exeio.h"

// Fills the file slots of the operation table.
void W9xFileApiInit(ExeApi *api);

// Test control: called before every write and flush (queued or synchronous) with the operation type
// (NOTIFY_FILE_WRITE or NOTIFY_FILE_FLUSH), the file, the offset and the bytes. A non-zero return is an
// errno value: the operation is not performed and fails with that error, as if the system had refused
// it. Tests cut a write sequence at any point with it. Null (the default) lets everything through.
using W9xFileFaultProc = int (*)(u32 type, W9xFile *file, u64 offset, u32 bytes);
void W9xFileSetFaultProc(W9xFileFaultProc proc);

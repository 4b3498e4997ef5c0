// Named threads of the program, kept in a thread list for the thread report.
#pragma once

#include "base/core/types.h"

struct ThreadRecord;
struct ThreadHandle;

// The procedure reads its parameter from the record; its result is the thread's exit code.
using ThreadProc = u32 (*)(ThreadRecord *record);

void *ThreadRecordGetParam(const ThreadRecord *record);
const wchar *ThreadRecordGetName(const ThreadRecord *record);
u64 ThreadRecordGetId(const ThreadRecord *record);

// Starts a thread; the name is cut to 15 characters. The caller owns the handle and closes it.
ThreadHandle *ThreadCreate(ThreadProc proc, void *param, const wchar *name);
// Waits up to waitMs (0xFFFFFFFF: no time-out); true when the thread has ended.
bool ThreadWait(ThreadHandle *handle, u32 waitMs);
void ThreadClose(ThreadHandle *handle);
void ThreadWaitAndClose(ThreadHandle *handle);

// At exit: stops the thread monitor, waits up to 10 s for the listed threads to end and reports those
// that did not.
void ThreadListShutdown(u32 waitMs);
// Writes a thread report of every listed thread under the thread-list lock.
void ThreadListDumpAll();

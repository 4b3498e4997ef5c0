// Assertions and the fatal-error handler.
#pragma once

#include "base/core/assert.h"

// Registers the handler's report procedures with the assertion module (base/core/assert.h): from then on
// a failed assertion writes the crash report and ends the process with exit code 1.
void ErrRegisterReportProcs();

// Thread monitor: flag bit 0 arms the key combination that writes a thread report.
void ErrThreadMonitorSetFlags(u32 set, u32 clear);
void ErrThreadMonitorStop(u32 waitMs);

struct ThreadRecord;
// Writes a thread report of every listed thread; the caller holds the thread-list lock.
void ErrDumpThreads(ThreadRecord *const *threads, u32 count);

// Whether the thread-report key combination (D, L, Alt, Shift, Ctrl) is held right now.
bool ErrThreadReportKeysHeld();

// First thing in a program's main: when this process was started to show a crash dialog, shows it and
// ends the process; otherwise notes that the program can start such a process and returns. A program that
// does not call it writes its crash reports and dumps but shows no dialog and mails nothing.
void ErrRunCrashDialogProcess(int argc, char **argv);

// Installs the fatal-signal handlers and the calling thread's alternate signal stack.
void ErrInstallSignalHandlers();
void ErrThreadInitSignalStack();
void ErrThreadFreeSignalStack();

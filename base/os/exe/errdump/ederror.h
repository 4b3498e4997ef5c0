// Assertions and the fatal-error handler.
#pragma once

#include "base/rtl/types.h"

// Writes the crash report for a failed check and ends the process with exit code 1. A null source file
// stands for this module's own file.
[[noreturn]] void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line);

// Appends a titled section that every later crash report carries.
void ErrLogAddSection(const char *title, const char *text);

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

// A failed check of a caller's misuse that the program survives: logged with severity 3 and appended to
// "Kestrova.log" as a short report; the caller then skips the operation.
void ErrReportCheck(const char *expression, const char *sourceFile, s32 line);

#define ASSERT(expr) ((expr) ? (void)0 : ErrReportAssertion(#expr, __FILE__, __LINE__))
#define ASSERTMSG(expr, text) ((expr) ? (void)0 : ErrReportAssertion(text, __FILE__, __LINE__))
#define FATAL(text) ErrReportAssertion(text, __FILE__, __LINE__)
// Non-fatal forms: report through ErrReportCheck and yield false when the check fails.
#define CHECK_REPORT(expr) ((expr) ? true : (ErrReportCheck(#expr, __FILE__, __LINE__), false))
#define CHECKMSG_REPORT(expr, text) ((expr) ? true : (ErrReportCheck(text, __FILE__, __LINE__), false))

// Assertions and the entry points of the fatal-error handler. Every layer includes this; the handler itself
// lives in the operating-system layer (base/os/exe/errdump), which registers its procedures at start-up.
#pragma once

#include "base/core/types.h"

// Reports a failed check and ends the process with exit code 1. A null source file stands for the
// fatal-error handler's own file.
[[noreturn]] void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line);
// A failed check of a caller's misuse that the program survives: logged with severity 3 and appended to
// "Kestrova.log" as a short report; the caller then skips the operation.
void ErrReportCheck(const char *expression, const char *sourceFile, s32 line);
// Appends a titled section that every later crash report carries.
void ErrLogAddSection(const char *title, const char *text);

// The fatal-error handler's procedures. callerPc and callerFrame are the instruction and frame pointers of
// the function that failed, which the report shows as the top of its stack. Unregistered (before start-up,
// or in a program without the operating-system layer), an assertion prints its text, file and line to
// standard error and ends the process with exit code 1, a check report prints the same and returns, and
// sections are dropped.
struct ErrReportProcs {
    void (*assertion)(const char *expression, const char *sourceFile, s32 line, void *callerPc,
                      void *callerFrame); // must not return
    void (*check)(const char *expression, const char *sourceFile, s32 line);
    void (*addSection)(const char *title, const char *text);
};
template <typename Procs> class TSeam;
// Registered by the fatal-error handler at start-up (base/core/seam.h).
extern TSeam<ErrReportProcs> g_errReportSeam;

#define ASSERT(expr) ((expr) ? (void)0 : ErrReportAssertion(#expr, __FILE__, __LINE__))
#define ASSERTMSG(expr, text) ((expr) ? (void)0 : ErrReportAssertion(text, __FILE__, __LINE__))
#define FATAL(text) ErrReportAssertion(text, __FILE__, __LINE__)
// Non-fatal forms: report through ErrReportCheck and yield false when the check fails.
#define CHECK_REPORT(expr) ((expr) ? true : (ErrReportCheck(#expr, __FILE__, __LINE__), false))
#define CHECKMSG_REPORT(expr, text) ((expr) ? true : (ErrReportCheck(text, __FILE__, __LINE__), false))

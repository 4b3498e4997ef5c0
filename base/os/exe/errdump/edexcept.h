// The fatal-error handler's entries for a given register context or fatal signal.
#pragma once

#include "base/core/types.h"

#include <csignal>
#include <ucontext.h>

// Writes the assertion report for the given register context and ends the process with exit code 1.
[[noreturn]] void ErrDumpAssertion(const char *expression, const char *sourceFile, s32 line,
                                   const ucontext_t *context);

// A fatal signal as the exception filter sees it.
struct ErrExceptionInfo {
    int signal;
    siginfo_t *info;
    ucontext_t *context;
};
constexpr int ERR_FILTER_END_PROCESS = 1;
constexpr int ERR_FILTER_CONTINUE = -1;
// Writes the exception report; returns ERR_FILTER_END_PROCESS. ErrExceptionFilter is the same entry for
// a caller's own filter that first adds sections of its own.
int ErrDumpException(const ErrExceptionInfo *exception);
int ErrExceptionFilter(const ErrExceptionInfo *exception);

// A filter that a higher layer puts in front of the report (the event pump adds its "Game Context"
// section); it ends by calling ErrExceptionFilter. Null goes straight to the report.
using ErrExceptionFilterProc = int (*)(const ErrExceptionInfo *exception);
void ErrSetExceptionFilter(ErrExceptionFilterProc filter);

// Takes a thread's registers: the calling thread's own, or another thread of this process by signalling
// it (the thread copies its context in the handler and runs on). False when it did not answer in time.
bool ErrCaptureThreadContext(u64 threadId, ucontext_t *context, u32 waitMs = 1000);

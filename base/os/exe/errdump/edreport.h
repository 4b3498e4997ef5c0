// The crash report: a plain-text record in memory taken straight from the operating system, appended
// to "Kestrova.log" in the base folder.
#pragma once

#include "base/rtl/types.h"

#include <cstdarg>

struct ucontext_t;

constexpr u32 ERR_REPORT_TEXT_BYTES = 0x80000;

struct ErrReport {
    u32 used;              // bytes of text written so far
    wchar reportPath[260]; // base folder + "Kestrova.log"
    char text[ERR_REPORT_TEXT_BYTES + 1];
};

// The stack walker of the report: the executable's file name split into folder and name.
struct ErrStackWalker {
    char programPath[260];
    char programFolder[260];
    const char *programName;
};

ErrReport *ErrReportAlloc();
void ErrReportFree(ErrReport *report);
void ErrReportPrintf(ErrReport *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ErrReportVPrintf(ErrReport *report, const char *format, va_list args);
void ErrReportAppendPrintable(ErrReport *report, const void *bytes, u32 count);
void ErrReportAppendToFile(ErrReport *report);

void ErrStackWalkerOpen(ErrStackWalker *walker);
void ErrStackWalkerClose(ErrStackWalker *walker);

void ErrWriteAppSystemSections(ErrReport *report);
// One thread's section: registers, memory around them, code, trace and raw stack.
void ErrWriteThreadSection(ErrReport *report, ErrStackWalker *walker, u64 threadId, const wchar *threadName,
                           const ucontext_t *context, bool memoryDumps);
void ErrWriteErrorLogs(ErrReport *report);

// Appends the report to the file, shows the crash dialog and writes the minidump; returns 0x22.
u32 ErrSaveShowAndDump(ErrReport *report, ErrStackWalker *walker, const void *exceptionInfo, const char *kind,
                       const char *sourceFile, s32 line);
void ErrSetDialogText(u32 index, const char *text);

// Builds "<base folder><name>" as a narrow path.
void ErrBaseFolderPath(const char *name, char *out, u32 chars);

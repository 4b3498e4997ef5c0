// The crash report: a plain-text record in memory taken straight from the operating system, appended
// to "Kestrova.log" in the base folder.
#pragma once

#include "base/core/types.h"

#include <cstdarg>
#include <ucontext.h>

struct DbgStackFrame;

constexpr u32 ERR_REPORT_TEXT_BYTES = 0x80000;

struct ErrReport {
    u32 used;              // bytes of text written so far
    wchar reportPath[260]; // base folder + "Kestrova.log"
    char text[ERR_REPORT_TEXT_BYTES + 1];
};

// The stack walker of the report: the executable's file name split into folder and name, the walk step
// (a failing fallback when the debugging-help stand-in cannot walk), and what the minidump needs of the
// failing thread.
struct ErrStackWalker {
    char programPath[260];
    char programFolder[260];
    const char *programName;
    bool (*stackWalk)(DbgStackFrame *frame);
    const ucontext_t *dumpContext; // the failing thread's registers
    u32 dumpThreadId;
    u32 exceptionCode; // with exception information only
    u64 exceptionAddress;
    u64 faultAddress;
    bool faultWritten;
};
// The failing walk step, used when no walker is available.
bool ErrStackWalkFail(DbgStackFrame *frame);

ErrReport *ErrReportAlloc();
void ErrReportFree(ErrReport *report);
void ErrReportPrintf(ErrReport *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ErrReportVPrintf(ErrReport *report, const char *format, va_list args);
void ErrReportAppendPrintable(ErrReport *report, const void *bytes, u32 count);
void ErrReportAppendToFile(ErrReport *report);

void ErrStackWalkerOpen(ErrStackWalker *walker);
void ErrStackWalkerClose(ErrStackWalker *walker);

// Gathers what the application and system sections need of services that lock or allocate; called once
// at start-up, before a fatal error can be reported.
void ErrReportGatherStartupInfo();
void ErrWriteAppSystemSections(ErrReport *report);
// One thread's section: registers, code, trace and the stack's header. Memory around the registers and
// the raw stack are kept for the minidump: the report's text is shown and mailed.
void ErrWriteThreadSection(ErrReport *report, ErrStackWalker *walker, u64 threadId, const wchar *threadName,
                           const ucontext_t *context);
// The held log messages from the log's crash copy, without the lines marked secret.
void ErrWriteErrorLogs(ErrReport *report);

// Appends the report to the file, shows the crash dialog and writes the minidump; returns 0x22.
u32 ErrSaveShowAndDump(ErrReport *report, ErrStackWalker *walker, const void *exceptionInfo, const char *kind,
                       const char *sourceFile, s32 line);

// Crash dialog texts 0 to 9 (UTF-8); the text is copied. Index 10 and above: nothing.
constexpr u32 ERR_DIALOG_TEXTS = 10;
void ErrSetDialogText(u32 index, const char *text);
const char *ErrGetDialogText(u32 index);
// The user's own address for replies, once the account's e-mail address is known; "" until then.
void ErrSetReplyAddress(const wchar *address);
const char *ErrGetReplyAddress();

// Shows the crash dialog in a fresh process of this program and waits for it to end. Called on the fatal
// road, which must not lock or allocate: the new process does both. Nothing when the program cannot start
// such a process (see ErrRunCrashDialogProcess).
void ErrShowCrashDialogProcess(const char *programName, const char *kind, const char *sourceFile, s32 line,
                               const char *reportText);
// The class of the game's window, which owns the crash dialog when this process has one.
constexpr const char *ERR_GAME_WINDOW_CLASS = "Kestrova_Dx_Window_Class";
// Shows the crash dialog (with a display) or follows the headless setting; returns 0.
int ErrShowCrashDialog(const char *programName, const char *kind, const char *sourceFile, s32 line,
                       u32 textSize, char *reportText);
// Test control of the crash dialog: show the window even without a display, and a procedure called on
// the dialog's thread at each step with the window (the dialog's, or the message box's with its text).
constexpr u32 ERR_DIALOG_STEP_SHOWN = 0, ERR_DIALOG_STEP_SENDING = 1, ERR_DIALOG_STEP_BOX = 2,
              ERR_DIALOG_STEP_ENDED = 3, ERR_DIALOG_STEP_DETAILS = 4;
struct PwWindowTag;
using ErrDialogTestProc = void (*)(PwWindowTag *window, u32 step, const char *text, void *param);
void ErrDialogSetTestControl(bool forceWindow, ErrDialogTestProc proc, void *param);
// Test control of the dialog process: off, this process starts none, as if it had never called
// ErrRunCrashDialogProcess (for death tests, whose reports nobody reads in a dialog); on again, as before.
void ErrDialogProcessSetTestControl(bool allowed);

// When the calling thread's active window is a topmost pop-up (a full-screen game window), hides it so
// that the crash dialog can be seen.
void ExeHideTopmostWindow();
// Writes "Crash.dmp" in the base folder (readable by the user only) for the walker's failing thread and
// every other thread that answers: registers, stacks and the memory around the registers.
void ErrWriteMiniDump(const ErrStackWalker *walker, bool withException);

// Builds "<base folder><name>" as a narrow path.
void ErrBaseFolderPath(const char *name, char *out, u32 chars);

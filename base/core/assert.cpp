/*
 * Routes failed assertions, survivable checks and crash-report sections through one replaceable
 * procedure table, whose initial entries need only standard error and process exit.
 */
#include "base/core/assert.h"

#include "base/core/seam.h"

#include <cstdio>
#include <unistd.h>

namespace {

void PrintReport(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression ? expression : "", sourceFile ? sourceFile : "",
            (int)line);
}

void PrintAssertion(const char *expression, const char *sourceFile, s32 line, void *, void *) {
    PrintReport(expression, sourceFile, line);
    // _exit runs no atexit handlers or static destructors, so nothing more of the failed program's
    // own cleanup executes.
    _exit(1);
}

void DropSection(const char *, const char *) {}

} // namespace

// Constant initialization fills the table before any dynamic initializer runs, so an assertion in
// a static constructor already finds valid procedures.
constinit TSeam<ErrReportProcs> g_errReportSeam({PrintAssertion, PrintReport, DropSection});

// Never inlined: the caller's return address and frame are this function's own.
__attribute__((noinline)) void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    g_errReportSeam.Get()->assertion(expression, sourceFile, line, __builtin_return_address(0),
                                     *(void **)__builtin_frame_address(0));
    // Reached only if a registered procedure returns; the function is noreturn, so it must still
    // end the process here.
    PrintReport(expression, sourceFile, line);
    _exit(1);
}

void ErrReportCheck(const char *expression, const char *sourceFile, s32 line) {
    g_errReportSeam.Get()->check(expression, sourceFile, line);
}

void ErrLogAddSection(const char *title, const char *text) {
    g_errReportSeam.Get()->addSection(title, text);
}

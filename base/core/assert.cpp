#include "base/core/assert.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<const ErrReportProcs *> s_procs{nullptr};

void PrintReport(const char *expression, const char *sourceFile, s32 line) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression ? expression : "", sourceFile ? sourceFile : "",
            (int)line);
}

} // namespace

void ErrSetReportProcs(const ErrReportProcs *procs) {
    s_procs = procs;
}

// Never inlined: the caller's return address and frame are this function's own.
__attribute__((noinline)) void ErrReportAssertion(const char *expression, const char *sourceFile, s32 line) {
    if (const ErrReportProcs *procs = s_procs.load()) {
        procs->assertion(expression, sourceFile, line, __builtin_return_address(0),
                         *(void **)__builtin_frame_address(0));
    }
    PrintReport(expression, sourceFile, line);
    _exit(1);
}

void ErrReportCheck(const char *expression, const char *sourceFile, s32 line) {
    if (const ErrReportProcs *procs = s_procs.load()) {
        procs->check(expression, sourceFile, line);
        return;
    }
    PrintReport(expression, sourceFile, line);
}

void ErrLogAddSection(const char *title, const char *text) {
    if (const ErrReportProcs *procs = s_procs.load()) procs->addSection(title, text);
}

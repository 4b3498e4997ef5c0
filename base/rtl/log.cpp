#include "base/rtl/log.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osstr.h"

#include <cstdarg>
#include <cstdio>

namespace {

using LogSinkProc = void (*)(u32 severity, const wchar *text);
// Sinks register themselves; until then a message goes nowhere.
LogSinkProc s_sinks[LOG_NUM_LOGTYPES];

void LogDeliver(u32 severity, const wchar *text) {
    for (LogSinkProc sink : s_sinks) {
        if (sink) sink(severity, text);
    }
}

} // namespace

void LogPrintfA(u32 severity, const char *format, ...) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    char narrow[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(narrow, sizeof(narrow), format, args);
    va_end(args);
    wchar text[1024];
    OsStrAnsiToWide(text, narrow, arrsize(text));
    LogDeliver(severity, text);
}

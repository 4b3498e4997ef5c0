// Diagnostic messages, delivered to up to four sinks.
#pragma once

#include "base/rtl/types.h"

constexpr u32 LOG_NUM_LOGTYPES = 4;

// Severity 0 to 3; 2 for most failures the caller recovers from, 1 for notices.
void LogPrintfA(u32 severity, const char *format, ...) __attribute__((format(printf, 2, 3)));

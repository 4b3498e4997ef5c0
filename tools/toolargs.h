// Command-line arguments of the developer tools.
#pragma once

#include "base/core/types.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// An unsigned number, decimal or 0x-prefixed hexadecimal, from min to max; false for anything else.
inline bool ToolParseNumber(const char *text, u32 min, u32 max, u32 *out) {
    if (!*text || *text == '-' || *text == '+') return false;
    char *end;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 0);
    if (errno || *end || value < min || value > max) return false;
    *out = (u32)value;
    return true;
}

// A finite or infinite floating-point number that is the whole text; false for anything else.
inline bool ToolParseFloat(const char *text, f32 *value) {
    char *end = nullptr;
    *value = strtof(text, &end);
    return end && !*end && end != text;
}

// A log sink that prints each line with its severity on standard error.
inline void ToolLogToStderr(u32 severity, const wchar *text) {
    char out[1024];
    StrToUtf8(out, text, sizeof(out));
    fprintf(stderr, "log %u: %s\n", severity & 3, out);
}

// Command-line arguments of the developer tools.
#pragma once

#include "base/core/types.h"

#include <cerrno>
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

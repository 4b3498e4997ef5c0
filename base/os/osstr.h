// Conversion between the program's UTF-16 text and the system's narrow code page (UTF-8 on Linux).
#pragma once

#include "base/core/types.h"

// Both always terminate: text that does not fit is cut and dstChars - 1 is returned; dstChars 0
// returns 0. Counts are in characters of the destination (bytes for the narrow form).
u32 OsStrWideToAnsi(char *dst, const wchar *src, u32 dstChars);
u32 OsStrAnsiToWide(wchar *dst, const char *src, u32 dstChars);

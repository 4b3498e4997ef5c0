#include "base/os/osstr.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"

// The narrow code page is UTF-8. Surrogate pairs are joined (unlike StrToUtf8), and a character that
// does not fit whole is dropped, never split.

u32 OsStrWideToAnsi(char *dst, const wchar *src, u32 dstChars) {
    ASSERT(dstChars != (unsigned)-1);
    ASSERT(dst != nullptr);
    return StrToUtf8Joined(dst, src, dstChars);
}

u32 OsStrAnsiToWide(wchar *dst, const char *src, u32 dstChars) {
    ASSERT(dstChars != (unsigned)-1);
    ASSERT(dst != nullptr);
    if (!dstChars) return 0;
    u32 out = 0;
    while (*src) {
        wchar enc[2];
        u32 n = StrEncodeUtf16(StrDecodeUtf8(src), enc);
        if (out + n > dstChars - 1) break;
        for (u32 i = 0; i < n; ++i) dst[out++] = enc[i];
    }
    dst[out] = 0;
    return out;
}

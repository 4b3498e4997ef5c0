#include "base/os/osstr.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

// Reads one code point from UTF-16; a lone surrogate reads as U+FFFD.
u32 NextFromWide(const wchar *&src) {
    u32 c = *src++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        u32 low = *src;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++src;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

// Reads one code point from UTF-8; malformed bytes read as U+FFFD one byte at a time.
u32 NextFromNarrow(const char *&src) {
    auto *p = (const unsigned char *)src;
    u32 c = p[0];
    u32 need, min;
    if (c < 0x80) {
        ++src;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        need = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3, min = 0x10000, c &= 0x07;
    } else {
        ++src;
        return 0xFFFD;
    }
    for (u32 i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++src;
            return 0xFFFD;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    src += need + 1;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

} // namespace

u32 OsStrWideToAnsi(char *dst, const wchar *src, u32 dstChars) {
    ASSERT(dstChars != (unsigned)-1);
    ASSERT(dst != nullptr);
    if (!dstChars) return 0;
    u32 out = 0;
    while (*src) {
        u32 c = NextFromWide(src);
        char enc[4];
        u32 n;
        if (c < 0x80) {
            enc[0] = (char)c, n = 1;
        } else if (c < 0x800) {
            enc[0] = (char)(0xC0 | (c >> 6)), enc[1] = (char)(0x80 | (c & 0x3F)), n = 2;
        } else if (c < 0x10000) {
            enc[0] = (char)(0xE0 | (c >> 12)), enc[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            enc[2] = (char)(0x80 | (c & 0x3F)), n = 3;
        } else {
            enc[0] = (char)(0xF0 | (c >> 18)), enc[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            enc[2] = (char)(0x80 | ((c >> 6) & 0x3F)), enc[3] = (char)(0x80 | (c & 0x3F)), n = 4;
        }
        // A character that does not fit whole is dropped, never split.
        if (out + n > dstChars - 1) break;
        for (u32 i = 0; i < n; ++i) dst[out++] = enc[i];
    }
    dst[out] = 0;
    return out;
}

u32 OsStrAnsiToWide(wchar *dst, const char *src, u32 dstChars) {
    ASSERT(dstChars != (unsigned)-1);
    ASSERT(dst != nullptr);
    if (!dstChars) return 0;
    u32 out = 0;
    while (*src) {
        u32 c = NextFromNarrow(src);
        if (c >= 0x10000) {
            if (out + 2 > dstChars - 1) break;
            c -= 0x10000;
            dst[out++] = (wchar)(0xD800 + (c >> 10));
            dst[out++] = (wchar)(0xDC00 + (c & 0x3FF));
        } else {
            if (out + 1 > dstChars - 1) break;
            dst[out++] = (wchar)c;
        }
    }
    dst[out] = 0;
    return out;
}

// What the sound fuzzer needs of the operating-system layer and the runtime library's files, clocks and
// random generator (the rest comes from tests/fuzz/fuzz_support.cpp and the file-less stand-ins of
// tests/base/rtl/rtl_fuzz_support.cpp): a clock the fuzzer moves, a generator of its own, narrow text by
// truncation, and archive paths as the file layer writes them.
#include "base/os/exe/exetime.h"
#include "base/os/osstr.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"

u32 g_sndFuzzClock = 0x10000000;

u32 ExeTimeGetMs() {
    return g_sndFuzzClock;
}

void OsSetSoundInfo(const char *, const char *, u32, u32, u32) {}

u32 OsStrWideToAnsi(char *dst, const wchar *src, u32 dstChars) {
    if (!dstChars) return 0;
    u32 i = 0;
    for (; src[i] && i + 1 < dstChars; ++i) dst[i] = (char)src[i];
    dst[i] = 0;
    return i;
}

u32 ExtractArchiveFileId(const wchar *path, u8 *stream) {
    if (!path[0] || !path[1] || path[0] < ARCHIVE_PATH_UNIT_BASE || path[1] < ARCHIVE_PATH_UNIT_BASE)
        return 0;
    return (path[0] - ARCHIVE_PATH_UNIT_BASE) + (path[1] - ARCHIVE_PATH_UNIT_BASE) * ARCHIVE_PATH_UNIT_RANGE +
           1;
}

namespace {
u32 s_random = 1;
}

u32 RandNext() {
    s_random = s_random * 1103515245 + 12345;
    return s_random;
}

i32 RandRange(i32 min, i32 max) {
    return min + (i32)(RandNext() % (u32)(max - min));
}

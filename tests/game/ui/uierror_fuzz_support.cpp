// What the error-text fuzzer needs of the account client, the constant tables and the executive: the
// home territory from the input, no protected strings, and addresses written as the executive writes
// them. The rest comes from tests/fuzz/fuzz_support.cpp and the text fuzzer's file table.
#include "base/os/exe/exeaddr.h"
#include "game/const/constdefs.h"
#include "game/const/consttext.h"
#include "game/net/cli/gcapi.h"

#include <cstdio>

extern u32 g_fuzzHomeTerritory;

u32 GcGetHomeTerritory() {
    return g_fuzzHomeTerritory;
}

const u32 *ConstTextGetSecurityBits() {
    static const u32 s_none[CONST_TEXT_STRINGS / 32 + 1] = {};
    return s_none;
}

u32 ExeAddrToString(const ExeAddr &addr, wchar *buffer, u32 chars, u32 format) {
    const u8 *b = (const u8 *)&addr.address;
    char text[32];
    if (format == EXE_ADDR_FORMAT_IP)
        snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    else
        snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], (unsigned)((addr.port & 0xFF) << 8 | addr.port >> 8));
    u32 i = 0;
    for (; text[i] && i + 1 < chars; ++i) buffer[i] = (wchar)text[i];
    if (chars) buffer[i] = 0;
    return i;
}

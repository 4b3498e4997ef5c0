#include "engine/gr/grperf.h"

#include "base/rtl/log.h"

namespace {

// The combinations reported so far. A small fixed set: labels are a handful of call sites and formats
// are at most 23 x 23, so a program reaches far fewer than the table holds; past it, nothing more is
// logged.
constexpr u32 MAX_REPORTS = 512;
u64 s_reported[MAX_REPORTS];
u32 s_reportCount;

u64 Key(const char *label, u32 destFormat, u32 sourceFormat, u32 bltFlags) {
    u32 hash = 2166136261u; // FNV-1a over the label's text
    for (const char *p = label; *p; ++p) hash = (hash ^ (u8)*p) * 16777619u;
    return ((u64)hash << 32) | ((destFormat & 0xFF) << 24) | ((sourceFormat & 0xFF) << 16) |
           (bltFlags & 0xFFFF);
}

} // namespace

void GrPerfReportSlowConversion(const char *label, u32 destFormat, u32 sourceFormat, u32 bltFlags) {
    u64 key = Key(label, destFormat, sourceFormat, bltFlags);
    for (u32 i = 0; i < s_reportCount; ++i)
        if (s_reported[i] == key) return;
    if (s_reportCount == MAX_REPORTS) return;
    s_reported[s_reportCount++] = key;
    LogPrintfA(1, "%s: slow conversion from format %u to format %u with options %#x", label, sourceFormat,
               destFormat, bltFlags);
}

void GrPerfResetSlowConversions() {
    s_reportCount = 0;
}

u32 g_grCounter[GR_COUNTERS];

// libFuzzer target of the character summary record: whatever unpacks packs again to a current record that
// unpacks to the same summary. Nothing may crash, assert or leak.
#include "base/rtl/array.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/msclireconn.h"

#include <cstdlib>
#include <cstring>

void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    MissionCliSummary summary;
    bool converted = false;
    if (!MissionCliSummaryUnpack((u32)size, data, &summary, &converted)) return 0;
    TArray<u8> packed;
    MissionCliSummaryPack(summary, &packed);
    MissionCliSummary again;
    if (!MissionCliSummaryUnpack(packed.Count(), packed.Ptr(), &again, &converted) || converted) abort();
    if (memcmp(&summary, &again, sizeof(summary))) abort();
    return 0;
}

// libFuzzer target of the manifest phase lists: a list is all or nothing, never read past its end; a buffer
// with a count and a first id always gives a list or a refusal. Nothing may crash, assert or leak.
#include "base/rtl/array.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/msclireconn.h"

#include <cstdlib>
#include <cstring>

void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    TArray<u32> ids;
    bool ok = MissionCliManifestDecode((u32)size, data, &ids);
    if (!ok && ids.Count()) abort();
    if (ok && size >= 6 && (data[0] | data[1]) && !ids.Count()) abort();
    return 0;
}

// libFuzzer target of the reconnect record: the first eight bytes give the running build and the minute, the
// rest is the file (with an odd build its CRC is made to match first, so that the other checks are reached);
// whatever parses builds again to the same bytes. Nothing may crash, assert or leak.
#include "base/rtl/array.h"
#include "base/rtl/crc.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/msclireconn.h"

#include <cstdlib>
#include <cstring>
#include <vector>

void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (size < 8) return 0;
    u32 build, now;
    memcpy(&build, data, 4);
    memcpy(&now, data + 4, 4);
    std::vector<u8> file(data + 8, data + size);
    if ((build & 1) && file.size() == MISSION_RECONNECT_BYTES) {
        u32 crc = CrcCompute(0, file.data(), 69);
        memcpy(&file[69], &crc, 4);
    }
    MissionReconnect record;
    if (!MissionCliReconnectParse((u32)file.size(), file.data(), build, now, &record)) return 0;
    u8 again[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(record, build, again);
    if (memcmp(again, file.data(), MISSION_RECONNECT_BYTES)) abort();
    (void)MissionCliReconnectAddressUsable(record.address);
    return 0;
}

/*
 * Decodes two parts of the Water chunk: a quality flag and a name count.
 */
#include "engine/map/environment/mapwater.h"

#include <cstring>

u32 MapWaterReadQuality(u32 payloadBytes, const void *payload) {
    if (payloadBytes == 0) return 1;
    if (payloadBytes < 5 || !payload) return 0;
    u32 version;
    memcpy(&version, payload, 4);
    return version == 1 && ((const u8 *)payload)[4] != 0 ? 1 : 0;
}

u32 MapWaterCountNames(const wchar *names) {
    u32 count = 0;
    // The inner loop steps past the NUL, onto the next name.
    for (const wchar *name = names; name && *name; ++count)
        while (*name++) {
        }
    return count;
}

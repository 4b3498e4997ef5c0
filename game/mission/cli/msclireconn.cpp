// The reconnect record's bytes.
#include "game/mission/cli/msclireconn.h"

#include "base/rtl/crc.h"

#include <cstring>

namespace {

// The checksum covers bytes 0 to 68 and fills the last four of the 73.
constexpr u32 CRC_AT = 69;

// Fields sit at odd offsets such as 1 and 5, so they are copied bytewise instead of through a u32
// pointer.
void Put32(u8 *at, u32 value) {
    memcpy(at, &value, 4);
}
u32 Get32(const u8 *at) {
    u32 value;
    memcpy(&value, at, 4);
    return value;
}

} // namespace

// MissionCliReconnectParse reads these same offsets; change both together. The address has bytes
// 17 to 40, so it must fit in 24.
void MissionCliReconnectBuild(const MissionReconnect &r, u32 build, u8 out[MISSION_RECONNECT_BYTES]) {
    out[0] = MISSION_RECONNECT_VERSION;
    Put32(out + 1, build);
    Put32(out + 5, r.connectValue);
    Put32(out + 9, r.mapId);
    Put32(out + 13, r.rejoin);
    memcpy(out + 17, &r.address, sizeof(r.address));
    Put32(out + 41, r.valueA);
    Put32(out + 45, r.valueB);
    memcpy(out + 49, r.key, 16);
    Put32(out + 65, r.minutes);
    // Has to come last, as it covers everything written above.
    Put32(out + CRC_AT, CrcCompute(0, out, CRC_AT));
}

bool MissionCliReconnectParse(u32 bytes, const u8 *data, u32 build, u32 nowMinutes, MissionReconnect *out) {
    memset(out, 0, sizeof(*out));
    // The length test comes first and guards the reads. The age is unsigned: written at 100 and
    // read at 105 gives 5, while read at 99 it wraps to a huge value and is refused.
    if (bytes != MISSION_RECONNECT_BYTES || data[0] != MISSION_RECONNECT_VERSION || Get32(data + 1) != build ||
        Get32(data + CRC_AT) != CrcCompute(0, data, CRC_AT) ||
        nowMinutes - Get32(data + 65) > MISSION_RECONNECT_MAX_MINUTES)
        return false;
    out->connectValue = Get32(data + 5);
    out->mapId = Get32(data + 9);
    out->rejoin = Get32(data + 13);
    memcpy(&out->address, data + 17, sizeof(out->address));
    out->valueA = Get32(data + 41);
    out->valueB = Get32(data + 45);
    memcpy(out->key, data + 49, 16);
    out->minutes = Get32(data + 65);
    return true;
}

// Parsing does not apply this test, so the caller has to.
bool MissionCliReconnectAddressUsable(const ExeAddr &address) {
    return address.family == EXE_ADDR_FAMILY_INET && address.address && address.port;
}

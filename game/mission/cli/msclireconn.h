// The reconnect record (archive file 11): the transfer of the instance the player is in, with the character
// key and the minute it was written, so that a restarted client can rejoin that instance. 73 bytes,
// little-endian, unaligned, closed by the CRC-32 of the bytes before it.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"

constexpr u32 MISSION_RECONNECT_BYTES = 73;
constexpr u32 MISSION_RECONNECT_VERSION = 1;
constexpr u32 MISSION_RECONNECT_MAX_MINUTES = 10;

struct MissionReconnect {
    u32 connectValue;
    u32 mapId;
    u32 rejoin;
    ExeAddr address;
    u32 valueA;
    u32 valueB;
    u8 key[16];
    u32 minutes; // TimeGetMinutes at writing
};

void MissionCliReconnectBuild(const MissionReconnect &record, u32 build, u8 out[MISSION_RECONNECT_BYTES]);
// True when the bytes are a record of this build, whole, unchanged and written 0 to 10 minutes ago.
bool MissionCliReconnectParse(u32 bytes, const u8 *data, u32 build, u32 nowMinutes, MissionReconnect *out);
// Whether the record's server address is one a game server can have.
bool MissionCliReconnectAddressUsable(const ExeAddr &address);

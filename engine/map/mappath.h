// The Dependencies chunk (chunk type 1 of any component): the other files a component needs. A name from
// content must be an archive path (a file id of the local archive), so that no component opens a path that
// a map file chose.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 MAP_PATH_SIGNATURE = 0x29939830;
constexpr u32 MAP_PATH_SIGNATURE_OLD = 0x76981124; // still read
constexpr u32 MAP_PATH_VERSION = 1;
constexpr u32 MAP_PATH_HEADER_BYTES = 5;
constexpr u32 MAP_PATH_MAX_CHARS = 259;

// Appends the payload's names, each with its terminator, to names (an unterminated tail is ignored); on a
// bad payload or name logs, leaves names as it was and returns false.
bool MapPathRead(u32 dataLength, const void *data, TArray<wchar> *names);
// Appends the payload of a block of names ended by an empty one; every name must be valid.
void MapPathWrite(const wchar *names, TArray<u8> *buffer);
// Whether the name has 1 to 259 characters and is an archive path; *length receives its length.
bool MapPathCheckName(const wchar *name, u32 *length);

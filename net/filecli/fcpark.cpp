// The parked-copy format of the archive writer, apart from it so that the check of parked bytes can be
// exercised alone: the data padded to a multiple of 4, then {crc, outputBytes, compressedBytes}.
#include "base/compress/cmpapi.h"
#include "net/filecli/fcarchive.h"

#include <cstring>

namespace {

u32 ReadU32(const u8 *data) {
    u32 value;
    memcpy(&value, data, 4);
    return value;
}

} // namespace

bool FcArchiveParkedValid(u32 bytes, const void *data, u32 *crc, u32 *outputBytes, u32 *compressedBytes) {
    if (bytes <= FC_PARKED_TRAILER_BYTES || !data) return false;
    const u8 *trailer = (const u8 *)data + bytes - FC_PARKED_TRAILER_BYTES;
    *crc = ReadU32(trailer);
    *outputBytes = ReadU32(trailer + 4);
    *compressedBytes = ReadU32(trailer + 8);
    u32 length = *compressedBytes ? *compressedBytes : *outputBytes;
    if (!length || length > bytes - FC_PARKED_TRAILER_BYTES || !*outputBytes) return false;
    return !*compressedBytes || CmpSizesValid(*outputBytes, *compressedBytes);
}

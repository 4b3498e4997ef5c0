/*
 * Reads and writes record headers by moving a caller's cursor or appending to a growable buffer.
 * The stage picks the form: stripped records go through a bare tag byte, the others through
 * ReadFullHeader and PayloadFits. A payload of unknown length is written in three steps:
 * MsChunkWriteTag notes where the length lies, the caller appends the payload, and MsChunkEndTag
 * fills the length in.
 */
#include "engine/map/services/mschunk.h"

#include "base/core/assert.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"

namespace {

// Raw and Bloated: reads the 5-byte header; false (cursor unmoved) when it does not fit.
bool ReadFullHeader(const u8 **cursor, const u8 *end, u32 *tag, u32 *length) {
    if (end - *cursor < (ptrdiff_t)MS_CHUNK_HEADER_BYTES) return false;
    *tag = (*cursor)[0];
    *length = MsReadU32(*cursor + 1);
    *cursor += MS_CHUNK_HEADER_BYTES;
    return true;
}

// Comparing with the bytes left avoids adding an untrusted length to the pointer, which could
// overflow. A payload ending exactly at end fits.
bool PayloadFits(const u8 *cursor, const u8 *end, u32 length) {
    return (size_t)(end - cursor) >= length;
}

} // namespace

bool MsChunkReadTag(u32 stage, const u8 **cursor, const u8 *end, u32 expectedTag, u32 *length) {
    ASSERTMSG(expectedTag < 256, "tag < 256");
    if (stage == MAP_STAGE_STRIP) {
        ASSERTMSG(length == nullptr, "bytes == NULL");
        if (*cursor >= end) return false;
        return *(*cursor)++ == expectedTag;
    }
    u32 tag, bytes;
    if (!ReadFullHeader(cursor, end, &tag, &bytes)) return false;
    if (tag != expectedTag) return false;
    // The length is stored before the fit test, so it is set even when the payload overruns and
    // false is returned.
    if (length) *length = bytes;
    return PayloadFits(*cursor, end, bytes);
}

bool MsChunkReadHeader(u32 stage, const u8 **cursor, const u8 *end, u32 *tag, u32 *length) {
    if (stage == MAP_STAGE_STRIP) {
        if (*cursor >= end) return false;
        *tag = *(*cursor)++;
        return true;
    }
    u32 bytes;
    if (!ReadFullHeader(cursor, end, tag, &bytes)) return false;
    if (length) *length = bytes;
    return PayloadFits(*cursor, end, bytes);
}

bool MsChunkSkip(u32 stage, const u8 **cursor, const u8 *end) {
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    u32 tag, bytes;
    if (!ReadFullHeader(cursor, end, &tag, &bytes)) return false;
    if (!PayloadFits(*cursor, end, bytes)) {
        *cursor = end;
        return false;
    }
    *cursor += bytes;
    return true;
}

void MsChunkWriteTag(u32 stage, u32 tag, u32 length, u32 *lengthOffset, TArray<u8> *buffer) {
    ASSERTMSG(tag < 256, "tag < 256");
    if (stage == MAP_STAGE_STRIP) {
        MsAppendU8(buffer, tag);
        return;
    }
    // The 1 skips the tag byte. An offset stays valid when the buffer grows and moves.
    if (lengthOffset) *lengthOffset = buffer->Count() + 1;
    MsAppendU8(buffer, tag);
    MsAppendU32(buffer, length);
}

void MsChunkEndTag(u32 stage, u32 lengthOffset, TArray<u8> *buffer) {
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERT(lengthOffset + 4 <= buffer->Count());
    // The 4 length bytes are not counted: offset 11 in a buffer of 30 bytes stores 15.
    MsPutU32(buffer->Ptr() + lengthOffset, buffer->Count() - lengthOffset - 4);
}

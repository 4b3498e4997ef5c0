// MsChunk records, the tagged records inside component payloads: a one-byte tag followed, in the stages Raw
// and Bloated, by the payload's 32-bit length and the payload; in the stage Stripped by the payload alone, so
// that a reader of a stripped payload knows each record's size from its tag. These five operations are the
// only code that reads or writes the headers. Readers never read past the end they are given and return false
// instead.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Bytes of a record header in the stages Raw and Bloated.
constexpr u32 MS_CHUNK_HEADER_BYTES = 5;
// The end record of most payloads.
constexpr u32 MS_CHUNK_TAG_END = 255;

// Reads the next header and checks its tag; the cursor is left at the payload (also after a mismatch).
// Stripped: length must be null. Raw and Bloated: false when the payload runs past the end.
bool MsChunkReadTag(u32 stage, const u8 **cursor, const u8 *end, u32 expectedTag, u32 *length);
// Reads whatever header comes next. Stripped: always true when a byte is left.
bool MsChunkReadHeader(u32 stage, const u8 **cursor, const u8 *end, u32 *tag, u32 *length);
// Raw and Bloated only: moves past the header and its payload; false when the payload runs past the end
// (the cursor then stops at the end).
bool MsChunkSkip(u32 stage, const u8 **cursor, const u8 *end);
// Appends a header. Raw and Bloated: *lengthOffset (when asked) receives where the length lies, for
// MsChunkEndTag when the length is not known yet (pass 0).
void MsChunkWriteTag(u32 stage, u32 tag, u32 length, u32 *lengthOffset, TArray<u8> *buffer);
// Raw and Bloated only: stores the bytes appended since the header as its length.
void MsChunkEndTag(u32 stage, u32 lengthOffset, TArray<u8> *buffer);

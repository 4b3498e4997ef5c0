// Chunk files: a 5-byte header ("ffvk" and a type byte 1..8) followed by chunks {u32 id, u32 size,
// size data bytes}, little-endian, no padding. An HRiff reads such data from memory (maps, models,
// mission manifests ...) and builds new ones chunk by chunk. Chunks are found by id; their contents are
// never interpreted here. A chunk of size 0 is never written and is dropped when read; a later chunk with
// an id already seen replaces the earlier one, keeping the earlier one's place in the order.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HRiff);

constexpr u32 RIFF_SIGNATURE = 'f' | 'f' << 8 | 'v' << 16 | (u32)'k' << 24; // the bytes "ffvk"
constexpr u32 RIFF_HEADER_BYTES = 5;
constexpr u32 RIFF_TYPE_INVALID = 0;
constexpr u32 RIFF_TYPES = 9; // types are 1..8, chosen by the owner of each kind of file

// Flags of RiffOpen and of the object.
constexpr u32 RIFF_OPEN_IN_PLACE = 1; // the data stays the caller's: not copied, not freed
constexpr u32 RIFF_CREATE_WRITE = 2;  // chunks may be written and rewritten
constexpr u32 RIFF_CREATE_APPEND = 4; // new chunks may be written, existing ones not rewritten

struct ChunkHdr {
    u32 id;
    u32 size; // data bytes that follow
};
constexpr u32 RIFF_CHUNK_HDR_BYTES = 8;

// The object over bytes of chunk-file data, or null (logged) when the data is too short for the header
// or its signature or type is wrong. Without RIFF_OPEN_IN_PLACE the bytes are copied; with it they must
// stay valid and unchanged until the handle is closed.
HRiff RiffOpen(u32 flags, u32 bytes, const void *data);
// An empty object of type 1..8 for writing.
HRiff RiffCreate(u32 type);
// The type byte when the data starts with a valid header, else 0.
u32 RiffGetType(u32 bytes, const void *data);
// The chunk's data and size (*bytes), or null and 0 when it is absent or empty. The data stays valid
// until the matching unlock; read locks nest. A write-locked chunk cannot be read.
const void *RiffChunkReadLock(HRiff riff, u32 id, u32 *bytes);
void RiffChunkReadUnlock(HRiff riff, u32 id);
// The chunk's buffer, emptied, for the caller to fill; null when the object is not writable, the chunk
// exists in append mode, or the chunk is locked. The unlock makes the buffer the chunk's data; a chunk
// left empty reads as absent and is not saved.
TArray<u8> *RiffChunkWriteLock(HRiff riff, u32 id);
void RiffChunkWriteUnlock(HRiff riff, u32 id);
// Appends the whole file (header, then every chunk with data in the order first seen) to the array.
void RiffSave(HRiff riff, TArray<u8> *buffer);

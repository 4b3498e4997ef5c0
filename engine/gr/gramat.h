// AMAT material data: a signature, a version and chunks back to back (u32 id, u32 byte count n, n bytes).
// Everything in it comes from files, so it is read in place through checked little-endian accessors: a
// read outside the chunk, or a "rel" field (a signed 32-bit offset counted from the field's own position)
// that points outside it, fails instead of reading.
#pragma once

#include "base/core/types.h"

#include <cstring>

constexpr u32 GR_AMAT_FOURCC(char a, char b, char c, char d) {
    return (u32)(u8)a | (u32)(u8)b << 8 | (u32)(u8)c << 16 | (u32)(u8)d << 24;
}
constexpr u32 AMAT_SIGNATURE = GR_AMAT_FOURCC('A', 'M', 'A', 'T');
constexpr u32 AMAT_VERSION = 4;
constexpr u32 AMAT_HEADER_BYTES = 8;
constexpr u32 AMAT_DATA_CHUNK_GRMT = GR_AMAT_FOURCC('G', 'R', 'M', 'T');
constexpr u32 AMAT_DATA_CHUNK_GRSN = GR_AMAT_FOURCC('G', 'R', 'S', 'N');
constexpr u32 AMAT_DATA_CHUNK_DX9S = GR_AMAT_FOURCC('D', 'X', '9', 'S');
constexpr u32 AMAT_DATA_CHUNK_TECHNIQUE = GR_AMAT_FOURCC('T', 'E', 'C', 'H');
constexpr u32 AMAT_DATA_CHUNK_PASS = GR_AMAT_FOURCC('P', 'A', 'S', 'S');

// One chunk, header included: positions count from the chunk id, and [0, end) is readable.
struct GrAmatChunk {
    const u8 *base = nullptr;
    u32 end = 0; // 8 + the chunk's byte count

    bool Fits(u64 at, u64 bytes) const { return at <= end && bytes <= end - at; }
    bool U8(u64 at, u32 *value) const {
        if (!Fits(at, 1)) return false;
        *value = base[at];
        return true;
    }
    bool U16(u64 at, u32 *value) const {
        if (!Fits(at, 2)) return false;
        *value = (u32)base[at] | (u32)base[at + 1] << 8;
        return true;
    }
    bool U32(u64 at, u32 *value) const {
        if (!Fits(at, 4)) return false;
        *value = (u32)base[at] | (u32)base[at + 1] << 8 | (u32)base[at + 2] << 16 | (u32)base[at + 3] << 24;
        return true;
    }
    // The position a rel field at `at` names; it must lie inside the chunk (before end).
    bool Rel(u64 at, u32 *target) const {
        u32 raw;
        if (!U32(at, &raw)) return false;
        const i64 position = (i64)at + (i32)raw;
        if (position < 0 || position >= (i64)end) return false;
        *target = (u32)position;
        return true;
    }
    // An array of count u32 words at a rel field's target.
    bool RelArray(u64 at, u64 count, u32 *target) const {
        if (!count) {
            *target = 0;
            return true;
        }
        return Rel(at, target) && Fits(*target, count * 4);
    }
    // A zero-terminated string starting at `at`, terminator inside the chunk.
    bool String(u64 at) const {
        if (at >= end) return false;
        return memchr(base + at, 0, end - at) != nullptr;
    }
};

// The chunk of this id in an AMAT block (signature and version are the loader's business). The scan starts
// at offset 8 and stops at the end of the block or where a header, or the data a header announces, would
// not fit, so a chunk found is whole.
inline bool GrAmatFindChunk(const void *block, u32 bytes, u32 chunkId, GrAmatChunk *chunk) {
    const u8 *data = (const u8 *)block;
    u64 at = AMAT_HEADER_BYTES;
    while (data && at + 8 <= bytes) {
        GrAmatChunk header{data + at, 8};
        u32 id, count;
        header.U32(0, &id);
        header.U32(4, &count);
        if (count > bytes - at - 8) return false;
        if (id == chunkId) {
            *chunk = {data + at, 8 + count};
            return true;
        }
        at += 8 + (u64)count;
    }
    return false;
}

// The chunk whose header a chunk lookup returned: it was found whole, so its byte count is trusted.
inline GrAmatChunk GrAmatChunkAt(const void *header) {
    GrAmatChunk chunk{(const u8 *)header, 8};
    u32 count = 0;
    chunk.U32(4, &count);
    chunk.end = 8 + count;
    return chunk;
}

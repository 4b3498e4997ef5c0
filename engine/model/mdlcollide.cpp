/*
 * Reads the collision parts of a model file straight from its bytes. Both readers list the file's
 * chunks, give up unless it is of the model type, and append to the caller's arrays what each
 * matching chunk holds. Sizes are compared with the chunk's before its records are copied.
 */
#include "engine/model/mdlcollide.h"

#include "engine/model/mdlbytes.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"

#include <cstring>
#include <vector>

namespace {

bool ModelChunks(const u8 *data, u32 bytes, std::vector<MdlChunkRef> *chunks) {
    u32 type = 0;
    MdlListChunks(data, bytes, &type, chunks);
    return type == MDL_RIFF_TYPE_MODEL;
}

void AppendRecords(const MdlChunkRef &chunk, u32 version, TArray<ModelCollisionRecord> *out) {
    if (!out || chunk.bytes < 8 || MdlGetU32(chunk.data) != version) return;
    const u32 count = MdlGetU32(chunk.data + 4);
    // Multiplied in 64 bits: 0x10000000 records of 16 bytes make 2^32, which would wrap to 0 in 32
    // bits and pass. One record too many refuses the whole chunk.
    if ((u64)count * MDL_COLLISION_RECORD_BYTES > chunk.bytes - 8) return;
    for (u32 i = 0; i < count; ++i) {
        ModelCollisionRecord r;
        memcpy(r.bytes, chunk.data + 8 + MDL_COLLISION_RECORD_BYTES * i, sizeof r.bytes);
        out->Add(r);
    }
}

} // namespace

void MdlParseCollisionInfo(const u8 *data, u32 bytes, u32 *skelClassFlags, u32 *geomClassFlags,
                           TArray<ModelCollisionRecord> *planes, TArray<ModelCollisionRecord> *cylinders) {
    if (skelClassFlags) *skelClassFlags = 0;
    if (geomClassFlags) *geomClassFlags = 0;
    std::vector<MdlChunkRef> chunks;
    if (!ModelChunks(data, bytes, &chunks)) return;
    for (const MdlChunkRef &chunk : chunks) {
        // The geometry flags lie before the skeleton's. A second chunk of this kind replaces the
        // flags, whereas the records of several chunks add up.
        if (chunk.id == MDL_CHUNK_BLOATED_CLASS_FLAGS) {
            if (chunk.bytes < 12 || MdlGetU32(chunk.data) != MDL_CHUNK_VERSION) continue;
            if (skelClassFlags) *skelClassFlags = MdlGetU32(chunk.data + 8);
            if (geomClassFlags) *geomClassFlags = MdlGetU32(chunk.data + 4);
        } else if (chunk.id == MDL_CHUNK_BLOATED_COLLISION) {
            AppendRecords(chunk, MDL_COLLISION_VERSION, planes);
        } else if (chunk.id == MDL_CHUNK_BLOATED_CYLINDERS) {
            AppendRecords(chunk, MDL_CHUNK_VERSION, cylinders);
        }
    }
}

bool MdlParseSightPlanes(const u8 *data, u32 bytes, TArray<u8> *flags, TArray<u32> *planeCounts,
                         TArray<GrPlane> *planes, u32 *kind) {
    static const u8 s_kindFlags[5] = {12, 13, 14, 4, 8};
    std::vector<MdlChunkRef> chunks;
    if (!ModelChunks(data, bytes, &chunks)) return true;
    for (const MdlChunkRef &chunk : chunks) {
        if (chunk.id != MDL_CHUNK_BLOATED_HULLS || chunk.bytes < 8 ||
            MdlGetU32(chunk.data) != MDL_CHUNK_VERSION)
            continue;
        const u32 count = MdlGetU32(chunk.data + 4);
        u32 at = 8;
        for (u32 h = 0; h < count; ++h) {
            if (chunk.bytes - at < 8) break;
            const u32 k = MdlGetU32(chunk.data + at), n = MdlGetU32(chunk.data + at + 4);
            // Tested before k indexes the table of five. Hulls read up to here stay in the arrays,
            // and *kind is written in this case only.
            if (k > 4) {
                *kind = k;
                return false;
            }
            // Leaves this chunk only; later chunks are still read. at never passes the chunk's
            // end, so the subtractions cannot wrap.
            if ((u64)n * MDL_HULL_PLANE_BYTES > chunk.bytes - at - 8) break;
            flags->Add(s_kindFlags[k]);
            planeCounts->Add(n);
            for (u32 p = 0; p < n; ++p) {
                GrPlane plane;
                memcpy(&plane, chunk.data + at + 8 + MDL_HULL_PLANE_BYTES * p, sizeof plane);
                planes->Add(plane);
            }
            at += 8 + n * MDL_HULL_PLANE_BYTES;
        }
    }
    return true;
}

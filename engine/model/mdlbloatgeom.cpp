// The geometry bloat: the shipped geometry chunk walked section by section (mdlwalk.h), each section copied
// without its count words (the counts go into the bloated header), cloths through the cloth bloat and
// submodels unpacked into the renderer's vertices with their detail levels.
#include "base/core/assert.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlwalk.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <cmath>
#include <vector>

namespace {

// Positions the adjacency's welding can key (its cell key is an integer of the coordinate sum).
constexpr f32 POSITION_LIMIT = 1e8f;
// Index lists hold fewer indices than this (u16 indices, whole triangles).
constexpr u32 MDLEXP_GEOSET_MAX_TRIS = 0xFFFF;



// The comparison is negated so that a NaN fails too: it compares false with the limit, as infinity
// does. BloatSubmodel asks this before the adjacency is built.
bool PositionsUsable(const std::vector<f32> &positions) {
    for (f32 p : positions)
        if (!(std::fabs(p) <= POSITION_LIMIT)) return false;
    return true;
}

// A shipped submodel into its bloated record.
bool BloatSubmodel(const MdlSubmodelLayout &s, const MdlGeomHeader &h, TArray<u8> *out) {
    // Every test that can refuse the submodel comes before the first append, so a refused one adds
    // nothing to out.
    const u32 v = s.vertexCount, t = s.texSets;
    const bool second = (s.flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS) != 0;
    const bool third = (s.flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS) != 0;
    const bool forceGroup = (h.sectionFlags & MDL_GEOM_SECTION_SUBMODEL_INPUT) != 0;
    u32 format, stride;
    if (!MdlFvfBuild(true, second, third, forceGroup, t, s.groupCount, &format, &stride)) return false;
    const u32 grFvf = MdlFvfToGrFvf(format);
    // The vertex array is sized with stride, while MdlBuildSubmodelLods steps through it by
    // GrFvfGetSize(grFvf); if the two differed, the reduction would read wrong vertices.
    ASSERTMSG(stride == GrFvfGetSize(grFvf), "mdlVertexStride==grVertexStride");

    const std::vector<f32> positions = MdlGetF32s(s.positions, 3 * v);
    std::vector<f32> normals(3 * (size_t)v), seconds(second ? 3 * (size_t)v : 0),
        thirds(third ? 3 * (size_t)v : 0);
    MdlUnpackNormals(v, s.normals, normals.data());
    if (second) MdlUnpackNormals(v, s.secondVectors, seconds.data());
    if (third) MdlUnpackNormals(v, s.thirdVectors, thirds.data());
    // One call unpacks the coordinates of all the sets, which lie one after another: with v = 100,
    // set 1 starts at float 200. sets then holds the start of each, and only its first t entries
    // are filled.
    std::vector<f32> uvs(2 * (size_t)t * v);
    if (t && !MdlUnpackTexCoords(s.runs, s.uRuns, s.vRuns, s.fractions, t * v, uvs.data())) return false;
    const f32 *sets[MDL_FVF_MAX_TEXTURE_SETS];
    for (u32 i = 0; i < t; ++i) sets[i] = uvs.data() + 2 * (size_t)i * v;
    const std::vector<u16> groupCounts = MdlGetU16s(s.groupCounts, s.groupCount);
    TArray<u8> vertices;
    vertices.SetCount(v * stride);
    // Bytes the interleave does not write are zero in the file.
    vertices.ZeroRange(0, vertices.Count());
    MdlFvfInterleave(vertices.Ptr(), grFvf, stride, v, positions.data(), normals.data(),
                     second ? seconds.data() : nullptr, third ? thirds.data() : nullptr, sets, s.groupCount,
                     groupCounts.data());

    // Only the leading u16 of a locked record is the vertex index, and the reduction needs just
    // that. An index at or past v would point outside the vertices, so it fails the submodel. The
    // whole records are still copied at the end.
    std::vector<u16> locked(s.lockedCount);
    for (u32 i = 0; i < s.lockedCount; ++i) {
        locked[i] = MdlGetU16(s.locked + MDL_LOCKED_VERTEX_BYTES * i);
        if (locked[i] >= v) return false;
    }
    // A target of 0 asks for no list, so the flags switch off a level here and the builder needs
    // no knowledge of them.
    const f32 target1 = (s.flags & MDL_SUBMODEL_FLAG_NO_REDUCTION1) ? 0 : h.reduction1;
    const f32 target2 = (s.flags & MDL_SUBMODEL_FLAG_NO_REDUCTION2) ? 0 : h.reduction2;
    const std::vector<u16> indices = MdlGetU16s(s.indices, s.indexCount);
    TArray<u16> list1, list2;
    u32 n1 = s.indexCount, n2 = s.indexCount;
    if (target1 != 0 || target2 != 0) {
        // Checked only when a reduction runs; a submodel without detail levels passes with any
        // positions.
        if (!PositionsUsable(positions)) return false;
        MdlBuildSubmodelLods(target1, target2, grFvf, v, vertices.Ptr(), s.indexCount, indices.data(),
                             s.lockedCount, locked.data(), &list1, &list2, &n1, &n2);
    }

    MdlAppendU16(out, s.value);
    MdlAppendU16(out, (s.flags & MDL_SUBMODEL_FLAG_BLOATED_BIT0) ? 1 : 0);
    // The three index counts are the full list, level 1 and level 2. They also tell which lists
    // follow, so their order and the conditions on the lists below belong together.
    for (u32 word : {s.indexCount, n1, n2, v, format, s.groupCount, s.boneCount, s.lockedCount})
        MdlAppendU32(out, word);
    out->AddCount(s.indices, 2 * s.indexCount);
    // A level that equals the one before it is not stored again. With counts 300, 300 and 120 only
    // list2 follows the full list; with 300, 150 and 150 only list1 does, and level 2 shares it.
    // The counts decide, since list1 and list2 may be filled without having been accepted.
    if (n1 != s.indexCount) MdlAppendU16s(out, list1.Ptr(), n1);
    if (n2 != n1) MdlAppendU16s(out, list2.Ptr(), n2);
    out->AddCount(vertices.Ptr(), vertices.Count());
    for (u32 i = 0; i < s.groupCount; ++i) MdlAppendU32(out, s.groupBytes[i]);
    for (u32 i = 0; i < s.boneCount; ++i) MdlAppendU32(out, s.bones[i]);
    out->AddCount(s.locked, MDL_LOCKED_VERTEX_BYTES * s.lockedCount);
    return true;
}

// Writes the bloated chunk straight into out as the walk goes: the header first with its added
// fields zero, then each section, whose counts are put back into that header. Submodel records are
// appended one at a time before their section is reported, so Section only stores their number.
class CGeomBloat : public IMdlGeomVisitor {
public:
    CGeomBloat(const u8 *chunk, TArray<u8> *out) : m_chunk(chunk), m_out(out) {}

    bool Header(const MdlGeomHeader &h) override {
        m_header = h;
        m_out->AddCount(m_chunk, MDL_GEOM_HEADER_BYTES);
        // Kept as an offset, since out may move when it grows. It is not 0 when out held bytes
        // before.
        m_headerAt = m_out->Count() - MDL_GEOM_HEADER_BYTES;
        const u8 zero[MDL_GEOM_BLOATED_HEADER_BYTES - MDL_GEOM_HEADER_BYTES] = {};
        m_out->AddCount(zero, sizeof(zero));
        return true;
    }

    bool Submodel(u32, const MdlSubmodelLayout &s) override { return BloatSubmodel(s, m_header, m_out); }

    // bytes covers the whole section with its count words, and offset counts from the chunk start.
    // False fails the section: a count too large for a 16-bit field, bad cloth records, or a part
    // without a case.
    bool Section(u32 part, u32 offset, u32 bytes) override {
        const u8 *at = m_chunk + offset;
        auto word = [&](u32 index) { return MdlGetU32(at + 4 * index); };
        // Copies the section without its head of headWords count words.
        auto copy = [&](u32 headWords) {
            // A 20-byte section with one count word yields the 16 bytes after it.
            m_out->AddCount(at + 4 * headWords, bytes - 4 * headWords);
            return true;
        };
        switch (part) {
        case MDL_GEOM_PART_LIGHTS: Byte(MDL_GEOM_OFS_LIGHT_COUNT, word(0)); return copy(1);
        // The count is tested before the copy, so an oversized one fails with none of the section
        // appended.
        case MDL_GEOM_PART_KEY_TRACKS: return Short(MDL_GEOM_OFS_KEY_TRACK_COUNT, word(0)) && copy(1);
        case MDL_GEOM_PART_MATERIALS:
        case MDL_GEOM_PART_MATERIALS2: return copy(0);
        case MDL_GEOM_PART_CLOTHS: {
            // The size word becomes that of the bloated records.
            TArray<u8> records(256);
            // The records are built aside because their size is written in front of them and is
            // known only afterwards. Unlike the other counted sections, this one keeps its two
            // head words in place.
            if (!MdlBloatCloth(word(0), word(1), at + 8, &records)) return false;
            MdlAppendU32(m_out, records.Count());
            MdlAppendU32(m_out, word(1));
            m_out->AddCount(records.Ptr(), records.Count());
            return true;
        }
        case MDL_GEOM_PART_LIGHTNINGS: return Short(MDL_GEOM_OFS_LIGHTNING_COUNT, word(0)) && copy(3);
        case MDL_GEOM_PART_SUBMODELS:
            // The records were appended as they were walked.
            Word(MDL_GEOM_OFS_SUBMODEL_COUNT, word(0));
            return true;
        case MDL_GEOM_PART_COLLISION_LAYERS:
            return Short(MDL_GEOM_OFS_COLLISION_LAYER_COUNT, word(0)) && copy(1);
        case MDL_GEOM_PART_SECONDARY_MESHES:
            return Short(MDL_GEOM_OFS_SECONDARY_MESH_COUNT, word(0)) && copy(1);
        case MDL_GEOM_PART_STREAKS:
            Byte(MDL_GEOM_OFS_STREAK_COUNT, word(0));
            Byte(MDL_GEOM_OFS_STREAK_EMITTER_COUNT, word(1));
            return copy(2);
        case MDL_GEOM_PART_LIST_RECORDS: Word(MDL_GEOM_OFS_LIST_RECORD_COUNT, word(0)); return copy(1);
        case MDL_GEOM_PART_CLOUDS:
            // The four head words go to four consecutive header fields, beginning with the block
            // size.
            for (u32 i = 0; i < 4; ++i) Word(MDL_GEOM_OFS_CLOUD_BLOCK_SIZE + 4 * i, word(i));
            return copy(4);
        default: return false;
        }
    }

private:
    // Counts into the bloated header; a count its field cannot hold fails the section.
    void Byte(u32 offset, u32 value) {
        ASSERT(value <= 0xFF);
        (*m_out)[m_headerAt + offset] = (u8)value;
    }
    // 65535 is the largest count accepted; 65536 returns false and leaves the field zero.
    bool Short(u32 offset, u32 value) {
        if (value > 0xFFFF) return false;
        MdlPutU16(m_out->Ptr() + m_headerAt + offset, value);
        return true;
    }
    void Word(u32 offset, u32 value) { MdlPutU32(m_out->Ptr() + m_headerAt + offset, value); }

    const u8 *m_chunk;
    TArray<u8> *m_out;
    MdlGeomHeader m_header{};
    u32 m_headerAt = 0;
};

} // namespace

bool MdlBloatGeometry(const u8 *chunk, u32 bytes, TArray<u8> *out, u32 *classFlags) {
    *classFlags = 0;
    if (bytes <= 4) return true;
    // Read before the walk, so the caller has the flags even when the walk then fails. In that
    // case out keeps whatever had been appended.
    if (bytes >= MDL_GEOM_HEADER_BYTES) *classFlags = MdlGetU32(chunk + MDL_GEOM_OFS_CLASS_FLAGS);
    CGeomBloat bloat(chunk, out);
    return MdlWalkGeometry(chunk, bytes, false, &bloat).ok;
}

void MdlBuildSubmodelLods(f32 target1, f32 target2, u32 grFvf, u32 vertexCount, const void *vertices,
                          u32 indexCount, const u16 *indices, u32 lockCount, const u16 *locked,
                          TArray<u16> *list1, TArray<u16> *list2, u32 *n1, u32 *n2) {
    *n1 = *n2 = indexCount;
    list1->Clear();
    list2->Clear();
    if (target1 == 0 && target2 == 0) return;
    // Built once and used by both reductions, which start from the same full index list.
    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(GrFvfGetSize(grFvf), vertexCount, vertices, indexCount, indices,
                             MESH_REDUCE_WELD_TOLERANCE, &adjacency);
    // For 300 indices the limit is 270: a list of 267 counts, one of 270 does not.
    const f32 enough = 0.9f * (f32)indexCount;
    if (target1 != 0) {
        MeshReduceToError(grFvf, vertexCount, vertices, indexCount, indices, lockCount, locked, adjacency,
                          target1, 100, 100, list1);
        ASSERTMSG(list1->Count() < MDLEXP_GEOSET_MAX_TRIS, "ib1->Count()<MDLEXP_GEOSET_MAX_TRIS");
        if ((f32)list1->Count() < enough) *n1 = list1->Count();
    }
    *n2 = *n1;
    // Level 2 is reduced from the full list, not from list1. If its result is too long it falls
    // back to level 1: with 300 indices, a list1 of 150 and a list2 of 280, *n2 stays 150.
    if (target2 != 0) {
        MeshReduceToError(grFvf, vertexCount, vertices, indexCount, indices, lockCount, locked, adjacency,
                          target2, 100, 100, list2);
        ASSERTMSG(list2->Count() < MDLEXP_GEOSET_MAX_TRIS, "ib2->Count()<MDLEXP_GEOSET_MAX_TRIS");
        if ((f32)list2->Count() < enough) *n2 = list2->Count();
    }
}

/*
 * Converts model chunks between their byte form and the structs of this program, in both
 * directions and in two layouts that the bloated flag selects. For geometry and skeleton a walker
 * parses the chunk and calls a visitor class here, which copies the pointed-to arrays into
 * vectors. Smaller chunks are read directly, by a bounds-checked cursor or at fixed offsets.
 * Writers append to a byte vector in file order and take most counts from vector sizes, but
 * section flags go out as stored in the header, so flags and contents must agree before a write.
 * The last two functions split a chunk file into references and build one from finished chunks.
 */
#include "engine/model/mdlfile.h"

#include "base/rtl/riff.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"

#include <cstring>

namespace {

// ---- little helpers

void Put8(MdlBytes *out, u32 v) {
    // Only the low 8 bits are kept, so a count written through here must not exceed 255; 256 would
    // be stored as 0.
    out->push_back((u8)v);
}
void Put16(MdlBytes *out, u32 v) {
    // Low byte first, with the upper half of v dropped: 0x1234 goes out as 34 12, and a count must
    // stay below 65536.
    out->push_back((u8)v);
    out->push_back((u8)(v >> 8));
}
void Put32(MdlBytes *out, u32 v) {
    // Shifting fixes the order as little-endian whatever the host uses: 0x11223344 becomes 44 33
    // 22 11.
    for (u32 i = 0; i < 4; ++i) out->push_back((u8)(v >> (8 * i)));
}
void PutF32(MdlBytes *out, f32 v) {
    // The bit pattern is copied, not converted, so negative zero goes out as 0x80000000 and comes
    // back unchanged.
    u32 bits;
    memcpy(&bits, &v, 4);
    Put32(out, bits);
}
void PutBytes(MdlBytes *out, const MdlBytes &bytes) {
    // The two arguments must be different vectors, because insert may not take its range from the
    // container it is growing.
    out->insert(out->end(), bytes.begin(), bytes.end());
}
void PutRaw(MdlBytes *out, const void *data, size_t bytes) {
    out->insert(out->end(), (const u8 *)data, (const u8 *)data + bytes);
}
// Serves both u16 and i16 vectors. The cast through u16 turns -1 into 0xFFFF instead of a
// sign-extended 32-bit value.
template <typename T> void PutU16s(MdlBytes *out, const std::vector<T> &v) {
    for (T x : v) Put16(out, (u32)(u16)x);
}
void PutU32s(MdlBytes *out, const std::vector<u32> &v) {
    for (u32 x : v) Put32(out, x);
}
void PutF32s(MdlBytes *out, const std::vector<f32> &v) {
    for (f32 x : v) PutF32(out, x);
}

// Like the two getters below, this checks no bounds. The caller must know that p has 2 * count
// readable bytes, which here follows from counts the walker put into a layout.
std::vector<i16> GetI16s(const u8 *p, u32 count) {
    std::vector<i16> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = MdlGetI16(p + 2 * i);
    return v;
}
std::vector<u32> GetU32s(const u8 *p, u32 count) {
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = MdlGetU32(p + 4 * i);
    return v;
}
// The count is 64 bits wide so that callers can multiply a 32-bit record count by a record size
// without overflow, provided they widen before multiplying.
MdlBytes GetBytes(const u8 *p, u64 count) {
    return MdlBytes(p, p + count);
}

// ---- geometry reader

class CGeomReader : public IMdlGeomVisitor {
public:
    // The reader borrows g and fills it while the walk runs, so g must outlive the walk. The
    // callbacks in this class all return true, which leaves failure detection to the walker.
    explicit CGeomReader(MdlGeometry *g) : m_g(g) {}

    bool Header(const MdlGeomHeader &h) override {
        m_g->header = h;
        return true;
    }
    bool Light(u32, const u8 *record) override {
        // Records are joined into one flat byte vector. MdlWriteGeometry gets the light count back
        // by dividing its size by MDL_LIGHT_BYTES.
        m_g->lights.insert(m_g->lights.end(), record, record + MDL_LIGHT_BYTES);
        return true;
    }
    bool KeyTrack(u32, const MdlKeyTrackLayout &k) override {
        MdlKeyTrack t;
        t.word0 = k.word0;
        t.word1 = k.word1;
        for (u32 i = 0; i < 4; ++i) {
            t.times[i] = MdlGetF32s(k.times[i], k.counts[i]);
            // The first value block has 3 bytes per key and the other three have 4. With 5 keys
            // that makes 15 bytes for block 0 and 20 for any other.
            t.values[i] = GetBytes(k.values[i], (u64)k.counts[i] * (i ? 4 : 3));
        }
        m_g->keyTracks.push_back(std::move(t));
        return true;
    }
    bool Materials(const MdlMaterialsLayout &m) override {
        // Runs on across all materials, because the per-texture arrays are shared by the whole
        // chunk. If the first material has 2 textures and the second 3, the second one reads
        // entries 2 to 4.
        u32 texture = 0;
        for (u32 i = 0; i < m.materialCount; ++i) {
            const u8 *r = m.records + MDL_MATERIAL_BYTES * i;
            MdlMaterial mat;
            mat.flags = r[0];
            mat.blend = r[1];
            // The value sits at offset 2 of a packed record, so it is fetched through the byte
            // getter and not through a struct pointer.
            mat.value = MdlGetU32(r + 2);
            mat.pixelShaderId = r[6];
            // Byte 7 is the texture count. It is not stored in the material, since the writer uses
            // textures.size() instead.
            for (u32 k = 0; k < r[7]; ++k, ++texture) {
                MdlMaterialTexture t;
                t.flags = MdlGetU16(m.texFlags + 2 * texture);
                t.texArray = (i8)m.texArray[texture];
                t.texTransformHash = MdlGetU32(m.texHash + 4 * texture);
                t.stage = m.texStage[texture];
                t.name = m.texName[texture];
                // The addressing array is optional and its pointer is null when absent, which
                // reads as 0. The writer emits the array only if header.textureLayout is nonzero.
                t.addressing = m.texAddressing ? m.texAddressing[texture] : 0;
                mat.textures.push_back(t);
            }
            m_g->materials.push_back(std::move(mat));
        }
        return true;
    }
    // Unlike Materials, this keeps textures, constants and transforms in flat lists and does not
    // attach them to their material. A change to those lists therefore has to be matched in the
    // material records, which are written back as stored.
    bool Materials2(const MdlMaterials2Layout &m) override {
        for (u32 i = 0; i < m.materialCount; ++i) {
            const u8 *r = m.records + MDL_MATERIAL2_BYTES * i;
            m_g->materials2.push_back({r[0], r[1], MdlGetU32(r + 2), r[6], r[7], r[8]});
        }
        for (u32 i = 0; i < m.textureCount; ++i)
            m_g->textures2.push_back({MdlGetU16(m.texFlags + 2 * i), m.texBytes[i],
                                      (u8)(m.texAddressing ? m.texAddressing[i] : 0)});
        // The names are zero-terminated strings laid end to end with no offset table, so each one
        // can be found only by measuring those before it. For "ab" followed by "c", the pointer
        // moves 3 bytes, two characters and the terminator.
        const u8 *name = m.constNames;
        for (u32 i = 0; i < m.constCount; ++i) {
            MdlConstant c{MdlGetU32(m.constWords[0] + 4 * i), MdlGetU32(m.constWords[1] + 4 * i),
                          std::string((const char *)name)};
            name += c.name.size() + 1;
            m_g->constants.push_back(std::move(c));
        }
        for (u32 i = 0; i < m.transformCount; ++i)
            m_g->transforms.push_back(
                {MdlGetU32(m.transformWords[0] + 4 * i), MdlGetU32(m.transformWords[1] + 4 * i)});
        return true;
    }
    bool Cloth(u32, const MdlClothLayout &l) override {
        MdlCloth cloth;
        // The result needs no test, because MdlReadCloth returns true on both of its paths.
        MdlReadCloth(l, &cloth);
        m_g->cloths.push_back(std::move(cloth));
        return true;
    }
    bool Lightnings(const MdlLightningsLayout &l) override {
        // The three blocks are copied raw with lengths taken from the layout's totals. The shipped
        // writer divides the sizes back into counts, so each block must remain a whole number of
        // records.
        m_g->lightnings.records = GetBytes(l.records, (u64)l.count * MDL_LIGHTNING_BYTES);
        m_g->lightnings.bolts = GetBytes(l.bolts, (u64)l.boltTotal * MDL_LIGHTNING_BOLT_BYTES);
        m_g->lightnings.branches = GetBytes(l.branches, (u64)l.branchTotal * MDL_LIGHTNING_BRANCH_BYTES);
        return true;
    }
    bool Submodel(u32, const MdlSubmodelLayout &l) override {
        MdlSubmodel s;
        s.flags = l.flags;
        s.value = l.value;
        s.texSets = l.texSets;
        const u32 v = l.vertexCount;
        s.indices = MdlGetU16s(l.indices, l.indexCount);
        // Positions take three floats per vertex, while normals and the two optional vectors take
        // one packed 32-bit word each.
        s.positions = MdlGetF32s(l.positions, 3 * v);
        s.normals = GetU32s(l.normals, v);
        // A null pointer means the array is absent and leaves the vector empty. WriteSubmodel
        // decides by the bits in flags and not by emptiness, so adding or removing these vectors
        // means changing flags too.
        if (l.secondVectors) s.secondVectors = GetU32s(l.secondVectors, v);
        if (l.thirdVectors) s.thirdVectors = GetU32s(l.thirdVectors, v);
        // One block holds four arrays: p lengths for u, q lengths for v, p whole parts for u, then
        // q whole parts for v, all 16 bits wide. With p = 3 and q = 2 they start at bytes 0, 6, 10
        // and 16.
        const u32 p = l.uRuns, q = l.vRuns;
        s.uLengths = MdlGetU16s(l.runs, p);
        s.vLengths = MdlGetU16s(l.runs + 2 * p, q);
        s.uWhole = GetI16s(l.runs + 2 * (p + q), p);
        s.vWhole = GetI16s(l.runs + 2 * (2 * p + q), q);
        // Two values per vertex for each texture set, so 100 vertices with 2 sets give 400
        // entries. They are stored as read and are not combined with the runs here.
        s.fractions = MdlGetU16s(l.fractions, 2 * l.texSets * v);
        s.groupCounts = MdlGetU16s(l.groupCounts, l.groupCount);
        s.groupBytes = GetBytes(l.groupBytes, l.groupCount);
        s.bones = GetBytes(l.bones, l.boneCount);
        s.locked = GetBytes(l.locked, (u64)l.lockedCount * MDL_LOCKED_VERTEX_BYTES);
        m_g->submodels.push_back(std::move(s));
        return true;
    }
    bool BloatedSubmodel(u32, const MdlBloatedSubmodelLayout &l) override {
        MdlBloatedSubmodel s;
        s.value = (u16)l.value;
        s.flags = (u16)l.flags;
        s.indices0 = MdlGetU16s(l.indices0, l.indexCount0);
        // Both counts are kept apart from their vectors because a list can be missing while its
        // count is not zero. WriteBloatedSubmodel compares the counts to decide which lists to
        // write.
        s.indexCount1 = l.indexCount1;
        s.indexCount2 = l.indexCount2;
        if (l.indices1) s.indices1 = MdlGetU16s(l.indices1, l.indexCount1);
        if (l.indices2) s.indices2 = MdlGetU16s(l.indices2, l.indexCount2);
        s.vertexCount = l.vertexCount;
        s.format = l.format;
        // The stride is used for the copy but not stored, so vertexCount and format must keep
        // describing these bytes if the vertices are replaced.
        s.vertices = GetBytes(l.vertices, (u64)l.vertexCount * l.stride);
        s.groups = GetU32s(l.groups, l.groupCount);
        s.bones = GetU32s(l.bones, l.boneCount);
        s.locked = GetBytes(l.locked, (u64)l.lockedCount * MDL_LOCKED_VERTEX_BYTES);
        m_g->bloatedSubmodels.push_back(std::move(s));
        return true;
    }
    bool CollisionLayer(u32, const MdlMeshLayout &m) override {
        m_g->collisionLayers.push_back(Mesh(m));
        return true;
    }
    bool SecondaryMesh(u32, const MdlMeshLayout &m) override {
        m_g->secondaryMeshes.push_back(Mesh(m));
        return true;
    }
    bool Streaks(const MdlStreaksLayout &s) override {
        m_g->streaks.streaks = GetBytes(s.streaks, (u64)s.streakCount * MDL_STREAK_BYTES);
        m_g->streaks.emitters = GetBytes(s.emitters, (u64)s.emitterCount * MDL_STREAK_EMITTER_BYTES);
        return true;
    }
    bool ListRecord(u32, const MdlListRecordLayout &l) override {
        m_g->listRecords.push_back(GetBytes(l.entries, (u64)l.count * MDL_LIST_ENTRY_BYTES));
        return true;
    }
    bool Clouds(const MdlCloudsLayout &l) override {
        m_g->clouds.cloudCount = l.cloudCount;
        m_g->clouds.trackCount = l.trackCount;
        m_g->clouds.valueCount = l.valueCount;
        // The block is kept whole and not parsed. The three counts cannot be worked out from it
        // here, so they are stored beside it and written back unchanged.
        m_g->clouds.block = GetBytes(l.clouds, l.blockSize);
        return true;
    }

private:
    // Shared by collision layers and secondary meshes. The value is copied for both, but WriteMesh
    // stores it only for secondary meshes.
    static MdlMesh Mesh(const MdlMeshLayout &m) {
        MdlMesh mesh;
        mesh.value = m.value;
        mesh.indices = MdlGetU16s(m.indices, m.indexCount);
        mesh.vertices = MdlGetF32s(m.vertices, 3 * m.vertexCount);
        return mesh;
    }
    MdlGeometry *m_g;
};

// ---- skeleton reader

class CSkelReader : public IMdlSkelVisitor {
public:
    // The bloated flag must be the one given to MdlWalkSkeleton, since it decides how the pointers
    // in each layout are read. Unlike the geometry reader, this one can stop the walk, by
    // returning false when a coded track does not expand.
    CSkelReader(MdlSkeleton *s, bool bloated) : m_s(s), m_bloated(bloated) {}

    bool Header(const MdlSkelHeader &h) override {
        m_s->header = h;
        return true;
    }
    bool Cylinders(u32 count, const u8 *r) override {
        for (u32 i = 0; i < count; ++i, r += MDL_CYLINDER_BYTES)
            m_s->cylinders.push_back({MdlGetU32(r), MdlGetF32(r + 4), MdlGetF32(r + 8), MdlGetF32(r + 12)});
        return true;
    }
    bool ActionPoints(u32 count, const u8 *r) override {
        for (u32 i = 0; i < count; ++i, r += MDL_ACTION_POINT_BYTES) {
            MdlActionPoint a;
            a.id = MdlGetU32(r);
            for (u32 k = 0; k < 3; ++k) a.position[k] = MdlGetF32(r + 4 + 4 * k);
            a.words[0] = MdlGetU32(r + 16);
            a.words[1] = MdlGetU32(r + 20);
            m_s->actionPoints.push_back(a);
        }
        return true;
    }
    bool Nodes(u32, u32 nodeWord) override {
        // One word for the whole node section, not one per node. The node count is ignored because
        // the vector grows as nodes arrive.
        m_s->nodeWord = nodeWord;
        return true;
    }
    bool Node(u32, const MdlNodeLayout &l) override {
        MdlNode n;
        memcpy(n.pivot, l.pivot, sizeof(n.pivot));
        n.flags = l.flags;
        // The tracks are ordered translation, rotation, scale. The two vector tracks can be
        // decoded ahead of the rotation because each layout has its own pointers.
        if (!VectorTrack(l.tracks[0], &n.translation) || !VectorTrack(l.tracks[2], &n.scale)) return false;
        const MdlTrackLayout &r = l.tracks[1];
        if (!Times(r, &n.rotation.times)) return false;
        if (m_bloated) {
            // Bloated rotations are four plain floats per key, while the shipped form below holds
            // three delta-coded 16-bit words per key. Only one of quats and words gets filled, and
            // nothing here converts between them.
            n.rotation.quats = MdlGetF32s(r.values, 4 * r.count);
        } else {
            const u8 *p = r.values;
            // Holds the last value of each component and must live across keys, since every word
            // is coded against the same component of the previous key. After a first key of (10,
            // 20, 30), the second key's first word is decoded against 10, not 30. The first key is
            // decoded against zero.
            u16 word[3] = {0, 0, 0};
            for (u32 k = 0; k < r.count; ++k)
                for (u32 i = 0; i < 3; ++i) {
                    // The end of the value bytes is passed as the limit for the expander. On
                    // failure the half-built node is dropped, as it is pushed only once all its
                    // tracks are decoded.
                    if (!ExpandSignedDeltaVLEToWord(&p, r.values + r.valueBytes, &word[i], word[i]))
                        return false;
                    n.rotation.words.push_back(word[i]);
                }
        }
        m_s->nodes.push_back(std::move(n));
        return true;
    }
    bool Markers(const MdlMarkersLayout &m) override {
        for (u32 i = 0; i < m.count; ++i) m_s->markers.push_back({MdlGetU32(m.times + 4 * i), m.kinds[i]});
        return true;
    }
    bool Sequences(u32 count, const u8 *r) override {
        for (u32 i = 0; i < count; ++i) {
            MdlSequence s;
            if (m_bloated) {
                // The pointer steps before a record is read, and not for the first one, so it is
                // never moved beyond the last record.
                r = r + (i ? MDL_BLOATED_SEQUENCE_BYTES : 0);
                s.skelIndex = r[0];
                s.id = MdlGetU32(r + 1);
                s.start = MdlGetU32(r + 5);
                s.end = MdlGetU32(r + 9);
                s.firstMarker = r[13];
                s.markerEnd = r[14];
                s.loopOffset = MdlGetU32(r + 15);
                s.value = MdlGetF32(r + 19);
            } else {
                // This record lacks the leading skelIndex byte, and it has value at 14 before
                // loopOffset at 18, where the bloated record has loopOffset first. The sequences
                // step in MdlWriteSkeleton has to keep the same two orders.
                r = r + (i ? MDL_SEQUENCE_BYTES : 0);
                s.id = MdlGetU32(r);
                s.start = MdlGetU32(r + 4);
                s.end = MdlGetU32(r + 8);
                s.firstMarker = r[12];
                s.markerEnd = r[13];
                s.value = MdlGetF32(r + 14);
                s.loopOffset = MdlGetU32(r + 18);
            }
            m_s->sequences.push_back(s);
        }
        return true;
    }
    bool IndexList(u32, const MdlCountedLayout &l) override {
        // The head is kept as raw bytes, including the count it had in the file. WriteCounted
        // replaces that count with words.size(), so resizing words needs no change to the head.
        m_s->indexLists.push_back({GetBytes(l.head, MDL_INDEX_LIST_HEAD_BYTES), GetU32s(l.words, l.count)});
        return true;
    }
    bool Span(u32, const MdlCountedLayout &l) override {
        m_s->spans.push_back({GetBytes(l.head, MDL_SPAN_HEAD_BYTES), GetU32s(l.words, l.count)});
        return true;
    }
    bool SoundEvents(const MdlSoundEventsLayout &l) override {
        m_s->soundEventsWide = l.wide;
        for (u32 i = 0; i < l.eventCount; ++i) {
            // The record size comes from the layout because it varies: 18 bytes in the bloated
            // form, and 20 or 21 in the shipped one depending on wide, going by the offsets read
            // below.
            const u8 *r = l.events + (size_t)l.eventBytes * i;
            MdlSoundEvent e;
            e.time = MdlGetU32(r);
            const u8 *tail;
            if (m_bloated) {
                // The bloated form names its sequence by an index held in a separate array, while
                // the shipped form stores a sequence id inside the record. Only the field for the
                // form being read is set here.
                e.sequenceIndex = MdlGetU32(l.sequenceIndices + 4 * i);
                e.pathIndex = MdlGetU32(r + 4);
                tail = r + 8;
            } else {
                e.sequenceId = MdlGetU32(r + 4);
                // A wide variant takes two bytes instead of one, which moves everything after it
                // by one: the path index from 9 to 10 and the tail from 10 to 11.
                e.variant = l.wide ? MdlGetU16(r + 8) : r[8];
                e.pathIndex = r[l.wide ? 10 : 9];
                tail = r + (l.wide ? 11 : 10);
            }
            // From here on both forms agree: one float and three 16-bit words, 10 bytes in total.
            e.value = MdlGetF32(tail);
            for (u32 k = 0; k < 3; ++k) e.words[k] = MdlGetU16(tail + 4 + 2 * k);
            m_s->soundEvents.push_back(e);
        }
        m_s->soundItems = GetBytes(l.items, (u64)l.itemCount * MDL_SOUND_ITEM_BYTES);
        return true;
    }
    bool TextureAnims(u32, u32 word) override {
        m_s->textureAnimWord = word;
        return true;
    }
    bool TextureAnim(u32, const MdlTextureAnimLayout &l) override {
        MdlTextureAnim t;
        memcpy(t.base, l.base, sizeof(t.base));
        t.flags = l.flags;
        t.hash = l.hash;
        for (u32 i = 0; i < 2; ++i)
            if (!VectorTrack(l.tracks[i], &t.tracks[i])) return false;
        m_s->textureAnims.push_back(std::move(t));
        return true;
    }
    bool ValueTrack(u32 part, u32, const MdlValueTrackLayout &l) override {
        // The size of one value differs between parts and comes from the layout. It is not stored,
        // so values must hold the same number of entries as times, in the size that belongs to the
        // list.
        MdlValueTrack t{l.key, GetU32s(l.times, l.count), GetBytes(l.values, (u64)l.count * l.valueBytes)};
        switch (part) {
        case MDL_SKEL_PART_COLOR_TRACKS: m_s->colorTracks.push_back(std::move(t)); break;
        case MDL_SKEL_PART_VALUE_TRACKS: m_s->valueTracks.push_back(std::move(t)); break;
        case MDL_SKEL_PART_FLOAT_TRACKS: m_s->floatTracks.push_back(std::move(t)); break;
        case MDL_SKEL_PART_BYTE_TRACKS: m_s->byteTracks.push_back(std::move(t)); break;
        // Any part without a case of its own ends up in vectorTracks, so a new kind of value track
        // needs a case here.
        default: m_s->vectorTracks.push_back(std::move(t)); break;
        }
        return true;
    }
    bool Pairs(const MdlPairsLayout &p) override {
        m_s->pairs.words = GetU32s(p.words, p.count);
        for (u32 i = 0; i < p.count; ++i) {
            // Bloated pairs are interleaved 32-bit words reached through first alone, so pair 2
            // has its halves at bytes 16 and 20. The shipped form has two separate byte arrays.
            m_s->pairs.first.push_back(m_bloated ? MdlGetU32(p.first + 8 * i) : p.first[i]);
            m_s->pairs.second.push_back(m_bloated ? MdlGetU32(p.first + 8 * i + 4) : p.second[i]);
        }
        return true;
    }
    bool End(u32 offset) override {
        m_end = offset;
        return true;
    }
    // Offset at which the walk ended, kept for MdlReadSkeleton to work out the trailing bytes. It
    // stays 0 if End is not called.
    u32 m_end = 0;

private:
    // Gives plain 32-bit times for both forms, so the rest of the class need not know whether they
    // were coded.
    bool Times(const MdlTrackLayout &t, std::vector<u32> *times) {
        if (m_bloated) {
            *times = GetU32s(t.times, t.count);
            return true;
        }
        // The expander writes dwords through a byte pointer whose address it takes. It therefore
        // gets a buffer of 4 bytes per key and a separate pointer variable, and the buffer is read
        // from its start afterwards.
        std::vector<u8> decoded(4 * (size_t)t.count);
        u8 *out = decoded.data();
        const u8 *p = t.times;
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&out, &p, t.times + t.timeBytes, t.count)) return false;
        *times = GetU32s(decoded.data(), t.count);
        return true;
    }
    bool VectorTrack(const MdlTrackLayout &t, MdlVectorTrack *track) {
        if (!Times(t, &track->times)) return false;
        // Only the times are coded in the shipped form. The values are three plain floats per key
        // in both.
        track->values = MdlGetF32s(t.values, 3 * t.count);
        return true;
    }
    MdlSkeleton *m_s;
    bool m_bloated;
};

// ---- writers

void WriteKeyTrack(const MdlKeyTrack &k, MdlBytes *out) {
    Put32(out, k.word0);
    Put32(out, k.word1);
    // All four counts come before any track data. A count covers both times and values, so
    // values[i] must hold 3 bytes per time for track 0 and 4 for the others.
    for (u32 i = 0; i < 4; ++i) Put32(out, (u32)k.times[i].size());
    for (u32 i = 0; i < 4; ++i) {
        PutF32s(out, k.times[i]);
        PutBytes(out, k.values[i]);
    }
}

void WriteMesh(const MdlMesh &m, bool withValue, MdlBytes *out) {
    if (withValue) Put32(out, m.value);
    Put32(out, (u32)m.indices.size());
    // Vertices are stored as single floats, three to a vertex: 12 floats are written as a count of
    // 4.
    Put32(out, (u32)(m.vertices.size() / 3));
    PutU16s(out, m.indices);
    PutF32s(out, m.vertices);
}

void WriteSubmodel(const MdlSubmodel &s, MdlBytes *out) {
    const u32 v = s.VertexCount();
    // All of these sizes precede the data, so the arrays that follow carry no counts of their own.
    // Normals, positions and fractions must match the vertex count written here.
    for (u32 w : {s.flags, s.value, (u32)s.indices.size(), v, s.texSets, (u32)s.groupCounts.size(),
                  (u32)s.bones.size(), (u32)(s.locked.size() / MDL_LOCKED_VERTEX_BYTES)})
        Put32(out, w);
    PutU16s(out, s.indices);
    PutF32s(out, s.positions);
    PutU32s(out, s.normals);
    if (s.flags & MDL_SUBMODEL_FLAG_SECOND_VECTORS) PutU32s(out, s.secondVectors);
    if (s.flags & MDL_SUBMODEL_FLAG_THIRD_VECTORS) PutU32s(out, s.thirdVectors);
    // The run counts are not part of the leading words but sit directly before the run arrays, 16
    // bits each. The order of the four arrays must match the offsets computed in
    // CGeomReader::Submodel.
    Put16(out, (u32)s.uLengths.size());
    Put16(out, (u32)s.vLengths.size());
    PutU16s(out, s.uLengths);
    PutU16s(out, s.vLengths);
    PutU16s(out, s.uWhole);
    PutU16s(out, s.vWhole);
    PutU16s(out, s.fractions);
    PutU16s(out, s.groupCounts);
    PutBytes(out, s.groupBytes);
    PutBytes(out, s.bones);
    PutBytes(out, s.locked);
}

void WriteBloatedSubmodel(const MdlBloatedSubmodel &s, MdlBytes *out) {
    const u32 n0 = (u32)s.indices0.size();
    Put16(out, s.value);
    Put16(out, s.flags);
    for (u32 w : {n0, s.indexCount1, s.indexCount2, s.vertexCount, s.format, (u32)s.groups.size(),
                  (u32)s.bones.size(), (u32)(s.locked.size() / MDL_LOCKED_VERTEX_BYTES)})
        Put32(out, w);
    PutU16s(out, s.indices0);
    // A list whose count equals that of the list before it is left out. With counts 300, 300 and
    // 120, only indices0 and indices2 are written. The first count is taken from the vector but
    // the others are stored fields, so resizing indices0 alone can change which lists go out.
    if (s.indexCount1 != n0) PutU16s(out, s.indices1);
    if (s.indexCount2 != s.indexCount1) PutU16s(out, s.indices2);
    PutBytes(out, s.vertices);
    PutU32s(out, s.groups);
    PutU32s(out, s.bones);
    PutBytes(out, s.locked);
}

void WriteVectorTrackCoded(const MdlVectorTrack &t, MdlBytes *out) {
    // The key count is not written here. The caller has to store it first, because the reader
    // needs it to know how many times to expand.
    CompressUnsignedDeltaDeltaVLEFromDword(out, t.times.data(), (u32)t.times.size());
    PutF32s(out, t.values);
}

void WriteRotationCoded(const MdlRotationTrack &t, MdlBytes *out) {
    CompressUnsignedDeltaDeltaVLEFromDword(out, t.times.data(), (u32)t.times.size());
    // Mirrors the word array in CSkelReader::Node: each component is coded against its own value
    // in the previous key, starting from zero. Both sides must keep this in step or every later
    // key decodes wrongly.
    u32 previous[3] = {0, 0, 0};
    for (size_t k = 0; k < t.times.size(); ++k)
        for (u32 i = 0; i < 3; ++i) {
            // Missing words are written as 0, so the stream holds exactly three words for each
            // time written. Two keys with only 4 words stored get zeros for words 4 and 5.
            const u32 word = 3 * k + i < t.words.size() ? t.words[3 * k + i] : 0;
            CompressSignedDeltaVLEFromWord(out, word, previous[i]);
            previous[i] = word;
        }
}

void WriteValueTracks(const std::vector<MdlValueTrack> &tracks, MdlBytes *out) {
    for (const MdlValueTrack &t : tracks) {
        Put32(out, t.key);
        Put32(out, (u32)t.times.size());
        PutU32s(out, t.times);
        PutBytes(out, t.values);
    }
}

void WriteCounted(const std::vector<MdlCounted> &list, u32 headBytes, u32 countOffset, MdlBytes *out) {
    for (const MdlCounted &c : list) {
        // Works on a copy because the list is const. The resize pads a short or empty head with
        // zeros, so entries built in memory need not supply a full head, and countOffset + 4 must
        // fit within headBytes.
        MdlBytes head = c.head;
        head.resize(headBytes);
        MdlPutU32(head.data() + countOffset, (u32)c.words.size());
        PutBytes(out, head);
        PutU32s(out, c.words);
    }
}

} // namespace

// ---- cloths -----------------------------------------------------------------------------------------------
bool MdlReadCloth(const MdlClothLayout &l, MdlCloth *c) {
    *c = {};
    c->value = l.value;
    c->flags = (u8)l.flags;
    c->parameter = l.parameter;
    c->clothByte = (u8)l.clothByte;
    c->bend = (u8)l.bend;
    c->texSets = (u8)l.texSets;
    c->lockCount = l.lockCount;
    c->wordsA = GetU32s(l.wordsA, l.a);
    c->wordsB = GetU32s(l.wordsB, l.b);
    c->perVertex = GetU32s(l.perVertex, l.perVertexCount);
    // The stride is in bytes and is divided by 4 to count floats: 10 vertices with a stride of 12
    // give 30 floats.
    c->vertices = MdlGetF32s(l.vertices, l.vertexCount * (l.vertexStride / 4));
    c->indices = MdlGetU16s(l.indices, l.indexCount);
    c->records36 = GetBytes(l.records36, (u64)l.record36Count * MDL_CLOTH_RECORD36_BYTES);
    if (!l.bloated) {
        // A shipped weight is a 3-byte record, a 16-bit vertex and an 8-bit weight, so record 2
        // covers bytes 6 to 8. The fields after this point belong to the bloated form and stay
        // empty here.
        for (u32 i = 0; i < l.weightCount; ++i)
            c->weightRecords.push_back({MdlGetU16(l.weights + 3 * i), l.weights[3 * i + 2]});
        return true;
    }
    c->weights = MdlGetF32s(l.weights, l.weightCount);
    // Each spring is a pair of 16-bit indices with one rest length. The transition springs follow
    // the same scheme.
    c->springs = MdlGetU16s(l.springs, 2 * l.springCount);
    c->restLengths = MdlGetF32s(l.restLengths, l.springCount);
    c->transitionSprings = MdlGetU16s(l.transitionSprings, 2 * l.transitionSpringCount);
    c->transitionRestLengths = MdlGetF32s(l.transitionRestLengths, l.transitionSpringCount);
    c->transitionVertexCount = l.transitionVertexCount;
    c->transitionIndices = MdlGetU16s(l.transitionIndices, l.transitionIndexCount);
    // Every transition entry has three weights and three matching indices.
    c->barycentricWeights = MdlGetF32s(l.barycentricWeights, 3 * l.transitionCount);
    c->barycentricIndices = MdlGetU16s(l.barycentricIndices, 3 * l.transitionCount);
    return true;
}

void MdlWriteCloth(const MdlCloth &c, bool bloated, MdlBytes *out) {
    Put32(out, (u32)c.wordsA.size());
    Put32(out, (u32)c.wordsB.size());
    Put32(out, c.value);
    Put8(out, c.flags);
    PutF32(out, c.parameter);
    Put8(out, c.clothByte);
    Put8(out, c.bend);
    Put8(out, c.texSets);
    Put16(out, c.VertexCount());
    Put32(out, (u32)c.indices.size());
    if (bloated) {
        // The same kinds of counts are wider in this form. In the shipped one lockCount must fit
        // 16 bits and the number of 36-byte records only 8, so at most 255.
        Put32(out, c.lockCount);
        Put32(out, (u32)(c.records36.size() / MDL_CLOTH_RECORD36_BYTES));
        Put16(out, (u32)c.weights.size());
        Put16(out, (u32)(c.springs.size() / 2));
        Put16(out, (u32)(c.transitionSprings.size() / 2));
        Put16(out, c.transitionVertexCount);
        Put32(out, (u32)c.transitionIndices.size());
    } else {
        Put16(out, c.lockCount);
        Put8(out, (u32)(c.records36.size() / MDL_CLOTH_RECORD36_BYTES));
        Put16(out, (u32)c.weightRecords.size());
    }
    PutU32s(out, c.wordsA);
    PutU32s(out, c.wordsB);
    // No count is written for this array, so its length must already agree with what a reader
    // derives from the other header fields.
    PutU32s(out, c.perVertex);
    PutF32s(out, c.vertices);
    PutU16s(out, c.indices);
    PutBytes(out, c.records36);
    if (!bloated) {
        for (const MdlCloth::Weight &w : c.weightRecords) {
            Put16(out, w.vertex);
            Put8(out, w.weight);
        }
        // The shipped form ends with the weights. Springs, transition data and barycentric arrays
        // are not written to it, so saving a bloated cloth this way leaves them out.
        return;
    }
    PutF32s(out, c.weights);
    PutU16s(out, c.springs);
    // Only the number of springs is in the header, so restLengths must have half as many entries
    // as springs. The same holds for the transition pair.
    PutF32s(out, c.restLengths);
    PutU16s(out, c.transitionSprings);
    PutF32s(out, c.transitionRestLengths);
    PutU16s(out, c.transitionIndices);
    PutF32s(out, c.barycentricWeights);
    PutU16s(out, c.barycentricIndices);
}

// ---- geometry
// -----------------------------------------------------------------------------------------------
bool MdlReadGeometry(const u8 *chunk, u32 bytes, bool bloated, MdlGeometry *g, MdlWalkResult *walk) {
    *g = {};
    CGeomReader reader(g);
    const MdlWalkResult result = MdlWalkGeometry(chunk, bytes, bloated, &reader);
    // The caller may pass null if it needs only the yes or no. The result is also copied on
    // failure, when g keeps whatever sections were visited before the walk stopped.
    if (walk) *walk = result;
    return result.ok;
}

void MdlWriteGeometry(const MdlGeometry &g, bool bloated, MdlBytes *out) {
    const MdlGeomHeader &h = g.header;
    const u32 flags = h.sectionFlags;
    // The header stores one total for the textures of all materials, in a single byte. Materials
    // with 2, 0 and 5 textures give 7.
    u32 textureCount = 0;
    for (const MdlMaterial &m : g.materials) textureCount += (u32)m.textures.size();
    for (u32 w : {h.version, h.word4, flags, h.value1, h.value2, h.word20}) Put32(out, w);
    Put8(out, (u32)g.materials.size());
    Put8(out, (u32)g.materials2.size());
    Put16(out, (u32)g.constants.size());
    Put8(out, textureCount);
    Put8(out, (u32)g.textures2.size());
    Put16(out, (u32)g.transforms.size());
    Put32(out, h.textureLayout);
    Put32(out, h.classFlags);
    PutF32(out, h.reduction1);
    PutF32(out, h.reduction2);
    const u32 lightCount = (u32)(g.lights.size() / MDL_LIGHT_BYTES);
    const u32 streakCount = (u32)(g.streaks.streaks.size() / MDL_STREAK_BYTES);
    const u32 emitterCount = (u32)(g.streaks.emitters.size() / MDL_STREAK_EMITTER_BYTES);
    const u32 lightningCount = (u32)(g.lightnings.records.size() / MDL_LIGHTNING_BYTES);
    // The bloated form gathers its section counts here at the end of the header. The shipped form
    // instead writes each count right before its section, which is why the sections below emit
    // counts only when not bloated.
    if (bloated) {
        Put8(out, lightCount);
        Put8(out, streakCount);
        Put8(out, emitterCount);
        Put8(out, h.byte51);
        Put32(out, (u32)g.clouds.block.size());
        Put32(out, g.clouds.cloudCount);
        Put32(out, g.clouds.trackCount);
        Put32(out, g.clouds.valueCount);
        Put32(out, (u32)g.bloatedSubmodels.size());
        Put32(out, (u32)g.listRecords.size());
        Put16(out, (u32)g.collisionLayers.size());
        Put16(out, (u32)g.secondaryMeshes.size());
        Put16(out, (u32)g.keyTracks.size());
        Put16(out, lightningCount);
    }
    // A shipped section is written when its flag is set, a bloated one when it has records (cloths and
    // lightnings by their flags in both forms).
    auto present = [&](u32 flag, size_t count) { return bloated ? count != 0 : (flags & flag) != 0; };

    if (present(MDL_GEOM_SECTION_LIGHTS, lightCount)) {
        if (!bloated) Put32(out, lightCount);
        PutBytes(out, g.lights);
    }
    if (present(MDL_GEOM_SECTION_KEY_TRACKS, g.keyTracks.size())) {
        if (!bloated) Put32(out, (u32)g.keyTracks.size());
        for (const MdlKeyTrack &k : g.keyTracks) WriteKeyTrack(k, out);
    }
    // Materials depend on no section flag in either form, because their count is always in the
    // header.
    if (!g.materials.empty()) {
        for (const MdlMaterial &m : g.materials) {
            Put8(out, m.flags);
            Put8(out, m.blend);
            Put32(out, m.value);
            Put8(out, m.pixelShaderId);
            Put8(out, (u32)m.textures.size());
        }
        // Texture data is written one field at a time across all materials, not one texture at a
        // time. Each nested loop must visit textures in the same order, since
        // CGeomReader::Materials uses one running index for all the arrays.
        for (const MdlMaterial &m : g.materials)
            for (const MdlMaterialTexture &t : m.textures) Put16(out, t.flags);
        for (const MdlMaterial &m : g.materials)
            for (const MdlMaterialTexture &t : m.textures) Put8(out, (u8)t.texArray);
        for (const MdlMaterial &m : g.materials)
            for (const MdlMaterialTexture &t : m.textures) Put32(out, t.texTransformHash);
        for (const MdlMaterial &m : g.materials)
            for (const MdlMaterialTexture &t : m.textures) Put8(out, t.stage);
        for (const MdlMaterial &m : g.materials)
            for (const MdlMaterialTexture &t : m.textures) Put8(out, t.name);
        if (h.textureLayout)
            for (const MdlMaterial &m : g.materials)
                for (const MdlMaterialTexture &t : m.textures) Put8(out, t.addressing);
    }
    // Textures, constants and transforms of this block go out only together with materials2,
    // although their counts are in the header in any case. They must therefore be empty when
    // materials2 is.
    if (!g.materials2.empty()) {
        for (const MdlMaterial2 &m : g.materials2) {
            Put8(out, m.flags);
            Put8(out, m.byte1);
            Put32(out, m.value);
            Put8(out, m.byte6);
            Put8(out, m.constCount);
            Put8(out, m.byte8);
        }
        for (const MdlTexture2 &t : g.textures2) Put16(out, t.flags);
        for (const MdlTexture2 &t : g.textures2) Put8(out, t.byte);
        if (h.textureLayout)
            for (const MdlTexture2 &t : g.textures2) Put8(out, t.addressing);
        for (const MdlConstant &c : g.constants) Put32(out, c.word0);
        for (const MdlConstant &c : g.constants) Put32(out, c.word1);
        // The extra byte is the terminator by which the reader finds the next name. A name must
        // not contain a zero byte itself, or reading would end it early and misplace the names
        // after it.
        for (const MdlConstant &c : g.constants) PutRaw(out, c.name.c_str(), c.name.size() + 1);
        for (const MdlWordPair &t : g.transforms) Put32(out, t.first);
        for (const MdlWordPair &t : g.transforms) Put32(out, t.second);
    }
    if (flags & MDL_GEOM_SECTION_CLOTHS) {
        // The cloths go to a side buffer first because their total byte length has to be written
        // before them.
        MdlBytes records;
        for (const MdlCloth &c : g.cloths) MdlWriteCloth(c, bloated, &records);
        Put32(out, (u32)records.size());
        Put32(out, (u32)g.cloths.size());
        PutBytes(out, records);
    }
    if (flags & MDL_GEOM_SECTION_LIGHTNINGS) {
        // The bloated form stores no totals for bolts and branches, only the record count in the
        // header, so the records themselves must account for both blocks.
        if (!bloated) {
            Put32(out, lightningCount);
            Put32(out, (u32)(g.lightnings.bolts.size() / MDL_LIGHTNING_BOLT_BYTES));
            Put32(out, (u32)(g.lightnings.branches.size() / MDL_LIGHTNING_BRANCH_BYTES));
        }
        PutBytes(out, g.lightnings.records);
        PutBytes(out, g.lightnings.bolts);
        PutBytes(out, g.lightnings.branches);
    }
    // The two forms draw on different vectors, bloatedSubmodels and submodels, and nothing here
    // converts one into the other. Whoever switches forms has to fill the matching vector first.
    if (bloated) {
        for (const MdlBloatedSubmodel &s : g.bloatedSubmodels) WriteBloatedSubmodel(s, out);
    } else if (flags & MDL_GEOM_SECTION_SUBMODELS) {
        Put32(out, (u32)g.submodels.size());
        for (const MdlSubmodel &s : g.submodels) WriteSubmodel(s, out);
    }
    if (present(MDL_GEOM_SECTION_COLLISION_LAYERS, g.collisionLayers.size())) {
        if (!bloated) Put32(out, (u32)g.collisionLayers.size());
        for (const MdlMesh &m : g.collisionLayers) WriteMesh(m, false, out);
    }
    if (present(MDL_GEOM_SECTION_SECONDARY_MESHES, g.secondaryMeshes.size())) {
        if (!bloated) Put32(out, (u32)g.secondaryMeshes.size());
        for (const MdlMesh &m : g.secondaryMeshes) WriteMesh(m, true, out);
    }
    if (present(MDL_GEOM_SECTION_STREAKS, streakCount + emitterCount)) {
        if (!bloated) {
            Put32(out, streakCount);
            Put32(out, emitterCount);
        }
        PutBytes(out, g.streaks.streaks);
        PutBytes(out, g.streaks.emitters);
    }
    if (present(MDL_GEOM_SECTION_LIST_RECORDS, g.listRecords.size())) {
        if (!bloated) Put32(out, (u32)g.listRecords.size());
        for (const MdlBytes &l : g.listRecords) {
            // Unlike the number of lists, the length of each list is stored inline in both forms.
            Put32(out, (u32)(l.size() / MDL_LIST_ENTRY_BYTES));
            PutBytes(out, l);
        }
    }
    if (present(MDL_GEOM_SECTION_CLOUDS, g.clouds.block.size())) {
        if (!bloated) {
            Put32(out, (u32)g.clouds.block.size());
            Put32(out, g.clouds.cloudCount);
            Put32(out, g.clouds.trackCount);
            Put32(out, g.clouds.valueCount);
        }
        PutBytes(out, g.clouds.block);
    }
}

// ---- skeleton
// -----------------------------------------------------------------------------------------------
bool MdlReadSkeleton(const u8 *chunk, u32 bytes, bool bloated, MdlSkeleton *s, MdlWalkResult *walk) {
    *s = {};
    CSkelReader reader(s, bloated);
    const MdlWalkResult result = MdlWalkSkeleton(chunk, bytes, bloated, &reader);
    // The result is handed over even on failure, so the caller can see why the walk ended.
    if (walk) *walk = result;
    // Bytes after the last section are counted but not kept: a chunk of 1000 bytes whose walk ends
    // at 980 gives 20. The end offset means something only after a full walk, hence the test.
    if (result.ok) s->trailingBytes = bytes - reader.m_end;
    return result.ok;
}

void MdlWriteSkeleton(const MdlSkeleton &s, bool bloated, MdlBytes *out) {
    const MdlSkelHeader &h = s.header;
    const u32 flags = h.sectionFlags;
    // Cylinder and sequence counts are in the common header, so both lists are written below
    // without a section flag or a count of their own.
    for (u32 w : {h.version, h.word4, flags, h.modelSignature, h.visSignature, (u32)s.cylinders.size(),
                  (u32)s.sequences.size(), h.classFlags})
        Put32(out, w);
    PutF32(out, h.impostorDistance);
    Put32(out, h.linkActionPoint);
    PutF32(out, h.baseScale);
    if (bloated) {
        for (u32 w : {(u32)s.nodes.size(), s.nodeWord, (u32)s.actionPoints.size(), (u32)s.spans.size()})
            Put32(out, w);
        Put16(out, (u32)s.markers.size());
        Put16(out, (u32)s.pairs.words.size());
        for (u32 w : {(u32)s.soundEvents.size(), (u32)(s.soundItems.size() / MDL_SOUND_ITEM_BYTES),
                      (u32)s.textureAnims.size(), s.textureAnimWord})
            Put32(out, w);
        Put16(out, (u32)s.colorTracks.size());
        Put16(out, (u32)s.indexLists.size());
        // These four counts are single bytes in the bloated form, so none of the lists may exceed
        // 255 entries.
        Put8(out, (u32)s.valueTracks.size());
        Put8(out, (u32)s.floatTracks.size());
        Put8(out, (u32)s.byteTracks.size());
        Put8(out, (u32)s.vectorTracks.size());
    }
    // Same rule as for geometry: the shipped form follows the section flags, even for an empty
    // list, and the bloated form writes whatever is not empty.
    auto present = [&](u32 flag, size_t count) { return bloated ? count != 0 : (flags & flag) != 0; };

    for (const MdlCylinder &c : s.cylinders) {
        Put32(out, c.slot);
        PutF32(out, c.radius);
        PutF32(out, c.top);
        PutF32(out, c.bottom);
    }
    if (present(MDL_SKEL_SECTION_ACTION_POINTS, s.actionPoints.size())) {
        if (!bloated) Put32(out, (u32)s.actionPoints.size());
        for (const MdlActionPoint &a : s.actionPoints) {
            Put32(out, a.id);
            for (f32 p : a.position) PutF32(out, p);
            Put32(out, a.words[0]);
            Put32(out, a.words[1]);
        }
    }
    // Node tracks.
    if (bloated || (flags & MDL_SKEL_SECTION_NODES)) {
        if (!bloated) {
            Put32(out, (u32)s.nodes.size());
            Put32(out, s.nodeWord);
        }
        for (const MdlNode &n : s.nodes) {
            for (f32 p : n.pivot) PutF32(out, p);
            Put32(out, n.flags);
            // The bloated form lists all node heads first and all tracks afterwards, which takes a
            // second loop. In the shipped form each node is followed at once by its own counts and
            // coded tracks.
            if (bloated) continue;
            // All three counts precede the first stream because the coded streams carry no
            // lengths.
            Put16(out, (u32)n.translation.times.size());
            Put16(out, (u32)n.rotation.times.size());
            Put16(out, (u32)n.scale.times.size());
            WriteVectorTrackCoded(n.translation, out);
            WriteRotationCoded(n.rotation, out);
            WriteVectorTrackCoded(n.scale, out);
        }
        if (bloated) {
            for (const MdlNode &n : s.nodes) {
                Put16(out, (u32)n.translation.times.size());
                Put16(out, (u32)n.rotation.times.size());
                Put16(out, (u32)n.scale.times.size());
                PutU32s(out, n.translation.times);
                PutF32s(out, n.translation.values);
                PutU32s(out, n.rotation.times);
                // Uses quats, while WriteRotationCoded uses words. A skeleton read in one form has
                // only one of them, so the other must be filled before writing the opposite form.
                PutF32s(out, n.rotation.quats);
                PutU32s(out, n.scale.times);
                PutF32s(out, n.scale.values);
            }
        }
    }
    // The remaining sections are lambdas because both forms share them but need them in a
    // different order, set by the calls at the end.
    auto markers = [&]() {
        if (!present(MDL_SKEL_SECTION_MARKERS, s.markers.size())) return;
        if (!bloated) Put32(out, (u32)s.markers.size());
        for (const MdlMarker &m : s.markers) Put32(out, m.time);
        for (const MdlMarker &m : s.markers) Put8(out, m.kind);
    };
    auto spans = [&]() {
        if (!present(MDL_SKEL_SECTION_SPANS, s.spans.size())) return;
        if (!bloated) Put32(out, (u32)s.spans.size());
        WriteCounted(s.spans, MDL_SPAN_HEAD_BYTES, MDL_SPAN_OFS_COUNT, out);
    };
    auto sequences = [&]() {
        for (const MdlSequence &q : s.sequences) {
            if (bloated) {
                Put8(out, q.skelIndex);
                Put32(out, q.id);
                Put32(out, q.start);
                Put32(out, q.end);
                Put8(out, q.firstMarker);
                Put8(out, q.markerEnd);
                Put32(out, q.loopOffset);
                PutF32(out, q.value);
            } else {
                Put32(out, q.id);
                Put32(out, q.start);
                Put32(out, q.end);
                Put8(out, q.firstMarker);
                Put8(out, q.markerEnd);
                PutF32(out, q.value);
                Put32(out, q.loopOffset);
            }
        }
    };
    auto indexLists = [&]() {
        if (!present(MDL_SKEL_SECTION_INDEX_LISTS, s.indexLists.size())) return;
        if (!bloated) Put32(out, (u32)s.indexLists.size());
        WriteCounted(s.indexLists, MDL_INDEX_LIST_HEAD_BYTES, MDL_INDEX_LIST_OFS_COUNT, out);
    };
    auto soundEvents = [&]() {
        // Items count towards presence too, so a bloated skeleton with items but no events still
        // writes them.
        const u32 items = (u32)(s.soundItems.size() / MDL_SOUND_ITEM_BYTES);
        if (!present(MDL_SKEL_SECTION_SOUND_EVENTS, s.soundEvents.size() + items)) return;
        if (bloated) {
            for (const MdlSoundEvent &e : s.soundEvents) Put32(out, e.sequenceIndex);
        } else {
            // The wide marker shares a word with the event count, so the count must stay clear of
            // that bit. It also fixes the width of variant in each record below, and a narrow one
            // keeps just 8 bits.
            Put32(out, (u32)s.soundEvents.size() | (s.soundEventsWide ? MDL_SOUND_EVENTS_WIDE : 0));
            Put32(out, items);
        }
        for (const MdlSoundEvent &e : s.soundEvents) {
            Put32(out, e.time);
            if (bloated) {
                Put32(out, e.pathIndex);
            } else {
                Put32(out, e.sequenceId);
                if (s.soundEventsWide) {
                    Put16(out, e.variant);
                } else {
                    Put8(out, e.variant);
                }
                Put8(out, e.pathIndex);
            }
            PutF32(out, e.value);
            for (u16 w : e.words) Put16(out, w);
        }
        PutBytes(out, s.soundItems);
    };
    auto textureAnims = [&]() {
        if (!present(MDL_SKEL_SECTION_TEXTURE_ANIMS, s.textureAnims.size())) return;
        if (!bloated) {
            Put32(out, (u32)s.textureAnims.size());
            Put32(out, s.textureAnimWord);
        }
        for (const MdlTextureAnim &t : s.textureAnims) {
            for (f32 b : t.base) PutF32(out, b);
            Put32(out, t.flags);
            Put32(out, t.hash);
            // Split into two passes like the nodes: the bloated form needs all heads before the
            // first track.
            if (bloated) continue;
            Put16(out, (u32)t.tracks[0].times.size());
            Put16(out, (u32)t.tracks[1].times.size());
            WriteVectorTrackCoded(t.tracks[0], out);
            WriteVectorTrackCoded(t.tracks[1], out);
        }
        if (!bloated) return;
        for (const MdlTextureAnim &t : s.textureAnims) {
            Put16(out, (u32)t.tracks[0].times.size());
            Put16(out, (u32)t.tracks[1].times.size());
            for (const MdlVectorTrack &k : t.tracks) {
                PutU32s(out, k.times);
                PutF32s(out, k.values);
            }
        }
    };
    auto valueTracks = [&](u32 flag, const std::vector<MdlValueTrack> &tracks) {
        if (!present(flag, tracks.size())) return;
        if (!bloated) Put32(out, (u32)tracks.size());
        WriteValueTracks(tracks, out);
    };
    auto pairs = [&]() {
        if (!present(MDL_SKEL_SECTION_PAIRS, s.pairs.words.size())) return;
        if (!bloated) Put32(out, (u32)s.pairs.words.size());
        // The length of words is the only count stored, so first and second must each have as many
        // entries.
        PutU32s(out, s.pairs.words);
        if (bloated) {
            for (size_t i = 0; i < s.pairs.words.size(); ++i) {
                Put32(out, s.pairs.first[i]);
                Put32(out, s.pairs.second[i]);
            }
        } else {
            for (u32 v : s.pairs.first) Put8(out, v);
            for (u32 v : s.pairs.second) Put8(out, v);
        }
    };
    // The order of the calls is the section order of the file, and it must match what
    // MdlWalkSkeleton expects. The spans show the difference: they follow the pairs here but come
    // first in the bloated form.
    if (!bloated) {
        markers();
        sequences();
        indexLists();
        soundEvents();
        valueTracks(MDL_SKEL_SECTION_COLOR_TRACKS, s.colorTracks);
        textureAnims();
        valueTracks(MDL_SKEL_SECTION_FLOAT_TRACKS, s.floatTracks);
        valueTracks(MDL_SKEL_SECTION_BYTE_TRACKS, s.byteTracks);
        valueTracks(MDL_SKEL_SECTION_VECTOR_TRACKS, s.vectorTracks);
        pairs();
        spans();
        valueTracks(MDL_SKEL_SECTION_VALUE_TRACKS, s.valueTracks);
    } else {
        spans();
        markers();
        sequences();
        indexLists();
        soundEvents();
        textureAnims();
        // The flag is 0 because present ignores it in the bloated form and looks only at the
        // count.
        valueTracks(0, s.colorTracks);
        valueTracks(0, s.valueTracks);
        valueTracks(0, s.floatTracks);
        valueTracks(0, s.byteTracks);
        valueTracks(0, s.vectorTracks);
        pairs();
    }
}

// ---- other chunks
// -------------------------------------------------------------------------------------------
bool MdlReadStringList(const u8 *chunk, u32 bytes, bool versioned, std::vector<std::u16string> *names) {
    names->clear();
    CMdlCursor c(chunk, chunk + bytes);
    // Starts at the expected value so that a list without a version passes the same check as one
    // with it. The version is read only when versioned is set.
    u32 version = MDL_CHUNK_VERSION, count;
    if ((versioned && !c.TakeU32(&version)) || version != MDL_CHUNK_VERSION || !c.TakeU32(&count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        std::u16string name;
        for (;;) {
            u16 unit;
            // Running out of data before the terminator fails the whole read, though names
            // completed earlier stay in the vector. A terminator straight away gives an empty
            // name, which is kept so that later indices do not shift.
            if (!c.TakeU16(&unit)) return false;
            if (!unit) break;
            name.push_back(unit);
        }
        names->push_back(std::move(name));
    }
    return true;
}

void MdlWriteStringList(const std::vector<std::u16string> &names, bool versioned, MdlBytes *out) {
    if (versioned) Put32(out, MDL_CHUNK_VERSION);
    Put32(out, (u32)names.size());
    for (const std::u16string &name : names) {
        for (char16_t unit : name) Put16(out, unit);
        // The zero unit ends the name, as no length is stored. A name must not contain one itself.
        Put16(out, 0);
    }
}

bool MdlReadCollisionRecords(const u8 *chunk, u32 bytes, MdlBytes *records) {
    CMdlCursor c(chunk, chunk + bytes);
    u32 version, count;
    // The output is assigned only after all checks have passed, so a failed read leaves records as
    // it was.
    if (!c.TakeU32(&version) || version != MDL_COLLISION_VERSION || !c.TakeU32(&count)) return false;
    const u8 *p = c.Take(count, MDL_COLLISION_RECORD_BYTES);
    if (!p) return false;
    *records = GetBytes(p, (u64)count * MDL_COLLISION_RECORD_BYTES);
    return true;
}

void MdlWriteCollisionRecords(const MdlBytes &records, MdlBytes *out) {
    Put32(out, MDL_COLLISION_VERSION);
    // The division drops a partial record from the count while the bytes are still written in
    // full, so the size must be a multiple of the record size.
    Put32(out, (u32)(records.size() / MDL_COLLISION_RECORD_BYTES));
    PutBytes(out, records);
}

bool MdlReadOpaque(const u8 *chunk, u32 bytes, MdlBytes *body) {
    // The length is tested first because the version read needs 4 bytes. A chunk of exactly 4
    // bytes is valid and gives an empty body.
    if (bytes < 4 || MdlGetU32(chunk) != MDL_CHUNK_VERSION) return false;
    *body = GetBytes(chunk + 4, bytes - 4);
    return true;
}

void MdlWriteOpaque(const MdlBytes &body, MdlBytes *out) {
    Put32(out, MDL_CHUNK_VERSION);
    PutBytes(out, body);
}

bool MdlReadHulls(const u8 *chunk, u32 bytes, std::vector<MdlHull> *hulls) {
    hulls->clear();
    CMdlCursor c(chunk, chunk + bytes);
    u32 version, count;
    // A count of zero is refused here, unlike in the string list, so a hull chunk has to be
    // written with at least one hull.
    if (!c.TakeU32(&version) || version != MDL_CHUNK_VERSION || !c.TakeU32(&count) || !count) return false;
    for (u32 i = 0; i < count; ++i) {
        MdlHull hull;
        u32 planes;
        const u8 *p;
        if (!c.TakeU32(&hull.flags) || !c.TakeU32(&planes) || !(p = c.Take(planes, MDL_HULL_PLANE_BYTES)))
            return false;
        // Four floats per plane, so 6 planes give 24. MdlWriteHulls divides by 4 to get the count
        // back.
        hull.planes = MdlGetF32s(p, 4 * planes);
        hulls->push_back(std::move(hull));
    }
    return true;
}

void MdlWriteHulls(const std::vector<MdlHull> &hulls, MdlBytes *out) {
    Put32(out, MDL_CHUNK_VERSION);
    Put32(out, (u32)hulls.size());
    for (const MdlHull &h : hulls) {
        Put32(out, h.flags);
        Put32(out, (u32)(h.planes.size() / 4));
        PutF32s(out, h.planes);
    }
}

bool MdlReadCylinders(const u8 *chunk, u32 bytes, std::vector<MdlCylinder> *cylinders) {
    cylinders->clear();
    CMdlCursor c(chunk, chunk + bytes);
    u32 version, count;
    const u8 *p;
    if (!c.TakeU32(&version) || version != MDL_CHUNK_VERSION || !c.TakeU32(&count) ||
        !(p = c.Take(count, MDL_CYLINDER_BYTES)))
        return false;
    // Each record has the same four fields as in the skeleton's cylinder section, but this chunk
    // puts its own version and count ahead of them.
    for (u32 i = 0; i < count; ++i, p += MDL_CYLINDER_BYTES)
        cylinders->push_back({MdlGetU32(p), MdlGetF32(p + 4), MdlGetF32(p + 8), MdlGetF32(p + 12)});
    return true;
}

void MdlWriteCylinders(const std::vector<MdlCylinder> &cylinders, MdlBytes *out) {
    Put32(out, MDL_CHUNK_VERSION);
    Put32(out, (u32)cylinders.size());
    for (const MdlCylinder &c : cylinders) {
        Put32(out, c.slot);
        PutF32(out, c.radius);
        PutF32(out, c.top);
        PutF32(out, c.bottom);
    }
}

bool MdlReadClassFlags(const u8 *chunk, u32 bytes, u32 *geometryFlags, u32 *skeletonFlags) {
    // Three 32-bit words are needed: the version and the two flag words. Longer chunks are
    // accepted, and the outputs are not touched on failure.
    if (bytes < 12 || MdlGetU32(chunk) != MDL_CHUNK_VERSION) return false;
    *geometryFlags = MdlGetU32(chunk + 4);
    *skeletonFlags = MdlGetU32(chunk + 8);
    return true;
}

void MdlWriteClassFlags(u32 geometryFlags, u32 skeletonFlags, MdlBytes *out) {
    Put32(out, MDL_CHUNK_VERSION);
    Put32(out, geometryFlags);
    Put32(out, skeletonFlags);
}

bool MdlReadUiImage(const u8 *chunk, u32 bytes, MdlUiImage *image) {
    // The size test comes first so that the header words can be read. The third word must be 1,
    // the value MdlWriteUiImage stores there.
    if (bytes < MDL_UI_IMAGE_HEAD_BYTES || MdlGetU32(chunk) != MDL_CHUNK_VERSION || MdlGetU32(chunk + 8) != 1)
        return false;
    const u32 offset = MdlGetU32(chunk + 12);
    // The offset counts from the start of the chunk, so it may not point into the header. An
    // offset equal to the chunk size is accepted and gives an empty image.
    if (offset < MDL_UI_IMAGE_HEAD_BYTES || offset > bytes) return false;
    image->word4 = MdlGetU32(chunk + 4);
    image->image = GetBytes(chunk + offset, bytes - offset);
    return true;
}

void MdlWriteUiImage(const MdlUiImage &image, MdlBytes *out) {
    Put32(out, MDL_CHUNK_VERSION);
    Put32(out, image.word4);
    Put32(out, 1);
    // The image is placed directly behind the header, so a gap that the chunk had when read is not
    // reproduced.
    Put32(out, MDL_UI_IMAGE_HEAD_BYTES);
    PutBytes(out, image.image);
}

bool MdlListChunks(const u8 *data, u32 bytes, u32 *type, std::vector<MdlChunkRef> *chunks) {
    chunks->clear();
    *type = RiffGetType(bytes, data);
    // A type of 0 means the header was not accepted, so 0 cannot serve as a real file type.
    if (!*type) return false;
    CMdlCursor c(data + RIFF_HEADER_BYTES, data + bytes);
    // Chunks are an id, a size and a body, packed without padding. The data must end exactly at a
    // chunk boundary: 3 stray bytes make the next id fail, and with it the call, though earlier
    // chunks stay listed.
    while (!c.AtEnd()) {
        u32 id, size;
        const u8 *p;
        if (!c.TakeU32(&id) || !c.TakeU32(&size) || !(p = c.Take(size))) return false;
        // The reference points into data instead of copying it, so the buffer must outlive the
        // list.
        chunks->push_back({id, p, size});
    }
    return true;
}

void MdlBuildChunkFile(u32 type, const std::vector<std::pair<u32, MdlBytes>> &chunks, MdlBytes *out) {
    Put32(out, RIFF_SIGNATURE);
    // The type takes one byte after the 4-byte signature. A file with a single 10-byte chunk is 4
    // + 1 + 8 + 10 = 23 bytes long.
    Put8(out, type);
    for (const auto &[id, data] : chunks) {
        // An empty chunk gets no header either, so on reading it looks the same as one that was
        // never there.
        if (data.empty()) continue;
        Put32(out, id);
        Put32(out, (u32)data.size());
        PutBytes(out, data);
    }
}

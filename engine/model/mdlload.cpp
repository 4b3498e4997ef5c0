/*
 * Turns the chunks of a model file into the geometry and skeleton records of the file table. Each
 * parsed chunk is copied, and a walk over the copy calls a loader class part by part; the loader
 * checks the data, converts some in place and keeps pointers into the copy, which must therefore
 * live as long as the contents. Later parts are checked against counts that earlier parts left, so
 * the walk's order matters. Finish then builds the lists and flags. A refused part becomes a
 * reason code and the record is emptied, yet it stays in the table. Skeletons load their joined
 * files through MdlLoadFile again.
 */
#include "engine/model/mdlload.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grmatprog.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdltexconv.h"
#include "engine/model/mdlwalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Joined animation files load their own joined files: the depth of that chain.
u32 s_lineageDepth;

// The memory is zeroed, so a parse that stops half way leaves nulls and zeros in the entries it
// did not reach. A count of 0 gives null, so a reader must go by the count and not by the pointer.
template <typename T> T *AllocArray(u32 count) {
    return count ? (T *)ALLOCZERO(sizeof(T) * count) : nullptr;
}

// A string list chunk as one allocation: count pointers, then the strings. None when absent or when it does
// not read.
wchar **ReadNames(HRiff riff, u32 chunkId, u32 *count) {
    *count = 0;
    u32 bytes = 0;
    const u8 *chunk = (const u8 *)RiffChunkReadLock(riff, chunkId, &bytes);
    if (!chunk) return nullptr;
    std::vector<std::u16string> names;
    // The strings are copied out here, so the chunk can be unlocked before the block is built.
    const bool ok = MdlReadStringList(chunk, bytes, false, &names);
    RiffChunkReadUnlock(riff, chunkId);
    if (!ok || names.empty()) return nullptr;
    size_t chars = 0;
    for (const std::u16string &name : names) chars += name.size() + 1;
    // The names "a" and "bc" take two pointers and 2 * (2 + 3) bytes of text, terminators
    // included. The pointers come first, which keeps both parts aligned, and freeing the block
    // frees the strings with it.
    u8 *block = (u8 *)ALLOCZERO(sizeof(wchar *) * names.size() + 2 * chars);
    wchar **pointers = (wchar **)block;
    wchar *text = (wchar *)(block + sizeof(wchar *) * names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        pointers[i] = text;
        memcpy(text, names[i].c_str(), 2 * (names[i].size() + 1));
        text += names[i].size() + 1;
    }
    *count = (u32)names.size();
    return pointers;
}

// The copy outlives the chunk's lock and may be written to: the loaders patch it in place and keep
// pointers into it.
u8 *CopyChunk(const u8 *chunk, u32 bytes) {
    u8 *copy = (u8 *)ALLOC(bytes);
    memcpy(copy, chunk, bytes);
    return copy;
}

// Seconds of a file into model ticks; false for a value that has none.
bool SecondsToTicks(f32 seconds, i32 *ticks) {
    // Computed in double and range-checked before the cast, since converting an out-of-range value
    // to i32 is undefined. The cast drops the fraction, towards zero.
    const double t = (double)seconds * MDL_TICKS_PER_SECOND;
    // The lower limit itself is refused too, so INT32_MIN is not an answer, and KeyTrack can start
    // from it as a time before every key.
    if (!std::isfinite(t) || t <= -2147483648.0 || t >= 2147483648.0) return false;
    *ticks = (i32)t;
    return true;
}

// Turns a gathered vector into an array of the contents. The pointers are copied, not the records,
// so a list is valid only while the data is.
void FillList(MdlRecordList *list, const std::vector<const u8 *> &records) {
    list->count = (u32)records.size();
    list->block = nullptr; // the records lie in the contents' data
    list->records = AllocArray<const u8 *>(list->count);
    if (list->count) memcpy(list->records, records.data(), sizeof(const u8 *) * list->count);
}

// ---- geometry -------------------------------------------------------------------------------------------

u32 GeomReason(u32 part) {
    // Indexed by the part number of a failed walk, so the entries must stay in the order of the
    // walk's part numbers.
    static const u32 s_reasons[MDL_GEOM_PARTS] = {
        MDL_LOAD_HEADER,  MDL_LOAD_LIGHTS,       MDL_LOAD_LIGHTS,    MDL_LOAD_MATERIALS, MDL_LOAD_MATERIALS,
        MDL_LOAD_CLOTHS,  MDL_LOAD_LIGHTNINGS,   MDL_LOAD_SUBMODELS, MDL_LOAD_SUBMODELS, MDL_LOAD_TRAILING,
        MDL_LOAD_STREAKS, MDL_LOAD_LIST_RECORDS, MDL_LOAD_CLOUDS,    MDL_LOAD_TRAILING};
    return part < MDL_GEOM_PARTS ? s_reasons[part] : MDL_LOAD_TRAILING;
}

// Visitor of the geometry walk: a method takes one part or one record of it and answers false to
// refuse the file. Lights, lightnings, streaks and clouds stay in the contents' data and are
// reached by pointer; materials are unpacked into arrays of their own; records of varying number
// are gathered in vectors until Finish.
class CGeomLoader : public IMdlGeomVisitor {
public:
    CGeomLoader(CModelGeom *geom) : m_geom(geom), m_c(geom->m_contents) {}

    bool Header(const MdlGeomHeader &h) override {
        // Kept because CollisionLayer needs the layer count, and Finish the class flags and the
        // two values.
        m_h = h;
        return true;
    }
    bool Light(u32 index, const u8 *record) override {
        if (!index) m_c.lights = (u8 *)record;
        // The number of lights met so far, which is what KeyTrack checks its light number against.
        m_c.lightCount = index + 1;
        return true;
    }
    bool KeyTrack(u32 index, const MdlKeyTrackLayout &k) override {
        // A light animation names its light, 1-based.
        if (!k.word0 || k.word0 > m_c.lightCount) return false;
        // Key times become ticks in place; they must increase within each list.
        for (u32 list = 0; list < 4; ++list) {
            // Points into the contents' own copy, so writing through it leaves the file's bytes
            // alone.
            u8 *times = (u8 *)k.times[list];
            // Begun anew for each list: order is required within a list, not from one list to the
            // next.
            i32 last = INT32_MIN;
            for (u32 i = 0; i < k.counts[list]; ++i) {
                i32 ticks;
                // Equal ticks pass and only a drop is refused. Two different times in seconds may
                // also fall on the same tick, which makes a step.
                if (!SecondsToTicks(MdlGetF32(times + 4 * i), &ticks) || ticks < last) return false;
                // The ticks take the place of the float's four bytes, so this may run only once on
                // a copy; a second pass would read ticks as seconds.
                MdlPutU32(times + 4 * i, (u32)ticks);
                last = ticks;
            }
        }
        m_keyTracks.push_back(k.record);
        return true;
    }
    bool Materials(const MdlMaterialsLayout &m) override {
        m_c.materialCount = m.materialCount;
        m_c.textureCount = m.textureCount;
        MdlMaterialRecord *records = AllocArray<MdlMaterialRecord>(m.materialCount);
        MdlMaterialTexRecord *textures = AllocArray<MdlMaterialTexRecord>(m.textureCount);
        // Handed to the contents before they are filled, so a refusal inside the loop leaves the
        // arrays with their owner.
        m_c.materials = (u8 *)records;
        m_c.materialTextures = (u8 *)textures;
        // Runs on through all the materials, as their textures lie one material after another:
        // with texture counts 2 and 3, firstTexture is 0 and then 2.
        u32 texture = 0;
        for (u32 i = 0; i < m.materialCount; ++i) {
            const u8 *r = m.records + MDL_MATERIAL_BYTES * i;
            MdlMaterialRecord &out = records[i];
            MdlConvertMaterialFlags(r[0], &out.renderState, &out.blendState);
            out.blendCode = MdlConvertBlendCode(r[1]);
            out.value = MdlGetU32(r + 2);
            out.pixelShaderId = r[6];
            out.firstTexture = texture;
            out.textureCount = r[7];
            // The limit itself is refused as well: a material may have at most
            // MDL_MAX_MATERIAL_LAYERS - 1 textures.
            if (out.textureCount >= MDL_MAX_MATERIAL_LAYERS) return false;
            u32 combined = 0;
            for (u32 k = 0; k < r[7]; ++k, ++texture) {
                MdlMaterialTexRecord &t = textures[texture];
                t.flags = MdlConvertTextureFlags(MdlGetU16(m.texFlags + 2 * texture));
                // Read as a signed byte, so 0xFF becomes -1 and takes the negative case below.
                t.texArray = (i8)m.texArray[texture];
                t.transformHash = MdlGetU32(m.texHash + 4 * texture);
                t.stage = MdlConvertTextureStage(m.texStage[texture]);
                t.name = m.texName[texture];
                // The low seven bits of the name byte are an index into the texture paths, so the
                // paths must be read before the geometry is parsed. Bit 7 is separate and goes to
                // Addressing. A texture with flag 0x200000 is exempt from the range check.
                if ((t.name & 0x7F) >= m_c.texPathCount && !(t.flags & 0x200000)) return false;
                // Without an addressing table each texture gets 6, the same code an unknown
                // addressing byte converts to.
                t.addressing = m.texAddressing ? Addressing(m.texAddressing[texture], t.name) : 6;
                if (t.texArray < 0 && !(t.flags & 0x800)) {
                    // A projected texture: the geometry reserves its transform, which has no hash.
                    if (t.transformHash) return false;
                    m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
                }
                combined |= t.flags;
            }
            // One texture with either bit is enough to mark the whole material.
            // MdlConvertMaterialFlags fills bits 1 to 3 of the blend state, so bit 0 is free for
            // this.
            if (combined & 0x60) out.blendState |= 1;
        }
        return true;
    }
    bool Materials2(const MdlMaterials2Layout &m) override {
        m_c.materialCount2 = m.materialCount;
        m_c.textureCount2 = m.textureCount;
        m_c.constCount = m.constCount;
        m_c.transformCount = m.transformCount;
        MdlMaterial2Record *records = AllocArray<MdlMaterial2Record>(m.materialCount);
        MdlMaterial2TexRecord *textures = AllocArray<MdlMaterial2TexRecord>(m.textureCount);
        MdlMaterialConstant *constants = AllocArray<MdlMaterialConstant>(m.constCount);
        MdlMaterialTransform *transforms = AllocArray<MdlMaterialTransform>(m.transformCount);
        m_c.materials2 = (u8 *)records;
        m_c.materialTextures2 = (u8 *)textures;
        m_c.constants = (u8 *)constants;
        m_c.transforms = (u8 *)transforms;
        // The first constant of the current material: each material's constants begin where those
        // of the one before it end.
        u32 constant = 0;
        for (u32 i = 0; i < m.materialCount; ++i) {
            const u8 *r = m.records + MDL_MATERIAL2_BYTES * i;
            MdlMaterial2Record &out = records[i];
            MdlConvertMaterialFlags(r[0], &out.renderState, &out.blendState);
            // The conversion leaves bit 0 clear, so adding 1 sets that bit and cannot carry into
            // the others.
            out.blendState += 1;
            out.byte1 = r[1];
            out.value = MdlGetU32(r + 2);
            out.byte6 = r[6];
            out.firstConst = constant;
            out.constCount = r[7];
            out.byte8 = r[8];
            constant += r[7];
        }
        // The materials must use up the constant table exactly. With more, a material's range
        // would run past the end of the array.
        if (constant != m.constCount) return false;
        for (u32 i = 0; i < m.textureCount; ++i) {
            MdlMaterial2TexRecord &t = textures[i];
            t.flags = MdlConvertTextureFlags(MdlGetU16(m.texFlags + 2 * i));
            t.byte = m.texBytes[i];
            t.addressing = m.texAddressing ? Addressing(m.texAddressing[i], t.byte) : 6;
        }
        // The names lie as zero-terminated strings one behind the other, in the order of the
        // constants. They are looked up here once, and the register is what is kept.
        const char *name = (const char *)m.constNames;
        for (u32 i = 0; i < m.constCount; ++i) {
            constants[i].word0 = MdlGetU32(m.constWords[0] + 4 * i);
            constants[i].word1 = MdlGetU32(m.constWords[1] + 4 * i);
            constants[i].reg = GrMaterialConstantRegister1(name);
            name += strlen(name) + 1;
        }
        for (u32 i = 0; i < m.transformCount; ++i) {
            transforms[i] = {MdlGetU32(m.transformWords[0] + 4 * i), MdlGetU32(m.transformWords[1] + 4 * i)};
            if (!transforms[i].word1)
                m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
        }
        return true;
    }
    // The mass test is written as a negated comparison so that it refuses NaN along with zero and
    // negative values; infinity needs the second test.
    bool Cloth(u32, const MdlClothLayout &cloth) override {
        // The simulation steps with the rigidness byte (1..31) and divides by the mass (the parameter); soft
        // locks, when there are any, weigh every vertex that is not locked.
        if (cloth.clothByte < MDL_CLOTH_MIN_RIGIDNESS || cloth.clothByte > MDL_CLOTH_MAX_RIGIDNESS ||
            !(cloth.parameter > 0.0f) || !std::isfinite(cloth.parameter))
            return false;
        // With 10 vertices of which 4 are locked there must be 6 weights. The lock count is
        // compared first because the unsigned difference would wrap if it were the larger. No
        // weights at all is allowed.
        if (cloth.weightCount &&
            (cloth.lockCount > cloth.vertexCount || cloth.weightCount != cloth.vertexCount - cloth.lockCount))
            return false;
        m_cloths.push_back(cloth.record);
        return true;
    }
    bool Lightnings(const MdlLightningsLayout &l) override {
        // A lightnings part without bolts or without branches is refused as a whole.
        if (!l.boltTotal || !l.branchTotal) return false;
        m_c.lightningCount = l.count;
        m_c.boltCount = l.boltTotal;
        m_c.branchCount = l.branchTotal;
        m_c.lightnings = (u8 *)l.records;
        m_c.bolts = (u8 *)l.bolts;
        m_c.branches = (u8 *)l.branches;
        return true;
    }
    bool BloatedSubmodel(u32, const MdlBloatedSubmodelLayout &s) override {
        // The walk has checked the counts (none zero), the index lists and the sizes.
        for (u32 i = 0; i < s.boneCount; ++i) {
            const u32 bone = MdlGetU32(s.bones + 4 * i);
            // The limit keeps the bone positive as an i32 and bounds the node count that Finish
            // derives from the largest bone.
            if (bone >= 0x10000) return false;
            m_largestBone = std::max<i32>(m_largestBone, (i32)bone);
        }
        // Written into the record in the copy, so whoever reads offset 20 later finds the
        // converted vertex format.
        MdlPutU32((u8 *)s.record + 20, MdlFvfToGrFvf(s.format));
        m_submodels.push_back(s.record);
        m_reducedIndices += s.indexCount2;
        return true;
    }
    bool CollisionLayer(u32 index, const MdlMeshLayout &m) override {
        // The first layer allocates the handles for all layers the header announces. They start as
        // null, so a load that stops between layers leaves no stray handles.
        if (!index) {
            m_c.collisionCount = m_h.collisionLayerCount;
            m_c.collisionGeosets = AllocArray<HGrGeoset>(m_c.collisionCount);
        }
        // Position-only vertices (format 1) and indices within them.
        const std::vector<u16> indices = MdlGetU16s(m.indices, m.indexCount);
        for (u16 i : indices)
            if (i >= m.vertexCount) return false;
        // Stored before it is tested, so the layers made so far are in the contents when a failed
        // creation refuses the file.
        m_c.collisionGeosets[index] =
            GrGeosetCreate(m.vertexCount, 1, m.vertices, m.indexCount, indices.data(), 0);
        return m_c.collisionGeosets[index] != nullptr;
    }
    bool SecondaryMesh(u32, const MdlMeshLayout &) override {
        return false; // the loader reads no secondary meshes: their bytes are left over
    }
    bool Streaks(const MdlStreaksLayout &s) override {
        // The reverse case, emitters without streaks, fails in the loop below, where no streak
        // number can be in range.
        if (s.streakCount && !s.emitterCount) return false;
        m_c.streakCount = s.streakCount;
        m_c.streakEmitterCount = s.emitterCount;
        m_c.streaks = (u8 *)s.streaks;
        m_c.streakEmitters = (u8 *)s.emitters;
        for (u32 i = 0; i < s.streakCount; ++i)
            NoteNode((i32)MdlGetU32(s.streaks + MDL_STREAK_BYTES * i + MDL_STREAK_OFS_NODE));
        // Each emitter names its streak and is numbered within it in file order.
        std::vector<u32> numbers(s.streakCount, 0);
        for (u32 i = 0; i < s.emitterCount; ++i) {
            const u8 *e = s.emitters + MDL_STREAK_EMITTER_BYTES * i;
            const u32 streak = MdlGetU32(e + MDL_STREAK_EMITTER_OFS_STREAK);
            // Emitters that name streaks 0, 1, 0 must carry the numbers 0, 0, 1. The range test
            // stands first, as the second one indexes the counters with the streak.
            if (streak >= s.streakCount || MdlGetU32(e + MDL_STREAK_EMITTER_OFS_NUMBER) != numbers[streak]++)
                return false;
        }
        return true;
    }
    bool ListRecord(u32, const MdlListRecordLayout &l) override {
        // Visibility objects: a type of the table, and an index within what the walk has met so far (clouds
        // come later and are checked after the walk).
        for (u32 i = 0; i < l.count; ++i) {
            const u32 type = MdlGetU32(l.entries + MDL_LIST_ENTRY_BYTES * i);
            const u32 object = MdlGetU32(l.entries + MDL_LIST_ENTRY_BYTES * i + 4);
            switch (type) {
            case MDL_VIS_GEOSET:
            case MDL_VIS_GEOSET2:
                // Compared with the submodels gathered so far, so the submodels must come before
                // the visibility lists in the walk. Lights and cloths depend on the order in the
                // same way.
                if (object >= m_submodels.size()) return false;
                break;
            case MDL_VIS_LIGHT:
                if (object >= m_c.lightCount) return false;
                break;
            // Widened to i64 so that an object of 0xFFFFFFFF stays a huge index that
            // CheckAfterWalk refuses, and does not turn into the -1 that means no cloud was named.
            case MDL_VIS_CLOUD: m_largestCloud = std::max<i64>(m_largestCloud, object); break;
            case MDL_VIS_ACTION_POINT: break; // the skeleton's; the instance build matches them
            case MDL_VIS_CLOTH:
                if (object >= m_cloths.size()) return false;
                break;
            default: return false;
            }
        }
        // The kept pointer stands one 32-bit word ahead of the entries, so a reader of the list
        // records has to step over it.
        m_lists.push_back(l.entries - 4);
        return true;
    }
    // Checks the clouds, then sorts the tracks of all clouds together by their sort key, in place.
    // As sorting breaks up the runs of each cloud, two byte tables record for every sorted track
    // its cloud and its position among that cloud's tracks.
    bool Clouds(const MdlCloudsLayout &l) override {
        m_c.cloudCount = l.cloudCount;
        m_c.cloudTrackCount = l.trackCount;
        m_c.cloudValueCount = l.valueCount;
        m_c.clouds = (u8 *)l.clouds;
        // The tracks lie cloud after cloud; each cloud's count must add up to the total.
        std::vector<u32> cloudOf;
        u64 obstacles = 0;
        for (u32 i = 0; i < l.cloudCount; ++i) {
            const u8 *cloud = l.clouds + MDL_CLOUD_BYTES * i;
            const f32 scale = MdlGetF32(cloud + MDL_CLOUD_OFS_SCALE);
            // Zero passes; a negative scale and NaN are refused, the latter because the test is
            // negated.
            if (!(scale >= 0.0f)) return false;
            // A flipbook has cells and frames; without cells in x it has nothing at all.
            const u8 *flipbook = cloud + MDL_CLOUD_OFS_FLIPBOOK;
            const u32 cellsX = MdlGetU32(flipbook), cellsY = MdlGetU32(flipbook + 4);
            const u32 start = MdlGetU32(flipbook + 8), frames = MdlGetU32(flipbook + 12);
            const f32 fps = MdlGetF32(flipbook + 16);
            // With cellsX 0 the other four words must be 0 as well. The rate is then compared by
            // its bits, so even a negative zero is refused.
            if (cellsX ? !cellsY || !frames || frames > GR_CLOUD_MAX_FRAMES || !std::isfinite(fps)
                       : cellsY || start || frames || MdlGetU32(flipbook + 16))
                return false;
            // Summed in 64 bits, so that large counts cannot wrap round to the expected total.
            obstacles += MdlGetU32(cloud + MDL_CLOUD_OFS_OBSTACLE_COUNT);
            const u32 tracks = MdlGetU32(cloud + MDL_CLOUD_OFS_TRACK_COUNT);
            // cloudOf stays within trackCount thanks to this test, so the difference cannot wrap.
            // Testing before the insert also keeps a wild count from growing the vector.
            if (tracks > l.trackCount - cloudOf.size()) return false;
            cloudOf.insert(cloudOf.end(), tracks, i);
            NoteNode((i32)MdlGetU32(cloud + MDL_CLOUD_OFS_NODE));
            if (!MarkCloudMaterial(MdlGetU32(cloud + MDL_CLOUD_OFS_MATERIAL))) return false;
        }
        if (cloudOf.size() != l.trackCount || obstacles != l.valueCount) return false;
        std::vector<u32> order(l.trackCount);
        for (u32 i = 0; i < l.trackCount; ++i) order[i] = i;
        const u8 *tracks = l.tracks;
        // Two clouds with two tracks each and the sort keys 2, 1, 2, 1 give the order 1, 3, 0, 2,
        // hence clouds 0, 1, 0, 1 and positions 0, 0, 1, 1. The sort must be stable: tracks with
        // equal keys stay in file order.
        std::stable_sort(order.begin(), order.end(), [tracks](u32 a, u32 b) {
            return tracks[MDL_CLOUD_TRACK_BYTES * a + MDL_CLOUD_TRACK_OFS_SORT_KEY] <
                   tracks[MDL_CLOUD_TRACK_BYTES * b + MDL_CLOUD_TRACK_OFS_SORT_KEY];
        });
        // A separate buffer is needed because the tracks are still being read from their old
        // places while the sorted ones are written.
        std::vector<u8> sorted((size_t)l.trackCount * MDL_CLOUD_TRACK_BYTES);
        m_c.cloudTrackCloud = AllocArray<u8>(l.trackCount);
        m_c.cloudTrackPosition = AllocArray<u8>(l.trackCount);
        std::vector<u32> position(l.cloudCount, 0);
        for (u32 i = 0; i < l.trackCount; ++i) {
            memcpy(&sorted[(size_t)MDL_CLOUD_TRACK_BYTES * i],
                   tracks + (size_t)MDL_CLOUD_TRACK_BYTES * order[i], MDL_CLOUD_TRACK_BYTES);
            const u32 cloud = cloudOf[order[i]];
            // Both numbers are stored as bytes. A track of a cloud past index 255, or the 257th
            // track of one cloud, refuses the file rather than being cut short.
            if (cloud > 0xFF || position[cloud] > 0xFF) return false;
            m_c.cloudTrackCloud[i] = (u8)cloud;
            m_c.cloudTrackPosition[i] = (u8)position[cloud]++;
        }
        memcpy((u8 *)l.tracks, sorted.data(), sorted.size());
        // There is one value per obstacle, as the totals were compared above. A value over 3 is
        // set to 0 and does not fail the load.
        for (u32 i = 0; i < l.valueCount; ++i) {
            u8 *value = (u8 *)l.values + 4 * i;
            if (MdlGetU32(value) > 3) MdlPutU32(value, 0);
        }
        return true;
    }

    // After a whole walk.
    void Finish() {
        MdlGeomContents &c = m_c;
        FillList(&c.keyTracks, m_keyTracks);
        FillList(&c.cloths, m_cloths);
        FillList(&c.submodels, m_submodels);
        FillList(&c.listRecords, m_lists);
        // Three handles for each submodel, all null at this point; the parse creates no geosets
        // for submodels.
        c.submodelGeosets = AllocArray<HGrGeoset>(3 * c.submodels.count);
        u32 nodes = c.nodeCount;
        // A largest bone of 7 asks for 8 nodes. Without any bones the value is -1, which gives 0
        // and changes nothing.
        nodes = std::max<u32>(nodes, (u32)(m_largestBone + 1));
        nodes = std::max<u32>(nodes, m_nodeCount);
        if (m_rootCloudOrStreak) {
            // A negative node number stands for the root, so there must be at least one node even
            // when no bone or node was named.
            nodes = std::max<u32>(nodes, 1);
            m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESET_ROOT;
        }
        c.nodeCount = nodes;
        if (c.cloudCount || c.cloths.count || c.lightningCount)
            m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_UPDATE;
        if (m_h.classFlags & 0x1000) m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
        // Materials or Materials2 may have set these reservations already; the class flags can ask
        // for them on their own, whatever the textures need.
        if (m_h.classFlags & 0x10000)
            m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        if (m_h.classFlags & 0x8000)
            m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
        c.value1 = m_h.value1;
        c.value2 = m_h.value2;
        c.classFlags = m_h.classFlags;
    }
    u32 ReducedIndices() const { return m_reducedIndices; }
    // What the walk could not check: visibility objects naming clouds, once the clouds are known.
    bool CheckAfterWalk() const { return m_largestCloud < (i64)m_c.cloudCount; }

private:
    // The addressing code; 5 becomes 6 unless bit 7 of the name byte is set.
    static u32 Addressing(u32 byte, u32 nameByte) {
        // Addressing byte 6 converts to a bare 5 and is replaced when bit 7 is clear. Byte 0x26
        // converts to 0x25, which is not equal to 5 and passes unchanged.
        const u32 code = MdlConvertAddressing(byte);
        return code == 5 && !(nameByte & 0x80) ? 6 : code;
    }
    void NoteNode(i32 node) {
        if (node < 0) {
            m_rootCloudOrStreak = true;
            return;
        }
        // Clamped before the addition, which would overflow for the largest i32. Node 3 asks for 4
        // nodes, and no node asks for more than 0x10000.
        m_nodeCount = std::max<u32>(m_nodeCount, (u32)std::min<i32>(node, 0xFFFF) + 1);
    }
    // A cloud's material: in the first table it is drawn as a cloud, in the second table it is marked.
    bool MarkCloudMaterial(u32 index) {
        // The index counts through both tables: with 5 materials in the first and 3 in the second,
        // 6 means entry 1 of the second. Both tables must therefore be filled before the clouds
        // are met. Several clouds may share a material, as marking it again changes nothing.
        if (index < m_c.materialCount) {
            MdlMaterialRecord &m = ((MdlMaterialRecord *)m_c.materials)[index];
            m.blendState |= 0x8;
            if (m.blendCode == 0 || m.blendCode == 11) m.blendCode = 15;
            return true;
        }
        // The index is at least materialCount here, so the subtraction cannot wrap.
        if (index - m_c.materialCount >= m_c.materialCount2) return false;
        ((MdlMaterial2Record *)m_c.materials2)[index - m_c.materialCount].blendState |= 0x8;
        return true;
    }

    CModelGeom *m_geom;
    MdlGeomContents &m_c;
    MdlGeomHeader m_h{};
    // Pointers into the contents' data in the order of the walk, which becomes the order of the
    // lists.
    std::vector<const u8 *> m_keyTracks, m_cloths, m_submodels, m_lists;
    i32 m_largestBone = -1;
    // One more than the highest node that clouds and streaks name; bones are followed separately
    // in m_largestBone.
    u32 m_nodeCount = 0;
    bool m_rootCloudOrStreak = false;
    u32 m_reducedIndices = 0;
    // The -1 lets CheckAfterWalk pass for a model that has neither clouds nor lists naming them.
    i64 m_largestCloud = -1; // of the visibility objects
};

// ---- skeleton -------------------------------------------------------------------------------------------

u32 SkelReason(u32 part) {
    static const u32 s_reasons[MDL_SKEL_PARTS] = {MDL_LOAD_HEADER,
                                                  MDL_LOAD_CYLINDERS,
                                                  MDL_LOAD_ACTION_POINTS,
                                                  MDL_LOAD_NODES,
                                                  MDL_LOAD_MARKERS,
                                                  MDL_LOAD_SEQUENCES,
                                                  MDL_LOAD_INDEX_LISTS,
                                                  MDL_LOAD_SOUND_EVENTS,
                                                  MDL_LOAD_COLOR_TRACKS,
                                                  MDL_LOAD_TEXTURE_ANIMS,
                                                  MDL_LOAD_FLOAT_TRACKS,
                                                  MDL_LOAD_BYTE_TRACKS,
                                                  MDL_LOAD_VECTOR_TRACKS,
                                                  MDL_LOAD_PAIRS,
                                                  MDL_LOAD_SPANS,
                                                  MDL_LOAD_CLOUDS,
                                                  MDL_LOAD_OK};
    return part < MDL_SKEL_PARTS ? s_reasons[part] : MDL_LOAD_HEADER;
}

// Picks the slot of m_tracks for a part. Vector tracks take the additional last slot, so they are
// gathered like the others but end up in a list of their own.
u32 KeyedTrackList(u32 part) {
    switch (part) {
    case MDL_SKEL_PART_COLOR_TRACKS: return 0;
    case MDL_SKEL_PART_VALUE_TRACKS: return 1;
    case MDL_SKEL_PART_FLOAT_TRACKS: return 2;
    case MDL_SKEL_PART_BYTE_TRACKS: return 3;
    default: return MDL_KEYED_TRACK_LISTS; // vector tracks
    }
}

// Visitor of the skeleton walk. Nodes, markers, sequences and texture animations get arrays of
// records, while their keys and the other tables stay in the contents' data. Sound names and
// joined file names must have been read before the walk, as sequences and sound events are checked
// against their counts.
class CSkelLoader : public IMdlSkelVisitor {
public:
    CSkelLoader(CModelSkel *skel, u32 bytes) : m_skel(skel), m_c(skel->m_contents), m_bytes(bytes) {}

    bool Header(const MdlSkelHeader &h) override {
        m_h = h;
        return true;
    }
    bool Cylinders(u32 count, const u8 *records) override {
        // Slot s takes the next record not yet used when it has that slot, else the first record.
        u32 next = 0;
        // With records A for slot 0 and B for slot 2, slot 0 takes A, slot 1 falls back to A and
        // slot 2 takes B. The search moves on only at a match, so records must be in slot order to
        // be found.
        for (u32 slot = 0; slot < 3; ++slot) {
            if (!count) {
                m_c.cylinders[slot] = MDL_DEFAULT_CYLINDER;
                continue;
            }
            const u8 *r = records;
            if (next < count && MdlGetU32(records + MDL_CYLINDER_BYTES * next) == slot)
                r = records + MDL_CYLINDER_BYTES * next++;
            m_c.cylinders[slot] = {MdlGetF32(r + 4), MdlGetF32(r + 8), MdlGetF32(r + 12)};
        }
        return true;
    }
    bool ActionPoints(u32 count, const u8 *records) override {
        m_c.actionPointCount = count;
        m_c.actionPoints = (u8 *)records;
        return true;
    }
    bool Nodes(u32 count, u32 word) override {
        // The chunk cannot hold more nodes than its size divided by the smallest node, so a wild
        // count is refused before it sizes the allocation below.
        if (count > m_bytes / MDL_BLOATED_NODE_BYTES) return false; // before the records are walked
        m_c.nodeCount = count;
        m_c.nodeWord = (i32)word;
        m_c.nodes = AllocArray<MdlNodeRecord>(count);
        return true;
    }
    bool Node(u32 index, const MdlNodeLayout &n) override {
        // The pose walk pushes one transform per node and pops its level count: it must stay within the
        // stack and never pop past its start. A composited skeleton's low byte is instead the 1-based index
        // of the node's parent, an earlier node; the combination encodes its levels.
        const u32 level = n.flags & MDL_NODE_FLAG_LEVEL_MASK;
        if (m_h.sectionFlags & MDL_SKEL_SECTION_COMPOSITED) {
            // Node 3 may name 1 to 3, that is, nodes 0 to 2 as its parent; 0 names none. Parents
            // thus come before their children.
            if (level > index) return false;
        } else {
            if (m_depth + 1 > MDL_NODE_STACK_DEPTH || level > m_depth + 1) return false;
            // One push, then level pops: the levels 0, 0, 2 take the depth to 1, 2 and 1. After
            // the first two of these, a level of 4 would be refused, since 3 transforms are all
            // there is to pop.
            m_depth = m_depth + 1 - level;
        }
        // The walk places the node's action points, the next ones of the list in node order.
        m_nodeActionPoints += (n.flags & MDL_NODE_FLAG_ACTION_POINT_MASK) >> MDL_NODE_FLAG_ACTION_POINT_SHIFT;
        // A running total over the nodes, so the action points must have been met first. Points
        // left over at the end are accepted.
        if (m_nodeActionPoints > m_c.actionPointCount) return false;
        MdlNodeRecord &out = m_c.nodes[index];
        memcpy(out.pivot, n.pivot, sizeof(out.pivot));
        out.flags = n.flags;
        // The keys begin at the three 16-bit words ahead of the first track's times.
        out.keys = n.tracks[0].times - 3 * sizeof(u16);
        if (!index) m_c.nodeKeys = (u8 *)out.keys;
        for (const MdlTrackLayout &t : n.tracks)
            if (!TimesIncrease(t)) return false;
        // Finish uses this count to recognise a model that does not move.
        if (!n.tracks[0].count && !n.tracks[1].count && !n.tracks[2].count) ++m_keylessNodes;
        return true;
    }
    bool Markers(const MdlMarkersLayout &m) override {
        m_c.markerCount = m.count;
        m_c.markers = AllocArray<MdlMarkerRecord>(m.count);
        // A stored time of 250000 becomes 2.5; the product is taken in double and then narrowed.
        for (u32 i = 0; i < m.count; ++i)
            m_c.markers[i] = {(f32)(MdlGetU32(m.times + 4 * i) * 0.00001), m.kinds[i]};
        return true;
    }
    bool Sequences(u32 count, const u8 *records) override {
        m_c.sequenceCount = count;
        m_c.sequences = AllocArray<MdlSequenceRecord>(count);
        for (u32 i = 0; i < count; ++i) {
            const u8 *r = records + MDL_BLOATED_SEQUENCE_BYTES * i;
            MdlSequenceRecord &s = m_c.sequences[i];
            s.skelIndex = r[0];
            s.id = MdlGetU32(r + 1);
            s.start = MdlGetU32(r + 5);
            s.end = MdlGetU32(r + 9);
            const u32 firstMarker = r[13], markerEnd = r[14];
            // An offset from the start of the sequence. In one from 1000 to 3000 an offset of 1999
            // is kept and 2000 is set to 0 below, as is any offset in a sequence of no length. The
            // span is taken in 64 bits so that it cannot overflow.
            s.loopOffset = MdlGetU32(r + 15);
            s.value = MdlGetU32(r + 19);
            // Index 0 is the model's own skeleton, the others its joined animation files.
            if (s.skelIndex > m_c.lineageCount) return false;
            // The end is exclusive: 2 and 5 mean the markers 2, 3 and 4. The markers must have
            // been read before the sequences.
            if (firstMarker > markerEnd || markerEnd > m_c.markerCount) return false;
            s.markerCount = markerEnd - firstMarker;
            // Points into the shared marker array, so sequences may overlap in it and none of them
            // owns its markers.
            s.markers = m_c.markers ? m_c.markers + firstMarker : nullptr;
            // A loop must start within its sequence.
            if ((i32)s.start > (i32)s.end || (u64)s.loopOffset >= (u64)((i64)(i32)s.end - (i32)s.start))
                s.loopOffset = 0;
        }
        return true;
    }
    bool IndexList(u32, const MdlCountedLayout &l) override {
        // Deformers: each node number, 1-based, names a node of this skeleton.
        for (u32 i = 0; i < l.count; ++i) {
            const u32 node = MdlGetU32(l.words + 4 * i);
            if (!node || node > m_c.nodeCount) {
                // Without this the failure would be reported under the index lists, though it is
                // the node number that does not fit.
                m_reason = MDL_LOAD_NODES;
                return false;
            }
        }
        m_indexLists.push_back(l.head);
        return true;
    }
    bool SoundEvents(const MdlSoundEventsLayout &s) override {
        for (u32 i = 0; i < s.eventCount; ++i) {
            // An event belongs to a sequence met earlier in the walk or carries the mark for none.
            // Its path must be one of the sound names read before the parse.
            const u32 sequence = MdlGetU32(s.sequenceIndices + 4 * i);
            const u32 path = MdlGetU32(s.events + (size_t)s.eventBytes * i + 4);
            if ((sequence >= m_c.sequenceCount && sequence != MDL_SOUND_NO_SEQUENCE) ||
                path >= m_c.soundNameCount)
                return false;
        }
        m_c.soundEventCount = s.eventCount;
        m_c.soundItemCount = s.itemCount;
        m_c.soundBlock = (u8 *)s.sequenceIndices;
        return true;
    }
    bool TextureAnims(u32 count, u32) override {
        // The same bound as for the nodes: the count is held against the chunk's size before it
        // sizes an allocation.
        if (count > m_bytes / MDL_BLOATED_TEXTURE_ANIM_BYTES) return false;
        m_c.textureAnimCount = count;
        m_c.textureAnims = AllocArray<MdlTextureAnimRecord>(count);
        return true;
    }
    bool TextureAnim(u32 index, const MdlTextureAnimLayout &t) override {
        MdlTextureAnimRecord &out = m_c.textureAnims[index];
        memcpy(out.record, t.record, sizeof(out.record));
        // Here two 16-bit words stand ahead of the first track's times, one fewer than for a node.
        out.keys = t.tracks[0].times - 2 * sizeof(u16);
        if (!index) m_c.textureAnimKeys = (u8 *)out.keys;
        return TimesIncrease(t.tracks[0]) && TimesIncrease(t.tracks[1]);
    }
    bool ValueTrack(u32 part, u32, const MdlValueTrackLayout &t) override {
        // The kept pointer starts eight bytes ahead of the times, so readers of the list must step
        // over them.
        m_tracks[KeyedTrackList(part)].push_back(t.times - 8);
        // Compared as signed values, because key times may be negative; equal neighbours pass.
        for (u32 i = 1; i < t.count; ++i)
            if ((i32)MdlGetU32(t.times + 4 * i) < (i32)MdlGetU32(t.times + 4 * (i - 1))) return false;
        return true;
    }
    bool Pairs(const MdlPairsLayout &p) override {
        m_c.pairCount = p.count;
        m_c.pairs = (u8 *)p.words;
        return true;
    }
    bool Span(u32, const MdlCountedLayout &l) override {
        m_spans.push_back(l.head);
        return true;
    }

    // A reason of its own for a part whose data names another part's (0: the part's reason).
    u32 Reason() const { return m_reason; }

    void Finish() {
        MdlSkelContents &c = m_c;
        FillList(&c.spans, m_spans);
        FillList(&c.indexLists, m_indexLists);
        for (u32 i = 0; i < MDL_KEYED_TRACK_LISTS; ++i) FillList(&c.keyedTracks[i], m_tracks[i]);
        FillList(&c.vectorTracks, m_tracks[MDL_KEYED_TRACK_LISTS]);
        u32 &flags = m_skel->m_skeletonFlags;
        if (m_h.sectionFlags & MDL_SKEL_SECTION_COMPOSITED) flags |= MODEL_SKELETON_FLAG_COMPOSITED;
        if (m_h.sectionFlags & (MDL_SKEL_SECTION_IMPOSTOR_A | MDL_SKEL_SECTION_IMPOSTOR_B))
            flags |= MODEL_SKELETON_FLAG_IMPOSTOR;
        // A distance that is not positive is replaced by a default from the first cylinder, so the
        // cylinders must be set by now.
        c.impostorDistance = m_h.impostorDistance > 0
                                 ? m_h.impostorDistance
                                 : MdlImpostorDefaultDistance(c.cylinders[0].radius, c.cylinders[0].top);
        c.modelSignature = m_h.modelSignature;
        c.visSignature = m_h.visSignature;
        c.classFlags = m_h.classFlags;
        c.linkActionPoint = m_h.linkActionPoint;
        c.baseScale = m_h.baseScale;
        flags |= MODEL_SKELETON_FLAG_UPDATE;
        // Updating is the default and is dropped just for a model at rest: one sequence, one node
        // without keys, and no spans, colour tracks or texture animations. Anything new that moves
        // with time has to be added to this test.
        if (c.sequenceCount == 1 && !c.spans.count && c.nodeCount == 1 && m_keylessNodes == 1 &&
            c.nodeWord >= 0 && !c.keyedTracks[0].count && !c.textureAnimCount)
            flags &= ~MODEL_SKELETON_FLAG_UPDATE;
    }

private:
    // Equal neighbours pass, and a track with no key or one key has nothing to compare.
    static bool TimesIncrease(const MdlTrackLayout &t) {
        for (u32 i = 1; i < t.count; ++i)
            if ((i32)MdlGetU32(t.times + 4 * i) < (i32)MdlGetU32(t.times + 4 * (i - 1))) return false;
        return true;
    }

    CModelSkel *m_skel;
    MdlSkelContents &m_c;
    MdlSkelHeader m_h{};
    // Size of the chunk, the bound for counts that size allocations.
    u32 m_bytes;
    // Transforms on the pose walk's stack after the nodes met so far; not used for a composited
    // skeleton.
    u32 m_depth = 0;
    u32 m_keylessNodes = 0;
    u32 m_nodeActionPoints = 0;
    u32 m_reason = 0;
    std::vector<const u8 *> m_spans, m_indexLists, m_tracks[MDL_KEYED_TRACK_LISTS + 1];
};

// The skeleton emptied as a failed one is: default cylinders, no sequences.
void EmptySkeleton(CModelSkel *skel) {
    skel->FreeContents();
    skel->m_skeletonFlags = 0;
}

// The record itself is kept, so pointers to it in the file table and with callers stay good.
void EmptyGeometry(CModelGeom *geom) {
    geom->FreeContents();
    geom->m_geometryFlags = 0;
}

// A joined animation file's name as it is loaded: an archive name as it stands; for a loose model also a
// name relative to the model's folder, which it may not leave. Empty when refused (logged).
std::u16string LineageName(const wchar *modelName, const wchar *name) {
    // An archive name carries a file id and is not resolved against a folder, so the path checks
    // below do not concern it.
    if (ExtractArchiveFileId(name, nullptr)) return name;
    if (ExtractArchiveFileId(modelName, nullptr)) {
        LogPrintf(2, u"Model: animation file '%s' of an archive file is not in the archive", name);
        return {};
    }
    if (!PathIsRelative(name)) {
        LogPrintf(2, u"Model: animation file '%s' is not a relative path", name);
        return {};
    }
    wchar dir[MAX_PATH], joined[MAX_PATH], full[MAX_PATH], dirFull[MAX_PATH];
    PathGetDir(dir, modelName, MAX_PATH);
    PathCombine(joined, dir, name, MAX_PATH);
    // Both paths are brought to full form first, since the comparison below works on their text. A
    // model name without a folder part means the current folder.
    if (!PathFromString(full, joined, MAX_PATH) || !PathFromString(dirFull, dir[0] ? dir : u".", MAX_PATH)) {
        LogPrintf(2, u"Model: animation file '%s' has no path", name);
        return {};
    }
    u32 length = StrLen(dirFull);
    // Without the closing slash the folder "models/orc" would also match a file in "models/orc2".
    if (length && !PathIsSlash(dirFull[length - 1]) && length + 1 < MAX_PATH) {
        dirFull[length++] = '/';
        dirFull[length] = 0;
    }
    // Compares just the folder's length, which makes this a test of the prefix.
    if (StrCmp(full, dirFull, length)) {
        LogPrintf(2, u"Model: animation file '%s' lies outside the folder of its model", name);
        return {};
    }
    // The joined name is answered, not the full path, which served for the check alone.
    return joined;
}

} // namespace

// ---- conversions ----------------------------------------------------------------------------------------

u32 MdlConvertBlendCode(u32 blendByte) {
    // Bit 7 is ignored: 0x88 is looked up as 8 and gives 11. Bytes 5, 6 and 7 share one code, and
    // an index past the table gives 0.
    static const u8 s_codes[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    const u32 index = blendByte & 0x7F;
    return index < sizeof(s_codes) ? s_codes[index] : 0;
}

u32 MdlConvertAddressing(u32 addressingByte) {
    static const u8 s_codes[] = {6, 0, 1, 2, 3, 4, 5};
    const u32 index = addressingByte & 0x1F;
    if (index >= sizeof(s_codes)) return 6;
    // Bit 0x20 is carried over into the code: 0x22 looks up entry 2, which is 1, and gives 0x21.
    // An index past the table has already answered a plain 6 without that bit.
    return s_codes[index] + (addressingByte & 0x20);
}

// A byte of 0x16 gives the render state 0xE0000, as bits 1 and 2 together add a third value, and
// the blend state 6: bits 4 and 5 move down to bits 2 and 3, and bit 1 keeps its place.
void MdlConvertMaterialFlags(u32 b, u32 *renderState, u32 *blendState) {
    u32 r = 0;
    if (b & 0x2) r += 0x20000;
    if (b & 0x4) r += 0x80000;
    if ((b & 0x6) == 0x6) r += 0x40000;
    if (b & 0x1) r += 0x80;
    if (b & 0x8) r += 0x40;
    *renderState = r;
    *blendState = ((b >> 4) & 0x3) << 2 | (b & 0x2);
}

// ---- parsing --------------------------------------------------------------------------------------------

u32 MdlParseGeometryChunk(CModelGeom *geom, const u8 *chunk, u32 bytes) {
    if (bytes < MDL_GEOM_BLOATED_HEADER_BYTES) return MDL_LOAD_HEADER;
    MdlGeomContents &c = geom->m_contents;
    c.data = CopyChunk(chunk, bytes);
    c.dataBytes = bytes;
    CGeomLoader loader(geom);
    // The walk runs over the copy and not over the chunk, because the loader writes to the bytes
    // and keeps pointers into them.
    const MdlWalkResult walk = MdlWalkGeometry(c.data, bytes, true, &loader);
    if (!walk.ok) return GeomReason(walk.part);
    // Lists may name clouds that the walk meets after them, so this has to wait until the cloud
    // count is final.
    if (!loader.CheckAfterWalk()) return MDL_LOAD_LIST_RECORDS;
    loader.Finish();
    return MDL_LOAD_OK;
}

u32 MdlParseSkeletonChunk(CModelSkel *skel, const u8 *chunk, u32 bytes) {
    if (bytes < MDL_SKEL_BLOATED_HEADER_BYTES) return MDL_LOAD_HEADER;
    MdlSkelContents &c = skel->m_contents;
    c.data = CopyChunk(chunk, bytes);
    CSkelLoader loader(skel, bytes);
    const MdlWalkResult walk = MdlWalkSkeleton(c.data, bytes, true, &loader);
    // A reason set by the loader goes before that of the part, as it names the data really at
    // fault.
    if (!walk.ok) return loader.Reason() ? loader.Reason() : SkelReason(walk.part);
    loader.Finish();
    return MDL_LOAD_OK;
}

// ---- loading --------------------------------------------------------------------------------------------

void MdlReportLoadFailure(const wchar *fileName, u32 reason) {
    FileNameLabel label;
    FileNameLabelInit(&label, fileName);
    LogPrintf(2, u"Model: load failed on '%s' (%u)", label.text, reason);
}

bool MdlIsFileLoaded(u32 kind, const wchar *fileName) {
    // A file counts as loaded as soon as its record is in the table, even when the load failed and
    // left the record empty.
    return MdlFileTableFind(kind, fileName) != nullptr;
}

HFile MdlOpenBloatedFile(const wchar *fileName, u32 flags) {
    u8 stream = 0;
    const u32 fileId = ExtractArchiveFileId(fileName, &stream);
    if (!fileId) return FileOpen(fileName, flags, nullptr);
    HFile file = FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, flags, nullptr);
    // A caller that opens for writing gets the null back: it is not worth bloating a stream that
    // is about to be written.
    if (file || (flags & FILE_OPEN_WRITE)) return file;
    // Not bloated yet: bloat the shipped stream and try again.
    HFile shipped = FileOpenInArchive(nullptr, fileId, MDL_STREAM_SHIPPED, FILE_OPEN_READ, nullptr);
    if (!shipped) return nullptr;
    u32 bytes = 0;
    const void *data = FileLockData(shipped, &bytes);
    MdlBloatFile(fileId, bytes, data, nullptr);
    FileUnlockData(shipped, data);
    HandleClose(shipped);
    // Whether the bloating worked shows here: without the new stream the open gives null.
    return FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, flags, nullptr);
}

u32 MdlLoadSkeletonChunks(CModelSkel *skel, const wchar *fileName, HRiff riff) {
    MdlSkelContents &c = skel->m_contents;
    // The names come before the skeleton chunk because its parse checks sound events and sequences
    // against these counts.
    c.soundNames = ReadNames(riff, MDL_CHUNK_BLOATED_SOUND_NAMES, &c.soundNameCount);
    c.lineageNames = ReadNames(riff, MDL_CHUNK_BLOATED_LINEAGE, &c.lineageCount);
    c.lineage = AllocArray<CModelSkel *>(c.lineageCount);
    c.names2 = ReadNames(riff, MDL_CHUNK_BLOATED_SKELETON_NAMES2, &c.names2Count);

    u32 bytes = 0;
    const u8 *chunk = (const u8 *)RiffChunkReadLock(riff, MDL_CHUNK_BLOATED_SKELETON, &bytes);
    u32 reason = MDL_LOAD_OK;
    // A file without a skeleton chunk is no failure: the reason stays MDL_LOAD_OK and the contents
    // keep their defaults.
    if (chunk) {
        reason = bytes >= 4 && MdlGetU32(chunk) == MDL_VERSION ? MdlParseSkeletonChunk(skel, chunk, bytes)
                                                               : MDL_LOAD_VERSION;
        RiffChunkReadUnlock(riff, MDL_CHUNK_BLOATED_SKELETON);
    }
    if (reason) {
        MdlReportLoadFailure(fileName, reason);
        EmptySkeleton(skel);
        return reason;
    }
    for (u32 i = 0; i < c.lineageCount; ++i) {
        const std::u16string name = LineageName(fileName, c.lineageNames[i]);
        CModelSkel *lineage = nullptr;
        // A refused name and a chain that is too deep both leave lineage null and end in the
        // failure below.
        if (!name.empty() && s_lineageDepth < MDL_MAX_JOIN_DEPTH) {
            ++s_lineageDepth;
            // Asks for the skeleton alone. A file already in the table is answered from there
            // without being read again.
            MdlLoadFile(name.c_str(), nullptr, &lineage, nullptr);
            --s_lineageDepth;
        }
        // The lineage's nodes are read with the model's node count: it must have as many.
        if (!lineage || !lineage->IsValid() || lineage->m_contents.nodeCount < c.nodeCount) {
            MdlReportLoadFailure(fileName, MDL_LOAD_LINEAGE_FILE);
            // The failed record is dropped as a holder drops it: nobody else holding it, it waits in the
            // unused list for the next purge. Destroying it here could pull it from under another holder
            // or from a load of that file further up this one.
            if (lineage && !lineage->m_instanceCount && !lineage->m_unusedLink.IsLinked()) {
                MdlFileAddRef(lineage);
                MdlFileRelease(lineage, false);
            }
            c.lineage[i] = nullptr;
            EmptySkeleton(skel);
            MdlReportLoadFailure(fileName, MDL_LOAD_TRAILING);
            return MDL_LOAD_TRAILING;
        }
        // The reference keeps the joined skeleton alive as long as this one points to it.
        MdlFileAddRef(lineage);
        c.lineage[i] = lineage;
    }
    return MDL_LOAD_OK;
}

// Finds or creates the records asked for and reads the file only for those it created. A failed
// read still hands back a record, an empty one, so callers must look at its contents and not just
// at the pointer. With fileOut, an opened file is passed to the caller, who then has to close it.
void MdlLoadFile(const wchar *fileName, CModelGeom **geometry, CModelSkel **skeleton, HFile *fileOut) {
    if (fileOut) *fileOut = nullptr;
    // These two stay null for a record found in the table, so its contents are not read a second
    // time.
    CModelGeom *geom = nullptr;
    CModelSkel *skel = nullptr;
    if (geometry) {
        *geometry = (CModelGeom *)MdlFileTableFind(MDL_FILE_KIND_GEOMETRY, fileName);
        if (!*geometry) {
            *geometry = geom = MdlGeometryCreate(fileName);
            MdlFileTableInsert(geom);
        }
    }
    if (skeleton) {
        *skeleton = (CModelSkel *)MdlFileTableFind(MDL_FILE_KIND_SKELETON, fileName);
        if (!*skeleton) {
            *skeleton = skel = MdlSkeletonCreate(fileName);
            // Inserted before the file is read: a joined file that leads back to this one finds
            // the record in the table instead of loading it again without end.
            MdlFileTableInsert(skel);
        }
    }
    if (!geom && !skel) return;

    const bool archive = ExtractArchiveFileId(fileName, nullptr) != 0;
    HFile file = MdlOpenBloatedFile(fileName, FILE_OPEN_READ);
    if (!file) return;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    const u32 type = RiffGetType(bytes, data);
    HRiff riff = nullptr;
    if (type != MDL_RIFF_TYPE_MODEL && type != MDL_RIFF_TYPE_MODEL_UI) {
        FileNameLabel label;
        FileNameLabelInit(&label, fileName);
        LogPrintf(2, u"Model: invalid model file '%s'", label.text);
    } else {
        // The chunks are read straight from the locked bytes, so the handle must be closed before
        // the data is unlocked, here and at the end.
        riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    }

    if (skel && riff && MdlLoadSkeletonChunks(skel, fileName, riff)) {
        FileNameLabel label;
        FileNameLabelInit(&label, fileName);
        LogPrintf(1, u"Model: rebloating '%s'", label.text);
        EmptySkeleton(skel);
        HandleClose(riff);
        riff = nullptr;
        FileUnlockData(file, data);
        // A loose file has no shipped stream to rebuild from; its bytes are just locked and read
        // once more.
        if (archive) {
            u32 fileId = ExtractArchiveFileId(fileName, nullptr);
            if (HFile shipped =
                    FileOpenInArchive(nullptr, fileId, MDL_STREAM_SHIPPED, FILE_OPEN_READ, nullptr)) {
                u32 shippedBytes = 0;
                const void *shippedData = FileLockData(shipped, &shippedBytes);
                MdlBloatFile(fileId, shippedBytes, shippedData, nullptr);
                FileUnlockData(shipped, shippedData);
                HandleClose(shipped);
            }
            // The new bytes are read through a new handle; the old one keeps what it had read.
            HandleClose(file);
            file = FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, FILE_OPEN_READ, nullptr);
        }
        data = file ? FileLockData(file, &bytes) : nullptr;
        if (data && RiffGetType(bytes, data)) riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        // The result is not needed: a second failure has been logged and has left the skeleton
        // empty, and no third try follows.
        if (riff) MdlLoadSkeletonChunks(skel, fileName, riff);
    }

    if (geom && riff) {
        MdlGeomContents &c = geom->m_contents;
        // The paths must be read before the parse, which checks the materials' texture names
        // against their count.
        c.texPaths = ReadNames(riff, MDL_CHUNK_BLOATED_TEXTURE_NAMES, &c.texPathCount);
        c.textureNames2 = ReadNames(riff, MDL_CHUNK_BLOATED_GEOMETRY_NAMES2, &c.textureName2Count);
        c.baseTexs = AllocArray<HGrTexture>(c.texPathCount);
        u32 chunkBytes = 0;
        const u8 *chunk = (const u8 *)RiffChunkReadLock(riff, MDL_CHUNK_BLOATED_GEOMETRY, &chunkBytes);
        // Unlike the skeleton, the geometry must be there: a missing chunk is reported as a wrong
        // version.
        const u32 reason = chunk && chunkBytes >= 4 && MdlGetU32(chunk) == MDL_VERSION
                               ? MdlParseGeometryChunk(geom, chunk, chunkBytes)
                               : MDL_LOAD_VERSION;
        if (chunk) RiffChunkReadUnlock(riff, MDL_CHUNK_BLOATED_GEOMETRY);
        if (reason) {
            MdlReportLoadFailure(fileName, reason);
            EmptyGeometry(geom);
        }
    }
    // Set after the parse because EmptyGeometry clears the flags; a loose file keeps this mark
    // even when its geometry failed.
    if (geom && !archive) geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_LOOSE_FILE;

    // Small models gain nothing from impostors.
    if (geom && skel && geom->m_contents.submodels.count &&
        (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        const MdlGeomContents &g = geom->m_contents;
        u32 reduced = 0;
        // Offset 12 of the submodel record holds the index count that is summed here.
        for (u32 i = 0; i < g.submodels.count; ++i) reduced += MdlGetU32(g.submodels.records[i] + 12);
        const u32 parts =
            g.submodels.count + g.cloudCount + g.cloths.count + g.lightningCount + g.streakCount;
        const MdlBoundCylinder &cylinder = skel->m_contents.cylinders[0];
        // A single submodel with 240 indices loses its impostor, while two with 240 in all keep
        // it. A model whose first cylinder is less than 2 high loses it whatever its size.
        if ((reduced < 300 && parts < 2) || std::fabs(cylinder.top - cylinder.bottom) < 2.0f)
            skel->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
    }

    if (riff) HandleClose(riff);
    // After the failed reopening of a rebloated file both are null, and there is nothing to unlock
    // or close.
    if (file && data) FileUnlockData(file, data);
    if (fileOut)
        *fileOut = file;
    else if (file)
        HandleClose(file);
}

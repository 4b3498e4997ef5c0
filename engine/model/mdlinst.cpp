// Model instances: construction, destruction and the build of the graphics objects, the create family,
// the rebuild from geometry files and the opening of a model file's collision data.
#include "engine/model/mdlinst.h"

#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdltex.h"
#include "engine/model/mdlwalk.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Start value of action point positions, and of the squared impostor distance for an instance
// without an impostor.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
// Opaque white, the colour of the cylinder that Build shows for a model it cannot build.
constexpr u32 PLACEHOLDER_COLOR = 0xFFFFFFFF;

// The No... procedures are the defaults of the three seams defined further down. The id 0 returned
// here means no impostor, so the destructor has nothing to release.
u32 NoImpostor(CModelGeom *, CModelSkel *, const GrVec3 &, const GrVec3 &, const GrVec3 &, u32, u32) {
    return 0;
}
void NoImpostorMove(u32, const GrVec3 &, const GrVec3 &, const GrVec3 &) {}
void NoImpostorRelease(u32) {}
void NoFollow(CModel *, CModel *) {}
void NoModelStep(CModel *) {}
// The ambient sound loop in Build skips a null sound, so with this default no ambient sound is
// recorded and MODEL_FLAG_MOVING_SOUNDS stays as it was.
HSound NoSound(const wchar *, u32, const MathVec3 &, float) {
    return nullptr;
}
bool NoSoundMove(HSound, const MathVec3 &) {
    return false;
}
void NoSoundVariable(HSound, u32, i32) {}

// The printable name of a model file: an archive id as "%#08x", else the path.
void PrintableName(const wchar *fileName, wchar out[MAX_PATH]) {
    u8 stream;
    // An empty name is not looked up in the archive: it gets id 0 and is copied out as it is. The
    // stream number is not needed here.
    const u32 id = fileName[0] ? ExtractArchiveFileId(fileName, &stream) : 0;
    if (id)
        StrPrintf(out, MAX_PATH, u"%#08x", id);
    else
        StrCopy(out, fileName, MAX_PATH);
}

// The material index is the first 16-bit word of a submodel record. It is read through the byte
// getter because the records are packed.
u16 SubmodelMaterial(const u8 *record) {
    return MdlGetU16(record);
}

// The light nodes of a skeleton (each poses one geometry light).
u32 LightNodeCount(const CModelSkel *skel) {
    u32 n = 0;
    for (u32 i = 0; i < skel->m_contents.nodeCount; ++i)
        if (skel->m_contents.nodes[i].flags & MDL_NODE_FLAG_LIGHT) ++n;
    return n;
}

// What the file data must agree on between geometry and skeleton before an instance can be built of them;
// false with the reason logged.
bool CrossCheck(const CModelGeom *geom, const CModelSkel *skel) {
    // Build runs this before PrepareGeometry, and nothing is changed here. A pair that fails
    // leaves the geometry unprepared, so the next instance that pairs it with another skeleton
    // checks it from the start.
    const MdlGeomContents &c = geom->m_contents;
    wchar name[MAX_PATH];
    const auto *textures = (const MdlMaterialTexRecord *)c.materialTextures;
    // Once a geometry's layers are matched (they passed this), projected layers carry flag 0x800 too.
    for (u32 i = 0; i < c.textureCount && !c.materialLayers[MDL_MATERIAL_LAYER_TRANSFORM]; ++i) {
        // PrepareGeometry marks the animation record of such a layer, and with no animations in
        // the skeleton there is no record to mark.
        if (textures[i].texArray < 0 && (textures[i].flags & 0x800) && !skel->m_contents.textureAnimCount) {
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: texture animation of layer %u missing in the skeleton", name, i);
            return false;
        }
    }
    // The pose places the cloud and streak emitters on the skeleton's action points, walking both in order:
    // every emitter must name a point that exists, streak emitters in the points' order (the loader sorts
    // the cloud emitters).
    const u32 points = skel->m_contents.actionPointCount;
    for (u32 i = 0; i < c.cloudTrackCount; ++i) {
        // The emitter tracks follow directly after the last cloud record in the same block.
        const u8 *track = c.clouds + MDL_CLOUD_BYTES * c.cloudCount + MDL_CLOUD_TRACK_BYTES * i;
        const u32 point = MdlGetU32(track + MDL_CLOUD_TRACK_OFS_SORT_KEY);
        if (point >= points) {
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: cloud emitter %u names action point %u of %u", name, i, point, points);
            return false;
        }
    }
    // The test against last lets equal neighbours through: points 2, 2, 5 pass, while 5, 2 is
    // refused at the second emitter.
    for (u32 i = 0, last = 0; i < c.streakEmitterCount; ++i) {
        const u8 *e = c.streakEmitters + MDL_STREAK_EMITTER_BYTES * i;
        const u32 point = MdlGetU32(e + MDL_STREAK_EMITTER_OFS_ACTION_POINT);
        const u32 pointB = MdlGetU32(e + MDL_STREAK_EMITTER_OFS_ACTION_POINT_B);
        // The second point only has to exist. The order is asked of the first point alone.
        if (pointB >= points) {
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: streak emitter %u names action point %u of %u", name, i, pointB, points);
            return false;
        }
        if (point >= points || point < last) {
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: streak emitter %u names action point %u of %u, missing or out of order", name,
                      i, point, points);
            return false;
        }
        last = point;
    }
    // Lightnings run from action point to action point, unless the instance's parameters place them.
    for (u32 i = 0, bolt = 0, branch = 0; i < c.lightningCount; ++i) {
        // bolt and branch are the start of this lightning's entries in two tables shared by the
        // whole geometry. If lightning 0 has 2 bolts and 1 branch, lightning 1 starts at bolt 2
        // and branch 1.
        const u8 *record = c.lightnings + MDL_LIGHTNING_BYTES * i;
        const u32 bolts = MdlGetU32(record + MDL_LIGHTNING_OFS_BOLT_COUNT);
        const u32 branches = MdlGetU32(record + MDL_LIGHTNING_OFS_BRANCH_COUNT);
        const bool placed = (record[0] & MDL_LIGHTNING_FLAG_FROM_PARAMETERS) != 0;
        // One loop walks the bolts and then the branches. With 2 bolts, 1 branch and branch at 4,
        // k = 2 reads branch entry 4 + 2 - 2 = 4. A lightning placed by parameters skips the loop.
        for (u32 k = 0; k < bolts + branches && !placed; ++k) {
            const u8 *end = k < bolts ? c.bolts + MDL_LIGHTNING_BOLT_BYTES * (bolt + k)
                                      : c.branches + MDL_LIGHTNING_BRANCH_BYTES * (branch + k - bolts);
            const u32 point = MdlGetU32(end);
            if (point >= points) {
                PrintableName(geom->FileName(), name);
                LogPrintf(2, u"%s: lightning %u names action point %u of %u", name, i, point, points);
                return false;
            }
        }
        // The starts move on for placed lightnings too, since their entries take up room in the
        // tables all the same.
        bolt += bolts;
        branch += branches;
    }
    // A second-table transform without a hash that asks for the projection slot needs the geometry to
    // reserve it (the loader reserves the identity slot for every other one without a hash).
    const auto *entries = (const MdlMaterialTransform *)c.transforms;
    // This holds just before the first preparation. PrepareGeometry overwrites word1 with a slot
    // number, and slot 0 would then read as an entry without a hash.
    for (u32 i = 0; i < c.transformCount && !c.materialLayers[MDL_MATERIAL_LAYER_TRANSFORM]; ++i) {
        if (!entries[i].word1 && (entries[i].word0 & 0x1) &&
            !(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: texture transform %u asks for a projection the geometry does not reserve",
                      name, i);
            return false;
        }
    }
    // Fewer light nodes than lights are accepted, but a light node beyond the last light would
    // have nothing to pose.
    const u32 lightNodes = LightNodeCount(skel);
    if (lightNodes > c.lightCount) {
        PrintableName(geom->FileName(), name);
        LogPrintf(2, u"%s: %u light nodes for %u lights", name, lightNodes, c.lightCount);
        return false;
    }
    return true;
}

// The texture animation with the hash (0 when absent).
u32 TexAnimIndex(const CModelSkel *skel, u32 hash) {
    for (u32 i = 0; i < skel->m_contents.textureAnimCount; ++i) {
        u32 h;
        // The hash lies at byte 16 of the packed record, so it is copied out instead of being read
        // through a pointer.
        memcpy(&h, skel->m_contents.textureAnims[i].record + 16, 4);
        if (h == hash) return i;
    }
    return 0;
}

// The skeleton's keyed track lists by what they hold.
constexpr u32 KEYED_COLOR = 0, KEYED_FLOAT = 2, KEYED_BYTE = 3;

// The 1-based index of the track with the key in a keyed track list (0 when the key is 0 or absent).
u32 KeyedTrackIndex(const MdlRecordList &list, u32 key) {
    // Key 0 means that no track is wanted, and the result is 1-based so that 0 can say none.
    // Callers subtract 1 before they index the records: with keys 7 and 9 in the list, key 9 gives
    // 2, which is records[1].
    if (!key) return 0;
    // The first match wins when a key occurs twice.
    for (u32 i = 0; i < list.count; ++i)
        if (MdlGetU32(list.records[i]) == key) return i + 1;
    return 0;
}

// The list an animated constant's flags choose: bits 1 and 2 the byte tracks, bit 1 the float tracks, bit 2
// the colour tracks, neither the vector tracks.
} // namespace

// PrepareGeometry stores a constant's track as an index into the list chosen here. Code that reads
// the index later must choose the list from the same flags, because the same number means another
// track in another list.
const MdlRecordList &MdlConstantTrackList(const MdlSkelContents &s, u32 flags) {
    // Bits outside 0x6 play no part: flags of 0x7 choose the byte tracks just as 0x6 does.
    switch (flags & 0x6) {
    case 0x6: return s.keyedTracks[KEYED_BYTE];
    case 0x2: return s.keyedTracks[KEYED_FLOAT];
    case 0x4: return s.keyedTracks[KEYED_COLOR];
    default: return s.vectorTracks;
    }
}

namespace {

// A keyed track {key, key count, times in ticks, 4-byte values} as times in seconds and raw values.
template <typename T>
void ReadKeyedTrack(const u8 *record, TArray<f32> *seconds, TArray<T> *values) {
    // The times start at byte 8 and the values follow the last time. With 3 keys the times lie at
    // 8, 12 and 16 and the values at 20, 24 and 28. A second holds 100000 ticks, so 250000 ticks
    // become 2.5 seconds. Both arrays are resized to the count, so callers can reuse them from
    // track to track.
    const u32 count = MdlGetU32(record + 4);
    seconds->SetCount(count);
    values->SetCount(count);
    for (u32 i = 0; i < count; ++i) {
        (*seconds)[i] = (f32)MdlGetU32(record + 8 + 4 * i) * 0.00001f;
        // Exactly 4 bytes are copied whatever T is, so T has to be a 4-byte type such as f32 or
        // u32.
        memcpy(&(*values)[i], record + 8 + 4 * count + 4 * i, 4);
    }
}

// The first build of a geometry: the layers' texture-transform slots, the base texture array and the
// colour tracks of materials and constants.
void PrepareGeometry(CModelGeom *geom, CModelSkel *skel) {
    MdlGeomContents &c = geom->m_contents;
    // The transform layer doubles as the mark that this geometry is prepared. The work must not
    // run twice: the last loop replaces hashes by slot numbers in place, and a second pass would
    // look up those numbers as hashes. Instances that share the geometry therefore share the
    // indices found with the first skeleton.
    if (c.materialLayers[MDL_MATERIAL_LAYER_TRANSFORM]) return;
    const MdlSkelContents &sc = skel->m_contents;
    auto *records = (MdlMaterialRecord *)c.materials;
    // In the first table the track key shares its word with other bits and has to be shifted down.
    // The second table below uses its whole value as the key.
    for (u32 i = 0; i < c.materialCount; ++i)
        records[i].colorTrack = KeyedTrackIndex(sc.keyedTracks[KEYED_COLOR], records[i].value >> MDL_MATERIAL_KEY_SHIFT);
    auto *records2 = (MdlMaterial2Record *)c.materials2;
    for (u32 i = 0; i < c.materialCount2; ++i)
        records2[i].colorTrack = KeyedTrackIndex(sc.keyedTracks[KEYED_COLOR], records2[i].value);
    auto *constants = (MdlMaterialConstant *)c.constants;
    for (u32 i = 0; i < c.constCount; ++i)
        constants[i].track = KeyedTrackIndex(MdlConstantTrackList(sc, constants[i].word0), constants[i].word1);
    // At least one entry is allocated, so the pointer is set even for a geometry without texture
    // layers and the test at the top works for it too.
    auto *slots = (i32 *)ALLOCZERO(sizeof(i32) * (c.textureCount ? c.textureCount : 1));
    c.materialLayers[MDL_MATERIAL_LAYER_TRANSFORM] = (u8 *)slots;
    // An array that is already there is kept, with the textures in it.
    if (!c.baseTexs)
        c.baseTexs = (HGrTexture *)ALLOCZERO(sizeof(HGrTexture) * (c.texPathCount ? c.texPathCount : 1));
    auto *textures = (MdlMaterialTexRecord *)c.materialTextures;
    const u32 n = skel->m_contents.textureAnimCount;
    for (u32 i = 0; i < c.textureCount; ++i) {
        MdlMaterialTexRecord &t = textures[i];
        // A layer with a hash takes the slot of its animation, one without starts at 0. For layers
        // with a texture of their own (texArray not negative) this value is final.
        slots[i] = t.transformHash ? (i32)TexAnimIndex(skel, t.transformHash) : 0;
        if (t.texArray >= 0) continue;
        if (t.flags & 0x800) {
            ASSERTMSG(n, "0");
            // Byte 15 is the top byte of the little-endian word at byte 12, which is why 0x20 here
            // sets 0x20000000 there. The bit is written into the skeleton's own animation record.
            skel->m_contents.textureAnims[slots[i]].record[15] |= 0x20; // flag 0x20000000 of its flags word
        } else {
            ASSERTMSG(!t.transformHash, "!texAnimHash");
            // This is the projection slot, which comes after the animations and the identity slot
            // if that is reserved. With 3 animations the identity is slot 3 and the projection
            // slot 4; without the identity the projection is slot 3. Build fills the slots in the
            // same order, so both places must change together.
            slots[i] = (i32)n +
                       ((geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
            t.flags |= 0x800;
        }
    }
    // The second table's texture transforms, in place: one with a hash takes its texture animation; one
    // without takes the projection slot (flag bit 0) or the identity slot, both after the animations.
    auto *entries = (MdlMaterialTransform *)c.transforms;
    // The reserved identity slot pushes the projection slot back by one.
    const bool identity = (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) != 0;
    // From here on word1 holds a slot instead of a hash. With 3 animations and the identity
    // reserved, an entry without a hash gets 4 when flag bit 0 is set and 3 when it is clear.
    for (u32 i = 0; i < c.transformCount; ++i) {
        MdlMaterialTransform &e = entries[i];
        if (e.word1)
            e.word1 = TexAnimIndex(skel, e.word1);
        else
            e.word1 = (e.word0 & 0x1) ? n + (identity ? 1 : 0) : n;
    }
}

// Packed file data copied into an aligned array of count elements.
template <typename T> void Take(TArray<T> *out, const u8 *at, u32 count) {
    out->SetCount(count);
    // The count is in elements while the copy is in bytes. For an empty list the source pointer is
    // not touched.
    if (count) memcpy(out->Ptr(), at, out->Bytes());
}

// One cloth object per cloth record of the geometry, made from the record's vertices, indices, locked
// vertices, vertex groups and transforms, with its springs, shapes, soft locks and (unless the record has
// none) its transition mesh as the second level. False (logged, nothing kept) when a record does not walk,
// names a material the geometry lacks or the renderer refuses it.
bool BuildCloths(const CModelGeom *geom, TArray<HGrCloth> *cloths) {
    const MdlGeomContents &c = geom->m_contents;
    ASSERTMSG(!cloths->Count(), "!m_iCloths");
    if (!c.cloths.count) return true;
    // Without the device's normalisation the renderer normalises the cloth normals itself.
    const bool normalizes = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x100) != 0;
    // Material numbers run through both tables as one range. With 5 materials in the first and 2
    // in the second, 0 to 6 are valid and 5 is the first of the second table.
    const u32 materials = c.materialCount + c.materialCount2;
    for (u32 i = 0; i < c.cloths.count; ++i) {
        const u8 *record = c.cloths.records[i];
        MdlClothLayout l;
        HGrCloth cloth = nullptr;
        // The record has to lie inside the geometry's data block before the bytes left behind it
        // can be computed. The walk below is bounded by that number.
        const bool inData = record >= c.data && record < c.data + c.dataBytes;
        // The order of the tests matters: the material is read from the record only after the walk
        // has accepted it, and the layout l is filled by the walk.
        if (inData && MdlWalkCloth(record, (u32)(c.data + c.dataBytes - record), true, &l) &&
            MdlClothMaterial(record) < materials) {
            const u32 flags = ((l.flags & 0x1) ? GR_CLOTH_DOUBLE_SIDED : 0) |
                              ((l.flags & MDL_CLOTH_FLAG_ALL_VERTICES) ? GR_CLOTH_SOFT_LOCK : 0) |
                              (normalizes ? 0 : GR_CLOTH_NORMALIZE_NORMALS);
            TArray<f32> vertices{256};
            TArray<u16> indices{256};
            TArray<u32> groups{64}, groupCounts{8}, transforms{8};
            // The stride is in bytes and the array in floats, hence the division by 4: 100
            // vertices of 32 bytes make 800 floats.
            Take(&vertices, l.vertices, l.vertexCount * l.vertexStride / 4);
            Take(&indices, l.indices, l.indexCount);
            Take(&groups, l.perVertex, l.perVertexCount);
            Take(&groupCounts, l.wordsA, l.a);
            Take(&transforms, l.wordsB, l.b);
            cloth = GrClothCreate(l.texSets, l.vertexCount, vertices.Ptr(), l.indexCount, indices.Ptr(),
                                  l.lockCount, groups.Ptr(), l.a, groupCounts.Ptr(), l.b, transforms.Ptr(),
                                  flags);
        }
        // The cloths made so far are closed and the array is emptied, so that CloseGraphics, which
        // Build calls after the failure, does not close them a second time.
        if (!cloth) {
            wchar name[MAX_PATH];
            PrintableName(geom->FileName(), name);
            LogPrintf(2, u"%s: cloth %u cannot be made", name, i);
            for (u32 k = 0; k < cloths->Count(); ++k) HandleClose((*cloths)[k]);
            cloths->Clear();
            return false;
        }
        // A spring is a pair of vertex indices with one rest length, so the pairs array holds two
        // entries per spring and the lengths array one.
        TArray<u16> pairs{256};
        TArray<f32> lengths{128};
        Take(&pairs, l.springs, 2 * l.springCount);
        Take(&lengths, l.restLengths, l.springCount);
        // Level 0 is the full mesh. The springs of the transition mesh go to level 1 below.
        GrClothAddConstraints(cloth, 0, l.springCount, pairs.Ptr(), lengths.Ptr());
        // Shapes: type, bone, centre, axis, radius.
        for (u32 k = 0; k < l.record36Count; ++k) {
            const u8 *r = l.records36 + MDL_CLOTH_RECORD36_BYTES * k;
            const GrVec3 centre = {MdlGetF32(r + 8), MdlGetF32(r + 12), MdlGetF32(r + 16)};
            const GrVec3 axis = {MdlGetF32(r + 20), MdlGetF32(r + 24), MdlGetF32(r + 28)};
            GrClothAddShape(cloth, MdlGetU32(r), MdlGetU32(r + 4), centre, axis, MdlGetF32(r + 32));
        }
        if (!(l.flags & MDL_CLOTH_FLAG_NO_TRANSITION)) {
            Take(&pairs, l.transitionSprings, 2 * l.transitionSpringCount);
            Take(&lengths, l.transitionRestLengths, l.transitionSpringCount);
            GrClothAddConstraints(cloth, 1, l.transitionSpringCount, pairs.Ptr(), lengths.Ptr());
            TArray<u16> lodIndices{256}, triples{256};
            TArray<f32> weights{256};
            Take(&lodIndices, l.transitionIndices, l.transitionIndexCount);
            // A transition entry is a barycentric blend: three vertex indices and three weights,
            // in two parallel lists.
            Take(&weights, l.barycentricWeights, 3 * l.transitionCount);
            Take(&triples, l.barycentricIndices, 3 * l.transitionCount);
            GrClothAddLod(cloth, l.transitionVertexCount, l.transitionIndexCount, lodIndices.Ptr(),
                          weights.Ptr(), triples.Ptr());
        }
        // Soft locks cover the vertices that are not locked outright: 100 vertices with 10 locked
        // need 90 values. A record without weights sets no soft lock.
        if (l.weightCount) {
            ASSERTMSG(l.weightCount == l.vertexCount - l.lockCount,
                      "pCloth->softLockCount == pCloth->vertexCount - pCloth->lockCount");
            TArray<f32> soft{128};
            Take(&soft, l.weights, l.weightCount);
            GrClothSetSoftLock(cloth, l.weightCount, soft.Ptr());
        }
        // Cloths are added in record order, so index i here and in MdlComponentMaterials means the
        // same cloth record.
        cloths->Add(cloth);
    }
    return true;
}

// The colour track of a texture-animated material (0 none): such a material's clouds and lightnings
// animate their own colour with it.
u32 TextureAnimatedTrack(const MdlGeomContents &c, u32 mtlIndex) {
    // The index runs on from the first table into the second: with 5 materials in the first, index
    // 6 is entry 1 of the second. The colour tracks read here are filled in by PrepareGeometry,
    // which has to run before this.
    if (mtlIndex < c.materialCount) {
        const MdlMaterialRecord &r = ((const MdlMaterialRecord *)c.materials)[mtlIndex];
        return (r.blendState & MDL_MATERIAL_TEXTURE_ANIMATED) ? r.colorTrack : 0;
    }
    ASSERTMSG(mtlIndex - c.materialCount < c.materialCount2, "mtlIndex<m_binaryMtls.mtlCount");
    const MdlMaterial2Record &r = ((const MdlMaterial2Record *)c.materials2)[mtlIndex - c.materialCount];
    return (r.blendState & MDL_MATERIAL_TEXTURE_ANIMATED) ? r.colorTrack : 0;
}

// The fields are assembled through the byte getters because packed records give no alignment for
// reading a vector directly.
GrVec3 Vec3At(const u8 *at) {
    return {MdlGetF32(at), MdlGetF32(at + 4), MdlGetF32(at + 8)};
}
GrRange RangeAt(const u8 *at) {
    return {MdlGetF32(at), MdlGetF32(at + 4)};
}

// Emitter shapes of the track kinds 0 to 4; any other kind is a ball.
u32 CloudShape(u32 kind) {
    static const u32 s_shapes[5] = {GR_CLOUD_RING, GR_CLOUD_SEGMENT, GR_CLOUD_MODEL_SURFACE, GR_CLOUD_BALL,
                                    GR_CLOUD_RECTANGLE};
    return kind < 5 ? s_shapes[kind] : GR_CLOUD_BALL;
}

// Logs that a part of the geometry cannot be made; false.
bool Refused(const CModelGeom *geom, const char16_t *what, u32 index) {
    // The callers return this result straight away. The objects they had already made stay in
    // their arrays, and Build closes them through CloseGraphics.
    wchar name[MAX_PATH];
    PrintableName(geom->FileName(), name);
    LogPrintf(2, u"%s: %s %u cannot be made", name, what, index);
    return false;
}

// One cloud per cloud record at its node, with its scale ramp, obstacles, flipbook and, for a
// texture-animated material, its colour track; then each emitter track adds its emitter to its cloud. False
// (logged) when the renderer refuses a cloud or an emitter.
bool BuildClouds(const CModelGeom *geom, const CModelSkel *skel, TArray<HGrCloud> *clouds) {
    const MdlGeomContents &c = geom->m_contents;
    const MdlSkelContents &sc = skel->m_contents;
    // One block holds, in this order, the cloud records, the emitter tracks, a fixed number of
    // value records per track, the obstacle records and the obstacle types. Each pointer is found
    // from the sizes of the parts before it, so a change in one record size moves what follows.
    const u8 *trackRecords = c.clouds + MDL_CLOUD_BYTES * c.cloudCount;
    const u8 *obstacles = trackRecords + MDL_CLOUD_TRACK_BYTES * c.cloudTrackCount +
                          MDL_CLOUD_VALUE_RECORD_BYTES * MDL_CLOUD_RECORDS_PER_TRACK * c.cloudTrackCount;
    const u8 *obstacleTypes = obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * c.cloudValueCount;
    TArray<f32> seconds{16}, scales{16}, damping{4};
    TArray<u32> colors{16}, types{4};
    TArray<GrPlane> planes{4};
    // obstacle is the running start in the obstacle list shared by the clouds: when cloud 0 has 2
    // obstacles, those of cloud 1 start at 2.
    for (u32 i = 0, obstacle = 0; i < c.cloudCount; ++i) {
        const u8 *r = c.clouds + MDL_CLOUD_BYTES * i;
        ASSERTMSG(MdlGetF32(r + MDL_CLOUD_OFS_SCALE) >= 0, "m_sClouds[i].scale >= 0");
        // A negative node places the cloud on the geometry's root node.
        const i32 node = (i32)MdlGetU32(r + MDL_CLOUD_OFS_NODE);
        const GrRange life = RangeAt(r + MDL_CLOUD_OFS_LIFETIME);
        HGrCloud cloud = GrCloudCreate(node < 0 ? c.rootNode : (u32)node, MdlGetF32(r + MDL_CLOUD_OFS_SCALE),
                                       Vec3At(r + MDL_CLOUD_OFS_FORCE), Vec3At(r + MDL_CLOUD_OFS_ACCELERATION),
                                       MdlGetF32(r + MDL_CLOUD_OFS_DRAG), life, 0, nullptr,
                                       MdlGetU32(r + MDL_CLOUD_OFS_FLAGS));
        if (!cloud) return Refused(geom, u"cloud", i);
        // Added at once, so the cloud is in the array and gets closed if a later step is refused.
        clouds->Add(cloud);
        // A scale key without a track in the skeleton does not stop the build: it is logged and
        // the cloud goes without a ramp. Key 0 means that no ramp was asked for.
        const u32 scaleKey = MdlGetU32(r + MDL_CLOUD_OFS_SCALE_KEY);
        if (scaleKey) {
            const u32 track = KeyedTrackIndex(sc.keyedTracks[KEYED_FLOAT], scaleKey);
            if (track) {
                ReadKeyedTrack(sc.keyedTracks[KEYED_FLOAT].records[track - 1], &seconds, &scales);
                // A track without keys is passed over, so the renderer is not given an empty ramp.
                if (seconds.Count()) GrCloudSetScaleRamp(cloud, seconds.Count(), seconds.Ptr(), scales.Ptr());
            } else {
                wchar name[MAX_PATH];
                PrintableName(geom->FileName(), name);
                LogPrintf(2, u"%s: missing cloud scale anim", name);
            }
        }
        const u32 obstacleCount = MdlGetU32(r + MDL_CLOUD_OFS_OBSTACLE_COUNT);
        if (obstacleCount) {
            planes.SetCount(obstacleCount);
            damping.SetCount(obstacleCount);
            types.SetCount(obstacleCount);
            for (u32 k = 0; k < obstacleCount; ++k) {
                // An obstacle record holds the four plane values and then the damping. Its type
                // stands in a separate list of 32-bit words under the same index.
                const u8 *o = obstacles + MDL_CLOUD_VALUE_RECORD_BYTES * (obstacle + k);
                planes[k] = {MdlGetF32(o), MdlGetF32(o + 4), MdlGetF32(o + 8), MdlGetF32(o + 12)};
                damping[k] = MdlGetF32(o + 16);
                types[k] = MdlGetU32(obstacleTypes + 4 * (obstacle + k));
            }
            GrCloudSetObstacles(cloud, obstacleCount, planes.Ptr(), types.Ptr(), damping.Ptr());
            obstacle += obstacleCount;
        }
        const u8 *f = r + MDL_CLOUD_OFS_FLIPBOOK;
        // The first flipbook word decides whether the cloud has a flipbook. When it is 0 the other
        // fields must be 0 too; the rate is a float, and zero bits are its 0.0.
        if (MdlGetU32(f)) {
            GrCloudSetTextureAnimation(cloud, MdlGetU32(f), MdlGetU32(f + 4), MdlGetU32(f + 8), MdlGetU32(f + 12),
                                       MdlGetF32(f + 16));
        } else {
            ASSERTMSG(!MdlGetU32(f + 4), "!m_sClouds[i].flipbookCellY");
            ASSERTMSG(!MdlGetU32(f + 8), "!m_sClouds[i].flipbookStart");
            ASSERTMSG(!MdlGetU32(f + 12), "!m_sClouds[i].flipbookCount");
            ASSERTMSG(!MdlGetU32(f + 16), "!m_sClouds[i].flipbookFps");
        }
        // The material's track is already resolved to a 1-based index, so the record is at
        // colorTrack - 1.
        const u32 colorTrack = TextureAnimatedTrack(c, MdlGetU32(r + MDL_CLOUD_OFS_MATERIAL));
        if (colorTrack) {
            ReadKeyedTrack(sc.keyedTracks[KEYED_COLOR].records[colorTrack - 1], &seconds, &colors);
            if (seconds.Count()) GrCloudSetColorRamp(cloud, seconds.Count(), seconds.Ptr(), colors.Ptr());
        }
    }
    // The tracks lie sorted by their action point; each adds the next emitter of its cloud.
    for (u32 t = 0; t < c.cloudTrackCount; ++t) {
        // The emitters need a pass of their own after the clouds: being sorted by action point,
        // neighbouring tracks can belong to different clouds, so the clouds must exist already.
        const u8 *r = trackRecords + MDL_CLOUD_TRACK_BYTES * t;
        const i32 emitter = GrCloudAddEmitter(
            (*clouds)[c.cloudTrackCloud[t]], CloudShape(r[MDL_CLOUD_TRACK_OFS_KIND]),
            MdlGetF32(r + MDL_CLOUD_TRACK_OFS_PERIOD), RangeAt(r + MDL_CLOUD_TRACK_OFS_EXTENT),
            Vec3At(r + MDL_CLOUD_TRACK_OFS_BASE_VELOCITY), RangeAt(r + MDL_CLOUD_TRACK_OFS_PATH_SPEED),
            RangeAt(r + MDL_CLOUD_TRACK_OFS_RADIAL_SPEED), RangeAt(r + MDL_CLOUD_TRACK_OFS_RANDOM_VELOCITY),
            RangeAt(r + MDL_CLOUD_TRACK_OFS_MASS));
        // The number the cloud gives the emitter must be the position noted for the track, since
        // the two are used for each other later on. Tracks belonging to clouds 0, 1, 0 expect the
        // numbers 0, 0, 1. A different number counts as a refusal.
        if (emitter != (i32)c.cloudTrackPosition[t]) return Refused(geom, u"cloud emitter track", t);
    }
    return true;
}

// One lightning per lightning record on the root node, its bolts the sources and its branches the targets
// (placed by the pose), with the colour track of a texture-animated material. False (logged) when the
// renderer refuses a lightning, a source or a target.
bool BuildLightnings(const CModelGeom *geom, const CModelSkel *skel, TArray<HGrLightning> *lightnings) {
    const MdlGeomContents &c = geom->m_contents;
    TArray<f32> seconds{16};
    TArray<u32> colors{16};
    // bolt and branch keep counting across the lightnings, because their entries lie one after the
    // other in two shared tables. The number logged on a refusal is thus the place in the table,
    // not within the lightning.
    for (u32 i = 0, bolt = 0, branch = 0; i < c.lightningCount; ++i) {
        const u8 *r = c.lightnings + MDL_LIGHTNING_BYTES * i;
        const GrRange life = RangeAt(r + MDL_LIGHTNING_OFS_LIFE);
        HGrLightning lightning = GrLightningCreate(
            c.rootNode, &life, MdlGetF32(r + MDL_LIGHTNING_OFS_FLICKER_RATE),
            MdlGetU32(r + MDL_LIGHTNING_OFS_SEGMENT_COUNT), MdlGetF32(r + MDL_LIGHTNING_OFS_SCROLL_RATE),
            MdlGetF32(r + MDL_LIGHTNING_OFS_TEXTURE_LENGTH), MdlGetF32(r + MDL_LIGHTNING_OFS_HALF_WIDTH),
            MdlGetF32(r + MDL_LIGHTNING_OFS_JAG_AMPLITUDE),
            (r[0] & MDL_LIGHTNING_FLAG_RANDOM_PHASE) ? GR_LIGHTNING_RANDOM_PHASE : 0);
        if (!lightning) return Refused(geom, u"lightning", i);
        lightnings->Add(lightning);
        const u32 bolts = MdlGetU32(r + MDL_LIGHTNING_OFS_BOLT_COUNT);
        const u32 branches = MdlGetU32(r + MDL_LIGHTNING_OFS_BRANCH_COUNT);
        for (u32 k = 0; k < bolts; ++k, ++bolt) {
            const u8 *b = c.bolts + MDL_LIGHTNING_BOLT_BYTES * bolt;
            const u32 kind = MdlGetU32(b + MDL_LIGHTNING_END_OFS_KIND);
            // An unknown kind falls back to shape 0. The source starts at x = -100 and the target
            // further down at x = 100, which hold until the pose places them. A negative result
            // means the renderer refused the end.
            if (GrLightningAddSource(lightning, kind < GR_LIGHTNING_SHAPES ? kind : 0,
                                     MdlGetF32(b + MDL_LIGHTNING_BOLT_OFS_PERIOD),
                                     RangeAt(b + MDL_LIGHTNING_BOLT_OFS_RANGE), {-100, 0, 0},
                                     MdlGetU32(b + MDL_LIGHTNING_BOLT_OFS_TARGET_MASK)) < 0)
                return Refused(geom, u"lightning bolt", bolt);
        }
        for (u32 k = 0; k < branches; ++k, ++branch) {
            const u8 *b = c.branches + MDL_LIGHTNING_BRANCH_BYTES * branch;
            const u32 kind = MdlGetU32(b + MDL_LIGHTNING_END_OFS_KIND);
            if (GrLightningAddTarget(lightning, kind < GR_LIGHTNING_SHAPES ? kind : 0,
                                     RangeAt(b + MDL_LIGHTNING_BRANCH_OFS_RANGE), {100, 0, 0}) < 0)
                return Refused(geom, u"lightning branch", branch);
        }
        const u32 colorTrack = TextureAnimatedTrack(c, MdlGetU32(r + MDL_LIGHTNING_OFS_MATERIAL));
        if (colorTrack) {
            ReadKeyedTrack(skel->m_contents.keyedTracks[KEYED_COLOR].records[colorTrack - 1], &seconds, &colors);
            // The colours are set just when the track has keys; otherwise the lightning keeps what
            // it was created with.
            if (seconds.Count()) GrLightningSetColors(lightning, seconds.Count(), seconds.Ptr(), colors.Ptr());
        }
    }
    return true;
}

// One streak per streak record at its node, then every emitter added to its streak, with the emitter's
// state: its colour track and the vectors the pose starts from. False (logged) when the renderer refuses an
// emitter.
bool BuildStreaks(const CModelGeom *geom, const CModelSkel *skel, TArray<HGrStreak> *streaks,
                  TArray<MdlStreakEmitterState> *states) {
    const MdlGeomContents &c = geom->m_contents;
    // The arrays must come in empty, because the emitters below find their streak by its index in
    // the array.
    ASSERTMSG(streaks && !streaks->Count(), "iStreaks&&!*iStreaks");
    for (u32 i = 0; i < c.streakCount; ++i) {
        // As with the clouds, a negative node stands for the root node.
        const i32 node = (i32)MdlGetU32(c.streaks + MDL_STREAK_BYTES * i + MDL_STREAK_OFS_NODE);
        HGrStreak streak = GrStreakCreate(node < 0 ? c.rootNode : (u32)node);
        ASSERTMSG(streak, "grStreaks[i]");
        streaks->Add(streak);
    }
    // All streaks exist before the first emitter is added. The emitters are ordered by action
    // point, so they can name the streaks in any order.
    for (u32 i = 0; i < c.streakEmitterCount; ++i) {
        const u8 *e = c.streakEmitters + MDL_STREAK_EMITTER_BYTES * i;
        const i32 index = GrStreakAddEmitter(
            (*streaks)[MdlGetU32(e + MDL_STREAK_EMITTER_OFS_STREAK)], MdlGetF32(e + MDL_STREAK_EMITTER_OFS_LIFETIME),
            MdlGetF32(e + MDL_STREAK_EMITTER_OFS_DROP_PERIOD), MdlGetF32(e + MDL_STREAK_EMITTER_OFS_TEXTURE_SCALE),
            e[0] & 0x7);
        // The record carries the number the emitter expects within its streak, and the renderer
        // must give out that same number.
        if (index != (i32)MdlGetU32(e + MDL_STREAK_EMITTER_OFS_NUMBER)) return Refused(geom, u"streak emitter", i);
        // States are added in step with the records, so state i belongs to emitter record i. The
        // colour key becomes a 1-based track index, with 0 for none.
        states->Add({KeyedTrackIndex(skel->m_contents.keyedTracks[KEYED_COLOR],
                                     MdlGetU32(e + MDL_STREAK_EMITTER_OFS_COLOR_KEY)),
                     Vec3At(e + MDL_STREAK_EMITTER_OFS_OFFSET), Vec3At(e + MDL_STREAK_EMITTER_OFS_DIRECTION)});
    }
    return true;
}


// The world position of a model-space point under the placement.
GrVec3 Place(const CModel *m, const GrVec3 &local) {
    // The instance's scale is left out: a point 10 units from the origin of the model stays 10
    // units from the instance when that is drawn at half size.
    return GrMatrixTransformPoint(m->Placement(false), local);
}

} // namespace

// Makes three geosets per submodel, with the same vertices and their own index lists, and keeps
// them in the geometry at 3 * i. Instances that share the geometry share them: a submodel whose
// first geoset exists is skipped, so Build can call this for each instance.
void MdlBuildSubmodelGeosets(CModelGeom *geom) {
    MdlGeomContents &c = geom->m_contents;
    for (u32 i = 0; i < c.submodels.count; ++i) {
        HGrGeoset *g = c.submodelGeosets + 3 * i;
        if (g[0]) continue;
        const u8 *r = c.submodels.records[i];
        // The three index counts also tell which lists the record stores. A count equal to the one
        // before it means that the list is left out and the previous one is used again.
        const u32 n0 = MdlGetU32(r + 4), n1 = MdlGetU32(r + 8), n2 = MdlGetU32(r + 12);
        const u32 vertexCount = MdlGetU32(r + 16), format = MdlGetU32(r + 20);
        const u32 groupCount = MdlGetU32(r + 24), boneCount = MdlGetU32(r + 28);
        // The records are packed: the lists are copied into aligned arrays first.
        const u8 *at = r + MDL_BLOATED_SUBMODEL_HEAD_BYTES;
        // Each call copies one list and moves at behind it, so the calls have to follow the order
        // of the lists in the record. A list of 30 16-bit indices moves at by 60 bytes.
        auto take = [&at](auto *out, u32 count) {
            out->SetCount(count);
            memcpy(out->Ptr(), at, out->Bytes());
            at += out->Bytes();
        };
        TArray<u16> list0{64}, list1{64}, list2{64};
        TArray<u8> vertices{1024};
        TArray<u32> groups{16}, bones{16};
        take(&list0, n0);
        // With counts 300, 300 and 120 the record stores the first and third lists. l1 then refers
        // to list0 and l2 to list2, g[1] is a duplicate of g[0], and g[2] is a copy with 120
        // indices.
        if (n1 != n0) take(&list1, n1);
        if (n2 != n1) take(&list2, n2);
        take(&vertices, vertexCount * GrFvfGetCountedSize(format));
        take(&groups, groupCount);
        take(&bones, boneCount);
        const TArray<u16> &l1 = n1 != n0 ? list1 : list0;
        const TArray<u16> &l2 = n2 != n1 ? list2 : l1;
        g[0] = GrGeosetCreateGrouped(vertexCount, format, vertices.Ptr(), n0, list0.Ptr(), groupCount,
                                     groups.Ptr(), boneCount, bones.Ptr(), 0);
        ASSERT(g[0]);
        // A level with the same indices becomes a second handle to the previous geoset, so each of
        // the three entries holds a handle of its own. A level with fewer indices is copied from
        // g[0] with its own list.
        g[1] = n1 == n0 ? (HGrGeoset)HandleDuplicate(g[0]) : GrGeosetCreateCopy(g[0], n1, l1.Ptr(), 0);
        g[2] = n2 == n1 ? (HGrGeoset)HandleDuplicate(g[1]) : GrGeosetCreateCopy(g[0], n2, l2.Ptr(), 0);
    }
}

// With the do-nothing defaults an instance can be built and destroyed without the impostor,
// animation and sound code being plugged in.
TSeam<MdlImpostorProcs> g_mdlImpostorSeam({NoImpostor, NoImpostorMove, NoImpostorRelease});
TSeam<MdlAnimationProcs> g_mdlAnimationSeam({NoFollow, NoModelStep, NoModelStep});
TSeam<MdlSoundProcs> g_mdlSoundSeam({NoSound, NoSoundMove, NoSoundVariable});

// ---- the instance ---------------------------------------------------------------------------------------

CModel::CModel(CModelGeom *geom, CModelSkel *skel, u32 createFlags, const GrVec3 &position) {
    m_position = position;
    // The create flags stay in m_flags for the instance's life. Build reads several of them there,
    // also when ModelSetGeometry runs it again.
    m_flags = createFlags | 0x4020000;
    MdlInstanceCountAdd();
    // The instance holds one count on the geometry and one on the skeleton, which the destructor
    // gives back as its last use of them.
    MdlFileAddRef(geom);
    MdlFileAddRef(skel);
    m_geom = geom;
    m_skel = skel;
    const MdlSkelContents &s = skel->m_contents;
    m_actionPointCount = s.actionPointCount;
    if (m_actionPointCount) {
        m_actionPoints = (MdlActionPointState *)ALLOCZERO(sizeof(MdlActionPointState) * m_actionPointCount);
        for (u32 i = 0; i < m_actionPointCount; ++i) {
            m_actionPoints[i].position = {INF, INF, INF};
            m_actionPoints[i].valid = 1;
        }
    }
    // Channel 0 begins with the first sequence at its start; a skeleton without sequences leaves
    // the channel as it was.
    if (s.sequenceCount) m_channels[0] = {0, s.sequences[0].start, 0};
    // The distance is kept squared: 50 becomes 2500. Infinity stays in place when there is no
    // impostor, as no finite distance lies beyond it.
    m_impostorDistSq = INF;
    // The skeleton has to offer an impostor and the caller must not have declined it. The position
    // has to be set by now, because it is handed to the impostor.
    if (!(createFlags & MODEL_CREATE_NO_IMPOSTOR) && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        m_impostorId = g_mdlImpostorSeam.Get()->create(geom, skel, m_position, m_forward, m_up, 8,
                                                       createFlags & MODEL_CREATE_IMPOSTOR_FLAG);
        m_flags |= MODEL_FLAG_IMPOSTOR_ACTIVE;
        m_impostorDistSq = s.impostorDistance * s.impostorDistance;
    }
    // Build takes the colour of the components from the first three values.
    m_params[3] = {0.4f, 0.4f, 0.5f, 1.0f};
}

CModel::~CModel() {
    // The material sets are released while the geometry is still held, because the release needs
    // it.
    if (m_iOpaqueMtls) ModelMtlsRelease(m_geom, m_iOpaqueMtls);
    if (m_iFadeMtls) ModelMtlsRelease(m_geom, m_iFadeMtls);
    for (u32 i = 0; i < m_lights.Count(); ++i) HandleCloseSafe(m_lights[i]);
    m_lights.Clear();
    for (HGrTexture &t : m_blitTexs) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (u32 i = 0; i < m_oneShotSounds.Count(); ++i) HandleCloseSafe(m_oneShotSounds[i].sound);
    for (u32 i = 0; i < m_ambientSounds.Count(); ++i) HandleCloseSafe(m_ambientSounds[i].sound);
    for (u32 i = 0; i < m_actionPointCount; ++i) {
        TArray<CModel *> *links = m_actionPoints[i].links;
        if (!links) continue;
        // A link holds a count on the child. The linked flag is cleared first, since the Release
        // may destroy the child and it must not be touched after that.
        for (u32 k = 0; k < links->Count(); ++k) {
            CModel *child = (*links)[k];
            child->m_flags &= ~MODEL_FLAG_LINKED;
            child->Release();
        }
        delete links;
    }
    FREE(m_actionPoints);
    // The light array was emptied above, so nothing in it is closed a second time here.
    CloseGraphics();
    HandleCloseSafe(m_grEffectModel);
    if (m_impostorId) g_mdlImpostorSeam.Get()->release(m_impostorId);
    // The files go last: the material sets and graphics objects above were made from their data.
    MdlFileRelease(m_geom, false);
    MdlFileRelease(m_skel, false);
    MdlInstanceCountRelease();
}

// Closes the graphics objects that Build makes and empties the arrays, so calling it twice closes
// nothing twice and Build can start again. Build relies on that, as it asserts that there is no
// model yet. Material sets, sounds, links and the effect model are not touched and have to be
// handled by the caller.
void CModel::CloseGraphics() {
    for (u32 i = 0; i < m_iCloths.Count(); ++i) HandleCloseSafe(m_iCloths[i]);
    for (u32 i = 0; i < m_clouds.Count(); ++i) HandleCloseSafe(m_clouds[i]);
    for (u32 i = 0; i < m_lightnings.Count(); ++i) HandleCloseSafe(m_lightnings[i]);
    for (u32 i = 0; i < m_streaks.Count(); ++i) HandleCloseSafe(m_streaks[i]);
    for (u32 i = 0; i < m_lights.Count(); ++i) HandleCloseSafe(m_lights[i]);
    m_iCloths.Clear();
    m_clouds.Clear();
    m_lightnings.Clear();
    m_streaks.Clear();
    m_streakEmitters.Clear();
    m_lights.Clear();
    HandleCloseSafe(m_grModel);
    m_grModel = nullptr;
}

// The three axes become the columns of the matrix and the position its last column. With forward
// (0, 1, 0) and up (0, 0, -1), z is (0, 0, 1) and x comes out as (1, 0, 0), so the result is a
// plain translation.
GrMatrix CModel::Placement(bool withScale) const {
    // Model space: +y along forward, +z against up, +x their cross product.
    const GrVec3 y = m_forward, z = {-m_up.x, -m_up.y, -m_up.z};
    const GrVec3 x = {y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
    // The scale multiplies the axes and leaves the position alone, so a scaled instance stays
    // where it is.
    const f32 s = withScale ? m_scale : 1.0f;
    const f32 r0[4] = {s * x.x, s * y.x, s * z.x, m_position.x};
    const f32 r1[4] = {s * x.y, s * y.y, s * z.y, m_position.y};
    const f32 r2[4] = {s * x.z, s * y.z, s * z.z, m_position.z};
    return GrMatrixFromRows(r0, r1, r2);
}

// ---- the build ------------------------------------------------------------------------------------------

void CModel::Build() {
    ASSERTMSG(!m_grModel, "!m_grModel");
    const MdlGeomContents &c = m_geom->m_contents;
    // A geometry that has lights but none of these parts counts as empty, since it would give the
    // graphics model no component.
    const bool empty =
        !c.submodels.count && !c.cloudCount && !c.cloths.count && !c.lightningCount && !c.streakCount;
    // The skeleton is checked for validity before CrossCheck reads its contents.
    bool built = !empty && m_skel->IsValid() && CrossCheck(m_geom, m_skel);
    if (built) {
        // The material colour tracks are resolved before the clouds and lightnings take theirs.
        PrepareGeometry(m_geom, m_skel);
        // The chain stops at the first part that fails. What the earlier parts made is in the
        // arrays by then and is closed below.
        built = BuildClouds(m_geom, m_skel, &m_clouds) && BuildCloths(m_geom, &m_iCloths) &&
                BuildLightnings(m_geom, m_skel, &m_lightnings) &&
                BuildStreaks(m_geom, m_skel, &m_streaks, &m_streakEmitters);
    }
    // A failed build still ends with a graphics model, so callers can use m_grModel without a
    // test. The cleared MODEL_FLAG_BUILT tells the two cases apart, and the return skips
    // materials, lights, sounds and attachments.
    if (!built) {
        CloseGraphics();
        m_flags &= ~MODEL_FLAG_BUILT;
        HGrGeoset cylinder = GrGeosetCreateCylinder({0, 0, 0}, 36, {-72, 0}, 4);
        HGrMaterial white = GrMaterialCreateSolidColor(PLACEHOLDER_COLOR);
        const void *geometry[1] = {cylinder};
        m_grModel = GrModelCreate(1, geometry, &white, nullptr, nullptr);
        HandleClose(cylinder);
        HandleClose(white);
        return;
    }
    m_flags |= MODEL_FLAG_BUILT;
    const MdlSkelContents &s = m_skel->m_contents;
    if (((m_geom->m_geometryFlags | m_skel->m_skeletonFlags) & 0x2) || c.lightCount || c.keyTracks.count ||
        c.cloths.count || c.streakEmitterCount || s.textureAnimCount)
        m_flags |= MODEL_FLAG_PER_FRAME;
    if (s.keyedTracks[0].count) m_flags |= MODEL_FLAG_KEYED_TRACKS;
    if (c.materialCount2) m_flags |= MODEL_FLAG_SECOND_MATERIALS;
    MdlBuildSubmodelGeosets(m_geom);

    // Materials: the opaque and the transparent set.
    ModelGeomLoadTextures(m_geom, (m_flags & MODEL_CREATE_FAST_LOAD) != 0, m_blitTexs, m_flags);
    // The textures have to be loaded before this, as both sets are made over them.
    ModelMtlsAcquire(m_geom, EffectKey(), m_blitTexs, TransformSlot(), &m_iOpaqueMtls, &m_flags);
    // The opaque set reports its result bits in m_flags. The fade set gets a scratch word, so that
    // its bits do not mix with them.
    u32 scratch = 0;
    ModelMtlsAcquire(m_geom, MDL_KEY_FADE, m_blitTexs, TransformSlot(), &m_iFadeMtls, &scratch);

    // Components: submodels, clouds, cloths, lightnings, streaks.
    TArray<const void *> geometry{16};
    // The first of a submodel's three geosets goes into the model; the other two stay in the
    // geometry.
    for (u32 i = 0; i < c.submodels.count; ++i) geometry.Add(c.submodelGeosets[3 * i]);
    for (u32 i = 0; i < m_clouds.Count(); ++i) geometry.Add(m_clouds[i]);
    for (u32 i = 0; i < m_iCloths.Count(); ++i) geometry.Add(m_iCloths[i]);
    for (u32 i = 0; i < m_lightnings.Count(); ++i) geometry.Add(m_lightnings[i]);
    for (u32 i = 0; i < m_streaks.Count(); ++i) geometry.Add(m_streaks[i]);
    TArray<u32> indices{16};
    // The indices come back in the order in which the components were added above, and entry k of
    // one list belongs to entry k of the other.
    MdlComponentMaterials(this, &indices);
    TArray<HGrMaterial> materials{16};
    TArray<u32> colors{16};
    // The colour is packed as alpha, red, green, blue, and fractions are cut off. With opacity 255
    // and the constructor's 0.4, 0.4, 0.5 the bytes are 255, 102, 102 and 127, which gives
    // 0xFF66667F.
    const u32 color = (m_opacity << 24) | ((u32)(255 * m_params[3].x) << 16) |
                      ((u32)(255 * m_params[3].y) << 8) | (u32)(255 * m_params[3].z);
    for (u32 i = 0; i < indices.Count(); ++i) {
        const u32 mtlIndex = indices[i];
        ASSERTMSG(mtlIndex < m_iOpaqueMtls->m_count, "mtlIndex < mtlCount");
        ASSERTMSG(m_iOpaqueMtls->m_mtls[mtlIndex].mtl, "mtls[mtlIndex]");
        materials.Add(m_iOpaqueMtls->m_mtls[mtlIndex].mtl);
        colors.Add(color);
    }
    // This compares the counts alone. A different order in the two lists would pass and give
    // components the wrong materials.
    ASSERTMSG(materials.Count() == geometry.Count(), "grCompMtls.Count() == components.Count()");
    m_grModel = GrModelCreate(geometry.Count(), geometry.Ptr(), materials.Ptr(), nullptr, colors.Ptr());
    // The model was just made with the opaque set, so an instance that is not fully opaque needs
    // its materials applied again.
    if (m_opacity != 255) ApplyMaterials();
    m_flags2 |= 0x1;
    if (m_flags & MODEL_CREATE_FLAGS2_20) m_flags2 |= FLAGS2_MATERIALS_READY;
    u8 stream;
    const u32 fileId = m_skel->FileName()[0] ? ExtractArchiveFileId(m_skel->FileName(), &stream) : 0;
    // The top four bits tell whether the geometry has a file name (0xF) or not (0xE), and the rest
    // is the skeleton's file id: 0x1234 with a named geometry gives 0xF0001234.
    GrModelSetDebugTag(m_grModel, fileId | (m_geom->FileName()[0] ? 0xF0000000 : 0xE0000000));

    // Texture-transform slots after the animated ones.
    u32 slot = s.textureAnimCount;
    // The slots must be those PrepareGeometry gave to the layers: the identity directly after the
    // animations, then the projection, which moves up by one when no identity is reserved.
    if (m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m_grModel, slot++);
    }
    if (m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Taken as scale first and translation second, this maps -1..1 to 0..1 with y turned over:
        // (-1, 1) goes to (0, 0) and (1, -1) to (1, 1).
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1.0f});
        GrModelSetTextureTransform(m_grModel, slot);
    }
    if (m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESET_ROOT) {
        // The node transforms are taken from the current world transform. It is pushed and popped
        // around the two calls so that the caller's own transform survives.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_grModel, c.rootNode);
        GrModelSetTransform(m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    // Lights: type, colour bytes R, G, B, intensity, near, far.
    for (u32 i = 0; i < c.lightCount; ++i) {
        const u8 *r = c.lights + MDL_LIGHT_BYTES * i;
        // Type 1 is directional, and any other value makes an omni light.
        const u32 type = r[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        const u32 rgb = 0xFF000000 | (u32)r[1] << 16 | (u32)r[2] << 8 | r[3];
        HGrLight light = GrLightCreate(type, rgb, MdlGetF32(r + 4));
        const f32 nearDist = MdlGetF32(r + 8), farDist = MdlGetF32(r + 12);
        // A far distance of 0 means that the record gives no range, and the light keeps the one it
        // was created with.
        if (farDist != 0) GrLightSetRange(light, nearDist, farDist);
        m_lights.Add(light);
    }

    // Ambient sounds: the sound events of no sequence (they sort last).
    if (!(m_flags & MODEL_CREATE_NO_AMBIENT_SOUNDS) && s.soundEventCount && !m_ambientSounds.Count()) {
        // The block starts with one 32-bit sequence index per event, and the event records follow.
        // The check for sounds already there matters on a rebuild: CloseGraphics leaves them
        // playing, so they must not be started again.
        const u8 *indices = s.soundBlock;
        const u8 *events = s.soundBlock + 4 * s.soundEventCount;
        const MdlSoundProcs *snd = g_mdlSoundSeam.Get();
        for (u32 i = 0; i < s.soundEventCount; ++i) {
            // A sequence index past the last sequence marks an event that belongs to none: with 4
            // sequences, events with indices 0 to 3 are skipped here.
            if (MdlGetU32(indices + 4 * i) < s.sequenceCount) continue;
            const u8 *e = events + MDL_RESOLVED_SOUND_EVENT_BYTES * i;
            wchar file[MAX_PATH];
            const wchar *soundName = s.soundNames[MdlGetU32(e + 4)];
            u8 stream;
            // A relative sound name is looked up beside the model file. That works just for a
            // model opened by path, so with an archive id, or a name that starts with a slash, the
            // name is used as it is.
            if (!ExtractArchiveFileId(m_skel->FileName(), &stream) && soundName[0] != '/') {
                wchar dir[MAX_PATH];
                PathGetDir(dir, m_skel->FileName(), MAX_PATH);
                PathCombine(file, dir, soundName, MAX_PATH);
            } else {
                StrCopy(file, soundName, MAX_PATH);
            }
            // The offsets are signed 16-bit values. Without the cast through i16, a stored 0xFFF6
            // would become 65526 instead of -10.
            const GrVec3 local = {(f32)(i16)MdlGetU16(e + 12), (f32)(i16)MdlGetU16(e + 14),
                                  (f32)(i16)MdlGetU16(e + 16)};
            const GrVec3 world = Place(this, local);
            HSound sound = snd->SndPlayAt(file, 0x811, {world.x, world.y, world.z}, MdlGetF32(e + 8));
            if (!sound) continue;
            // Variables set on the instance earlier are passed on to the new sound.
            for (u32 v = 0; v < m_soundVars.Count(); ++v)
                snd->SndSetScriptVariable(sound, m_soundVars[v].id, m_soundVars[v].value);
            // The position is kept in model space, so the world position can be computed again
            // when the instance moves.
            m_ambientSounds.Add({sound, local.x, local.y, local.z});
        }
        if (m_ambientSounds.Count()) m_flags |= MODEL_FLAG_MOVING_SOUNDS;
    }

    if (m_materialView) {
        // A view chosen before the build holds for it.
        const u32 view = m_materialView;
        SetMaterialView(view);
    }
    // The effect model follows the new geometry and materials.
    RebuildEffectModel();
    // After a rebuild the graphics model is new, so the children that are still linked have their
    // surface clouds bound to it again. During ModelSetGeometry the action points walked here are
    // still the old ones, with the count that goes with them.
    if (m_linkedCount)
        for (u32 i = 0; i < m_actionPointCount; ++i)
            if (m_actionPoints[i].links)
                for (u32 k = 0; k < m_actionPoints[i].links->Count(); ++k)
                    MdlInstanceBindSurfaceClouds((*m_actionPoints[i].links)[k], this);
    // An attachment can be a model with attachments of its own, whose creation comes back through
    // Build. The depth limit ends such a chain, even for a model that attaches itself.
    if (m_attachDepth < MODEL_MAX_ATTACH_DEPTH)
        g_mdlAnimationSeam.Get()->createAttachments(this);
    else
        LogPrintf(2, u"Model: attachments nest deeper than %u", MODEL_MAX_ATTACH_DEPTH);
}

// ---- handles --------------------------------------------------------------------------------------------

CModel *ModelGetInstance(HModel model) {
    // The lookup needs the same access key that ModelCreateHandle stored. A handle that gives no
    // object ends in the assertion.
    CModel *m = (CModel *)HandleGetObject(model, MODEL_ACCESS_KEY);
    ASSERTMSG(m, "iModel");
    return m;
}

HModel ModelCreateHandle(CModel *model) {
    return (HModel)HandleCreate(model, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr);
}

// Appends one material index per component: submodels, clouds, cloths, lightnings, then streaks.
// Build adds its components in the same order and pairs the two lists by index, so both must be
// changed together. The loops run over the objects actually made and read the record with the same
// index.
void MdlComponentMaterials(const CModel *m, TArray<u32> *out) {
    const MdlGeomContents &c = m->m_geom->m_contents;
    for (u32 i = 0; i < m->SubmodelCount(); ++i) out->Add(SubmodelMaterial(c.submodels.records[i]));
    for (u32 i = 0; i < m->m_clouds.Count(); ++i)
        out->Add(MdlGetU32(c.clouds + MDL_CLOUD_BYTES * i + MDL_CLOUD_OFS_MATERIAL));
    for (u32 i = 0; i < m->m_iCloths.Count(); ++i) out->Add(MdlClothMaterial(c.cloths.records[i]));
    for (u32 i = 0; i < m->m_lightnings.Count(); ++i)
        out->Add(MdlGetU32(c.lightnings + MDL_LIGHTNING_BYTES * i + MDL_LIGHTNING_OFS_MATERIAL));
    for (u32 i = 0; i < m->m_streaks.Count(); ++i)
        out->Add(MdlGetU32(c.streaks + MDL_STREAK_BYTES * i + MDL_STREAK_OFS_MATERIAL));
}

namespace {

// Common end of the two create functions. The blit textures have to be in place before Build,
// which loads the textures and makes the material sets with them. The instance takes duplicates,
// which its destructor closes, and the caller keeps its own handles.
HModel CreateInstance(CModelGeom *geom, CModelSkel *skel, const GrVec3 &position, u32 flags,
                      const HGrTexture *blitTexs) {
    CModel *m = NEW(CModel)(geom, skel, flags, position);
    if (blitTexs)
        for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTexs[i]) m->m_blitTexs[i] = GrTextureDuplicate(blitTexs[i]);
    m->Build();
    return ModelCreateHandle(m);
}

} // namespace

// Loads geometry and skeleton from one file and makes an instance of them. Both records must come
// back from the load, since the constructor reads them. A file whose data does not fit together
// still gives a model, shown as the placeholder cylinder. The file handle is held until the build
// is done.
HModel ModelCreate(const wchar *fileName, const GrVec3 &position, u32 createFlags,
                   const HGrTexture *blitTexs) {
    ASSERTMSG(fileName, "fileName");
    CModelGeom *geom = nullptr;
    CModelSkel *skel = nullptr;
    HFile file = nullptr;
    MdlLoadFile(fileName, &geom, &skel, &file);
    HModel model = CreateInstance(geom, skel, position, createFlags, blitTexs);
    HandleCloseSafe(file);
    return model;
}

HModel ModelCreateBasic(const wchar *fileName, const GrVec3 &position) {
    return ModelCreate(fileName, position, 0, nullptr);
}

// Gives the instance a child skeleton and a geometry of its own. ModelSetGeometry later replaces
// the contents of both in place, which must not happen to records that other instances share.
HModel ModelCreateFromSkeleton(const wchar *skelFileName, const GrVec3 &position, u32 createFlags,
                               const HGrTexture *blitTexs) {
    ASSERTMSG(skelFileName, "skelFileName");
    // The constructor would make the impostor from a geometry that ModelSetGeometry has not filled
    // yet.
    createFlags |= MODEL_CREATE_NO_IMPOSTOR;
    CModelSkel *loaded = nullptr;
    MdlLoadFile(skelFileName, nullptr, &loaded, nullptr);
    ASSERTMSG(!loaded->m_parent, "!m_parent");
    CModelSkel *skel = MdlSkeletonCreateChild(loaded);
    CModelGeom *geom = MdlGeometryCreate(u"");
    HModel model = CreateInstance(geom, skel, position, createFlags, blitTexs);
    // The instance holds the private records; the last holder destroys them.
    return model;
}

// Replaces what the instance draws by a combination of the named geometry files. The old graphics
// go first, the private skeleton is refilled from its parent, the files are loaded and combined,
// Build runs again, and the links of action points that still exist are carried over. The instance
// must have a private skeleton with a parent, as ModelCreateFromSkeleton makes it.
void ModelSetGeometry(HModel iModel, u32 geomCount, const wchar *const *geomFileNames, u32 *results) {
    ASSERTMSG(geomCount, "geomCount");
    ASSERTMSG(geomFileNames, "geomFileNames");
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG((m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m->m_skel->IsValid(),
              "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m_skel->IsValid()");
    // The sets are released before the geometry contents are freed below. The pointers are then
    // cleared, so Build starts without sets and the destructor does not release the old ones
    // again.
    if (m->m_iOpaqueMtls) ModelMtlsRelease(m->m_geom, m->m_iOpaqueMtls);
    if (m->m_iFadeMtls) ModelMtlsRelease(m->m_geom, m->m_iFadeMtls);
    m->m_iOpaqueMtls = m->m_iFadeMtls = nullptr;
    m->m_flags &= ~MDL_MTLS_RESULT_MASK;
    // Every graphics object of the previous build goes (the clouds, lights, lightnings and streaks too).
    m->CloseGraphics();

    // The old action point states by id.
    const u32 oldCount = m->m_actionPointCount;
    MdlActionPointState *oldStates = m->m_actionPoints;
    TArray<u32> oldIds{16};
    // The ids lie in the skeleton's contents, which are freed further down, so they are copied out
    // first.
    for (u32 i = 0; i < oldCount; ++i)
        oldIds.Add(MdlGetU32(m->m_skel->m_contents.actionPoints + MDL_ACTION_POINT_BYTES * i));

    // The private skeleton again from its parent.
    CModelSkel *skel = m->m_skel;
    CModelSkel *parent = skel->m_parent;
    ASSERTMSG(parent, "m_parent");
    // Counted before FreeContents, so the parent stays alive even if freeing gives up the child's
    // own count on it.
    MdlFileAddRef(parent);
    skel->FreeContents();
    // This copies the structure and not the data it points to, so the child reads the parent's
    // records. The lineage array is the exception and is replaced by an own copy below.
    skel->m_contents = parent->m_contents;
    skel->m_skeletonFlags = parent->m_skeletonFlags;
    skel->m_parent = parent; // holds the count taken above
    MdlSkelContents &sc = skel->m_contents;
    if (sc.lineageCount) {
        // Each lineage entry holds a count on the parent's record, as in a new child.
        auto **lineage = (CModelSkel **)ALLOCZERO(sizeof(CModelSkel *) * sc.lineageCount);
        for (u32 i = 0; i < sc.lineageCount; ++i) {
            lineage[i] = parent->m_contents.lineage[i];
            if (!lineage[i]) continue;
            ASSERTMSG(!lineage[i]->m_parent, "!parent->m_lineage[i]->m_parent");
            MdlFileAddRef(lineage[i]);
        }
        sc.lineage = lineage;
    }
    // The sets of the private geometry were built over the contents that go now.
    ModelMtlsFlushIdleOf(m->m_geom);
    m->m_geom->FreeContents();

    if (m->m_flags2 & 0x10) m->m_flags &= ~0x20u;
    m->m_flags2 = (m->m_flags2 & 0x8FFFFFF9) | 0x1;
    if (m->m_flags & MODEL_CREATE_SET_GEOMETRY_FLAG)
        m->m_geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CREATE_BIT0;

    TArray<CModelGeom *> geoms{16};
    // One geometry file with nothing to draw, or one invalid record in the lineage, is enough to
    // leave the whole set uncombined.
    bool renderable = skel->IsValid();
    for (u32 i = 0; i < geomCount; ++i) {
        CModelGeom *g = nullptr;
        MdlLoadFile(geomFileNames[i], &g, nullptr, nullptr);
        // The count keeps the file's geometry alive until the combination is done, and it is given
        // back right after that.
        MdlFileAddRef(g);
        geoms.Add(g);
        const MdlGeomContents &gc = g->m_contents;
        if (!gc.submodels.count && !gc.cloudCount && !gc.cloths.count && !gc.lightningCount &&
            !gc.streakCount)
            renderable = false;
    }
    for (u32 i = 0; i < sc.lineageCount; ++i)
        if (sc.lineage[i] && !sc.lineage[i]->IsValid()) renderable = false;
    TArray<u32> scratch{16};
    // The caller may pass no result array; a zeroed one then takes the results and is dropped.
    // When nothing is combined, the caller's array is left as it came.
    if (!results) {
        scratch.SetCount(geomCount);
        memset(scratch.Ptr(), 0, 4 * geomCount);
        results = scratch.Ptr();
    }
    if (renderable) MdlCombineGeometry(m->m_geom, geomCount, geoms.Ptr(), skel, m->m_blitTexs, results);
    for (u32 i = 0; i < geoms.Count(); ++i) MdlFileRelease(geoms[i], false);

    // Build runs while m_actionPoints and m_actionPointCount still describe the old points, and it
    // walks the links through them. The new states therefore have to come after it.
    m->Build();
    // Both graphics models may be new after the build, so the layer is set on them again.
    GrModelSetLayer(m->m_grModel, 1);
    if (m->m_grEffectModel) GrModelSetLayer(m->m_grEffectModel, 1);

    // New action point states; those whose id remains keep their links.
    m->m_actionPointCount = sc.actionPointCount;
    m->m_actionPoints = nullptr;
    if (sc.actionPointCount) {
        m->m_actionPoints =
            (MdlActionPointState *)ALLOCZERO(sizeof(MdlActionPointState) * sc.actionPointCount);
        for (u32 i = 0; i < sc.actionPointCount; ++i) {
            m->m_actionPoints[i].position = {INF, INF, INF};
            m->m_actionPoints[i].valid = 1;
        }
    }
    for (u32 i = 0; i < oldCount; ++i) {
        MdlActionPointState &old = oldStates[i];
        if (!old.links) continue;
        bool moved = false;
        for (u32 k = 0; k < sc.actionPointCount && !moved; ++k) {
            // A new point that already has links is passed over. With ids 5 and 5 in the old and
            // the new skeleton, the first old point takes the first new one and the second takes
            // the second, so no list is overwritten.
            if (MdlGetU32(sc.actionPoints + MDL_ACTION_POINT_BYTES * k) != oldIds[i] ||
                m->m_actionPoints[k].links)
                continue;
            // The list itself changes hands, and the children and their counts stay as they are.
            m->m_actionPoints[k].links = old.links;
            moved = true;
        }
        if (moved) continue;
        // The point is gone, so its children are let go as in the destructor, and the count of
        // links goes down with them.
        for (u32 k = 0; k < old.links->Count(); ++k) {
            CModel *child = (*old.links)[k];
            child->m_flags &= ~MODEL_FLAG_LINKED;
            --m->m_linkedCount;
            child->Release();
        }
        delete old.links;
    }
    // This frees the state array alone; the link lists were handed on or deleted above.
    FREE(oldStates);
    // Visibility choices made for the old components do not carry over: each bit is set again and
    // the clouds are shown.
    m->m_visMask = 0xFFFFFFFF;
    m->m_cloudsHidden = 0;
    m->m_flags |= MODEL_FLAG_MOVED;
    if (m->m_opacity != 255) m->m_flags |= 0x20000000;
}

// Turns the file ids into archive paths and passes them to ModelSetGeometry. Each path has room
// for 3 characters, so path i starts at 3 * i. The buffer gets its full size before pointers into
// it are taken, because growing it later could move them.
void ModelSetGeometryIds(HModel iModel, u32 count, const u32 *fileIds, u32 *results) {
    TArray<wchar> names{64};
    names.SetCount(3 * count);
    TArray<const wchar *> pointers{16};
    for (u32 i = 0; i < count; ++i) {
        MakeArchiveFilePath(fileIds[i], names.Ptr() + 3 * i);
    }
    for (u32 i = 0; i < count; ++i) pointers.Add(names.Ptr() + 3 * i);
    ModelSetGeometry(iModel, count, pointers.Ptr(), results);
}

// Opens the collision data of a model file for reading and returns null, with a log line, when
// that fails. An archive file has the data in a stream of its own, while a plain path is opened as
// it is. The caller closes the file.
HFile ModelOpenCollisionFile(const wchar *fileName, u32 *error) {
    u32 code = 0;
    HFile file = nullptr;
    u8 stream;
    const u32 id = ExtractArchiveFileId(fileName, &stream);
    if (id) {
        file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        // The model is opened here just to have the missing stream written, and is closed before
        // the second try. code then holds the outcome of that second try.
        if (!file) {
            // The bloat writes the collision stream too.
            HFile model = MdlOpenBloatedFile(fileName, 0);
            HandleCloseSafe(model);
            file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        }
    } else {
        file = FileOpen(fileName, FILE_OPEN_READ, &code);
    }
    // The code is stored on success as well as on failure. The log line shows it just when the
    // caller asked for it and prints 0 otherwise.
    if (error) *error = code;
    if (!file) {
        wchar name[MAX_PATH];
        PrintableName(fileName, name);
        LogPrintf(2, u"Model: collision data for model file '%s' could not be opened (%u)", name,
                  error ? code : 0);
    }
    return file;
}

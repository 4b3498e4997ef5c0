// The section walker of model chunks: one walk over the geometry chunk (shipped 3000 or bloated 4000), the
// skeleton chunk (3001 or 4001) and the cloth records, checking every count and size against the format
// and handing each section and record to a visitor as pointers into the chunk (fields read with
// mdlbytes.h). The bloat, the loader and the dump tool walk with it; a visitor that refuses a record (false)
// fails the walk in that section, as a piece that does not fit does.
#pragma once

#include "base/core/types.h"

// Sections of the geometry chunk in file order, and where a walk ended.
enum : u32 {
    MDL_GEOM_PART_HEADER,
    MDL_GEOM_PART_LIGHTS,
    MDL_GEOM_PART_KEY_TRACKS,
    MDL_GEOM_PART_MATERIALS,
    MDL_GEOM_PART_MATERIALS2,
    MDL_GEOM_PART_CLOTHS,
    MDL_GEOM_PART_LIGHTNINGS,
    MDL_GEOM_PART_SUBMODELS,
    MDL_GEOM_PART_COLLISION_LAYERS,
    MDL_GEOM_PART_SECONDARY_MESHES,
    MDL_GEOM_PART_STREAKS,
    MDL_GEOM_PART_LIST_RECORDS,
    MDL_GEOM_PART_CLOUDS,
    MDL_GEOM_PART_END, // bytes left after the last section
    MDL_GEOM_PARTS
};

// Sections of the skeleton chunk: the shipped chunk has them in this order, the bloated one in its own
// (mdlformat.h).
enum : u32 {
    MDL_SKEL_PART_HEADER,
    MDL_SKEL_PART_CYLINDERS,
    MDL_SKEL_PART_ACTION_POINTS,
    MDL_SKEL_PART_NODES,
    MDL_SKEL_PART_MARKERS,
    MDL_SKEL_PART_SEQUENCES,
    MDL_SKEL_PART_INDEX_LISTS,
    MDL_SKEL_PART_SOUND_EVENTS,
    MDL_SKEL_PART_COLOR_TRACKS,
    MDL_SKEL_PART_TEXTURE_ANIMS,
    MDL_SKEL_PART_FLOAT_TRACKS,
    MDL_SKEL_PART_BYTE_TRACKS,
    MDL_SKEL_PART_VECTOR_TRACKS,
    MDL_SKEL_PART_PAIRS,
    MDL_SKEL_PART_SPANS,
    MDL_SKEL_PART_VALUE_TRACKS,
    MDL_SKEL_PART_END,
    MDL_SKEL_PARTS
};

const char *MdlGeomPartName(u32 part);
const char *MdlSkelPartName(u32 part);

// The outcome of a walk: ok, or the section that failed and the chunk offset at which it began.
struct MdlWalkResult {
    bool ok = true;
    u32 part = 0;
    u32 offset = 0;
};

// ---- Geometry -------------------------------------------------------------------------------------------
struct MdlGeomHeader {
    u32 version, word4, sectionFlags, value1, value2, word20;
    u32 materialCount, material2Count, constCount, textureCount, texture2Count, transformCount;
    u32 textureLayout, classFlags;
    f32 reduction1, reduction2;
    // Bloated only (zero in a shipped header).
    u32 lightCount, streakCount, streakEmitterCount, byte51;
    u32 cloudBlockSize, cloudCount, cloudTrackCount, cloudValueCount;
    u32 submodelCount, listRecordCount, collisionLayerCount, secondaryMeshCount, keyTrackCount,
        lightningCount;
};
// Reads the header fields (bloated ones when bloated); false when the chunk is too short for it.
bool MdlReadGeomHeader(const u8 *chunk, u32 bytes, bool bloated, MdlGeomHeader *header);

// Key track record: a 24-byte head {word0, word1, a, b, c, d}, then list 0 (a f32 times, a x 3-byte values)
// and lists 1-3 (times, 4-byte values).
struct MdlKeyTrackLayout {
    const u8 *record;
    u32 bytes;
    u32 word0, word1;
    u32 counts[4];
    const u8 *times[4];
    const u8 *values[4];
};

// The first material table: records and per-texture columns.
struct MdlMaterialsLayout {
    u32 materialCount, textureCount;
    const u8 *records;       // materialCount x 8: flags, blend, u32 value, pixelShaderId, texture count
    const u8 *texFlags;      // u16 each
    const u8 *texArray;      // i8
    const u8 *texHash;       // u32 texTransformHash
    const u8 *texStage;      // u8
    const u8 *texName;       // u8: low 7 bits index the texture names
    const u8 *texAddressing; // u8, null when the texture layout word is 0
};

// The second material table.
struct MdlMaterials2Layout {
    u32 materialCount, textureCount, constCount, transformCount;
    const u8 *records;       // 9 bytes each: flags, byte, u32, byte, constant count, byte
    const u8 *texFlags;      // u16
    const u8 *texBytes;      // u8
    const u8 *texAddressing; // u8, null when the texture layout word is 0
    const u8 *constWords[2]; // u32 columns
    const u8 *constNames;    // constCount narrow strings, each zero-terminated
    const u8 *transformWords[2];
};

// One cloth record, shipped or bloated (the bloated fields zero in a shipped record).
struct MdlClothLayout {
    const u8 *record;
    u32 bytes;
    bool bloated;
    u32 a, b, value, flags;
    f32 parameter;
    u32 clothByte, bend, texSets, vertexCount, indexCount, lockCount, record36Count;
    u32 weightCount; // shipped: weight records; bloated: weights (floats)
    u32 springCount, transitionSpringCount, transitionVertexCount, transitionIndexCount, transitionCount;
    u32 vertexStride, perVertexCount; // 12 + 8 s; p
    const u8 *wordsA, *wordsB, *perVertex, *vertices, *indices, *records36, *weights;
    const u8 *springs, *restLengths, *transitionSprings, *transitionRestLengths, *transitionIndices;
    const u8 *barycentricWeights, *barycentricIndices;
};
// Walks one cloth record at data; false when it does not fit in bytes.
bool MdlWalkCloth(const u8 *data, u32 bytes, bool bloated, MdlClothLayout *cloth);

struct MdlLightningsLayout {
    u32 count, boltTotal, branchTotal;
    const u8 *records, *bolts, *branches;
};

// A shipped submodel.
struct MdlSubmodelLayout {
    const u8 *record;
    u32 bytes;
    u32 flags, value, indexCount, vertexCount, texSets, groupCount, boneCount, lockedCount;
    u32 uRuns, vRuns; // p, q
    const u8 *indices, *positions, *normals, *secondVectors, *thirdVectors;
    const u8 *runs; // p u lengths, q v lengths, p u whole parts, q v whole parts
    const u8 *fractions, *groupCounts, *groupBytes, *bones, *locked;
};

// A bloated submodel.
struct MdlBloatedSubmodelLayout {
    const u8 *record;
    u32 bytes;
    u32 value, flags, indexCount0, indexCount1, indexCount2, vertexCount, format, stride;
    u32 groupCount, boneCount, lockedCount;
    const u8 *indices0, *indices1, *indices2; // indices1 and 2 null when that list is not stored
    const u8 *vertices, *groups, *bones, *locked;
};

// A collision layer (value 0) or a secondary mesh: vertices 12 bytes each.
struct MdlMeshLayout {
    u32 value, indexCount, vertexCount;
    const u8 *indices, *vertices;
};

struct MdlStreaksLayout {
    u32 streakCount, emitterCount;
    const u8 *streaks, *emitters;
};

struct MdlListRecordLayout {
    u32 count;
    const u8 *entries;
};

struct MdlCloudsLayout {
    u32 blockSize, cloudCount, trackCount, valueCount;
    const u8 *clouds, *tracks, *records20, *values;
};

class IMdlGeomVisitor {
public:
    virtual ~IMdlGeomVisitor() = default;
    virtual bool Header(const MdlGeomHeader &) { return true; }
    // Each present section once walked whole (after its records): where it starts and its bytes.
    virtual bool Section(u32 part, u32 offset, u32 bytes) { return true; }
    virtual bool Light(u32 index, const u8 *record) { return true; }
    virtual bool KeyTrack(u32 index, const MdlKeyTrackLayout &) { return true; }
    virtual bool Materials(const MdlMaterialsLayout &) { return true; }
    virtual bool Materials2(const MdlMaterials2Layout &) { return true; }
    // The cloth head: its size word and cloth count; then each record.
    virtual bool Cloths(u32 sizeWord, u32 count) { return true; }
    virtual bool Cloth(u32 index, const MdlClothLayout &) { return true; }
    virtual bool Lightnings(const MdlLightningsLayout &) { return true; }
    virtual bool Submodel(u32 index, const MdlSubmodelLayout &) { return true; }
    virtual bool BloatedSubmodel(u32 index, const MdlBloatedSubmodelLayout &) { return true; }
    virtual bool CollisionLayer(u32 index, const MdlMeshLayout &) { return true; }
    virtual bool SecondaryMesh(u32 index, const MdlMeshLayout &) { return true; }
    virtual bool Streaks(const MdlStreaksLayout &) { return true; }
    virtual bool ListRecord(u32 index, const MdlListRecordLayout &) { return true; }
    virtual bool Clouds(const MdlCloudsLayout &) { return true; }
};

// Walks a geometry chunk of more than 4 bytes (smaller ones stand for no geometry).
MdlWalkResult MdlWalkGeometry(const u8 *chunk, u32 bytes, bool bloated, IMdlGeomVisitor *visitor);

// ---- Skeleton -------------------------------------------------------------------------------------------
struct MdlSkelHeader {
    u32 version, word4, sectionFlags, modelSignature, visSignature, cylinderCount, sequenceCount, classFlags;
    f32 impostorDistance;
    u32 linkActionPoint;
    f32 baseScale;
    // Bloated only.
    u32 nodeCount, nodeWord, actionPointCount, spanCount, markerCount, pairCount;
    u32 soundEventCount, soundItemCount, textureAnimCount, textureAnimWord;
    u32 colorTrackCount, indexListCount, valueTrackCount, floatTrackCount, byteTrackCount, vectorTrackCount;
};
bool MdlReadSkelHeader(const u8 *chunk, u32 bytes, bool bloated, MdlSkelHeader *header);

// A keyed track of a node or a texture animation: count times, then count values. Coded (shipped) tracks
// give the coded bytes; bloated ones the u32 times and the values.
struct MdlTrackLayout {
    u32 count;
    const u8 *times;  // bloated: count x u32; shipped: the coded times
    u32 timeBytes;    // shipped: bytes of the coded times
    const u8 *values; // vectors 3 floats; rotations: bloated 4 floats, shipped the coded angle words
    u32 valueBytes;   // all values' bytes
};

// A node: its record (22 shipped, 16 bloated bytes) and its translation, rotation and scale tracks.
struct MdlNodeLayout {
    const u8 *record;
    f32 pivot[3];
    u32 flags;
    MdlTrackLayout tracks[3];
};

// A texture animation: its record (24 shipped, 20 bloated bytes) and its two vector tracks.
struct MdlTextureAnimLayout {
    const u8 *record;
    f32 base[3];
    u32 flags, hash;
    MdlTrackLayout tracks[2];
};

// A keyed value track of the colour, value, float, byte and vector lists: key, m times, m values.
struct MdlValueTrackLayout {
    u32 key, count, valueBytes; // valueBytes: of one value
    const u8 *times, *values;
};

// A record with a counted tail: an index list (16-byte head, count at 12) or a span (12-byte head, count at
// 4), then count u32.
struct MdlCountedLayout {
    const u8 *head;
    u32 count;
    const u8 *words;
};

struct MdlMarkersLayout {
    u32 count;
    const u8 *times, *kinds;
};

struct MdlSoundEventsLayout {
    u32 eventCount, itemCount, eventBytes; // 20 or 21 shipped, 18 bloated
    bool wide;                             // shipped head bit 16
    const u8 *sequenceIndices;             // bloated only
    const u8 *events, *items;
};

struct MdlPairsLayout {
    u32 count;
    const u8 *words;
    const u8 *first, *second; // shipped: byte columns; bloated: first holds the u32 pairs, second null
};

class IMdlSkelVisitor {
public:
    virtual ~IMdlSkelVisitor() = default;
    virtual bool Header(const MdlSkelHeader &) { return true; }
    virtual bool Section(u32 part, u32 offset, u32 bytes) { return true; }
    virtual bool Cylinders(u32 count, const u8 *records) { return true; }
    virtual bool ActionPoints(u32 count, const u8 *records) { return true; }
    virtual bool Nodes(u32 count, u32 nodeWord) { return true; }
    virtual bool Node(u32 index, const MdlNodeLayout &) { return true; }
    virtual bool Markers(const MdlMarkersLayout &) { return true; }
    // count records of 22 (shipped) or 23 (bloated) bytes.
    virtual bool Sequences(u32 count, const u8 *records) { return true; }
    virtual bool IndexList(u32 index, const MdlCountedLayout &) { return true; }
    virtual bool SoundEvents(const MdlSoundEventsLayout &) { return true; }
    virtual bool TextureAnims(u32 count, u32 word) { return true; }
    virtual bool TextureAnim(u32 index, const MdlTextureAnimLayout &) { return true; }
    // part: MDL_SKEL_PART_COLOR_TRACKS, _VALUE_, _FLOAT_, _BYTE_ or _VECTOR_TRACKS.
    virtual bool ValueTrack(u32 part, u32 index, const MdlValueTrackLayout &) { return true; }
    virtual bool Pairs(const MdlPairsLayout &) { return true; }
    virtual bool Span(u32 index, const MdlCountedLayout &) { return true; }
    // Where the walk ended (bloated chunks may carry bytes after the pair table).
    virtual bool End(u32 offset) { return true; }
};

// Walks a skeleton chunk of more than 4 bytes. The shipped walk decodes the coded key times and rotation
// words to find their ends (a code that does not decode fails the section) and must end at the chunk end.
MdlWalkResult MdlWalkSkeleton(const u8 *chunk, u32 bytes, bool bloated, IMdlSkelVisitor *visitor);

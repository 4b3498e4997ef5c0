// Model file chunks as plain descriptions, with a reader (over the section walker) and a writer for each
// chunk in both forms. Coded shipped data is held decoded (key times as ticks, rotations as their three
// angle words, packed normals and texture runs as stored), so a description read and written again reads
// back the same; records whose contents this program does not interpret are kept as bytes.
#pragma once

#include "base/core/types.h"
#include "engine/model/mdlwalk.h"

#include <string>
#include <vector>

using MdlBytes = std::vector<u8>;

// ---- Geometry -------------------------------------------------------------------------------------------
struct MdlKeyTrack {
    u32 word0 = 0, word1 = 0;
    std::vector<f32> times[4]; // seconds
    MdlBytes values[4];        // list 0: 3 bytes a key; lists 1-3: 4 bytes a key
};

struct MdlMaterialTexture {
    u16 flags = 0;
    i8 texArray = 0;
    u32 texTransformHash = 0;
    u8 stage = 0, name = 0, addressing = 0; // addressing only with a non-zero texture layout word
};
struct MdlMaterial {
    u8 flags = 0, blend = 0;
    u32 value = 0;
    u8 pixelShaderId = 0;
    std::vector<MdlMaterialTexture> textures;
};
struct MdlMaterial2 {
    u8 flags = 0, byte1 = 0;
    u32 value = 0;
    u8 byte6 = 0, constCount = 0, byte8 = 0;
};
struct MdlTexture2 {
    u16 flags = 0;
    u8 byte = 0, addressing = 0;
};
struct MdlConstant {
    u32 word0 = 0, word1 = 0;
    std::string name;
};
struct MdlWordPair {
    u32 first = 0, second = 0;
};

// A cloth record; the bloated fields are empty in a shipped one.
struct MdlCloth {
    u32 value = 0;
    u8 flags = 0;
    f32 parameter = 0;
    u8 clothByte = 0, bend = 0, texSets = 0;
    u32 lockCount = 0;
    std::vector<u32> wordsA, wordsB, perVertex;
    std::vector<f32> vertices; // per vertex: position, then texSets x (u, v)
    std::vector<u16> indices;
    MdlBytes records36;
    // Shipped: weight records {u16 vertex, byte weight}.
    struct Weight {
        u16 vertex;
        u8 weight;
    };
    std::vector<Weight> weightRecords;
    // Bloated.
    std::vector<f32> weights;
    std::vector<u16> springs; // pairs
    std::vector<f32> restLengths;
    std::vector<u16> transitionSprings;
    std::vector<f32> transitionRestLengths;
    u32 transitionVertexCount = 0;
    std::vector<u16> transitionIndices;
    std::vector<f32> barycentricWeights; // 3 per vertex from the transition vertex count on
    std::vector<u16> barycentricIndices;
    u32 VertexCount() const { return (u32)(vertices.size() / (3 + 2 * (size_t)texSets)); }
};

struct MdlLightnings {
    MdlBytes records, bolts, branches; // 48, 24 and 16 bytes each
};

// A shipped submodel.
struct MdlSubmodel {
    u32 flags = 0, value = 0, texSets = 0;
    std::vector<u16> indices;
    std::vector<f32> positions;                   // 3 per vertex
    std::vector<u32> normals;                     // packed, one per vertex
    std::vector<u32> secondVectors, thirdVectors; // with flags 0x8 and 0x10
    std::vector<u16> uLengths, vLengths;
    std::vector<i16> uWhole, vWhole;
    std::vector<u16> fractions; // texSets x vertices x (u, v)
    std::vector<u16> groupCounts;
    MdlBytes groupBytes, bones, locked; // locked: 12 bytes each
    u32 VertexCount() const { return (u32)(positions.size() / 3); }
};

// A bloated submodel: its second and third lists are stored only when their counts differ from the list
// before.
struct MdlBloatedSubmodel {
    u16 value = 0, flags = 0;
    std::vector<u16> indices0, indices1, indices2;
    u32 indexCount1 = 0, indexCount2 = 0;
    u32 vertexCount = 0, format = 0;
    MdlBytes vertices;
    std::vector<u32> groups, bones;
    MdlBytes locked;
};

struct MdlMesh {
    u32 value = 0; // secondary meshes only
    std::vector<u16> indices;
    std::vector<f32> vertices; // 3 per vertex
};

struct MdlStreaks {
    MdlBytes streaks, emitters; // 16 and 84 bytes each
};

struct MdlClouds {
    u32 cloudCount = 0, trackCount = 0, valueCount = 0;
    MdlBytes block;
};

struct MdlGeometry {
    // Version, words, section flags, values, texture layout, class flags and reduction targets; the counts
    // are taken from the lists when written.
    MdlGeomHeader header{};
    MdlBytes lights; // 28 bytes each
    std::vector<MdlKeyTrack> keyTracks;
    std::vector<MdlMaterial> materials;
    std::vector<MdlMaterial2> materials2;
    std::vector<MdlTexture2> textures2;
    std::vector<MdlConstant> constants;
    std::vector<MdlWordPair> transforms;
    std::vector<MdlCloth> cloths;
    MdlLightnings lightnings;
    std::vector<MdlSubmodel> submodels;
    std::vector<MdlBloatedSubmodel> bloatedSubmodels;
    std::vector<MdlMesh> collisionLayers, secondaryMeshes;
    MdlStreaks streaks;
    std::vector<MdlBytes> listRecords; // 8-byte entries
    MdlClouds clouds;
};

// ---- Skeleton -------------------------------------------------------------------------------------------
struct MdlCylinder {
    u32 slot = 0;
    f32 radius = 0, top = 0, bottom = 0;
};
struct MdlActionPoint {
    u32 id = 0;
    f32 position[3] = {0, 0, 0};
    u32 words[2] = {0, 0};
};
struct MdlVectorTrack {
    std::vector<u32> times;
    std::vector<f32> values; // 3 per key
};
struct MdlRotationTrack {
    std::vector<u32> times;
    std::vector<u16> words; // shipped: 3 angle words per key
    std::vector<f32> quats; // bloated: x, y, z, w per key
};
struct MdlNode {
    f32 pivot[3] = {0, 0, 0};
    u32 flags = 0;
    MdlVectorTrack translation;
    MdlRotationTrack rotation;
    MdlVectorTrack scale;
};
struct MdlMarker {
    u32 time = 0;
    u8 kind = 0;
};
struct MdlSequence {
    u8 skelIndex = 0; // bloated only
    u32 id = 0, start = 0, end = 0;
    u8 firstMarker = 0, markerEnd = 0;
    f32 value = 0;
    u32 loopOffset = 0;
};
// An index list (16-byte head) or a span record (12-byte head); the count in the head is written from
// words.
struct MdlCounted {
    MdlBytes head;
    std::vector<u32> words;
};
struct MdlSoundEvent {
    u32 time = 0;
    u32 sequenceId = 0, variant = 0; // shipped
    u32 sequenceIndex = 0;           // bloated
    u32 pathIndex = 0;
    f32 value = 0;
    u16 words[3] = {0, 0, 0};
};
struct MdlTextureAnim {
    f32 base[3] = {0, 0, 0};
    u32 flags = 0, hash = 0;
    MdlVectorTrack tracks[2];
};
struct MdlValueTrack {
    u32 key = 0;
    std::vector<u32> times;
    MdlBytes values;
};
struct MdlPairs {
    std::vector<u32> words, first, second;
};

struct MdlSkeleton {
    // Version, words, section flags, signatures, class flags, impostor distance, link action point and base
    // scale; counts are taken from the lists when written.
    MdlSkelHeader header{};
    std::vector<MdlCylinder> cylinders;
    std::vector<MdlActionPoint> actionPoints;
    u32 nodeWord = 0;
    std::vector<MdlNode> nodes;
    std::vector<MdlMarker> markers;
    std::vector<MdlSequence> sequences;
    std::vector<MdlCounted> indexLists;
    bool soundEventsWide = false; // shipped: 21-byte events
    std::vector<MdlSoundEvent> soundEvents;
    MdlBytes soundItems; // 12 bytes each
    u32 textureAnimWord = 0;
    std::vector<MdlTextureAnim> textureAnims;
    std::vector<MdlValueTrack> colorTracks, valueTracks, floatTracks, byteTracks, vectorTracks;
    MdlPairs pairs;
    std::vector<MdlCounted> spans;
    u32 trailingBytes = 0; // bloated: bytes after the pair table (not kept)
};

// ---- Other chunks ---------------------------------------------------------------------------------------
struct MdlHull {
    u32 flags = 0;
    std::vector<f32> planes; // 4 per plane
};
struct MdlUiImage {
    u32 word4 = 0;
    MdlBytes image; // the image file behind the 16-byte head
};

// Readers: false when the chunk does not parse to its end (*walk, when given, tells where).
bool MdlReadGeometry(const u8 *chunk, u32 bytes, bool bloated, MdlGeometry *geometry,
                     MdlWalkResult *walk = nullptr);
bool MdlReadSkeleton(const u8 *chunk, u32 bytes, bool bloated, MdlSkeleton *skeleton,
                     MdlWalkResult *walk = nullptr);
// A string list, after a version word 1 when versioned (shipped name lists and 3005).
bool MdlReadStringList(const u8 *chunk, u32 bytes, bool versioned, std::vector<std::u16string> *names);
// 3002/4004: version 2, count, 16-byte records (bytes after them are not read).
bool MdlReadCollisionRecords(const u8 *chunk, u32 bytes, MdlBytes *records);
// 3006/4009: version 1 and the body.
bool MdlReadOpaque(const u8 *chunk, u32 bytes, MdlBytes *body);
// 3007/4011: version 1, a non-zero hull count and the hulls (bytes after them are not read).
bool MdlReadHulls(const u8 *chunk, u32 bytes, std::vector<MdlHull> *hulls);
// 4007: version 1, count, cylinders.
bool MdlReadCylinders(const u8 *chunk, u32 bytes, std::vector<MdlCylinder> *cylinders);
// 4012: version 1, the geometry's and the skeleton's class flags.
bool MdlReadClassFlags(const u8 *chunk, u32 bytes, u32 *geometryFlags, u32 *skeletonFlags);
// 4003/4010: version 1, a word, 1, the image's offset (16 up to the chunk's size), the image.
bool MdlReadUiImage(const u8 *chunk, u32 bytes, MdlUiImage *image);

// Writers append the chunk's data (without the chunk header).
void MdlWriteGeometry(const MdlGeometry &geometry, bool bloated, MdlBytes *out);
void MdlWriteSkeleton(const MdlSkeleton &skeleton, bool bloated, MdlBytes *out);
void MdlWriteStringList(const std::vector<std::u16string> &names, bool versioned, MdlBytes *out);
void MdlWriteCollisionRecords(const MdlBytes &records, MdlBytes *out);
void MdlWriteOpaque(const MdlBytes &body, MdlBytes *out);
void MdlWriteHulls(const std::vector<MdlHull> &hulls, MdlBytes *out);
void MdlWriteCylinders(const std::vector<MdlCylinder> &cylinders, MdlBytes *out);
void MdlWriteClassFlags(u32 geometryFlags, u32 skeletonFlags, MdlBytes *out);
void MdlWriteUiImage(const MdlUiImage &image, MdlBytes *out);
void MdlWriteCloth(const MdlCloth &cloth, bool bloated, MdlBytes *out);
bool MdlReadCloth(const MdlClothLayout &layout, MdlCloth *cloth);

// The chunks of chunk-file data in file order: id, data and size (a plain scan of the container).
struct MdlChunkRef {
    u32 id;
    const u8 *data;
    u32 bytes;
};
// The chunk-file type (0 when the header is not a chunk file's) and the chunks; false when the chunks do
// not fill the data exactly.
bool MdlListChunks(const u8 *data, u32 bytes, u32 *type, std::vector<MdlChunkRef> *chunks);
// Builds chunk-file data of the type from chunks in order (empty chunks are not written).
void MdlBuildChunkFile(u32 type, const std::vector<std::pair<u32, MdlBytes>> &chunks, MdlBytes *out);

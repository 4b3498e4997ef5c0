// mdlgen: shipped model files (chunk-file type 2, or 5 with the user-interface images) made from a
// description: built-in presets for the model system's tests and the sample content, or a JSON file. The
// same description always gives the same bytes.
//
// A description holds the geometry and skeleton chunks as the file readers give them (engine/model/mdlfile.h)
// except for the coded parts, which it holds plainly: submodel vertices as floats (positions, unit normals
// and vectors, texture coordinates) and node tracks with quaternion rotations. MdlGenBuild codes them;
// reading a built file back gives the description within the codes' quantisation (MdlGenCompare).
#pragma once

#include "base/core/types.h"
#include "engine/model/mdlfile.h"

#include <string>
#include <vector>

// A submodel in plain values.
struct MdlGenSubmodel {
    u32 flags = 0, value = 0; // value: its material index (low half)
    u32 texSets = 0;
    std::vector<f32> positions, normals;          // 3 per vertex; normals of unit length
    std::vector<f32> secondVectors, thirdVectors; // 3 per vertex, with flags 0x8 and 0x10
    std::vector<f32> uvs;                         // texSets x vertices x (u, v), set after set
    std::vector<u16> indices;
    std::vector<u16> groupCounts; // vertices per group, in vertex order
    MdlBytes groupBytes;          // transforms per group
    MdlBytes bones;               // node index per transform, group after group
    // Locked vertices: {u32 vertex index, u32 key0, u32 key1} (seam keys of character parts), ascending.
    struct Locked {
        u32 vertex, key0, key1;
    };
    std::vector<Locked> locked;
    u32 VertexCount() const { return (u32)(positions.size() / 3); }
};

// A node with its tracks; rotations as unit quaternions (x, y, z, w), key times in ticks.
struct MdlGenNode {
    f32 pivot[3] = {0, 0, 0};
    u32 flags = 0;
    std::vector<u32> translationTimes, rotationTimes, scaleTimes;
    std::vector<f32> translations, rotations, scales;
};

struct MdlGenModel {
    std::string name;
    u32 type = 2;
    bool hasGeometry = true, hasSkeleton = true;
    // Lists of the geometry and skeleton chunks besides the coded parts (submodels and node tracks, which
    // come from below).
    MdlGeometry geometry;
    std::vector<MdlGenSubmodel> submodels;
    MdlSkeleton skeleton;
    std::vector<MdlGenNode> nodes;
    std::vector<std::u16string> textureNames, soundNames, animFiles, geometryNames2, skeletonNames2;
    bool hasCollisionRecords = false, hasOpaque = false;
    MdlBytes collisionRecords, opaque;
    std::vector<MdlHull> hulls;
    bool hasUiImage = false, hasUiImage2 = false;
    MdlUiImage uiImage, uiImage2;
};

// The shipped chunk-file bytes of the model; false (with *error) for a description that cannot be coded.
bool MdlGenBuild(const MdlGenModel &model, MdlBytes *file, std::string *error);

// The preset names ("box", "strip", ..., "parts/body", ...) and a preset's description.
const std::vector<std::string> &MdlGenPresetNames();
bool MdlGenPreset(const std::string &name, MdlGenModel *model);

// A description from JSON text (tools/mdlgen/README in the folder's header comment of mdlgenjson.cpp).
bool MdlGenFromJson(const std::string &text, MdlGenModel *model, std::string *error);

// Reads shipped file bytes back and compares them with the description: the chunks' lists exactly, the
// coded values within their quantisation. Empty when equal, else the first difference.
std::string MdlGenCompare(const MdlGenModel &model, const u8 *file, u32 bytes);

// Reads the bloated streams of the model back (the model stream 2 and the collision stream 11, chunk files)
// and compares them with the description: the chunks' lists exactly, submodel vertices unpacked by their
// vertex format within the codes' quantisation, detail lists as reductions of the full list (fewer than 90%
// of its indices, triangles of its vertices, every locked vertex kept), cloths renumbered consistently with
// their springs and transition meshes, rotations within quantisation, sound events resolved to their
// sequences. For models that join no animation files. Empty when equal, else the first difference.
std::string MdlGenCompareBloated(const MdlGenModel &model, const u8 *modelStream, u32 modelBytes,
                                 const u8 *collisionStream, u32 collisionBytes);

// Meshes for presets, tests and benchmarks: positions, normals and one texture set.
struct MdlGenMesh {
    std::vector<f32> positions, normals, uvs;
    std::vector<u16> indices;
    u32 VertexCount() const { return (u32)(positions.size() / 3); }
};
// A flat grid of cells x cells quads in the plane z = 0, side long, centred on the origin; u, v over 0..1.
MdlGenMesh MdlGenGrid(u32 cells, f32 side);
// A sphere of rings x segments quads (the poles single vertices) with a texture seam: the first column of
// vertices is repeated at u = 1.
MdlGenMesh MdlGenSphere(u32 rings, u32 segments, f32 radius);
// A box from (x0, y0, z0) to (x1, y1, z1), four vertices a face.
MdlGenMesh MdlGenBox(const f32 lo[3], const f32 hi[3]);
// A submodel of one group on node 0 from a mesh.
MdlGenSubmodel MdlGenSubmodelFromMesh(const MdlGenMesh &mesh, u32 material);

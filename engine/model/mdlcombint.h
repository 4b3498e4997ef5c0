// The combination's records, shared by its three steps: materials and paths (mdlcombmtl.cpp), vertex groups
// and seams (mdlcombvert.cpp), and the gather and output (mdlcomb.cpp).
#pragma once

#include "base/core/types.h"
#include "engine/model/mdlcomb.h"
#include "engine/model/mdlcombskel.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlrecord.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

constexpr u32 LAYERED_MTL = 0;
constexpr u32 BINARY_MTL = 1;
// Transforms of one vertex group.
constexpr u32 MAX_TRANSFORM_IDS = 4;
// The low 7 bits of a texture path word of a layer that names no path.
constexpr u32 MDL_COMBINE_NO_PATH = 0x7F;

struct ComboSet;

namespace MdlCombine {

struct SeamVertex;

// A run of consecutive source vertices of one geoset with one group (or a single seam vertex).
struct CopyVertex {
    u32 vertexCount;
    const u8 *srcVert;
    u32 srcIndex;
    u32 srcGeoset; // within its combo set
    SeamVertex *seamVert;
};

struct GroupData {
    u32 hash;
    u32 flags; // GROUP_FLAG_*
    i32 index; // in the result, -1 until numbered
    u32 transformCount;
    u32 transforms[MAX_TRANSFORM_IDS]; // geo-anim indices, ascending
    std::vector<CopyVertex *> list;
};
constexpr u32 GROUP_FLAG_VERTICES = 0x1;
constexpr u32 GROUP_FLAG_CLOTH = 0x2;

struct SeamCopyCmd {
    CopyVertex *lead;
    std::vector<CopyVertex *> verts; // merged into the lead
    GroupData *group;
    ComboSet *combo;
};

struct SeamGroup {
    GroupData *group;
};

struct SeamVertex {
    u32 key[2];
    f32 position[3];
    f32 normal[3];
    f32 one;
    std::vector<SeamCopyCmd *> cmds;
    std::vector<SeamGroup *> groups;
};

// The five record pools: emptied, never freed one by one, at the end of a combination.
struct Pools {
    std::deque<GroupData> groups;
    std::deque<CopyVertex> copies;
    std::deque<SeamVertex> seamVertices;
    std::deque<SeamGroup> seamGroups;
    std::deque<SeamCopyCmd> seamCopyCmds;
};

} // namespace MdlCombine

struct ComboSet {
    u32 hash;
    u32 mtlType;
    const CModelGeom *geom; // the file that created it
    u32 material;           // in that file's table of its type
    const MdlMaterialRecord *layered;
    const MdlMaterialTexRecord *layers;
    const MdlMaterial2Record *binary;
    const MdlMaterial2TexRecord *textures;
    const MdlMaterialConstant *constants;
    const MdlMaterialTransform *uvAnims;
    i32 mtlIndex; // in the result, -1 until numbered
    u32 visTrack; // 1-based, 0 for none
    u32 amatPathIndex;
    u32 texCount;
    u32 texPathIndex[16];
    u32 srcPathWord[16];
    u32 fvf, vertexSize, vertexCount, indexCounts[3];
    std::vector<const u8 *> geosets; // bloated submodel records
    // Clouds (88-byte records) with their emitter tracks (80 bytes) and obstacles (20-byte records and
    // their types), and cloths (bloated cloth records), of every file in order.
    std::vector<const u8 *> clouds, emitters, obstacles, cloths;
    std::vector<u32> obstacleTypes;
    bool dropped;                    // too many vertices or groups: no geoset
    // Vertex groups in creation order, hashed.
    std::vector<MdlCombine::GroupData *> groups;
    std::unordered_multimap<u32, MdlCombine::GroupData *> groupHash;
    std::vector<std::vector<MdlCombine::GroupData *>> geosetGroups; // per source geoset, per its group
    std::vector<std::vector<u32>> vertexRemap;                      // per source geoset, per its vertex
    std::vector<u16> tris[3];
    std::vector<u8> verts;
    std::vector<u32> texAnimIds;

    // Empties the set for another combination and keeps its buffers (the per-geoset lists keep theirs: each
    // use sizes them again for its own geosets). Every field above is set here.
    void Reset();
};

// Texture or material-file paths of the result, de-duplicated without regard to case.
struct ComboPaths {
    std::unordered_map<std::u16string, u32> index; // by the folded name
    std::vector<std::u16string> names;             // in index order, as first met
    u32 bytes = 0;                                 // of the names with terminators
};

struct ComboTable {
    std::unordered_multimap<u32, ComboSet *> comboHash;
    std::vector<ComboSet *> combos;
    ComboPaths texPaths, amatPaths;
    struct BlitSlot {
        bool used;
        i32 node; // texture path index given to the first texture of the id, -1 for none
    } blit[MODEL_NUM_TEX_BLITIDS];
    u32 blitUsedCount;
    u32 layeredMtlCount, shaderCount, binaryMtlCount, binaryTextureCount, binaryMtlConstCount,
        binaryMtlUVAnimCount;
    std::unordered_map<u64, MdlCombine::SeamVertex *> seamHash;
    std::vector<MdlCombine::SeamVertex *> seamVertices; // creation order
    MdlCombine::Pools *pools;
};

// ---- materials and paths --------------------------------------------------------------------------------
// The runs of a file's binary material m: its first texture reference and first UV animation.
struct ComboBinaryRun {
    u32 textureBase, uvAnimBase;
};
ComboBinaryRun ComboBinaryRunOf(const CModelGeom *geom, u32 material);
// Whether material m of the file can be combined; *why names the fault when not.
bool ComboMaterialCheck(const CModelGeom *geom, u32 m, const char **why);
// The combo set of material m (checked) of the file for the accumulated geometry flags and the visibility
// track; null when flag 0x10 is set and the material needs a blit texture that blitPresent lacks.
ComboSet *ComboSetGet(ComboTable *table, const CModelGeom *file, u32 m, u32 flags, u32 track,
                      const HGrTexture *blitPresent);
u32 ComboPathGet(ComboTable *table, const wchar *srcDir, const wchar *path, u32 blitWord);
void ComboSetDestroy(ComboSet *combo);
// Numbers the combo sets (layered first) and writes the path lists and the two material tables into dst.
void MdlCombinePathList(const ComboTable &table, MdlGeomContents *dst);
void MdlCombineLayeredMtls(const ComboTable &table, MdlGeomContents *dst);
void MdlCombineBinaryMtls(const ComboTable &table, MdlGeomContents *dst);
void MdlCombineNumberMtls(ComboTable *table);

// ---- vertex groups and seams ----------------------------------------------------------------------------
MdlCombine::GroupData *GroupDataGet(ComboTable *table, ComboSet *combo, u32 count, const u32 *ids);
void MdlCombineGroupRemaps(ComboTable *table, TransformRemap *remap);
void MdlCombineCopyVertices(ComboTable *table, TransformRemap *remap);
void MdlCombineSeamGroups(ComboTable *table, TransformRemap *remap);
// Numbers the groups of every combo set; combo sets past MDL_COMBINE_MAX_GROUPS are dropped (logged once
// with the skeleton's name).
void MdlCombineNumberGroups(ComboTable *table, const CModelSkel *skel);
void MdlCombineGroupLists(const ComboSet &combo, const TransformRemap *remap, std::vector<u32> *groupCounts,
                          std::vector<u32> *transforms);
void MdlCombineWriteVertices(ComboTable *table);
void MdlCombineWriteTris(ComboTable *table);

// The fields of a bloated submodel record.
struct ComboGeoset {
    u32 material, indexCounts[3], vertexCount, fvf, groupCount, boneCount, seamCount, vertexSize;
    const u8 *indices[3]; // level 1 and 2 are those of the level before when not stored
    const u8 *vertices, *groups, *bones, *seams;
};
ComboGeoset ComboGeosetRead(const u8 *record);

// Model file records: the skeleton (CModelSkel) and the geometry (CModelGeom) of a model file, loaded once
// and shared read-only by every instance built from the file. A record counts its holders (instances, child
// skeletons, lineage references); a record nobody holds waits MDL_UNUSED_MS in the unused list and is
// destroyed by the first purge after that, unless it is taken again first. Records are found in the
// loaded-file table by kind and file name (case-insensitive); destroying one takes it out of the table, so
// a later load of the name creates a new record. All calls come from the game-logic thread.
//
// The file bytes stay packed (mdlbytes.h); the records hold native arrays whose pointers lead into copies of
// those bytes: a node record, a sequence record and a texture animation record each end in a pointer.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdlformat.h"

constexpr u32 MDL_FILE_KIND_SKELETON = 0;
constexpr u32 MDL_FILE_KIND_GEOMETRY = 1;
// How long an unused record may be taken again before a purge may destroy it.
constexpr u32 MDL_UNUSED_MS = 125;

// m_skeletonFlags.
constexpr u32 MODEL_SKELETON_FLAG_IMPOSTOR = 0x1; // may be drawn as an impostor
constexpr u32 MODEL_SKELETON_FLAG_UPDATE = 0x2;   // needs a per-frame update
// MODEL_SKELETON_FLAG_COMPOSITED (0x4, mdlformat.h): a composited skeleton.
// m_geometryFlags.
constexpr u32 MODEL_GEOMETRY_FLAG_RESET_ROOT = 0x1; // reset the root transform slot at build
constexpr u32 MODEL_GEOMETRY_FLAG_UPDATE = 0x2;     // needs a per-frame update
constexpr u32 MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
constexpr u32 MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
constexpr u32 MODEL_GEOMETRY_FLAG_CREATE_BIT0 = 0x10; // an instance made with create flag bit 0 set it
constexpr u32 MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;  // class flag 0x1000 (a ground-cover cluster flag)
constexpr u32 MODEL_GEOMETRY_FLAG_LOOSE_FILE = 0x40;  // a loose file, not an archive file

// Blit ids of a model's textures.
constexpr u32 MODEL_NUM_TEX_BLITIDS = 6;
// Per-layer array pointers of the first material table.
constexpr u32 MDL_MATERIAL_LAYER_ARRAYS = 7;
// Keyed track lists of a skeleton (colour, value, float and byte tracks).
constexpr u32 MDL_KEYED_TRACK_LISTS = 4;

// ---- native records -------------------------------------------------------------------------------------

struct MdlBoundCylinder {
    f32 radius, top, bottom;
};
// The cylinder of a new record and of a skeleton whose chunk did not parse.
constexpr MdlBoundCylinder MDL_DEFAULT_CYLINDER = {36, 72, 0};

// A node: pivot, flags and its key block (counts, then the translation, rotation and scale tracks).
struct MdlNodeRecord {
    f32 pivot[3];
    u32 flags;
    const u8 *keys;
};
static_assert(sizeof(MdlNodeRecord) == 24, "a node record is 24 bytes");

// A marker: its time in seconds and its kind.
struct MdlMarkerRecord {
    f32 time;
    u32 kind;
};

struct MdlSequenceRecord {
    u32 id, skelIndex, start, end, value, loopOffset, markerCount;
    const MdlMarkerRecord *markers; // the first of markerCount
};
static_assert(sizeof(MdlSequenceRecord) == 40, "a sequence record is 40 bytes");

// A texture animation: its 20 file bytes and its key block.
struct MdlTextureAnimRecord {
    u8 record[20];
    const u8 *keys;
};
static_assert(sizeof(MdlTextureAnimRecord) == 32, "a texture animation record is 32 bytes");

// A count of records of the file's layout, copied as one block, with a pointer per record into it.
struct MdlRecordList {
    u32 count;
    u8 *block;
    const u8 **records;
};

// ---- records
// ------------------------------------------------------------------------------------------------

// The common base. The file name lies in the same allocation, right behind the derived record.
class CModelFile {
public:
    CModelFile(const CModelFile &) = delete;
    CModelFile &operator=(const CModelFile &) = delete;

    u32 Kind() const { return m_kind; }
    const wchar *FileName() const { return m_fileName; }
    const wchar *GetHashName() const { return m_fileName; }

    u32 m_instanceCount = 0; // holders: instances, child skeletons, lineage references
    u32 m_expiry = 0;        // clock value after which an unused record may be destroyed
    TLink m_unusedLink;      // in the unused list
    THashLink m_tableLink;   // in the loaded-file table

protected:
    CModelFile(u32 kind, const wchar *fileName) : m_kind(kind), m_fileName(fileName) {}
    // Each derived record frees its own contents first; the base then leaves the unused list and the table.
    virtual ~CModelFile();
    friend void MdlFileDestroy(CModelFile *file);

private:
    u32 m_kind;
    const wchar *m_fileName;
};

// The skeleton contents. A child skeleton starts as a copy of its parent's, sharing every array. The
// packed sections lie in data, a copy of the chunk; the pointers of the lists lead into it.
struct MdlSkelContents {
    u8 *data; // the chunk's bytes
    u32 classFlags;
    MdlBoundCylinder cylinders[3];
    u32 nodeCount;
    i32 nodeWord;
    MdlNodeRecord *nodes;
    u8 *nodeKeys;
    u32 sequenceCount;
    MdlSequenceRecord *sequences;
    u32 markerCount;
    MdlMarkerRecord *markers;
    MdlRecordList spans, indexLists;
    u32 soundEventCount, soundItemCount;
    u8 *soundBlock; // the sequence-index column, the events, the items
    u32 soundNameCount;
    wchar **soundNames; // the pointers, then the names, in one allocation
    u32 textureAnimCount;
    MdlTextureAnimRecord *textureAnims;
    u8 *textureAnimKeys;
    MdlRecordList keyedTracks[MDL_KEYED_TRACK_LISTS];
    MdlRecordList vectorTracks;
    u32 actionPointCount;
    u8 *actionPoints; // records whose first word is the action point id
    u8 *ownActionPoints; // the combination's list, when actionPoints is a table of the record's own
    u32 linkActionPoint;
    f32 baseScale;        // 0 means 1
    f32 impostorDistance; // beyond it an instance may be drawn as an impostor
    u32 pairCount;
    u8 *pairs; // the u32 column and the pair column
    u32 lineageCount;
    wchar **lineageNames;       // as the sound names
    class CModelSkel **lineage; // one record (or null) per name
    u32 names2Count;
    wchar **names2;
    u32 modelSignature, visSignature;
};

class CModelSkel : public CModelFile {
public:
    u32 m_skeletonFlags = 0;
    MdlSkelContents m_contents{};
    CModelSkel *m_parent = nullptr;

    explicit CModelSkel(const wchar *fileName) : CModelFile(MDL_FILE_KIND_SKELETON, fileName) {}

    bool IsValid() const { return m_contents.sequenceCount != 0; }
    // Frees the contents by the parent rule: an array is freed only when the skeleton has no parent or the
    // parent's pointer differs; every lineage record and then the parent are released (without destroying
    // them at once). The contents are left zero with the default cylinders.
    void FreeContents();

private:
    ~CModelSkel() override; // through MdlFileDestroy
};

// The debug views' geosets of a geometry, built on first use and released with the contents. A bit of
// `tried` says a cache was built (possibly empty): 1 the hulls, 2 the path walls, 4 the flat path, 8 the
// normal lines, 16 the bone counts.
struct MdlDebugGeosets {
    u32 tried;
    struct {
        u32 count;
        HGrGeoset *geosets; // count geosets (null for a hull that leaves no polygon)
        u32 *colors;        // ARGB, one per hull
    } m_collisionHulls;
    HGrGeoset m_pathGeosets[2];                      // wide and narrow path segments
    HGrGeoset m_pathFlatGeosets[3];                  // wide segments, narrow segments, points
    HGrGeoset *m_normalGeosets, *m_boneCountGeosets; // per submodel, null for none
};

// The geometry contents. The packed sections lie in data, a copy of the chunk (key times turned into ticks,
// submodel formats into the renderer's, cloud tracks sorted); the pointers lead into it.
struct MdlGeomContents {
    u8 *data; // the chunk's bytes
    u32 dataBytes;
    u32 classFlags;
    u32 value1, value2;
    u32 rootNode;
    u32 nodeCount;
    u32 lightCount;
    u8 *lights; // 28-byte records
    MdlRecordList keyTracks, cloths, submodels, listRecords;
    u8 *clouds; // the cloud block (clouds, emitter tracks), with per track its cloud and position
    u32 cloudCount, cloudTrackCount, cloudValueCount;
    u8 *cloudTrackCloud, *cloudTrackPosition;
    u32 lightningCount, boltCount, branchCount;
    u8 *lightnings, *bolts, *branches;
    u32 streakCount, streakEmitterCount;
    u8 *streaks, *streakEmitters;
    HGrGeoset *submodelGeosets; // three per submodel, built on first use
    u32 collisionCount;
    HGrGeoset *collisionGeosets;
    u8 *collisionMeshes; // a copy of the meshes
    u32 texPathCount;
    wchar **texPaths;     // archive paths or paths relative to the model file's folder, in one allocation
    HGrTexture *baseTexs; // one per texture path, loaded on first need
    HGrTexture *mipTexs;  // one per texture path, made on the first use of the mip-level view
    u32 textureName2Count;
    wchar **textureNames2;
    // Per blit slot, the geometry's own texture and its companion from the next texture path.
    HGrTexture blitBaseTexs[MODEL_NUM_TEX_BLITIDS], blitBaseTexs2[MODEL_NUM_TEX_BLITIDS];
    u32 materialCount, materialCount2, constCount;
    u8 *materials, *materials2; // MdlMaterialRecord and MdlMaterial2Record arrays (mdlload.h)
    u32 textureCount, textureCount2, transformCount;
    u8 *materialTextures, *materialTextures2; // MdlMaterialTexRecord and MdlMaterial2TexRecord arrays
    u8 *constants, *transforms;               // MdlMaterialConstant and MdlMaterialTransform arrays
    u8 *materialLayers[MDL_MATERIAL_LAYER_ARRAYS];
    MdlDebugGeosets debug;
};

class CModelMtls;

class CModelGeom : public CModelFile {
public:
    explicit CModelGeom(const wchar *fileName) : CModelFile(MDL_FILE_KIND_GEOMETRY, fileName) {}

    u32 m_geometryFlags = 0;
    MdlGeomContents m_contents{};
    TList<CModelMtls> m_lMtls; // material sets of the geometry (mdlmtls.h), recently released first

    // Frees every array and closes every texture and geoset handle; the contents are left zero.
    void FreeContents();

private:
    ~CModelGeom() override; // through MdlFileDestroy
};

// ---- the records' life --------------------------------------------------------------------------------

// A zeroed record of the name, not yet in the table (the loader inserts it): a skeleton with the three
// default cylinders, a geometry without material sets.
CModelSkel *MdlSkeletonCreate(const wchar *fileName);
CModelGeom *MdlGeometryCreate(const wchar *fileName);
// A child skeleton: a copy of the parent's contents sharing every array, holding one count on the parent
// and one on each of its lineage records. Its name is the parent's; it is not in the table.
CModelSkel *MdlSkeletonCreateChild(CModelSkel *parent);

// The loaded-file table.
void MdlFileTableInsert(CModelFile *file);
CModelFile *MdlFileTableFind(u32 kind, const wchar *fileName);

// Takes the record out of the unused list (if it is there) and adds a holder.
void MdlFileAddRef(CModelFile *file);
// Drops a holder. The last one destroys the record at once with destroyNow, else puts it at the tail of the
// unused list, expiring MDL_UNUSED_MS from now.
void MdlFileRelease(CModelFile *file, bool destroyNow);
// Destroys the record whatever its count (the loader's drop of a record it just made).
void MdlFileDestroy(CModelFile *file);

// Destroys the records at the head of the unused list whose expiry has passed.
void MdlPurgeUnusedFiles();
// Destroys every record of the unused list.
void MdlFlushUnusedFiles();
// Records in the unused list (for tests and diagnostics).
u32 MdlUnusedFileCount();

// The global instance count: instances add and drop themselves; the last one to go, while caching is off,
// flushes the unused records.
void MdlInstanceCountAdd();
void MdlInstanceCountRelease();
u32 MdlInstanceCount();

// Whether unused records are kept while no instance exists (off at start; the game's start turns it on).
void ModelSetFileCaching(u32 on);
// The shutdown step: stops preloading and flushes the unused records.
void ModelSystemFlush();

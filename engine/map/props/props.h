// The props of a map: the models placed on it. One record per map keeps a record per placed prop, shares a
// model record per model file, creates each prop's model instance the first time the prop is drawn, keeps
// the props in a partition of 16-tile cells so that a frame touches only the props of visible cells near
// the eye, animates them at slightly different speeds, fades props that stand between the camera and its
// target, applies per-prop texture customisations and answers the map's prop queries. The Props chunk
// (component 4) is imported into a record; its transport form is bloated once into the loaded form.
//
// Axes as in the terrain: z grows downward; an unrotated prop's up vector is (0, 0, -1).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/pool.h"
#include "engine/gr/grdev.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/model/model.h"
#include "engine/services/partition/partition.h"

// Prop flags (the low byte comes from the chunk).
constexpr u32 PROP_FLAG_NO_COLLISION = 0x01;
constexpr u32 PROP_FLAG_GLOBAL = 0x02;
constexpr u32 PROP_FLAG_KEY_NOT_FAR = 0x04;
constexpr u32 PROP_FLAG_MODEL_0X40 = 0x08;
constexpr u32 PROP_FLAG_FAR = 0x10;
constexpr u32 PROP_FLAG_CUBE_MAP = 0x20;
constexpr u32 PROP_FLAG_SCENE_TEXTURE = 0x40;
constexpr u32 PROP_FLAG_NO_SIGHT = 0x80;

// The Props chunk's header.
constexpr u32 PROPS_MAGIC = 0x39583392;
constexpr u32 PROPS_VERSION = 17;
constexpr u32 PROPS_VERSION_MAX = 18;
constexpr u32 PROPS_HEADER_BYTES = 5;
constexpr u32 PROPS_STRIPPED_RECORD_BYTES = 20;
constexpr u32 PROPS_BLOATED_RECORD_BYTES = 48;
// Record tags.
constexpr u32 PROPS_TAG_PROPS = 0;
constexpr u32 PROPS_TAG_COLLISION_POINTS = 1;
constexpr u32 PROPS_TAG_PLANE_PROPS = 2;
constexpr u32 PROPS_TAG_PORTAL_POINTS = 3;
constexpr u32 PROPS_TAG_KEYS = 4;
constexpr u32 PROPS_TAG_TEXTURES = 6;

// Cell size of the partition, in tiles, and the visibility level whose bits match its cells.
constexpr u32 PROPS_CELL_TILES = 16;
constexpr f32 PROPS_CELL_SIZE = 1536.0f;
constexpr u32 PROPS_VIS_LEVEL = 3;
// Placement radius of a prop whose model's size is not known yet.
constexpr f32 PROPS_DEFAULT_RADIUS = 200.0f;
constexpr u32 PROPS_VIEW_MODES = 7;
constexpr u32 PROPS_VIEW_NORMAL = 6;
constexpr u32 PROPS_BLIT_SLOTS = 6;

// A texture procedure: customises the prop's texture (of blit slot 2 when slot2, else slot 1).
using PropsTextureProc = void (*)(HGrTexture texture, u32 parameter, bool slot2);

// The model record shared by every prop of one model file.
struct PropModelData {
    wchar *fileName;
    f32 radius, top, bottom; // bounding cylinder 0 of the skeleton, unscaled
    u32 flags;               // PROP_MODEL_*
    THashLink link;
    const wchar *GetHashName() const { return fileName; }
};
constexpr u32 PROP_MODEL_CYLINDER_KNOWN = 0x1;
constexpr u32 PROP_MODEL_CLASS_0X40 = 0x2;

struct PropKeyRecord {
    u32 key; // first word: the hash table's key
    u32 propIndex;
    THashLink link;
};

struct PropColorAdjust {
    u32 hash;
    f32 values[5]; // brightness, contrast, hue, saturation, value
};
struct PropTextureProcEntry {
    u32 parameter;
    PropsTextureProc proc;
};
struct PropExtraSpan {
    u32 first, count;
};

struct IProps {
    struct Prop {
        u16 colorAdjustIndex;
        u16 textureProcIndex;
        // gatherStamp: the main list's stamp; ownerStamp: the reflection list's.
        PartitionEntry entry;
        u32 propIndex;
        MathVec3 position, forward, up;
        f32 scale;
        PropModelData *modelData;
        HModel model;
        u32 lastFrame, lastStamp;
        u32 grIndex, grCount;
        u32 sequence[2]; // sequence and its start flags
        u32 flags;
        f32 opacity;
        f32 fadeTimer; // seconds
        u32 extraCount, extraFirst;
        PropKeyRecord *keyRecord;
        wchar *textureName;
    };
};
using Prop = IProps::Prop;

struct Props {
    TArray<PropKeyRecord> keyRecords{1};
    THashDeclare<PropKeyRecord, HashKeyU32, offsetof(PropKeyRecord, link)> keyHash;
    THashDeclare<PropModelData, HashKeyStrI, offsetof(PropModelData, link)> modelHash;
    TArray<PropColorAdjust> colorAdjusts{10};
    TArray<PropTextureProcEntry> textureProcs{32};
    f32 viewDistance = 0;
    MathVec3 eye{}, eyeToTarget{}, viewUnit{};
    TArray<MathVec2> extraPoints{32};
    TArray<PropExtraSpan> extraFree{32};
    u32 extraRover = 0;
    f32 drawDistance = 0;
    bool updatesSuspended = false;
    u32 visMode = PROPS_VIEW_NORMAL;
    TArray<Prop *> globalProps{64};
    Partition partition;
    TArray<Prop *> propArray{64};
    CPool propPool;
    TArray<HGrModel> grModels{64};
    TArray<Prop *> mainList{64}, reflectionList{64};
    u32 updateStamp = 1;
    u32 visLevel = PROPS_VIS_LEVEL;
    // Kept only by a record imported right after bloating, for the path build.
    TArray<u8> collisionPoints{64};
    TArray<u16> planeProps{64};
    TArray<MathVec2> portalPoints{64};
    HGrTexture lastRenderTarget = nullptr; // post-processing's own; compared, not held
};

// The graphics models one prop's instance gives this frame: render mode 0 the main view, 2 the reflection.
constexpr u32 PROPS_RENDER_MAIN = 0;
constexpr u32 PROPS_RENDER_REFLECTION = 2;

// ---- records ----------------------------------------------------------------------------------------------
// An empty props record over the map rectangle {minX, minY, maxX, maxY}.
Props *PropsCreate(const f32 mapRect[4]);
void PropsDestroy(Props *props);
// The process-wide detail scale (0 means 1), read by records created afterwards.
void PropsSetDetailScale(u32 scale);
u32 PropsGetDetailScale();
void PropsSetUpdatesEnabled(Props *props, bool enabled);
u32 PropsGetCount(const Props *props);
// The prop index of the key, or -1.
u32 PropsFindIndex(const Props *props, u32 key);
// The model file name, or null while the prop has no model instance.
const wchar *PropsGetModelName(const Props *props, u32 index);
// A new handle on the prop's model instance (the caller closes it), or null.
HModel PropsDuplicateModel(const Props *props, u32 index);
void PropsRestoreTexture(Props *props, u32 index, u32 blitId);
void PropsPlaySequence(Props *props, u32 index, u32 sequence, u32 flags);
void PropsSetColorAdjust(Props *props, u32 index, const f32 values[5]);
void PropsSetTextureProc(Props *props, u32 index, u32 parameter, PropsTextureProc proc);
// Steps the debug view mode 0 .. 6 and applies it to every instance.
void PropsCycleViewMode(Props *props);

// One record per prop, in prop-index order, for the line-of-sight build.
struct PropsSightRecord {
    const wchar *modelName;
    MathVec3 position, forward, up;
    f32 scale;
    u32 key; // -1 when none
    u32 flags;
    u32 propIndex;
};
void PropsListForSight(const Props *props, TArray<PropsSightRecord> *list);

// Places the prop of a chunk record as prop number props->propArray.Count() (the import's step).
struct PropsPlacement {
    const wchar *modelName;
    MathVec3 position, up, forward;
    f32 scale, radius;
    u32 flags;
};
Prop *PropsPlace(Props *props, const PropsPlacement &placement);

// ---- frames -----------------------------------------------------------------------------------------------
// The per-frame gather of the props in visible cells within min(draw distance, distanceLimit) of the eye.
void PropsUpdate(Props *props, const MathVec3 &eye, const MathVec3 &target, f32 distanceLimit);
// The visibility bits the gather reads: the window's first tile (columns from the map's minX, rows from its
// maxY) and, per visibility type, the rows of its cells of 16 tiles (words of bits, low bit first).
struct PropsVisWindow {
    s32 firstTileX, firstTileY;
    const u32 *bits[2];
    u32 rowWords, rows;
};
// PropsUpdate over a given window (PropsUpdate reads the map's visibility).
void PropsGather(Props *props, const MathVec3 &eye, const MathVec3 &target, f32 distanceLimit,
                 const PropsVisWindow &window);
// pass 0: the main view (animates, fades, fills grModels); pass 1: the water reflection.
void PropsAnimate(Props *props, u32 pass, f32 elapsed, u32 frameNumber, TArray<HGrModel> *models,
                  TArray<HGrModel> *extraModels);

// ---- geometric questions ----------------------------------------------------------------------------------
// The surface of the prop's layer (0-based) under {x, y, z = terrain altitude}; false without an instance.
bool PropsQueryAltitude(Props *props, u32 propIndex, u32 layer, const MathVec3 &point, f32 radius,
                        f32 *altitude);
// The cheap test against the prop's bounding cylinder; *dist becomes the horizontal entry distance.
bool PropIntersectBounds(Props *props, u32 propIndex, const MathVec3 &start, const MathVec3 &direction,
                         f32 *dist);
// The prop's graphics models of the latest main pass against the ray; each hit lowers *dist.
bool PropIntersectModels(Props *props, u32 propIndex, const MathVec3 &start, const MathVec3 &direction,
                         f32 *dist);
// The nearest gathered prop whose collision layers the ray meets within *dist: its index and 1-based layer.
bool PropsIntersectRay(Props *props, const MathVec3 &start, const MathVec3 &direction, f32 *dist,
                       u32 *propIndex, u32 *propLayer);

// ---- the chunk --------------------------------------------------------------------------------------------
// The record of a loaded payload, or null when it is malformed (or names a model the path list lacks).
// pathList: NUL-terminated names ended by an empty one.
Props *PropsImport(const f32 mapRect[4], u32 dataBytes, const void *data, const wchar *pathList,
                   bool retainCollision);
// Bloats a transport payload into buffer (appended). False when it is malformed.
bool PropsBloat(u32 dataBytes, const void *data, const wchar *pathList, TArray<u8> *buffer,
                MsProgress *progress);
// The forward and up vectors of the transport form's rotation bytes, and the scale of its scale code.
void PropsRotationVectors(u8 ax, u8 ay, u8 az, MathVec3 *forward, MathVec3 *up);
f32 PropsScaleOfCode(u8 code);

// ---- walking geometry for the path build
// -------------------------------------------------------------------- A model's collision point (model
// space): path map 0 the ground, 1 .. n the model's own planes; flags PATH_SOURCE_START, _LAST, _OPEN_A,
// _OPEN_B; the pair id of the portal edge starting here (0: none) and that edge's other map as a plane number
// of the model.
struct PropsModelPoint {
    u8 map, flags, pair, other;
    f32 x, y, z;
};
// A bounding entry of the model: its id (0 the whole model) and radius.
struct PropsModelBound {
    u32 id;
    f32 radius;
};
// A world collision point, the element of the chunk's collision record and the path build's source
// polyline record (x and y whole world units; map: 0 the ground, else a path map unique across the map).
struct PropsCollisionPoint {
    f32 x, y, z;
    u32 map, flags;
    u16 pair, otherMap;
};
// The model's collision points and bounding entries (none when it has no collision data); false when the
// archive does not hold the model yet (logged).
bool PropsReadModelCollision(const wchar *fileName, TArray<PropsModelPoint> *points,
                             TArray<PropsModelBound> *bounds);
// The bloat's collision step over the count freshly bloated records (each followed by its extra points):
// writes each record's radius and appends the collision points, the plane-to-prop table and the portal
// segments (two points each). False when a model index lies past the path list, or a model is not held.
bool PropsBuildCollision(u32 count, u8 *const *records, const wchar *pathList, MsProgress *progress,
                         TArray<PropsCollisionPoint> *collisionPoints, TArray<u16> *planeProps,
                         TArray<MathVec2> *portalSegments);
// The plane-to-prop table of a record imported right after bloating: entry n the prop owning path map n.
const u16 *PropsGetPolygonProps(const Props *props, u32 *count);
// Appends the collision points and the portal points of such a record.
void PropsGetCollisionData(const Props *props, TArray<PathSourceRecord> *collisionPoints,
                           TArray<MathVec2> *portalPoints);

// ---- the component ----------------------------------------------------------------------------------------
// Installs the Props row of the map's component table and the map's prop calls.
void PropsRegister();

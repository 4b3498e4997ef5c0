// The map record and the map file: the component table s_chunkInfo (a row of handlers per component id),
// the map types (which components a map holds, in load order, and at which stage it loads) and the four
// drivers that build or tear down a map record: create, load, bloat, destroy. Loading a map file from the
// archive re-bloats its downloaded form once when its bloated form does not load.
//
// The core owns the rows of the Header, Mission, Locations, Map Parameters, Collision and Light. Every
// other component lives in a layer above the core and installs its own row from its register function
// (MapDataRegisterComponent), once; until it does, its row passes through: create and load keep nothing,
// bloat copies the chunk. So every map loads whichever components are built.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapdef.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapparams.h"
#include "engine/map/services/msprogress.h"

// The components' records, defined by their modules.
struct LocationsSet;
struct PathState;
struct PathEngineBridge;
struct Props;
struct SightInstance;
struct TrnTerrain;
struct CollisionSet;
struct CubeMapData;
struct Environment;
struct MapLightSet;
struct OccluderSet;
struct Shore;
struct MapSoundData;
struct VisData;
struct MapWater;
struct ZonesData;

// The current map: slot 5 of the property context of the thread that runs the game.
struct MapData {
    u32 type;
    MapParams params;
    LocationsSet *locations;
    MapMission mission;
    PathState *path;
    PathEngineBridge *pathEngine;
    Props *props;
    SightInstance *sight;
    TrnTerrain *terrain;
    CollisionSet *collision;
    u32 mapId; // the game's number of the map
    u32 frameCount;
    MathVec3 eye, target, up; // the camera of the last MapUpdate
    u32 suspended;
    u32 updateFlags; // MAP_UPDATE_FLAG_*
    u32 pathTextureOn;
    CubeMapData *cubeMap;
    Environment *environment;
    MapLightSet *light;
    MapOverlayList overlays;
    u32 renderFlags = ~0u; // MAP_RENDER_FLAG_*
    TArray<HGrModel> renderModels{64};
    OccluderSet *occluders;
    Shore *shore;
    MapSoundData *sound;
    VisData *visData;
    MapWater *water;
    ZonesData *zones;
    // Whether the record came from the requested file (not a default map).
    u32 fileLoaded;
    // The view direction of the last MapUpdate whose eye and target differed.
    MathVec3 viewDir = {0, 1, 0};
};

// updateFlags: a MapUpdate has run since the map (or the last preview) began; the device has presented once.
constexpr u32 MAP_UPDATE_FLAG_UPDATED = 1;
constexpr u32 MAP_UPDATE_FLAG_PRESENTED = 2;
// renderFlags: draw overlays; the water plane is visible this frame.
constexpr u32 MAP_RENDER_FLAG_OVERLAYS = 1;
constexpr u32 MAP_RENDER_FLAG_WATER = 2;

// What a bloat run shares among its bloat handlers: the parameters and the objects built from freshly
// bloated payloads, so that later components bloat against them. Released when the run ends.
struct MapBloatState {
    MapParams params;
    Props *props;
    ZonesData *zones;
    TrnTerrain *terrain;
    CollisionSet *collision;
};

// Component handlers; the map record or the bloat state is always the last argument.
// Builds the component's default for an empty map of dims[0] x dims[1].
using MapCreateProc = void (*)(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
// Destroys what the component stored and clears its pointer (stage: the map type's load stage).
using MapDestroyProc = void (*)(u32 stage, MapData *map);
// Builds the component from its payload (data null and dataBytes 0 when only dependencies exist);
// dependencyNames is a block of names ended by an empty one, or null. False: the chunk is corrupt.
using MapLoadProc = bool (*)(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                             const void *data, const wchar *dependencyNames, MsProgress *progress,
                             MapData *map);
// Appends the component's payload.
using MapWriteProc = void (*)(TArray<u8> *buffer);
// Writes the payload of the target stage into dst; at a stage other than Bloated it returns true without
// writing. A handler that succeeds without writing has the source payload copied. False: corrupt.
using MapBloatProc = bool (*)(u32 stage, u32 mapType, u32 srcBytes, const void *srcData,
                              const wchar *dependencyNames, MapBloatState *state, MsProgress *progress,
                              TArray<u8> *dst);
// Destroys what the component left in the bloat state at the end of a run.
using MapBloatReleaseProc = void (*)(MapBloatState *state);

struct MapComponentHandlers {
    MapCreateProc create;
    MapDestroyProc destroy;
    MapLoadProc load;
    MapWriteProc write;
    MapBloatProc bloat;
    MapBloatReleaseProc release;
};

struct MapChunkInfo {
    MapComponentHandlers handlers;
    f32 weight; // carried; the drivers divide progress evenly
    const wchar *name;
};

// A component of a map type; flag bit 0: no dependency chunk is read for it when bloating.
struct MapDescriptor {
    u32 componentId;
    u32 flags;
};
constexpr u32 MAP_DESCRIPTOR_NO_BLOAT_DEPENDENCIES = 1;

struct MapTypeInfo {
    u32 count;
    const MapDescriptor *descriptors;
    u32 loadStage;
    u32 containerType; // chunk-file type of the bloated file
};

const MapTypeInfo &MapDataGetTypeInfo(u32 type);
const MapChunkInfo &MapDataGetChunkInfo(u32 componentId);
// Installs a component's row from the component's register function; a component registers once, and only
// the components the core does not own register. Null puts the pass-through row back (tests).
void MapDataRegisterComponent(u32 componentId, const MapComponentHandlers *handlers);
bool MapDataIsComponentRegistered(u32 componentId);
// Whether the core owns the component's row.
bool MapDataIsCoreComponent(u32 componentId);

// A new map of width dims[0] and height dims[1] with every component's default.
MapData *MapDataCreate(u32 type, const f32 dims[2], MsProgress *progress);
// The map of a chunk file in memory (the bytes stay the caller's), or null with the failing chunk logged.
MapData *MapDataLoad(u32 type, const wchar *fileName, void *loadParam, u32 dataBytes, const void *data,
                     MsProgress *progress);
// Turns a map file of stage targetStage - 1 (Raw for a Raw target) into a new one of targetStage, appended
// to outBuffer. False with the failing chunk logged.
bool MapDataBloat(const wchar *fileName, u32 dataBytes, const void *data, u32 mapType, u32 targetStage,
                  MsProgress *progress, TArray<u8> *outBuffer);
void MapDataDestroy(MapData *map);
// "Map '%s' %s chunk '%s %s %s'": the file (an archive path as its file id), the problem, the component,
// the stage and the chunk type.
void MapDataLogChunk(u32 severity, const wchar *fileName, const wchar *problemText,
                     const wchar *componentName, u32 stage, u32 chunkType);
// The file's name for messages: an archive path as its file id ("%#08x"), any other name as it is.
void MapDataFormatName(const wchar *fileName, wchar *out, u32 chars);

// Loads a map file: "(null)" makes a default map of 6144 x 6144; an archive path reads stream 1 of its file
// id in the default archive and, when that does not load, bloats stream 0 into stream 1 once and tries again;
// any other name is read from disk. A non-empty cacheBuffer is loaded instead of the file; an empty one
// receives the file's bytes. Null when no map results.
MapData *MapFileLoad(const wchar *fileName, u32 type, void *loadParam, TArray<u8> *cacheBuffer,
                     MsProgress *progress);
// Bloats stripped data (into outBuffer, emptied first) and writes it as stream 1 of the file id.
bool MapFileRebloat(u32 fileId, u32 type, u32 dataBytes, const void *data, TArray<u8> *outBuffer,
                    MsProgress *progress);
// The content downloader's hook for downloaded client maps (on the game's event thread): bloats the file and
// stores the result as its stream 1.
bool MapBloatFile(u32 fileId, u32 dataBytes, const void *data, TArray<u8> *outBuffer,
                  MsProgressCallback progressCallback, void *userData);

// The calling thread's current map, or null.
MapData *MapGetCurrent();

/*
 * Makes map records from defaults or from chunk files, converts a chunk file to another stage and
 * tears records down. Create, load and bloat walk the descriptor list of the map type from first
 * to last, look up the row of each id in s_chunkInfo and call its handler; destroy walks the same
 * list backwards. Handlers leave their results in the MapData, or in the MapBloatState during a
 * bloat, where later components can find them, so the order of the lists matters. A component's
 * row has to be installed before the maps that need it are made. Loading and bloating stop at the
 * first failing component and hand out no partial result.
 */
#include "engine/map/mapdata.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/maplight.h"
#include "engine/map/mappath.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msbytes.h"

namespace {

// Indexed by stage number and by chunk type. The static_assert below checks only the number of
// texts, so their order must be kept in step with the MAP_STAGE_* and MAP_CHUNK_* values by hand.
const wchar *const s_stageText[] = {u"Raw", u"Stripped", u"Bloated"};
const wchar *const s_typeText[] = {u"Data", u"Dependencies"};
static_assert(arrsize(s_stageText) == MAP_STAGES && arrsize(s_typeText) == MAP_CHUNK_TYPES);

// ---- the Header
// --------------------------------------------------------------------------------------------

bool MapHeaderLoad(u32, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                   MsProgress *, MapData *) {
    // The size test comes first, so a chunk with dependencies only (null data, 0 bytes) is refused
    // before anything is read through the pointer. A wrong magic logs nothing here; the load
    // driver reports the chunk as corrupt.
    if (dataBytes < MAP_HEADER_BYTES || MsReadU32((const u8 *)data) != MAP_HEADER_MAGIC) return false;
    const u32 version = MsReadU32((const u8 *)data + 4);
    if (version != MAP_HEADER_VERSION) {
        LogPrintfA(2, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
        return false;
    }
    // The header only admits the file; nothing of it is kept in the map record.
    return true;
}

// Appends the same two words, in the same order, that MapHeaderLoad reads at offsets 0 and 4.
void MapHeaderWrite(TArray<u8> *buffer) {
    MsAppendU32(buffer, MAP_HEADER_MAGIC);
    MsAppendU32(buffer, MAP_HEADER_VERSION);
}

// ---- pass-through rows of the components above the core ---------------------------------------------------

void PassCreate(const f32 *, u32, u32, MsProgress *, MapData *) {}
void PassDestroy(u32, MapData *) {}
bool PassLoad(u32, const wchar *, u32, void *, u32, const void *, const wchar *, MsProgress *, MapData *) {
    return true;
}
// Writes nothing, so the driver copies the source payload.
bool PassBloat(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}
// PassCreate does nothing, but its presence matters: load and bloat accept an absent chunk only
// for a row with a create handler. With null there, a map without a Water chunk, for example,
// would fail as "missing".
constexpr MapComponentHandlers PASS_THROUGH{PassCreate, PassDestroy, PassLoad, nullptr, PassBloat, nullptr};
// The row of ids without any handler: create and destroy skip it, and bloat copies its chunk.
constexpr MapComponentHandlers NONE{};

// Without a create handler the Header has no default, so a file lacking it fails as "missing".
// Without a bloat handler its chunk is copied to the new file as it is.
constexpr MapComponentHandlers HEADER{nullptr, nullptr, MapHeaderLoad, MapHeaderWrite, nullptr, nullptr};
// Needs no destroy handler in the row: the mission is held by value in MapData and goes with the
// record. The same holds for the map parameters.
constexpr MapComponentHandlers MISSION{MapMissionCreate, nullptr, MapMissionLoad, nullptr, nullptr, nullptr};
constexpr MapComponentHandlers LOCATIONS{LocationsCreateHandler, LocationsDestroyHandler,
                                         LocationsLoadHandler,   nullptr,
                                         LocationsBloatHandler,  nullptr};
constexpr MapComponentHandlers PARAMETERS{MapParamsCreate, nullptr,        MapParamsLoad,
                                          nullptr,         MapParamsBloat, nullptr};
constexpr MapComponentHandlers COLLISION{CollisionCreateHandler, CollisionDestroyHandler,
                                         CollisionLoadHandler,   nullptr,
                                         CollisionBloatHandler,  CollisionReleaseHandler};
constexpr MapComponentHandlers LIGHT{
    MapLightCreateHandler, MapLightDestroyHandler, MapLightLoadHandler, nullptr, nullptr, nullptr};

// Indexed by component id, so the rows must stand in the order of the MAP_COMPONENT_* values. The
// table is not const because MapDataRegisterComponent replaces the handlers of the pass-through
// rows; weights and names stay. The weights add up to 1.
MapChunkInfo s_chunkInfo[MAP_COMPONENTS] = {
    {HEADER, 0, u"Header"},
    {NONE, 0, u"Editor (old)"},
    {PASS_THROUGH, 0.5f, u"Terrain"},
    {PASS_THROUGH, 0.05f, u"Zones"},
    {PASS_THROUGH, 0.15f, u"Props"},
    {NONE, 0, u"Obsolete (1)"},
    {PASS_THROUGH, 0, u"Water"},
    {MISSION, 0, u"Mission"},
    {PASS_THROUGH, 0.15f, u"Path"},
    {PASS_THROUGH, 0, u"Environment"},
    {LOCATIONS, 0, u"Locations"},
    {NONE, 0, u"Obsolete (2)"},
    {PARAMETERS, 0, u"Map Parameters"},
    {NONE, 0, u"Editor"},
    {COLLISION, 0, u"Collision"},
    {LIGHT, 0, u"Light"},
    {PASS_THROUGH, 0, u"Shore"},
    {PASS_THROUGH, 0.1f, u"Sight"},
    {PASS_THROUGH, 0, u"Sound"},
    {PASS_THROUGH, 0, u"CubeMap"},
    {g_visDataHandlers, 0.03f, u"VisData"},
    {PASS_THROUGH, 0.02f, u"Occluders"},
    {PASS_THROUGH, 0, u"PathEngine"},
};
bool s_registered[MAP_COMPONENTS];

// The ids whose rows are fixed in the table above. VisData belongs here too: its row is filled
// from g_visDataHandlers, and registering it is refused.
bool IsCore(u32 id) {
    return id == MAP_COMPONENT_HEADER || id == MAP_COMPONENT_MISSION || id == MAP_COMPONENT_LOCATIONS ||
           id == MAP_COMPONENT_MAP_PARAMETERS || id == MAP_COMPONENT_COLLISION || id == MAP_COMPONENT_LIGHT ||
           id == MAP_COMPONENT_VISDATA;
}
// The four ids with the empty row. Of the 23 rows, 7 are core and 4 unused; the other 12 start as
// pass-through and are the ones open to registration.
bool IsUnused(u32 id) {
    return id == MAP_COMPONENT_EDITOR_OLD || id == MAP_COMPONENT_OBSOLETE_1 ||
           id == MAP_COMPONENT_OBSOLETE_2 || id == MAP_COMPONENT_EDITOR;
}

// Load order. The map parameters follow the Header directly because the default of any later
// component is sized from map->params. With 19 entries each component gets 1/19 of the progress.
constexpr MapDescriptor s_clientComponents[] = {
    {MAP_COMPONENT_HEADER, 0},     {MAP_COMPONENT_MAP_PARAMETERS, 0}, {MAP_COMPONENT_PROPS, 0},
    {MAP_COMPONENT_ZONES, 0},      {MAP_COMPONENT_COLLISION, 0},      {MAP_COMPONENT_CUBEMAP, 0},
    {MAP_COMPONENT_TERRAIN, 0},    {MAP_COMPONENT_MISSION, 0},        {MAP_COMPONENT_WATER, 0},
    {MAP_COMPONENT_PATH, 0},       {MAP_COMPONENT_ENVIRONMENT, 0},    {MAP_COMPONENT_LOCATIONS, 0},
    {MAP_COMPONENT_LIGHT, 0},      {MAP_COMPONENT_SHORE, 0},          {MAP_COMPONENT_SIGHT, 0},
    {MAP_COMPONENT_SOUND, 0},      {MAP_COMPONENT_VISDATA, 0},        {MAP_COMPONENT_OCCLUDERS, 0},
    {MAP_COMPONENT_PATHENGINE, 0},
};
// The client's order with two more entries: the old editor chunk after the map parameters and the
// editor chunk at the end, 21 in all.
constexpr MapDescriptor s_editComponents[] = {
    {MAP_COMPONENT_HEADER, 0},    {MAP_COMPONENT_MAP_PARAMETERS, 0}, {MAP_COMPONENT_EDITOR_OLD, 0},
    {MAP_COMPONENT_PROPS, 0},     {MAP_COMPONENT_ZONES, 0},          {MAP_COMPONENT_COLLISION, 0},
    {MAP_COMPONENT_CUBEMAP, 0},   {MAP_COMPONENT_TERRAIN, 0},        {MAP_COMPONENT_MISSION, 0},
    {MAP_COMPONENT_WATER, 0},     {MAP_COMPONENT_PATH, 0},           {MAP_COMPONENT_ENVIRONMENT, 0},
    {MAP_COMPONENT_LOCATIONS, 0}, {MAP_COMPONENT_LIGHT, 0},          {MAP_COMPONENT_SHORE, 0},
    {MAP_COMPONENT_SIGHT, 0},     {MAP_COMPONENT_SOUND, 0},          {MAP_COMPONENT_VISDATA, 0},
    {MAP_COMPONENT_OCCLUDERS, 0}, {MAP_COMPONENT_PATHENGINE, 0},     {MAP_COMPONENT_EDITOR, 0},
};
// Nine components only. The flag on props and terrain makes the bloat driver ignore their
// dependency chunks, so neither their bloat handlers nor the new file get the names.
constexpr MapDescriptor s_serverComponents[] = {
    {MAP_COMPONENT_HEADER, 0},
    {MAP_COMPONENT_MAP_PARAMETERS, 0},
    {MAP_COMPONENT_PROPS, MAP_DESCRIPTOR_NO_BLOAT_DEPENDENCIES},
    {MAP_COMPONENT_TERRAIN, MAP_DESCRIPTOR_NO_BLOAT_DEPENDENCIES},
    {MAP_COMPONENT_MISSION, 0},
    {MAP_COMPONENT_PATH, 0},
    {MAP_COMPONENT_LOCATIONS, 0},
    {MAP_COMPONENT_SIGHT, 0},
    {MAP_COMPONENT_PATHENGINE, 0},
};
// Indexed by map type. The second and fourth rows share one component list and differ only in the
// stage they load.
constexpr MapTypeInfo s_mapTypes[MAP_TYPES] = {
    {arrsize(s_clientComponents), s_clientComponents, MAP_STAGE_BLOAT, MAP_RIFF_TYPE_CLIENT},
    {arrsize(s_editComponents), s_editComponents, MAP_STAGE_RAW, MAP_RIFF_TYPE_OTHER},
    {arrsize(s_serverComponents), s_serverComponents, MAP_STAGE_BLOAT, MAP_RIFF_TYPE_OTHER},
    {arrsize(s_editComponents), s_editComponents, MAP_STAGE_BLOAT, MAP_RIFF_TYPE_OTHER},
};

// Components bloated in this order release what they left in the bloat state.
constexpr u32 s_releaseOrder[] = {MAP_COMPONENT_TERRAIN, MAP_COMPONENT_PROPS, MAP_COMPONENT_ZONES,
                                  MAP_COMPONENT_COLLISION};

// Accepts both container types whatever map type was asked for; the container type of a
// MapTypeInfo is used only when a new file is written.
bool IsMapContainer(u32 dataBytes, const void *data) {
    const u32 type = RiffGetType(dataBytes, data);
    return type == MAP_RIFF_TYPE_CLIENT || type == MAP_RIFF_TYPE_OTHER;
}

// Formats into a local buffer of 260 characters, so the name in the message is bounded by it.
void LogNotRiff(const wchar *fileName) {
    wchar name[260];
    MapDataFormatName(fileName, name, arrsize(name));
    LogPrintf(2, u"Map '%s' is not a valid riff type", name);
}

// The dependency chunk of the component at the stage, parsed into names ended by an empty string. False
// when a chunk is there but does not parse; *present tells whether one was there.
bool ReadDependencies(HRiff riff, u32 componentId, u32 stage, TArray<wchar> *names, bool *present) {
    // The chunk id combines component, chunk type and stage, so the names of the same component at
    // another stage are not found here.
    const u32 id = MapChunkId(componentId, MAP_CHUNK_DEPENDENCIES, stage);
    u32 bytes = 0;
    const void *data = RiffChunkReadLock(riff, id, &bytes);
    *present = data != nullptr;
    // An absent chunk is no error: the result is true with *present false, and names stays as the
    // caller left it.
    if (!data) return true;
    const bool parsed = MapPathRead(bytes, data, names);
    // Unlocked before the result is looked at, so a chunk that does not parse is released as well.
    RiffChunkReadUnlock(riff, id);
    // The additional terminator forms the empty name that ends the block. Handlers and
    // MapPathWrite get only a pointer without a length and depend on it.
    if (parsed) names->Add(0);
    return parsed;
}

// A chunk whose absence the loader refuses although the component can make a default: the map
// parameters give every later component its rectangle.
bool MustBePresent(u32 componentId) {
    return componentId == MAP_COMPONENT_MAP_PARAMETERS;
}

} // namespace

const MapTypeInfo &MapDataGetTypeInfo(u32 type) {
    ASSERT(type < MAP_TYPES);
    return s_mapTypes[type];
}

// The reference is to the live row: a later registration shows through it.
const MapChunkInfo &MapDataGetChunkInfo(u32 componentId) {
    ASSERT(componentId < MAP_COMPONENTS);
    return s_chunkInfo[componentId];
}

// Copies the handlers into the table, so the caller's struct need not outlive the call. The
// drivers look rows up at each use; changing a row while a map exists would make MapDataDestroy
// call a destroy handler that does not belong to the handler that built the component.
void MapDataRegisterComponent(u32 componentId, const MapComponentHandlers *handlers) {
    ASSERTMSG(componentId < MAP_COMPONENTS && !IsCore(componentId) && !IsUnused(componentId),
              "a component above the map's core");
    // Putting PASS_THROUGH back is right only because the assertion above has excluded core and
    // unused ids, whose rows are different. It also clears the mark, so the component can register
    // again.
    if (!handlers) {
        s_chunkInfo[componentId].handlers = PASS_THROUGH;
        s_registered[componentId] = false;
        return;
    }
    ASSERTMSG(!s_registered[componentId], "a component registers its row once");
    s_chunkInfo[componentId].handlers = *handlers;
    s_registered[componentId] = true;
}

// False for core components, whose rows are in place without registration.
bool MapDataIsComponentRegistered(u32 componentId) {
    ASSERT(componentId < MAP_COMPONENTS);
    return s_registered[componentId];
}

bool MapDataIsCoreComponent(u32 componentId) {
    ASSERT(componentId < MAP_COMPONENTS);
    return IsCore(componentId);
}

void MapDataFormatName(const wchar *fileName, wchar *out, u32 chars) {
    // A file id of 0 means the name is no archive path; it is then copied as it is, and a null
    // name becomes an empty text.
    if (u32 fileId = ExtractArchiveFileId(fileName, nullptr))
        StrPrintf(out, chars, u"%#08x", fileId);
    else
        StrCopy(out, fileName ? fileName : u"", chars);
}

// A missing parameter chunk of a bloated map a.map, for example, reads: Map 'a.map' missing chunk
// 'Map Parameters Bloated Data'.
void MapDataLogChunk(u32 severity, const wchar *fileName, const wchar *problemText,
                     const wchar *componentName, u32 stage, u32 chunkType) {
    ASSERTMSG(stage < arrsize(s_stageText), "mapStage < arrsize(s_stageText)");
    ASSERTMSG(chunkType < arrsize(s_typeText), "chunkType < arrsize(s_typeText)");
    wchar name[260];
    MapDataFormatName(fileName, name, arrsize(name));
    LogPrintf(severity, u"Map '%s' %s chunk '%s %s %s'", name, problemText, componentName, s_stageText[stage],
              s_typeText[chunkType]);
}

MapData *MapDataCreate(u32 type, const f32 dims[2], MsProgress *progress) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    const MapTypeInfo &info = s_mapTypes[type];
    // The parentheses value-initialise the record: component pointers start null, while members
    // with a default, such as renderFlags and viewDir, get it.
    MapData *map = NEWZERO(MapData)();
    map->type = type;
    for (u32 i = 0; i < info.count; ++i) {
        MsProgressPushTask(progress, 1.0f / (f32)info.count);
        const MapChunkInfo &row = s_chunkInfo[info.descriptors[i].componentId];
        // A row without a create handler is passed over but still uses up its share of the
        // progress.
        if (row.handlers.create) row.handlers.create(dims, type, info.loadStage, progress, map);
        MsProgressPopTask(progress);
    }
    return map;
}

// progress is required, since its position is read directly. The data must stay valid for the
// whole call, as the file is opened over it.
MapData *MapDataLoad(u32 type, const wchar *fileName, void *loadParam, u32 dataBytes, const void *data,
                     MsProgress *progress) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    if (!IsMapContainer(dataBytes, data)) {
        LogNotRiff(fileName);
        return nullptr;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, dataBytes, data);
    if (!riff) {
        LogNotRiff(fileName);
        return nullptr;
    }
    const MapTypeInfo &info = s_mapTypes[type];
    const u32 stage = info.loadStage;
    MapData *map = NEWZERO(MapData)();
    map->type = type;
    // One buffer serves all components and is emptied for each, so a load handler must copy the
    // names it wants to keep.
    TArray<wchar> names(4096);
    // A failed load leaves the caller's progress where it began, so that a second attempt covers the same
    // range.
    const f32 startPosition = progress->m_position, startValue = progress->m_value;
    u32 done = 0;
    const wchar *problem = nullptr;
    u32 problemType = MAP_CHUNK_DATA;
    // done is the index of the component being loaded. Leaving by break does not advance it, so
    // after a failure it names the component at fault.
    for (; done < info.count; ++done) {
        const u32 componentId = info.descriptors[done].componentId;
        const MapChunkInfo &row = s_chunkInfo[componentId];
        ASSERTMSG(row.handlers.load, "info.load");
        MsProgressPushTask(progress, 1.0f / (f32)info.count);
        names.Truncate(0);
        bool hasDependencies = false;
        if (!ReadDependencies(riff, componentId, stage, &names, &hasDependencies)) {
            problem = u"corrupt", problemType = MAP_CHUNK_DEPENDENCIES;
            MsProgressPopTask(progress);
            break;
        }
        const u32 dataId = MapChunkId(componentId, MAP_CHUNK_DATA, stage);
        u32 bytes = 0;
        const void *payload = RiffChunkReadLock(riff, dataId, &bytes);
        bool loaded;
        // Three cases: a data or dependency chunk goes to the load handler; with neither, the
        // create handler makes the default; where there is no such handler or no default is
        // allowed, the load fails as "missing".
        if (payload || hasDependencies) {
            loaded = row.handlers.load(stage, fileName, type, loadParam, bytes, payload,
                                       hasDependencies ? names.Ptr() : nullptr, progress, map);
            if (!loaded) problem = u"corrupt";
        } else if (row.handlers.create && !MustBePresent(componentId)) {
            // The rectangle is already loaded here: only the Header precedes the parameters in the
            // lists, and it has no create handler. An x range of -3072 to 3072 gives a width of
            // 6144.
            const f32 dims[2] = {map->params.maxX - map->params.minX, map->params.maxY - map->params.minY};
            row.handlers.create(dims, type, stage, progress, map);
            loaded = true;
        } else {
            loaded = false;
            problem = u"missing";
        }
        if (payload) RiffChunkReadUnlock(riff, dataId);
        MsProgressPopTask(progress);
        if (!loaded) break;
    }
    HandleClose(riff);
    if (problem) {
        MapDataLogChunk(2, fileName, problem, s_chunkInfo[info.descriptors[done].componentId].name, stage,
                        problemType);
        // The failing component is not destroyed; the ones before it are, last first.
        for (u32 i = done; i-- > 0;) {
            const MapChunkInfo &row = s_chunkInfo[info.descriptors[i].componentId];
            if (row.handlers.destroy) row.handlers.destroy(stage, map);
        }
        delete map;
        progress->m_position = startPosition;
        progress->m_value = startValue;
        return nullptr;
    }
    // Reached only when every component has loaded, so a failed load leaves the mode alone.
    // Revision 2 selects mode 0, revision 3 and above mode 1.
    g_mapExternSeam.Get()->modelSetMaterialMode(MapParamsRevision(map->params) >= 3 ? 1 : 0);
    return map;
}

bool MapDataBloat(const wchar *fileName, u32 dataBytes, const void *data, u32 mapType, u32 targetStage,
                  MsProgress *progress, TArray<u8> *outBuffer) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(mapType < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERTMSG(targetStage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERTMSG(mapType != MAP_TYPE_EDIT || targetStage == MAP_STAGE_RAW,
              "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    ASSERTMSG(outBuffer, "buffer");
    if (!IsMapContainer(dataBytes, data)) {
        LogNotRiff(fileName);
        return false;
    }
    HRiff srcRiff = RiffOpen(RIFF_OPEN_IN_PLACE, dataBytes, data);
    ASSERTMSG(srcRiff, "srcRiff");
    const MapTypeInfo &info = s_mapTypes[mapType];
    HRiff dstRiff = RiffCreate(info.containerType);
    ASSERTMSG(dstRiff, "dstRiff");
    // A Bloated target (2) reads the Stripped chunks (1), a Stripped target the Raw ones (0), and
    // a Raw target reads Raw again.
    const u32 srcStage = targetStage ? targetStage - 1 : 0;
    // Starts out zeroed, so a release handler can tell what was never built.
    MapBloatState state{};
    TArray<wchar> names(4096);
    TArray<u8> dependencyBuffer;
    u32 done = 0;
    for (; done < info.count; ++done) {
        const MapDescriptor &descriptor = info.descriptors[done];
        const MapChunkInfo &row = s_chunkInfo[descriptor.componentId];
        MsProgressPushTask(progress, 1.0f / (f32)info.count);
        names.Truncate(0);
        bool hasDependencies = false;
        // The flag is tested first: for a flagged component the chunk is not even opened, and it
        // counts as having no dependencies.
        if (!(descriptor.flags & MAP_DESCRIPTOR_NO_BLOAT_DEPENDENCIES) &&
            !ReadDependencies(srcRiff, descriptor.componentId, srcStage, &names, &hasDependencies)) {
            MapDataLogChunk(2, fileName, u"corrupt", row.name, srcStage, MAP_CHUNK_DEPENDENCIES);
            MsProgressPopTask(progress);
            break;
        }
        const u32 srcId = MapChunkId(descriptor.componentId, MAP_CHUNK_DATA, srcStage);
        u32 srcBytes = 0;
        const void *src = RiffChunkReadLock(srcRiff, srcId, &srcBytes);
        if (!src && !hasDependencies) {
            if (row.handlers.create && !MustBePresent(descriptor.componentId)) {
                // Nothing is written: the loader makes the default.
                MsProgressPopTask(progress);
                // continue still advances done, so a component left to its default counts as
                // finished in the test for completeness at the end.
                continue;
            }
            MapDataLogChunk(2, fileName, u"missing", row.name, srcStage, MAP_CHUNK_DATA);
            MsProgressPopTask(progress);
            break;
        }
        const u32 dstId = MapChunkId(descriptor.componentId, MAP_CHUNK_DATA, targetStage);
        TArray<u8> *dstBuffer = RiffChunkWriteLock(dstRiff, dstId);
        ASSERT(dstBuffer);
        dstBuffer->m_chunkSize = 0x20000;
        bool bloated = true;
        if (row.handlers.bloat)
            bloated =
                row.handlers.bloat(targetStage, mapType, srcBytes, src,
                                   hasDependencies ? names.Ptr() : nullptr, &state, progress, dstBuffer);
        // Covers a row without a bloat handler as well as one that succeeded without writing.
        // Output of a handler that failed may be incomplete, but it never leaves this function
        // because the new file is then not saved.
        if (bloated && !dstBuffer->Count()) MsAppendBytes(dstBuffer, src, srcBytes);
        RiffChunkWriteUnlock(dstRiff, dstId);
        if (src) RiffChunkReadUnlock(srcRiff, srcId);
        if (!bloated) {
            // Names the source stage, since the chunk that could not be converted is the one read,
            // not the one written.
            MapDataLogChunk(2, fileName, u"corrupt", row.name, srcStage, MAP_CHUNK_DATA);
            MsProgressPopTask(progress);
            break;
        }
        if (hasDependencies) {
            // The names are written unchanged under the id of the target stage, where a load of
            // the new file at that stage looks for them.
            const u32 depId = MapChunkId(descriptor.componentId, MAP_CHUNK_DEPENDENCIES, targetStage);
            TArray<u8> *depBuffer = RiffChunkWriteLock(dstRiff, depId);
            ASSERT(depBuffer);
            MapPathWrite(names.Ptr(), depBuffer);
            RiffChunkWriteUnlock(dstRiff, depId);
        }
        MsProgressPopTask(progress);
    }
    // Runs after success and failure alike, and for all four components even when the map type
    // lacks some: a server map has no Zones or Collision. A release handler must therefore accept
    // a state in which its pointer is null.
    for (u32 componentId : s_releaseOrder) {
        if (MapBloatReleaseProc release = s_chunkInfo[componentId].handlers.release) release(&state);
    }
    // Any break leaves done below the count. The new file is then dropped, and nothing is added to
    // outBuffer.
    const bool complete = done == info.count;
    if (complete) RiffSave(dstRiff, outBuffer);
    HandleClose(dstRiff);
    HandleClose(srcRiff);
    return complete;
}

// Does not clear the thread's map slot; a caller that destroys the current map has to do that
// itself.
void MapDataDestroy(MapData *map) {
    ASSERTMSG(map, "map");
    // Every overlay is closed before its map goes.
    ASSERTMSG(!map->overlays.m_list.Head(), "!m_list.Head()");
    g_mapExternSeam.Get()->modelSetMaterialMode(0);
    const MapTypeInfo &info = s_mapTypes[map->type];
    // Last component first, so that one built on earlier components is gone before they are.
    for (u32 i = info.count; i-- > 0;) {
        const MapChunkInfo &row = s_chunkInfo[info.descriptors[i].componentId];
        if (row.handlers.destroy) row.handlers.destroy(info.loadStage, map);
    }
    delete map;
}

// The slot holds an untyped pointer and the cast is unchecked, so nothing but a MapData may be
// stored there.
MapData *MapGetCurrent() {
    return (MapData *)PropGet(PROP_SLOT_MAP);
}

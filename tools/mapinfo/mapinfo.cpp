// mapinfo: loads a map file through the client's map code and prints what loaded: the rectangle, revision and
// GUID, the file's chunks, which components the build holds, the mission's camera and start points, the
// lights, the props, cube maps, occluders and sight solids, and the locations. The props and the sight solids
// read the props' model files, which only an archive holds: they load from an archive only. The map's log
// lines go to standard error.
//
//   mapinfo FILE [--terrain|--path|--zones]
//                                  a map file on disk; a Stripped file is bloated in memory first;
//                                  --terrain adds the terrain's dims, height range and tiles; --path the
//                                  path's planes with their trapezoids and portals, its obstacles, its check
//                                  value and whether the map's expected value matched it ("mismatch 1" when
//                                  not); --zones the ground cover's definitions and zones and the placements
//                                  of each size level over the whole map
//   mapinfo "(null)"               the default map
//   mapinfo --archive ARCHIVE ID   stream 1 of the file id in a local archive (bloated from stream 0 when it
//                                  does not load, as the client does)
//
// Exit codes: 0 when the map asked for loaded, 1 when it did not (the default map stands in), 2 bad
// arguments.
#include "base/os/ospath.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/maplight.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/zones/znint.h"
#include "tools/toolargs.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Indexed by the stage and type bits of a chunk id, so the order must follow those values.
// PrintChunks checks both ranges before it looks a name up.
const char *const STAGE_NAMES[] = {"Raw", "Stripped", "Bloated"};
const char *const TYPE_NAMES[] = {"Data", "Dependencies"};

// Set by main from the one optional switch, before anything loads, and read only in PrintMap.
bool s_printTerrain = false;
bool s_printPath = false;
bool s_printZones = false;

// Returns the exit code for bad arguments, so callers can return the call itself. The text goes to
// standard error to keep it out of the report.
int Usage() {
    fprintf(stderr,
            "usage: mapinfo FILE [--terrain|--path|--zones] | mapinfo \"(null)\" | mapinfo --archive ARCHIVE ID\n");
    return 2;
}

// Returns a string by value, so a c_str() taken from it inside a printf call lives until that call
// is done.
std::string Narrow(const wchar *text) {
    char out[1024];
    StrToUtf8(out, text, sizeof(out));
    return out;
}

// Prints only the low two bits of the severity: 5 shows as 1.
void LogToStderr(u32 severity, const wchar *text) {
    fprintf(stderr, "log %u: %s\n", severity & 3, Narrow(text).c_str());
}

// The chunks of a map file in file order.
void PrintChunks(const std::string &bytes) {
    // Besides skipping files too short for a header, this keeps the unsigned subtraction in the
    // loop below from wrapping on its first pass.
    if (bytes.size() < RIFF_HEADER_BYTES) return;
    // The cast keeps a type byte above 127 from turning negative where char is signed.
    printf("file type %u, %zu bytes\n", (u8)bytes[4], bytes.size());
    size_t at = RIFF_HEADER_BYTES;
    while (bytes.size() - at >= RIFF_CHUNK_HDR_BYTES) {
        u32 id, size;
        // Copied and not read through a u32 pointer, as a chunk of odd size leaves the next header
        // unaligned.
        memcpy(&id, bytes.data() + at, 4);
        memcpy(&size, bytes.data() + at + 4, 4);
        // Compares the size with what remains instead of adding it to the offset. Since a chunk
        // that passes ends inside the file, the offset never exceeds the file size and the loop's
        // subtraction stays valid.
        if (size > bytes.size() - at - RIFF_CHUNK_HDR_BYTES) {
            printf("chunk %#x runs past the end\n", id);
            break;
        }
        // The id packs three fields: the component in the bits below TYPE_SHIFT, the type in the
        // four bits from there, and the stage from MAP_STAGE_SHIFT up.
        const u32 component = id & ((1u << TYPE_SHIFT) - 1), type = id >> TYPE_SHIFT & 15,
                  stage = id >> MAP_STAGE_SHIFT;
        // All three parts must be in range before they index a table; any other id is printed raw.
        if (component < MAP_COMPONENTS && type < MAP_CHUNK_TYPES && stage < MAP_STAGES)
            printf("chunk %s %s %s %u bytes\n", Narrow(MapDataGetChunkInfo(component).name).c_str(),
                   STAGE_NAMES[stage], TYPE_NAMES[type], size);
        else
            printf("chunk %#x %u bytes\n", id, size);
        at += RIFF_CHUNK_HDR_BYTES + size;
    }
}

// Looks for the header component's data chunk at the Stripped stage. Bytes that do not open as a
// RIFF give false, so FromFile passes them on unchanged and leaves the verdict to MapFileLoad.
bool IsStripped(const std::string &bytes) {
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)bytes.size(), bytes.data());
    if (!riff) return false;
    u32 size = 0;
    const void *header =
        RiffChunkReadLock(riff, MapChunkId(MAP_COMPONENT_HEADER, MAP_CHUNK_DATA, MAP_STAGE_STRIP), &size);
    // Unlocked only when the lock gave a pointer. After this the pointer is just compared with
    // null, not read.
    if (header) RiffChunkReadUnlock(riff, MapChunkId(MAP_COMPONENT_HEADER, MAP_CHUNK_DATA, MAP_STAGE_STRIP));
    HandleClose(riff);
    return header != nullptr;
}

// The parameters, component list and mission are printed for any map. The other parts hang off
// pointers that may be null and are skipped then; path, terrain and zones also need their switch.
void PrintMap(const MapData *map) {
    const MapParams &p = map->params;
    printf("rectangle %g %g %g %g (%g x %g chunks)\n", p.minX, p.minY, p.maxX, p.maxY,
           (p.maxX - p.minX) / CHUNK_DIMS, (p.maxY - p.minY) / CHUNK_DIMS);
    printf("revision %u flags %#010x\n", MapParamsRevision(p), p.flags);
    printf("guid %08x-%08x-%08x-%08x\n", p.guid[0], p.guid[1], p.guid[2], p.guid[3]);
    const MapTypeInfo &type = MapDataGetTypeInfo(map->type);
    for (u32 i = 0; i < type.count; ++i) {
        const u32 id = type.descriptors[i].componentId;
        // main registers these two only in archive mode, so for a map from disk they get a message
        // of their own instead of "pending".
        const bool fromModels = id == MAP_COMPONENT_PROPS || id == MAP_COMPONENT_SIGHT;
        printf("component %s %s\n", Narrow(MapDataGetChunkInfo(id).name).c_str(),
               MapDataIsCoreComponent(id)         ? "core"
               : MapDataIsComponentRegistered(id) ? "built"
               : fromModels                       ? "not read (its models come from an archive: --archive)"
                                                  : "pending (kept nothing)");
    }
    const MapMission &mission = map->mission;
    printf("camera eye (%g, %g, %g) target (%g, %g, %g)\n", mission.previewEye.x, mission.previewEye.y,
           mission.previewEye.z, mission.previewTarget.x, mission.previewTarget.y, mission.previewTarget.z);
    for (u32 kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        printf("starts %u: %u", kind, MapMissionGetStartCount(&mission, kind));
        for (u32 i = 0; i < MapMissionGetStartCount(&mission, kind); ++i) {
            const MapStartPoint *s = MapMissionGetStartPoint(&mission, kind, i);
            printf(" (%g, %g, %.4f, %u)", s->x, s->y, s->angle, s->value);
        }
        printf("\n");
    }
    if (map->light) {
        printf("lights %u\n", map->light->descs.Count());
        for (u32 i = 0; i < map->light->descs.Count(); ++i) {
            const MapLightDesc &l = map->light->descs[i];
            // The colour elements are printed from index 2 down to 0, the reverse of their stored
            // order.
            printf("light (%g, %g, %g) near %g far %g colour %u %u %u intensity %g\n", l.position[0],
                   l.position[1], l.position[2], l.nearDist, l.farDist, l.color[2], l.color[1], l.color[0],
                   l.intensity);
        }
    }
    if (map->props)
        printf("props %u (%u drawn everywhere)\n", map->props->propArray.Count(),
               map->props->globalProps.Count());
    if (map->cubeMap) {
        printf("cube maps %u\n", map->cubeMap->samples.Count());
        for (u32 i = 0; i < map->cubeMap->samples.Count(); ++i) {
            const CubeMapSample &c = map->cubeMap->samples[i];
            printf("cube map (%g, %g, %g) flags %#x\n", c.position.x, c.position.y, c.position.z, c.flags);
        }
    }
    if (map->occluders) printf("occluders %u\n", map->occluders->planes.Count());
    // The sight component can exist without its data, so both pointers are tested.
    if (map->sight && map->sight->data)
        printf("sight placements %u node bytes %u\n", map->sight->data->placements.Count(),
               map->sight->data->nodes.Count());
    if (s_printPath && map->path) {
        const PathStaticData *data = map->path->staticData;
        printf("path planes %u\n", data->map.Count());
        for (u32 i = 0; i < data->map.Count(); ++i)
            printf("path plane %u trapezoids %u portals %u start points %u\n", i, data->map[i].trapezoidCount,
                   data->map[i].portalCount, data->map[i].startPointCount);
        printf("path obstacles %u in %u x %u cells\n", data->grid.obstacles.Count(), data->grid.width,
               data->grid.height);
        printf("path check 0x%08X mismatch %u\n", data->checkValue, data->outOfSync);
    }
    if (s_printTerrain && map->terrain) {
        TrnTerrain *terrain = map->terrain;
        TrnMapMgr &mgr = terrain->mapMgr;
        // Both ends start from a real sample, not from 0; otherwise heights of 120 to 300 would
        // report a low of 0.
        f32 lo = mgr.heights.At(0, 0), hi = lo;
        for (u32 y = 0; y < mgr.dims.y; ++y)
            for (u32 x = 0; x < mgr.dims.x; ++x) {
                const f32 h = mgr.heights.At(x, y);
                lo = h < lo ? h : lo, hi = h > hi ? h : hi;
            }
        // Sums the sizes of the separate shadow entries for the line printed below.
        u32 shadowBytes = 0;
        for (u32 i = 0; i < mgr.shadows.entries.Count(); ++i) shadowBytes += mgr.shadows.entries[i].bytes;
        printf("terrain dims %u x %u\n", terrain->dims.x, terrain->dims.y);
        printf("terrain heights %g .. %g\n", lo, hi);
        printf("terrain tiles %u textures %u\n", mgr.GetTileCount(), terrain->tex.tileTextureCount);
        printf("terrain view radius %u elevation %.4f shadow bytes %u\n", terrain->update.viewRadius,
               terrain->tex.elevation, shadowBytes);
    }
    if (s_printZones && map->zones) {
        ZonesData *zones = map->zones;
        u32 defs = 0;
        // Slot 0 is skipped because definition ids start at 1, and a null slot is an id without a
        // definition. With only slots 1 and 3 filled the count is 2.
        for (u32 id = 1; id < zones->defs.m_defArray.Count(); ++id) defs += zones->defs.m_defArray[id] != nullptr;
        printf("zones definitions %u zones %u textures %u\n", defs, zones->store.zones.Count(),
               zones->tables.byOrdinal.Count() - 1);
        // Has to come before the exports below, which are passed the zones but no terrain.
        ZonesSetTerrain(zones, map->terrain);
        // Each level's placements: the export from a level less the export from the next.
        u32 counts[ZONE_LEVEL_COUNT + 1] = {};
        // Testing and decrementing in one expression lets the unsigned level reach 0 without
        // wrapping. The slot past the last level is never filled and stays 0.
        for (u32 level = ZONE_LEVEL_COUNT; level-- > 0;) {
            // A fresh array for each pass, so every count covers one export only.
            TArray<ZoneExportRecord> records(4096);
            ZonesExportPlacements(zones, level, 0, &records);
            counts[level] = records.Count();
        }
        // If three levels exported 100, 40 and 10 records, this prints 60, 30 and 10. The last
        // level subtracts the spare zero slot, so it needs no special case.
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
            printf("zones level %u placements %u\n", level, counts[level] - counts[level + 1]);
    }
    if (map->locations) {
        // Prints one line per kind even when it has no points, so the number of lines is the same
        // for any map with locations.
        for (u32 kind = 0; kind < LOCATION_KINDS; ++kind) {
            const TArray<LocationPoint> &points = map->locations->points[kind];
            printf("locations %u: %u", kind, points.Count());
            for (u32 i = 0; i < points.Count(); ++i)
                printf(" (%g, %g, %.4f, %g)", points[i].x, points[i].y, points[i].angle, points[i].value);
            printf("\n");
        }
    }
}

// A map file on disk, bloated in memory when it is Stripped.
int FromFile(const char *path) {
    std::string bytes;
    // An empty file is reported like one that cannot be read, so the code below has at least one
    // byte.
    if (!ToolReadFile(path, &bytes) || bytes.empty()) {
        fprintf(stderr, "mapinfo: cannot read %s\n", path);
        return 1;
    }
    wchar name[MAX_PATH];
    // The map code takes wide names; the narrow path is kept for the messages.
    StrFromUtf8(name, path, MAX_PATH);
    TArray<u8> loaded;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // Both branches fill the same buffer, bloated or copied, so the rest of the function need not
    // know which kind of file it was given.
    if (IsStripped(bytes)) {
        if (!MapDataBloat(name, (u32)bytes.size(), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                          &loaded)) {
            printf("the Stripped file does not bloat\n");
            return 1;
        }
        printf("bloated from Stripped: %u bytes\n", loaded.Count());
    } else {
        loaded.Copy((const u8 *)bytes.data(), (u32)bytes.size());
    }
    // Printed before the load, so a file that fails to load still shows its chunks. For a Stripped
    // file these are the chunks after bloating, not those on disk.
    PrintChunks(std::string((const char *)loaded.Ptr(), loaded.Count()));
    MapData *map = MapFileLoad(name, MAP_TYPE_CLIENT, nullptr, &loaded, &progress);
    if (!map) {
        printf("the map does not load\n");
        return 1;
    }
    printf("loaded %s\n", path);
    PrintMap(map);
    // The map from MapFileLoad belongs to this function, unlike the current map that Loaded prints
    // and ends with MapDestroy.
    MapDataDestroy(map);
    return 0;
}

// Through the map API: "(null)" or an archive path.
int Loaded(const wchar *fileName, bool asked) {
    // Leaves its result as the current map, which is printed whether it came from the file or is
    // the default one standing in.
    MapLoad(fileName, nullptr, nullptr, nullptr);
    const bool loadedFile = MapLoadedFile();
    if (!loadedFile) printf("Creating default map\n");
    PrintMap(MapGetCurrent());
    MapDestroy();
    // With asked set, the default map is what the user wanted, so it counts as success. Otherwise
    // only a map read from the file gives 0.
    return asked || loadedFile ? 0 : 1;
}

int FromArchive(const char *archivePath, u32 fileId) {
    wchar wide[MAX_PATH];
    // A path that cannot be converted is treated as a bad argument, exit code 2, while an archive
    // that does not open gives 1.
    if (!OsPathFromNarrow(archivePath, wide, MAX_PATH)) return Usage();
    u32 error = 0;
    // Opened for writing as well as reading, so a run needs write access to the archive.
    HArchive archive = ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "mapinfo: cannot open %s (error %u)\n", archivePath, error);
        return 1;
    }
    // Must precede Loaded, which hands the map code a path but no archive. The open of stream 1
    // further down passes a null archive too.
    ArchiveSetDefault(archive);
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    // Kept in a variable because the archive still has to be read and closed after the map is
    // gone.
    const int result = Loaded(path, false);
    // What stream 1 holds now.
    if (HFile file = FileOpenInArchive(nullptr, fileId, 1, FILE_OPEN_READ, nullptr)) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        // The lock can fail on its own; the file handle is closed either way. PrintChunks gets a
        // copy, and the lock is released before the close.
        if (data) {
            PrintChunks(std::string((const char *)data, bytes));
            FileUnlockData(file, data);
        }
        HandleClose(file);
    }
    // Cleared before the close, so the default never refers to a closed archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    return result;
}

} // namespace

int main(int argc, char **argv) {
    // Added first, so that log lines from registration and loading are caught.
    LogSinkAdd(LogToStderr);
    // Components have to be registered before a map loads; PrintMap lists one that is neither core
    // nor registered as not built.
    PathRegister();
    TerrainRegister();
    EnvRegister();
    MapSoundRegister();
    ZonesRegister();
    // The switch is accepted only after the file. Setting argc back to 2 lets the tests below
    // treat the call as a plain FILE or "(null)".
    if (argc == 3 && (!strcmp(argv[2], "--terrain") || !strcmp(argv[2], "--path") || !strcmp(argv[2], "--zones"))) {
        (argv[2][2] == 't' ? s_printTerrain : argv[2][2] == 'p' ? s_printPath : s_printZones) = true;
        argc = 2;
    }
    int result;
    CubeMapRegister();
    OccludersRegister();
    if (argc == 4 && !strcmp(argv[1], "--archive")) {
        // Registered in this branch only, since their models can be read only from an archive, and
        // before FromArchive loads the map.
        PropsRegister();
        SightRegister();
        u32 fileId;
        // The range starts at 1, so a file id of 0 ends in the usage text.
        if (!ToolParseNumber(argv[3], 1, 0x7FFFFFFF, &fileId)) return Usage();
        result = FromArchive(argv[2], fileId);
    } else if (argc == 2 && !strcmp(argv[1], "(null)")) {
        // Passing true makes the default map a success here; FromArchive passes false.
        result = Loaded(u"(null)", true);
    } else if (argc == 2 && argv[1][0] != '-') {
        result = FromFile(argv[1]);
    } else {
        return Usage();
    }
    fflush(stdout);
    // Takes the same function that was added at the start. The early usage returns skip this and
    // end the process with the sink still in place.
    LogSinkRemove(LogToStderr);
    return result;
}

// mapgen: writes Stripped client maps, as the file servers deliver them, from world files.
//
//   mapgen WORLD.txt OUT.map [--name NAME]   one map; its GUID is keyed by NAME (default: OUT.map as given),
//                                            the name the client will load it by
//   mapgen --atlas OUT_DIR                   the world-map art of worlds 1 and 6 (tools/mapgen/mapgenatlas.h)
//   mapgen --kit WORLDS_DIR OUT_DIR          every *.txt world of the folder, as OUT_DIR/<decimal file id>,
//                                            keyed by the archive path of the id, and the environment's
//                                            kit textures (clouds, sky ramps, fireworks) and the terrain's
//                                            tile textures under theirs
//   mapgen --path-fixture NAME OUT.map       a Bloated map holding only the named hand-made path map
//                                            (square, corridor, L, strip, maze, bridge, closed-deck)
//   mapgen --path-payload NAME OUT           the fixture's Bloated path payload alone
//   mapgen --recipe NAME OUT.map             a map holding only the named terrain recipe (flat, tiny,
//                                            random, hills, bowl, plateau, slope30below ... slope45above,
//                                            huge); "mapgen --recipe list" names them with their sizes
//   mapgen --terrain-payload NAME OUT        the recipe's Stripped Terrain payload alone (fuzzer seeds)
//   mapgen --environment-payload PRESET OUT  an Environment payload of a preset (day, dusk, overcast) with
//   two
//                                            cloud layers, a polygon record and tags (fuzzer seeds)
//
// --check auto (before the other arguments) writes each world map's path check value as the client computes
// it: the map is bloated once by the client's own code and its Path chunk written again with the value that
// build gave, so the map loads in sync. Without it the world file's value (check VALUE, 0 when not given)
// stands.
//
// Each map written prints one line: the world, its id, its chunks and the sections still pending a writer.
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/terrain/trndata.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgenatlas.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgentiles.h"
#include "tools/toolfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: mapgen [--check auto] WORLD.txt OUT.map [--name NAME]\n       mapgen [--check "
                    "auto] --kit WORLDS_DIR OUT_DIR\n       mapgen --atlas OUT_DIR\n"
                    "       mapgen --path-fixture NAME OUT.map\n       mapgen --path-payload NAME OUT\n"
                    "       mapgen --recipe NAME|list [OUT.map]\n");
    return 2;
}

std::u16string Wide(const std::string &text) {
    std::vector<wchar> wide(text.size() + 1);
    StrFromUtf8(wide.data(), text.c_str(), (u32)wide.size());
    return wide.data();
}

bool s_checkAuto = false;

// The check value the client's build gives the Stripped map: false when it does not bloat or load.
bool ClientCheckValue(const MapGenBytes &stripped, const std::u16string &keyName, u32 *check) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> bloated;
    if (!MapDataBloat(keyName.c_str(), (u32)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                      MAP_STAGE_BLOAT, &progress, &bloated))
        return false;
    MapData *map =
        MapDataLoad(MAP_TYPE_CLIENT, keyName.c_str(), nullptr, bloated.Count(), bloated.Ptr(), &progress);
    if (!map) return false;
    const bool built = map->path && map->path->staticData->map.Count();
    if (built) *check = map->path->staticData->checkValue;
    MapDataDestroy(map);
    return built;
}

bool Write(const MapGenWorld &given, const std::string &out, const std::u16string &keyName) {
    u32 written = 0;
    std::string error;
    MapGenWorld world = given;
    if (s_checkAuto && world.hasPath) {
        const MapGenBytes first = MapGenWriteWorld(world, keyName, &written, &error);
        if (first.empty() || !ClientCheckValue(first, keyName, &world.pathCheck)) {
            fprintf(stderr, "mapgen: %s: the client's build of the path failed\n", world.name.c_str());
            return false;
        }
        printf("mapgen: %s: path check 0x%08X\n", world.name.c_str(), world.pathCheck);
    }
    const MapGenBytes bytes = MapGenWriteWorld(world, keyName, &written, &error);
    if (bytes.empty()) {
        fprintf(stderr, "mapgen: %s\n", error.c_str());
        return false;
    }
    if (!ToolWriteFile(out.c_str(), bytes.data(), bytes.size())) {
        fprintf(stderr, "mapgen: cannot write %s\n", out.c_str());
        return false;
    }
    std::string pending;
    for (const std::string &section : MapGenSections())
        if (world.pending.count(section)) pending += (pending.empty() ? "" : ", ") + section;
    printf("mapgen: %s (%u): %u x %u chunks, %u chunks written, %zu bytes; pending: %s\n", world.name.c_str(),
           world.id, world.chunksX, world.chunksY, written, bytes.size(),
           pending.empty() ? "none" : pending.c_str());
    return true;
}

int Kit(const std::string &worlds, const std::string &out) {
    DIR *dir = opendir(worlds.c_str());
    if (!dir) {
        fprintf(stderr, "mapgen: cannot open %s\n", worlds.c_str());
        return 1;
    }
    std::vector<std::string> files;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) files.push_back(name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) {
        MapGenWorld world;
        std::string error;
        if (!MapGenReadWorld(worlds + "/" + file, &world, &error)) {
            fprintf(stderr, "mapgen: %s\n", error.c_str());
            return 1;
        }
        if (!world.id) {
            fprintf(stderr, "mapgen: %s has no file id\n", file.c_str());
            return 1;
        }
        if (!Write(world, out + "/" + std::to_string(world.id), MapGenArchivePath(world.id))) return 1;
    }
    std::vector<std::pair<u32, MapGenBytes>> kit = MapGenEnvironmentKit();
    for (auto &file : MapGenTileKit()) kit.push_back(std::move(file));
    for (auto &file : MapGenPropKit()) kit.push_back(std::move(file));
    for (const auto &[id, bytes] : kit) {
        const std::string path = out + "/" + std::to_string(id);
        FILE *file = fopen(path.c_str(), "wb");
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            fprintf(stderr, "mapgen: cannot write %s\n", path.c_str());
            if (file) fclose(file);
            return 1;
        }
        fclose(file);
    }
    return 0;
}

int PathFixture(const std::string &name, const std::string &out, bool payloadOnly) {
    MapGenPathFixture fixture;
    if (!MapGenPathFixtureByName(name, &fixture)) {
        std::string names;
        for (const std::string &known : MapGenPathFixtureNames()) names += " " + known;
        fprintf(stderr, "mapgen: no path fixture '%s'; there are:%s\n", name.c_str(), names.c_str());
        return 1;
    }
    const MapGenBytes bytes =
        payloadOnly ? MapGenPathBloatedPayload(fixture) : MapGenPathFixtureMap(fixture, Wide(out));
    if (!ToolWriteFile(out.c_str(), bytes.data(), bytes.size())) {
        fprintf(stderr, "mapgen: cannot write %s\n", out.c_str());
        return 1;
    }
    printf("mapgen: path fixture %s: %zu planes, %zu bytes\n", name.c_str(), fixture.planes.size(),
           bytes.size());
    return 0;
}

int Recipe(const char *name, const char *out, bool payloadOnly = false) {
    for (const MapGenRecipe &recipe : MapGenRecipes()) {
        if (!strcmp(name, "list")) {
            printf("%s %u x %u chunks: %s\n", recipe.name, recipe.chunksX, recipe.chunksY, recipe.lines);
            continue;
        }
        if (strcmp(name, recipe.name)) continue;
        if (!out) return Usage();
        MapGenWorld world;
        world.name = recipe.name;
        world.chunksX = recipe.chunksX, world.chunksY = recipe.chunksY;
        world.hasTerrain = true;
        std::string lines = recipe.lines;
        for (size_t start = 0; start < lines.size();) {
            const size_t stop = std::min(lines.find(';', start), lines.size());
            std::vector<std::string> words;
            std::string word;
            for (size_t i = start; i <= stop; ++i) {
                if (i == stop || lines[i] == ' ') {
                    if (!word.empty()) words.push_back(word);
                    word.clear();
                } else {
                    word += lines[i];
                }
            }
            world.terrainRecipes.push_back(words);
            start = stop + 1;
        }
        world.tileFiles = {500100, 500101, 500102};
        if (payloadOnly) {
            MapGenBytes payload;
            std::string error;
            if (!MapGenWorldTerrain(world, &payload, &error) ||
                !ToolWriteFile(out, payload.data(), payload.size())) {
                fprintf(stderr, "mapgen: %s %s\n", out, error.c_str());
                return 1;
            }
            return 0;
        }
        if (!Write(world, out, Wide(out))) return 1;
        // What the map's terrain holds, for comparing with what the client loads.
        MapGenTerrain terrain;
        MapGenTerrainInit(world.chunksX, world.chunksY, &terrain);
        f32 rect[4];
        MapGenWorldRect(world, rect);
        std::string error;
        for (const std::vector<std::string> &words : world.terrainRecipes)
            MapGenTerrainRecipe(words, rect, &terrain, &error);
        const auto [lo, hi] = std::minmax_element(terrain.heights.begin(), terrain.heights.end());
        printf("terrain dims %u x %u\nterrain heights %d .. %d\nterrain tiles %zu\n", terrain.dimsX,
               terrain.dimsY, *lo, *hi, terrain.tileTypes.size());
        return 0;
    }
    if (!strcmp(name, "list")) return 0;
    fprintf(stderr, "mapgen: unknown recipe %s (mapgen --recipe list)\n", name);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "--check")) {
        if (strcmp(argv[2], "auto")) return Usage();
        s_checkAuto = true;
        PathRegister();
        TerrainRegister();
        argv += 2;
        argc -= 2;
    }
    if (argc == 4 && !strcmp(argv[1], "--kit")) return Kit(argv[2], argv[3]);
    if (argc == 3 && !strcmp(argv[1], "--atlas")) {
        std::string error;
        if (MapAtlasWrite(argv[2], &error)) return 0;
        fprintf(stderr, "mapgen: %s\n", error.c_str());
        return 1;
    }
    if (argc == 4 && !strcmp(argv[1], "--path-fixture")) return PathFixture(argv[2], argv[3], false);
    if (argc == 4 && !strcmp(argv[1], "--path-payload")) return PathFixture(argv[2], argv[3], true);
    if ((argc == 3 || argc == 4) && !strcmp(argv[1], "--recipe"))
        return Recipe(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 4 && !strcmp(argv[1], "--terrain-payload")) return Recipe(argv[2], argv[3], true);
    if (argc == 4 && !strcmp(argv[1], "--environment-payload")) {
        MapGenEnvironment environment;
        std::vector<std::u16string> names;
        std::string error;
        if (!MapGenEnvironmentPreset({{"preset", argv[2]}, {"clouds", "2"}}, &environment, &names, &error)) {
            fprintf(stderr, "mapgen: %s\n", error.c_str());
            return 1;
        }
        MapGenEnvironment::Local local;
        local.set = {1, 0, 0, 1, 0, 0, 1, 0};
        environment.locals.push_back(local);
        environment.tags.push_back({9, 1, 1});
        environment.hasPolygons = true;
        environment.polygons.push_back({1, {{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}});
        const MapGenBytes payload = MapGenEnvironmentPayload(environment);
        return ToolWriteFile(argv[3], payload.data(), payload.size()) ? 0 : 1;
    }
    if (argc != 3 && !(argc == 5 && !strcmp(argv[3], "--name"))) return Usage();
    MapGenWorld world;
    std::string error;
    if (!MapGenReadWorld(argv[1], &world, &error)) {
        fprintf(stderr, "mapgen: %s\n", error.c_str());
        return 1;
    }
    return Write(world, argv[2], Wide(argc == 5 ? argv[4] : argv[2])) ? 0 : 1;
}

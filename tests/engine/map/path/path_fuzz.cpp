// libFuzzer target of the Bloated path payload: the bytes through the loader; a path that loads is asked to
// locate, walk and search between points taken from its own trapezoids and a few fixed ones. Seeded with the
// hand-made path maps of tools/mapgen. No query may fail an assertion or hang, and every search leaves its
// scratch empty.
#include "engine/map/path/pathapi.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// The walk's and the location's warnings are rate-limited log lines; here they go nowhere.
void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "path fuzzer: %s\n", what);
    abort();
}

const u32 GUID[4] = {1, 2, 3, 4};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapRect rect = {-3072, -3072, 3072, 3072};
    PathState *path = PathLoad(GUID, rect, (u32)size, size ? data : nullptr, &progress);
    if (!path) return 0;
    std::vector<MapPoint> points = {{500, 500, 0, nullptr}, {-20, 30, 0, nullptr}, {100, 900, 1, nullptr}};
    for (u32 plane = 0; plane < PathGetPlaneCount(path) && plane < 4; ++plane) {
        const PathMap &map = path->staticData->map[plane];
        for (u32 i = 0; i < map.trapezoidCount && i < 3; ++i) {
            const PathTrapezoid &t = map.trapezoids[i];
            points.push_back({(t.topLeftX + t.bottomRightX) / 2, (t.topY + t.bottomY) / 2, plane, nullptr});
        }
    }
    MapPoint out[16];
    for (size_t i = 0; i < points.size(); ++i) {
        MapPoint located;
        PathLocate(path, points[i], &located);
        PathIsPointWalkable(path, rect, points[i]);
        u32 count = 0;
        PathDir(path, points[i], {0.6f, 0.8f}, 700, false, 16, &count, out);
        PathDir(path, points[i], {-1, 0}, 300, true, 16, &count, out);
        const MapPoint &goal = points[(i + 1) % points.size()];
        PathFind(path, points[i], goal, 5000, 16, &count, out);
        if (count > 16) Fail("more points than asked for");
        if (path->openList.Count() || path->liveNodes.Count()) Fail("a search left its scratch");
    }
    if (PathGetPlaneCount(path)) {
        u32 dims[2];
        TArray<u8> tiles;
        PathGetTileMap(path, {0, 0, 960, 480}, dims, &tiles);
    }
    PathDestroy(path);
    return 0;
}

// mappath: the path between two points of a Bloated map file, as the map API finds it.
//
//   mappath MAP X0 Y0 X1 Y1 [PLANE0 PLANE1]
//
// Prints one line per point of the path ("point X Y plane P"), then "points N"; "points 0" when there is no
// way. Exit status 1 when the map does not load.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathmap.h"
#include "tools/toolargs.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage() {
    fprintf(stderr, "usage: mappath MAP X0 Y0 X1 Y1 [PLANE0 PLANE1]\n");
    return 2;
}

bool ParseFloat(const char *text, f32 *out) {
    char *end = nullptr;
    *out = strtof(text, &end);
    return *text && !*end;
}

void LogToStderr(u32 severity, const wchar *text) {
    char narrow[1024];
    StrToUtf8(narrow, text, sizeof(narrow));
    fprintf(stderr, "%u: %s\n", severity, narrow);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6 && argc != 8) return Usage();
    f32 v[4];
    for (u32 i = 0; i < 4; ++i)
        if (!ParseFloat(argv[2 + i], &v[i])) return Usage();
    u32 planes[2] = {0, 0};
    if (argc == 8 && (!ToolParseNumber(argv[6], 0, 0xFFFF, &planes[0]) ||
                      !ToolParseNumber(argv[7], 0, 0xFFFF, &planes[1])))
        return Usage();
    std::string bytes;
    if (!ToolReadFile(argv[1], &bytes) || bytes.empty()) {
        fprintf(stderr, "mappath: cannot read %s\n", argv[1]);
        return 1;
    }
    LogSinkAdd(LogToStderr);
    PathRegister();
    wchar name[260];
    StrFromUtf8(name, argv[1], 260);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapData *map = MapDataLoad(MAP_TYPE_CLIENT, name, nullptr, (u32)bytes.size(), bytes.data(), &progress);
    if (!map) {
        fprintf(stderr, "mappath: %s does not load\n", argv[1]);
        return 1;
    }
    PropSet(PROP_SLOT_MAP, map);
    const MapPoint start = {v[0], v[1], planes[0], nullptr}, goal = {v[2], v[3], planes[1], nullptr};
    MapPoint points[64];
    u32 count = 0;
    MapPathFind(&start, &goal, 1e6f, 64, &count, points);
    for (u32 i = 0; i < count; ++i)
        printf("point %g %g plane %u\n", points[i].x, points[i].y, points[i].plane);
    printf("points %u\n", count);
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
    LogSinkRemove(LogToStderr);
    return 0;
}

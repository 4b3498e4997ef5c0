// libFuzzer target of the path build: a terrain of fuzzed heights, fuzzed start points and fuzzed polylines
// of three maps (walls, portal edges, start records) through the walkability flood and the trapezoid builder;
// a build that succeeds must give planes the loader reads. No consistency failure of the content may reach an
// assertion, and nothing may hang.
#include "engine/map/mapdef.h"
#include "engine/map/path/pathbuildmap.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <cstdio>
#include <cstdlib>

// The build's failures are log lines; here they go nowhere.
void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

namespace {

struct Bytes {
    const u8 *p, *end;
    u8 Next() { return p < end ? *p++ : 0; }
    bool Left() const { return p < end; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > 4096) return 0;
    Bytes in{data, data + size};
    const u32 cols = 2 + in.Next() % 24, rows = 2 + in.Next() % 24, revision = in.Next() % 4;
    const u32 checkFlag = in.Next() & 1;
    std::vector<f32> heights(cols * rows);
    for (f32 &h : heights) h = (f32)(i8)in.Next() * 3.0f;
    const f32 width = 96.0f * (f32)cols, height = 96.0f * (f32)rows;
    auto coordinate = [&](f32 span) { return ((f32)in.Next() - 32.0f) * (span + 200.0f) / 192.0f - 100.0f; };
    std::vector<MathVec2> starts(in.Next() % 4);
    for (MathVec2 &s : starts) s = {coordinate(width), coordinate(height)};
    // Polylines: five bytes a vertex.
    std::vector<PathSourceRecord> records;
    while (in.Left() && records.size() < 200) {
        PathSourceRecord r{};
        r.x = coordinate(width);
        r.y = coordinate(height);
        const u8 flags = in.Next();
        r.flags = flags & 0x1F;
        r.map = flags >> 6;
        r.otherMap = in.Next() % 3;
        r.pair = in.Next() % 4;
        records.push_back(r);
    }
    PathBuildInput input;
    std::vector<MathVec2> outlines;
    for (size_t i = 0; i + 1 < records.size(); ++i)
        if (!(records[i].flags & (PATH_SOURCE_START | PATH_SOURCE_LAST)))
            outlines.push_back({records[i].x, records[i].y}),
                outlines.push_back({records[i + 1].x, records[i + 1].y});
    std::vector<MathVec2> snapped;
    for (const MathVec2 &s : starts) {
        snapped.push_back({PathSnapStart(s.x), PathSnapStart(s.y)});
        input.starts.Add({snapped.back().x, snapped.back().y, 0});
    }
    const PathTerrainInput terrain = {revision, cols, rows, heights.data(), 0, height, checkFlag};
    if (!PathTerrainFloodBuild(terrain, (u32)snapped.size(), snapped.data(), (u32)outlines.size(),
                               outlines.data(), &input.segments))
        return 0;
    for (u32 i = 0; i < 3; ++i) input.planeProps.Add((u16)i);
    if (!PathBuildAddPolylines((u32)records.size(), records.data(), 3, &input)) return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> planes;
    if (!PathBuildMaps(input, &progress, &planes)) return 0;
    // The built planes through the loader.
    TArray<u8> b;
    MsAppendU32(&b, PATH_MAGIC);
    MsAppendU32(&b, PATH_VERSION);
    MsAppendU32(&b, 1);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 7, 2, nullptr, &b);
    MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 8, planes.Count(), nullptr, &b);
    MsAppendBytes(&b, planes.Ptr(), planes.Count());
    MsChunkWriteTag(MAP_STAGE_BLOAT, 12, 2, nullptr, &b);
    MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 13, 6, nullptr, &b);
    for (u32 i = 0; i < 3; ++i) MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 14, 5, nullptr, &b);
    MsAppendU32(&b, 0);
    MsAppendU8(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &b);
    const u32 guid[4] = {1, 2, 3, 4};
    // No obstacle grid: the empty rectangle's.
    PathState *path = PathLoad(guid, MapRect{}, b.Count(), b.Ptr(), &progress);
    if (path) PathDestroy(path);
    return 0;
}

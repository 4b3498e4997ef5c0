// hudbench mapview: the world map view alone on the software device over the kit's world-map art (tools/mapgen's
// atlas, written into an archive of its own), panned west to east across the world a tick at a time. Prints a
// line for every detail chunk the cache loads ("tick N load X Y") and drops ("tick N evict X Y"), then the
// cache's count, and draws the last tick.
//   hudbench mapview [--world N] [--ticks N] [--seconds S] [--out FILE.bmp]
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "game/const/constworld.h"
#include "game/ui/game/map/gmmapview.h"
#include "tools/demohost/demohost.h"
#include "tools/mapgen/mapgenatlas.h"
#include "tools/toolcapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr u32 WIDTH = 512, HEIGHT = 384;

using ChunkSet = std::set<std::pair<u32, u32>>;

ChunkSet Loaded(const GmMapView *view) {
    ChunkSet loaded;
    for (u32 y = 0; y < view->chunkCY; ++y)
        for (u32 x = 0; x < view->chunkCX; ++x)
            if (const GmMapChunk *chunk = GmMapChunkCacheFind(&view->cache, x, y))
                if (chunk->model) loaded.insert({x, y});
    return loaded;
}
ChunkSet Cached(const GmMapView *view) {
    ChunkSet cached;
    for (u32 y = 0; y < view->chunkCY; ++y)
        for (u32 x = 0; x < view->chunkCX; ++x)
            if (GmMapChunkCacheFind(&view->cache, x, y)) cached.insert({x, y});
    return cached;
}

// The atlas of the world with the detail chunks of the rows the pan crosses.
bool WriteArchive(const std::string &path, u32 world, u32 firstRow) {
    const std::u16string wide = DemoHostWide(path.c_str());
    HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) return false;
    bool ok = true;
    const ConstWorldData *row = ConstWorldGet(world);
    for (const auto &[id, bytes] : MapAtlasWorldFiles(world, {0, firstRow, row->chunkCX, 2})) {
        HFile file = FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        if (!file || bytes.empty()) {
            ok = false;
            if (file) HandleClose(file);
            continue;
        }
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    HandleClose(archive);
    ExeFileWaitAllClosed();
    return ok;
}

int Usage() {
    fprintf(stderr, "usage: hudbench mapview [--world N] [--ticks N] [--seconds S] [--out FILE.bmp]\n");
    return 2;
}

} // namespace

int HudBenchMapView(int argc, char **argv) {
    u32 world = 1, ticks = 30;
    float seconds = 1;
    const char *out = nullptr;
    for (int i = 2; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return Usage();
        if (!strcmp(argv[i], "--world"))
            world = (u32)atoi(value);
        else if (!strcmp(argv[i], "--ticks"))
            ticks = (u32)atoi(value);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = (float)atof(value);
        else if (!strcmp(argv[i], "--out"))
            out = value;
        else
            return Usage();
    }
    if (world >= WORLDS || !ticks || ticks > 100000 || !(seconds > 0 && seconds <= 60)) return Usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    LogSinkAdd(DemoHostLogToStderr);
    char folder[] = "/tmp/hudbench-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "hudbench: no temporary folder\n");
        return 1;
    }
    const std::string path = std::string(folder) + "/atlas.dat";
    int result = 0;
    {
        UiBenchHost host;
        host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        HGrDevice device = host.Start(WIDTH, HEIGHT);
        const ConstWorldData *worldRow = ConstWorldGet(world);
        const float y0 = (float)(worldRow->top + worldRow->height) / 2 - HEIGHT / 2.0f;
        if (!WriteArchive(path, world, y0 > 0 ? (u32)(y0 / 512) : 0)) {
            fprintf(stderr, "hudbench: cannot write the atlas of world %u\n", world);
            result = 1;
        }
        HArchive archive = nullptr;
        if (!result) {
            PropContext *context = PropContextGet();
            PropContextSet(nullptr);
            const std::u16string wide = DemoHostWide(path.c_str());
            archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ, nullptr, nullptr);
            if (archive) ArchiveSetDefault(archive);
            PropContextSet(context);
            if (!archive) {
                fprintf(stderr, "hudbench: cannot open the atlas\n");
                result = 1;
            }
        }
        if (!result) {
            GmMapView *view = GmMapViewCreate(world, GM_MAP_VIEW_OVERLAYS);
            GmMapViewSetTransparency(view, 1);
            const ConstWorldData *row = worldRow;
            // From the world's west edge to its east edge over the ticks, through its middle row.
            const float span = (float)(row->width - row->left) > WIDTH ? (float)(row->width - row->left) - WIDTH : 0;
            ChunkSet loaded, cached;
            for (u32 tick = 0; tick < ticks; ++tick) {
                const float x0 = (float)row->left + (ticks > 1 ? span * (float)tick / (float)(ticks - 1) : 0);
                const float rect[4] = {x0, y0, x0 + WIDTH, y0 + HEIGHT};
                GmMapViewSetVisibleRect(view, rect);
                GmMapViewSetDrawRect(view, rect);
                // The reads the pan started finish before the tick's update, so what loads when does not depend
                // on how busy the machine is.
                for (GmMapChunk *chunk = view->cache.pending.Head(); chunk; chunk = view->cache.pending.Next(chunk))
                    if (chunk->file) {
                        u32 bytes = 0;
                        FileUnlockData((HFile)chunk->file, FileLockData((HFile)chunk->file, &bytes));
                    }
                GmMapViewUpdate(view, seconds);
                const ChunkSet nowLoaded = Loaded(view), nowCached = Cached(view);
                for (const auto &c : nowLoaded)
                    if (!loaded.count(c)) printf("tick %u load %u %u\n", tick, c.first, c.second);
                for (const auto &c : cached)
                    if (!nowCached.count(c)) printf("tick %u evict %u %u\n", tick, c.first, c.second);
                loaded = nowLoaded;
                cached = nowCached;
            }
            printf("cached %u loaded %zu\n", GmMapChunkCacheCount(&view->cache), loaded.size());
            GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
            GmMapViewDraw(view);
            GmMapViewDrawQuestMarker(view);
            if (out && !ToolSaveCapture(device, out)) {
                fprintf(stderr, "hudbench: cannot write %s\n", out);
                result = 1;
            }
            GrDeviceEndFrame(device);
            GmMapViewDestroy(view);
        }
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(archive);
        ExeFileWaitAllClosed();
    }
    unlink(path.c_str());
    rmdir(folder);
    return result;
}

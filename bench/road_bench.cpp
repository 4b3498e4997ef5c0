// The game view's frame as a player meets it on the meadow: the world loaded from the map kit with every
// component and the terrain's own textures, eight characters of mdlgen's hero walking about (the first the
// player's), the HUD's chat, skill bar, health, energy, target, level bar and start menu over it, all at
// 1024 x 768 on the hidden software device drawing with 2 threads (and with 1 beside it). One frame, in the
// order the program runs it, and the share of each stage:
//   agents: the agent view's update and its models collected;
//   map:    the map's update and its render lists (terrain, props, water, sky);
//   raster: the scene's models drawn and the present, where the device rasterizes every waiting draw (the
//           scene's and the HUD's pixels);
//   hud:    the frame system's pass (tick, render messages, positions, content, the cached draw of the HUD).
// The counters fps and *_pct are per frame; the goal is 30 fps on 2 cores (a release build). The HUD's panels
// run on the HUD bench's stand-ins without the kit's art, so its share is a floor.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "bench/benchcontent.h"
#include "bench/uibenchhost.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/frint.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trntex.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlformat.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/pref/prapi.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "tools/hudbench/hudhost.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgentiles.h"
#include "tools/maprun/maprun.h"
#include "tools/mdlgen/mdlgen.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 AGENTS = 8;
constexpr u32 MAP_FILE_ID = 500001;
constexpr u32 HERO_FILE = 0x7300;
constexpr u32 MONSTER_CLASS = 1, CHAR_DEF = 2;
constexpr f32 DT = 1.0f / 30;
const char *const HUD_PANELS[] = {"chat", "skillbar", "health", "energy", "target", "levelbar", "startmenu"};

enum Stage { STAGE_AGENTS, STAGE_MAP, STAGE_RASTER, STAGE_HUD, STAGE_COUNT };
const char *const STAGE_NAMES[STAGE_COUNT] = {"agents_pct", "map_pct", "raster_pct", "hud_pct"};

void NoNote(const AgentNotification *) {}
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

void Fail(const std::string &what) {
    fprintf(stderr, "road_bench: %s\n", what.c_str());
    abort();
}

void Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file) Fail("cannot write a content file");
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// The map kit (tiles, props, environment) and the hero's model in the default archive.
void WriteContent() {
    std::vector<std::pair<u32, MapGenBytes>> files = MapGenTileKit();
    for (auto &file : MapGenPropKit()) files.push_back(std::move(file));
    for (auto &file : MapGenEnvironmentKit()) files.push_back(std::move(file));
    for (const auto &[id, bytes] : files) Put(id, 0, bytes.data(), (u32)bytes.size());
    MdlGenModel model;
    MdlBytes file;
    std::string error;
    if (!MdlGenPreset("char/hero", &model) || !MdlGenBuild(model, &file, &error)) Fail("no hero: " + error);
    Put(HERO_FILE, MDL_STREAM_SHIPPED, file.data(), (u32)file.size());
    if (!MdlBloatFile(HERO_FILE, (u32)file.size(), file.data(), nullptr)) Fail("the hero does not bloat");
}

// The meadow's map, bloated into the archive and loaded.
void LoadMeadow() {
    MapGenWorld world;
    std::string error;
    if (!MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/meadow.txt", &world, &error)) Fail(error);
    wchar path[3];
    MakeArchiveFilePath(MAP_FILE_ID, path);
    const MapGenBytes stripped = MapGenWriteWorld(world, path);
    if (!MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr))
        Fail("the meadow does not bloat");
    MapLoad(path, nullptr, nullptr, nullptr);
    if (!MapLoadedFile()) Fail("the meadow does not load");
}

class Road {
public:
    Road() {
        char pattern[] = "/tmp/tn-road-bench-XXXXXX";
        if (!mkdtemp(pattern)) Fail("no temporary folder");
        m_folder = pattern;
        m_host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        const std::string archive = m_folder + "/content.arc";
        const std::u16string wide(archive.begin(), archive.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive) Fail("cannot open the content archive");
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        MapRunRegister();
        TrnTextureRegister();
        GrMaterialFileRegister();
        ModelSystemRegister();
        m_device = m_host.Start(WIDTH, HEIGHT);
        if (!m_device) Fail("no software device");
        PrefInit();
        WriteContent();
        LoadMeadow();
        StartAgents();
        m_hud.Start();
        for (const char *panel : HUD_PANELS)
            if (!m_hud.Open(panel)) Fail(std::string("no HUD panel ") + panel);
        // The terrain builds every chunk in sight before the frames are measured.
        MapSetTerrainBudget(MAP_TERRAIN_BUDGET_UNLIMITED);
        for (u32 i = 0; i < 8; ++i) Frame(nullptr);
        MapSetTerrainBudget(0);
    }
    ~Road() {
        m_hud.Stop();
        AvShutdown();
        g_avRecordSeam.Register(nullptr);
        g_avModuleSeam.Register(nullptr);
        g_avMapSeam.Register(nullptr);
        g_gameAvSeam.Register(nullptr);
        g_gameAvCharSeam.Register(nullptr);
        CharCliContextReset();
        MapDestroy();
        Pd3dTestSetRasterThreads(0);
        BenchContentClose(m_archive, m_folder);
    }
    static Road &Get() {
        static Road s_road;
        return s_road;
    }

    // One frame; seconds (may be null) receives each stage's time.
    void Frame(f64 *seconds) {
        using Clock = std::chrono::steady_clock;
        auto mark = Clock::now();
        auto lap = [&](Stage stage) {
            const auto now = Clock::now();
            if (seconds) seconds[stage] += std::chrono::duration<f64>(now - mark).count();
            mark = now;
        };
        if (m_frame++ % 90 == 0) Walk();
        // The player's camera: behind and above the player, looking past it.
        GrVec3 at{};
        AvGetAgentPosition(&at, 1);
        const MathVec3 target{at.x, at.y + 300, at.z}, eye{at.x, at.y - 900, at.z - 650}, up{0, 0, -1};
        AvSetCamera({eye.x, eye.y, eye.z}, {target.x, target.y, target.z});
        AvUpdate(DT);
        ModelSystemUpdate(DT);
        lap(STAGE_AGENTS);

        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000, (f32)WIDTH / (f32)HEIGHT,
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z},
                          {up.x, up.y, up.z});
        MathVec3 viewDir;
        MapUpdate(DT, eye, target, up, &viewDir);
        lap(STAGE_MAP);

        m_models.Truncate(0);
        const u32 before = m_models.Count();
        AvCollectModels(DT, &m_models, nullptr, nullptr);
        m_agentModels = m_models.Count() - before;
        if (m_agentModels) GrModelCaptureViewArray(m_agentModels, m_models.Ptr() + before);
        lap(STAGE_AGENTS);

        u32 clear = 0, clearColor = 0xFF808080;
        MapRender(DT, &m_models, nullptr, &clear, &clearColor);
        m_drawnModels = m_models.Count();
        lap(STAGE_MAP);

        GrDeviceValidate(m_device);
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
        if (m_models.Count()) GrDeviceRenderModels(m_device, m_models.Count(), m_models.Ptr(), 0);
        GrDeviceFlush(m_device);
        lap(STAGE_RASTER);

        TimeAdvance((u32)(DT * 1000));
        FrameTimerAdvanceAll(DT);
        FrameTickData tick{DT, DT};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        f32 elapsed = DT;
        FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
        FrameRectUpdatePass();
        FrameContentUpdate(DT);
        FrameCacheRender(DT);
        lap(STAGE_HUD);
        // The device draws its waiting draws at the present: the scene's pixels and the HUD's.
        GrDeviceEndFrame(m_device);
        lap(STAGE_RASTER);
    }

    // Which of the last frame's models DrawAgain draws.
    enum Part { PART_SCENE, PART_NONE, PART_AGENTS, PART_MAP };
    // The last frame's models of the part drawn again and presented, nothing updated.
    void DrawAgain(Part part) {
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF808080);
        // The agents' models come first in the list, the map's after them.
        u32 first = 0, count = m_models.Count();
        if (part == PART_NONE) count = 0;
        if (part == PART_AGENTS) count = m_agentModels;
        if (part == PART_MAP) first = m_agentModels, count -= m_agentModels;
        if (count) GrDeviceRenderModels(m_device, count, m_models.Ptr() + first, 0);
        GrDeviceEndFrame(m_device);
    }

    // The last frame's model of the index drawn alone and presented; false past the list.
    bool DrawOneAgain(u32 index) {
        if (index >= m_models.Count()) return false;
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF808080);
        GrDeviceRenderModels(m_device, 1, m_models.Ptr() + index, 0);
        GrDeviceEndFrame(m_device);
        return true;
    }

    u32 DrawnModels() const { return m_drawnModels; }
    u32 AgentModels() const { return m_agentModels; }

private:
    f32 Random() { return (f32)RandNext() / 4294967296.0f; }

    void StartAgents() {
        RandSeed(AGENTS, 0);
        CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), MONSTER_CLASS);
        monster->data[0] = HERO_FILE;
        monster->data[CHAR_DATA_LEVEL] = 10;
        AgentRegisterDef(CHAR_DEF, Factory);
        AvRegister();
        AvInitialize();
        MapRect rect;
        MapGetRect(&rect);
        AgentSetWorldDims(rect.minX, rect.minY, rect.maxX, rect.maxY);
        m_centre = {(rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2, 0};
        m_spread = std::min(800.0f, 0.35f * std::min(rect.maxX - rect.minX, rect.maxY - rect.minY));
        for (u32 id = 1; id <= AGENTS; ++id) {
            u32 record[29] = {};
            record[0] = 32;
            record[1] = id;
            record[3] = CHAR_DEF;
            record[5] = AgentFloatBits(m_centre.x + (2 * Random() - 1) * m_spread);
            record[6] = AgentFloatBits(m_centre.y + (2 * Random() - 1) * m_spread);
            record[8] = AgentFloatBits(1);
            record[10] = 1;
            record[11] = AgentFloatBits(150);
            record[12] = AgentFloatBits(1);
            record[13] = AgentFloatBits(20);
            AgentMsgCreate(record, nullptr);
            AvCreateChar(id, CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS);
        }
        AvSetViewAgent(1);
        AvSelectAgent(2);
    }

    void Walk() {
        for (u32 id = 1; id <= AGENTS; ++id) {
            const MapPoint to{m_centre.x + (2 * Random() - 1) * m_spread,
                              m_centre.y + (2 * Random() - 1) * m_spread, 0, nullptr};
            AgentMoveTo(id, to, 1.0f, 0, 0);
        }
    }

    std::string m_folder;
    UiBenchHost m_host;
    HudHost m_hud;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    TArray<HGrModel> m_models{256};
    MathVec3 m_centre{};
    f32 m_spread = 600;
    u32 m_frame = 0, m_drawnModels = 0, m_agentModels = 0;
};

void BM_RoadFrame(benchmark::State &state) {
    Road &road = Road::Get();
    Pd3dTestSetRasterThreads((u32)state.range(0));
    f64 seconds[STAGE_COUNT] = {};
    const DxDeviceContext *context = DxDdiGetContext(GrDeviceGetDefaultId());
    if (!context || !context->device) Fail("no Direct3D device");
    const Pd3dDeviceStats before = Pd3dTestGetStats(context->device);
    for (auto _ : state) road.Frame(seconds);
    const Pd3dDeviceStats after = Pd3dTestGetStats(context->device);
    f64 total = 0;
    for (f64 s : seconds) total += s;
    if (total <= 0) return;
    for (u32 i = 0; i < STAGE_COUNT; ++i) state.counters[STAGE_NAMES[i]] = 100 * seconds[i] / total;
    state.counters["fps"] = (f64)state.iterations() / total;
    state.counters["models"] = road.DrawnModels();
    state.counters["agent_models"] = road.AgentModels();
    const f64 frames = (f64)state.iterations();
    state.counters["draws"] = (f64)(after.draws - before.draws) / frames;
    state.counters["primitives"] = (f64)(after.primitives - before.primitives) / frames;
    // Draws whose state has the device's specialised road; the rest run their pixel shaders step by step.
    state.counters["specialised"] = (f64)(after.specialised - before.specialised) / frames;
}
// The raster threads (the caller included): 2 as the goal asks, 1 beside it to show how the raster scales.
BENCHMARK(BM_RoadFrame)->ArgName("threads")->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raster's parts on 2 threads, the last frame's models drawn and presented again: the whole scene (0),
// none (1: the clear and the present, a frame's fixed cost at this size), the agents' (2), the map's (3).
void BM_RoadRasterAlone(benchmark::State &state) {
    Road &road = Road::Get();
    Pd3dTestSetRasterThreads(2);
    road.Frame(nullptr);
    const auto part = (Road::Part)state.range(0);
    for (auto _ : state) road.DrawAgain(part);
    const char *const labels[] = {"scene", "clear and present", "agents' models", "map's models"};
    state.SetLabel(labels[part]);
}
BENCHMARK(BM_RoadRasterAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each model of the last frame's list drawn alone and presented (2 threads), its draws and primitives: where
// in the scene the raster's time goes. The agents' models come first (agent 1), the map's after (agent 0).
void BM_RoadModelAlone(benchmark::State &state) {
    Road &road = Road::Get();
    Pd3dTestSetRasterThreads(2);
    road.Frame(nullptr);
    const u32 index = (u32)state.range(0);
    const DxDeviceContext *context = DxDdiGetContext(GrDeviceGetDefaultId());
    const Pd3dDeviceStats before = Pd3dTestGetStats(context->device);
    for (auto _ : state)
        if (!road.DrawOneAgain(index)) {
            state.SkipWithError("past the frame's models");
            break;
        }
    const Pd3dDeviceStats after = Pd3dTestGetStats(context->device);
    const f64 frames = (f64)std::max<benchmark::IterationCount>(state.iterations(), 1);
    state.counters["agent"] = index < road.AgentModels() ? 1 : 0;
    state.counters["draws"] = (f64)(after.draws - before.draws) / frames;
    state.counters["primitives"] = (f64)(after.primitives - before.primitives) / frames;
}
BENCHMARK(BM_RoadModelAlone)->DenseRange(0, 23)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The map's frame: the update, the main view, the water reflection and the loading screen's preview, step by
// step against recording stand-ins of every component.
#include "engine/map/map.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtexint.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace mapframe_test {

namespace {

using namespace maptest;
using Calls = std::vector<std::string>;

Calls s_calls;
// Two directions of one table, filled in SetUp and emptied in TearDown: s_names turns handles
// received into readable names, s_models turns a name into the handle to append.
std::map<HGrModel, std::string> s_names;
std::map<std::string, HGrModel> s_models;
u32 s_waterFlags = 0;
bool s_reflectionWanted = true;
f32 s_waterHeight = 0;
constexpr u32 HAZE = 0xff405060u;

std::string Vec(const MathVec3 &v) {
    // %g prints six significant digits and no trailing zeros, so the expected texts can say (0
    // -300 -100) or 0.980581.
    char text[64];
    snprintf(text, sizeof(text), "(%g %g %g)", (double)v.x, (double)v.y, (double)v.z);
    return text;
}

void Append(const char *name, TArray<HGrModel> *models) {
    models->Add(s_models.at(name));
}

std::string Names(u32 count, const HGrModel *models) {
    std::string text;
    for (u32 i = 0; i < count; ++i) text += (i ? " " : "") + s_names.at(models[i]);
    return text;
}

// Whether the visibility map's level 0 of cells seen is all ones.
bool AllVisible() {
    const u32 *end = nullptr;
    const u32 *word = MapVisGetLevel(MAP_VIS_TYPE_SEEN, 0, &end);
    for (; word < end; ++word)
        if (*word != ~0u) return false;
    return true;
}

MapExternProcs MakeExtern() {
    // Starting from the defaults keeps each procedure not replaced here. The empty material mode
    // adds no line to the record.
    MapExternProcs p = g_mapExternSeam.Defaults();
    p.modelSetMaterialMode = [](u32) {};
    p.modelDisableImpostors = [](u32 on) { s_calls.push_back("impostors off " + std::to_string(on)); };
    p.modelForceFullDetail = [](u32 on) { s_calls.push_back("full detail " + std::to_string(on)); };
    p.modelForceMaterialsReady = [](u32 on) { s_calls.push_back("textures ready " + std::to_string(on)); };
    p.modelSetView = [](const MathVec3 &eye, const MathVec3 &dir) {
        s_calls.push_back("model view " + Vec(eye) + " " + Vec(dir));
    };
    p.devicePresent = [] { s_calls.push_back("present"); };
    return p;
}

MapEnvProcs MakeEnv() {
    MapEnvProcs p = g_mapEnvSeam.Defaults();
    p.update = [](f32, const MathVec3 &focus, const MathVec3 &) { s_calls.push_back("env " + Vec(focus)); };
    p.updateShore = [](f32, f32 height, const MathVec3 &) {
        s_calls.push_back("shore update " + std::to_string((int)height));
    };
    p.getWaterHeight = [] { return s_waterHeight; };
    p.getInfo = [](u32, MapEnvironmentInfo *) { return true; };
    p.lightShore = [] { s_calls.push_back("shore light"); };
    // The shore and water models are appended without a line of their own, so the tests see them
    // only in lists of models.
    p.addShoreModels = [](TArray<HGrModel> *models) { Append("shore", models); };
    p.addRenderModels = [](const MathVec3 &eye, TArray<HGrModel> *models) {
        s_calls.push_back("sky " + Vec(eye));
        Append("sky", models);
    };
    p.addWaterModel = [](TArray<HGrModel> *models) { Append("water", models); };
    p.bindLightZone = [](u32 count, const HGrModel *models) {
        s_calls.push_back("sun " + Names(count, models));
    };
    p.getHazeColor = [](u32 *color) {
        *color = HAZE;
        return true;
    };
    p.getReflection = [](u32 *flags) {
        *flags = s_waterFlags;
        return s_reflectionWanted;
    };
    p.renderWaterReflection = [](u32 count, const HGrModel *models) {
        s_calls.push_back("reflect " + Names(count, models));
    };
    return p;
}

MapTerrainProcs MakeTerrain() {
    MapTerrainProcs p = g_mapTerrainSeam.Defaults();
    p.update = [](TrnTerrain *, const MathVec3 &, const MathVec3 &, u32) {
        // The visibility map is read at the moment of the call, since an update that culls nothing
        // must have set it by then.
        s_calls.push_back(AllVisible() ? "terrain update, all visible" : "terrain update");
    };
    // The pass number tells the views apart in the record: 0 for the main view, 1 for the water
    // reflection.
    p.getModels = [](TrnTerrain *, u32 pass, TArray<HGrModel> *models) {
        s_calls.push_back("terrain " + std::to_string(pass));
        Append("terrain", models);
    };
    p.setLight = [](TrnTerrain *, const MapEnvironmentInfo &) { s_calls.push_back("terrain light"); };
    return p;
}

MapPropsProcs MakeProps() {
    MapPropsProcs p = g_mapPropsSeam.Defaults();
    p.setDetailScale = [](u32) {};
    p.update = [](Props *, const MathVec3 &, const MathVec3 &, f32) { s_calls.push_back("props update"); };
    p.animate = [](Props *, u32 pass, f32, u32, TArray<HGrModel> *models, TArray<HGrModel> *) {
        s_calls.push_back("props " + std::to_string(pass));
        Append("props", models);
    };
    return p;
}

MapZonesProcs MakeZones() {
    MapZonesProcs p = g_mapZonesSeam.Defaults();
    p.setDetailScale = [](u32) {};
    p.update = [](ZonesData *, const MathVec3 &, const MathVec3 &) { s_calls.push_back("zones update"); };
    p.render = [](ZonesData *, u32 pass, f32, u32, TArray<HGrModel> *models) {
        s_calls.push_back("zones " + std::to_string(pass));
        Append("zones", models);
    };
    return p;
}

MapPathProcs MakePath() {
    MapPathProcs p = g_mapPathSeam.Defaults();
    p.addDebugModel = [](PathState *, TArray<HGrModel> *) { s_calls.push_back("path debug"); };
    return p;
}

MapOccludersProcs MakeOccluders() {
    MapOccludersProcs p = g_mapOccludersSeam.Defaults();
    // Adds no vertices and returns 0; the recorded point tells whether the real or the mirrored
    // eye was used.
    p.gatherVertices = [](OccluderSet *, const MathVec3 &point, TArray<GrVec3> *) {
        s_calls.push_back("occluders " + Vec(point));
        return 0u;
    };
    p.addDebugModels = [](OccluderSet *, TArray<HGrModel> *) { s_calls.push_back("occluder debug"); };
    return p;
}

// Up is towards negative z, so an eye at z -100 stands above water at z -10. With the water at
// height h, z is mirrored to 2h - z.
const MathVec3 UP = {0, 0, -1};

class MapFrameTest : public testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        s_waterFlags = 0;
        s_reflectionWanted = true;
        s_waterHeight = 0;
        ASSERT_TRUE(m_device.Start(32, 32));
        g_mapExternSeam.Register(&m_extern);
        g_mapEnvSeam.Register(&m_env);
        g_mapTerrainSeam.Register(&m_terrain);
        g_mapPropsSeam.Register(&m_props);
        g_mapZonesSeam.Register(&m_zones);
        g_mapPathSeam.Register(&m_path);
        g_mapOccludersSeam.Register(&m_occluders);
        const GrVec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const u16 indices[4] = {0, 1, 2, 0};
        // One triangle and one 4 x 4 white texture serve all seven models, because the tests tell
        // models apart by handle and never look at pixels.
        HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, v, 3, indices, 0);
        u32 white[16];
        for (u32 &texel : white) texel = 0xffffffffu;
        const void *bits = white;
        HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
        const u32 op = GR_TEXOP_LOAD, flags = 0;
        const i32 array = -1, transform = -1;
        m_material = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, 0, GR_SORT_OPAQUE);
        HandleClose(texture);
        for (const char *name : {"props", "zones", "terrain", "shore", "sky", "water", "agent"}) {
            const void *geometry = geoset;
            const HGrModel model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
            s_names[model] = name;
            s_models[name] = model;
        }
        HandleClose(geoset);
        HandleClose(m_material);
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
        // Every component present: the stand-ins answer for them and never read the records.
        MapData *map = MapGetCurrent();
        map->terrain = (TrnTerrain *)&m_terrain;
        map->props = (Props *)&m_props;
        map->zones = (ZonesData *)&m_zones;
        map->path = (PathState *)&m_path;
        map->occluders = (OccluderSet *)&m_occluders;
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp has failed, perhaps before there is a map.
        // The component pointers hold addresses of the fixture's tables, so they are cleared
        // before MapDestroy can meet them as real components.
        if (MapIsCreated()) {
            MapData *map = MapGetCurrent();
            map->terrain = nullptr;
            map->props = nullptr;
            map->zones = nullptr;
            map->path = nullptr;
            map->occluders = nullptr;
            MapDestroy();
        }
        for (auto &entry : s_models) HandleClose(entry.second);
        s_models.clear();
        s_names.clear();
        g_mapExternSeam.Register(nullptr);
        g_mapEnvSeam.Register(nullptr);
        g_mapTerrainSeam.Register(nullptr);
        g_mapPropsSeam.Register(nullptr);
        g_mapZonesSeam.Register(nullptr);
        g_mapPathSeam.Register(nullptr);
        g_mapOccludersSeam.Register(nullptr);
        m_device.Stop();
    }
    // Copies and clears in one step, so each comparison covers only the calls since the last one.
    // Tests also call it just to drop the calls of their preparation.
    static Calls Take() {
        Calls calls = s_calls;
        s_calls.clear();
        return calls;
    }

    CTestDevice m_device;
    HGrMaterial m_material = nullptr;
    const MapExternProcs m_extern = MakeExtern();
    const MapEnvProcs m_env = MakeEnv();
    const MapTerrainProcs m_terrain = MakeTerrain();
    const MapPropsProcs m_props = MakeProps();
    const MapZonesProcs m_zones = MakeZones();
    const MapPathProcs m_path = MakePath();
    const MapOccludersProcs m_occluders = MakeOccluders();
    LogCapture m_log;
};

TEST_F(MapFrameTest, TheUpdateRunsItsStepsInOrder) {
    MapData *map = MapGetCurrent();
    MathVec3 viewDir;
    const MathVec3 eye = {0, -300, -100}, target = {0, 0, -100};
    s_waterHeight = 7;
    MapUpdate(0.02f, eye, target, UP, &viewDir);
    // The first update of a map presents once and culls nothing.
    const Calls first = {"env (0 0 -100)", "shore update 7", "present",
                         "terrain light",  "shore light",    "terrain update, all visible",
                         "props update",   "zones update"};
    EXPECT_EQ(Take(), first);
    EXPECT_EQ(map->overlays.cameraMoved, 1u);
    map->overlays.cameraMoved = 0;
    MapUpdate(0.02f, eye, target, UP, &viewDir);
    const Calls later = {"env (0 0 -100)", "shore update 7", "terrain light", "shore light",
                         "terrain update", "props update",   "zones update"};
    EXPECT_EQ(Take(), later);
    // The same camera does not move the overlays; any other does.
    EXPECT_EQ(map->overlays.cameraMoved, 0u);
    MapUpdate(0.02f, eye, target, {0, 0.1f, -1}, &viewDir);
    EXPECT_EQ(map->overlays.cameraMoved, 1u);
    // The eye on the target keeps the view direction and skips nothing.
    map->overlays.cameraMoved = 0;
    Take();
    // No direction can be derived from two equal points. viewDir still holds (0 1 0) from the
    // updates before, and its y of 1 is what must survive.
    MapUpdate(0.02f, target, target, UP, &viewDir);
    EXPECT_EQ(viewDir.y, 1.0f);
    EXPECT_EQ(Take(), later);
}

TEST_F(MapFrameTest, TheMainViewAppendsEachComponentInOrder) {
    MapData *map = MapGetCurrent();
    MathVec3 viewDir;
    // The map's first update is done here and its calls are dropped, so the cases record the
    // render alone.
    MapUpdate(0, {0, -300, -100}, {0, 0, -100}, UP, &viewDir);
    Take();
    struct Case {
        const char *name;
        bool water;
        Calls calls;
        std::string models;
        u32 clear;
    };
    // Water adds two models: the shore between terrain and sky, and the water at the end. The sun
    // line names the sky and water models but not the shore. With water MapRender also returns
    // true and asks for a clear in the haze colour.
    const Case cases[] = {
        {"water seen",
         true,
         {"props 0", "zones 0", "terrain 0", "path debug", "occluder debug", "occluders (0 -300 -100)",
          "sky (0 -300 -100)", "sun sky water"},
         "props zones terrain shore sky water",
         1},
        {"no water",
         false,
         {"props 0", "zones 0", "terrain 0", "path debug", "occluder debug", "occluders (0 -300 -100)",
          "sky (0 -300 -100)", "sun sky"},
         "props zones terrain sky",
         0},
    };
    for (const Case &c : cases) {
        if (c.water)
            map->renderFlags |= MAP_RENDER_FLAG_WATER;
        else
            map->renderFlags &= ~MAP_RENDER_FLAG_WATER;
        TArray<HGrModel> models, extra;
        // 9 is neither of the expected values, so a clear flag left unwritten fails the check.
        u32 clear = 9, color = 0;
        EXPECT_EQ(MapRender(0.02f, &models, &extra, &clear, &color), c.water) << c.name;
        EXPECT_EQ(Take(), c.calls) << c.name;
        EXPECT_EQ(Names(models.Count(), models.Ptr()), c.models) << c.name;
        EXPECT_EQ(clear, c.clear) << c.name;
        if (c.clear) EXPECT_EQ(color, HAZE) << c.name;
    }
}

TEST_F(MapFrameTest, TheReflectionShowsWhatTheLevelAndTheWaterAllow) {
    MapData *map = MapGetCurrent();
    MathVec3 viewDir;
    s_waterHeight = -10;
    // Mirrored about z -10, the eye at z -100 goes to 2 * -10 + 100 = 80. The view runs along (0
    // 300 60), of length 305.94, which gives (0 0.980581 0.196116); mirroring turns its z to
    // -0.196116.
    MapUpdate(0, {0, -300, -100}, {0, 0, -40}, UP, &viewDir);
    const HGrModel agent = s_models.at("agent");
    struct Case {
        u32 level, flags;
        bool wanted, water, agents;
        std::string reflected; // "" when no reflection is drawn
    };
    // Level 3 shows everything and ignores the flags. At level 2 flag 1 admits the agents, 2 the
    // props and zones, 4 the terrain. Level 1 heeds only the terrain flag, and level 0 shows the
    // sky alone. The sky comes last wherever a reflection is drawn. If none is wanted, or the
    // water flag is off, no calls are made at all.
    const Case cases[] = {
        {3, 0, true, true, true, "agent props zones terrain sky"},
        {3, 0, true, true, false, "props zones terrain sky"},
        {2, 7, true, true, true, "agent props zones terrain sky"},
        {2, 1, true, true, true, "agent sky"},
        {2, 2, true, true, true, "props zones sky"},
        {2, 4, true, true, true, "terrain sky"},
        {1, 7, true, true, true, "terrain sky"},
        {1, 3, true, true, true, "sky"},
        {0, 7, true, true, true, "sky"},
        {3, 7, false, true, true, ""},
        {3, 7, true, false, true, ""},
    };
    // Put back at the end, so that later tests do not inherit the last level set here.
    const u32 saved = MapGetPref(MAP_PREF_REFLECTIONS);
    for (const Case &c : cases) {
        MapSetPref(MAP_PREF_REFLECTIONS, c.level);
        s_waterFlags = c.flags;
        s_reflectionWanted = c.wanted;
        if (c.water)
            map->renderFlags |= MAP_RENDER_FLAG_WATER;
        else
            map->renderFlags &= ~MAP_RENDER_FLAG_WATER;
        Take();
        MapRenderReflection(0.02f, c.agents ? 1 : 0, &agent);
        const Calls calls = Take();
        const std::string label = std::to_string(c.level) + "/" + std::to_string(c.flags);
        if (c.reflected.empty()) {
            EXPECT_TRUE(calls.empty()) << label;
            continue;
        }
        // The camera mirrored in the water at z -10, the occluders of the real eye, the sky and the water.
        ASSERT_FALSE(calls.empty()) << label;
        EXPECT_EQ(calls.front(), "model view (0 -300 80) (0 0.980581 -0.196116)") << label;
        EXPECT_EQ(calls.back(), "reflect " + c.reflected) << label;
        // Counted from the back, because the number of component entries before the last three
        // depends on the level and the flags.
        EXPECT_EQ(calls[calls.size() - 2], "sky (0 -300 80)") << label;
        EXPECT_EQ(calls[calls.size() - 3], "occluders (0 -300 -100)") << label;
        EXPECT_EQ(map->renderModels.Count(), 0u);
    }
    MapSetPref(MAP_PREF_REFLECTIONS, saved);
}

TEST_F(MapFrameTest, ThePreviewDrawsFromItsCameraAndReturnsToTheGame) {
    MapData *map = MapGetCurrent();
    MathVec3 viewDir;
    const MathVec3 eye = {0, -300, -100}, target = {0, 0, -100};
    MapUpdate(0, eye, target, UP, &viewDir);
    map->overlays.cameraMoved = 0;
    const u32 saved = MapGetPref(MAP_PREF_REFLECTIONS);
    // Level 1 with flag 4 reflects terrain and sky, so the expected calls have terrain 1 but
    // neither props 1 nor zones 1.
    MapSetPref(MAP_PREF_REFLECTIONS, 1);
    s_waterFlags = 4;
    Take();
    HGrTexture canvas = GrTextureCreateRenderTarget({32, 32}, 0);
    ASSERT_TRUE(canvas);
    const MathVec3 previewEye = {100, 0, -50}, previewTarget = {100, 100, -50};
    MapRenderPreview(previewEye, previewTarget, UP, canvas);
    // The jump to the preview camera culls nothing, like a first update, but present is missing:
    // the update above has already presented once for this map. The water height is 0, so the eye
    // is mirrored from z -50 to 50.
    const Calls update = {"env (100 100 -50)",           "shore update 0", "terrain light", "shore light",
                          "terrain update, all visible", "props update",   "zones update"};
    // The stages in order: update at the preview camera, overrides on, reflection, main view,
    // overrides off, update at the game's camera. The overrides enclose both views, and each one
    // switched on is switched off again. The two updates differ only in the env line, their first
    // entry.
    Calls expected = update;
    for (const char *call :
         {"impostors off 1", "textures ready 1", "model view (100 0 50) (0 1 0)", "terrain 1",
          "occluders (100 0 -50)", "sky (100 0 50)", "reflect terrain sky", "model view (100 0 -50) (0 1 0)",
          "props 0", "zones 0", "terrain 0", "path debug", "occluder debug", "occluders (100 0 -50)",
          "sky (100 0 -50)", "sun sky water", "impostors off 0", "textures ready 0"})
        expected.push_back(call);
    // Back at the game's camera, again with nothing culled at first.
    for (std::string call : update) expected.push_back(call == update[0] ? "env (0 0 -100)" : call);
    EXPECT_EQ(Take(), expected);
    // y alone tells the cameras apart: -300 against the preview's 0 for the eye, 0 against 100 for
    // the target.
    EXPECT_EQ(map->eye.y, eye.y);
    EXPECT_EQ(map->target.y, target.y);
    EXPECT_EQ(map->renderFlags & MAP_RENDER_FLAG_OVERLAYS, MAP_RENDER_FLAG_OVERLAYS);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_EQ(map->updateFlags, MAP_UPDATE_FLAG_UPDATED | MAP_UPDATE_FLAG_PRESENTED);
    HandleClose(canvas);
    MapSetPref(MAP_PREF_REFLECTIONS, saved);
}

TEST_F(MapFrameTest, TheHighDetailModeKeepsTheModelCountersBalanced) {
    struct Case {
        u32 value;
        Calls calls;
    };
    // Setting the value already held makes no calls, so each switch on is matched by one switch
    // off. The first row needs the preference to be 0 at the start, and the last rows leave it at
    // 0.
    const Case cases[] = {{1, {"full detail 1", "impostors off 1"}},
                          {1, {}},
                          {0, {"full detail 0", "impostors off 0"}},
                          {0, {}}};
    for (const Case &c : cases) {
        MapSetPref(MAP_PREF_HIGH_DETAIL, c.value);
        EXPECT_EQ(Take(), c.calls) << c.value;
    }
}

} // namespace

} // namespace mapframe_test

namespace mapframe_test {

namespace {

TEST(MapResampleTileMaskTest, BlockedSharesBecomeShadesOfRed) {
    struct Case {
        const char *name;
        u32 src[2];
        std::vector<u8> tiles;
        u32 dst[2];
        std::vector<u16> row0; // the first row of the picture
        u32 rows;              // rows equal to row0
    };
    // Red runs in 15 steps of 0x800, from 0 to 0x7800, and a tile of 9 counts as blocked just like
    // a 1. From three tiles to four pixels, each pixel spans 0.75 of a tile: pixel 1 has 0.25 of
    // tile 0 and 0.5 of tile 1, so a blocked tile 1 alone gives two thirds, 10 steps or 0x5000.
    const Case cases[] = {
        {"same size", {4, 1}, {1, 0, 0, 9}, {4, 1}, {0x7800, 0, 0, 0x7800}, 1},
        {"doubled", {2, 1}, {0, 1}, {4, 4}, {0, 0, 0x7800, 0x7800}, 4},
        // Three tiles over four pixels: the middle pixels see a third blocked, 5 of 15.
        {"three to four", {3, 1}, {1, 0, 1}, {4, 4}, {0x7800, 0x2800, 0x2800, 0x7800}, 4},
        {"three to four, blocked middle", {3, 1}, {0, 1, 0}, {4, 4}, {0, 0x5000, 0x5000, 0}, 4},
    };
    for (const Case &c : cases) {
        // 0xffff is not among the expected values, so a pixel never written shows up as a failure.
        std::vector<u16> picture(c.dst[0] * c.dst[1], 0xffff);
        MapResampleTileMask(c.src, c.tiles.data(), c.dst, picture.data());
        for (u32 y = 0; y < c.rows; ++y)
            EXPECT_EQ(std::vector<u16>(picture.begin() + y * c.dst[0], picture.begin() + (y + 1) * c.dst[0]),
                      c.row0)
                << c.name << " row " << y;
    }
    const u8 tiles[8] = {};
    u16 picture[64];
    TestExpectAssertion(
        [&] {
            // Both sides of 2 x 2 are powers of two, but 2 is narrower than the 4 tiles, so only
            // the size check can fail.
            const u32 src[2] = {4, 2}, dst[2] = {2, 2};
            MapResampleTileMask(src, tiles, dst, picture);
        },
        "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    TestExpectAssertion(
        [&] {
            // 6 x 2 is large enough for 3 x 1, so the size check passes and the 6, no power of
            // two, is what fails.
            const u32 src[2] = {3, 1}, dst[2] = {6, 2};
            MapResampleTileMask(src, tiles, dst, picture);
        },
        "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
}

TEST_F(MapFrameTest, ThePathTextureTogglesOnTheTerrain) {
    // Static, so the lambdas below can use it without a capture. It outlives one run of the test
    // and is therefore cleared before use.
    static Calls s_texture;
    MapTerrainProcs terrain = MakeTerrain();
    terrain.setOverlayTexture = [](TrnTerrain *, HGrTexture texture) {
        const CIGrTexture *object = (const CIGrTexture *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
        const ImgDims dims = object->m_data->m_dims;
        s_texture.push_back("texture " + std::to_string(dims.cx) + "x" + std::to_string(dims.cy));
    };
    terrain.setDisplayMode = [](TrnTerrain *, u32 mode) {
        s_texture.push_back("mode " + std::to_string(mode));
    };
    g_mapTerrainSeam.Register(&terrain);
    MapPathProcs path = MakePath();
    // A tile map of 5 x 20: 8 x 32 in powers of two, then as wide as it is high.
    path.getTileMap = [](const PathState *, const MapRect &, u32 dims[2], TArray<u8> *tiles) {
        dims[0] = 5;
        dims[1] = 20;
        tiles->SetCount(100);
        tiles->ZeroRange(0, 100);
    };
    g_mapPathSeam.Register(&path);
    s_texture.clear();
    MapTogglePathTexture();
    EXPECT_EQ(MapGetCurrent()->pathTextureOn, 1u);
    MapTogglePathTexture();
    EXPECT_EQ(MapGetCurrent()->pathTextureOn, 0u);
    // The texture is handed over once, before mode 1; the second toggle only changes the mode.
    EXPECT_EQ(s_texture, (Calls{"texture 32x32", "mode 1", "mode 0"}));
}

} // namespace

} // namespace mapframe_test

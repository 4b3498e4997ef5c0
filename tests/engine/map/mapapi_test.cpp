/*
 * Exercises the front-end functions that work on the one current map: loading from disk or falling
 * back to the default map, the per-frame update, the main view, the link to the sound system and
 * the preferences. Tests load through MapLoad, read the result back through the getters or
 * MapGetCurrent, and compare the outside calls noted by ExternRecorder and the lines held by
 * LogCapture. The current map, the preferences and the registered seams outlive a single test, so
 * the fixture destroys a map left behind and the tests put back what else they changed.
 */
#include "engine/map/map.h"

#include "engine/map/mapdata.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace mapapi_test {

namespace {

using namespace maptest;

// Widens char by char without decoding, so it suits plain ASCII text such as the paths and world
// names used here.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

class MapApiTest : public testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the recorder and the log capture are
    // still in place while the map goes away. The check covers tests that load no map or have
    // already destroyed it.
    void TearDown() override {
        if (MapIsCreated()) MapDestroy();
    }
    // A Bloated map file of the world on disk, keyed by its path.
    std::u16string WriteWorld(const char *world) {
        const std::string path = m_dir.File(std::string(world) + ".map");
        MapGenBytes bloated;
        EXPECT_TRUE(Bloat(WorldMap(world, Wide(path)), &bloated));
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete on disk before the path is returned and loaded.
        std::ofstream(path, std::ios::binary)
            .write((const char *)bloated.data(), (std::streamsize)bloated.size());
        return Wide(path);
    }
    TestTempDir m_dir;
    ExternRecorder m_extern;
    LogCapture m_log;
};

// Kept outside the fixture because the callback is a plain function that cannot capture. It
// carries over between tests, so a test clears it before it loads.
std::vector<f32> s_progress;
void Progress(u32, void *, f32 value) {
    s_progress.push_back(value);
}

TEST_F(MapApiTest, LoadingAFileAndItsFrontEnds) {
    const std::u16string path = WriteWorld("hills");
    s_progress.clear();
    ASSERT_TRUE(MapLoad(path.c_str(), nullptr, Progress, nullptr));
    EXPECT_TRUE(MapIsCreated());
    EXPECT_TRUE(MapLoadedFile());
    // One report for each of the 19 components of a client map.
    EXPECT_EQ(s_progress.size(), 19u);
    MapRect rect;
    MapGetRect(&rect);
    EXPECT_EQ(rect.minX, -9216.0f);
    EXPECT_EQ(rect.maxY, 9216.0f);
    // The GUID is the world's: keyed by the name the map was loaded by.
    EXPECT_EQ(MapGetCurrent()->params.guid[0], 0x68696c6cu);
    MathVec3 eye, target;
    MapGetMissionCamera(&eye, &target);
    EXPECT_EQ(eye.x, -7000.0f);
    EXPECT_EQ(target.z, 400.0f);
    EXPECT_EQ(MapGetStartPointCount(0), 2u);
    EXPECT_EQ(MapGetStartPointCount(1), 2u);
    EXPECT_EQ(MapGetStartPointCount(2), 0u);
    EXPECT_EQ(MapGetStartPoint(1, 1)->x, 5000.0f);
    // The side has two points, so index 2 is one past the end and gives null instead of an
    // assertion.
    EXPECT_EQ(MapGetStartPoint(1, 2), nullptr);
    MapSetId(77);
    EXPECT_EQ(MapGetId(), 77u);
    EXPECT_EQ(LogCapture::Lines().size(), 0u) << LogCapture::All();
}

TEST_F(MapApiTest, AMapThatDoesNotLoadIsReplacedByTheDefaultMap) {
    const std::u16string missing = Wide(m_dir.File("missing.map"));
    s_progress.clear();
    // The load still returns true, because the default map takes the place of the missing file.
    // MapLoadedFile is what tells the two outcomes apart.
    ASSERT_TRUE(MapLoad(missing.c_str(), nullptr, Progress, nullptr));
    EXPECT_TRUE(MapIsCreated());
    EXPECT_FALSE(MapLoadedFile());
    MapRect rect;
    MapGetRect(&rect);
    EXPECT_EQ(rect.minX, -3072.0f);
    EXPECT_EQ(rect.maxX, 3072.0f);
    EXPECT_EQ(LogCapture::Count("Map '" + m_dir.File("missing.map") + "' failed to load"), 1u);
    EXPECT_EQ(LogCapture::Count("Creating default map"), 1u);
    // Progress 0 is reported, then the default map's components.
    ASSERT_EQ(s_progress.size(), 20u);
    EXPECT_EQ(s_progress[0], 0.0f);

    // "(null)" asks for the default map: nothing is logged, and no file was loaded.
    LogCapture::Lines().clear();
    // The lines of the failed load were cleared just above, so the count of zero below speaks for
    // this load alone.
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    EXPECT_FALSE(MapLoadedFile());
    EXPECT_EQ(LogCapture::Lines().size(), 0u) << LogCapture::All();
    TestExpectAssertion([] { MapLoad(nullptr, nullptr, nullptr, nullptr); }, "filename");
}

TEST_F(MapApiTest, NoWarningsWhileRecordedEventsPlayBack) {
    // A second recorder, built with true, puts the engine in event playback for this test. The
    // fallback to the default map works as before, but neither of its two messages is logged.
    ExternRecorder playback(true);
    const std::u16string missing = Wide(m_dir.File("missing.map"));
    ASSERT_TRUE(MapLoad(missing.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(MapLoadedFile());
    EXPECT_EQ(LogCapture::Count("failed to load"), 0u);
    EXPECT_EQ(LogCapture::Count("Creating default map"), 0u);
}

TEST_F(MapApiTest, AReplacedMapLeavesTheNewMapsMaterialMode) {
    // The old map is destroyed after the new one loaded; its destruction must not leave the mode off.
    const std::u16string hills = WriteWorld("hills");
    const std::string oldPath = m_dir.File("old.map");
    // Parameters of revision 2 switch the material mode off, while the hills world switches it on.
    // Going back and forth between the two files makes a wrong final mode visible.
    const MapGenBytes revision2 = MapFile(
        {{MAP_COMPONENT_HEADER, MapGenHeaderPayload()}, {MAP_COMPONENT_MAP_PARAMETERS, Params(2, 2, 2)}});
    std::ofstream(oldPath, std::ios::binary)
        .write((const char *)revision2.data(), (std::streamsize)revision2.size());
    ASSERT_TRUE(MapLoad(Wide(oldPath).c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(ExternRecorder::Take().back(), "material 0");
    ASSERT_TRUE(MapLoad(hills.c_str(), nullptr, nullptr, nullptr));
    // Loading hills sets 1, destroying the old map then sets 0, and the mode is set to 1 again for
    // the map that stays. Without that last call the new map would run with the old map's cleanup
    // value.
    EXPECT_EQ(ExternRecorder::Take(), (std::vector<std::string>{"material 1", "material 0", "material 1"}));
    ASSERT_TRUE(MapLoad(Wide(oldPath).c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(ExternRecorder::Take().back(), "material 0");
    MapDestroy();
    EXPECT_EQ(ExternRecorder::Take(), (std::vector<std::string>{"sound stop", "material 0"}));
    EXPECT_FALSE(MapIsCreated());
    EXPECT_FALSE(MapLoadedFile());
}

// One camera position and what MapUpdate should make of it: the view direction it hands back and
// the place of the sound listener.
struct UpdateCase {
    const char *name;
    MathVec3 eye, target;
    u32 suspended;
    MathVec3 viewDir;
    MathVec3 listener;
};

TEST_F(MapApiTest, TheUpdateFollowsTheCamera) {
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    MapData *map = MapGetCurrent();
    // Throws away the calls recorded during the load, so that each Take in the loop sees a single
    // update.
    ExternRecorder::Take();
    const MathVec3 up = {0, 0, -1};
    // The rows run in order on one map, and the order matters: "eye on the target" expects the {1,
    // 0, 0} left by the row before it. In the last row target minus eye is (300, 0, 400), of
    // length 500, which gives the direction (0.6, 0, 0.8); 360 units back from the target puts the
    // listener at (84, 0, -288).
    const UpdateCase cases[] = {
        // Within 360 units of the target the listener sits at the eye.
        {"near", {0, -300, 0}, {0, 0, 0}, 0, {0, 1, 0}, {0, -300, 0}},
        // Farther, 360 units from the target towards the eye.
        {"far", {-1000, 0, 0}, {0, 0, 0}, 0, {1, 0, 0}, {-360, 0, 0}},
        {"far and suspended", {-1000, 0, 0}, {0, 0, 0}, 1, {1, 0, 0}, {-1000, 0, 0}},
        // The eye on the target keeps the last view direction.
        {"eye on the target", {5, 5, 5}, {5, 5, 5}, 0, {1, 0, 0}, {5, 5, 5}},
        {"3-D", {0, 0, -400}, {300, 0, 0}, 0, {0.6f, 0, 0.8f}, {300 - 0.6f * 360, 0, -0.8f * 360}},
    };
    u32 frames = 0;
    for (const UpdateCase &c : cases) {
        map->suspended = c.suspended;
        // A filler that is no unit vector, so an output left unwritten would fail the comparisons.
        MathVec3 viewDir = {9, 9, 9};
        MapUpdate(0.016f, c.eye, c.target, up, &viewDir);
        ++frames;
        EXPECT_EQ(map->frameCount, frames) << c.name;
        EXPECT_NEAR(viewDir.x, c.viewDir.x, 1e-6) << c.name;
        EXPECT_NEAR(viewDir.y, c.viewDir.y, 1e-6) << c.name;
        EXPECT_NEAR(viewDir.z, c.viewDir.z, 1e-6) << c.name;
        // The sound system's listener (each case moves it farther than the listener's threshold).
        const SndListener &listener = SndGetListener();
        EXPECT_NEAR(listener.position.x, c.listener.x, 1e-3) << c.name;
        EXPECT_NEAR(listener.position.y, c.listener.y, 1e-3) << c.name;
        EXPECT_NEAR(listener.position.z, c.listener.z, 1e-3) << c.name;
        EXPECT_EQ(listener.facing.x, viewDir.x) << c.name;
        EXPECT_EQ(listener.facing.z, viewDir.z) << c.name;
        EXPECT_EQ(ExternRecorder::Take(), (std::vector<std::string>{"sound update"})) << c.name;
        EXPECT_EQ(map->eye.x, c.eye.x) << c.name;
        EXPECT_EQ(map->target.z, c.target.z) << c.name;
        EXPECT_EQ(map->up.z, -1.0f);
        EXPECT_EQ(map->updateFlags & MAP_UPDATE_FLAG_UPDATED, MAP_UPDATE_FLAG_UPDATED);
    }
    // A camera that is not finite is refused: nothing updates.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    MathVec3 viewDir = {};
    MapUpdate(0.016f, {nan, 0, 0}, {0, 0, 0}, up, &viewDir);
    MapUpdate(0.016f, {0, 0, 0}, {0, std::numeric_limits<f32>::infinity(), 0}, up, &viewDir);
    EXPECT_EQ(map->frameCount, frames);
    // The output started as zeros, so 0.6 shows that a refused update still hands back the last
    // good direction, the one from the "3-D" row.
    EXPECT_EQ(viewDir.x, 0.6f);
    EXPECT_TRUE(ExternRecorder::Take().empty());
    EXPECT_EQ(LogCapture::Count("MapUpdate() refused camera"), 2u);
}

TEST_F(MapApiTest, TheMainViewWithoutComponents) {
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    TArray<HGrModel> models, extra;
    // Clear starts at 9 so that the 0 expected below proves it was written.
    u32 clear = 9, color = 0;
    // No component draws yet; the water flag starts set.
    EXPECT_TRUE(MapRender(0.016f, &models, &extra, &clear, &color));
    EXPECT_EQ(clear, 0u);
    EXPECT_EQ(models.Count(), 0u);
    // With nothing drawn the return value follows the water flag, so clearing it turns the result
    // to false. The call below also shows that the last three pointers may be null.
    MapGetCurrent()->renderFlags &= ~MAP_RENDER_FLAG_WATER;
    EXPECT_FALSE(MapRender(0.016f, &models, nullptr, nullptr, nullptr));
    TestExpectAssertion([] { MapRender(0, nullptr, nullptr, nullptr, nullptr); }, "models");
    TestExpectAssertion(
        [] {
            TArray<HGrModel> list;
            u32 c;
            // Asking for the clear flags without a place for the colour breaks the precondition;
            // leaving out both is allowed, as above.
            MapRender(0, &list, nullptr, &c, nullptr);
        },
        "!clear || clearColor");
}

TEST_F(MapApiTest, TheSoundSystemLearnsWhetherAMapExists) {
    // Connects the map's functions to the sound system's seam. The seam is global, so the test
    // unregisters them again at its end.
    MapRegister();
    EXPECT_EQ(g_sndMapSeam.Get()->mapIsCreated(), 0u);
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    EXPECT_EQ(g_sndMapSeam.Get()->mapIsCreated(), 1u);
    // The sight test waits for the components that answer it.
    float hit = 1;
    EXPECT_EQ(g_sndMapSeam.Get()->mapIntersectSolid({0, 0, 0}, {100, 0, 0}, 0, &hit, 0), 0u);
    g_sndMapSeam.Register(nullptr);
}

// The high-detail switch reaches every module with a detail scale once per change of the mode; the model
// system's counters stay balanced.
TEST_F(MapApiTest, TheHighDetailModeSwitchesOncePerChange) {
    // The lambdas below must convert to plain function pointers and so cannot capture; static
    // variables are still within their reach. The proc tables are static too, so the registered
    // pointers stay valid. Those copied from Defaults() keep the default behaviour for the
    // functions not replaced here.
    static std::vector<std::string> s_calls;
    static MapExternProcs s_model = g_mapExternSeam.Defaults();
    s_model.modelForceFullDetail = [](u32 on) { s_calls.push_back("full detail " + std::to_string(on)); };
    s_model.modelDisableImpostors = [](u32 on) { s_calls.push_back("no impostors " + std::to_string(on)); };
    static MapEnvProcs s_env = g_mapEnvSeam.Defaults();
    s_env.setHazeScale = [](f32 scale) { s_calls.push_back("haze " + std::to_string(scale)); };
    static const MapPropsProcs s_props{
        [](u32 scale) { s_calls.push_back("props " + std::to_string(scale)); }};
    static const MapZonesProcs s_zones{
        [](u32 scale) { s_calls.push_back("zones " + std::to_string(scale)); }};
    static MapTerrainProcs s_terrain = g_mapTerrainSeam.Defaults();
    s_terrain.setViewScale = [](f32 scale) { s_calls.push_back("view " + std::to_string(scale)); };
    s_terrain.setLodFactor = [](TrnTerrain *terrain, f32 factor) {
        s_calls.push_back("lod " + std::to_string(factor) + (terrain ? " terrain" : " none"));
    };
    g_mapExternSeam.Register(&s_model);
    g_mapEnvSeam.Register(&s_env);
    g_mapPropsSeam.Register(&s_props);
    g_mapZonesSeam.Register(&s_zones);
    g_mapTerrainSeam.Register(&s_terrain);
    // The calls in the order they are made. The text "none" marks a null terrain, since no map is
    // loaded in this test, and std::to_string prints floats with six decimals.
    const std::vector<std::string> on = {
        "haze 1.550000",      "zones 2",       "props 2",       "view 2.000000",
        "lod 10.000000 none", "full detail 1", "no impostors 1"};
    const std::vector<std::string> off = {"haze 1.000000", "zones 1",           "props 1",
                                          "view 1.000000", "lod 1.000000 none", "full detail 0",
                                          "no impostors 0"};
    struct Case {
        u32 value;
        std::vector<std::string> calls;
        bool mode;
    };
    // What counts is the change between zero and nonzero: 7 after 1 calls nothing, because the
    // mode is already on. The closing zeros leave the mode off for the tests that follow.
    const Case cases[] = {{0, {}, false}, {1, on, true},   {1, {}, true},
                          {7, {}, true},  {0, off, false}, {0, {}, false}};
    for (const Case &c : cases) {
        s_calls.clear();
        MapSetPref(MAP_PREF_HIGH_DETAIL, c.value);
        EXPECT_EQ(s_calls, c.calls) << c.value;
        EXPECT_EQ(MapIsHighDetail(), c.mode);
    }
    g_mapExternSeam.Register(nullptr);
    g_mapEnvSeam.Register(nullptr);
    g_mapPropsSeam.Register(nullptr);
    g_mapZonesSeam.Register(nullptr);
    g_mapTerrainSeam.Register(nullptr);
}

TEST_F(MapApiTest, PreferencesAndFrontEndChecks) {
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 0u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    // Setting an unknown preference does nothing, whereas reading one, as with 9 below, asserts.
    MapSetPref(17, 5); // ignored
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 1u);
    // The values are held outside the map, as none is loaded here, so the starting values 2 and 0
    // are put back for later tests.
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    TestExpectAssertion([] { MapGetPref(9); }, "No valid case for switch variable 'pref'");

    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 x, y, radius;
        bool accepted;
    };
    // The check is about finite coordinates and a radius that is a number and not negative, not
    // about the map's bounds: (-1e9, 1e9) passes. Four rows are refused, which is the count of log
    // lines expected below.
    const Case cases[] = {{0, 0, 0, true},    {-1e9f, 1e9f, 5, true}, {nan, 0, 0, false},
                          {0, inf, 0, false}, {0, 0, -0.5f, false},   {0, 0, nan, false}};
    for (const Case &c : cases)
        EXPECT_EQ(MapAcceptPoint("MapTest", c.x, c.y, c.radius), c.accepted) << c.x << " " << c.radius;
    EXPECT_EQ(LogCapture::Count("MapTest() refused point"), 4u);
    TestExpectAssertion([] { MapGetId(); }, "map");
}

} // namespace

} // namespace mapapi_test

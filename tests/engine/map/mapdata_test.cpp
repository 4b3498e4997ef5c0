/*
 * Tests the drivers that take a whole map file through its components: the component table,
 * MapDataLoad, MapDataBloat, MapDataCreate and MapDataDestroy. Recorder supplies handler rows that
 * write each call into s_calls, so the tests can compare which handlers ran, in which order and
 * with what sizes. Core components keep their real handlers and leave no entry there. The
 * registered rows and the recorded lists are global, so the fixture's TearDown unregisters and
 * clears them; a row left behind would trip the assertion against registering twice.
 */
#include "engine/map/mapdata.h"

#include "base/rtl/file.h"

#include "engine/map/collision/collapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/maplight.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mapdata_test {

namespace {

using namespace maptest;

// The components a client map holds, in load order.
const std::vector<u32> CLIENT_ORDER = {
    MAP_COMPONENT_HEADER,    MAP_COMPONENT_MAP_PARAMETERS, MAP_COMPONENT_PROPS,       MAP_COMPONENT_ZONES,
    MAP_COMPONENT_COLLISION, MAP_COMPONENT_CUBEMAP,        MAP_COMPONENT_TERRAIN,     MAP_COMPONENT_MISSION,
    MAP_COMPONENT_WATER,     MAP_COMPONENT_PATH,           MAP_COMPONENT_ENVIRONMENT, MAP_COMPONENT_LOCATIONS,
    MAP_COMPONENT_LIGHT,     MAP_COMPONENT_SHORE,          MAP_COMPONENT_SIGHT,       MAP_COMPONENT_SOUND,
    MAP_COMPONENT_VISDATA,   MAP_COMPONENT_OCCLUDERS,      MAP_COMPONENT_PATHENGINE};

// The components above the core, each given a recording row.
const std::vector<u32> REGISTERED = {
    MAP_COMPONENT_TERRAIN,   MAP_COMPONENT_ZONES,       MAP_COMPONENT_PROPS,   MAP_COMPONENT_WATER,
    MAP_COMPONENT_PATH,      MAP_COMPONENT_ENVIRONMENT, MAP_COMPONENT_SHORE,   MAP_COMPONENT_SIGHT,
    MAP_COMPONENT_SOUND,     MAP_COMPONENT_CUBEMAP,     MAP_COMPONENT_OCCLUDERS, MAP_COMPONENT_PATHENGINE};

// Recording rows: every handler call as "<call> <component>", and the component whose load fails.
std::vector<std::string> s_calls;
// MAP_COMPONENTS is one past the last id, so by default no handler fails.
u32 s_failLoad = MAP_COMPONENTS;
std::vector<std::string> s_dependencies;
const u8 BLOATED_MARK[] = {'b', 'l', 'o', 'a', 't'};

// The name comes from the component table, so the recorded strings and the expected ones are built
// from the same source.
std::string NameOf(u32 id) {
    return Narrow(MapDataGetChunkInfo(id).name);
}

// The handlers are plain function pointers and are not told which component they serve. Making the
// id a template parameter gives every component its own set of functions that know it.
template <u32 ID> struct Recorder {
    // Records the map's width, cut to an integer, and the stage: a map two chunks wide loaded at
    // the Bloated stage gives "create Terrain 6144 2".
    static void Create(const f32 dims[2], u32, u32 stage, MsProgress *, MapData *) {
        s_calls.push_back("create " + NameOf(ID) + " " + std::to_string((int)dims[0]) + " " +
                          std::to_string(stage));
    }
    static void Destroy(u32 stage, MapData *) { s_calls.push_back("destroy " + NameOf(ID)); }
    static bool Load(u32, const wchar *, u32, void *, u32 bytes, const void *data, const wchar *names,
                     MsProgress *, MapData *) {
        // The suffix " null" sets a call without a data chunk apart from one with data, as happens
        // when a component has dependencies alone.
        s_calls.push_back("load " + NameOf(ID) + " " + std::to_string(bytes) + (data ? "" : " null"));
        // The names lie one after another, each ended by a zero, with an empty name closing the
        // list. Stepping by the length plus one lands on the next name or on that end.
        for (const wchar *name = names; name && *name; name += StrLen(name) + 1)
            s_dependencies.push_back(NameOf(ID) + " " + std::to_string(ExtractArchiveFileId(name, nullptr)));
        return ID != s_failLoad;
    }
    static bool Bloat(u32 stage, u32, u32, const void *, const wchar *, MapBloatState *state, MsProgress *,
                      TArray<u8> *dst) {
        s_calls.push_back("bloat " + NameOf(ID));
        if (stage != MAP_STAGE_BLOAT) return true;
        // Terrain writes its own payload; the others leave the copy to the driver.
        if (ID == MAP_COMPONENT_TERRAIN) dst->AddCount(BLOATED_MARK, sizeof(BLOATED_MARK));
        // A marker, not a terrain: the address is never followed here, and Release merely tests it
        // for null. It shows that the state filled by one handler reaches the release handlers
        // later.
        if (ID == MAP_COMPONENT_TERRAIN) state->terrain = (TrnTerrain *)&s_calls;
        // The same switch makes a bloat fail as well as a load, so one variable serves both kinds
        // of test.
        return ID != s_failLoad;
    }
    static void Release(MapBloatState *state) {
        s_calls.push_back("release " + NameOf(ID) +
                          (ID == MAP_COMPONENT_TERRAIN && state->terrain ? " held" : ""));
    }
    static constexpr MapComponentHandlers HANDLERS{Create, Destroy, Load, nullptr, Bloat, Release};
};

// Expands over the ids 0 to MAP_COMPONENTS - 1 at compile time, as Recorder needs its id as a
// constant. Core ids are skipped because registering them asserts, and the four editor and
// obsolete ids are left without a recorder.
template <u32... IDS> void RegisterAll(std::integer_sequence<u32, IDS...>) {
    (([] {
         if (!MapDataIsCoreComponent(IDS) && IDS != MAP_COMPONENT_EDITOR_OLD &&
             IDS != MAP_COMPONENT_OBSOLETE_1 && IDS != MAP_COMPONENT_OBSOLETE_2 &&
             IDS != MAP_COMPONENT_EDITOR)
             MapDataRegisterComponent(IDS, &Recorder<IDS>::HANDLERS);
     }()),
     ...);
}

class MapDataTest : public testing::Test {
protected:
    // Asks before unregistering, since most tests register a few rows or none. The failing
    // component is reset too, or the next test's loads would fail at it.
    void TearDown() override {
        for (u32 id : REGISTERED)
            if (MapDataIsComponentRegistered(id)) MapDataRegisterComponent(id, nullptr);
        s_calls.clear();
        s_dependencies.clear();
        s_failLoad = MAP_COMPONENTS;
    }
    void RegisterRecorders() { RegisterAll(std::make_integer_sequence<u32, MAP_COMPONENTS>()); }
    // Picks the recorded calls that begin with the prefix and keeps their order, so a test can
    // look at one kind of call and leave the rest aside.
    std::vector<std::string> Calls(const char *prefix) {
        std::vector<std::string> out;
        for (const std::string &call : s_calls)
            if (!call.compare(0, strlen(prefix), prefix)) out.push_back(call);
        return out;
    }
    ExternRecorder m_extern;
    LogCapture m_log;
};

TEST_F(MapDataTest, TheComponentTableAndTheMapTypes) {
    // Core rows, rows of the components above, and unused ids.
    const u32 core[] = {MAP_COMPONENT_HEADER,         MAP_COMPONENT_MISSION,   MAP_COMPONENT_LOCATIONS,
                        MAP_COMPONENT_MAP_PARAMETERS, MAP_COMPONENT_COLLISION, MAP_COMPONENT_LIGHT,
                        MAP_COMPONENT_VISDATA};
    for (u32 id : core) EXPECT_TRUE(MapDataIsCoreComponent(id)) << id;
    for (u32 id : REGISTERED) {
        EXPECT_FALSE(MapDataIsCoreComponent(id)) << id;
        EXPECT_FALSE(MapDataIsComponentRegistered(id)) << id;
        // Even with nothing registered these rows have working handlers, so the drivers can call
        // them without asking whether the component is there.
        const MapComponentHandlers &h = MapDataGetChunkInfo(id).handlers;
        EXPECT_TRUE(h.create && h.destroy && h.load && h.bloat) << "pass-through row " << id;
    }
    EXPECT_EQ(NameOf(MAP_COMPONENT_MAP_PARAMETERS), "Map Parameters");
    EXPECT_EQ(NameOf(MAP_COMPONENT_EDITOR_OLD), "Editor (old)");
    EXPECT_EQ(NameOf(MAP_COMPONENT_PATHENGINE), "PathEngine");
    EXPECT_EQ(MapDataGetChunkInfo(MAP_COMPONENT_TERRAIN).weight, 0.5f);
    EXPECT_FALSE(MapDataGetChunkInfo(MAP_COMPONENT_EDITOR).handlers.load);
    EXPECT_TRUE(MapDataGetChunkInfo(MAP_COMPONENT_HEADER).handlers.write);
    EXPECT_FALSE(MapDataGetChunkInfo(MAP_COMPONENT_MISSION).handlers.destroy);

    const MapTypeInfo &client = MapDataGetTypeInfo(MAP_TYPE_CLIENT);
    // Fatal on a mismatch, because the loop below indexes CLIENT_ORDER by the table's count.
    ASSERT_EQ(client.count, CLIENT_ORDER.size());
    for (u32 i = 0; i < client.count; ++i) EXPECT_EQ(client.descriptors[i].componentId, CLIENT_ORDER[i]) << i;
    EXPECT_EQ(client.loadStage, MAP_STAGE_BLOAT);
    EXPECT_EQ(client.containerType, 3u);
    EXPECT_EQ(MapDataGetTypeInfo(MAP_TYPE_EDIT).count, 21u);
    EXPECT_EQ(MapDataGetTypeInfo(MAP_TYPE_EDIT).loadStage, MAP_STAGE_RAW);
    const MapTypeInfo &server = MapDataGetTypeInfo(MAP_TYPE_SERVER);
    ASSERT_EQ(server.count, 9u);
    EXPECT_EQ(server.descriptors[3].componentId, MAP_COMPONENT_TERRAIN);
    EXPECT_EQ(server.descriptors[3].flags, MAP_DESCRIPTOR_NO_BLOAT_DEPENDENCIES);
    EXPECT_EQ(MapDataGetTypeInfo(MAP_TYPE_FULL).containerType, 1u);
    EXPECT_EQ(MapChunkId(MAP_COMPONENT_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT), 0x20000002u);
    // The dependency chunk of a component differs from its data chunk by 0x01000000 and nothing
    // else, so the two can stand side by side in a file.
    EXPECT_EQ(MapChunkId(MAP_COMPONENT_TERRAIN, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT), 0x21000002u);
}

TEST_F(MapDataTest, AComponentRegistersItsRowOnce) {
    MapDataRegisterComponent(MAP_COMPONENT_TERRAIN, &Recorder<MAP_COMPONENT_TERRAIN>::HANDLERS);
    EXPECT_TRUE(MapDataIsComponentRegistered(MAP_COMPONENT_TERRAIN));
    EXPECT_EQ(MapDataGetChunkInfo(MAP_COMPONENT_TERRAIN).handlers.load,
              &Recorder<MAP_COMPONENT_TERRAIN>::Load);
    EXPECT_EQ(NameOf(MAP_COMPONENT_TERRAIN), "Terrain");
    // The minimal map has no terrain chunk, so the driver calls create and not load. The width of
    // 6144 is two chunks of 3072.
    MapData *map = Load(MinimalMap());
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create Terrain 6144 2", "destroy Terrain"}));
    // Null puts the pass-through row back.
    MapDataRegisterComponent(MAP_COMPONENT_TERRAIN, nullptr);
    EXPECT_FALSE(MapDataIsComponentRegistered(MAP_COMPONENT_TERRAIN));
    EXPECT_NE(MapDataGetChunkInfo(MAP_COMPONENT_TERRAIN).handlers.load,
              &Recorder<MAP_COMPONENT_TERRAIN>::Load);

    TestExpectAssertion(
        [] {
            // The first call is allowed; the second finds the row taken and asserts, even though
            // the handlers are the same.
            MapDataRegisterComponent(MAP_COMPONENT_ZONES, &Recorder<MAP_COMPONENT_ZONES>::HANDLERS);
            MapDataRegisterComponent(MAP_COMPONENT_ZONES, &Recorder<MAP_COMPONENT_ZONES>::HANDLERS);
        },
        "a component registers its row once");
    TestExpectAssertion(
        [] { MapDataRegisterComponent(MAP_COMPONENT_LIGHT, &Recorder<MAP_COMPONENT_LIGHT>::HANDLERS); },
        "a component above the map's core");
}

std::vector<f32> s_progress;
void RecordProgress(u32, void *, f32 value) {
    s_progress.push_back(value);
}

TEST_F(MapDataTest, AMapOfHeaderAndParametersLoadsEveryDefaultInNineteenSteps) {
    RegisterRecorders();
    s_progress.clear();
    MsProgress progress;
    MsProgressInit(&progress, RecordProgress, nullptr);
    MapData *map = Load(MinimalMap(), &progress);
    ASSERT_TRUE(map) << LogCapture::All();
    // One pop per component, each 1/19 of the range.
    ASSERT_EQ(s_progress.size(), 19u);
    // Every component moves the bar by the same share whatever its weight in the table: the first
    // report is 1/19, about 0.053, and the last is 1.
    for (u32 i = 0; i < 19; ++i) EXPECT_NEAR(s_progress[i], (f32)(i + 1) / 19, 1e-6) << i;
    // Every registered component without a chunk is created, for the map's rectangle, in load order.
    std::vector<std::string> expected;
    // Core components are left out because their real handlers do not write to s_calls.
    for (u32 id : CLIENT_ORDER)
        if (!MapDataIsCoreComponent(id)) expected.push_back("create " + NameOf(id) + " 6144 2");
    EXPECT_EQ(s_calls, expected);
    // The core's defaults.
    EXPECT_TRUE(map->locations && map->light && map->collision);
    EXPECT_EQ(map->mission.starts[2].Count(), 1u);
    EXPECT_EQ(map->mission.previewEye.z, -7000.0f);
    EXPECT_EQ(map->params.minX, -3072.0f);
    // A freshly loaded map has every render flag set, the water flag among them.
    EXPECT_EQ(map->renderFlags, ~0u);
    EXPECT_EQ(ExternRecorder::Take(), std::vector<std::string>{"material 1"});
    s_calls.clear();
    MapDataDestroy(map);
    // Destroyed in reverse order.
    std::vector<std::string> destroyed;
    // The index is unsigned: testing before the decrement runs it from 18 down to 0 and stops
    // without wrapping round.
    for (u32 i = (u32)CLIENT_ORDER.size(); i-- > 0;)
        if (!MapDataIsCoreComponent(CLIENT_ORDER[i]))
            destroyed.push_back("destroy " + NameOf(CLIENT_ORDER[i]));
    EXPECT_EQ(s_calls, destroyed);
    EXPECT_EQ(ExternRecorder::Take(), std::vector<std::string>{"material 0"});
}

TEST_F(MapDataTest, AFailureAtOneComponentDestroysTheOnesBeforeItLastFirst) {
    RegisterRecorders();
    // Places along the load order: Props is the first component after the two required ones,
    // PathEngine is the last, and the others lie between.
    const u32 failing[] = {MAP_COMPONENT_PROPS, MAP_COMPONENT_TERRAIN, MAP_COMPONENT_SOUND,
                           MAP_COMPONENT_PATHENGINE};
    for (u32 fail : failing) {
        s_calls.clear();
        s_failLoad = fail;
        // The failing component is the one with a chunk besides the two required, so those before
        // it are created and it is loaded with three bytes.
        const MapGenBytes file = MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
                                          {MAP_COMPONENT_MAP_PARAMETERS, Params()},
                                          {fail, {1, 2, 3}}});
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        EXPECT_EQ(Load(file, &progress), nullptr) << NameOf(fail);
        // The caller's progress is where it began, so that a second attempt covers the same range.
        EXPECT_EQ(progress.m_position, 0.0f);
        EXPECT_EQ(progress.m_tasks.Count(), 1u);
        std::vector<std::string> expected;
        // The search has no bound of its own; it ends because each id in the failing list also
        // occurs in CLIENT_ORDER.
        u32 k = 0;
        while (CLIENT_ORDER[k] != fail) ++k;
        for (u32 i = 0; i < k; ++i)
            if (!MapDataIsCoreComponent(CLIENT_ORDER[i]))
                expected.push_back("create " + NameOf(CLIENT_ORDER[i]) + " 6144 2");
        expected.push_back("load " + NameOf(fail) + " 3");
        // Starts below k: the component whose load failed gets no destroy call and must clean up
        // after itself. With Terrain at index 6 the calls are create Props, Zones and Cubemap,
        // load Terrain, then destroy Cubemap, Zones and Props.
        for (u32 i = k; i-- > 0;)
            if (!MapDataIsCoreComponent(CLIENT_ORDER[i]))
                expected.push_back("destroy " + NameOf(CLIENT_ORDER[i]));
        EXPECT_EQ(s_calls, expected) << NameOf(fail);
        EXPECT_EQ(LogCapture::Count("Map 'test.map' corrupt chunk '" + NameOf(fail) + " Bloated Data'"), 1u);
    }
}

TEST_F(MapDataTest, MissingAndAbsentChunks) {
    // One file and the message its load should log. A null message means that the file loads, so a
    // single field gives both the outcome and the reason.
    struct Case {
        const char *name;
        MapGenBytes file;
        const char *log; // null: loads
    };
    const MapGenBytes header = MapGenHeaderPayload();
    const Case cases[] = {
        {"no header", MapFile({{MAP_COMPONENT_MAP_PARAMETERS, Params()}}),
         "missing chunk 'Header Bloated Data'"},
        // Every later component reads the rectangle: the parameters may not be left out.
        {"no parameters", MapFile({{MAP_COMPONENT_HEADER, header}}),
         "missing chunk 'Map Parameters Bloated Data'"},
        // A zero-length chunk counts as absent.
        {"empty light chunk",
         MapFile({{MAP_COMPONENT_HEADER, header},
                  {MAP_COMPONENT_MAP_PARAMETERS, Params()},
                  {MAP_COMPONENT_LIGHT, {}}}),
         nullptr},
        {"a Stripped header is not loaded",
         MapFile({{MAP_COMPONENT_HEADER, header, MAP_STAGE_STRIP}, {MAP_COMPONENT_MAP_PARAMETERS, Params()}}),
         "missing chunk 'Header Bloated Data'"},
        {"header of another version",
         MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload(0x39871124, 2)},
                  {MAP_COMPONENT_MAP_PARAMETERS, Params()}}),
         "Map incorrect header version (found 2, expected 3)"},
        {"a model file", MapFile({{MAP_COMPONENT_HEADER, header}}, 2),
         "Map 'test.map' is not a valid riff type"},
        {"a server map loads as a client map",
         MapFile({{MAP_COMPONENT_HEADER, header}, {MAP_COMPONENT_MAP_PARAMETERS, Params()}}, 1), nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each row, because several of them expect the same text exactly once.
        LogCapture::Lines().clear();
        MapData *map = Load(c.file);
        EXPECT_EQ(map != nullptr, c.log == nullptr) << c.name;
        if (map) MapDataDestroy(map);
        if (c.log) EXPECT_EQ(LogCapture::Count(c.log), 1u) << c.name << "\n" << LogCapture::All();
    }
}

TEST_F(MapDataTest, DependenciesWithoutDataReachTheLoadHandler) {
    RegisterRecorders();
    const std::u16string name = MapGenArchivePath(70001);
    // Water comes with dependencies and no data, Shore with both. Either way the component gets a
    // single load call: Water with null data and 0 bytes, Shore with its two bytes and both names.
    const MapGenBytes file = MapFile(
        {{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
         {MAP_COMPONENT_MAP_PARAMETERS, Params()},
         {MAP_COMPONENT_WATER, MapGenDependenciesPayload({name}), MAP_STAGE_BLOAT, MAP_CHUNK_DEPENDENCIES},
         {MAP_COMPONENT_SHORE, {9, 9}},
         {MAP_COMPONENT_SHORE, MapGenDependenciesPayload({name, MapGenArchivePath(70002)}), MAP_STAGE_BLOAT,
          MAP_CHUNK_DEPENDENCIES}});
    MapData *map = Load(file);
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    EXPECT_EQ(Calls("load"), (std::vector<std::string>{"load Water 0 null", "load Shore 2"}));
    EXPECT_EQ(s_dependencies, (std::vector<std::string>{"Water 70001", "Shore 70001", "Shore 70002"}));

    // A dependency chunk that does not parse stops the load.
    s_calls.clear();
    // Four signature bytes followed by the version, 2 where 1 is expected. The chunk is refused
    // while its names are being read, so the log carries both the reason and the name of the
    // chunk.
    const MapGenBytes bad = MapFile(
        {{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
         {MAP_COMPONENT_MAP_PARAMETERS, Params()},
         {MAP_COMPONENT_ZONES, {0x30, 0x98, 0x93, 0x29, 2}, MAP_STAGE_BLOAT, MAP_CHUNK_DEPENDENCIES}});
    EXPECT_EQ(Load(bad), nullptr);
    EXPECT_EQ(LogCapture::Count("Map 'test.map' corrupt chunk 'Zones Bloated Dependencies'"), 1u);
    EXPECT_EQ(LogCapture::Count("MapPath: Invalid version (found 2, expected 1)"), 1u);
}

TEST_F(MapDataTest, TheBloatRunsEveryRowAndCopiesWhatTheyLeave) {
    RegisterRecorders();
    const std::u16string name = MapGenArchivePath(70001);
    // The chunks are labelled Stripped, since that is the stage the bloat starts from; the
    // expected file further down has the same components labelled Bloated.
    const MapGenBytes file = MapFile(
        {{MAP_COMPONENT_HEADER, MapGenHeaderPayload(), MAP_STAGE_STRIP},
         {MAP_COMPONENT_MAP_PARAMETERS, Params(), MAP_STAGE_STRIP},
         {MAP_COMPONENT_TERRAIN, {1, 2, 3, 4}, MAP_STAGE_STRIP},
         {MAP_COMPONENT_WATER, {5, 6}, MAP_STAGE_STRIP},
         {MAP_COMPONENT_WATER, MapGenDependenciesPayload({name}), MAP_STAGE_STRIP, MAP_CHUNK_DEPENDENCIES}});
    MapGenBytes out;
    ASSERT_TRUE(Bloat(file, &out)) << LogCapture::All();
    // The rows that had a source chunk bloated; absent components with a default wrote nothing; the bloat
    // state went to the rows that own its objects, in their order.
    EXPECT_EQ(Calls("bloat"), (std::vector<std::string>{"bloat Terrain", "bloat Water"}));
    // Props and Zones are released although they had no chunk in this file, so a release handler
    // must cope with a state it never filled.
    EXPECT_EQ(Calls("release"),
              (std::vector<std::string>{"release Terrain held", "release Props", "release Zones"}));
    const MapGenBytes water = MapGenDependenciesPayload({name});
    // Terrain's four source bytes are replaced by the five its handler wrote. Water's handler
    // wrote nothing, so its two bytes are copied unchanged, and its dependency chunk goes along
    // with them.
    const MapGenBytes expected =
        MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
                 {MAP_COMPONENT_MAP_PARAMETERS, Params()},
                 {MAP_COMPONENT_TERRAIN, MapGenBytes(BLOATED_MARK, BLOATED_MARK + 5)},
                 {MAP_COMPONENT_WATER, {5, 6}},
                 {MAP_COMPONENT_WATER, water, MAP_STAGE_BLOAT, MAP_CHUNK_DEPENDENCIES}});
    EXPECT_EQ(out, expected);
    // Loading the result creates the defaults of what was not written.
    s_calls.clear();
    // Terrain arrives with the five bytes of the mark and Water with its two, which shows that the
    // loader reads what the bloat has just written.
    MapData *map = Load(out);
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    EXPECT_EQ(Calls("load"), (std::vector<std::string>{"load Terrain 5", "load Water 2"}));

    // A failed bloat handler stops the run and saves nothing.
    s_failLoad = MAP_COMPONENT_WATER;
    // Filled beforehand, so that the empty result below shows the failed run left nothing in the
    // output. The message names the Stripped chunk, as that is the source being read.
    out = {7};
    EXPECT_FALSE(Bloat(file, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(LogCapture::Count("Map 'test.map' corrupt chunk 'Water Stripped Data'"), 1u);
}

TEST_F(MapDataTest, ABloatAtTheRawStageCopiesEveryChunk) {
    RegisterRecorders();
    // The bytes given for Terrain and Locations are no real payloads. They pass because nothing is
    // parsed on the way to the Raw or Stripped stage, not even for a core component like
    // Locations.
    const MapGenBytes file = MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload(), MAP_STAGE_RAW},
                                      {MAP_COMPONENT_MAP_PARAMETERS, Params(), MAP_STAGE_RAW},
                                      {MAP_COMPONENT_TERRAIN, {1, 2, 3}, MAP_STAGE_RAW},
                                      {MAP_COMPONENT_LOCATIONS, {4, 5}, MAP_STAGE_RAW}});
    MapGenBytes out;
    ASSERT_TRUE(Bloat(file, &out, MAP_STAGE_RAW));
    // Equal to the last byte, container included: source and target stage are the same, so the
    // labels do not change either.
    EXPECT_EQ(out, file);
    // A bloat to the Stripped stage copies too, relabelled.
    ASSERT_TRUE(Bloat(file, &out, MAP_STAGE_STRIP));
    EXPECT_EQ(out, MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload(), MAP_STAGE_STRIP},
                            {MAP_COMPONENT_MAP_PARAMETERS, Params(), MAP_STAGE_STRIP},
                            {MAP_COMPONENT_TERRAIN, {1, 2, 3}, MAP_STAGE_STRIP},
                            {MAP_COMPONENT_LOCATIONS, {4, 5}, MAP_STAGE_STRIP}}));
}

TEST_F(MapDataTest, CreateMakesEveryDefault) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // Three chunks by one. The rectangle is split at the origin in whole chunks with the odd one
    // on the positive side: X runs from -3072 to 6144, and Y, with a single chunk, from 0 to 3072.
    const f32 dims[2] = {9216, 3072};
    MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    EXPECT_EQ(map->params.minX, -3072.0f);
    EXPECT_EQ(map->params.maxX, 6144.0f);
    EXPECT_EQ(map->params.minY, 0.0f);
    EXPECT_EQ(map->params.maxY, 3072.0f);
    EXPECT_EQ(MapParamsRevision(map->params), 3u);
    EXPECT_EQ(map->params.flags & MAP_PARAMS_FLAG_REVISION_3, MAP_PARAMS_FLAG_REVISION_3);
    EXPECT_EQ(map->mission.starts[0].Count(), 1u);
    // Creating the defaults uses up the full range of the progress, just as a load does.
    EXPECT_NEAR(progress.m_value, 1.0f, 1e-6);
    MapDataDestroy(map);
    TestExpectAssertion(
        [] {
            MsProgress p;
            MsProgressInit(&p, nullptr, nullptr);
            // 6000 is not a multiple of the chunk size of 3072, while 6144 is exactly two chunks,
            // so the width is what asserts.
            const f32 bad[2] = {6000, 6144};
            MapDataCreate(MAP_TYPE_CLIENT, bad, &p);
        },
        "chunkDims.x * CHUNK_DIMS == dims.x");
}

TEST_F(MapDataTest, ChunkMessagesNameArchiveFilesByTheirId) {
    // An archive path is made of units that do not read as text, so the message shows the file id
    // as six hex digits, 0x07a121. An ordinary path such as world.map is printed as it is.
    const std::u16string path = MapGenArchivePath(0x7a121);
    MapDataLogChunk(2, path.c_str(), u"missing", u"Header", MAP_STAGE_BLOAT, MAP_CHUNK_DATA);
    MapDataLogChunk(2, u"world.map", u"corrupt", u"Zones", MAP_STAGE_STRIP, MAP_CHUNK_DEPENDENCIES);
    EXPECT_EQ(LogCapture::Lines(),
              (std::vector<std::string>{"Map '0x07a121' missing chunk 'Header Bloated Data'",
                                        "Map 'world.map' corrupt chunk 'Zones Stripped "
                                        "Dependencies'"}));
}

// No recorders are registered here: the generated worlds go through the real core handlers and the
// pass-through rows.
TEST_F(MapDataTest, EveryWorldBloatsTwiceAlikeAndLoads) {
    for (const char *world : {"meadow", "hills", "bridge", "grove"}) {
        const MapGenBytes stripped = WorldMap(world);
        MapGenBytes first, second;
        ASSERT_TRUE(Bloat(stripped, &first)) << world << "\n" << LogCapture::All();
        ASSERT_TRUE(Bloat(stripped, &second)) << world;
        // Two runs over the same bytes must agree exactly; output that depended on addresses or on
        // uninitialised memory could show up as a difference here.
        EXPECT_EQ(first, second) << world;
        MapData *map = Load(first);
        ASSERT_TRUE(map) << world << "\n" << LogCapture::All();
        EXPECT_TRUE(map->light && map->locations && map->collision) << world;
        MapDataDestroy(map);
    }
    // Checked once after the loop, so a warning from any of the four worlds, in the bloat or in
    // the load, fails the test.
    EXPECT_EQ(LogCapture::Lines().size(), 0u) << LogCapture::All();
}

} // namespace

} // namespace mapdata_test

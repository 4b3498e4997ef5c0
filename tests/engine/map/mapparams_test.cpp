/*
 * Feeds generated payload bytes to the map's parameter and mission readers and checks what they
 * accept, decode or drop. The parameter tests hand ParamsWith payloads straight to the reader and
 * the bloat step, while the revision and mission tests wrap payloads in a whole map file and go
 * through Load, so the loader's own adjustments show as well. The default mission comes from
 * MapDataCreate, with no file involved. A map obtained either way belongs to the test, which
 * passes it to MapDataDestroy after its checks.
 */
#include "engine/map/mapparams.h"

#include "engine/map/mapdata.h"
#include "engine/map/mapmission.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace mapparams_test {

namespace {

using namespace maptest;

// The top byte of the flags is the revision, 3 by default. The guid is stored keyed by keyName, so
// a test that wants it back must read under that name; a null guid means four zero words.
MapGenBytes ParamsWith(f32 minX, f32 minY, f32 maxX, f32 maxY, u32 flags = 3u << 24,
                       const u32 *guid = nullptr, const std::u16string &keyName = TEST_NAME) {
    static const u32 zero[4] = {0, 0, 0, 0};
    return MapGenParamsPayload(minX, minY, maxX, maxY, flags, guid ? guid : zero, keyName);
}

TEST(MapParamsTest, ThePayloadAndItsRectangle) {
    // NaN compares false with everything, so a check that merely rejects min >= max would let it
    // through.
    constexpr f32 NaN = std::numeric_limits<f32>::quiet_NaN();
    constexpr f32 INF = std::numeric_limits<f32>::infinity();
    struct Case {
        const char *name;
        MapGenBytes payload;
        bool reads;
    };
    // A full payload is 41 bytes; dropping one leaves the 40 that must be refused, while a surplus
    // byte is tolerated.
    MapGenBytes short40 = ParamsWith(-3072, -3072, 3072, 3072);
    short40.pop_back();
    MapGenBytes version1 = ParamsWith(-3072, -3072, 3072, 3072);
    // The version starts at byte 4, right behind the four magic bytes.
    version1[4] = 1;
    MapGenBytes magic = ParamsWith(-3072, -3072, 3072, 3072);
    magic[0] ^= 1;
    MapGenBytes longer = ParamsWith(-3072, -3072, 3072, 3072);
    longer.push_back(0);
    const Case cases[] = {
        {"the default map", ParamsWith(-3072, -3072, 3072, 3072), true},
        {"off the origin", ParamsWith(1000, -500, 1000 + 3 * 3072, -500 + 3072), true},
        {"one byte more", longer, true},
        {"40 bytes", short40, false},
        {"version 1", version1, false},
        {"another magic", magic, false},
        // The visibility map and the partitions need whole chunks, and no more than 127 of them a side.
        {"not a whole chunk", ParamsWith(-3072, -3072, 3000, 3072), false},
        {"127 chunks", ParamsWith(0, 0, 127 * 3072, 3072), true},
        {"128 chunks", ParamsWith(0, 0, 128 * 3072, 3072), false},
        {"unordered", ParamsWith(3072, -3072, -3072, 3072), false},
        {"empty", ParamsWith(0, 0, 0, 3072), false},
        {"not a number", ParamsWith(NaN, -3072, 3072, 3072), false},
        {"infinite", ParamsWith(-INF, -3072, 3072, 3072), false},
    };
    for (const Case &c : cases) {
        MapParams params{};
        EXPECT_EQ(MapParamsRead(TEST_NAME, (u32)c.payload.size(), c.payload.data(), &params), c.reads)
            << c.name;
    }
}

TEST(MapParamsTest, TheGuidIsKeyedByTheFileName) {
    const u32 guid[4] = {0x11111111, 0x22222222, 0x33333333, 0xCAFEF00D};
    const MapGenBytes payload = ParamsWith(-3072, -3072, 3072, 3072, 3u << 24, guid, u"Maps/World.map");
    MapParams right{}, other{}, upper{};
    ASSERT_TRUE(MapParamsRead(u"Maps/World.map", (u32)payload.size(), payload.data(), &right));
    // A wrong name does not make the read fail: it succeeds and yields a different guid, so
    // callers get no error from a renamed file.
    ASSERT_TRUE(MapParamsRead(u"Maps/Other.map", (u32)payload.size(), payload.data(), &other));
    ASSERT_TRUE(MapParamsRead(u"MAPS/WORLD.MAP", (u32)payload.size(), payload.data(), &upper));
    EXPECT_EQ(memcmp(right.guid, guid, sizeof(guid)), 0);
    EXPECT_NE(memcmp(other.guid, guid, sizeof(guid)), 0);
    // Upper and lower case give the same key.
    EXPECT_EQ(memcmp(upper.guid, guid, sizeof(guid)), 0);
    // The key depends on the tails of the name: for "ab", the hash of "b" times 2, xored with the
    // hash of the whole name.
    EXPECT_EQ(MapParamsFileKey(u"ab"), (StrHashI(u"b") * 2) ^ StrHashI(u"ab"));
    TestExpectAssertion([] { MapParamsFileKey(u""); }, "filename[0]");
}

// Revision 0 is raised to 1 with the low bits kept, and from revision 3 on bit 0x20 is set. The
// material mode follows the revision and not that bit: 0x02000020 keeps the bit yet still asks for
// mode 0.
TEST(MapParamsTest, TheRevisionDecidesTheFlagAndTheMaterialMode) {
    struct Case {
        u32 fileFlags;
        u32 flags;    // as loaded
        u32 material; // the mode after the load
        const char *calls;
    };
    const Case cases[] = {
        {0x00000001, 0x01000001, 0, "material 0,material 0"}, // revision 0 reads as 1
        {0x02000000, 0x02000000, 0, "material 0"},
        {0x03000000, 0x03000020, 1, "material 1"}, // the flag follows revision 3 whatever the file says
        {0x05000020, 0x05000020, 1, "material 1"},
        {0x02000020, 0x02000020, 0, "material 0"},
    };
    for (const Case &c : cases) {
        // Must exist before Load, as it registers the recording procs; a new one for each case
        // starts with an empty call list.
        ExternRecorder recorder;
        const MapGenBytes file =
            MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
                     {MAP_COMPONENT_MAP_PARAMETERS, ParamsWith(-3072, -3072, 3072, 3072, c.fileFlags)}});
        MapData *map = Load(file);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->params.flags, c.flags) << std::hex << c.fileFlags;
        std::string calls;
        // Taken before the map is destroyed, so the text holds just the calls made while loading,
        // in order and joined by commas.
        for (const std::string &call : ExternRecorder::Take()) calls += (calls.empty() ? "" : ",") + call;
        EXPECT_EQ(calls, c.calls) << std::hex << c.fileFlags;
        MapDataDestroy(map);
    }
}

TEST(MapParamsTest, TheBloatStateGetsTheRectangleUnderItsOwnName) {
    const u32 guid[4] = {1, 2, 3, 4};
    const MapGenBytes payload = ParamsWith(-6144, -3072, 6144, 3072, 3u << 24, guid);
    MapBloatState state{};
    TArray<u8> dst;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    ASSERT_TRUE(MapParamsBloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)payload.size(), payload.data(), nullptr,
                               &state, &progress, &dst));
    EXPECT_EQ(MapGenBytes(dst.Ptr(), dst.Ptr() + dst.Count()), payload);
    EXPECT_EQ(state.params.minX, -6144.0f);
    EXPECT_EQ(MapParamsRevision(state.params), 3u);
    // The payload was keyed by TEST_NAME, which this call is not given, so the guid decodes to
    // other words.
    EXPECT_NE(state.params.guid[3], 4u);
    // A payload that does not read is still copied, and leaves the state empty.
    MapBloatState empty{};
    // Emptied so that the count below measures the second call alone.
    dst.Truncate(0);
    EXPECT_TRUE(MapParamsBloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, 40, payload.data(), nullptr, &empty,
                               &progress, &dst));
    EXPECT_EQ(dst.Count(), 40u);
    EXPECT_EQ(empty.params.maxX, 0.0f);
}

// ---- mission
// ----------------------------------------------------------------------------------------------------

MapGenBytes MissionMap(const MapGenBytes &mission) {
    return MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
                    {MAP_COMPONENT_MAP_PARAMETERS, Params()},
                    {MAP_COMPONENT_MISSION, mission}});
}

// Six different values, so a swapped axis or a mix-up of eye and target shows.
const f32 EYE[3] = {1, 2, 3}, TARGET[3] = {4, 5, 6};

TEST(MapMissionTest, StartPointsOfTheThreeKinds) {
    f32 kind2x = 12.75f, kind2y = -0.5f;
    // Kind 2 carries its position as floats. Their bits are copied into the integer fields, since
    // an assignment would turn 12.75 into 12.
    MapGenStart k2{2, 0, 0, 0, 0};
    memcpy(&k2.x, &kind2x, 4);
    memcpy(&k2.y, &kind2y, 4);
    const std::vector<MapGenStart> starts = {
        {0, -100, 200, -127, 7}, {0, 300, -400, 127, 8}, {1, 5, 6, 0, 0xFFFFFFFF}, k2};
    MapData *map = Load(MissionMap(MapGenMissionPayload(EYE, TARGET, starts, true)));
    ASSERT_TRUE(map);
    const MapMission &m = map->mission;
    EXPECT_EQ(m.previewEye.y, 2.0f);
    EXPECT_EQ(m.previewTarget.z, 6.0f);
    ASSERT_EQ(MapMissionGetStartCount(&m, 0), 2u);
    const MapStartPoint *p = MapMissionGetStartPoint(&m, 0, 0);
    EXPECT_EQ(p->x, -100.0f);
    EXPECT_EQ(p->y, 200.0f);
    // The angle byte is scaled by pi / 127, so -127 and 127 give exactly minus and plus pi.
    EXPECT_EQ(p->angle, -std::numbers::pi_v<f32>);
    EXPECT_EQ(p->value, 7u);
    EXPECT_EQ(MapMissionGetStartPoint(&m, 0, 1)->angle, std::numbers::pi_v<f32>);
    EXPECT_EQ(MapMissionGetStartPoint(&m, 1, 0)->value, 0xFFFFFFFFu);
    // An index past the end returns null, whereas a kind past the last one asserts, as checked at
    // the end of this test.
    EXPECT_EQ(MapMissionGetStartPoint(&m, 0, 2), nullptr);
    const MapStartPoint *q = MapMissionGetStartPoint(&m, 2, 0);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->x, 12.75f);
    EXPECT_EQ(q->y, -0.5f);
    EXPECT_EQ(q->angle, 0.0f);
    MapDataDestroy(map);
    TestExpectAssertion(
        [] {
            MapMission mission;
            MapMissionGetStartCount(&mission, 3);
        },
        "type < MAP_MISSION_START_TYPES");
}

TEST(MapMissionTest, ListsThatDoNotFitAreDropped) {
    const std::vector<MapGenStart> starts = {{0, 1, 1, 0, 1}, {1, 2, 2, 0, 2}, {1, 3, 3, 0, 3}};
    // Without the last argument set, the payload ends with the records of kind 1, so losing a
    // single byte costs that list.
    const MapGenBytes full = MapGenMissionPayload(EYE, TARGET, starts, false);
    struct Case {
        const char *name;
        size_t bytes;
        bool loads;
        u32 kind0, kind1;
    };
    // The camera ends at byte 32. Kind 0 then takes a 2-byte count and one 13-byte record, so 32 +
    // 2 + 13 + 1 stops halfway through the count of kind 1. Lists are read in order, and those
    // before the cut survive.
    const Case cases[] = {
        {"whole", full.size(), true, 1, 2},
        // Ends right after the preview target: no start points at all, not the defaults.
        {"camera only", 32, true, 0, 0},
        {"cut inside the camera", 31, false, 0, 0},
        {"kind 1 cut", full.size() - 1, true, 1, 0},
        {"count of kind 1 cut", 32 + 2 + 13 + 1, true, 1, 0},
    };
    for (const Case &c : cases) {
        MapData *map = Load(MissionMap(MapGenBytes(full.begin(), full.begin() + (long)c.bytes)));
        ASSERT_EQ(map != nullptr, c.loads) << c.name;
        if (!map) continue;
        EXPECT_EQ(map->mission.starts[0].Count(), c.kind0) << c.name;
        EXPECT_EQ(map->mission.starts[1].Count(), c.kind1) << c.name;
        EXPECT_EQ(map->mission.starts[2].Count(), 0u) << c.name;
        MapDataDestroy(map);
    }
    // A list whose count claims more than is there is dropped with the lists behind it: their bytes would be
    // read from the dropped list's records.
    MapGenBytes inflated = full;
    // The low byte of kind 0's count: 200 records of 13 bytes would need 2600 bytes, far more than
    // the three real records supply.
    inflated[32] = 200;
    MapData *map = Load(MissionMap(inflated));
    ASSERT_TRUE(map);
    for (u32 kind = 0; kind < MAP_MISSION_START_TYPES; ++kind)
        EXPECT_EQ(map->mission.starts[kind].Count(), 0u);
    MapDataDestroy(map);
}

TEST(MapMissionTest, TheDefaultMission) {
    ExternRecorder recorder;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // Two chunks of 3072 a side.
    const f32 dims[2] = {6144, 6144};
    MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    for (u32 kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        // A created map gets one start point of each kind at the origin, unlike a loaded mission
        // that ends after its camera, which gets none.
        ASSERT_EQ(MapMissionGetStartCount(&map->mission, kind), 1u);
        const MapStartPoint *p = MapMissionGetStartPoint(&map->mission, kind, 0);
        EXPECT_TRUE(p->x == 0 && p->y == 0 && p->angle == 0 && p->value == 0);
    }
    MathVec3 eye, target;
    MapMissionGetCamera(&map->mission, &eye, &target);
    // Up is negative z, so the default eye is high above the ground.
    EXPECT_EQ(eye.z, -7000.0f);
    EXPECT_EQ(target.y, 1.0f);
    MapDataDestroy(map);
}

} // namespace

} // namespace mapparams_test

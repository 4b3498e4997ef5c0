/*
 * Feeds generated light, collision and dependency payloads to their loaders and checks both the
 * decoded values and the refusals. Each area has one well-formed payload from the generators; the
 * failing ones are that payload with a byte changed, the end cut off, or content the loader
 * rejects. The light and collision parsers answer null on failure and otherwise a set that the
 * test destroys itself. Collision polygons are also followed one stage further, into path records
 * and portal edges, and dependency names are both read and written, so the two directions are held
 * to the same bytes.
 */
#include "engine/map/maplight.h"

#include "base/rtl/handle.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/mappath.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace maplight_test {

namespace {

using namespace maptest;

// ---- lights
// --------------------------------------------------------------------------------------------------

TEST(MapLightTest, LightsArePlacedInTheGraphicsCore) {
    // The fields run position, near and far distance, red, green, blue, then the intensity byte.
    // The second light takes extremes on purpose: a near distance of 0, the largest 32-bit far
    // distance and the highest intensity byte.
    const std::vector<MapGenLight> lights = {{100, -200, -300, 50, 900, 255, 128, 0, 128},
                                             {-1, 2, 3, 0, 4294967295u, 1, 2, 3, 255}};
    const MapGenBytes payload = MapGenLightPayload(lights);
    MapLightSet *set = MapLightLoad((u32)payload.size(), payload.data());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->descs.Count(), 2u);
    ASSERT_EQ(set->handles.Count(), 2u);
    const MapLightDesc &d = set->descs[0];
    EXPECT_EQ(d.position[1], -200.0f);
    EXPECT_EQ(d.nearDist, 50.0f);
    EXPECT_EQ(d.farDist, 900.0f);
    EXPECT_EQ(d.color[0], 0);   // blue
    EXPECT_EQ(d.color[2], 255); // red
    EXPECT_EQ(d.intensity, 0.0f);
    // Intensity is centred on byte 128 and moves in steps of 30/128: (255 - 128) * 30 / 128 =
    // 29.765625. Bytes 0 and 128 give -30 and 0 by the same rule, so the top of the range never
    // quite reaches +30.
    EXPECT_EQ(set->descs[1].intensity, 29.765625f);
    const CIGrLight *light = GrLightGetObject(set->handles[0]);
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->IsOmni());
    EXPECT_EQ(light->m_position.x, 100.0f);
    EXPECT_EQ(light->m_position.z, -300.0f);
    EXPECT_EQ(light->m_nearDist, 50.0f);
    EXPECT_EQ(light->m_farDist, 900.0f);
    // This light has colour bytes 1, 2, 3, so a diffuse value above zero shows that even a very
    // small colour survives the product with a positive intensity.
    const CIGrLight *bright = GrLightGetObject(set->handles[1]);
    EXPECT_GT(bright->m_diffuse[0], 0.0f); // colour times intensity
    MapLightSetDestroy(set);
    EXPECT_EQ(MapLightIntensityFromByte(0), -30.0f);
    EXPECT_EQ(MapLightIntensityFromByte(128), 0.0f);
}

TEST(MapLightTest, APayloadThatDoesNotReadMakesNoLight) {
    const std::vector<MapGenLight> one = {{0, 0, 0, 1, 2, 3, 4, 5, 6}};
    const MapGenBytes full = MapGenLightPayload(one);
    const MapGenBytes empty = MapGenLightPayload({});
    // A payload that lists no lights is still a success: the result is an empty set which has to
    // be destroyed, not null. Null is kept for payloads that do not read.
    MapLightSet *none = MapLightLoad((u32)empty.size(), empty.data());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->descs.Count(), 0u);
    MapLightSetDestroy(none);
    MapGenBytes version = full;
    // Byte 4 follows the four signature bytes and holds the version.
    version[4] = 1;
    MapGenBytes magic = full;
    magic[3] = 'X';
    const MapGenBytes shortOne(full.begin(), full.end() - 1);
    // The cuts hit two places: one byte short ends inside the last light, six bytes end before the
    // light list. Both must fail as a whole rather than return the lights read so far.
    for (const MapGenBytes &bad : {shortOne, version, magic, MapGenBytes(full.begin(), full.begin() + 6)})
        EXPECT_EQ(MapLightLoad((u32)bad.size(), bad.data()), nullptr);
}

// ---- collision
// -----------------------------------------------------------------------------------------------

TEST(CollisionTest, ParsingPolygons) {
    const std::vector<std::vector<MapGenVertex>> polygons = {
        {{0, 0, 0}, {100, 0, 1}, {100, 100, 0}}, {}, {{-5, -6, 2}, {7, 8, 0}}};
    const MapGenBytes payload = MapGenCollisionPayload(polygons);
    CollisionSet *set = CollisionParse((u32)payload.size(), payload.data());
    ASSERT_TRUE(set);
    // The polygon without a vertex is skipped; the others keep their place in the payload.
    ASSERT_EQ(set->polygons.Count(), 2u);
    // The index is the position in the payload (2, since the empty polygon was number 1), while
    // first counts in the shared vertex array: the triangle fills 0 to 2, so this polygon starts
    // at 3. Code that maps a polygon back to the payload must use index, not its place in the
    // array.
    EXPECT_EQ(set->polygons[1].index, 2u);
    EXPECT_EQ(set->polygons[1].first, 3u);
    EXPECT_EQ(set->polygons[1].count, 2u);
    EXPECT_EQ(set->polygons[1].closed, 1u);
    ASSERT_EQ(set->vertices.Count(), 5u);
    EXPECT_EQ(set->vertices[3].x, -5.0f);
    EXPECT_EQ(set->vertices[3].flags, 2);
    CollisionDestroy(set);

    struct Case {
        const char *name;
        MapGenBytes payload;
    };
    // Two polygons declared, one complete.
    MapGenBytes oneOfTwo = MapGenCollisionPayload({{{0, 0, 0}, {1, 1, 0}}});
    // Byte 5 belongs to the declared polygon count; the data behind it still holds a single
    // polygon, so the parser runs out of input on the second.
    oneOfTwo[5] = 2;
    // More vertices than the declared total.
    MapGenBytes overTotal = MapGenCollisionPayload({{{0, 0, 0}, {1, 1, 0}}});
    // Byte 7 belongs to the declared vertex total. The polygon brings two vertices against a total
    // of one, which must be refused although every byte is present.
    overTotal[7] = 1;
    MapGenBytes version = payload;
    version[4] = 1;
    const Case bad[] = {{"one of two", oneOfTwo},
                        {"over the total", overTotal},
                        {"version 1", version},
                        {"cut in a vertex", MapGenBytes(payload.begin(), payload.end() - 3)},
                        {"header only", MapGenBytes(payload.begin(), payload.begin() + 8)}};
    for (const Case &c : bad)
        EXPECT_EQ(CollisionParse((u32)c.payload.size(), c.payload.data()), nullptr) << c.name;
}

TEST(CollisionTest, PolygonsBecomePathInput) {
    const MapGenBytes payload =
        MapGenCollisionPayload({{{0, 0, 0}, {10, 0, 1}, {10, 10, 0}}, {{20, 20, 2}, {30, 30, 3}}});
    CollisionSet *set = CollisionParse((u32)payload.size(), payload.data());
    ASSERT_TRUE(set);
    TArray<PathSourceRecord> records;
    TArray<MathVec2> edges;
    CollisionToPathInput(set, &records, &edges);
    // The set goes before the results are looked at, so the records and edges must hold their own
    // values and not point into it.
    CollisionDestroy(set);
    ASSERT_EQ(records.Count(), 5u);
    // Vertex flags run 0, 1, 0, 2, 3 here. Any non-zero value makes the vertex a portal, bit 0
    // opens side A and bit 1 side B; the last vertex of each polygon is marked as well, portal or
    // not.
    const u32 flags[] = {0, PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_A, PATH_SOURCE_LAST,
                         PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_B,
                         PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_A | PATH_SOURCE_OPEN_B | PATH_SOURCE_LAST};
    // A portal carries 0x8000 plus its running number, other vertices carry 0. The number does not
    // restart with a polygon: the second polygon begins with 0x8001.
    const u16 pairs[] = {0, 0x8000, 0, 0x8001, 0x8002};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].flags, flags[i]) << i;
        EXPECT_EQ(records[i].pair, pairs[i]) << i;
        EXPECT_EQ(records[i].map, 0u);
        EXPECT_EQ(records[i].otherMap, 0);
    }
    // Each portal vertex and the vertex converted after it; the last portal's pair is left open.
    const std::vector<std::pair<f32, f32>> points = {{10, 0}, {10, 10}, {20, 20}, {30, 30}, {30, 30}};
    ASSERT_EQ(edges.Count(), points.size());
    for (u32 i = 0; i < edges.Count(); ++i) {
        EXPECT_EQ(edges[i].x, points[i].first) << i;
        EXPECT_EQ(edges[i].y, points[i].second) << i;
    }
}

TEST(CollisionTest, TheLoadedMapKeepsNoPolygonsAndTheBloatParsesThem) {
    const MapGenBytes payload = MapGenCollisionPayload({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}});
    MapGenBytes broken = payload;
    // Spoils the signature. The map must load all the same, with a collision object that has no
    // polygons, just as it does for the good payload.
    broken[0] ^= 0xFF;
    for (const MapGenBytes &collision : {payload, broken}) {
        const MapGenBytes file = MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()},
                                          {MAP_COMPONENT_MAP_PARAMETERS, Params()},
                                          {MAP_COMPONENT_COLLISION, collision}});
        MapData *map = Load(file);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->collision->polygons.Count(), 0u);
        MapDataDestroy(map);
    }
    MapBloatState state{};
    TArray<u8> dst;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // The client bloat leaves its result in two places: the parsed set in the state, for later
    // stages, and as many output bytes as came in.
    ASSERT_TRUE(CollisionBloatHandler(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)payload.size(), payload.data(),
                                      nullptr, &state, &progress, &dst));
    ASSERT_TRUE(state.collision);
    EXPECT_EQ(state.collision->vertices.Count(), 3u);
    EXPECT_EQ(dst.Count(), payload.size());
    // Releasing also clears the pointer, so the same state can go into the next call without a
    // stale set.
    CollisionReleaseHandler(&state);
    EXPECT_EQ(state.collision, nullptr);
    // The path bloat needs the polygons: a payload that does not parse fails.
    EXPECT_FALSE(CollisionBloatHandler(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)broken.size(), broken.data(),
                                       nullptr, &state, &progress, &dst));
    TestExpectAssertion(
        [&] {
            CollisionBloatHandler(MAP_STAGE_BLOAT, MAP_TYPE_SERVER, (u32)payload.size(), payload.data(),
                                  nullptr, &state, &progress, &dst);
        },
        "Cannot bloat server collision data");
}

// ---- dependencies
// --------------------------------------------------------------------------------------------

std::vector<std::u16string> Names(const TArray<wchar> &block) {
    std::vector<std::u16string> names;
    // Names lie back to back, each with its own terminator, so the next starts one past the length
    // of the last. A surplus terminator in the block would show up here as an empty name and fail
    // the comparison.
    for (u32 at = 0; at < block.Count(); at += (u32)names.back().size() + 1)
        names.push_back(block.Ptr() + at);
    return names;
}

TEST(MapPathTest, DependencyNames) {
    LogCapture log;
    const std::u16string a = MapGenArchivePath(4242), b = MapGenArchivePath(0x7a121);
    struct Case {
        const char *name;
        MapGenBytes payload;
        bool reads;
        std::vector<std::u16string> names;
        const char *log;
    };
    MapGenBytes old = MapGenDependenciesPayload({a});
    // A second signature is accepted beside the current one; the layout after it is the same.
    old[0] = 0x24, old[1] = 0x11, old[2] = 0x98, old[3] = 0x76;
    MapGenBytes signature = MapGenDependenciesPayload({a});
    // The signature is stored low byte first, so byte 3 is the top one and the log shows 30939830
    // in place of 29939830.
    signature[3] = 0x30;
    MapGenBytes version = MapGenDependenciesPayload({a});
    version[4] = 0;
    MapGenBytes tail = MapGenDependenciesPayload({a, b});
    // Two bytes are one UTF-16 unit, here the terminator of the second name.
    tail.resize(tail.size() - 2);
    const Case cases[] = {
        {"two names", MapGenDependenciesPayload({a, b}), true, {a, b}, nullptr},
        {"no names", MapGenDependenciesPayload({}), true, {}, nullptr},
        {"the older signature", old, true, {a}, nullptr},
        {"a trailing name without terminator is dropped", tail, true, {a}, nullptr},
        {"too short", {0x30, 0x98, 0x93, 0x29}, false, {}, "MapPath: Invalid size"},
        {"another signature",
         signature,
         false,
         {},
         "MapPath: Invalid signature (expected 29939830, found 30939830)"},
        {"version 0", version, false, {}, "MapPath: Invalid version (found 0, expected 1)"},
        {"an empty name", MapGenDependenciesPayload({a, u""}), false, {}, "MapPath: Invalid filename ''"},
        {"260 characters",
         MapGenDependenciesPayload({std::u16string(260, u'x')}),
         false,
         {},
         "Invalid filename"},
        // Names from content are archive files: a path of the disk is refused.
        {"a disk path",
         MapGenDependenciesPayload({a, u"../../etc/passwd"}),
         false,
         {},
         "MapPath: Invalid filename '../../etc/passwd'"},
    };
    for (const Case &c : cases) {
        // Messages pile up across cases, and the plain "Invalid filename" of one case also matches
        // the message of the case before it; without the reset the count would not be 1.
        LogCapture::Lines().clear();
        TArray<wchar> block;
        block.Add(u'q'); // what the caller's list held before stays
        block.Add(0);
        const bool reads = MapPathRead((u32)c.payload.size(), c.payload.data(), &block);
        EXPECT_EQ(reads, c.reads) << c.name;
        std::vector<std::u16string> expected = c.names;
        // The earlier entry must remain on failure too. In the cases where a valid name comes
        // before the bad one, the valid name must not stay behind, so a refused payload adds
        // nothing.
        expected.insert(expected.begin(), u"q");
        EXPECT_EQ(Names(block), expected) << c.name;
        if (c.log) EXPECT_EQ(LogCapture::Count(c.log), 1u) << c.name << "\n" << LogCapture::All();
    }
}

TEST(MapPathTest, TheWriterWritesWhatTheReaderReads) {
    const std::u16string a = MapGenArchivePath(9), b = MapGenArchivePath(123456);
    // The writer takes a list of terminated names closed by an empty one, hence the two zeros at
    // the end. The payload itself has no such closing entry, as the comparison with the generator
    // shows.
    std::u16string block = a + u'\0' + b + u'\0' + u'\0';
    TArray<u8> written;
    MapPathWrite(block.c_str(), &written);
    EXPECT_EQ(MapGenBytes(written.Ptr(), written.Ptr() + written.Count()), MapGenDependenciesPayload({a, b}));
    u32 length = 0;
    EXPECT_TRUE(MapPathCheckName(a.c_str(), &length));
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(MapPathCheckName(u"tile.dds", &length));
    TestExpectAssertion(
        [] {
            TArray<u8> out;
            // The literal's own terminator supplies the closing empty name, so the list is well
            // formed and the assertion is about the name, which is not an archive path.
            MapPathWrite(u"plain\0", &out);
        },
        "pathValid");
}

} // namespace

} // namespace maplight_test

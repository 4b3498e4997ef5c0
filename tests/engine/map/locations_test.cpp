/*
 * Runs location payloads built by MapGenLocationsPayload through LocationsBloat, which turns the
 * compact stripped bytes into the bloated form, and then through LocationsLoad, which reads that
 * form into a LocationsSet with one point list per kind. Expand covers the first half of that
 * path, and the tests pass its bytes to the loader intact or damaged. A set that loads belongs to
 * the test, which gives it back with LocationsDestroy.
 */
#include "engine/map/locations/locapi.h"

#include "engine/map/services/mschunk.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <numbers>

namespace locations_test {

namespace {

using namespace maptest;

// The bytes are copied out because the TArray dies on return. Whether the bloat succeeded is told
// through ok alone, so callers check it before they use the bytes.
MapGenBytes Expand(const MapGenBytes &stripped, bool *ok) {
    TArray<u8> out;
    *ok = LocationsBloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, (u32)stripped.size(), stripped.data(), &out);
    return MapGenBytes(out.Ptr(), out.Ptr() + out.Count());
}

TEST(LocationsTest, HeaderAndEndBloatToTwoEmptyLists) {
    bool ok = false;
    const MapGenBytes bloated = Expand(MapGenLocationsPayload({}), &ok);
    ASSERT_TRUE(ok);
    // Eight header bytes, then the end record: tag 255 and a four-byte length of 0, 13 bytes in
    // all.
    const MapGenBytes expected = {0xf8, 0x23, 0x09, 0x09, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(bloated, expected);
    LocationsSet *set = LocationsLoad(MAP_STAGE_BLOAT, (u32)bloated.size(), bloated.data());
    ASSERT_TRUE(set);
    EXPECT_EQ(set->points[0].Count(), 0u);
    EXPECT_EQ(set->points[1].Count(), 0u);
    LocationsDestroy(set);
}

TEST(LocationsTest, PointsAreExpandedAndListsOfAKindAppended) {
    // Kind 0 twice: two records of tag 0 (the writer groups by kind, so the second is spliced in by hand).
    MapGenBytes stripped = MapGenLocationsPayload({{0, 1.5f, -2.5f, 128, 65535}, {1, 3, 4, 0, 0}});
    const MapGenBytes second = MapGenLocationsPayload({{0, 7, 8, 64, 1}});
    stripped.pop_back(); // the end record
    // The second payload brings its own eight-byte header, which is skipped; its end record takes
    // the place of the one popped above, so the joined bytes still end with exactly one.
    stripped.insert(stripped.end(), second.begin() + 8, second.end());
    bool ok = false;
    const MapGenBytes bloated = Expand(stripped, &ok);
    ASSERT_TRUE(ok);
    LocationsSet *set = LocationsLoad(MAP_STAGE_BLOAT, (u32)bloated.size(), bloated.data());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->points[0].Count(), 2u);
    ASSERT_EQ(set->points[1].Count(), 1u);
    const LocationPoint &p = set->points[0][0];
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.5f);
    EXPECT_EQ(p.angle, std::numbers::pi_v<f32>); // byte 128
    EXPECT_EQ(p.value, 65534.0f);                // 65535 x 65535 / 65536 as a float
    EXPECT_EQ(set->points[0][1].x, 7.0f);
    EXPECT_EQ(set->points[0][1].value, LocationsValueFromU16(1));
    // Trimmed to their counts.
    EXPECT_EQ(set->points[0].m_alloc, 2u);
    LocationsDestroy(set);
    // Each bloated record carries its length.
    const u8 *cursor = bloated.data() + LOCATIONS_HEADER_BYTES, *end = bloated.data() + bloated.size();
    u32 length = 0;
    ASSERT_TRUE(MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, 0, &length));
    // A two-byte count and one point of four floats (x, y, angle, value). It is one point and not
    // two because the spliced kind 0 list stays a record of its own.
    EXPECT_EQ(length, 2u + 16u);
}

TEST(LocationsTest, PayloadsThatDoNotRead) {
    const MapGenBytes good = MapGenLocationsPayload({{1, 3, 4, 0, 0}});
    bool ok = false;
    const MapGenBytes bloated = Expand(good, &ok);
    ASSERT_TRUE(ok);
    struct Case {
        const char *name;
        MapGenBytes stripped;
    };
    MapGenBytes tag2 = good;
    // Byte 8 is the first one after the header, the tag of the first record.
    tag2[8] = 2;
    const Case strippedCases[] = {
        {"no end tag", MapGenBytes(good.begin(), good.end() - 1)},
        {"a point cut", MapGenBytes(good.begin(), good.end() - 3)},
        {"tag 2", tag2},
        {"header only", MapGenBytes(good.begin(), good.begin() + 8)},
        {"version 1",
         [&] {
             MapGenBytes v = good;
             v[4] = 1;
             return v;
         }()},
    };
    for (const Case &c : strippedCases) {
        Expand(c.stripped, &ok);
        EXPECT_FALSE(ok) << c.name;
    }
    MapGenBytes loadTag2 = bloated;
    loadTag2[8] = 2;
    MapGenBytes inflated = bloated;
    inflated[13] = 2; // the count: two points, one there
    // Dropping five bytes removes the whole end record, tag and length. The count sits at byte 13,
    // after the header (8), the tag (1) and the length (4).
    const MapGenBytes loadCases[] = {MapGenBytes(bloated.begin(), bloated.end() - 5), loadTag2, inflated};
    for (const MapGenBytes &c : loadCases)
        EXPECT_EQ(LocationsLoad(MAP_STAGE_BLOAT, (u32)c.size(), c.data()), nullptr);
    TestExpectAssertion(
        [&] {
            TArray<u8> out;
            LocationsBloat(MAP_STAGE_BLOAT, MAP_TYPE_SERVER, (u32)good.size(), good.data(), &out);
        },
        "Only servers can bloat server maps");
}

} // namespace

} // namespace locations_test

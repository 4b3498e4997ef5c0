// The props' walking geometry for the path build, over model files mdlgen writes into an archive: model
// points placed in the world, path maps and pair ids numbered across props, merged and repeated points,
// extra points, radii, and the failures of a missing model.
#include "base/rtl/file.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"
#include "engine/map/services/msbytes.h"
#include "tests/engine/map/props/propstestutil.h"
#include "tests/engine/model/mdlbloattest.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace propscollision_test {

using namespace propstest;

struct ModelPoint {
    u8 map, flags, pair, other;
    f32 x, y, z;
};

// A model whose collision records are the points; its skeleton's cylinder 0 has radius 30.
MdlBytes CollisionModel(const std::string &name, const std::vector<ModelPoint> &points) {
    MdlGenModel m = MdlTestPreset("collide");
    m.name = name;
    m.collisionRecords.clear();
    for (const ModelPoint &p : points) {
        m.collisionRecords.insert(m.collisionRecords.end(), {p.map, p.flags, p.pair, p.other});
        for (f32 v : {p.x, p.y, p.z}) {
            u8 b[4];
            memcpy(b, &v, 4);
            m.collisionRecords.insert(m.collisionRecords.end(), b, b + 4);
        }
    }
    return MdlTestBuild(m);
}

constexpr u8 S = PATH_SOURCE_START, L = PATH_SOURCE_LAST;

// Three walkable planes, reached from the ground through the portal edge (50, -50) - (50, 50).
const std::vector<ModelPoint> ARCH = {
    {0, S, 0, 0, -50, -50, 0},   {0, 0, 1, 1, 50, -50, 0},   {0, L, 0, 0, 50, 50, 0},
    {1, S, 0, 0, -40, -40, -10}, {1, 0, 0, 0, 40, -40, -10}, {1, L, 0, 0, 40, 40, -10},
    {2, S, 0, 0, -30, -30, -20}, {2, L, 0, 0, 30, -30, -20}, {3, S, 0, 0, -20, -20, -30},
    {3, L, 0, 0, 20, -20, -30},
};
// One ground polyline: a start point, a point that may round onto it, a run within 2 units of one line
// (merged into its first and last point), a corner.
const std::vector<ModelPoint> LINE = {
    {0, S, 0, 0, 10.4f, -3.0f, 5}, {0, 0, 0, 0, 10.6f, -3.2f, 5}, {0, 0, 0, 0, 20, 0, 5},
    {0, 0, 0, 0, 30, 0, 5},        {0, 0, 0, 0, 40, 0, 5},        {0, L, 0, 0, 40, 30, 5},
};

constexpr u32 ARCH_FILE = 0x2A0300, LINE_FILE = 0x2A0301, BRIDGE_FILE = 0x2A0302, MISSING_FILE = 0x2A03FF;

struct Placed {
    u16 model;
    f32 x, y, z;
    f32 forward[2];
    f32 scale;
    u8 flags;
    std::vector<std::pair<f32, f32>> extra;
};

Bytes Record(const Placed &p) {
    Bytes b;
    U16(&b, p.model);
    for (f32 v : {p.x, p.y, p.z, 0.0f, 0.0f, -1.0f, p.forward[0], p.forward[1], 0.0f, p.scale, 0.0f})
        F32(&b, v);
    U8(&b, p.flags), U8(&b, (u32)p.extra.size());
    for (const auto &[x, y] : p.extra) F32(&b, x), F32(&b, y);
    return b;
}

struct Built {
    bool ok = false;
    std::vector<PropsCollisionPoint> points;
    std::vector<u16> planeProps;
    std::vector<MathVec2> portals;
    std::vector<f32> radii;
};

class PropsCollisionTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        ASSERT_TRUE(Ship(ARCH_FILE, CollisionModel("arch", ARCH)));
        ASSERT_TRUE(Ship(LINE_FILE, CollisionModel("line", LINE)));
        ASSERT_TRUE(Ship(BRIDGE_FILE, MdlTestBuild(MdlTestPreset("map/bridge"))));
        m_paths = PathList({ArchiveName(ARCH_FILE), ArchiveName(LINE_FILE), ArchiveName(MISSING_FILE),
                            ArchiveName(BRIDGE_FILE)});
    }
    Built Build(const std::vector<Placed> &props) {
        std::vector<Bytes> records;
        for (const Placed &p : props) records.push_back(Record(p));
        std::vector<u8 *> pointers;
        for (Bytes &r : records) pointers.push_back(r.data());
        TArray<PropsCollisionPoint> points;
        TArray<u16> table;
        TArray<MathVec2> portals;
        Built out;
        out.ok = PropsBuildCollision((u32)pointers.size(), pointers.data(), m_paths.c_str(), nullptr, &points,
                                     &table, &portals);
        out.points.assign(points.Ptr(), points.Ptr() + points.Count());
        out.planeProps.assign(table.Ptr(), table.Ptr() + table.Count());
        out.portals.assign(portals.Ptr(), portals.Ptr() + portals.Count());
        for (const Bytes &r : records) out.radii.push_back(MsReadF32(r.data() + 42));
        return out;
    }
    std::u16string m_paths;
};

TEST_F(PropsCollisionTest, PlanesAndPortalsAreNumberedAcrossProps) {
    const Built b = Build({{0, 1000, 1000, 0, {0, 1}, 1, 0, {}},
                           {1, 0, 0, 0, {0, 1}, 1, PROP_FLAG_NO_COLLISION, {}},
                           {0, 2000, 1000, 0, {0, 1}, 1, 0, {}}});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.planeProps, (std::vector<u16>{0, 0, 0, 0, 2, 2, 2}));
    // The ground points of both arches come first, then their planes'.
    ASSERT_EQ(b.points.size(), 20u);
    struct Expect {
        u32 at;
        f32 x, y;
        u32 map, flags, pair, otherMap;
    };
    const Expect expects[] = {
        {1, 1050, 950, 0, PATH_SOURCE_PORTAL, 1, 1},
        {4, 2050, 950, 0, PATH_SOURCE_PORTAL, 2, 4},
        {6, 960, 960, 1, S, 0, 0},
        {12, 1020, 980, 3, L, 0, 0},
        {13, 1960, 960, 4, S, 0, 0},
        {19, 2020, 980, 6, L, 0, 0},
    };
    for (const Expect &e : expects) {
        const PropsCollisionPoint &p = b.points[e.at];
        EXPECT_EQ(p.x, e.x) << e.at;
        EXPECT_EQ(p.y, e.y) << e.at;
        EXPECT_EQ(p.map, e.map) << e.at;
        EXPECT_EQ(p.flags, e.flags) << e.at;
        EXPECT_EQ(p.pair, e.pair) << e.at;
        EXPECT_EQ(p.otherMap, e.otherMap) << e.at;
    }
    // A portal edge: the ground point that starts it and the point after it.
    ASSERT_EQ(b.portals.size(), 4u);
    EXPECT_EQ(b.portals[0].x, 1050);
    EXPECT_EQ(b.portals[1].y, 1050);
    EXPECT_EQ(b.portals[2].x, 2050);
    EXPECT_EQ(b.portals[3].y, 1050);
    // Radii: scale times the model's collision radius, also for a prop without collision points.
    EXPECT_EQ(b.radii, (std::vector<f32>{30, 30, 30}));
}

// The map kit's bridge: its deck is a plane of its own, outlined at the deck's top (60 up) with a start point
// in its middle; on the ground its footprint is outlined, and each end of both outlines is the portal edge
// between the ground and the deck (pair 1 the east end, 2 the west end).
TEST_F(PropsCollisionTest, TheKitBridgeDeckIsAPlaneWithAPortalAtEachEnd) {
    const Built b = Build({{1, 0, 0, 0, {0, 1}, 1, 0, {}}, {3, 1000, 2000, 0, {0, 1}, 1, 0, {}}});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.planeProps, (std::vector<u16>{0, 1}));
    struct Expected {
        f32 x, y;
        u32 flags;
        u16 pair, other;
    };
    constexpr u32 P = PATH_SOURCE_PORTAL;
    const Expected ground[] = {
        {1900, 1800, P, 1, 1}, {1900, 2200, 0, 0, 0}, {100, 2200, P, 2, 1}, {100, 1800, 0, 0, 0}, {1900, 1800, L, 0, 0}};
    const Expected deck[] = {{100, 1800, 0, 0, 0},  {1900, 1800, P, 1, 0}, {1900, 2200, 0, 0, 0},
                             {100, 2200, P, 2, 0},  {100, 1800, L, 0, 0},  {1000, 2000, S, 0, 0}};
    std::vector<PropsCollisionPoint> onGround, onDeck;
    for (const PropsCollisionPoint &p : b.points) {
        if (p.map == 1) onDeck.push_back(p);
        // The line model's points (at the origin) come first on the ground.
        else if (p.x >= 100) onGround.push_back(p);
    }
    auto expect = [](const std::vector<PropsCollisionPoint> &got, const Expected *want, size_t n, const char *what) {
        ASSERT_EQ(got.size(), n) << what;
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << what << " " << i;
            EXPECT_EQ(got[i].y, want[i].y) << what << " " << i;
            EXPECT_EQ(got[i].flags, want[i].flags) << what << " " << i;
            EXPECT_EQ(got[i].pair, want[i].pair) << what << " " << i;
            EXPECT_EQ(got[i].otherMap, want[i].other) << what << " " << i;
        }
    };
    expect(onGround, ground, std::size(ground), "ground");
    expect(onDeck, deck, std::size(deck), "deck");
    for (const PropsCollisionPoint &p : onDeck) EXPECT_EQ(p.z, -60.0f);
    // The east end (1900, 1800) - (1900, 2200) and the west end (100, 2200) - (100, 1800).
    const std::vector<std::pair<f32, f32>> portals = {{1900, 1800}, {1900, 2200}, {100, 2200}, {100, 1800}};
    ASSERT_EQ(b.portals.size(), portals.size());
    for (u32 i = 0; i < portals.size(); ++i) {
        EXPECT_EQ(b.portals[i].x, portals[i].first) << i;
        EXPECT_EQ(b.portals[i].y, portals[i].second) << i;
    }
}

TEST_F(PropsCollisionTest, PointsArePlacedMergedAndDeduplicated) {
    struct Case {
        const char *what;
        Placed prop;
        std::vector<std::array<f32, 3>> points;
    };
    const Case cases[] = {
        {"unrotated, scale 2: the second point rounds onto the first",
         {1, 1000, 2000, 100, {0, 1}, 2, 0, {}},
         {{1021, 1994, 110}, {1080, 2000, 110}, {1080, 2060, 110}}},
        {"a quarter turn: forward (1, 0)",
         {1, 1000, 2000, 0, {1, 0}, 1, 0, {}},
         {{997, 1990, 5}, {997, 1989, 5}, {1000, 1960, 5}, {1030, 1960, 5}}},
    };
    for (const Case &c : cases) {
        const Built b = Build({c.prop});
        ASSERT_TRUE(b.ok) << c.what;
        ASSERT_EQ(b.points.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(b.points[i].x, c.points[i][0]) << c.what << " " << i;
            EXPECT_EQ(b.points[i].y, c.points[i][1]) << c.what << " " << i;
            EXPECT_FLOAT_EQ(b.points[i].z, c.points[i][2]) << c.what << " " << i;
        }
        EXPECT_EQ(b.points.back().flags, (u32)L) << c.what;
        EXPECT_EQ(b.radii[0], 30 * c.prop.scale) << c.what;
    }
}

TEST_F(PropsCollisionTest, ExtraPointsFormOneGroundPolyline) {
    const Built b =
        Build({{0, 500, 500, 0, {0, 1}, 1, PROP_FLAG_NO_COLLISION, {{10, 20}, {30, 40}, {50, 60}}}});
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.points.size(), 3u);
    EXPECT_EQ(b.points[0].x, 10);
    EXPECT_EQ(b.points[2].y, 60);
    EXPECT_EQ(b.points[0].flags, 0u);
    EXPECT_EQ(b.points[1].flags, 0u);
    EXPECT_EQ(b.points[2].flags, (u32)L);
    EXPECT_EQ(b.planeProps, std::vector<u16>{}) << "no planes: the table stays empty";
    EXPECT_TRUE(b.portals.empty());
}

TEST_F(PropsCollisionTest, AModelIndexPastTheListOrAMissingModelFails) {
    EXPECT_FALSE(Build({{4, 0, 0, 0, {0, 1}, 1, 0, {}}}).ok);
    EXPECT_FALSE(Build({{0, 0, 0, 0, {0, 1}, 1, 0, {}}, {2, 0, 0, 0, {0, 1}, 1, 0, {}}}).ok)
        << "not downloaded";
    EXPECT_TRUE(Build({}).ok);
}

// The whole chunk: the bloat writes the walking geometry, a record imported with it keeps it for the path,
// whose seam the props fill.
TEST_F(PropsCollisionTest, TheBloatedChunkCarriesTheGeometryToThePath) {
    const Bytes stripped = Stripped(
        {{0, 1000, 1000, 0, 0, 0, 0, 128, 0, {}}, {0, 3000, 1000, 0, 0, 0, 0, 128, 0, {}}}, {{7, 1}});
    TArray<u8> bloated;
    ASSERT_TRUE(PropsBloat((u32)stripped.size(), stripped.data(), m_paths.c_str(), &bloated, nullptr));
    const f32 rect[4] = {0, 0, 6144, 6144};
    Props *props = PropsImport(rect, bloated.Count(), bloated.Ptr(), m_paths.c_str(), true);
    ASSERT_NE(props, nullptr);
    PropsRegister();
    TArray<PathSourceRecord> records;
    TArray<MathVec2> portals;
    TArray<u16> table;
    g_pathPropsSeam.Get()->getCollisionData(props, &records, &portals);
    g_pathPropsSeam.Get()->getPolygonProps(props, &table);
    EXPECT_EQ(records.Count(), 20u);
    EXPECT_EQ(portals.Count(), 4u);
    ASSERT_EQ(table.Count(), 7u);
    EXPECT_EQ(table[3], 0u);
    EXPECT_EQ(table[4], 1u);
    EXPECT_EQ(records[1].pair, 1u);
    EXPECT_EQ(records[1].otherMap, 1u);
    EXPECT_EQ(records[4].otherMap, 4u);
    g_pathPropsSeam.Register(nullptr);
    g_mapPropsSeam.Register(nullptr);
    MapDataRegisterComponent(MAP_COMPONENT_PROPS, nullptr);
    // Imported for the map (without the geometry), the props keep the radius the bloat wrote.
    EXPECT_FLOAT_EQ(MsReadF32(bloated.Ptr() + 5 + 5 + 2 + 42), 30 * 1.00390625f);
    PropsDestroy(props);
    props = PropsImport(rect, bloated.Count(), bloated.Ptr(), m_paths.c_str(), false);
    ASSERT_NE(props, nullptr);
    u32 count = 9;
    PropsGetPolygonProps(props, &count);
    EXPECT_EQ(count, 0u);
    PropsDestroy(props);
}

} // namespace propscollision_test

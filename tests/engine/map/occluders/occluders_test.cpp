// The map's occluders: the Occluders chunk's reader over payloads built here from the documented layout, the
// ball tree's order and reach, and the component's registration with the map.
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/occluders/occludersapi.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace occluders_test {

using Bytes = std::vector<u8>;

void U8(Bytes *b, u32 v) {
    b->push_back((u8)v);
}
// Low byte first: 0x1234 goes in as 34 12. The bits above the low sixteen fall away in U8's cast,
// so U32 can pass its whole value here and then the upper half.
void U16(Bytes *b, u32 v) {
    U8(b, v);
    U8(b, v >> 8);
}
void U32(Bytes *b, u32 v) {
    U16(b, v);
    U16(b, v >> 16);
}
// The bits are copied with memcpy because reading a float through an integer pointer is undefined
// behaviour.
void F32(Bytes *b, f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    U32(b, bits);
}

// The corner count is left free so that a payload can also carry planes that are not quads.
struct Plane {
    u32 value;
    std::vector<GrVec3> vertices;
};

// A square of side 2 x size around the centre, upright in the x-z plane.
Plane Square(u32 value, f32 x, f32 y, f32 z, f32 size = 100) {
    // At the default size the corners span x - 100 to x + 100 and z - 100 to z, so their mean lies
    // at z - 50. The reach cases measure from that centre, hence their -50.
    return {value, {{x - size, y, z}, {x + size, y, z}, {x + size, y, z - size}, {x - size, y, z - size}}};
}

// The tests cut and patch payloads by offset: magic at 0, version at 4, the planes' tag at 8, the
// 16-bit plane count at 9, the first plane at 11. A plane is five head bytes (corner count, value)
// and 12 bytes a corner, so 53 for a quad. The tag 255 ends the payload.
Bytes Payload(const std::vector<Plane> &planes, u32 magic = OCCLUDERS_MAGIC,
              u32 version = OCCLUDERS_VERSION) {
    Bytes b;
    U32(&b, magic);
    U32(&b, version);
    U8(&b, 0);
    U16(&b, (u32)planes.size());
    for (const Plane &p : planes) {
        U8(&b, (u32)p.vertices.size());
        U32(&b, p.value);
        for (const GrVec3 &v : p.vertices) {
            F32(&b, v.x);
            F32(&b, v.y);
            F32(&b, v.z);
        }
    }
    U8(&b, 255);
    return b;
}

// Gives null for a refused payload; otherwise the caller must release the set with
// OccludersDestroy.
OccluderSet *Load(const Bytes &b) {
    return OccludersLoad((u32)b.size(), b.data(), nullptr);
}

// The values of the planes gathered near the point, in gather order, checking the corners that came along.
std::vector<u32> Gather(OccluderSet *set, const MathVec3 &point) {
    TArray<GrVec3> vertices;
    const u32 count = OccludersGatherVertices(set, point, &vertices);
    EXPECT_EQ(vertices.Count(), count * OCCLUDER_PLANE_VERTICES);
    std::vector<u32> values;
    for (u32 i = 0; i < count; ++i) {
        // Gathered corners carry no plane value, so each group of four is matched bytewise against
        // the set's planes. Planes of one test need distinct corners: two equal ones would both
        // match and add extra values.
        for (u32 p = 0; p < set->planes.Count(); ++p) {
            if (!memcmp(&set->planes[p]->vertices[0], &vertices[i * 4], sizeof(GrVec3) * 4))
                values.push_back(set->planes[p]->value);
        }
    }
    return values;
}

TEST(OccludersLoad, MalformedPayloadsFailAndOddPlanesAreLeftOut) {
    const Bytes good = Payload({Square(1, 0, 0, 0), Square(2, 500, 0, 0)});
    struct Case {
        const char *what;
        Bytes payload;
        bool loads;
        u32 planes;
    };
    Bytes noTag = good;
    noTag[8] = 1;
    Bytes noEnd = good;
    noEnd.back() = 0;
    // The cuts fall inside fields: 7 bytes is one short of magic and version, 10 leaves half of
    // the count, 11 + 3 leaves three of a plane's five head bytes, and two off the end takes the
    // end tag and the last byte of the last float.
    const Case cases[] = {
        {"two quads", good, true, 2},
        {"no planes", Payload({}), true, 0},
        {"a triangle and an empty plane are left out",
         Payload({Square(1, 0, 0, 0), {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {3, {}}, Square(4, 9, 9, 9)}),
         true, 2},
        {"short header", Bytes(good.begin(), good.begin() + 7), false, 0},
        {"wrong magic", Payload({}, 0x46554343), false, 0},
        {"wrong version", Payload({}, OCCLUDERS_MAGIC, 2), false, 0},
        {"another tag first", noTag, false, 0},
        {"no count", Bytes(good.begin(), good.begin() + 10), false, 0},
        {"truncated vertices", Bytes(good.begin(), good.end() - 2), false, 0},
        {"truncated head", Bytes(good.begin(), good.begin() + 11 + 3), false, 0},
        {"no end tag", noEnd, false, 0},
        {"nothing after the planes", Bytes(good.begin(), good.end() - 1), false, 0},
    };
    for (const Case &c : cases) {
        OccluderSet *set = Load(c.payload);
        EXPECT_EQ(set != nullptr, c.loads) << c.what;
        if (!set) continue;
        ASSERT_EQ(set->planes.Count(), c.planes) << c.what;
        // A loaded set starts dirty, even with no planes, because the ball tree is only built by
        // the first gather.
        EXPECT_TRUE(set->dirty) << c.what;
        OccludersDestroy(set);
    }
    OccluderSet *set = Load(good);
    ASSERT_NE(set, nullptr);
    const OccluderPlane *plane = set->planes[1];
    EXPECT_EQ(plane->value, 2u);
    EXPECT_FLOAT_EQ(plane->centre.x, 500);
    EXPECT_FLOAT_EQ(plane->centre.z, -50);
    OccludersDestroy(set);
}

TEST(OccludersGather, TreeOrderReachAndTies) {
    // Loaded as A, B, C, D: C lies nearest A, D nearest B; the gather walks the tree.
    OccluderSet *set = Load(Payload(
        {Square(0xA, 0, 0, 0), Square(0xB, 10000, 0, 0), Square(0xC, 300, 0, 0), Square(0xD, 9700, 0, 0)}));
    ASSERT_NE(set, nullptr);
    // A and B fill the root. C is 300 from A and 9700 from B, so it hangs below A, and D likewise
    // below B. Each plane is followed by its own subtree, which gives A, C, B, D instead of the
    // load order.
    EXPECT_EQ(Gather(set, {5000, 0, 0}), (std::vector<u32>{0xA, 0xC, 0xB, 0xD}));
    EXPECT_FALSE(set->dirty);
    // The reach: a centre exactly 20000 away counts, one a unit further does not.
    struct Case {
        MathVec3 point;
        std::vector<u32> planes;
    };
    // A's centre is (0, 0, -50), so x = -20000 is exactly at the limit while C is 20300 away. From
    // 29700, D is exactly 20000 away and B 19700. The last point is out of reach by its y alone.
    const Case cases[] = {
        {{-20000, 0, -50}, {0xA}},
        {{-20001, 0, -50}, {}},
        {{29700, 0, -50}, {0xB, 0xD}},
        {{5000, 50000, 0}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(Gather(set, c.point), c.planes) << c.point.x;
    OccludersDestroy(set);

    // A centre as far from both centres of a full node goes below the second; the radius grows to reach it.
    set = Load(Payload({Square(1, -1000, 0, 0), Square(2, 1000, 0, 0), Square(3, 0, 0, 0)}));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Gather(set, {0, 0, 0}), (std::vector<u32>{1, 2, 3}));
    ASSERT_NE(set->root.children[1], nullptr);
    EXPECT_EQ(set->root.children[0], nullptr);
    EXPECT_EQ(set->root.children[1]->m_planes[0]->value, 3u);
    EXPECT_NEAR(set->root.radius[1], 1000, 2) << "the engine's fast square root";
    // A plane added later is found after the rebuild it asks for.
    const Plane late = Square(4, 1000, 30000, 0);
    // The new centre is about 5000 from the point gathered next, while the three older planes are
    // at least 25000 away, so only value 4 may come back.
    OccludersAddPlane(set, late.value, 4, late.vertices.data());
    EXPECT_TRUE(set->dirty);
    EXPECT_EQ(Gather(set, {1000, 25000, 0}), (std::vector<u32>{4}));
    OccludersDestroy(set);

    set = OccludersCreateDefault();
    EXPECT_EQ(Gather(set, {0, 0, 0}), std::vector<u32>{});
    OccludersDestroy(set);
    OccludersDestroy(nullptr);
}

std::vector<std::string> s_log;
void Sink(u32 severity, const wchar *text) {
    // The text is narrowed one character at a time, which keeps it intact only for plain ASCII
    // messages.
    const std::u16string wide(text);
    s_log.emplace_back(std::to_string(severity) + " " + std::string(wide.begin(), wide.end()));
}

TEST(OccludersComponent, RegistersWithTheMapAndOnlyLogsTheDisplayRequest) {
    OccludersRegister();
    EXPECT_TRUE(MapDataIsComponentRegistered(MAP_COMPONENT_OCCLUDERS));
    const MapOccludersProcs *procs = g_mapOccludersSeam.Get();
    OccluderSet *set = Load(Payload({Square(7, 0, 0, 0)}));
    ASSERT_NE(set, nullptr);
    TArray<GrVec3> vertices;
    EXPECT_EQ(procs->gatherVertices(set, {0, 0, 0}, &vertices), 1u);
    TArray<HGrModel> models;
    procs->addDebugModels(set, &models);
    EXPECT_EQ(models.Count(), 0u);
    // The log is emptied and the sink attached just around the call, so the comparison sees this
    // request's lines alone.
    s_log.clear();
    LogSinkAdd(Sink);
    procs->showPlanes(nullptr);
    LogSinkRemove(Sink);
    EXPECT_EQ(s_log, std::vector<std::string>{
                         "0 Occlusion plane rendering is only enabled for Dev. build versions."});
    OccludersDestroy(set);
    // Both registrations are global and outlive the test, so they are taken back here for whatever
    // runs next in the process.
    g_mapOccludersSeam.Register(nullptr);
    MapDataRegisterComponent(MAP_COMPONENT_OCCLUDERS, nullptr);
}

// The kit's worlds: mapgen's occlusion quads load as the planes the world files give.
TEST(OccludersLoad, TheKitWorldsQuads) {
    for (const char *name : {"grove", "bridge"}) {
        MapGenWorld world;
        std::string error;
        ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/" + name + ".txt", &world, &error))
            << error;
        ASSERT_EQ(world.occluders.size(), 1u) << name;
        OccluderSet *set = Load(MapGenOccludersPayload(world.occluders));
        ASSERT_NE(set, nullptr) << name;
        ASSERT_EQ(set->planes.Count(), 1u);
        const f32(*c)[3] = world.occluders[0].corners;
        // The first index of c is the corner, the second the axis. The centre is the mean of the
        // four corners, and vertex 2 matching corner 2 shows that the corner order survives the
        // payload.
        EXPECT_FLOAT_EQ(set->planes[0]->centre.x, (c[0][0] + c[1][0] + c[2][0] + c[3][0]) / 4) << name;
        EXPECT_FLOAT_EQ(set->planes[0]->vertices[2].z, c[2][2]) << name;
        OccludersDestroy(set);
    }
}

} // namespace occluders_test

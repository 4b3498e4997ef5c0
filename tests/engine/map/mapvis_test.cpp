// The client visibility map over flat, ridge and pit height fields fed through the terrain's table: which
// cells are seen, when the rays are recast, the pyramid against its definition, the water plane, and the
// VisData chunk's streams and limits.
#include "engine/map/mapvis.h"

#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace mapvis_test {

// Heights by world tile (column from minX, row from maxY).
std::function<f32(u32 tx, u32 ty)> s_height;

bool ChunkHeights(TrnTerrain *, u32 cx, u32 cy, f32 *heights) {
    for (u32 j = 0; j <= 32; ++j)
        for (u32 i = 0; i <= 32; ++i) heights[j * 33 + i] = s_height(cx * 32 + i, cy * 32 + j);
    return true;
}

class MapVisTest : public testing::Test {
protected:
    void SetUp() override {
        m_procs = g_mapTerrainSeam.Defaults();
        m_procs.chunkHeights = ChunkHeights;
        g_mapTerrainSeam.Register(&m_procs);
        s_height = [](u32, u32) { return 0.0f; };
    }
    void TearDown() override {
        if (m_map) {
            m_map->terrain = nullptr;
            MapDataDestroy(m_map);
            PropSet(PROP_SLOT_MAP, nullptr);
        }
        g_mapTerrainSeam.Register(nullptr);
    }
    // A current map of chunks x chunks whose terrain answers from s_height.
    void Map(u32 chunks) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const f32 dims[2] = {(f32)chunks * 3072, (f32)chunks * 3072};
        m_map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        m_map->terrain = reinterpret_cast<TrnTerrain *>(&m_fakeTerrain);
        PropSet(PROP_SLOT_MAP, m_map);
        MapVisReset();
    }
    bool Update(const MathVec3 &eye, f32 waterZ = 1e9f, bool *water = nullptr) {
        bool changed, waterVisible;
        MapVisUpdate(eye, waterZ, &changed, &waterVisible);
        if (water) *water = waterVisible;
        return changed;
    }
    // On a 26-chunk map, which fills the window, an eye over chunk 13 puts the window at chunks 1..25, so
    // window cell (c, r) is world tile (32 + 2c, 32 + 2r).
    MathVec3 EyeAtCell(u32 col, u32 row, f32 z) const {
        return {m_map->params.minX + (32 + 2 * (f32)col + 1) * 96,
                m_map->params.maxY - (32 + 2 * (f32)row + 1) * 96, z};
    }
    static bool Seen(u32 type, u32 col, u32 row) {
        return MapVisGetLevel(type, 0, nullptr)[row * MAP_CX_DWORDS + col / 32] >> (col % 32) & 1;
    }
    static std::vector<u32> Level(u32 type, u32 level) {
        const u32 *end;
        const u32 *begin = MapVisGetLevel(type, level, &end);
        return std::vector<u32>(begin, end);
    }
    MapTerrainProcs m_procs{};
    MapData *m_map = nullptr;
    int m_fakeTerrain = 0;
};

TEST_F(MapVisTest, FlatRidgeAndPit) {
    struct Case {
        const char *name;
        std::function<f32(u32, u32)> height;
        // Cells (col, row) and whether they are seen from the eye at cell (200, 200), 100 units up.
        std::vector<std::tuple<u32, u32, bool>> cells;
    } cases[] = {
        {"flat", [](u32, u32) { return 0.0f; }, {{201, 200, true}, {380, 20, true}, {30, 390, true}}},
        // A wall 5000 high along window rows 180..183 (world tile rows 392..399).
        {"ridge",
         [](u32, u32 ty) { return ty >= 392 && ty < 400 ? -5000.0f : 0.0f; },
         {{200, 190, true}, {200, 183, true}, {200, 150, false}, {300, 20, false}, {200, 300, true}}},
        // The eye in a pit 3000 deep and 30 cells across: the rim is seen, the land beyond it is not.
        {"pit",
         [](u32 tx, u32 ty) {
             const s32 dx = (s32)tx - 433, dy = (s32)ty - 433;
             return dx * dx + dy * dy < 30 * 30 ? 0.0f : -3000.0f;
         },
         {{205, 200, true}, {200, 170, false}, {330, 330, false}}},
    };
    for (const Case &c : cases) {
        s_height = c.height;
        Map(26);
        ASSERT_TRUE(Update(EyeAtCell(200, 200, -100))) << c.name;
        for (const auto &[col, row, seen] : c.cells)
            EXPECT_EQ(Seen(0, col, row), seen) << c.name << " " << col << "," << row;
        // The pyramid: a level-L bit is set exactly when one of the level-0 bits it covers is.
        for (u32 type = 0; type < MAP_VIS_TYPES; ++type)
            for (u32 level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
                const std::vector<u32> words = Level(type, level);
                const u32 n = 1u << level, stride = MapVisLevelWords(level);
                for (u32 r = 0; r < (MAP_CY >> level); ++r)
                    for (u32 col = 0; col < (MAP_CX >> level); ++col) {
                        bool any = false;
                        for (u32 y = r * n; y < r * n + n && !any; ++y)
                            for (u32 x = col * n; x < col * n + n && !any; ++x) any = Seen(type, x, y);
                        ASSERT_EQ((words[r * stride + col / 32] >> (col % 32) & 1) != 0, any)
                            << c.name << " type " << type << " level " << level << " " << col << "," << r;
                    }
            }
        m_map->terrain = nullptr;
        MapDataDestroy(m_map);
        PropSet(PROP_SLOT_MAP, nullptr);
        m_map = nullptr;
    }
}

TEST_F(MapVisTest, RecastOnlyWhenTheEyeChangesCellOrRises) {
    Map(26);
    EXPECT_TRUE(Update(EyeAtCell(200, 200, -100)));
    EXPECT_FALSE(Update(EyeAtCell(200, 200, -100))) << "same camera";
    MathVec3 eye = EyeAtCell(200, 200, -80);
    eye.x += 40;
    EXPECT_FALSE(Update(eye)) << "within the cell and lower";
    EXPECT_FALSE(Update(EyeAtCell(200, 200, -140))) << "40 up from the last cast is within 50";
    EXPECT_TRUE(Update(EyeAtCell(200, 200, -160))) << "60 up recasts";
    EXPECT_TRUE(Update(EyeAtCell(201, 200, -160))) << "another cell";
    EXPECT_TRUE(Update(EyeAtCell(201, 200, -160), 500)) << "another water level";
    EXPECT_EQ(Level(0, 4).size(), 25u);
    EXPECT_EQ(Level(1, 0).size(), 400u * 13);
}

TEST_F(MapVisTest, EyeOffTheMapStandsOnTheEdge) {
    Map(26);
    Update({m_map->params.minX - 5000, 100, -300});
    const std::vector<u32> outside = Level(0, 0);
    MapVisReset();
    Update({m_map->params.minX, 100, -300});
    EXPECT_EQ(Level(0, 0), outside);
    // Far beyond any corner and at infinity's edge: still a valid window.
    Update({1e30f, -1e30f, -300});
    Update({-1e30f, 1e30f, -300});
}

TEST_F(MapVisTest, WaterPlane) {
    bool water = false;
    // A map filling the window over ground far above the water: no cell sees the water plane.
    Map(26);
    Update(EyeAtCell(200, 200, -100), 1e9f, &water);
    EXPECT_FALSE(water);
    // Water at the ground's level is seen.
    Update(EyeAtCell(200, 200, -100), 0, &water);
    EXPECT_TRUE(water);
    m_map->terrain = nullptr;
    MapDataDestroy(m_map);
    m_map = nullptr;
    // A map smaller than the window: the cells outside block every ray, and looking down at them shows the
    // water plane however deep it lies.
    Map(2);
    Update({0, 0, -100}, 1e9f, &water);
    EXPECT_TRUE(water);
    EXPECT_TRUE(Seen(0, 192 + 4, 192 + 4)) << "inside the map";
    EXPECT_FALSE(Seen(0, 100, 100)) << "outside the map";
}

// A VisData payload: header, then the block of offsets and streams.
std::vector<u8> Payload(const std::vector<u32> &offsets, const std::vector<u8> &streams, f32 margin = 100) {
    std::vector<u8> block(offsets.size() * 4);
    memcpy(block.data(), offsets.data(), block.size());
    block.insert(block.end(), streams.begin(), streams.end());
    std::vector<u8> out = {'V', 'I', 'S', 'D', 0, 0, 0, 0};
    const u32 n = (u32)block.size();
    out.resize(16);
    memcpy(&out[8], &margin, 4);
    memcpy(&out[12], &n, 4);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<u8> Stream(f32 base, f32 scale, const std::vector<u8> &bytes) {
    std::vector<u8> out(8);
    memcpy(&out[0], &base, 4);
    memcpy(&out[4], &scale, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

TEST(VisData, StreamsAndLimits) {
    const MapRect rect = {0, 0, 6144, 3072}; // 2 x 1 chunks: an 8-byte offset table
    // 5, 5, 3: five cells of height 5 x 2 - 10; then 0, 0, 7: nine cells without height; 242 more of 1.
    std::vector<u8> bytes = {5, 5, 3, 0, 0, 7};
    for (u32 i = 0; i < 242; ++i) bytes.push_back(i % 2 ? 1 : 2);
    const std::vector<u8> good = Stream(-10, 2, bytes);
    VisData *data =
        VisDataLoad(rect, (u32)Payload({0xFFFFFFFF, 8}, good).size(), Payload({0xFFFFFFFF, 8}, good).data());
    ASSERT_TRUE(data);
    f32 h[256];
    EXPECT_FALSE(VisDataGetChunk(data, 0, 0, h)) << "no heights";
    ASSERT_TRUE(VisDataGetChunk(data, 1, 0, h));
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(h[i], 0.0f) << i;
    for (u32 i = 5; i < 14; ++i) EXPECT_TRUE(std::isnan(h[i])) << i;
    EXPECT_EQ(h[14], -6.0f);
    EXPECT_EQ(h[255], -8.0f);
    EXPECT_EQ(VisDataMargin(data), 100);
    VisDataFree(data);

    std::vector<u8> shortStream = good;
    shortStream.resize(shortStream.size() - 1);
    std::vector<u8> longRepeat = Stream(0, 1, {1, 1, 255, 2, 2, 255});
    struct Bad {
        const char *name;
        std::vector<u8> payload;
    } bad[] = {
        {"too short", {'V', 'I', 'S', 'D'}},
        {"offset past the block", Payload({0xFFFFFFFF, 5000}, good)},
        {"offset table past the block", Payload({8}, {})},
        {"stream ends early", Payload({0xFFFFFFFF, 8}, shortStream)},
        {"repeat beyond 256 cells", Payload({0xFFFFFFFF, 8}, longRepeat)},
    };
    for (Bad &b : bad) {
        EXPECT_FALSE(VisDataLoad(rect, (u32)b.payload.size(), b.payload.data())) << b.name;
    }
    std::vector<u8> wrong = Payload({0xFFFFFFFF, 8}, good);
    wrong[4] = 1;
    EXPECT_FALSE(VisDataLoad(rect, (u32)wrong.size(), wrong.data())) << "version 1";
}

// The debug picture over the ridge: one texel a cell around the eye's cell, which is blue; seen cells in
// their height's shade, tinted green near the eye; hidden cells halved at level 0 and again at level 4;
// cells under the water plane in the water colour; cells off the map black.
TEST_F(MapVisTest, DebugPicture) {
    auto halve = [](u16 c) { return (u16)(c >> 1 & 0x7BEF); };
    s_height = [](u32, u32 ty) { return ty >= 392 && ty < 400 ? -5000.0f : 0.0f; };
    Map(26);
    EXPECT_EQ(MapVisDebugGetPicture(nullptr, nullptr), nullptr);
    Update(EyeAtCell(200, 200, -100));
    MapVisDebugUpdate();
    s32 column = -1, row = -1;
    const u16 *picture = MapVisDebugGetPicture(&column, &row);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(column, 200 - (s32)MAP_VIS_DEBUG_SIZE / 2);
    EXPECT_EQ(row, 200 - (s32)MAP_VIS_DEBUG_SIZE / 2);
    auto at = [&](u32 col, u32 r) {
        return picture[(r - (u32)row) * MAP_VIS_DEBUG_SIZE + (col - (u32)column)];
    };
    EXPECT_EQ(at(200, 200), MAP_VIS_DEBUG_EYE);
    const u16 ground = at(200, 300), ridge = at(200, 182);
    ASSERT_TRUE(Seen(0, 200, 300) && Seen(0, 250, 320) && Seen(0, 200, 182));
    EXPECT_EQ(at(250, 320), ground) << "seen cells of one height share a colour";
    EXPECT_NE(ridge, ground) << "the ridge is shaded by its height";
    ASSERT_FALSE(Seen(0, 300, 100));
    EXPECT_EQ(at(300, 100), halve(halve(ground))) << "hidden at levels 0 and 4";
    // Near the eye: tinted green where seen (its green channel above the plain ground's).
    const u16 near = at(205, 200);
    ASSERT_TRUE(Seen(0, 205, 200));
    EXPECT_GT(near >> 5 & 0x3F, ground >> 5 & 0x3F);
    EXPECT_NE(near, ground);
    // A water plane above the ground's tops.
    Update(EyeAtCell(200, 200, -100), -1000);
    MapVisDebugUpdate();
    picture = MapVisDebugGetPicture(nullptr, nullptr);
    EXPECT_EQ(at(200, 300), MAP_VIS_DEBUG_WATER);
    EXPECT_NE(at(200, 182), MAP_VIS_DEBUG_WATER) << "the ridge stands out of the water";
    // A map of 6 chunks leaves most of the window off the map: black.
    m_map->terrain = nullptr;
    MapDataDestroy(m_map);
    PropSet(PROP_SLOT_MAP, nullptr);
    m_map = nullptr;
    Map(6);
    Update({m_map->params.minX + 3 * 3072 + 50, m_map->params.maxY - 3 * 3072 - 50, -100});
    MapVisDebugUpdate();
    picture = MapVisDebugGetPicture(&column, &row);
    EXPECT_EQ(picture[0], 0u);
    EXPECT_EQ(picture[MAP_VIS_DEBUG_SIZE / 2 * MAP_VIS_DEBUG_SIZE + MAP_VIS_DEBUG_SIZE / 2],
              MAP_VIS_DEBUG_EYE);
    MapVisDebugRelease();
    EXPECT_EQ(MapVisDebugGetPicture(nullptr, nullptr), nullptr);
}

} // namespace mapvis_test

#include "engine/map/environment/shore.h"

#include "engine/map/mapvis.h"
#include "tests/engine/map/environment/envpicture.h"
#include "tools/mapgen/mapgenwater.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shore_test {

using namespace envtest;

namespace {

MapGenShoreChain Chain(bool closed, std::vector<std::pair<f32, f32>> points, f32 opacity = 0.5f,
                       f32 frequency = 0.25f, f32 height = 0) {
    MapGenShoreChain chain;
    chain.closed = closed;
    chain.points = std::move(points);
    chain.opacity = opacity;
    chain.frequency = frequency;
    chain.height = height;
    chain.texture = 500116;
    return chain;
}

// A chain in memory (as the import makes it) with a name.
ShoreChain Make(bool closed, const std::vector<std::pair<f32, f32>> &points, f32 opacity = 0.5f, f32 height = 0) {
    ShoreChain chain;
    chain.closed = closed ? 1 : 0;
    chain.opacity = opacity;
    chain.height = height;
    chain.frequency = 0;
    for (const auto &[x, y] : points) chain.points.Add({x, y});
    for (const wchar *c = u"surf"; *c; ++c) chain.m_texture.Add(*c);
    chain.m_texture.Add(0);
    return chain;
}

const f32 BIG_CELL[4] = {-100000, -100000, 100000, 100000};

struct Strip {
    TArray<ShoreStripVertex> vertices{64};
    TArray<u16> indices{64};
    bool built = false;
};

Strip Build(const ShoreChain &chain, const f32 rect[4] = BIG_CELL, u32 tw = 64, u32 th = 112) {
    Strip s;
    s.built = ShoreBuildStrip(chain, rect, tw, th, &s.vertices, &s.indices);
    return s;
}

// Whether every triangle faces up (toward -z).
bool AllFaceUp(const Strip &s) {
    for (u32 t = 0; t + 2 < s.indices.Count(); t += 3) {
        const ShoreStripVertex &a = s.vertices[s.indices[t]], &b = s.vertices[s.indices[t + 1]],
                               &c = s.vertices[s.indices[t + 2]];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0) return false;
    }
    return true;
}

} // namespace

TEST(ShoreChunk, ImportReadsChainsAndRefusesMalformedPayloads) {
    const std::u16string names = NameList({u"surf-a", u"surf-b"});
    std::vector<std::u16string> written;
    const MapGenBytes good = MapGenShorePayload(
        {Chain(true, {{0, 0}, {100, 0}, {100, 100}}), Chain(false, {{5, 5}, {50, -20}}, 1, 0, 300)}, &written);
    ASSERT_EQ(written.size(), 1u);
    TArray<ShoreChain *> chains;
    ASSERT_TRUE(ShoreReadChains((u32)good.size(), good.data(), names.c_str(), &chains));
    ASSERT_EQ(chains.Count(), 2u);
    EXPECT_EQ(chains[0]->closed, 1u);
    EXPECT_EQ(chains[0]->GetPointCount(), 3u);
    EXPECT_FLOAT_EQ(chains[0]->box[2], 100);
    EXPECT_FLOAT_EQ(chains[1]->box[1], -20);
    EXPECT_FLOAT_EQ(chains[1]->box[3], 5);
    EXPECT_FLOAT_EQ(chains[1]->height, 300);
    EXPECT_EQ(std::u16string(chains[0]->m_texture.Ptr()), u"surf-a");
    ShoreFreeChains(&chains);

    // The first chain's fields start at 12: flags, height, opacity, frequency, count, points, texture index.
    struct Case {
        const char *what;
        u32 offset; // a 32-bit word replaced
        u32 value;
        u32 cut; // bytes cut from the end
    } cases[] = {
        {"signature", 0, 0x53484F53, 0},   {"version 2", 4, 2, 0},
        {"opacity 1.5", 20, 0x3FC00000, 0}, {"opacity NaN", 20, 0x7FC00000, 0},
        {"one point", 28, 1, 0},            {"texture index past the names", 12 + 20 + 24, 2, 0},
        {"count past the end", 8, 3, 0},    {"no end record", 0, 0x53484F52, 5},
        {"cut in the points", 0, 0x53484F52, 30},
    };
    for (const Case &c : cases) {
        MapGenBytes bad = good;
        for (u32 i = 0; i < 4; ++i) bad[c.offset + i] = (u8)(c.value >> (8 * i));
        bad.resize(bad.size() - c.cut);
        EXPECT_FALSE(ShoreReadChains((u32)bad.size(), bad.data(), names.c_str(), &chains)) << c.what;
        EXPECT_EQ(chains.Count(), 0u) << c.what;
        EXPECT_EQ(ShoreImport(MAP_RECT, (u32)bad.size(), bad.data(), names.c_str()), nullptr) << c.what;
    }
    Shore *shore = ShoreImport(MAP_RECT, (u32)good.size(), good.data(), names.c_str());
    ASSERT_NE(shore, nullptr);
    EXPECT_EQ(shore->chains.Count(), 2u);
    ShoreDestroy(shore);
}

TEST(ShoreStrip, SegmentsPairsAndFades) {
    struct Case {
        const char *what;
        bool closed;
        std::vector<std::pair<f32, f32>> points;
        u32 vertices, triangles;
    } cases[] = {
        // Three segments; the closing one ends in a pair of its own.
        {"closed triangle", true, {{0, 0}, {1000, 0}, {0, 1000}}, 8, 6},
        {"open pair", false, {{0, 0}, {1000, 0}}, 4, 2},
        {"open three", false, {{0, 0}, {1000, 0}, {2000, 500}}, 6, 4},
        {"closed octagon", true, {{0, 0}, {10, 0}, {20, 5}, {20, 15}, {10, 20}, {0, 20}, {-5, 15}, {-5, 5}}, 18, 16},
    };
    for (const Case &c : cases) {
        const ShoreChain chain = Make(c.closed, c.points, 0.5f, 100);
        const Strip s = Build(chain);
        ASSERT_TRUE(s.built) << c.what;
        EXPECT_EQ(s.vertices.Count(), c.vertices) << c.what;
        EXPECT_EQ(s.indices.Count(), c.triangles * 3) << c.what;
        EXPECT_TRUE(AllFaceUp(s)) << c.what;
        for (u32 i = 0; i < s.vertices.Count(); i += 2) {
            const ShoreStripVertex &outer = s.vertices[i], &water = s.vertices[i + 1];
            // Outer edge: v 1, alpha 0, halfway to the height offset's waterline.
            EXPECT_EQ(outer.color, 0x00FFFFFFu) << c.what;
            EXPECT_FLOAT_EQ(outer.v, 1) << c.what;
            EXPECT_FLOAT_EQ(outer.z, 49.5f) << c.what;
            EXPECT_FLOAT_EQ(water.z, 99) << c.what;
            EXPECT_FLOAT_EQ(water.v, 0) << c.what;
            // The strip is 96 units wide for a texture of 112 texels' height.
            EXPECT_NEAR(std::hypot(outer.x - water.x, outer.y - water.y), 96, 1e-3f) << c.what;
            const bool end = !c.closed && (i == 0 || i + 2 == s.vertices.Count());
            EXPECT_EQ(water.color >> 24, end ? 0u : 127u) << c.what << " pair " << i / 2;
        }
    }
    // u grows by each segment's length over the texture's width in world units.
    const Strip open = Build(Make(false, {{0, 0}, {1000, 0}, {2000, 0}}), BIG_CELL, 64, 112);
    EXPECT_FLOAT_EQ(open.vertices[2].u, 1000 * 112.0f / 96 / 64);
    EXPECT_FLOAT_EQ(open.vertices[4].u, 2000 * 112.0f / 96 / 64);
}

TEST(ShoreStrip, NormalsFollowTheChainsNeighbours) {
    // A closed counter-clockwise square of 4 points (k = 1): the corner's normal halves the left perpendiculars
    // of its two sides, into the square.
    const f32 d = 96 / std::sqrt(2.0f);
    const Strip square = Build(Make(true, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    EXPECT_NEAR(square.vertices[0].x, d, 1e-3f);
    EXPECT_NEAR(square.vertices[0].y, d, 1e-3f);
    // An open chain (k = 2): its first point sums segments 0 and 1 (the missing -2 and -1 are skipped).
    const Strip open = Build(Make(false, {{0, 0}, {1000, 0}, {1000, 1000}}));
    EXPECT_NEAR(open.vertices[0].x, -d, 1e-3f);
    EXPECT_NEAR(open.vertices[0].y, d, 1e-3f);
    // With k = 2 point 1 of a straight run of an octagon-sized closed chain sums four segments.
    std::vector<std::pair<f32, f32>> ring;
    for (u32 i = 0; i < 8; ++i)
        ring.push_back({1000 * std::cos(i * 0.7853982f), 1000 * std::sin(i * 0.7853982f)});
    const Strip octagon = Build(Make(true, ring));
    // By symmetry the normal at point 0 points along -x (inward for a counter-clockwise ring).
    EXPECT_NEAR(octagon.vertices[0].x, 1000 - 96, 1e-2f);
    EXPECT_NEAR(octagon.vertices[0].y, 0, 1e-2f);
}

TEST(ShoreStrip, ACellEmitsOnlyTheSegmentsStartingInIt) {
    // Points at x 1000, 2000 (cell A: x < 3072), 3500, 4500 (cell B).
    const ShoreChain chain = Make(false, {{1000, 10}, {2000, 10}, {3500, 10}, {4500, 10}});
    const f32 cellA[4] = {0, 0, 3072, 3072}, cellB[4] = {3072, 0, 6144, 3072}, cellC[4] = {0, 3072, 3072, 6144};
    const Strip a = Build(chain, cellA), b = Build(chain, cellB);
    // A: segments 0 and 1, the second ending in an end pair at x 3500.
    EXPECT_EQ(a.indices.Count(), 12u);
    ASSERT_EQ(a.vertices.Count(), 6u);
    EXPECT_FLOAT_EQ(a.vertices[5].x, 3500);
    // B: segment 2 only (the last point starts none); its u starts at 0 again.
    EXPECT_EQ(b.indices.Count(), 6u);
    ASSERT_EQ(b.vertices.Count(), 4u);
    EXPECT_FLOAT_EQ(b.vertices[0].u, 0);
    EXPECT_EQ(b.vertices[3].color >> 24, 0u); // the open chain's last point
    EXPECT_FALSE(Build(chain, cellC).built);
}

TEST(ShoreWaves, PhasesGiveAlphaAndOffsets) {
    struct Case {
        f32 phase;
        u32 layer;
        f32 alpha, u, v;
    } cases[] = {
        {0.25f, 0, 0.50156f, 0, -0.24870f},
        {0.25f, 1, 0.50156f, -0.65f, -0.24870f},
        // A still chain's fixed phase: both formulas meet at 0.9 there.
        {0.5f, 0, 0.9f, 0, 0.0625f},
        {0, 0, 0.5f, 0, -1},
        {0.75f, 1, 0.63640f, -0.65f, -0.01838f},
    };
    for (const Case &c : cases) {
        f32 alpha, u, v;
        ShoreWave(c.phase, c.layer, &alpha, &u, &v);
        EXPECT_NEAR(alpha, c.alpha, 1e-4f) << c.phase;
        EXPECT_FLOAT_EQ(u, c.u) << c.phase;
        EXPECT_NEAR(v, c.v, 1e-4f) << c.phase;
    }
}

TEST(ShoreLight, ColourFromTheSunsHeightAndTheAmbient) {
    struct Case {
        MathVec3 direction;
        u8 diffuse[3];
        f32 diffuseIntensity;
        u8 ambient[3];
        f32 ambientIntensity;
        u8 color[3];
    } cases[] = {
        {{0, 0, 1}, {255, 0, 0}, 0.5f, {0, 0, 0}, 0, {127, 0, 0}},
        {{0, 0, 0.5f}, {201, 101, 51}, 1, {100, 100, 100}, 0.5f, {150, 100, 75}},
        {{0, 0, 1}, {255, 255, 255}, 1, {255, 255, 255}, 1, {255, 255, 255}},
        // A sun below the horizon darkens down to black, not below.
        {{0, 0, -1}, {255, 255, 255}, 1, {10, 10, 10}, 1, {0, 0, 0}},
    };
    Shore *shore = ShoreCreate(MAP_RECT);
    for (const Case &c : cases) {
        ShoreSetLight(shore, c.direction, c.diffuse, c.diffuseIntensity, c.ambient, c.ambientIntensity);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(shore->map.color[i], c.color[i]) << i;
        EXPECT_EQ(shore->map.color[3], 255);
    }
    ShoreDestroy(shore);
}

TEST(ShoreWindow, CellsAroundTheCamera) {
    struct Case {
        const char *what;
        f32 rect[4];
        MathVec3 camera;
        ShoreCellRect window;
    } cases[] = {
        {"large map", {0, 0, 30720 * 2, 30720 * 2}, {30720, 30720, 0}, {5, 5, 15, 15}},
        {"two cells wide", {0, 0, 6144, 30720}, {100, 100, 0}, {0, 0, 2, 5}},
        {"camera outside, clamped", {0, 0, 30720 * 2, 30720 * 2}, {-5000, 99999, 0}, {0, 14, 5, 20}},
    };
    for (const Case &c : cases) {
        Shore *shore = ShoreCreate(c.rect);
        ShoreUpdate(shore, 0, 0, c.camera);
        const ShoreCellRect &w = shore->map.active;
        EXPECT_EQ(w.x0, c.window.x0) << c.what;
        EXPECT_EQ(w.y0, c.window.y0) << c.what;
        EXPECT_EQ(w.x1, c.window.x1) << c.what;
        EXPECT_EQ(w.y1, c.window.y1) << c.what;
        ShoreDestroy(shore);
    }
}

class ShoreDevice : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_picture.Start(m_shaders);
        ASSERT_NE(m_device, nullptr);
        // 512 texels high: a strip 439 units wide.
        m_surf = m_picture.Texture("surf", 32, 512, [](u32 x, u32 y) {
            return (y > 192 ? 0xFF000000u : 0x80000000u) | ((x / 8) % 2 ? 0xFFFFFFu : 0x80C0FFu);
        });
        MapVisReset();
        MapVisSetAllVisible();
    }
    void TearDown() override { m_picture.Stop(); }

    // A shore of the chains over the map rectangle; the texture names are the test's surf.
    Shore *Make(const std::vector<MapGenShoreChain> &chains, const f32 rect[4] = MAP_RECT) {
        std::vector<std::u16string> names;
        const MapGenBytes payload = MapGenShorePayload(chains, &names);
        const std::u16string list = NameList({m_surf});
        return ShoreImport(rect, (u32)payload.size(), payload.data(), list.c_str());
    }
    std::vector<u32> Frame(Shore *shore) {
        TArray<HGrModel> models;
        ShoreGetModels(shore, &models);
        m_drawn = models.Count();
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF203040);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(EnvPicture::WIDTH * EnvPicture::HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{EnvPicture::WIDTH, EnvPicture::HEIGHT},
                                  pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }

    bool m_shaders = true;
    EnvPicture m_picture;
    HGrDevice m_device = nullptr;
    std::u16string m_surf;
    u32 m_drawn = 0;
};

TEST_F(ShoreDevice, WindowKeepsCellsThatStayAndBuildsThoseThatEnter) {
    // A chain along y = 100 across the whole map: one strip in every cell of its row.
    const f32 rect[4] = {0, 0, 3072 * 32, 3072 * 4};
    std::vector<std::pair<f32, f32>> points;
    for (f32 x = 10; x < 3072 * 32; x += 1000) points.push_back({x, 100});
    Shore *shore = Make({Chain(false, points)}, rect);
    ASSERT_NE(shore, nullptr);
    ShoreUpdate(shore, 0, 0, {3072 * 5 + 10, 10, 0});
    EXPECT_EQ(shore->map.active.x0, 0);
    EXPECT_EQ(shore->map.active.x1, 10);
    ShoreWindowCell *kept = ShoreWindowCellAt(&shore->map, 4, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->stripCount, 1u);
    const HGrModel model = kept->modelA;
    EXPECT_NE(kept->modelB, nullptr);
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 4, 1)->stripCount, 0u);
    // The same camera cell: nothing moves. The next cell: column 0 leaves, column 10 enters.
    ShoreUpdate(shore, 0, 0, {3072 * 5 + 20, 10, 0});
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 4, 0)->modelA, model);
    ShoreUpdate(shore, 0, 0, {3072 * 6 + 10, 10, 0});
    EXPECT_EQ(shore->map.active.x0, 1);
    EXPECT_EQ(shore->map.active.x1, 11);
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 4, 0)->modelA, model);
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 0, 0), nullptr);
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 10, 0)->stripCount, 1u);
    // A jump without overlap rebuilds the whole window.
    ShoreUpdate(shore, 0, 0, {3072 * 25 + 10, 3072 * 3 + 10, 0});
    EXPECT_EQ(shore->map.active.x0, 20);
    EXPECT_EQ(shore->map.active.x1, 30);
    EXPECT_EQ(ShoreWindowCellAt(&shore->map, 25, 0)->stripCount, 1u);
    // Every visible cell with strips gives both wave layers.
    TArray<HGrModel> models;
    ShoreGetModels(shore, &models);
    EXPECT_EQ(models.Count(), 2u * 10);
    ShoreDestroy(shore);
}

TEST_F(ShoreDevice, WavesColourBothLayersAndAStillChainHoldsItsPhase) {
    Shore *shore = Make({Chain(false, {{100, 10}, {900, 10}}, 1, 0.5f), Chain(false, {{100, 900}, {900, 900}}, 1, 0)});
    ASSERT_NE(shore, nullptr);
    const u8 white[3] = {255, 255, 255}, none[3] = {0, 0, 0};
    ShoreSetLight(shore, {0, 0, 1}, white, 1, none, 0);
    // Half a second into a wave of period 2: layer A at phase 0.25, layer B at 0.75.
    ShoreUpdate(shore, 0.5f, 0, {0, 0, 0});
    ShoreWindowCell *cell = ShoreWindowCellAt(&shore->map, 3, 3);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->stripCount, 2u);
    EXPECT_FLOAT_EQ(cell->period[0], 2);
    EXPECT_FLOAT_EQ(cell->period[1], 0);
    const auto colour = [](HGrModel model, u32 submodel) {
        return GrModelGetObject(model)->m_submodel[submodel].color;
    };
    EXPECT_EQ(colour(cell->modelA, 0), 0x7FFFFFFFu); // floor(0.50156 * 255)
    EXPECT_EQ(colour(cell->modelB, 0), 0xA2FFFFFFu); // floor(0.63640 * 255)
    EXPECT_EQ(colour(cell->modelA, 1), 0xE5FFFFFFu); // phase 0.5: 0.9
    EXPECT_EQ(colour(cell->modelB, 1), 0xE5FFFFFFu);
    ShoreDestroy(shore);
}

TEST_F(ShoreDevice, PictureOfAStrip) {
    // A strip across the view, 1000 units ahead, seen from above; its waterline on the ground (z 0).
    Shore *shore = Make({Chain(false, {{-3000, 1200}, {-1000, 1000}, {1000, 1000}, {3000, 1200}}, 1, 0.25f, 1)});
    ASSERT_NE(shore, nullptr);
    const u8 light[3] = {200, 220, 255}, ambient[3] = {60, 60, 60};
    ShoreSetLight(shore, {0, 0, 0.8f}, light, 1, ambient, 1);
    ShoreUpdate(shore, 1, 0, {0, 0, -600});
    EXPECT_EQ(shore->map.materialMode, SHORE_MATERIAL_TRY_SHADER | SHORE_MATERIAL_SHADER_WORKS);
    EnvPicture::Camera({0, 0, -500}, -0.5f);
    const std::vector<u32> pixels = Frame(shore);
    EXPECT_EQ(m_drawn, 4u); // the strip starts segments in two cells
    EnvPicture::Golden(pixels, "shore_strip");
    u32 changed = 0;
    for (u32 p : pixels) changed += (p & 0xFFFFFF) != 0x203040;
    EXPECT_GT(changed, 40u);
    ShoreDestroy(shore);
}

class ShoreFixedDevice : public ShoreDevice {
protected:
    ShoreFixedDevice() { m_shaders = false; }
};

TEST_F(ShoreFixedDevice, WithoutPixelShadersTheFixedStripDraws) {
    Shore *shore = Make({Chain(false, {{-3000, 1200}, {-1000, 1000}, {1000, 1000}, {3000, 1200}}, 1, 0.25f, 1)});
    ASSERT_NE(shore, nullptr);
    const u8 light[3] = {200, 220, 255}, ambient[3] = {60, 60, 60};
    ShoreSetLight(shore, {0, 0, 0.8f}, light, 1, ambient, 1);
    ShoreUpdate(shore, 1, 0, {0, 0, -600});
    EXPECT_EQ(shore->map.materialMode, 0u);
    EnvPicture::Camera({0, 0, -500}, -0.5f);
    const std::vector<u32> pixels = Frame(shore);
    EXPECT_EQ(m_drawn, 4u);
    EnvPicture::Golden(pixels, "shore_strip_fixed");
    ShoreDestroy(shore);
}

} // namespace shore_test

// Shadows and footprints: the texture groups by level and the proximity transitions, the fades and the tone,
// the cut of a print along the ground's grid, the chunk ring and the chunk cache, and the visited grid.
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avshadow.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/game/agentview/avgolden.h"
#include "tests/game/agentview/avtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The shadow and footprint modules alone over a property context, the software device and an empty map
// (flat ground at z 0).
class AvShadowTest : public testing::Test, protected avtest::AvFixture {
protected:
    void SetUp() override {
        StartContext(PROP_CONTEXT_INTERACTIVE);
        m_device = m_testDevice.Start(64, 64);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        for (HShadow s : m_shadows) HandleClose(s);
        m_shadows.clear();
        AvShadowShutdown();
        AvShadowSetLevel(1);
        AvFootprintShutdown();
        MapDestroy();
        m_testDevice.Close();
        m_testDevice.Unregister();
        StopContext();
    }
    AvShadow *Make(f32 x, bool priority = false) {
        m_shadows.push_back(AvShadowCreate(nullptr, GrVec3{x, 0, 0}, priority));
        return AvShadowGet(m_shadows.back());
    }
    static void Fade(AvShadow *s, f32 seconds) { AvShadowTone(s, seconds, 0); }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
    std::vector<HShadow> m_shadows;
};

TEST_F(AvShadowTest, LevelsGiveTheirTextureGroups) {
    const struct { u32 level, textures; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 9}, {4, 32}};
    for (const auto &c : cases) {
        AvShadowSetLevel(c.level);
        AvShadowInitialize();
        EXPECT_EQ(AvShadowTextureCount(), c.textures) << c.level;
        // Every texture is promised until the next transition start: a new shadow is a blob.
        AvShadow *s = Make(100);
        EXPECT_EQ(s->m_group, -1) << c.level;
        HandleClose(m_shadows.back());
        m_shadows.pop_back();
        AvShadowShutdown();
    }
    EXPECT_DEATH(AvShadowSetLevel(5), "");
}

TEST_F(AvShadowTest, LevelThreeGivesTheNineNearestTexturesAndSwapsThroughFades) {
    AvShadowSetLevel(3);
    AvShadowInitialize();
    std::vector<AvShadow *> s;
    // Eleven at 100, 200, ... and the view agent's at 0: its creation orders them around it at once.
    for (u32 i = 0; i < 11; ++i) s.push_back(Make(100.0f * (f32)(i + 1)));
    AvShadow *viewer = Make(0, true);
    EXPECT_EQ(viewer->m_group, 0);
    for (u32 i = 0; i < 11; ++i) EXPECT_EQ(s[i]->m_group, i < 8 ? 0 : -1) << i;
    EXPECT_EQ(AvShadowFreeCount(0), 0u);
    EXPECT_EQ(AvShadowTransitionCount(), 0u);
    // The tenth moves nearest: it takes the ninth place and the old ninth (at 800) drops to tenth.
    AvShadowUpdate(m_shadows[9], nullptr, GrVec3{50, 0, 0}, 0, 0, 1, 0);
    AvShadowBeginTransition(GrVec3{0, 0, 0});
    ASSERT_EQ(AvShadowTransitionCount(), 2u);
    EXPECT_TRUE(s[9]->m_inProximityTransition);
    EXPECT_TRUE(s[7]->m_inProximityTransition);
    EXPECT_EQ(s[9]->m_transitionTarget, 0);
    EXPECT_EQ(s[7]->m_transitionTarget, -1);
    // Halfway through the fade-out nothing new starts and nothing swaps.
    Fade(s[9], 0.125f);
    Fade(s[7], 0.125f);
    EXPECT_EQ(s[7]->m_fade, 0.5f);
    AvShadowUpdate(m_shadows[10], nullptr, GrVec3{10, 0, 0}, 0, 0, 1, 0);
    AvShadowBeginTransition(GrVec3{0, 0, 0});
    EXPECT_EQ(AvShadowTransitionCount(), 2u);
    AvShadowFinishTransition();
    EXPECT_EQ(s[9]->m_group, -1);
    // After 0.25 s both are out: the swap, and a fade-in of 0.25 s.
    Fade(s[9], 0.125f);
    Fade(s[7], 0.125f);
    EXPECT_FALSE(s[9]->m_inProximityTransition);
    AvShadowFinishTransition();
    EXPECT_EQ(AvShadowTransitionCount(), 0u);
    EXPECT_EQ(s[9]->m_group, 0);
    EXPECT_GE(s[9]->m_textureIndex, 0);
    EXPECT_EQ(s[7]->m_group, -1);
    EXPECT_EQ(s[7]->m_textureIndex, -1);
    EXPECT_EQ(s[7]->m_fade, 0.0f);
    EXPECT_EQ(s[7]->m_fadeRate, -AV_SHADOW_TRANSITION_RATE);
    Fade(s[7], 0.25f);
    EXPECT_EQ(s[7]->m_fade, 1.0f);
    EXPECT_EQ(s[7]->m_fadeRate, 0.0f);
    // Still nine textures in use.
    u32 owners = 0;
    for (u32 i = 0; i < AvShadowListCount(); ++i) owners += AvShadowListAt(i)->m_textureIndex >= 0;
    EXPECT_EQ(owners, 9u);
}

TEST_F(AvShadowTest, ALevelChangeMakesEveryShadowABlobUntilTheNextTransition) {
    AvShadowSetLevel(3);
    AvShadowInitialize();
    Make(100, true);
    AvShadow *other = Make(200);
    ASSERT_EQ(AvShadowGet(m_shadows[0])->m_group, 0);
    AvShadowSetLevel(4);
    EXPECT_EQ(AvShadowTextureCount(), 32u);
    EXPECT_EQ(AvShadowGet(m_shadows[0])->m_group, -1);
    AvShadow *fresh = Make(300);
    EXPECT_EQ(fresh->m_group, -1);
    AvShadowBeginTransition(GrVec3{0, 0, 0});
    EXPECT_EQ(AvShadowTransitionCount(), 3u);
    for (AvShadow *s : {AvShadowGet(m_shadows[0]), other, fresh}) Fade(s, 0.25f);
    AvShadowFinishTransition();
    for (AvShadow *s : {AvShadowGet(m_shadows[0]), other, fresh}) EXPECT_EQ(s->m_group, 0);
    // Blobs only: every listed shadow gives its texture back.
    AvShadowSetLevel(1);
    for (AvShadow *s : {AvShadowGet(m_shadows[0]), other, fresh}) EXPECT_EQ(s->m_textureIndex, -1);
}

TEST_F(AvShadowTest, DistanceAndFadeDecideWhetherAShadowShows) {
    AvShadowSetLevel(3);
    AvShadowInitialize();
    AvShadow *s = Make(100);
    const struct {
        u32 level;
        f32 distance;
        bool visible;
        u32 channel; // the colour's blue byte on a map without an environment (white light, black base)
    } cases[] = {{3, 0, true, 255},   {3, 1000, true, 255}, {3, 1250, true, 128}, {3, 1500, false, 0},
                 {3, 3000, false, 0}, {4, 1500, true, 170}, {4, 2500, false, 0}};
    for (const auto &c : cases) {
        AvShadowSetLevel(c.level);
        EXPECT_EQ(AvShadowTone(s, 0, c.distance), c.visible) << c.distance;
        EXPECT_EQ(s->m_color & 0xFF, c.channel) << c.distance;
    }
    // A fade over 5 s reaches nothing after 5 s and then stays there.
    AvShadowSetFadeTime(m_shadows[0], 5);
    EXPECT_TRUE(AvShadowTone(s, 2.5f, 0));
    EXPECT_FLOAT_EQ(s->m_fade, 0.5f);
    EXPECT_FALSE(AvShadowTone(s, 2.5f, 0));
    EXPECT_EQ(s->m_fade, 0.0f);
    EXPECT_EQ(s->m_fadeRate, 0.0f);
    EXPECT_FALSE(AvShadowTone(s, 3, 0));
    EXPECT_EQ(s->m_fade, 0.0f);
    // No fade time: the full shadow again.
    AvShadowSetFadeTime(m_shadows[0], 0);
    EXPECT_TRUE(AvShadowTone(s, 1, 0));
}

TEST(AvShadowToneTest, DarknessComesFromTheLightAndStopsAtThreeQuarters) {
    const u8 base[3] = {100, 100, 100}, white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    const struct {
        const u8 *light;
        f32 intensity, darkness, fade;
        u32 channel;
    } cases[] = {
        {white, 1, 0.1f, 1, 245},    // bright light: the base darkness alone, 255 - 100 x 0.1
        {white, 1, 0.0f, 1, 255},    // and none at all
        {black, 1, 0.1f, 1, 180},    // no light: 1.1, held at 0.75
        {white, 0.5f, 0.0f, 1, 205}, // half the light: 0.5
        {white, 1, 0.1f, 0.5f, 123}, // the fade scales the colour: 245 / 2 rounded
        {white, 1, 0.1f, 0, 0},      // faded out: a colour of 0 leaves the ground alone
    };
    for (const auto &c : cases) {
        const u32 color = AvShadowToneColor(base, c.light, c.intensity, c.darkness, c.fade);
        EXPECT_EQ(color >> 24, 0xFFu);
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_EQ((color >> shift) & 0xFF, c.channel) << c.darkness << " " << c.fade;
    }
}

// ---- footprints -------------------------------------------------------------------------------------------

f32 Flat(f32, f32) {
    return -1;
}

AvFootprintVertex V(f32 x, f32 y, f32 u = 0, f32 v = 0) {
    return AvFootprintVertex{{x, y, -1}, u, v};
}

f32 Area(const TArray<AvFootprintVertex> &v, const TArray<u16> &indices) {
    f32 area = 0;
    for (u32 i = 0; i + 2 < indices.Count(); i += 3) {
        const GrVec3 &a = v[indices[i]].position, &b = v[indices[i + 1]].position,
                     &c = v[indices[i + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

TEST(AvFootprintCutTest, PrintsAreCutAlongTheGridAndItsDiagonals) {
    const struct {
        const char *name;
        f32 x0, y0, x1, y1; // the quad's box
        u32 pieces;
    } cases[] = {
        {"one side of the diagonal", 40, 10, 54, 17, 1},
        {"across the diagonal", 20, 15, 34, 29, 2},
        {"across a grid line and the next cell's diagonal", 90, 2, 104, 9, 3},
        {"across a corner", 90, 90, 104, 104, 6},
    };
    for (const auto &c : cases) {
        const AvFootprintVertex quad[4] = {V(c.x0, c.y1, 0, 0), V(c.x1, c.y1, 0.25f, 0),
                                           V(c.x1, c.y0, 0.25f, 0.5f), V(c.x0, c.y0, 0, 0.5f)};
        TArray<AvFootprintVertex> vertices;
        TArray<u16> indices;
        const u32 pieces = AvFootprintCut(quad, Flat, 100, &vertices, &indices);
        EXPECT_EQ(pieces, c.pieces) << c.name;
        if (c.pieces == 1) {
            EXPECT_EQ(vertices.Count(), 4u) << c.name;
            EXPECT_EQ(indices.Count(), 6u) << c.name;
        }
        // Nothing lost, nothing doubled; every triangle lies in one cell on one side of its diagonal.
        TArray<u16> local;
        for (u32 i = 0; i < indices.Count(); ++i) local.Add((u16)(indices[i] - 100));
        EXPECT_NEAR(Area(vertices, local), (c.x1 - c.x0) * (c.y1 - c.y0), 0.01f) << c.name;
        for (u32 i = 0; i + 2 < local.Count(); i += 3) {
            GrVec3 centre{0, 0, 0};
            for (u32 k = 0; k < 3; ++k) {
                centre.x += vertices[local[i + k]].position.x / 3;
                centre.y += vertices[local[i + k]].position.y / 3;
            }
            const f32 cx = std::floor(centre.x / 96) * 96, cy = std::floor(centre.y / 96) * 96;
            const bool above = centre.y - cy > centre.x - cx;
            for (u32 k = 0; k < 3; ++k) {
                const AvFootprintVertex &p = vertices[local[i + k]];
                EXPECT_GE(p.position.x, cx - 0.01f);
                EXPECT_LE(p.position.x, cx + 96.01f);
                EXPECT_GE(p.position.y, cy - 0.01f);
                EXPECT_LE(p.position.y, cy + 96.01f);
                const f32 side = (p.position.y - cy) - (p.position.x - cx);
                EXPECT_TRUE(above ? side >= -0.01f : side <= 0.01f) << c.name;
                EXPECT_EQ(p.position.z, -1.0f); // new vertices lie on the ground
            }
        }
    }
}

TEST_F(AvShadowTest, TheVisitedGridKeepsOnePointPerCellAtLeastACellApart) {
    AvFootprintInitialize();
    MapRect rect;
    MapGetRect(&rect);
    u32 width = 0, height = 0;
    const u16 *cells = nullptr;
    AvFootprintGetVisitedGrid(&width, &height, &cells);
    EXPECT_EQ(width, (u32)std::floor((rect.maxX - rect.minX) / 1152) + 1);
    ASSERT_NE(cells, nullptr);
    // A point on the corner of the second cell.
    AvFootprintMarkVisited(rect.minX + 1152, rect.minY);
    EXPECT_EQ(cells[1], 0x8000);
    // Another in the same cell changes nothing.
    AvFootprintMarkVisited(rect.minX + 1700, rect.minY + 500);
    EXPECT_EQ(cells[1], 0x8000);
    // 1151 units away in the first cell: too near.
    AvFootprintMarkVisited(rect.minX + 1, rect.minY);
    EXPECT_EQ(cells[0], 0);
    // 1152 units away: kept.
    AvFootprintMarkVisited(rect.minX, rect.minY);
    EXPECT_EQ(cells[0], 0x8000);
    // Offsets in 63rds of the cell: half across and a quarter up.
    AvFootprintMarkVisited(rect.minX + 2 * 1152 + 576 + 1152, rect.minY + 1152 + 288);
    EXPECT_EQ(cells[3 + width], 0x8000 | (15 << 6) | 31);
    // Outside the rectangle: nothing.
    AvFootprintMarkVisited(rect.maxX, rect.minY);
    AvFootprintMarkVisited(rect.minX - 1, rect.minY);
}

TEST_F(AvShadowTest, PrintsKeepTheirSpacingAndTheRingDropsTheOldestFirst) {
    AvFootprintInitialize();
    MapData *map = MapGetCurrent();
    map->params.minX = map->params.minY = -1000000;
    map->params.maxX = map->params.maxY = 1000000;
    const f32 facing[2] = {1, 0};
    // Refused for its plane, yet the spacing starts from it: a print 2.9 units away is refused too.
    AvFootprintAdd({10, 10, 0}, 1, {10, 10, 0}, facing, 1, 0);
    AvFootprintAdd({12.9f, 10, 0}, 0, {12.9f, 10, 0}, facing, 1, 0);
    AvFootprintChunkInfo info{};
    EXPECT_FALSE(AvFootprintGetChunk(10, 10, &info));
    AvFootprintAdd({60, 10, 0}, 0, {60, 10, 0}, facing, 1, 0);
    ASSERT_TRUE(AvFootprintGetChunk(10, 10, &info));
    EXPECT_EQ(info.prints, 1u);
    // Prints placed where no grid line or diagonal crosses them: four vertices and six indices each.
    for (u32 i = 1; i < 200; ++i) {
        const f32 x = 96.0f * (f32)(i % 30) + 60, y = 96.0f * (f32)(i / 30) + 10;
        AvFootprintAdd({x, y, 0}, 0, {x, y, 0}, facing, 1, 0);
    }
    ASSERT_TRUE(AvFootprintGetChunk(10, 10, &info));
    EXPECT_EQ(info.vertexCount, 512u);
    EXPECT_EQ(info.prints, 128u);
    EXPECT_EQ(info.indexCount, 128u * 6);
    EXPECT_EQ(info.vertexIndex, (200u * 4) % 512);
    // The newest print's triangles come last and use the slots just written.
    TArray<u16> indices;
    TArray<GrVec3> positions;
    AvFootprintGetChunkMesh(10, 10, &indices, &positions);
    const f32 lastX = 96.0f * (199 % 30) + 60, lastY = 96.0f * (199 / 30) + 10;
    for (u32 k = indices.Count() - 6; k < indices.Count(); ++k) {
        EXPECT_NEAR(positions[indices[k]].x, lastX, 8);
        EXPECT_NEAR(positions[indices[k]].y, lastY, 8);
    }
    for (u32 k = 0; k < indices.Count(); ++k) EXPECT_LT(indices[k], 512u);
}

TEST_F(AvShadowTest, ThePrintOfA257thSquareDropsTheLeastRecentlyUsedChunk) {
    AvFootprintInitialize();
    MapData *map = MapGetCurrent();
    map->params.minX = map->params.minY = -1000000;
    map->params.maxX = map->params.maxY = 1000000;
    const f32 facing[2] = {0, 1};
    for (u32 i = 0; i < 256; ++i) {
        const f32 x = 3072.0f * (f32)i + 100;
        AvFootprintAdd({x, 100, 0}, 0, {x, 100, 0}, facing, 1, 1);
    }
    EXPECT_EQ(AvFootprintChunkCount(), 256u);
    AvFootprintAdd({-3000, 100, 0}, 0, {-3000, 100, 0}, facing, 1, 2);
    EXPECT_EQ(AvFootprintChunkCount(), 256u);
    AvFootprintChunkInfo info{};
    EXPECT_FALSE(AvFootprintGetChunk(100, 100, &info));
    EXPECT_TRUE(AvFootprintGetChunk(3072 + 100, 100, &info));
    EXPECT_TRUE(AvFootprintGetChunk(-3000, 100, &info));
}

// ---- pictures ---------------------------------------------------------------------------------------------

// Prints on the software device over an empty map, seen from above: the print sheet (eight prints of 16 x 32
// texels, dark ovals on the grey that leaves the ground alone) in the archive, the ground a mid grey.
class AvFootprintPictureTest : public MdlArchiveTest, protected avtest::AvFixture {
protected:
    static constexpr u32 SIZE = 64;
    static constexpr u32 GROUND = 0xFF808080;
    void SetUp() override {
        StartContext(PROP_CONTEXT_INTERACTIVE);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(SIZE, SIZE);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        for (const wchar *sheet : {LIT_SHEET, PLAIN_SHEET}) {
            Put(ExtractArchiveFileId(sheet, nullptr), 0, Sheet());
            Preread(sheet);
        }
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        AvFootprintShutdown();
        MapDestroy();
        for (HFile file : m_held) HandleClose(file);
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
        StopContext();
    }
    static MdlBytes Sheet() {
        std::vector<u32> texels(64 * 64);
        for (u32 y = 0; y < 64; ++y)
            for (u32 x = 0; x < 64; ++x) {
                const f32 dx = ((f32)(x % 16) - 7.5f) / 6, dy = ((f32)(y % 32) - 15.5f) / 13;
                const u32 level = dx * dx + dy * dy < 1 ? 0x30 : 0x80;
                texels[x + y * 64] = 0xFF000000 | level * 0x010101;
            }
        const void *levels[1] = {texels.data()};
        TArray<u8> out;
        EXPECT_TRUE(ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{64, 64}, 1, &out));
        return MdlBytes(out.Ptr(), out.Ptr() + out.Count());
    }
    void Preread(const wchar *path) {
        HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        u32 bytes;
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
    }
    // Three prints across the diagonal of the first cell, turned across it, of three kinds.
    void Walk() {
        AvFootprintInitialize();
        for (u32 i = 0; i < 10; ++i) {
            GrTexModResetFrameCount();
            GrTextureFrameUpdate();
        }
        const f32 facing[2] = {0.70710677f, -0.70710677f};
        const f32 at[3] = {30, 48, 66};
        for (u32 i = 0; i < 3; ++i) AvFootprintAdd({at[i], at[i], 0}, 0, {at[i], at[i], 0}, facing, 1.5f, i);
    }
    std::vector<u32> Frame() {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0471976f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {48, 48, -120}, {48, 48, 0}, {0, 1, 0});
        TArray<HGrModel> models;
        AvFootprintCollectModels(&models);
        EXPECT_EQ(models.Count(), 1u);
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, GROUND);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(SIZE * SIZE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    static void Golden(const std::vector<u32> &pixels, const std::string &name) {
        avtest::Golden(pixels, SIZE, SIZE, name);
    }
    // Pixels darker than the ground.
    static u32 Pressed(const std::vector<u32> &pixels) {
        u32 n = 0;
        for (u32 p : pixels) n += (p & 0xFF) + 8 < (GROUND & 0xFF);
        return n;
    }

    static constexpr wchar LIT_SHEET[3] = {0xEEBE, 0x0102, 0};
    static constexpr wchar PLAIN_SHEET[3] = {0x57FB, 0x0101, 0};
    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
    std::vector<HFile> m_held;
};

TEST_F(AvFootprintPictureTest, PrintsAcrossACellDiagonalOnBothPaths) {
    Walk();
    const bool lit = AvFootprintIsLit();
    std::vector<u32> first = Frame();
    EXPECT_GT(Pressed(first), 20u);
    Golden(first, lit ? "footprints_lit" : "footprints_plain");
    // Without vertex shaders the plain path draws the same prints.
    AvFootprintShutdown();
    GrDeviceDisableCaps(m_device, 0x800000);
    Walk();
    EXPECT_FALSE(AvFootprintIsLit());
    std::vector<u32> plain = Frame();
    EXPECT_GT(Pressed(plain), 20u);
    Golden(plain, "footprints_plain");
}

} // namespace

// Pictures of the map view on the software device over the kit's world-map art (tools/mapgen's atlas, written
// into an archive of the test's own): world 1 zoomed in over its lake with part of the land explored.
// TN_UI_PICTURES=folder keeps them to look at.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmission.h"
#include "game/const/constworld.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/uiseam.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/game/ui/game/map/mapatlasarchive.h"
#include "tests/testutil.h"
#include "tools/mapgen/mapgenatlas.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gmmapview_picture_test {

constexpr u32 WIDTH = 256, HEIGHT = 192;

// The explored cells of world 1's layer: 64 columns (its satellite layer is 256 texels wide) x 128 rows.
struct Explored {
    u32 columns = 64, rows = 128;
    std::vector<u32> words = std::vector<u32>(64 / 32 * 128);
    void Set(u32 x, u32 y) { words[y * (columns / 32) + x / 32] |= 1u << (x % 32); }
};
Explored g_explored;

void Dims(u32 *columns, u32 *rows) {
    *columns = g_explored.columns;
    *rows = g_explored.rows;
}
// The footprint grid: 4 x 4 cells of 1152 world units (12 map pixels), one mark in the middle of cell (1, 2).
u16 g_visited[16];
void Visited(u32 *width, u32 *height, const u16 **cells) {
    *width = 4;
    *height = 4;
    *cells = g_visited;
}
void Bits(const u32 **words, u32 *count) {
    *words = g_explored.words.data();
    *count = (u32)g_explored.words.size();
}

u32 Channel(u32 argb, u32 shift) {
    return argb >> shift & 255;
}
bool IsBlue(u32 argb) {
    return Channel(argb, 0) > Channel(argb, 16) + 40 && Channel(argb, 0) > Channel(argb, 8);
}
bool NearColor(u32 a, u32 b, u32 tolerance) {
    for (u32 shift : {0u, 8u, 16u})
        if ((i32)Channel(a, shift) - (i32)Channel(b, shift) > (i32)tolerance ||
            (i32)Channel(b, shift) - (i32)Channel(a, shift) > (i32)tolerance)
            return false;
    return true;
}

class MapViewPicture : public testing::Test {
protected:
    void SetUp() override {
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        OpenArchive();
        m_procs = g_gameCharCliSeam.Defaults();
        m_procs.charCliMapGetDims = Dims;
        m_procs.charCliMapGetBits = Bits;
        g_gameCharCliSeam.Register(&m_procs);
        m_avProcs = g_uiAvSeam.Defaults();
        m_avProcs.avGetVisitedGrid = Visited;
        g_uiAvSeam.Register(&m_avProcs);
        g_explored = {};
    }
    void TearDown() override {
        g_gameCharCliSeam.Register(nullptr);
        g_uiAvSeam.Register(nullptr);
        for (HFile file : m_held) HandleClose(file);
        m_held.clear();
        m_testDevice.Close();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(m_archive);
        ExeFileWaitAllClosed();
        m_testDevice.Unregister();
    }

    // The atlas in an archive of the test's own, set as the default one; every file held read so that
    // textures made from it load at once.
    void OpenArchive() {
        const std::u16string path = m_dir.WidePath() + u"atlas.dat";
        static const std::map<u32, std::vector<u8>> files =
            MapAtlasWorldFiles(1, {0, 0, 3, 2}); // the chunks in view
        MapTestWriteArchive(path, files);
        if (HasFatalFailure()) return;
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        MapTestHoldFiles(files, &m_held);
    }

    // The view over map pixels (x0, y0) on, one map pixel a screen pixel.
    void Place(GmMapView *view, float x0, float y0) {
        const float rect[4] = {x0, y0, x0 + WIDTH, y0 + HEIGHT};
        GmMapViewSetVisibleRect(view, rect);
        GmMapViewSetDrawRect(view, rect);
    }
    std::vector<u32> Draw(GmMapView *view, const char *name) {
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
        GmMapViewDraw(view);
        GmMapViewDrawQuestMarker(view);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        Keep(pixels, name);
        return pixels;
    }
    static void Keep(const std::vector<u32> &pixels, const std::string &name) {
        const char *folder = getenv("TN_UI_PICTURES");
        if (!folder || !*folder) return;
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, 1, &bytes);
        std::ofstream(std::string(folder) + "/" + name + ".tga", std::ios::binary)
            .write((const char *)bytes.Ptr(), bytes.Count());
    }
    // The pixel showing map pixel (x, y) when the view starts at (x0, y0).
    static u32 At(const std::vector<u32> &px, float x0, float y0, float x, float y) {
        return px[(u32)(y - y0) * WIDTH + (u32)(x - x0)];
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    std::vector<HFile> m_held;
    GameCharCliProcs m_procs{};
    UiAvProcs m_avProcs{};
};

TEST_F(MapViewPicture, WorldOneZoomedInOverItsLake) {
    const MapAtlasLake lake = MapAtlasLakeOf(1);
    // The lake and the land west of it explored; the cells from x 768 east are not.
    for (u32 y = 10; y < 30; ++y)
        for (u32 x = 10; x < 24; ++x) g_explored.Set(x, y);
    GmMapView *view = GmMapViewCreate(1, 0);
    ASSERT_NE(view, nullptr);
    GmMapViewSetTransparency(view, 1);
    const float x0 = std::floor(lake.x) - 96, y0 = std::floor(lake.y) - 96;
    Place(view, x0, y0);
    // The view's chunks load one a tick after the first, and fade in.
    for (u32 tick = 0; tick < 6; ++tick) GmMapViewUpdate(view, 0.3f);
    ASSERT_NE(GmMapChunkCacheFind(&view->cache, (u32)(lake.x / 512), (u32)(lake.y / 512)), nullptr);

    // Land in an unexplored cell, three east of the explored block.
    const float eastX = 26 * 32 + 18, eastY = y0 + 170;
    ASSERT_EQ(MapAtlasGroundAt(1, eastX, eastY), MAP_ATLAS_LAND);
    // Full detail: the lake's chunk texel blue, the unexplored cell the parchment.
    std::vector<u32> px = Draw(view, "mapview_chunks");
    EXPECT_TRUE(IsBlue(At(px, x0, y0, lake.x, lake.y))) << std::hex << At(px, x0, y0, lake.x, lake.y);
    EXPECT_TRUE(NearColor(At(px, x0, y0, eastX, eastY), MAP_ATLAS_PARCHMENT, 40))
        << std::hex << At(px, x0, y0, eastX, eastY);

    // The satellite layer alone: blue over the explored lake, cut away to the parchment where unexplored.
    GmMapViewSetZoomBlend(view, 0);
    px = Draw(view, "mapview_satellite");
    EXPECT_TRUE(IsBlue(At(px, x0, y0, lake.x, lake.y))) << std::hex << At(px, x0, y0, lake.x, lake.y);
    EXPECT_TRUE(NearColor(At(px, x0, y0, eastX, eastY), MAP_ATLAS_PARCHMENT, 40))
        << std::hex << At(px, x0, y0, eastX, eastY);

    // Exploring the east cells and telling the view shows them on the satellite layer.
    for (u32 y = 10; y < 30; ++y)
        for (u32 x = 24; x < 32; ++x) g_explored.Set(x, y);
    const float around[4] = {eastX - 52, eastY - 52, eastX + 52, eastY + 52};
    GmMapViewUpdateExplored(view, around);
    px = Draw(view, "mapview_explored");
    EXPECT_FALSE(NearColor(At(px, x0, y0, eastX, eastY), MAP_ATLAS_PARCHMENT, 40))
        << std::hex << At(px, x0, y0, eastX, eastY);
    GmMapViewDestroy(view);
}

TEST_F(MapViewPicture, WorldOneZoomedInOverAKitMap) {
    // The hills stand for map 165: drawn into its area rectangle, their lake shows in the chunk layer and,
    // where explored, in the satellite layer; east of the rectangle the unexplored land is parchment.
    const MapAtlasKitMap &kit = MAP_ATLAS_KIT_MAPS[1];
    ASSERT_STREQ(kit.name, "hills");
    const MapAtlasKitRaster &raster = MapAtlasKitRasterOf(kit);
    ASSERT_NE(raster.width, 0u) << raster.error;
    const ConstMissionClientData *row = ConstMissionGetClientData(kit.mapId);
    const float l = (float)row->rect1[0], t = (float)row->rect1[1], r = (float)row->rect1[2], b = (float)row->rect1[3];
    // A map pixel of the rectangle over the kit's water, the nearest to its middle.
    float lakeX = -1, lakeY = -1, best = 1e9f;
    for (float y = t + 0.5f; y < b; y += 1)
        for (float x = l + 0.5f; x < r; x += 1) {
            const float d = (x - (l + r) / 2) * (x - (l + r) / 2) + (y - (t + b) / 2) * (y - (t + b) / 2);
            if (MapAtlasGroundAt(1, x, y) == MAP_ATLAS_LAKE && d < best) best = d, lakeX = x, lakeY = y;
        }
    ASSERT_GE(lakeX, 0) << "the hills' lake is in their rectangle";
    EXPECT_EQ(MapAtlasGroundAt(1, l + 1.5f, t + 1.5f), MAP_ATLAS_LAND) << "the hills' corner is land";
    // The explored cells: 64 columns over world 1's 2048 map pixels, 32 pixels a cell.
    for (u32 y = (u32)t / 32; y <= (u32)b / 32; ++y)
        for (u32 x = (u32)l / 32; x <= (u32)r / 32; ++x) g_explored.Set(x, y);
    GmMapView *view = GmMapViewCreate(1, 0);
    ASSERT_NE(view, nullptr);
    GmMapViewSetTransparency(view, 1);
    const float x0 = std::floor((l + r) / 2) - WIDTH / 2, y0 = std::floor((t + b) / 2) - HEIGHT / 2;
    Place(view, x0, y0);
    for (u32 tick = 0; tick < 6; ++tick) GmMapViewUpdate(view, 0.3f);
    const float eastX = (float)(((u32)r / 32 + 2) * 32 + 16), eastY = (t + b) / 2;
    ASSERT_EQ(MapAtlasGroundAt(1, eastX, eastY), MAP_ATLAS_LAND);
    std::vector<u32> px = Draw(view, "mapview_kit_chunks");
    EXPECT_TRUE(IsBlue(At(px, x0, y0, lakeX, lakeY))) << std::hex << At(px, x0, y0, lakeX, lakeY);
    EXPECT_TRUE(NearColor(At(px, x0, y0, eastX, eastY), MAP_ATLAS_PARCHMENT, 40))
        << std::hex << At(px, x0, y0, eastX, eastY);
    GmMapViewSetZoomBlend(view, 0);
    px = Draw(view, "mapview_kit_satellite");
    EXPECT_TRUE(IsBlue(At(px, x0, y0, lakeX, lakeY))) << std::hex << At(px, x0, y0, lakeX, lakeY);
    EXPECT_TRUE(NearColor(At(px, x0, y0, eastX, eastY), MAP_ATLAS_PARCHMENT, 40))
        << std::hex << At(px, x0, y0, eastX, eastY);
    GmMapViewDestroy(view);
}

TEST(MapAtlasKit, EachKitMapHasItsImageAtATexelPerNinetySixUnits) {
    const std::map<u32, std::vector<u8>> files = MapAtlasWorldFiles(1, {0, 0, 1, 1});
    const u32 sides[4][2] = {{64, 64}, {192, 192}, {128, 128}, {128, 128}}; // 2, 6, 4 and 4 chunks of 3072
    for (u32 k = 0; k < 4; ++k) {
        const MapAtlasKitMap &kit = MAP_ATLAS_KIT_MAPS[k];
        const MapAtlasKitRaster &raster = MapAtlasKitRasterOf(kit);
        EXPECT_EQ(raster.width, sides[k][0]) << kit.name;
        EXPECT_EQ(raster.height, sides[k][1]) << kit.name;
        const ConstMissionClientData *row = ConstMissionGetClientData(kit.mapId);
        EXPECT_EQ(row->world, MAP_ATLAS_KIT_WORLD) << kit.name;
        EXPECT_FALSE(row->rect1[0] == row->rect1[2]) << kit.name << ": an area rectangle";
        ASSERT_NE(row->imageFile, 0u) << kit.name;
        const auto it = files.find(row->imageFile);
        ASSERT_NE(it, files.end()) << kit.name;
        u32 format = 0, levels = 0;
        ImgDims dims{};
        ASSERT_TRUE(ImgAtexProbe(it->second.data(), (u32)it->second.size(), &format, &dims, &levels)) << kit.name;
        EXPECT_EQ(dims.cx, sides[k][0]) << kit.name;
        EXPECT_EQ(dims.cy, sides[k][1]) << kit.name;
        EXPECT_EQ(format, (u32)GR_FORMAT_DXT1) << kit.name;
    }
    // Water where the worlds have it: the hills' lake and the bridge's river, none on the flat meadow.
    auto waterCount = [](const MapAtlasKitRaster &r) {
        u32 n = 0;
        for (u8 w : r.water) n += w;
        return n;
    };
    EXPECT_EQ(waterCount(MapAtlasKitRasterOf(MAP_ATLAS_KIT_MAPS[0])), 0u);
    EXPECT_GT(waterCount(MapAtlasKitRasterOf(MAP_ATLAS_KIT_MAPS[1])), 0u);
    EXPECT_GT(waterCount(MapAtlasKitRasterOf(MAP_ATLAS_KIT_MAPS[2])), 0u);
}

TEST_F(MapViewPicture, FootprintTrailAndQuestMarker) {
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 64; ++x) g_explored.Set(x, y);
    GmMapView *view = GmMapViewCreate(1, 0);
    GmMapViewSetTransparency(view, 1);
    const float x0 = 606, y0 = 510;
    Place(view, x0, y0);
    for (u32 tick = 0; tick < 6; ++tick) GmMapViewUpdate(view, 0.3f);
    // The current map's area: 48 x 48 map pixels from (640, 540); the mark in the middle of cell (1, 2)
    // lies at (640 + 18, 588 - 30).
    GmMapViewSetAreaRect(view, {640, 540, 688, 588});
    g_visited[2 * 4 + 1] = 32 | 32 << 6; // 32 / 63 ~ the middle
    GmMapViewSetTrailEnabled(view, 1);
    GmMapViewSetPlayerPosition(view, {650, 580});
    // A quest on the current map: slot 1 (the spinning diamond) at (800, 560), far from the player.
    GmMapViewSetQuestMarker(view, 7, {INFINITY, INFINITY}, {800, 560});
    const std::vector<u32> before = Draw(view, "mapview_trail_marker");
    const u32 mark = At(before, x0, y0, 640 + 18.3f, 588 - 30.3f);
    EXPECT_LT(Channel(mark, 16) + Channel(mark, 8) + Channel(mark, 0), 3 * 110u) << std::hex << mark;
    const u32 marker = At(before, x0, y0, 800, 560);
    EXPECT_GT(Channel(marker, 16), 180u) << std::hex << marker;
    EXPECT_GT(Channel(marker, 8), 150u) << std::hex << marker;
    EXPECT_LT(Channel(marker, 0), 100u) << std::hex << marker;
    // Cleared, the marker is gone; the trail off, the mark is gone.
    GmMapViewClearQuestMarker(view);
    GmMapViewSetTrailEnabled(view, 0);
    const std::vector<u32> after = Draw(view, "mapview_no_trail_marker");
    EXPECT_NE(At(after, x0, y0, 800, 560), marker);
    EXPECT_NE(At(after, x0, y0, 640 + 18.3f, 588 - 30.3f), mark);
    GmMapViewDestroy(view);
    g_visited[2 * 4 + 1] = 0;
}

TEST_F(MapViewPicture, WorldsWithoutArtAndTheContestedWorld) {
    // World 7 has no texture files: its parchment is solid black, no chunk opens a file.
    GmMapView *view = GmMapViewCreate(7, GM_MAP_VIEW_OVERLAYS);
    GmMapViewSetTransparency(view, 1);
    Place(view, 1000, 1000);
    GmMapViewUpdate(view, 0.1f);
    for (u32 y = 1; y < 3; ++y)
        for (u32 x = 1; x < 3; ++x) {
            const GmMapChunk *chunk = GmMapChunkCacheFind(&view->cache, x, y);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk->file, nullptr);
        }
    GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFFFFFFFF);
    GmMapViewDraw(view);
    std::vector<u32> px(WIDTH * HEIGHT);
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, px.data());
    GrDeviceEndFrame(m_device);
    EXPECT_LT(px[HEIGHT / 2 * WIDTH + WIDTH / 2] & 0xFFFFFF, 0x202020u)
        << std::hex << px[HEIGHT / 2 * WIDTH + WIDTH / 2];
    GmMapViewDestroy(view);
    // The contested world builds a ribbon model per side at most and draws without art of its own; explored
    // cells that do not fit its satellite layer show nothing explored.
    view = GmMapViewCreate(2, GM_MAP_VIEW_OVERLAYS);
    EXPECT_LE(view->frontierModels.Count(), 2u);
    GmMapViewSetTransparency(view, 1);
    GmMapViewSetZoomBlend(view, 0.5f);
    Place(view, 2000, 2000);
    GmMapViewUpdate(view, 0.1f);
    GmMapViewRefreshFrontiers(view);
    Draw(view, "mapview_world2");
    GmMapViewDestroy(view);
}

} // namespace gmmapview_picture_test

namespace gmmapview_picture_test {

TEST(MapViewRules, MarkerFadesWithinThirtySixPixelsOfThePlayerInTheFullChunkView) {
    struct Case {
        float blend, distance;
        u32 alpha;
    } cases[] = {
        {1, 0, 0}, {1, 18, 127}, {1, 36, 255}, {1, 40, 255}, {0.5f, 18, 255}, {0, 0, 255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmMapMarkerAlpha(255, c.blend, c.distance * c.distance), c.alpha)
            << c.blend << " " << c.distance;
}

TEST(MapViewRules, ArrowPointsFromThePlayerUnlessItPointsBackIntoTheArea) {
    const GmMapRect area = {0, 0, 100, 100}; // centre (50, 50)
    // A marker east of the area, the player west of it: the arrow points east (angle 0).
    EXPECT_NEAR(GmMapMarkerArrowAngle({150, 50}, {20, 50}, area), 0.0f, 1e-5f);
    // The player east of the marker: the player-to-marker direction points back west, away from the area's
    // side of the marker, so the arrow takes it (angle pi).
    EXPECT_NEAR(std::fabs(GmMapMarkerArrowAngle({150, 50}, {200, 50}, area)), 3.14159265f, 1e-5f);
    // Map y grows south; the arrow's angle is taken with y up: a marker north of the centre points at +pi/2.
    EXPECT_NEAR(GmMapMarkerArrowAngle({50, -50}, {50, 50}, area), 3.14159265f / 2, 1e-5f);
}

TEST(MapViewRules, TileGridSharesBorderTexelsOnlyWithTheOverlapFlag) {
    const GmMapViewRect chunkArea = {0, -4096, 2048, 0}; // world 1: 4 x 8 chunks
    GmMapTileGridVertex v[4];
    // Parchment 1 x 2 tiles of 512: texel 2048 / 512 = 4 map pixels, tiles 511 texels tall with the overlap.
    GmMapTileGridGeometry(chunkArea, 1, 2, 512, 512, true, 0, 1, v);
    EXPECT_FLOAT_EQ(v[0].y, -511 * 4.0f);
    EXPECT_FLOAT_EQ(v[1].y, -2 * 511 * 4.0f);
    EXPECT_FLOAT_EQ(v[2].x, 511 * 4.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 512);
    EXPECT_FLOAT_EQ(v[3].v, 1 - 0.5f / 512);
    // Satellite 1 x 2 tiles of 256 without overlap: 8 map pixels a texel, tiles end to end.
    GmMapTileGridGeometry(chunkArea, 1, 2, 256, 256, false, 0, 1, v);
    EXPECT_FLOAT_EQ(v[0].y, -2048.0f);
    EXPECT_FLOAT_EQ(v[1].y, -4096.0f);
    EXPECT_FLOAT_EQ(v[3].x, 2048.0f);
}

} // namespace gmmapview_picture_test

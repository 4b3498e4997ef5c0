// Pictures of the compass on the software device over a kit map of the world-map art (tools/mapgen's atlas
// and compass art, written into an archive of the test's own): the minimap from the kit's chunks under the
// face, an agent dot, a map marker, a ping's ripple and a stroke, probed. TN_UI_PICTURES=folder keeps them.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"
#include "tests/game/ui/game/compass/compasstestutil.h"
#include "tests/game/ui/game/map/mapatlasarchive.h"
#include "tools/mapgen/mapgenatlas.h"

namespace compass_picture_test {

constexpr FrameVec2 AT{100, 40}; // the compass's corner on the screen

u32 Channel(u32 argb, u32 shift) {
    return argb >> shift & 255;
}
u32 Distance(u32 a, u32 b) {
    u32 d = 0;
    for (u32 shift : {0u, 8u, 16u}) d += (u32)std::abs((i32)Channel(a, shift) - (i32)Channel(b, shift));
    return d;
}

class CompassPicture : public CompassTest {
protected:
    void SetUp() override {
        // The kit's archive is written before the interface's files are held open.
        const MapAtlasKitMap &kit = MAP_ATLAS_KIT_MAPS[1]; // the hills
        const ConstMissionClientData *row = ConstMissionGetClientData(kit.mapId);
        static const std::map<u32, std::vector<u8>> s_files =
            MapAtlasWorldFiles(MAP_ATLAS_KIT_WORLD, {row->rect1[0] / 512, row->rect1[1] / 512, 2, 2});
        const std::u16string path = m_dir.WidePath() + u"kit.dat";
        MapTestWriteArchive(path, s_files);
        if (HasFatalFailure()) return;
        CompassTest::SetUp();
        if (HasFatalFailure()) return;
        m_raster = &MapAtlasKitRasterOf(kit);
        ASSERT_TRUE(m_raster->error.empty()) << m_raster->error;
        // The kit map as the current game map, drawn from the world's chunks (its own image left out).
        Row(kit.mapId) = *row;
        Row(kit.mapId).imageFile = 0;
        m_state.mapId = kit.mapId;
        m_state.world = MAP_ATLAS_KIT_WORLD;
        m_state.kind = 1;
        m_state.mapRect[0] = m_state.mapRect[1] = 0;
        m_state.mapRect[2] = (float)m_raster->width * 96;
        m_state.mapRect[3] = (float)m_raster->height * 96;
        m_centre[0] = m_state.mapRect[2] / 2;
        m_centre[1] = m_state.mapRect[3] / 2;
        m_state.agents[7] = {m_centre[0], m_centre[1]};
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        m_kit = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_kit, nullptr);
        ArchiveSetDefault(m_kit);
        PropContextSet(context);
        MapTestHoldFiles(s_files, &m_kitFiles);
    }
    void TearDown() override {
        for (u32 id : m_frames)
            if (FrameIsValid(id)) FrameDestroy(id);
        m_frames.clear();
        for (HFile file : m_kitFiles) HandleClose(file);
        m_kitFiles.clear();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        HandleCloseSafe(m_kit);
        CompassTest::TearDown();
    }
    // The screen pixel of a world point around the compass centre.
    std::vector<u32> Picture(u32 id, const std::string &name) {
        RenderCompass(id, 0.02f);
        Render();
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    u32 At(const std::vector<u32> &pixels, float wx, float wy) const {
        const FrameVec2 p = PointOf(wx - m_centre[0], wy - m_centre[1]);
        return PixelAt(pixels, (u32)(AT.x + p.x), (u32)(AT.y + p.y));
    }
    TestTempDir m_dir;
    HArchive m_kit = nullptr;
    std::vector<HFile> m_kitFiles;
    const MapAtlasKitRaster *m_raster = nullptr;
    float m_centre[2] = {0, 0};
};

TEST_F(CompassPicture, OutsideItsDiscTheSceneBelowShows) {
    // On the root, with the host's view hidden, so that only the cleared screen is below it.
    FrameShow(m_host.View(), 0);
    const u32 id = FrameCreate(0, 0, GM_COMPASS_CHILD_CODE, GmCompassProc, nullptr, u"Compass");
    ASSERT_NE(id, 0u);
    m_frames.push_back(id);
    FrameSetPosition(id, AT, {200, 220});
    FrameUpdatePositions();
    constexpr u32 BELOW = 0xFF3060A0;
    for (int i = 0; i < 2; ++i) {
        RenderCompass(id, 0.02f);
        Render(BELOW);
    }
    const std::vector<u32> pixels = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(pixels, (u32)AT.x + 2, (u32)AT.y + 216), BELOW))
        << std::hex << PixelAt(pixels, (u32)AT.x + 2, (u32)AT.y + 216);
    // The disc itself draws.
    EXPECT_FALSE(Near(PixelAt(pixels, (u32)AT.x + 100, (u32)AT.y + 120), BELOW));
}

TEST_F(CompassPicture, TheMinimapShowsTheKitsChunksWithDotsMarkerPingAndStroke) {
    const u32 id = OpenCompass({200, 220}, AT);
    std::vector<u32> plain = Picture(id, "compass_plain");
    // The ground under the disc is the kit's chunks', not the fill image's sand.
    const float gx = m_centre[0] + 1200, gy = m_centre[1] - 1500;
    EXPECT_GT(Distance(At(plain, gx, gy), 0xFFC0A878), 3 * 30u) << std::hex << At(plain, gx, gy);
    // The window's block under the centre is the chunk's block of its world-map pixel, as the file holds it.
    const GmMapRect area = GmMapGetAreaRect(m_state.mapId);
    const i32 tx = (i32)(m_centre[0] / 96) & ~3, ty = (i32)((m_state.mapRect[3] - m_centre[1]) / 96) & ~3;
    const u32 px = (u32)tx + (area.left & ~3u), py = (u32)ty + (area.top & ~3u);
    const std::vector<u8> file = MapAtlasChunkFile(MAP_ATLAS_KIT_WORLD, px / 512, py / 512);
    void **levels = nullptr;
    u32 format = 0, levelCount = 0;
    ImgDims dims{};
    ASSERT_TRUE(GrImageDecode((u32)file.size(), file.data(), &levels, nullptr, &format, &dims, &levelCount));
    const u8 *chunkBlock = (const u8 *)levels[0] + ((py % 512 / 4) * 128 + px % 512 / 4) * 8;
    EXPECT_EQ(memcmp(Objects(id).map->BlockAt(tx, ty), chunkBlock, 8), 0);
    GrImageFree(levels);
    // Outside the disc the world shows through (the clear colour).
    EXPECT_EQ(PixelAt(plain, (u32)AT.x + 2, (u32)AT.y + 216) & 0xFFFFFF, 0u);

    // A dot, a marker, a ping and a stroke, each where it stands.
    m_state.agents[20] = {m_centre[0] - 1500, m_centre[1] + 1500};
    m_state.queries[0x801] = {20};
    m_state.markers[3] =
        CharMarker{3, m_centre[0] + 2000, m_centre[1] + 800, 0, 0, 0, 3, MAP_ATLAS_MARKER_ICON, nullptr};
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)3, nullptr);
    Objects(id).canvas->AddPing(m_centre[0] - 2000, m_centre[1] - 1000, COMPASS_COLOR_PING);
    std::vector<i32> knots;
    for (i32 i = 0; i <= 8; ++i)
        knots.insert(knots.end(), {(i32)(m_centre[0] / 96) - 4 + i, (i32)(m_centre[1] / 96) + 22});
    GameMsgCompassRange stroke{2, 1, 9, knots.data()};
    FrameBroadcastMessage(UI_MSG_COMPASS_RANGE_CHANGED, &stroke, nullptr);
    FrameInvalidate(id);
    RenderCompass(id, 0.3f); // the stroke's knots have arrived
    const std::vector<u32> shown = Picture(id, "compass_shown");
    struct Probe {
        const char *what;
        float x, y;
    } probes[] = {
        {"dot", m_centre[0] - 1500, m_centre[1] + 1500},
        {"marker", m_centre[0] + 2000, m_centre[1] + 800},
        {"ping", m_centre[0] - 2000, m_centre[1] - 1000},
        {"stroke", m_centre[0], m_centre[1] + 22 * 96},
    };
    for (const Probe &p : probes)
        EXPECT_GT(Distance(At(shown, p.x, p.y), At(plain, p.x, p.y)), 30u)
            << p.what << " " << std::hex << At(shown, p.x, p.y) << " " << At(plain, p.x, p.y);
}

} // namespace compass_picture_test

// The mission map: the floating window's zoom, follow and drop rules, the inset's fixed view, the marker
// pages, the party and hero flags, the explored test and the local image's tiles; pictures of the floating
// map over a kit map's own image on the software device.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "game/gamemsg.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "tests/game/ui/game/map/mapatlasarchive.h"
#include "tests/game/ui/game/map/mapclientfake.h"
#include "tools/mapgen/mapgenatlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gmmapwindow_test {

constexpr float INF = std::numeric_limits<float>::infinity();

class MapWindowTest : public MapClientTest {
protected:
    u32 Open(u32 styles = 0x20, FrameVec2 size = {400, 300}, FrameVec2 at = {100, 100}) {
        const u32 id = FrameCreate(m_host.View(), styles, 0, GmMapWindowProc, nullptr, u"MapWindow");
        EXPECT_NE(id, 0u);
        m_frames.push_back(id);
        FrameSetPosition(id, at, size);
        FrameUpdatePositions();
        return id;
    }
    static GmMapWindow *Window(u32 id) { return GmMapWindowGet(id); }
    void Close(u32 id) {
        FrameDestroy(id);
        m_frames.erase(std::find(m_frames.begin(), m_frames.end(), id));
    }
    static void Render(u32 id, float dt) { MapSend(id, FRAME_MSG_RENDER, &dt, nullptr); }
    static void Wheel(u32 id, i32 delta) {
        FrameMouseMsg m{};
        m.button = (u32)delta;
        MapSend(id, FRAME_MSG_MOUSE_WHEEL, &m, nullptr);
    }
    // The agent the view follows, standing at a map pixel of the area.
    void Stand(float px, float py) {
        m_state.viewAgent = 7;
        m_state.agents[7] = WorldOf(px, py);
    }
    GmMapWindowLayerState Layer(u32 id, u32 index) {
        GmMapWindowLayerState state;
        GmMapWindow *w = Window(id);
        if (w && index < w->m_layers.Count()) GmMapWindowLayerGetState(w->m_layers[index], &state);
        return state;
    }
    void AddMarker(u32 id, float px, float py, u32 flags = 1) {
        const auto p = WorldOf(px, py);
        m_state.markers[id] = CharMarker{id, p[0], p[1], 0, 0, 0, flags, MAP_ATLAS_MARKER_ICON, nullptr};
    }
};

TEST_F(MapWindowTest, WheelZoomStaysWithinItsRange) {
    m_state.context.missionMapZoom = 1;
    const u32 id = Open();
    struct Case {
        i32 delta;
        float zoom;
    } cases[] = {{240, 2}, {120, 2.5f}, {480, 3.5f}, {-240, 2.5f}, {-2400, 1}, {-1, 1}};
    for (const Case &c : cases) {
        Wheel(id, c.delta);
        EXPECT_FLOAT_EQ(m_state.context.missionMapZoom, c.zoom) << c.delta;
        EXPECT_FLOAT_EQ(Window(id)->m_view->Zoom(), c.zoom);
    }
    // Another floating map opens at the last zoom used.
    Wheel(id, 480);
    EXPECT_FLOAT_EQ(Window(Open())->m_view->Zoom(), 3);
}

TEST_F(MapWindowTest, InsetShowsItsAreaCentredAtZoomOneAndIgnoresDrags) {
    m_state.context.missionMapZoom = 3;
    Stand(620, 610);
    const u32 id = Open(0x1300, {120, 90});
    GmMapWindow *w = Window(id);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_view->Zoom(), 1);
    EXPECT_FALSE(w->m_view->IsFloating());
    EXPECT_FLOAT_EQ(w->m_view->m_centre.x, 700);
    EXPECT_FLOAT_EQ(w->m_view->m_centre.y, 675);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, 0.5f, 0.5f, 0, 1);
    Mouse(id, FRAME_MSG_MOUSE_UP, 0.5f, 0.5f);
    for (int i = 0; i < 10; ++i) Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_centre.x, 700);
    EXPECT_FLOAT_EQ(w->m_view->m_centre.y, 675);
    Wheel(id, 240);
    EXPECT_FLOAT_EQ(w->m_view->Zoom(), 1) << "the inset does not zoom";
}

TEST_F(MapWindowTest, PanHoldsUntilTheNextMoveOneSecondAfterTheDrag) {
    m_state.context.missionMapZoom = 1;
    m_state.world = 6; // a world whose rect holds the whole area with room to pan
    Row(40).world = 6;
    Stand(700, 675);
    const u32 id = Open(0x20, {100, 80});
    GmMapWindow *w = Window(id);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_view->m_centre.x, 700);
    // A drag of a quarter of the frame to the left moves the view 25 map pixels east, while the player moves.
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    ASSERT_TRUE(w->m_dragging);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, -0.5f, 0, 0, 1);
    EXPECT_FLOAT_EQ(w->m_view->m_centre.x, 725);
    Stand(701, 675);
    Render(id, 0.01f);
    EXPECT_FLOAT_EQ(w->m_followDelay, 1) << "a move while dragging holds the view for a second";
    Mouse(id, FRAME_MSG_MOUSE_UP, -0.5f, 0);
    EXPECT_FALSE(w->m_dragging);
    // Standing still: the view stays where the user put it.
    for (int i = 0; i < 20; ++i) Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 725);
    // The next move glides the view back.
    Stand(702, 675);
    Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 702);
    EXPECT_GT(w->m_view->m_centre.x, 702) << "a glide, not a jump";

    // A move within the second after the drag does not pull the view back; one after it does.
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, -0.5f, 0, 0, 1);
    const float panned = w->m_view->m_target.x;
    Stand(703, 675);
    Render(id, 0.01f);
    Mouse(id, FRAME_MSG_MOUSE_UP, -0.5f, 0);
    Stand(704, 675);
    Render(id, 0.5f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, panned);
    Stand(705, 675);
    Render(id, 0.6f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 705) << "the delay runs out in this render";
}

TEST_F(MapWindowTest, DropsOnlyInsideTheMapAndOfTheWalkKind) {
    m_state.context.missionMapZoom = 1;
    m_state.world = 6;
    Row(40).world = 6;
    Stand(700, 675);
    const u32 parent = FrameCreate(m_host.View(), 0, 150,
                                   [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
                                       if (hdr.msgId == FRAME_MSG_NOTIFY) {
                                           const FrameNotifyData &n = *(const FrameNotifyData *)data;
                                           const f32 *p = (const f32 *)n.value2;
                                           if (n.notifyId == GM_MAP_WINDOW_NOTIFY_DROP)
                                               MapClient()->calls.push_back("drop " + std::to_string((int)p[0]) + " " +
                                                                            std::to_string((int)p[1]));
                                           return 0;
                                       }
                                       return FrameDefProc(hdr, data, out);
                                   },
                                   nullptr, nullptr);
    m_frames.push_back(parent);
    FrameSetPosition(parent, {0, 0}, {600, 500});
    const u32 id = FrameCreate(parent, 0x20, 1, GmMapWindowProc, nullptr, u"MapWindow");
    FrameSetPosition(id, {0, 0}, {400, 300});
    FrameUpdatePositions();
    struct Case {
        const char *what;
        float x, y;
        u32 kind;
        i32 accept;
        const char *drop;
    } cases[] = {
        {"the centre", 0, 0, 0, 1, "drop 0 0"},
        {"west of the map", -0.9f, 0, 0, 0, nullptr}, // 180 pixels west: beyond the map's 100
        {"an item", 0, 0, 5, 0, nullptr},
        {"north edge inside", 0, 0.49f, 0, 1, "drop 0 7056"},
    };
    for (const Case &c : cases) {
        i32 accept = -1;
        FrameDragTargetMsg drag{c.x, c.y, c.kind, nullptr, &accept, 0, 0};
        MapSend(id, FRAME_MSG_DRAG_OVER, &drag, nullptr);
        EXPECT_EQ(accept, c.accept) << c.what;
        if (c.kind) continue; // a drop of another kind is never offered
        MapSend(id, FRAME_MSG_DROP, &drag, nullptr);
        EXPECT_EQ(Calls(), c.drop ? std::vector<std::string>{c.drop} : std::vector<std::string>{}) << c.what;
    }
}

TEST_F(MapWindowTest, AnObserverHoldsSixSecondsAndFollowsOnlyNearTheEdge) {
    m_state.observer = 1;
    m_state.world = 6;
    Row(40).world = 6;
    m_state.context.missionMapZoom = 1;
    m_state.viewAgent = 7;
    m_state.agents[7] = {0, 0}; // the map's middle: local pixel (100, 75)
    const u32 id = Open(0x20, {80, 80});
    GmMapWindow *w = Window(id);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(GmMapWindowUsesLocalImage());
    EXPECT_FLOAT_EQ(w->m_view->m_centre.x, 100);
    // 32 map pixels seen at the map's own zoom of 2.5; the inner box lies 4 in from each edge.
    m_state.agents[7] = {10 * 96, 0};
    Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 100);
    m_state.agents[7] = {15 * 96, 0};
    Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 115);
    // A drag holds the view for six seconds even while the agent stands still.
    for (int i = 0; i < 40; ++i) Render(id, 0.1f);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, 0.5f, 0, 0, 1);
    Render(id, 0.01f);
    EXPECT_FLOAT_EQ(w->m_followDelay, 6);
    Mouse(id, FRAME_MSG_MOUSE_UP, 0.5f, 0);
    const float panned = w->m_view->m_target.x;
    m_state.agents[7] = {-60 * 96, 0};
    Render(id, 5.9f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, panned);
    Render(id, 0.2f);
    Render(id, 0.1f);
    EXPECT_FLOAT_EQ(w->m_view->m_target.x, 40);
}

// ---- Layers.

TEST_F(MapWindowTest, AMarkerPageHoldsSixteenAndTheSeventeenthOpensTheNext) {
    for (u32 i = 1; i <= 17; ++i) AddMarker(i, 610 + (float)i, 620);
    const u32 id = Open();
    Render(id, 0.1f);
    GmMapWindow *w = Window(id);
    ASSERT_EQ(w->m_layers.Count(), 2u) << "world and markers";
    GmMapWindowLayerState s = Layer(id, 1);
    ASSERT_NE(s.markers, nullptr);
    EXPECT_EQ(s.markers->Count(), 17u);
    EXPECT_EQ(s.markerPages, 2u);
    EXPECT_EQ(s.pageVertices[0], 64u) << "the sixteenth marker draws";
    EXPECT_EQ(s.pageVertices[1], 4u);
    for (u32 slot = 0; slot < 16; ++slot) EXPECT_EQ(s.pageColors[0][slot], 0xFFFFFFFFu) << slot;
    EXPECT_EQ(s.pageColors[1][0], 0xFFFFFFFFu);

    // Ids far beyond the markers the client keeps add one record each and no more.
    for (u32 big : {0xFFFFFFFFu, 0x80000000u}) {
        AddMarker(big, 700, 700);
        FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)big, nullptr);
    }
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)0xFFFFFFFFu, nullptr);
    Render(id, 0.1f);
    s = Layer(id, 1);
    EXPECT_EQ(s.markers->Count(), 19u);
    EXPECT_EQ((*s.markers)[17].markerId, 0xFFFFFFFFu);
    EXPECT_EQ((*s.markers)[18].slot, 18u);
    EXPECT_EQ(s.pageVertices[1], 12u);

    // A removed marker keeps its slot, drawn clear; a new one takes the next slot.
    m_state.markers.erase(5);
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)5, nullptr);
    AddMarker(30, 640, 640);
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)30, nullptr);
    Render(id, 0.1f);
    s = Layer(id, 1);
    EXPECT_EQ((*s.markers)[4].shown, 0u);
    EXPECT_EQ((*s.markers)[4].slot, 4u);
    EXPECT_EQ(s.pageColors[0][4], 0x00FFFFFFu);
    EXPECT_EQ(s.pageVertices[0], 64u);
    EXPECT_EQ((*s.markers)[19].slot, 19u);
}

TEST_F(MapWindowTest, UnexploredMarkersAreClearUnlessAlwaysShownOrOnTheMapsOwnImage) {
    // Explored cells: 64 columns x 32 rows of 32 map pixels, only the cell (20, 19) explored.
    m_state.exploredColumns = 64;
    m_state.exploredRows = 32;
    m_state.explored.assign(64, 0);
    m_state.explored[(20 + 19 * 64) / 32] |= 1u << ((20 + 19 * 64) % 32);
    struct Case {
        const char *what;
        float px, py;
        u32 flags;
        u32 shown;
    } cases[] = {
        {"explored cell", 20 * 32 + 5, 19 * 32 + 5, 0, 1},
        {"unexplored cell", 700, 700, 0, 0},
        {"unexplored, always shown", 700, 700, 1, 1},
        {"beyond the grid", 3000, 700, 0, 0},
    };
    u32 marker = 0;
    for (const Case &c : cases) AddMarker(++marker, c.px, c.py, c.flags);
    const u32 id = Open();
    Render(id, 0.1f);
    GmMapWindowLayerState s = Layer(id, 1);
    ASSERT_NE(s.markers, nullptr);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ((*s.markers)[i].shown, cases[i].shown) << cases[i].what;
        EXPECT_EQ(s.pageColors[0][i], cases[i].shown ? 0xFFFFFFFFu : 0x00FFFFFFu) << cases[i].what;
    }
    // On the map's own image every marker shows.
    Close(id);
    Row(40).imageFile = 500000;
    m_state.mapFlags = GM_MAP_LOCAL_IMAGE_FLAG;
    ASSERT_TRUE(GmMapWindowUsesLocalImage());
    const u32 local = Open();
    Render(local, 0.1f);
    s = Layer(local, 1);
    ASSERT_NE(s.markers, nullptr);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ((*s.markers)[i].shown, 1u) << cases[i].what;
    // Explored cells beyond the bit array count as unexplored, and no grid at all counts as explored.
    m_state.explored.assign(10, ~0u);
    EXPECT_TRUE(GmMapWindowIsExplored({0, 0}));
    EXPECT_FALSE(GmMapWindowIsExplored({63 * 32, 31 * 32}));
    m_state.exploredColumns = 0;
    EXPECT_TRUE(GmMapWindowIsExplored({63 * 32, 31 * 32}));
}

TEST_F(MapWindowTest, FlagsOfTheFirstThreeHeroesAndOfTheParty) {
    m_state.heroes = {11, 12, 13, 14};
    m_state.heroPoints[11] = WorldOf(610, 610);
    m_state.heroPoints[12] = {INF, INF};
    m_state.heroPoints[14] = WorldOf(620, 620);
    AddMarker(1, 640, 640, 0); // not shown: no explored grid counts as explored, so it shows
    const u32 id = Open();
    GmMapWindow *w = Window(id);
    ASSERT_EQ(w->m_layers.Count(), 3u) << "world, flags and markers";
    GmMapWindowLayerState s = Layer(id, 1);
    EXPECT_EQ(s.flagVisible[0], 0u) << "no party flag";
    EXPECT_EQ(s.flagVisible[1], 1u);
    EXPECT_EQ(s.flagVisible[2], 0u);
    EXPECT_EQ(s.flagVisible[3], 0u) << "the third hero has no commanded point";

    // The fourth hero's move is ignored; the second's and the party flag's are placed.
    const auto far = WorldOf(650, 650), nearMarker = WorldOf(641, 641);
    GameMsgHeroMoveToPoint fourth{14, far[0], far[1], 0, 0};
    FrameBroadcastMessage(UI_MSG_HERO_MOVE_TO_POINT, &fourth, nullptr);
    s = Layer(id, 1);
    EXPECT_EQ(s.flagVisible[3], 0u);
    GameMsgHeroMoveToPoint second{12, nearMarker[0], nearMarker[1], 0, 0};
    FrameBroadcastMessage(UI_MSG_HERO_MOVE_TO_POINT, &second, nullptr);
    float ping[4] = {far[0], far[1], 0, 0};
    FrameBroadcastMessage(UI_MSG_MAP_PING_POSITION, ping, nullptr);
    s = Layer(id, 1);
    EXPECT_EQ(s.flagVisible[2], 1u);
    EXPECT_EQ(s.flagNear[2], 1u) << "within 384 world units of a shown marker";
    EXPECT_EQ(s.flagVisible[0], 1u);
    EXPECT_EQ(s.flagNear[0], 0u);
    EXPECT_FLOAT_EQ(s.flags[0].x, far[0]);
    float clear[4] = {INF, INF, 0, 0};
    FrameBroadcastMessage(UI_MSG_MAP_PING_POSITION, clear, nullptr);
    EXPECT_EQ(Layer(id, 1).flagVisible[0], 0u);

    // No heroes and no henchmen: no flag layer; a leader with henchmen has one; an outpost never.
    Close(id);
    m_state.heroes.clear();
    EXPECT_EQ(Window(Open())->m_layers.Count(), 2u);
    m_state.leader = true;
    m_state.henchmen = 2;
    EXPECT_EQ(Window(Open())->m_layers.Count(), 3u);
    m_state.kind = 0;
    EXPECT_EQ(Window(Open())->m_layers.Count(), 2u);
}

TEST_F(MapWindowTest, MarkerPressesAreTakenAndAnObserverFollowsTheMarker) {
    AddMarker(3, 700, 675);
    Stand(700, 675);
    const u32 id = Open();
    Render(id, 0.1f);
    GmMapWindow *w = Window(id);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    EXPECT_FALSE(w->m_dragging) << "a press on a marker is not a drag";
    EXPECT_TRUE(Calls().empty()) << "a player sends nothing";
    m_state.observer = 1;
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SendViewMarker 3"});
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0.9f, 0.9f);
    EXPECT_TRUE(w->m_dragging);
    // A developer's press with Ctrl and Shift walks to the point.
    Mouse(id, FRAME_MSG_MOUSE_UP, 0, 0);
    m_state.observer = 0;
    m_state.developer = 1;
    Mouse(id, FRAME_MSG_MOUSE_DOWN, 0, 0, 0, 0, FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT);
    const auto p = WorldOf(700, 675);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SendWalkToPoint " + std::to_string((int)p[0]) + " " +
                                                std::to_string((int)p[1])});
}

TEST(MapLocalImage, CutIntoTilesOfTwoHundredFiftySix) {
    struct Case {
        u32 format, width, height;
        bool cut;
        u32 tilesX, tilesY;
    } cases[] = {
        {GR_FORMAT_DXT1, 1, 1, true, 1, 1},      {GR_FORMAT_DXT1, 256, 256, true, 1, 1},
        {GR_FORMAT_DXT1, 257, 300, true, 2, 2},  {GR_FORMAT_DXT1, 600, 100, true, 3, 1},
        {GR_FORMAT_DXT5, 256, 256, false, 0, 0}, {GR_FORMAT_ARGB8888, 64, 64, false, 0, 0},
        {GR_FORMAT_DXT1, 0, 16, false, 0, 0},
    };
    for (const Case &c : cases) {
        const u32 blocksX = (c.width + 3) / 4, blocksY = (c.height + 3) / 4;
        std::vector<u8> source((size_t)blocksX * blocksY * 8 + 1);
        for (u32 by = 0; by < blocksY; ++by)
            for (u32 bx = 0; bx < blocksX; ++bx) {
                u8 *block = &source[((size_t)by * blocksX + bx) * 8];
                block[0] = (u8)bx;
                block[1] = (u8)by;
                block[2] = 1;
            }
        u32 tx = 9, ty = 9;
        TArray<u8> tiles;
        EXPECT_EQ(GmMapLocalImageCutTiles(c.format, c.width, c.height, source.data(), &tx, &ty, &tiles), c.cut)
            << c.width << "x" << c.height;
        EXPECT_EQ(tx, c.tilesX);
        EXPECT_EQ(ty, c.tilesY);
        if (!c.cut) continue;
        ASSERT_EQ(tiles.Count(), tx * ty * GM_MAP_LOCAL_TILE_BYTES);
        // Every block lands in its tile at its place; the rest of each tile is zero.
        for (u32 t = 0; t < tx * ty; ++t)
            for (u32 row = 0; row < 64; ++row)
                for (u32 col = 0; col < 64; ++col) {
                    const u8 *block = tiles.Ptr() + (size_t)t * GM_MAP_LOCAL_TILE_BYTES + (row * 64 + col) * 8;
                    const u32 bx = (t % tx) * 64 + col, by = (t / tx) * 64 + row;
                    const bool inside = bx < blocksX && by < blocksY;
                    ASSERT_EQ(block[2], inside ? 1 : 0) << t << " " << row << " " << col;
                    if (inside) ASSERT_EQ(block[0] | block[1] << 8, (bx & 255) | (by & 255) << 8);
                }
    }
}

// ---- On the software device over the kit's art.

class MapWindowPicture : public MapWindowTest {
protected:
    void SetUp() override {
        const std::u16string path = m_dir.WidePath() + u"mission.dat";
        std::map<u32, std::vector<u8>> files = Files();
        // A map image that is not DXT1, under an id of its own.
        std::vector<u32> argb(64 * 64, 0xFF808080);
        const void *levels[1] = {argb.data()};
        TArray<u8> dds;
        GrImageEncode(&dds, u"x.dds", levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{64, 64}, 1);
        files[NOT_DXT1] = std::vector<u8>(dds.Ptr(), dds.Ptr() + dds.Count());
        MapTestWriteArchive(path, files);
        if (HasFatalFailure()) return;
        MapWindowTest::SetUp();
        if (HasFatalFailure()) return;
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        m_kit = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_kit, nullptr);
        ArchiveSetDefault(m_kit);
        PropContextSet(context);
        MapTestHoldFiles(files, &m_kitFiles);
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
        MapWindowTest::TearDown();
    }
    static const std::map<u32, std::vector<u8>> &Files() {
        static const std::map<u32, std::vector<u8>> s_files = MapAtlasWorldFiles(1, {0, 0, 1, 1});
        return s_files;
    }
    // The kit map (meadow, map 125) as the current game map shown on its own image.
    void OnKitMap() {
        const ConstMissionClientData &kit = *ConstMissionGetClientData(125);
        Row(125) = kit;
        m_state.mapId = 125;
        m_state.kind = 1;
        m_state.mapFlags = GM_MAP_LOCAL_IMAGE_FLAG;
        const MapAtlasKitRaster &r = MapAtlasKitRasterOf(MAP_ATLAS_KIT_MAPS[0]);
        ASSERT_TRUE(r.error.empty()) << r.error;
        m_raster = &r;
        m_state.mapRect[0] = 0;
        m_state.mapRect[1] = 0;
        m_state.mapRect[2] = (float)r.width * 96;
        m_state.mapRect[3] = (float)r.height * 96;
    }
    static constexpr u32 NOT_DXT1 = 499999;
    TestTempDir m_dir;
    HArchive m_kit = nullptr;
    std::vector<HFile> m_kitFiles;
    const MapAtlasKitRaster *m_raster = nullptr;
};

TEST_F(MapWindowPicture, TheFloatingMapOverAKitMapsImage) {
    OnKitMap();
    if (HasFatalFailure()) return;
    const MapAtlasKitRaster &r = *m_raster;
    // The player in the map's middle, a marker and the party flag beside him.
    const float cx = (float)r.width / 2, cy = (float)r.height / 2;
    m_state.viewAgent = 7;
    m_state.agents[7] = {cx * 96, ((float)r.height - cy) * 96};
    m_state.markers[2] = CharMarker{2, (cx + 20) * 96, ((float)r.height - cy) * 96, 0, 0, 0, 0, MAP_ATLAS_MARKER_ICON,
                                    nullptr};
    m_state.ping[0] = (cx - 20) * 96;
    m_state.ping[1] = ((float)r.height - cy) * 96;
    m_state.leader = true;
    m_state.henchmen = 1;
    const u32 id = Open(0x20, {300, 200}, {50, 50});
    GmMapWindow *w = Window(id);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_view->Zoom(), GM_MAP_WINDOW_LOCAL_ZOOM) << "the map's own image opens at 2.5";
    GmMapWindowLayerState local = Layer(id, 0);
    EXPECT_TRUE(local.localImage);
    EXPECT_EQ(local.localTilesX, (r.width + 255) / 256);
    for (int i = 0; i < 3; ++i) {
        Render(id, 1.0f / 60);
        HudHost::Tick(1.0f / 60);
        CtlFrameTest::Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "mission_map");
    const FrameRect frame = FrameGetFrameRect(id);
    const float mx = (frame.x0 + frame.x1) / 2, my = (frame.y0 + frame.y1) / 2;
    const float zoom = GM_MAP_WINDOW_LOCAL_ZOOM;
    auto near = [](u32 seen, u32 want) {
        for (u32 shift : {0u, 8u, 16u}) {
            const int d = (int)(seen >> shift & 255) - (int)(want >> shift & 255);
            if (d < -40 || d > 40) return false;
        }
        return true;
    };
    // The player's arrow at the centre, yellow.
    EXPECT_TRUE(near(PixelAt(px, (u32)mx, (u32)(my + 2)), 0xFFF8E040)) << std::hex << PixelAt(px, (u32)mx, (u32)(my + 2));
    // The marker 20 map pixels east: the kit's pink square; the flag 20 west: the party's gold cloth.
    EXPECT_TRUE(near(PixelAt(px, (u32)(mx + 20 * zoom), (u32)my), 0xFFE02080))
        << std::hex << PixelAt(px, (u32)(mx + 20 * zoom), (u32)my);
    EXPECT_TRUE(near(PixelAt(px, (u32)(mx - 20 * zoom + 2), (u32)(my + 6)), 0xFFF0D030))
        << std::hex << PixelAt(px, (u32)(mx - 20 * zoom + 2), (u32)(my + 6));
    // The map's own picture 20 map pixels south of the player, darkened by the border's band (32 map pixels
    // wide inside the map's edge); beyond the map's edge the border is opaque.
    ASSERT_GT(r.height, (u32)cy + 20);
    const u32 texel = r.argb[(size_t)(cy + 20) * r.width + (u32)cx];
    const u32 seen = PixelAt(px, (u32)mx, (u32)(my - 20 * zoom));
    for (u32 shift : {0u, 8u, 16u}) {
        const float s = (float)(seen >> shift & 255), t = (float)(texel >> shift & 255);
        EXPECT_TRUE(s <= t + 24 && s >= t * 0.2f) << std::hex << seen << " vs " << texel;
    }
    EXPECT_GT(seen & 0xFF00, 0x1000u) << "the meadow's green";
    EXPECT_EQ(PixelAt(px, (u32)(mx + ((float)r.width / 2 + 6) * zoom), (u32)my) & 0xFFFFFF, 0u);
}

TEST_F(MapWindowPicture, AMapImageThatIsNotDxt1LeavesOnlyTheBorder) {
    OnKitMap();
    if (HasFatalFailure()) return;
    Row(125).imageFile = NOT_DXT1;
    const u32 id = Open();
    const GmMapWindowLayerState s = Layer(id, 0);
    EXPECT_FALSE(s.localImage);
    EXPECT_TRUE(s.localBorder);
    Row(125).imageFile = ConstMissionGetClientData(125)->imageFile;
    const GmMapWindowLayerState kit = Layer(Open(), 0);
    EXPECT_TRUE(kit.localImage);
    EXPECT_TRUE(kit.localBorder);
}

} // namespace gmmapwindow_test

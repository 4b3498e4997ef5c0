// The world map: zoom states and their input, the inset key, the tag set with its culling, and travel from a
// tag or the information dialog to the Game frame's messages; a picture of world 1 with its tags and the
// arrow over the kit's atlas.
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uigame.h"
#include "game/ui/uigameint.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/map/mapatlasarchive.h"
#include "tests/game/ui/game/map/mapclientfake.h"
#include "tools/mapgen/mapgenatlas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gmmapworld_test {

// A frame under the game view that records the world map's notifications and the travel broadcasts.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    std::vector<std::string> &calls = MapClient()->calls;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        for (u32 msg : {UI_MSG_DISTRICT_SELECTED, UI_MSG_GUILD_SELECTED, UI_MSG_TRAVEL_REQUEST})
            FrameRegisterMessage(hdr.frameId, msg);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= 6 && n.notifyId < 0x7fffffff)
            calls.push_back("notify " + std::to_string(n.childCode) + " " + std::to_string(n.notifyId));
        return 0;
    }
    case UI_MSG_DISTRICT_SELECTED: {
        const UiMsgDistrictSelected &d = *(const UiMsgDistrictSelected *)data;
        calls.push_back("district " + std::to_string(d.mapId) + " " + std::to_string(d.territory) + " " +
                        std::to_string(d.language) + " " + std::to_string(d.district));
        return 0;
    }
    case UI_MSG_GUILD_SELECTED:
        calls.push_back("guild " + std::to_string(((const UiMsgGuildSelected *)data)->key[0]));
        return 0;
    case UI_MSG_TRAVEL_REQUEST: calls.push_back("leave"); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class MapWorldTest : public MapClientTest {
protected:
    void SetUp() override {
        MapClientTest::SetUp();
        if (HasFatalFailure()) return;
        m_parent = FrameCreate(m_host.View(), 0, 150, ListenerProc, nullptr, nullptr);
        m_frames.push_back(m_parent);
        FrameSetPosition(m_parent, {0, 0}, {800, 600});
        m_state.controlled = 5;
        GmMapInfoSetDistrictProc(FrameDefProc);
    }
    void TearDown() override {
        GmMapInfoSetDistrictProc(nullptr);
        MapClientTest::TearDown();
    }
    // The player on a map pixel of the current map's area.
    void Stand(float px, float py) { m_state.agents[5] = WorldOf(px, py); }
    u32 Open(u32 world) {
        m_world = FrameCreate(m_parent, GM_MAP_WORLD_STYLES, GM_MAP_WORLD_CHILD_CODE, GmMapWorldProc,
                              (void *)(unsigned_ptr)world, nullptr);
        EXPECT_NE(m_world, 0u);
        FrameUpdatePositions();
        return m_world;
    }
    GmMapWorld *W() { return GmMapWorldGet(m_world); }
    // A map of a world's list placed at a map pixel, open to travel.
    u32 Place(u32 world, u32 index, u32 x, u32 y, u32 kind = 5) {
        u32 count = 0;
        const u32 *maps = ConstMissionGetWorldMissions(world, &count);
        EXPECT_LT(index, count);
        const u32 m = maps[index];
        Row(m).world = world;
        Row(m).x = x;
        Row(m).y = y;
        Row(m).kind = kind;
        Unlock(m);
        return m;
    }
    u32 Tag(u32 mapId) { return FrameGetChild(m_world, GM_MAP_WORLD_TAG_FIRST + mapId); }
    static void Key(u32 frame, u32 key, u32 modifiers = 0) {
        FrameKeyMsg k{key, 0, modifiers};
        MapSend(frame, FRAME_MSG_KEY_DOWN, &k, nullptr);
    }
    // The mouse at a frame point of the world map.
    void MouseAt(u32 msg, float fx, float fy, u32 button = 0, u32 buttonState = 0) {
        Mouse(m_world, msg, fx / W()->view.size[0] * 2 - 1, fy / W()->view.size[1] * 2 - 1, button, buttonState);
    }
    static void Steps(float seconds, u32 count) {
        for (u32 i = 0; i < count; ++i) Step(seconds);
    }
    u32 m_parent = 0, m_world = 0;
};

TEST_F(MapWorldTest, OnlyWorldsBeyond2048Zoom) {
    struct Case {
        GmMapRect rect;
        bool zoomable;
    } cases[] = {{{0, 0, 2048, 2048}, false},
                 {{100, 100, 2148, 2148}, false},
                 {{0, 0, 2049, 100}, true},
                 {{0, 0, 100, 2049}, true}};
    for (const Case &c : cases) EXPECT_EQ(GmMapWorldIsZoomable(c.rect), c.zoomable) << c.rect.right;

    // World 1 (1250 x 1250) opens zoomed in without a zoom cursor, and a press never zooms it out.
    Stand(700, 675);
    Open(1);
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->zoomable, 0u);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300);
    FrameMsgTimer timer{1, 0.2f};
    MapSend(m_world, FRAME_MSG_TIMER, &timer, nullptr);
    Steps(0.1f, 5);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
}

TEST_F(MapWorldTest, AZoomableWorldOpensZoomedOutWithoutAPlayerPoint) {
    m_state.world = 6;
    Row(40).world = 6;
    struct Case {
        const char *what;
        u32 observer;
        float px, py;
        u32 state;
    } cases[] = {
        {"observer", 1, 700, 675, WORLD_MAP_STATE_ZOOMED_OUT},
        {"x on 0", 0, 0, 675, WORLD_MAP_STATE_ZOOMED_OUT},
        {"y on 0", 0, 700, 0, WORLD_MAP_STATE_ZOOMED_OUT},
        {"a point", 0, 700, 675, WORLD_MAP_STATE_ZOOMED_IN},
    };
    for (const Case &c : cases) {
        m_state.observer = c.observer;
        Stand(c.px, c.py);
        Open(6);
        EXPECT_EQ(W()->state, c.state) << c.what;
        if (c.state == WORLD_MAP_STATE_ZOOMED_IN) {
            EXPECT_FLOAT_EQ(W()->view.centre.x, 700) << c.what;
            EXPECT_FLOAT_EQ(W()->view.blend, 1);
        } else {
            EXPECT_FLOAT_EQ(W()->view.blend, 0) << c.what;
        }
        FrameDestroy(m_world);
    }
}

TEST_F(MapWorldTest, APressThatNeverDragsZoomsOutAndAClickZoomsBackIn) {
    m_state.world = 6;
    Row(40).world = 6;
    Stand(700, 675);
    Open(6);
    ASSERT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
    // Moving 2 units with the button held is no drag.
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 402, 300, 0, 1);
    Step(0.1f);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
    Step(0.15f);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMING_OUT);
    Steps(0.1f, 5);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_OUT);
    EXPECT_FLOAT_EQ(W()->view.blend, 0);
    // Zoomed out the whole world shows; a click zooms in on the clicked point.
    const float *r = GmMapWorldViewGetRect(W());
    EXPECT_LE(r[0], 0.5f);
    EXPECT_GE(r[2], 4095.5f);
    MouseAt(FRAME_MSG_MOUSE_DOWN, 200, 300);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMING_IN);
    Steps(0.1f, 5);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
    EXPECT_FLOAT_EQ(W()->view.blend, 1);

    // A move of 3 units is a drag: no zoom-out follows.
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 400, 303, 0, 1);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_DRAG);
    Steps(0.1f, 4);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_DRAG);
}

TEST_F(MapWorldTest, TheRightButtonHeldKeepsTheDrag) {
    Stand(700, 675);
    Open(1);
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300, 2, 4);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_DRAG);
    const float x = W()->view.centre.x;
    MouseAt(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 4);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 380, 300, 0, 4);
    EXPECT_FLOAT_EQ(W()->view.centre.x, x + 20) << "dragging west shows what lies east";
    MouseAt(FRAME_MSG_MOUSE_UP, 380, 300, 0, 4); // the left button let go, the right still held
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_DRAG);
    MouseAt(FRAME_MSG_MOUSE_UP, 380, 300, 2, 0);
    EXPECT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
}

TEST_F(MapWorldTest, TheInsetKeyTogglesOnlyWhileZoomedIn) {
    // A map with its own area below the world's rect offers the inset.
    const u32 area[4] = {600, 1500, 800, 1650};
    for (u32 i = 0; i < 4; ++i) Row(40).rect1[i] = Row(40).rect2[i] = area[i];
    Row(40).y = 1575;
    PrefSetFlag(GM_MAP_WORLD_INSET_PREF, 0);
    Open(1);
    ASSERT_EQ(W()->insetOffered, 1u);
    EXPECT_NE(FrameGetChild(m_world, GM_MAP_WORLD_BTN_INSET), 0u);
    EXPECT_EQ(FrameGetChild(m_world, GM_MAP_WORLD_INSET), 0u);
    Key(m_world, GM_MAP_WORLD_KEY_INSET);
    const u32 inset = FrameGetChild(m_world, GM_MAP_WORLD_INSET);
    ASSERT_NE(inset, 0u);
    EXPECT_TRUE(FrameTestStyles(inset, GM_MAP_WINDOW_STYLE_INSET));
    EXPECT_EQ(PrefGetFlag(GM_MAP_WORLD_INSET_PREF), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_world, GM_MAP_WORLD_ARROW)));
    // While dragging the key does nothing.
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300, 2, 4);
    Key(m_world, GM_MAP_WORLD_KEY_INSET);
    EXPECT_NE(FrameGetChild(m_world, GM_MAP_WORLD_INSET), 0u);
    MouseAt(FRAME_MSG_MOUSE_UP, 400, 300, 2, 0);
    Key(m_world, GM_MAP_WORLD_KEY_INSET);
    EXPECT_EQ(FrameGetChild(m_world, GM_MAP_WORLD_INSET), 0u);
    EXPECT_EQ(PrefGetFlag(GM_MAP_WORLD_INSET_PREF), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_world, GM_MAP_WORLD_ARROW)));
    // The preference opens it with the map.
    PrefSetFlag(GM_MAP_WORLD_INSET_PREF, 1);
    FrameDestroy(m_world);
    Open(1);
    EXPECT_NE(FrameGetChild(m_world, GM_MAP_WORLD_INSET), 0u);
}

TEST_F(MapWorldTest, TagsByKindHallAndPorts) {
    Stand(700, 675);
    const u32 mission = Place(1, 0, 500, 500);
    const u32 ownHall = Place(1, 1, 520, 520, MISSION_KIND_GUILD_HALL);
    const u32 otherHall = Place(1, 2, 540, 540, MISSION_KIND_GUILD_HALL);
    const u32 locked = Place(1, 3, 560, 560);
    m_state.unlocked[locked / 32] &= ~(1u << (locked % 32));
    const u32 harbour = Place(1, 4, 580, 580);
    Row(harbour).flags = GM_MAP_ROW_PORT_LIST;
    m_state.hall = ownHall;
    Open(1);
    TArray<u32> wanted;
    GmMapWorldWantedTags(W(), false, &wanted);
    std::vector<u32> ids(wanted.Ptr(), wanted.Ptr() + wanted.Count());
    EXPECT_EQ(ids, (std::vector<u32>{mission, ownHall})) << "no ports: no harbour; only the own hall";
    (void)otherHall;
    // The locked map shows while it is the active quest's map, and takes no travel.
    m_state.questMap = locked;
    GmMapWorldUpdateTags(W(), false);
    ASSERT_NE(Tag(locked), 0u);
    Calls();
    FrameNotifyParent(Tag(locked), 7, 0, 0);
    FrameNotifyParent(Tag(locked), 6, 0, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(FrameGetChild(m_world, GM_MAP_WORLD_INFO), 0u);

    // World 3 without ports shows the halls alone; a PvP-only character sees the rest as well.
    FrameDestroy(m_world);
    const u32 mission3 = Place(3, 0, 600, 600), hall3 = Place(3, 1, 620, 620, MISSION_KIND_GUILD_HALL);
    m_state.hall = hall3;
    Open(3);
    GmMapWorldWantedTags(W(), false, &wanted);
    EXPECT_EQ(std::vector<u32>(wanted.Ptr(), wanted.Ptr() + wanted.Count()), std::vector<u32>{hall3});
    m_state.pvp = 1;
    GmMapWorldWantedTags(W(), false, &wanted);
    EXPECT_EQ(wanted.Count(), 2u);
    EXPECT_EQ(wanted[0], mission3);
}

TEST_F(MapWorldTest, TravelFromTagsAndTheDialogClosesTheMapHalfASecondLater) {
    Stand(700, 675);
    const u32 mission = Place(1, 0, 650, 650);
    const u32 successor = Place(1, 1, 300, 300);
    const u32 moved = Place(1, 2, 660, 660);
    Row(moved).flags = GM_MAP_ROW_SUCCESSOR;
    Row(moved).successor = successor;
    const u32 hall = Place(1, 3, 670, 670, MISSION_KIND_GUILD_HALL);
    m_state.hall = hall;
    m_state.guildKey[0] = 42;
    Open(1);
    ASSERT_NE(Tag(mission), 0u);
    ASSERT_NE(Tag(moved), 0u);
    ASSERT_NE(Tag(hall), 0u);
    Calls();
    i32 territory = 0;
    u32 language = 0;
    UiGetPreferredDistrictRegion(mission, &territory, &language);
    FrameNotifyParent(Tag(mission), 7, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"district " + std::to_string(mission) + " " + std::to_string(territory) +
                                                " " + std::to_string(language) + " 0"});
    Step(0.4f);
    EXPECT_TRUE(Calls().empty());
    Steps(0.1f, 2);
    EXPECT_EQ(Calls(), std::vector<std::string>{"notify 133 6"}) << "the close button is pressed";

    UiGetPreferredDistrictRegion(moved, &territory, &language);
    FrameNotifyParent(Tag(moved), 7, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"district " + std::to_string(successor) + " " +
                                                std::to_string(territory) + " " + std::to_string(language) + " 0"});
    FrameNotifyParent(Tag(hall), 7, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"guild 42"});

    // A click opens the dialog beside the location; its Travel sends the district chosen in it.
    FrameNotifyParent(Tag(mission), 6, 0, 0);
    const u32 info = FrameGetChild(m_world, GM_MAP_WORLD_INFO);
    ASSERT_NE(info, 0u);
    const FrameRect box = FrameGetFrameRect(info);
    const GmMapPoint anchor = GmMapWorldMapToFrame(W(), {650, 650});
    EXPECT_TRUE(box.x0 >= anchor.x + 27 || box.x1 <= anchor.x - 27) << box.x0 << " " << anchor.x;
    GmMapInfoTravel travel{};
    MapSend(info, GM_MAP_INFO_MSG_GET_TRAVEL, nullptr, &travel);
    FrameNotifyParent(info, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"district " + std::to_string(mission) + " " +
                                                std::to_string(travel.territory) + " " +
                                                std::to_string(travel.language) + " " + std::to_string(travel.district)});
    EXPECT_EQ(FrameGetChild(m_world, GM_MAP_WORLD_INFO), 0u) << "the dialog goes";
    // Leaving the guild hall asks the Game frame to travel by default.
    FrameDestroy(m_world);
    m_state.mapType = MISSION_KIND_GUILD_HALL;
    Open(1);
    FrameNotifyParent(FrameGetChild(m_world, GM_MAP_WORLD_BTN_LEAVE_HALL), 6, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"leave"});
}

TEST_F(MapWorldTest, TagsFarOutsideTheFrameGoAndComeBack) {
    Stand(700, 675);
    Open(1);
    ASSERT_EQ(W()->state, (u32)WORLD_MAP_STATE_ZOOMED_IN);
    const float *r = GmMapWorldViewGetRect(W());
    const float right = r[2];
    // One map pixel a frame unit: 150 units beyond the right edge stays, 250 goes.
    ASSERT_FLOAT_EQ(W()->view.size[0], 400);
    const u32 near = Place(1, 0, (u32)(right + 150), 675), far = Place(1, 1, (u32)(right + 250), 675);
    GmMapWorldUpdateTags(W(), true);
    EXPECT_NE(Tag(near), 0u);
    EXPECT_EQ(Tag(far), 0u);
    GmMapWorldUpdateTags(W(), false);
    EXPECT_NE(Tag(far), 0u) << "without culling every tag is made";
    // The view dragged 100 units east brings the far one within reach; 120 back west it goes again, and it
    // comes back 90 east (the frame is 400 units wide: 200 units of reach each side).
    MouseAt(FRAME_MSG_MOUSE_DOWN, 400, 300, 2, 4);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 4);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 300, 300, 0, 4);
    EXPECT_NE(Tag(far), 0u);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 420, 300, 0, 4);
    EXPECT_EQ(Tag(far), 0u);
    EXPECT_NE(Tag(near), 0u);
    MouseAt(FRAME_MSG_MOUSE_MOVE, 330, 300, 0, 4);
    EXPECT_NE(Tag(far), 0u);
}

// End to end: a double click on the icon of a kit map's tag reaches the Game frame, which asks the party
// client to travel there.
TEST_F(MapWorldTest, ADoubleClickOnAKitMapsTagTravelsThroughTheGameFrame) {
    static const UiGameScreenProcs s_screens = {FrameDefProc, FrameDefProc, FrameDefProc};
    UiGameTestSetScreens(&s_screens);
    m_mission.missionCliIsConnected = [] { return 1u; };
    m_party.partyCliTravelToMap = [](u32 map, i32 territory, i32 district, i32 language, u32 flag) {
        MapClient()->calls.push_back("PartyCliTravelToMap " + std::to_string(map) + " " + std::to_string(territory) +
                                     " " + std::to_string(district) + " " + std::to_string(language) + " " +
                                     std::to_string(flag));
    };
    const u32 game = FrameCreate(0, 0, 2, UiGameProc, nullptr, u"Game");
    ASSERT_NE(game, 0u);
    const u32 kit = MAP_ATLAS_KIT_MAPS[0].mapId;
    Row(kit) = *ConstMissionGetClientData(kit);
    ASSERT_EQ(Row(kit).world, MAP_ATLAS_KIT_WORLD);
    Unlock(kit);
    Stand((float)Row(kit).x, (float)Row(kit).y);
    Open(MAP_ATLAS_KIT_WORLD);
    const u32 tag = Tag(kit), icon = tag ? FrameGetChild(tag, 0) : 0;
    ASSERT_NE(icon, 0u);
    Calls();
    FrameMouseMsg click{};
    click.doubleClick = 1;
    MapSend(icon, FRAME_MSG_MOUSE_DOWN, &click);
    i32 territory = 0;
    u32 language = 0;
    UiGetPreferredDistrictRegion(kit, &territory, &language);
    const std::vector<std::string> calls = Calls();
    const std::string travel = "PartyCliTravelToMap " + std::to_string(kit) + " " + std::to_string(territory) + " 0 " +
                               std::to_string((i32)language) + " 1";
    EXPECT_NE(std::find(calls.begin(), calls.end(), travel), calls.end()) << ::testing::PrintToString(calls);
    FrameDestroy(game);
    UiGameTestSetScreens(nullptr);
}

TEST_F(MapWorldTest, TheGameViewFindsTheMapsFrames) {
    EXPECT_NE(GmViewPanelFind(u"MapWindow"), GmMapWindowProc);
    GmMapRegister();
    EXPECT_EQ(GmViewPanelFind(u"MapWindow"), GmMapWindowProc);
    EXPECT_EQ(g_gmViewPanelSeam.Get()->mapWorldProc, GmMapWorldProc);
}

// ---- On the software device over the kit's world-map art.

class MapWorldPicture : public MapWorldTest {
protected:
    void SetUp() override {
        const std::u16string path = m_dir.WidePath() + u"world.dat";
        MapTestWriteArchive(path, Files());
        if (HasFatalFailure()) return;
        MapWorldTest::SetUp();
        if (HasFatalFailure()) return;
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        m_kit = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_kit, nullptr);
        ArchiveSetDefault(m_kit);
        PropContextSet(context);
        MapTestHoldFiles(Files(), &m_kitFiles);
    }
    void TearDown() override {
        if (m_world && FrameIsValid(m_world)) FrameDestroy(m_world);
        for (HFile file : m_kitFiles) HandleClose(file);
        m_kitFiles.clear();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        HandleCloseSafe(m_kit);
        MapWorldTest::TearDown();
    }
    // World 1's atlas with the detail chunk under the player (west of the kit map's point).
    static const std::map<u32, std::vector<u8>> &Files() {
        static const std::map<u32, std::vector<u8>> s_files = [] {
            const ConstMissionClientData &kit = *ConstMissionGetClientData(MAP_ATLAS_KIT_MAPS[0].mapId);
            return MapAtlasWorldFiles(1, {(kit.x - 60) / 512, kit.y / 512, 1, 1});
        }();
        return s_files;
    }
    TestTempDir m_dir;
    HArchive m_kit = nullptr;
    std::vector<HFile> m_kitFiles;
};

TEST_F(MapWorldPicture, WorldOneWithItsTagsAndTheArrow) {
    const u32 kit = MAP_ATLAS_KIT_MAPS[0].mapId;
    Row(kit) = *ConstMissionGetClientData(kit);
    Unlock(kit);
    // The player 60 map pixels west of the kit map's point, the camera looking north.
    const GmMapPoint at{(float)Row(kit).x - 60, (float)Row(kit).y};
    Stand(at.x, at.y);
    State().view[0] = 0;
    State().view[1] = 1;
    // The map fills a frame inside the screen.
    FrameSetPosition(m_parent, {20, 20}, {360, 260});
    FrameUpdatePositions();
    Open(1);
    ASSERT_NE(Tag(kit), 0u);
    for (int i = 0; i < 4; ++i) {
        Step(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "world_map");
    // The arrow on the player's point, pointing up: its yellow just above the centre.
    const FrameRect frame = FrameGetFrameRect(m_world);
    const GmMapPoint f = GmMapWorldMapToFrame(W(), at), p{frame.x0 + f.x, frame.y0 + f.y};
    const u32 arrow = PixelAt(px, (u32)p.x, (u32)p.y + 3);
    EXPECT_GT(arrow >> 16 & 255, 0xC0u) << std::hex << arrow;
    EXPECT_GT(arrow >> 8 & 255, 0xB0u) << std::hex << arrow;
    EXPECT_LT(arrow & 255, 0x90u) << std::hex << arrow;
    // Left of the arrow's foot and right of its tip the atlas shows through.
    EXPECT_NE(PixelAt(px, (u32)p.x - 14, (u32)p.y + 14) & 0xFFFFFF, arrow & 0xFFFFFF);
    // The kit map's tag over its point: its icon's disc drawn in its list's colour, not the ground's.
    const FrameRect icon = FrameGetFrameRect(FrameGetChild(Tag(kit), 0));
    const u32 disc = PixelAt(px, (u32)((icon.x0 + icon.x1) / 2), (u32)((icon.y0 + icon.y1) / 2));
    const u32 ground = PixelAt(px, (u32)p.x - 20, (u32)p.y);
    EXPECT_NE(disc & 0xFFFFFF, ground & 0xFFFFFF) << std::hex << disc;
    EXPECT_NE(ground & 0xFFFFFF, 0u) << "the atlas is drawn";
}

} // namespace gmmapworld_test

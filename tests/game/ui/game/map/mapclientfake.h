// The mission map's and the world map's tests: the HUD bench's world with a mission table of the test's own
// and the clients the maps ask answered from one state (the current map and its rectangle, the controlled
// and viewed agents' positions, map markers, explored cells, heroes and their flags, the party flag, the
// guild hall), and the requests the maps send recorded.
#pragma once

#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <string>
#include <vector>

// Answers the maps' client calls from one state struct that a test can edit at any moment. The
// fixture copies each procedure table, swaps some entries for lambdas without captures and
// registers the copy; those lambdas reach the state through the pointer MapClient() returns, so a
// changed field shows in the next call. Requests travel the other way, as text lines appended to
// calls, which the test collects with Calls(). The pointer must be set before anything calls a
// replaced entry, and is cleared last in TearDown.
struct MapClientState {
    std::vector<ConstMissionClientData> rows;
    u32 mapId = 40, world = 1, kind = 1, mapType = 0, mapFlags = 0;
    u32 observer = 0, developer = 0, gameMaster = 0, pvp = 0;
    // Order is min x, min y, max x, max y. At 96 world units per map pixel, 19200 by 14400 units
    // match the 200 by 150 area SetUp gives row 40, and WorldOf relies on that match.
    float mapRect[4] = {-9600, -7200, 9600, 7200}; // 200 x 150 map pixels
    // Agents: positions by id; the controlled and the viewed agent; the view marker.
    std::map<u32, std::array<float, 2>> agents;
    u32 controlled = 0, viewAgent = 0, viewMarker = 0;
    // Kept apart from agents: an id listed here is handed out even if it has no position there.
    std::map<u32, std::vector<u32>> queries; // agents a filter mask selects
    std::map<u32, CharMarker> markers;
    u32 exploredColumns = 0, exploredRows = 0;
    std::vector<u32> explored;
    std::vector<u32> heroes;
    std::map<u32, std::array<float, 2>> heroPoints;
    // Handed to the caller as it stands, so until a test sets it both coordinates are infinite.
    float ping[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    bool leader = false;
    u32 henchmen = 0;
    // 28 words of 32 bits hold ids 0 to 895; Unlock does not check the range.
    std::vector<u32> unlocked = std::vector<u32>(28);
    // MISSIONS is one past the last row id, and here it makes charCliQuestGetActive report no
    // active quest.
    u32 questMap = MISSIONS;
    u32 hall = MISSIONS;
    u8 guildKey[16] = {};
    GmContext context;
    std::vector<std::string> calls;
};

// Any message to a frame, the frame system's own among them.
inline i32 MapSend(u32 frame, u32 msg, void *data, void *out = nullptr) {
    return FrameMsgSend(FrameFromId(frame), msg, data, out);
}

// Returns a reference so that SetUp and TearDown can assign the pointer. It starts null, and since
// the function is inline all sources including this header share one pointer.
inline MapClientState *&MapClient() {
    static MapClientState *s_state;
    return s_state;
}

class MapClientTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would carry on over a failed bench.
        if (HasFatalFailure()) return;
        // Rows are copied in id order, so a row's index is its id. The fields cleared below no
        // longer depend on the real table, while the others keep its values.
        for (u32 id = 0; id < MISSIONS; ++id) {
            ConstMissionClientData row = *ConstMissionGetClientData(id);
            row.flags = 0;
            row.kind = 0;
            // No row has this id, so the row has no successor within the table.
            row.successor = MISSIONS;
            row.x = row.y = 0;
            for (u32 i = 0; i < 4; ++i) row.rect1[i] = row.rect2[i] = 0;
            row.world = 0;
            row.imageFile = 0;
            row.values[0] = 0;
            m_state.rows.push_back(row);
        }
        // Taken after the last push_back, since growing the vector would invalidate the reference.
        // Row 40 and world 1 agree with the default mapId and world.
        ConstMissionClientData &own = m_state.rows[40];
        own.world = 1;
        own.x = 700;
        own.y = 675;
        // Left, top, right, bottom in map pixels; the point 700, 675 set above is its centre.
        const u32 area[4] = {600, 600, 800, 750};
        for (u32 i = 0; i < 4; ++i) own.rect1[i] = own.rect2[i] = area[i];
        MapClient() = &m_state;
        // Hands out pointers into rows, so edits made through Row() are seen at once, but resizing
        // rows would leave earlier pointers dangling. An id of MISSIONS or more makes at() throw.
        GmMapSetRowSource([](u32 id) -> const ConstMissionClientData * { return &MapClient()->rows.at(id); });

        // Starting from the registered table keeps the entries not replaced here working as
        // before. The same pattern is used for each table below.
        m_mission = *g_missionCliSeam.Get();
        m_mission.missionCliGetMapId = [] { return MapClient()->mapId; };
        m_mission.missionCliGetMapWorld = [] { return MapClient()->world; };
        m_mission.missionCliGetMap = [] { return MapClient()->kind; };
        m_mission.missionCliGetMapType = [] { return MapClient()->mapType; };
        m_mission.missionCliGetMapFlags = [] { return MapClient()->mapFlags; };
        m_mission.missionCliIsObserver = [] { return MapClient()->observer; };
        m_mission.missionCliIsDeveloper = [] { return MapClient()->developer; };
        m_mission.missionCliIsGameMaster = [] { return MapClient()->gameMaster; };
        g_missionCliSeam.Register(&m_mission);

        m_char = *g_gameCharCliSeam.Get();
        m_char.charCliAgentGetControlled = [] { return MapClient()->controlled; };
        m_char.charCliIsPvpCharacter = [] { return MapClient()->pvp; };
        m_char.charCliMarkerGet = [](u32 id, CharMarker *out) {
            // On a miss the caller's marker is left untouched.
            auto it = MapClient()->markers.find(id);
            if (it == MapClient()->markers.end()) return false;
            *out = it->second;
            return true;
        };
        m_char.charCliMarkerEnum = [](u32 *cursor, CharMarker *out) {
            // Finds the first id strictly above the cursor. With markers 3 and 7, a cursor of 0
            // yields 3, then 7, then false with the cursor still at 7. A marker with id 0 is
            // therefore not reached from a cursor of 0.
            auto it = MapClient()->markers.upper_bound(*cursor);
            if (it == MapClient()->markers.end()) return false;
            *cursor = it->first;
            *out = it->second;
            return true;
        };
        m_char.charCliMapGetDims = [](u32 *columns, u32 *rows) {
            *columns = MapClient()->exploredColumns;
            *rows = MapClient()->exploredRows;
        };
        // The words point into the vector itself and are not checked against the dimensions, so a
        // test must size explored to fit its columns and rows.
        m_char.charCliMapGetBits = [](const u32 **words, u32 *count) {
            *words = MapClient()->explored.data();
            *count = (u32)MapClient()->explored.size();
        };
        m_char.charCliHeroEnum = [](TArray<u32> *ids) {
            for (u32 id : MapClient()->heroes) ids->Add(id);
        };
        m_char.charCliHeroGetActiveCount = [] { return (u32)MapClient()->heroes.size(); };
        m_char.charCliHeroGetCommandPoint = [](u32 agent, f32 point[2]) {
            auto it = MapClient()->heroPoints.find(agent);
            if (it == MapClient()->heroPoints.end()) return false;
            point[0] = it->second[0];
            point[1] = it->second[1];
            return true;
        };
        m_char.charCliGetMapPingPos = [](f32 point[2]) {
            point[0] = MapClient()->ping[0];
            point[1] = MapClient()->ping[1];
        };
        m_char.charCliSendViewMarker = [](u32 id) { MapClient()->calls.push_back("SendViewMarker " + std::to_string(id)); };
        m_char.charCliSendWalkToPoint = [](const CharCliPoint *p) {
            // The casts cut toward zero, so a point of 12.9, -3.5 is recorded as "SendWalkToPoint
            // 12 -3".
            MapClient()->calls.push_back("SendWalkToPoint " + std::to_string((int)p->x) + " " + std::to_string((int)p->y));
        };
        m_char.charCliGetUnlockBits = [](const u32 **words, u32 *count) {
            *words = MapClient()->unlocked.data();
            *count = (u32)MapClient()->unlocked.size();
        };
        m_char.charCliQuestGetActive = [](u32 *quest, float *position, u32 *mapId) {
            // Without a quest the outputs stay untouched; with one, each output may be null and
            // the position is always infinite.
            if (MapClient()->questMap == MISSIONS) return false;
            if (quest) *quest = 1;
            if (position) position[0] = position[1] = std::numeric_limits<float>::infinity();
            if (mapId) *mapId = MapClient()->questMap;
            return true;
        };
        g_gameCharCliSeam.Register(&m_char);

        m_av = *g_uiAvSeam.Get();
        m_av.avGetViewAgent = [] { return MapClient()->viewAgent; };
        m_av.avGetViewMarker = [] { return MapClient()->viewMarker; };
        m_av.avValidate = [](u32 id) { return MapClient()->agents.count(id) ? 1u : 0u; };
        m_av.avGetAgentPosition = [](u32 id, f32 p[3]) {
            auto it = MapClient()->agents.find(id);
            if (it == MapClient()->agents.end()) return false;
            p[0] = it->second[0];
            p[1] = it->second[1];
            p[2] = 0;
            return true;
        };
        m_av.avQueryAgents = [](u32 mask, TArray<u32> *ids) {
            // Indexing adds an empty list for an unknown mask, so such a query selects no agents.
            for (u32 id : MapClient()->queries[mask]) ids->Add(id);
        };
        g_uiAvSeam.Register(&m_av);

        m_map = *g_uiMapSeam.Get();
        m_map.mapGetRect = [](float r[4]) {
            for (u32 i = 0; i < 4; ++i) r[i] = MapClient()->mapRect[i];
        };
        g_uiMapSeam.Register(&m_map);

        m_party = *g_uiPartyCliSeam.Get();
        m_party.partyCliIsLeader = [] { return MapClient()->leader; };
        m_party.partyCliGetHenchmanCount = [](u32) { return MapClient()->henchmen; };
        g_uiPartyCliSeam.Register(&m_party);

        m_guild = *g_uiGuildCliSeam.Get();
        m_guild.guildCliGetHallMapId = [] { return MapClient()->hall; };
        m_guild.guildCliGetMyGuildKey = [] { return (const u8 *)MapClient()->guildKey; };
        g_uiGuildCliSeam.Register(&m_guild);

        m_panels = *g_gmViewPanelSeam.Get();
        m_panels.gmContextGet = [] { return &MapClient()->context; };
        g_gmViewPanelSeam.Register(&m_panels);
    }
    void TearDown() override {
        // Frames go first, while the fakes still answer whatever their destruction asks. The
        // validity check skips ids whose frame is already gone.
        for (u32 id : m_frames)
            if (FrameIsValid(id)) FrameDestroy(id);
        GmMapSetRowSource(nullptr);
        g_gmViewPanelSeam.Register(nullptr);
        g_uiGuildCliSeam.Register(nullptr);
        // The HUD bench's tables come back with its Stop.
        HudTest::TearDown();
        // Registered after the base teardown, so that no seam is left pointing at tables that are
        // members of this fixture and die with it.
        g_missionCliSeam.Register(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_uiAvSeam.Register(nullptr);
        g_uiMapSeam.Register(nullptr);
        g_uiPartyCliSeam.Register(nullptr);
        // Last, because every replaced entry dereferences this pointer.
        MapClient() = nullptr;
    }
    ConstMissionClientData &Row(u32 id) { return m_state.rows.at(id); }
    // Id 40 sets bit 8 of word 1.
    void Unlock(u32 id) { m_state.unlocked[id / 32] |= 1u << (id % 32); }
    // A world point of a map pixel of the current map's area (the inverse of GmMapWorldToAtlas).
    std::array<float, 2> WorldOf(float px, float py) const {
        const ConstMissionClientData &row = m_state.rows.at(m_state.mapId);
        // Pixel y grows downward and world y upward, so y is measured from the rectangle's max y.
        // With the defaults, pixel 600, 600 gives -9600, 7200 and pixel 700, 675 gives 0, 0.
        return {m_state.mapRect[0] + (px - (float)row.rect2[0]) * 96, m_state.mapRect[3] - (py - (float)row.rect2[1]) * 96};
    }
    // Swapping empties the record, so each call returns only the requests sent since the previous
    // one.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(m_state.calls);
        return calls;
    }
    static void Mouse(u32 frame, u32 msg, float x, float y, u32 button = 0, u32 buttonState = 0, u32 modifiers = 0) {
        // Fields not set below stay zero.
        FrameMouseMsg m{};
        m.button = button;
        m.x = x;
        m.y = y;
        m.buttonState = buttonState;
        m.modifiers = modifiers;
        MapSend(frame, msg, &m);
    }

    MapClientState m_state;
    // The seams are given the addresses of these tables, so they have to outlive the registration.
    MissionCliProcs m_mission;
    GameCharCliProcs m_char;
    UiAvProcs m_av;
    UiMapProcs m_map;
    UiPartyCliProcs m_party;
    UiGuildCliProcs m_guild;
    GmViewPanelProcs m_panels;
    // Ids of frames a test wants destroyed in TearDown; the fixture itself adds none.
    std::vector<u32> m_frames;
};

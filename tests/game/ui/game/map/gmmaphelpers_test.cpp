/*
 * Checks the map helpers that decide a map's travel flags, port lists, faction, atlas position and
 * trail. The helpers run against replaced services: the fixture installs a row source and four
 * service tables whose functions read their answers from one Fake reached through s_fake. A test
 * edits that Fake, directly or through At and Unlock, calls a helper and compares the result.
 * Since the answers are read at call time, an edit takes effect on the next call without
 * registering anything again.
 */
#include "game/ui/game/map/gmmaphelpers.h"

#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uiseam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gmmaphelpers_test {

// A mission table of the test's own (a copy of the constant table the cases change) and recording
// stand-ins of the character, mission, guild and map services.
struct Fake {
    std::vector<ConstMissionClientData> rows;
    // One bit per map, 32 to a word; the extra word makes room for the last ids when the division
    // truncates.
    std::vector<u32> unlocked = std::vector<u32>(MISSIONS / 32 + 1);
    // MISSIONS is one past the last map id and stands for no active quest.
    u32 questMap = MISSIONS;
    u32 pvp = 0, observer = 0, mapKind = MISSION_MAP_GAME, mapWorld = 0, frontier = 0;
    float mapRect[4] = {-4800, -9600, 4800, 9600};
};
// The services are plain functions without a context argument, so they find the running test's
// data through this pointer.
Fake *s_fake;

const ConstMissionClientData *Row(u32 mapId) {
    // The checked access throws for an id outside the table, so a helper that looks up a row
    // without checking the id first makes the test fail.
    return &s_fake->rows.at(mapId);
}
void UnlockBits(const u32 **words, u32 *count) {
    *words = s_fake->unlocked.data();
    *count = (u32)s_fake->unlocked.size();
}
// The outputs are filled in even without a quest; only the return value tells whether they count.
// The float output is left untouched.
bool Quest(u32 *questId, float *, u32 *mapId) {
    *questId = 7;
    *mapId = s_fake->questMap;
    return s_fake->questMap != MISSIONS;
}
u32 Pvp() {
    return s_fake->pvp;
}
u32 Observer() {
    return s_fake->observer;
}
u32 MapKind() {
    return s_fake->mapKind;
}
u32 MapWorld() {
    return s_fake->mapWorld;
}
u32 Frontier() {
    return s_fake->frontier;
}
void MapRectOf(float rect[4]) {
    for (int i = 0; i < 4; ++i) rect[i] = s_fake->mapRect[i];
}

class GmMapHelpers : public testing::Test {
protected:
    // Each row starts as a copy of the constant one with the deciding fields made neutral: no
    // successor, no special flags, kind 0 and an icon point at (100, 100). A case then sets only
    // what it examines, while world, side and rectangles keep their constant values unless a test
    // changes them.
    void SetUp() override {
        for (u32 id = 0; id < MISSIONS; ++id) {
            ConstMissionClientData row = *ConstMissionGetClientData(id);
            row.flags &= ~(GM_MAP_ROW_SUCCESSOR | GM_MAP_ROW_NEVER | GM_MAP_ROW_PORT_LIST);
            row.successor = MISSIONS;
            row.kind = 0;
            row.x = row.y = 100;
            m_fake.rows.push_back(row);
        }
        s_fake = &m_fake;
        GmMapSetRowSource(Row);
        // Starting from the defaults leaves the entries that are not replaced with their usual
        // functions. The table is a member, so the address registered below stays valid until
        // TearDown.
        m_char = g_gameCharCliSeam.Defaults();
        m_char.charCliGetUnlockBits = UnlockBits;
        m_char.charCliQuestGetActive = Quest;
        m_char.charCliIsPvpCharacter = Pvp;
        g_gameCharCliSeam.Register(&m_char);
        m_mission = g_missionCliSeam.Defaults();
        m_mission.missionCliIsObserver = Observer;
        m_mission.missionCliGetMap = MapKind;
        m_mission.missionCliGetMapWorld = MapWorld;
        g_missionCliSeam.Register(&m_mission);
        m_guild = g_uiGuildCliSeam.Defaults();
        m_guild.guildCliTerritoryGetValue = Frontier;
        g_uiGuildCliSeam.Register(&m_guild);
        m_map = g_uiMapSeam.Defaults();
        m_map.mapGetRect = MapRectOf;
        g_uiMapSeam.Register(&m_map);
    }
    // The row source and the four tables are withdrawn before s_fake is cleared, because the
    // replacement functions dereference it.
    void TearDown() override {
        GmMapSetRowSource(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        g_uiGuildCliSeam.Register(nullptr);
        g_uiMapSeam.Register(nullptr);
        s_fake = nullptr;
    }
    ConstMissionClientData &At(u32 id) { return m_fake.rows[id]; }
    // Map 300 is bit 12 of word 9, as 300 = 9 * 32 + 12. The word must already exist, since the
    // vector is not grown here.
    void Unlock(u32 id) { m_fake.unlocked[id / 32] |= 1u << (id % 32); }

    Fake m_fake;
    GameCharCliProcs m_char;
    MissionCliProcs m_mission;
    UiGuildCliProcs m_guild;
    UiMapProcs m_map;
};

// The expected value is a mask, with 7 meaning bits 0, 1 and 2 together. An unlocked map gets 7
// for kind 0, only 4 for kind 2, only 2 for kind 17 and nothing for kind 14, even when it is the
// quest map.
TEST_F(GmMapHelpers, TravelFlagsByKindLockAndQuest) {
    struct Case {
        u32 kind, flags;
        bool unlocked, quest, pointless;
        u32 expected;
    } cases[] = {
        {0, 0, true, false, false, 7},
        {0, 0, false, false, false, 0},
        {0, GM_MAP_ROW_PORT_LIST, false, false, false, 7}, // counts as unlocked
        {0, GM_MAP_ROW_NEVER, true, false, false, 0},
        {0, 0, true, false, true, 0},  // shown kinds need an icon point
        {2, 0, true, false, true, 4},  // kind 2 shows no point-based tag
        {2, 0, false, true, false, 4}, // a locked quest map keeps bit 2
        {0, 0, false, true, false, 4}, // ... and never bit 0
        {14, 0, true, true, false, 0},
        {17, 0, true, false, false, 2},
        {18, 0, false, true, false, 0},
    };
    for (const Case &c : cases) {
        ConstMissionClientData &row = At(300);
        row.kind = c.kind;
        row.flags = c.flags;
        if (c.pointless) row.x = row.y = 0;
        // The cases share row 300, so unlocks are wiped, flags overwritten and the icon point
        // restored each time round. Assigning the same size keeps the set long enough for map 300.
        m_fake.unlocked.assign(m_fake.unlocked.size(), 0);
        if (c.unlocked) Unlock(300);
        m_fake.questMap = c.quest ? 300 : MISSIONS;
        EXPECT_EQ(GmMapGetTravelFlags(300), c.expected) << c.kind << " " << c.flags;
        row.x = row.y = 100;
    }
}

TEST_F(GmMapHelpers, SuccessorGivesItsFlags) {
    At(40).flags |= GM_MAP_ROW_SUCCESSOR;
    At(40).successor = 41;
    At(40).kind = 17;
    Unlock(41);
    // Map 40 is locked and of kind 17, which could give 2 at best. The 7 therefore comes wholly
    // from map 41, unlocked and of kind 0.
    EXPECT_EQ(GmMapGetTravelFlags(40), 7u);
    At(41).kind = 2;
    EXPECT_EQ(GmMapGetTravelFlags(40), 4u);
    // A map beyond the unlocked set is not unlocked.
    m_fake.unlocked.resize(1);
    // One word covers ids 0 to 31, while map 41 needs word 1, so the lookup has to respect the
    // count UnlockBits reports.
    EXPECT_EQ(GmMapGetTravelFlags(40), 0u);
}

TEST_F(GmMapHelpers, PortLists) {
    // Chapter ports of the constant table: 0 -> 248, 1 -> 55, 2 -> 194, 3 -> 449, 4 and 5 none.
    for (u32 id : {248u, 55u, 194u, 449u, 857u}) At(id).world = 0;
    At(449).world = At(857).world = 3;
    TArray<u32> ports;
    GmMapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u) << "nothing unlocked";
    Unlock(55);
    Unlock(449);
    Unlock(857);
    GmMapGetPortList(0, &ports);
    std::vector<u32> got(ports.Ptr(), ports.Term());
    // The comparison includes the order, which is not by id. Map 248 is listed although it was
    // never unlocked, while 194, equally locked, is left out.
    EXPECT_EQ(got, (std::vector<u32>{449, 55, 248, 857}));
    m_fake.observer = 1;
    GmMapGetPortList(0, &ports);
    // The array still held four entries from the call before, so a count of 0 also shows that the
    // call replaces the old contents.
    EXPECT_EQ(ports.Count(), 0u);
    m_fake.observer = 0;
    // The unlocks are unchanged, so the shorter lists come from the PvP character and the first
    // argument: 1 leaves only map 248 and 3 leaves nothing.
    m_fake.pvp = 1;
    GmMapGetPortList(1, &ports);
    got.assign(ports.Ptr(), ports.Term());
    EXPECT_EQ(got, (std::vector<u32>{248}));
    GmMapGetPortList(3, &ports);
    EXPECT_EQ(ports.Count(), 0u);
}

// Outside world 2 the answer is 4, as it is for a map without a side. Sides 0 and 1 are returned
// as they are, whatever the threshold. Side 4 is settled by the territory value: 49 against a
// threshold of 50 gives 1, and 50 gives 0, so reaching the threshold is enough.
TEST_F(GmMapHelpers, ContestedFaction) {
    struct Case {
        u32 world, side, threshold, frontier, expected;
    } cases[] = {
        {0, 1, 0, 0, 4},   {2, 0, 0, 0, 0},   {2, 1, 9, 0, 1}, {2, MISSION_SIDE_NONE, 0, 0, 4},
        {2, 4, 50, 49, 1}, {2, 4, 50, 50, 0},
    };
    for (const Case &c : cases) {
        At(90).world = c.world;
        At(90).side = c.side;
        At(90).sideThreshold = c.threshold;
        m_fake.frontier = c.frontier;
        EXPECT_EQ(GmMapGetLocationFaction(90), c.expected) << c.world << " " << c.side << " " << c.frontier;
    }
    EXPECT_EQ(GmMapFactionTeamColor(0), 1u);
    EXPECT_EQ(GmMapFactionTeamColor(1), 2u);
    EXPECT_EQ(GmMapFactionTeamColor(4), 5u);
}

TEST_F(GmMapHelpers, AreaRectAndAtlasPoints) {
    ConstMissionClientData &row = At(60);
    u32 outpost[4] = {100, 200, 300, 400}, game[4] = {500, 600, 700, 800};
    std::copy(outpost, outpost + 4, row.rect1);
    std::copy(game, game + 4, row.rect2);
    m_fake.mapKind = MISSION_MAP_OUTPOST;
    EXPECT_EQ(GmMapGetAreaRect(60).left, 100u);
    m_fake.mapKind = MISSION_MAP_GAME;
    EXPECT_EQ(GmMapGetAreaRect(60).left, 500u);
    std::fill(row.rect2, row.rect2 + 4, 0u);
    // With the game rectangle all zero, the outpost one is used even on a game map.
    EXPECT_EQ(GmMapGetAreaRect(60).left, 100u);

    GmMapRect area = {500, 600, 700, 800};
    // The position is 960 in from the map's left edge and 192 down from its upper edge. At 96
    // world units per atlas unit that is 10 and 2, added to the area's corner at (500, 600). World
    // y grows upwards and atlas y downwards, hence the subtraction from 9600.
    GmMapPoint p = GmMapWorldToAtlas(-4800 + 960, 9600 - 192, area);
    EXPECT_FLOAT_EQ(p.x, 510);
    EXPECT_FLOAT_EQ(p.y, 602);
    // Left and right are both 40, so the area has no width to scale into, and its corner is
    // returned whatever the position.
    p = GmMapWorldToAtlas(123, 456, {40, 50, 40, 90});
    EXPECT_FLOAT_EQ(p.x, 40);
    EXPECT_FLOAT_EQ(p.y, 50);

    // Quest points: the icon point lifted by 35, else the area's centre, else none.
    m_fake.mapWorld = row.world;
    p = GmMapGetQuestMapPoint(area, 60);
    EXPECT_FLOAT_EQ(p.x, 100);
    EXPECT_FLOAT_EQ(p.y, 65);
    row.x = row.y = 0;
    p = GmMapGetQuestMapPoint(area, 60);
    // The centre is that of the row's own rectangle, (100 + 300) / 2 and (200 + 400) / 2, not of
    // the area passed in, whose centre would be (600, 700). The game rectangle was zeroed above,
    // so the outpost one is used.
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 300);
    std::fill(row.rect1, row.rect1 + 4, 0u);
    EXPECT_FALSE(GmMapPointIsSet(GmMapGetQuestMapPoint(area, 60)));
    // One non-zero coordinate makes the icon point count as set again, so the checks that follow
    // fail for their own reasons and not for want of a point.
    row.x = 5;
    EXPECT_FALSE(GmMapPointIsSet(GmMapGetQuestMapPoint({1, 1, 1, 2}, 60))) << "empty area";
    // The id is one past the table, so it has to be turned away before the row is looked up.
    EXPECT_FALSE(GmMapPointIsSet(GmMapGetQuestMapPoint(area, MISSIONS)));
    m_fake.mapWorld = row.world + 1;
    EXPECT_FALSE(GmMapPointIsSet(GmMapGetQuestMapPoint(area, 60))) << "another world";
}

// An outpost map shows no trail even with no flags set; a game map shows one unless its row
// forbids it.
TEST_F(GmMapHelpers, TrailRule) {
    EXPECT_FALSE(GmMapShowsTrail(MISSION_MAP_OUTPOST, 0));
    EXPECT_TRUE(GmMapShowsTrail(MISSION_MAP_GAME, 0));
    EXPECT_FALSE(GmMapShowsTrail(MISSION_MAP_GAME, GM_MAP_ROW_NO_TRAIL));
}

} // namespace gmmaphelpers_test

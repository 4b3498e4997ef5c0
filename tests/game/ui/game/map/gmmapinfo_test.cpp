/*
 * Checks what the panel for one map location shows and what travel it would request: its child
 * controls and form name, the travel record, the ports on offer and the wedge drawn toward the map
 * point. The fixture copies the mission table into its own rows, and a row source and a character
 * seam answer from them. A test edits rows or unlock bits first and then calls the panel code. The
 * wedge cases are pure geometry and need none of that data.
 */
#include "game/ui/game/map/gmmapinfo.h"

#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmaphelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gmmapinfo_test {

// The callbacks take no context argument, so these pointers lead them to the vectors of the
// running fixture; SetUp must set them before any panel code runs.
std::vector<ConstMissionClientData> *s_rows;
std::vector<u32> *s_unlocked;

const ConstMissionClientData *Row(u32 mapId) {
    return &s_rows->at(mapId);
}
void Unlocked(const u32 **words, u32 *count) {
    *words = s_unlocked->data();
    *count = (u32)s_unlocked->size();
}
// Preferred district: territory from the map id, language 3.
void Preferred(u32 mapId, u32 *territory, u32 *language) {
    *territory = mapId % 7;
    *language = 3;
}

class GmMapInfo : public testing::Test {
protected:
    void SetUp() override {
        for (u32 id = 0; id < MISSIONS; ++id) {
            // Each row starts from the real table, with the fields these tests branch on levelled.
            // A test then sets just the flag, kind or world it is about.
            ConstMissionClientData row = *ConstMissionGetClientData(id);
            row.flags = 0;
            row.kind = 0;
            row.world = 1;
            m_rows.push_back(row);
        }
        s_rows = &m_rows;
        s_unlocked = &m_unlocked;
        GmMapSetRowSource(Row);
        m_char = g_gameCharCliSeam.Defaults();
        // Only the unlock bits are replaced; the other entries keep the seam's defaults.
        m_char.charCliGetUnlockBits = Unlocked;
        g_gameCharCliSeam.Register(&m_char);
    }
    void TearDown() override {
        GmMapSetRowSource(nullptr);
        g_gameCharCliSeam.Register(nullptr);
    }
    // One bit per map id: 55 sets bit 23 of word 1, 194 sets bit 2 of word 6.
    void Unlock(u32 id) { m_unlocked[id / 32] |= 1u << (id % 32); }
    std::vector<u32> Children(u32 mapId) {
        TArray<u32> codes;
        GmMapInfoChildren(mapId, &codes);
        return std::vector<u32>(codes.Ptr(), codes.Term());
    }
    std::vector<ConstMissionClientData> m_rows;
    // 28 words hold 896 bits, so ids up to 895 fit.
    std::vector<u32> m_unlocked = std::vector<u32>(28);
    GameCharCliProcs m_char;
};

TEST_F(GmMapInfo, ChildrenAndForms) {
    EXPECT_EQ(Children(10), (std::vector<u32>{0, 1, 2, 3, 6, 7, 8, 10}));
    EXPECT_STREQ(GmMapInfoFormName(10), "GmMapInfo");
    m_rows[11].kind = MISSION_KIND_GUILD_HALL;
    EXPECT_EQ(Children(11), (std::vector<u32>{0, 1, 2, 6, 7, 8, 10}))
        << "a guild hall has no district control";
    EXPECT_STREQ(GmMapInfoFormName(11), "GmMapInfo-GuildHall");
    m_rows[12].flags = GM_MAP_ROW_PORT_LIST;
    // The three port controls follow the common ones instead of being sorted in; the comparison
    // covers order as well as content.
    EXPECT_EQ(Children(12), (std::vector<u32>{0, 1, 2, 3, 6, 7, 8, 10, 4, 5, 9}));
    EXPECT_STREQ(GmMapInfoFormName(12), "GmMapInfo-UsingPortList");
    // With the successor flag the districts come from map 14; row 12 lacks the flag and answers
    // with its own id.
    m_rows[13].flags = MISSION_FLAG_SUCCESSOR;
    m_rows[13].successor = 14;
    EXPECT_EQ(GmMapInfoDistrictMap(13), 14u);
    EXPECT_EQ(GmMapInfoDistrictMap(12), 12u);
}

TEST_F(GmMapInfo, TravelRecordFollowsTheSelections) {
    GmMapInfoState state;
    GmMapInfoCreate(&state, 20, 5, 6, Preferred);
    EXPECT_TRUE(GmMapInfoCanTravel(state));
    EXPECT_EQ(state.travel.mapId, 20u);
    // Preferred gives 20 % 7 = 6.
    EXPECT_EQ(state.travel.territory, 6u);
    EXPECT_EQ(state.travel.language, 3u);
    EXPECT_EQ(state.travel.district, 0);
    GmMapInfoSetDistrict(&state, 2, 4, 5);
    EXPECT_EQ(state.travel.district, 5);
    EXPECT_EQ(state.travel.language, 4u);
    u32 words[4];
    // The memcpy below reads the record as four u32 words, so its size must match exactly.
    static_assert(sizeof(GmMapInfoTravel) == sizeof(words));
    memcpy(words, &state.travel, sizeof(words));
    EXPECT_EQ(std::vector<u32>(words, words + 4), (std::vector<u32>{4, 5, 20, 2}))
        << "language, district, map, territory";
}

TEST_F(GmMapInfo, PortListsOfferOtherWorldsOnly) {
    // Chapter ports 55 (chapter 1) and 194 (chapter 2), home port 248; the location lies in world 1.
    m_rows[30].flags = GM_MAP_ROW_PORT_LIST;
    m_rows[55].world = 1;
    m_rows[194].world = 2;
    m_rows[248].world = 0;
    GmMapInfoState state;
    GmMapInfoCreate(&state, 30, 0, 0, Preferred);
    EXPECT_FALSE(GmMapInfoCanTravel(state)) << "nothing unlocked: no port, Travel disabled";
    EXPECT_EQ(state.travel.mapId, 30u);

    Unlock(55);
    Unlock(194);
    GmMapInfoCreate(&state, 30, 0, 0, Preferred);
    std::vector<u32> ports(state.ports.Ptr(), state.ports.Term());
    // Port 248 is offered though its own bit was never set, yet it was absent while nothing was
    // unlocked.
    EXPECT_EQ(ports, (std::vector<u32>{194, 248})) << "port 55 lies in the location's own world";
    EXPECT_TRUE(GmMapInfoCanTravel(state));
    EXPECT_EQ(state.travel.mapId, 194u);
    EXPECT_TRUE(GmMapInfoSelectPort(&state, 248, Preferred));
    EXPECT_EQ(state.travel.mapId, 248u);
    EXPECT_EQ(state.travel.territory, 248u % 7);
    // A port outside the list is refused and the earlier choice of 248 stays in the record.
    EXPECT_FALSE(GmMapInfoSelectPort(&state, 55, Preferred));
    EXPECT_EQ(state.travel.mapId, 248u);
}

TEST_F(GmMapInfo, WedgeTowardTheMapPoint) {
    struct Case {
        float px, py;
        u32 indices;
    } cases[] = {
        {50, 50, 0},   // inside the box on both axes
        {50, 200, 3},  // above
        {-30, 50, 3},  // left
        {-30, -40, 6}, // outside on both axes
    };
    for (const Case &c : cases) {
        GmMapInfoWedge w = GmMapInfoWedgeOf(c.px, c.py, 0, 0, 100, 100);
        EXPECT_EQ(w.indexCount, c.indices) << c.px << "," << c.py;
        // Vertex 0 is the map point, even when no triangle is drawn.
        EXPECT_EQ(w.vertices[0][0], c.px);
    }
    GmMapInfoWedge w = GmMapInfoWedgeOf(-30, -40, 0, 0, 100, 100);
    EXPECT_EQ(w.vertices[1][0], 5);   // near x: the box's left
    EXPECT_EQ(w.vertices[1][1], 4);   // near y: the box's bottom
    EXPECT_EQ(w.vertices[2][0], 96);  // far x
    EXPECT_EQ(w.vertices[3][1], 103); // far y
    // Two triangles share the edge from the point (0) to the near corner (1); one reaches the far
    // x vertex, the other the far y vertex.
    EXPECT_EQ(std::vector<u16>(w.indices, w.indices + 6), (std::vector<u16>{0, 2, 1, 0, 1, 3}));
}

} // namespace gmmapinfo_test

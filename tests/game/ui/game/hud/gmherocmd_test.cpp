// The hero commander slots and the posse roster: slots kept while heroes come and go, enumeration, and the
// roster's dolls, shared selection and sizes.
#include "game/gamemsg.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "game/ui/game/hud/gmposse.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmherocmd_test {

// Builds a party in the fake state and checks how its heroes are given commander slots, then how
// rosters show them as dolls. A slot is a fixed place that a hero keeps, while the roster index is
// its position in the party and shifts when others leave. The fake party does not report its
// changes, so slot tests change it first and then call refresh, add or remove. Roster tests send
// the party messages themselves and read dolls back by child code, which is built from the agent
// id.
constexpr u32 PLAYER = 1, OTHER = 2, PLAYER_AGENT = 50;

class HeroCommanderTest : public HudTest {
protected:
    // The game context is created on top of the base fixture and destroyed before it. The player's
    // id and agent must be set before a test refreshes the slots or creates a roster, since
    // ownership and the default selection rest on them.
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        GmContextCreate();
        State().party.playerId = PLAYER;
        State().controlled = PLAYER_AGENT;
        State().playerAgents[PLAYER] = PLAYER_AGENT;
    }
    void TearDown() override {
        GmContextDestroy();
        HudTest::TearDown();
    }
    // The own party's heroes {hero id, owner}; each hero's agent is 100 + its id.
    void SetHeroes(std::initializer_list<std::pair<u32, u32>> heroes) {
        std::vector<PartyHero> list;
        State().party.heroData.clear();
        for (auto [hero, owner] : heroes) {
            list.push_back(PartyHero{100 + hero, owner, hero, {0, 0}, 0});
            CharHeroData data{};
            data.hero = hero;
            data.agent = 100 + hero;
            State().party.heroData.push_back(data);
        }
        State().party.heroes[0] = list;
    }
    // A hero without a record gives 99 for both values. Slots run from 0 to 6, so this cannot be
    // taken for a real one.
    static std::pair<u32, u32> SlotAndRoster(u32 hero) {
        const GmHeroCommanderRecord *record = GmHeroCommanderFind(hero);
        return record ? std::make_pair(record->slotIndex, record->heroIndex) : std::make_pair(99u, 99u);
    }
};

TEST_F(HeroCommanderTest, HeroesKeepTheirSlotsWhileOthersLeave) {
    constexpr u32 A = 11, B = 12, C = 13, D = 14;
    SetHeroes({{A, PLAYER}, {B, PLAYER}, {C, PLAYER}});
    GmHeroCommanderRefresh();
    EXPECT_EQ(SlotAndRoster(C), std::make_pair(2u, 2u));
    std::vector<u32> changed;
    (void)changed;
    // The party changes before the removal is reported. C moves up from position 1 + 1 to 1 in the
    // list but must stay in slot 2, so a hero's place does not jump when another leaves.
    SetHeroes({{A, PLAYER}, {C, PLAYER}});
    GmHeroCommanderRemove(B);
    EXPECT_EQ(SlotAndRoster(C), std::make_pair(2u, 1u)); // the slot stays, the roster index drops
    EXPECT_EQ(GmHeroCommanderFind(B), nullptr);
    SetHeroes({{A, PLAYER}, {C, PLAYER}, {D, PLAYER}});
    ASSERT_NE(GmHeroCommanderAdd(D), nullptr);
    EXPECT_EQ(SlotAndRoster(D), std::make_pair(1u, 2u)); // the lowest free slot
    EXPECT_EQ(GmHeroCommanderGetSlot(1)->heroId, D);
    // There are seven slots, 0 to 6, so 7 is the first index outside and gives null.
    EXPECT_EQ(GmHeroCommanderGetSlot(7), nullptr);
}

TEST_F(HeroCommanderTest, EnumerationSkipsFreeSlots) {
    SetHeroes({{21, PLAYER}, {22, PLAYER}, {23, PLAYER}, {24, PLAYER}});
    GmHeroCommanderRefresh();
    SetHeroes({{22, PLAYER}, {24, PLAYER}});
    // The second refresh frees slots 0 and 2 without closing the gaps; 22 and 24 stay in 1 and 3.
    GmHeroCommanderRefresh(); // slots {free, 22, free, 24}
    u32 index = 0;
    std::vector<u32> seen;
    // The index is the state of the walk and must be kept between calls. It passes over free slots
    // and ends at 7, one past the last slot.
    while (const GmHeroCommanderRecord *record = GmHeroCommanderEnum(&index))
        seen.push_back(record->slotIndex);
    EXPECT_EQ(seen, (std::vector<u32>{1, 3}));
    EXPECT_EQ(index, 7u);
}

TEST_F(HeroCommanderTest, StrangersAndAnEighthHeroGetNoSlot) {
    SetHeroes({{1, PLAYER},
               {2, PLAYER},
               {3, PLAYER},
               {4, PLAYER},
               {5, PLAYER},
               {6, PLAYER},
               {7, PLAYER},
               {8, PLAYER},
               {9, OTHER}});
    GmHeroCommanderRefresh();
    // Heroes take slots in party order, so hero 1 gets slot 0 and hero 7 gets slot 6. Hero 8
    // belongs to the player too but finds none left, and adding it by hand gives null as well.
    for (u32 hero = 1; hero <= 7; ++hero) EXPECT_EQ(SlotAndRoster(hero).first, hero - 1);
    EXPECT_EQ(GmHeroCommanderFind(8), nullptr);
    EXPECT_EQ(GmHeroCommanderAdd(8), nullptr);
    EXPECT_EQ(GmHeroCommanderAdd(9), nullptr); // another player's hero
}

// ---- The posse roster.

class PosseRosterTest : public HeroCommanderTest {
protected:
    // Each roster takes the next child code, so two can live under the same view at once. The name
    // tells them apart.
    u32 Roster(const wchar *name = u"Posse") {
        const u32 id = FrameCreate(m_host.View(), 0, m_next++, GmPosseRosterProc, nullptr, name);
        FrameSetPosition(id, {0, 0}, {300, 100});
        FrameUpdatePositions();
        return id;
    }
    static u32 Selected(u32 roster) {
        u32 agent = 0;
        FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
        return agent;
    }
    // Counts the child codes in use from first to last, both included. Placeholders have low codes
    // and real dolls start at CHILD_DOLL_AGENT_FIRST, so 0 to 7 counts placeholders alone.
    static u32 Dolls(u32 roster, u32 first, u32 last) {
        u32 count = 0;
        for (u32 code = first; code <= last; ++code) count += FrameGetChild(roster, code) != 0;
        return count;
    }
    // The message points to a local record, which has to live until the broadcast returns. The
    // party in the fake state is not touched.
    void Added(u32 hero) {
        const PartyHero record{100 + hero, PLAYER, hero, {0, 0}, 0};
        UiMsgPartyHero msg{0, &record};
        FrameBroadcastMessage(UI_MSG_PARTY_HERO_ADDED, &msg, nullptr);
    }
    void Removed(u32 hero) {
        UiMsgPartyHeroRemoved msg{0, 100 + hero, PLAYER, PLAYER};
        FrameBroadcastMessage(UI_MSG_PARTY_HERO_REMOVED, &msg, nullptr);
    }
    u32 m_next = 500;
};

TEST_F(PosseRosterTest, PlayerHeroesAndPlaceholders) {
    const u32 roster = Roster();
    EXPECT_EQ(FrameGetChild(roster, PLAYER_AGENT + CHILD_DOLL_AGENT_FIRST) != 0, true);
    // The player's doll and seven placeholders make eight places. A hero that joins takes over a
    // placeholder, which leaves six.
    EXPECT_EQ(Dolls(roster, 0, 7), 7u);
    EXPECT_EQ(Selected(roster), PLAYER_AGENT);
    Added(31);
    EXPECT_NE(FrameGetChild(roster, 131 + CHILD_DOLL_AGENT_FIRST), 0u);
    EXPECT_EQ(Dolls(roster, 0, 7), 6u);
    // A removed hero this roster has no doll of is ignored.
    Removed(77);
    EXPECT_EQ(Dolls(roster, 0, 7), 6u);
}

TEST_F(PosseRosterTest, SelectionIsSharedAndFallsBackToThePlayer) {
    // The hero is in the party before the rosters are created, so both build its doll at once, for
    // agent 100 + 31 = 131.
    SetHeroes({{31, PLAYER}});
    const u32 skills = Roster(u"Skills"), inventory = Roster(u"Inventory");
    FrameSendMessage(inventory, POSSE_MSG_SELECT, (void *)(unsigned_ptr)131, nullptr);
    EXPECT_EQ(Selected(skills), 131u);
    EXPECT_EQ(Selected(inventory), 131u);
    // Removing the selected hero must reset the shared selection, or both rosters would point to
    // an agent that has no doll.
    Removed(31);
    EXPECT_EQ(Selected(skills), PLAYER_AGENT);
    EXPECT_EQ(Selected(inventory), PLAYER_AGENT);
    EXPECT_EQ(FrameGetChild(skills, 131 + CHILD_DOLL_AGENT_FIRST), 0u);
    FrameDestroy(skills);
    FrameDestroy(inventory);
    // The shared state goes with the last roster, so 0 is expected after both are destroyed.
    EXPECT_EQ(GmPosseRosterGetShared(), 0u);
}

TEST_F(PosseRosterTest, DollSizes) {
    // The width is divided by the number of dolls: 300 / 8 = 37.5. With 400 the result of 50 is
    // cut to 45, and a negative width gives 0.
    EXPECT_FLOAT_EQ(GmPosseRosterDollSize(300, 8), 37.5f);
    EXPECT_FLOAT_EQ(GmPosseRosterDollSize(400, 8), 45.0f);
    EXPECT_FLOAT_EQ(GmPosseRosterDollSize(-5, 8), 0.0f);
    const u32 roster = Roster();
    const FrameVec2 size = FrameMeasure(roster, {300, 0});
    EXPECT_FLOAT_EQ(size.x, 300);
    // The height is one and a half times the doll size for eight places: 37.5 * 1.5 = 56.25.
    EXPECT_FLOAT_EQ(size.y, 56.25f);
}

} // namespace gmherocmd_test

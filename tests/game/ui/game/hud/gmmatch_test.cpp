// The match introduction: which games show it, the ring's radius and order (unranked teams last), the
// cards' start times, and the ring going away with its last card.
#include "engine/controls/ctltext.h"
#include "game/ui/game/hud/gmmatch.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gmmatch_test {

// Frames of 1/50 s for that many seconds.
void Advance(f32 seconds) {
    for (; seconds > 0.001f; seconds -= 0.02f) HudHost::Step(seconds < 0.02f ? seconds : 0.02f);
}

class MatchTest : public HudTest {
protected:
    void Teams(std::vector<HudFakeState::Team> teams, u32 mapType = 3) {
        State().mapKind = MISSION_MAP_GAME;
        State().mapType = mapType;
        State().teams = std::move(teams);
    }
    u32 Ring() const { return FrameGetChild(m_host.View(), GM_MATCH_CODE); }
    // The card centres relative to the ring's centre.
    std::vector<FrameVec2> Centres(const std::vector<u32> &tokens) const {
        FrameUpdatePositions();
        const FrameRect ring = FrameGetFrameRect(Ring());
        std::vector<FrameVec2> out;
        for (u32 token : tokens) {
            const FrameRect r = FrameGetFrameRect(FrameGetChild(Ring(), token));
            out.push_back(
                {(r.x0 + r.x1) / 2 - (ring.x0 + ring.x1) / 2, (r.y0 + r.y1) / 2 - (ring.y0 + ring.y1) / 2});
        }
        return out;
    }
};

TEST_F(MatchTest, OnlyCompetitiveGamesWithTwoOrMoreTeamsShowIt) {
    struct Case {
        u32 mapKind, mapType, teams;
        bool shown;
    };
    const Case cases[] = {{MISSION_MAP_GAME, 3, 2, true},  {MISSION_MAP_GAME, 12, 2, true},
                          {MISSION_MAP_GAME, 16, 3, true}, {MISSION_MAP_GAME, 4, 2, false},
                          {MISSION_MAP_GAME, 3, 1, false}, {MISSION_MAP_OUTPOST, 3, 2, false}};
    for (const Case &c : cases) {
        std::vector<HudFakeState::Team> teams;
        for (u32 i = 0; i < c.teams; ++i) teams.push_back({i + 1, 10 + i});
        Teams(teams, c.mapType);
        State().mapKind = c.mapKind;
        GmMatchShow(m_host.View());
        EXPECT_EQ(Ring() != 0, c.shown) << c.mapType << " " << c.teams;
        if (Ring()) FrameDestroy(Ring());
    }
}

TEST_F(MatchTest, TwoTeamsSitAboveAndBelowAndAppearTogetherAtTwoSeconds) {
    Teams({{1, 10, 2}, {2, 11, 1}});
    GmMatchShow(m_host.View());
    ASSERT_NE(Ring(), 0u);
    FrameSetPosition(Ring(), {0, 0}, FrameGetScreenSize());
    // Rank 1 first: straight above the centre at the radius, rank 2 below.
    const std::vector<FrameVec2> c = Centres({2, 1});
    EXPECT_NEAR(c[0].x, 0, 0.01f);
    EXPECT_NEAR(c[0].y, 100, 0.01f);
    EXPECT_NEAR(c[1].y, -100, 0.01f);
    const u32 a = FrameGetChild(Ring(), 1), b = FrameGetChild(Ring(), 2);
    Advance(1.95f);
    EXPECT_EQ(FrameGetOpacity(a), 0.0f);
    Advance(0.55f);
    EXPECT_NEAR(FrameGetOpacity(a), 0.5f, 0.06f);
    EXPECT_NEAR(FrameGetOpacity(b), FrameGetOpacity(a), 0.001f);
    // Shown 10 s after the start, faded over 0.5 s, and the ring goes with its last card.
    Advance(9.7f);
    ASSERT_TRUE(FrameIsValid(a));
    EXPECT_LT(FrameGetOpacity(a), 1.0f);
    Advance(0.5f);
    EXPECT_EQ(Ring(), 0u);
}

TEST_F(MatchTest, FiveTeamsMakeAWideRingStaggeredWithTheUnrankedLast) {
    Teams({{1, 10, 0}, {2, 11, 3}, {3, 12, 1}, {4, 13, 0}, {5, 14, 2}});
    GmMatchShow(m_host.View());
    ASSERT_NE(Ring(), 0u);
    FrameSetPosition(Ring(), {0, 0}, FrameGetScreenSize());
    // Ranks 1, 2, 3 go round the ring first, then the unranked teams.
    const std::vector<FrameVec2> c = Centres({3, 5, 2, 1, 4});
    const f32 step = 2 * 3.14159265f / 5;
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(c[i].x, 240 * std::sin(step * (f32)i), 0.05f) << i;
        EXPECT_NEAR(c[i].y, 240 * std::cos(step * (f32)i), 0.05f) << i;
    }
    for (u32 i = 3; i < 5; ++i) EXPECT_NEAR(std::hypot(c[i].x, c[i].y), 240, 0.05f);
    // Each card starts 0.2 s after the one before it.
    Advance(2.1f);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(Ring(), 3)), 0.0f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Ring(), 5)), 0.0f);
    Advance(0.2f);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(Ring(), 5)), 0.0f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Ring(), 2)), 0.0f);
    EXPECT_NEAR(GmMatchRadius(3), 200, 0);
}

TEST_F(MatchTest, ACardNamesTheTeamItsTerritoryAndRank) {
    Teams({{1, 10, 4, 1500}, {2, 11, 0, 0}});
    State().party.names[10] = u"Ravens";
    GmMatchShow(m_host.View());
    ASSERT_NE(Ring(), 0u);
    Tick(0);
    auto text = [&](u32 token, u32 code) {
        TArray<wchar> t;
        CtlTextGetDecodedText(FrameGetChild(FrameGetChild(Ring(), token), code), &t);
        return Narrow(t.Ptr());
    };
    EXPECT_EQ(text(1, GM_MATCH_CARD_CHILD_RANK), "4 (rating 1,500)");
    EXPECT_EQ(text(2, GM_MATCH_CARD_CHILD_RANK), "Unranked (rating 1,000)");
    EXPECT_NE(FrameGetChild(FrameGetChild(Ring(), 1), GM_MATCH_CARD_CHILD_FIGURE), 0u);
}

} // namespace gmmatch_test

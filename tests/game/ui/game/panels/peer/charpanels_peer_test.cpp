// The character's panels on the real character client against tnpeer_game. attribraise.tgs: the character
// of primary profession 5 with 7 points left and that profession's attributes 0 to 2; the attribute list
// shows them, and a row's increase button sends the raise request (character message 13 {agent, sequence,
// attribute}). score.tgs: the match's score history in columns 0 and 2, two slices and then a third one
// appended (message 193); the score chart's graph, open before they come, follows them. mission.tgs: three
// score entries of the mission client (message 421), the second one removed again; the score boxes, open
// before they come, show a box for each entry left.
#include "engine/agent/agint.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frint.h"
#include "engine/map/map.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclimorale.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/score.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/char/peer/charpeertest.h"
#include "tests/game/net/cli/gctest.h"

namespace charpanels_peer_test {

using namespace gctest;

class CharPanelsPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameTimerRegister();
        FrameCoreStartup(1024, 768, 1);
        GcAgentRegister();
        MissionCliRegister();
        CharCliRegister();
        InContext([&] {
            CharCliGetContext();
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
            ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_list && FrameIsValid(m_list)) FrameDestroy(m_list);
            if (m_chart && FrameIsValid(m_chart)) FrameDestroy(m_chart);
            if (m_boxes && FrameIsValid(m_boxes)) FrameDestroy(m_boxes);
            FrameCoreShutdown();
            if (MapIsCreated()) MapDestroy();
        });
        GcGamePeerTest::TearDown();
        g_frameTimerSeam.Register(nullptr);
        UnregisterCharacterClients();
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    u32 Controlled() {
        return In([] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            return object ? object->m_agent : 0u;
        });
    }
    u32 m_list = 0, m_chart = 0, m_boxes = 0;
};

TEST_F(CharPanelsPeerTest, ThePlusButtonSendsTheRaise) {
    JoinWith("attribraise.tgs");
    // The script's last line: 7 points left.
    ASSERT_TRUE(Pump([&] {
        const u32 agent = Controlled();
        return agent && In([agent] { return CharCliAgentGetAttributePoints(agent) == 7; });
    }));
    const u32 agent = Controlled();
    u32 inc = 0;
    InContext([&] {
        m_list = FrameCreate(0, 0, 171, AttribListProc, nullptr, nullptr);
        FrameSetPosition(m_list, {10, 10}, {300, 200});
        AttribListSetAgent(m_list, agent);
        FrameUpdatePositions();
        for (u32 attribute = 0; attribute < 3; ++attribute)
            EXPECT_NE(AttribListGetRow(m_list, attribute), 0u);
        const u32 plus = FrameGetChild(AttribListGetRow(m_list, 1), ATTRIB_ROW_INC);
        EXPECT_TRUE(FrameIsShown(plus));
        inc = FrameGetChild(plus, 0);
    });
    ASSERT_NE(inc, 0u);
    InContext([&] {
        ASSERT_TRUE(FrameIsEnabled(inc));
        FrameSendMessage(inc, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    });
    ASSERT_TRUE(Pump([&] { return !GameMessages(13).empty(); }));
    const tnpeer::Message raise = GameMessages(13).front();
    EXPECT_EQ(raise.fields[0].ints, std::vector<u32>{agent});
    EXPECT_EQ(raise.fields[2].ints, std::vector<u32>{1});
}

TEST_F(CharPanelsPeerTest, TheScoreChartFollowsTheServersSlices) {
    InContext([&] {
        // The chart's graph at its first size, not laid out: its list and bar and its time labels need the
        // interface's text styles and fonts, which this test leaves alone.
        m_chart =
            FrameCreate(0, 0, 59, ScoreHistoryProc, (void *)(unsigned_ptr)ScoreChartLastType(), nullptr);
    });
    JoinWith("score.tgs");
    ASSERT_TRUE(Pump([&] { return In([] { return ScoreTableGetSliceCount() == 3; }); }));
    const ScoreHistoryState state = In([&] {
        ScoreHistoryState s{};
        FrameSendMessage(m_chart, SCORE_HISTORY_MSG_QUERY, nullptr, &s);
        return s;
    });
    // Column 0 names no team; team 2's curve joins its three samples: two segments of two triangles.
    ASSERT_EQ(state.teamCount, 1u);
    EXPECT_EQ(state.teams[0], 2u);
    EXPECT_EQ(state.vertices[0], 12u);
}

TEST_F(CharPanelsPeerTest, TheScoreBoxesFollowTheMissionsScores) {
    InContext([&] {
        m_boxes = FrameCreate(0, 0, 60, ScoreBoxProc, nullptr, nullptr);
        FrameSetPosition(m_boxes, {100, 100}, {466, 208});
    });
    JoinWith("mission.tgs");
    // The script's last score line removes the entry of slot 1; the entries of slots 0 and 2 stay.
    ASSERT_TRUE(Pump([&] {
        return In([] { return MissionCliScoreGet(0) && MissionCliScoreGet(2) && !MissionCliScoreGet(1); });
    }));
    InContext([&] {
        for (u32 slot = 0; slot < SCORE_BOX_SLOTS; ++slot)
            EXPECT_EQ(FrameGetChild(m_boxes, slot) != 0, slot == 0 || slot == 2) << slot;
        // Slot 2 keeps a running clock; slot 0 has no clock.
        EXPECT_NE(FrameGetChild(FrameGetChild(m_boxes, 2), SCORE_BOX_CHILD_CLOCK), 0u);
        EXPECT_EQ(FrameGetChild(FrameGetChild(m_boxes, 0), SCORE_BOX_CHILD_CLOCK), 0u);
    });
}

} // namespace charpanels_peer_test

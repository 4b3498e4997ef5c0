// The game view's input against live agent views (the camera's fixture of plain records): the key that first
// clears the manual target and then closes the floating dialogs, and the hint that quick repeated actions on
// an agent bring in the maps that teach them.
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/agentview/avapi.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewint.h"
#include "game/ui/game/gmviewseam.h"
#include "tests/game/agentview/avtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gminput_test {

constexpr u32 KEY_CLEAR_OR_CLOSE = 302;
constexpr u32 TEXT_CLICK_HINT = 2243;
constexpr u32 ACTION_DEFAULT = 0;

std::vector<std::u16string> s_hints;
u32 s_performed = 0;

i32 HintRecorder(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_HINT) {
        const GameMsgHint &hint = *(const GameMsgHint *)data;
        s_hints.push_back(hint.text ? std::u16string(hint.text) : u"");
    }
    return FrameDefProc(hdr, data, out);
}

class GmInputTest : public testing::Test, protected avtest::AvFixture {
protected:
    void SetUp() override {
        Start();
        TimeSetContextClock(0x1000000, 0);
        PrefInit();
        s_hints.clear();
        s_performed = 0;
        s_map = TeachingMap();
        m_mission = g_missionCliSeam.Defaults();
        m_mission.missionCliGetMap = [] { return (u32)MISSION_MAP_GAME; };
        m_mission.missionCliGetMapId = [] { return s_map; };
        g_missionCliSeam.Register(&m_mission);
        m_panels = g_gmViewPanelSeam.Defaults();
        m_panels.coreActionGetDefault = [](u32) { return ACTION_DEFAULT; };
        m_panels.coreActionPerform = [](u32, u32, u32) { ++s_performed; };
        g_gmViewPanelSeam.Register(&m_panels);
        GmViewResetForTest();
        m_view = FrameCreate(0, 0, 6, FrameDefProc, nullptr, nullptr);
        const u32 recorder = FrameCreate(0, 0, 7, HintRecorder, nullptr, nullptr);
        FrameRegisterMessage(recorder, UI_MSG_HINT);
    }
    void TearDown() override {
        g_gmViewPanelSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        PrefTestReset();
        Stop();
    }
    // A map whose row teaches actions on agents (word 2 is 7 or 11) and lacks flag 0x40000.
    static u32 TeachingMap() {
        for (u32 map = 1; map < MISSIONS; ++map) {
            const ConstMissionClientData *row = ConstMissionGetClientData(map);
            if ((row->loadingArt == 7 || row->loadingArt == 11) && !(row->flags & 0x40000)) return map;
        }
        return 0;
    }
    static void Char(u32 id, float x) {
        Agent(id, x, 0);
        AvCreateChar(id, 0);
        AvUpdate(0);
    }

    static inline u32 s_map = 0;
    MissionCliProcs m_mission{};
    GmViewPanelProcs m_panels{};
    u32 m_view = 0;
};

TEST_F(GmInputTest, TheClearKeyDropsTheManualTargetFirstAndThenClosesTheDialogs) {
    Char(2, 100);
    AvSelectAgent(2);
    ASSERT_EQ(AvGetManualTarget(), 2u);
    // A plain frame at the quest dialog's code stands in for the dialog.
    ASSERT_NE(FrameCreate(m_view, 0, CONTROL_DIALOG_FIRST + (u32)DLG_QUEST, FrameDefProc, nullptr, nullptr), 0u);
    FrameKeyMsg key{};
    key.key = KEY_CLEAR_OR_CLOSE;
    struct Step {
        u32 target;
        bool dialogOpen;
    };
    for (const Step &step : {Step{0, true}, Step{0, false}}) {
        EXPECT_EQ(GmViewOnKeyDown(m_view, key), 1);
        EXPECT_EQ(AvGetManualTarget(), step.target);
        EXPECT_EQ(DialogGetFrame(m_view, DLG_QUEST) != 0, step.dialogOpen);
    }
}

// Five default actions within the decay window show hint 2243 once and start the count again.
TEST_F(GmInputTest, FiveQuickActionsShowTheClickHintOnce) {
    ASSERT_NE(s_map, 0u);
    Char(1, 0);
    Char(2, 100);
    AvSetViewAgent(1);
    ASSERT_EQ(GmViewControlledAgent(), 1u);
    const u32 doubleClick = GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_DBL_CLICK;
    for (u32 i = 0; i < 9; ++i) GmViewInteract(2, 0, doubleClick);
    EXPECT_EQ(s_performed, 9u);
    EXPECT_EQ(s_hints, std::vector<std::u16string>{TextEncodeId(TEXT_CLICK_HINT)});
    EXPECT_FLOAT_EQ(GmViewGetState().clickCounter, 4.0f);
}

} // namespace gminput_test

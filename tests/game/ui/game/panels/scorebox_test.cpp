// The score summary and the score boxes on the HUD bench's stand-in of the game view: one white line or two
// team-coloured halves with a ring beside the half that changed; boxes made, updated and removed by slot,
// their icons by kind, their clock, and the container's orientation and size; a picture of a box's icon.
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/panels/panels.h"
#include "game/ui/game/panels/quest.h"
#include "game/ui/game/panels/score.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace scorebox_test {

std::u16string CodedLiteral(const wchar *plain) {
    const TextCoded *coded = TextEncode(8, {TextParamText(7, plain)});
    return std::u16string(coded, coded + StrLen(coded));
}

u32 Color(u32 text) {
    u32 color = 0;
    FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    return color;
}

class ScoreTest : public HudTest {
protected:
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        HudTest::TearDown();
    }
    u32 m_frame = 0;
};

TEST_F(ScoreTest, TheSummaryShowsOneWhiteLineOrTwoTeamHalves) {
    const std::u16string a = CodedLiteral(u"10"), b = CodedLiteral(u"20"), b2 = CodedLiteral(u"25");
    GameMsgScoreSummary none{0, a.c_str(), 0, b.c_str(), 0};
    m_frame = FrameCreate(m_host.View(), 0, 100, ScoreSummaryProc, &none, nullptr);
    FrameSetPosition(m_frame, {0, 200}, {400, 60});
    FrameUpdatePositions();
    const u32 single = FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_SINGLE);
    ASSERT_NE(single, 0u);
    EXPECT_EQ(Color(single), 0xFFFFFFFFu);
    EXPECT_EQ(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_LEFT), 0u);
    EXPECT_EQ(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_RIGHT), 0u);

    // Teams: two halves in their light colours; the single line stays.
    GameMsgScoreSummary teams{1, a.c_str(), 2, b.c_str(), 0};
    FrameSendMessage(m_frame, SCORE_SUMMARY_MSG_UPDATE, &teams, nullptr);
    const u32 left = FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_LEFT);
    const u32 right = FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_RIGHT);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    EXPECT_EQ(Color(left), ConstColorGetTeamLightArgb(1));
    EXPECT_EQ(Color(right), ConstColorGetTeamLightArgb(2));
    EXPECT_NE(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_SINGLE), 0u);
    // Both texts differ from the single line's: both flash. Then only B changes: only the right one anew.
    FrameDestroy(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_FLASH_LEFT));
    FrameDestroy(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_FLASH_RIGHT));
    GameMsgScoreSummary changed{1, a.c_str(), 2, b2.c_str(), 0};
    FrameSendMessage(m_frame, SCORE_SUMMARY_MSG_UPDATE, &changed, nullptr);
    EXPECT_EQ(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_FLASH_LEFT), 0u);
    EXPECT_NE(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_FLASH_RIGHT), 0u);

    // No team again: the halves go.
    FrameSendMessage(m_frame, SCORE_SUMMARY_MSG_UPDATE, &none, nullptr);
    EXPECT_EQ(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_LEFT), 0u);
    EXPECT_EQ(FrameGetChild(m_frame, SCORE_SUMMARY_CHILD_FLASH_RIGHT), 0u);
}

class ScoreBoxTest : public ScoreTest {
protected:
    void SetUp() override {
        ScoreTest::SetUp();
        if (HasFatalFailure()) return;
        m_label = CodedLiteral(u"Flags");
        m_value = CodedLiteral(u"3");
        m_frame = FrameCreate(m_host.View(), 0, 101, ScoreBoxProc, nullptr, nullptr);
        FrameSetPosition(m_frame, {200, 500}, {466, 208});
        FrameUpdatePositions();
    }
    void Send(u32 slot, const MissionCliScore &record) {
        UiMsgScoreChanged msg{slot, &record};
        FrameBroadcastMessage(UI_MSG_SCORE_CHANGED, &msg, nullptr);
        FrameUpdatePositions();
    }
    u32 Box(u32 slot) const { return FrameGetChild(m_frame, slot); }
    std::u16string m_label, m_value;
    MissionCliScore Record(u32 flags, u32 kind, u32 team) {
        return MissionCliScore{flags, 0,   m_label.c_str(), 0xFFFFEAB8, m_value.c_str(), 0xFFFFFFFF,
                               kind,  team};
    }
};

TEST_F(ScoreBoxTest, BoxesFollowTheirSlotsAndShowIconsByKind) {
    Send(0, Record(0, 0, 1));
    ASSERT_NE(Box(0), 0u);
    EXPECT_NE(FrameGetChild(Box(0), SCORE_BOX_CHILD_LABEL), 0u);
    EXPECT_NE(FrameGetChild(Box(0), SCORE_BOX_CHILD_VALUE), 0u);
    for (u32 kind = 0; kind <= 19; ++kind) {
        Send(1, Record(0, kind, kind % 3)); // team 0 stays untinted
        const bool icon = kind <= 10 || kind == 14 || kind == 16 || kind == 17;
        EXPECT_EQ(FrameGetChild(Box(1), SCORE_BOX_CHILD_ICON) != 0, icon) << kind;
    }
    // Slots past the six are ignored; a removed slot's box goes.
    Send(6, Record(0, 0, 1));
    EXPECT_EQ(Box(6), 0u);
    UiMsgValue removed{1};
    FrameBroadcastMessage(UI_MSG_SCORE_REMOVED, &removed, nullptr);
    EXPECT_EQ(Box(1), 0u);
    EXPECT_NE(Box(0), 0u);
    // An update with a new value rings; the same value does not ring anew.
    ASSERT_EQ(FrameGetChild(Box(0), SCORE_BOX_CHILD_FLASH), 0u);
    m_value = CodedLiteral(u"4");
    Send(0, Record(0, 0, 1));
    const u32 ring = FrameGetChild(Box(0), SCORE_BOX_CHILD_FLASH);
    EXPECT_NE(ring, 0u);
    Send(0, Record(0, 0, 1));
    EXPECT_EQ(FrameGetChild(Box(0), SCORE_BOX_CHILD_FLASH), ring);
}

TEST_F(ScoreBoxTest, TheClockCountsUntilItsFlagGoes) {
    State().clockMs = 61000;
    Send(2, Record(SCORE_BOX_FLAG_CLOCK, 18, 0));
    const u32 clock = FrameGetChild(Box(2), SCORE_BOX_CHILD_CLOCK);
    ASSERT_NE(clock, 0u);
    TArray<wchar> first, second;
    CtlTextGetCodedText(clock, &first);
    State().clockMs = 62000;
    Tick(0.6f);
    CtlTextGetCodedText(clock, &second);
    first.Add(0);
    second.Add(0);
    EXPECT_NE(StrCmp(first.Ptr(), second.Ptr()), 0);
    Send(2, Record(0, 18, 0));
    EXPECT_EQ(FrameGetChild(Box(2), SCORE_BOX_CHILD_CLOCK), 0u);
}

TEST_F(ScoreBoxTest, TheContainerTurnsWithItsPlaceOnTheScreen) {
    FrameVec2 size = FrameMeasure(m_frame, {600, 300});
    EXPECT_EQ(size.x, 466);
    EXPECT_EQ(size.y, 208);
    size = FrameMeasure(m_frame, {300, 600});
    EXPECT_EQ(size.x, 308);
    EXPECT_EQ(size.y, 316);
    Send(0, Record(0, 0, 1));
    Send(1, Record(0, 0, 1));
    u32 orientation = 0;
    FrameSendMessage(m_frame, SCORE_BOX_MSG_GET_ORIENTATION, nullptr, &orientation);
    EXPECT_EQ(orientation & SCORE_BOX_ORIENT_LOWER, 0u);
    // Upper half: rows start at the top edge; slot 1 left of slot 0.
    const FrameRect top0 = FrameGetFrameRect(Box(0)), top1 = FrameGetFrameRect(Box(1));
    EXPECT_LT(top1.x0, top0.x0);
    EXPECT_NEAR(top0.y1, 500 + 208, 0.5f);
    // Moved to the lower half: from the bottom edge.
    FrameSetPosition(m_frame, {200, 20}, {466, 208});
    FrameUpdatePositions();
    FrameSendMessage(m_frame, SCORE_BOX_MSG_GET_ORIENTATION, nullptr, &orientation);
    EXPECT_NE(orientation & SCORE_BOX_ORIENT_LOWER, 0u);
    const FrameRect low0 = FrameGetFrameRect(Box(0));
    EXPECT_NEAR(low0.y1, 20 + 100, 0.5f);
}

TEST_F(ScoreBoxTest, TheMissionStatusHostsTheBoxesOncePanelsAreRegistered) {
    PanelsRegister();
    const u32 status = FrameCreate(m_host.View(), 0, 102, GmMissionStatusProc, nullptr, nullptr);
    const u32 boxes = FrameGetChild(status, MISSION_STATUS_CHILD_SCORE);
    ASSERT_NE(boxes, 0u);
    EXPECT_TRUE(FrameHasClass(boxes, ScoreBoxProc));
    FrameDestroy(status);
    g_gmScoreBoxSeam.Register(nullptr);
    // The registration keeps its table for the process; the test puts the defaults back.
    EXPECT_EQ(g_gmViewDialogSeam.Get()->questLogProc, QuestLogProc);
    g_gmViewDialogSeam.Register(nullptr);
    g_gmViewPanelSeam.Register(nullptr);
}

class ScorePictureTest : public ScoreBoxTest {};

TEST_F(ScorePictureTest, ABoxShowsItsIconFromTheArt) {
    FrameSetPosition(m_frame, {0, 80}, {400, 208});
    FrameUpdatePositions();
    Send(0, Record(0, 1, 0)); // image 1: the art's second cell, untinted
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "score_box");
    const u32 icon = FrameGetChild(Box(0), SCORE_BOX_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    const FrameRect r = FrameGetFrameRect(icon);
    EXPECT_TRUE(Near(PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2)),
                     ArtColor(SCORE_BOX_ICON_ART, 78, 26)));
}

} // namespace scorebox_test

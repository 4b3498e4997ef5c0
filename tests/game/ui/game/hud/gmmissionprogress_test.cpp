// The mission's progress bars: the spring of the one map that smooths them, entries fading in and out by the
// mission client's objectives, the fill they show and the changes they ignore.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmmissionprogress.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmmissionprogress_test {

// A coded text of a text id, kept as a string.
std::u16string Coded(u32 id) {
    return std::u16string(TextEncodeId(id));
}

TEST(GmMissionProgressSpringTest, AJumpFromZeroToOneReachesAboutSixTenthsInHalfASecondWithoutOvershoot) {
    f32 value = 0, velocity = 0;
    f32 highest = 0;
    // 300 steps of 1/60 s make 5 s, and step 30 is the half second. The highest value is tracked
    // on each step, because an overshoot that settled again would not show in the final value.
    for (int i = 1; i <= 300; ++i) {
        GmMissionProgressSpring(&value, &velocity, 1, 1.0f / 60);
        // A critically damped spring with a rate of 4 per second gives the same figure: 1 - (1 +
        // 2) * e^-2 = 0.594.
        if (i == 30) EXPECT_NEAR(value, 0.594f, 0.01f);
        highest = std::max(highest, value);
    }
    EXPECT_LE(highest, 1.0f);
    EXPECT_NEAR(value, 1.0f, 1e-3);
}

class MissionProgressTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        m_host_ = Open("progress", {700, 500, 1000, 700});
    }
    static void Send(u32 msg, u32 index) {
        // Only the objective's index is sent; the bars look up the record themselves. A test must
        // therefore change State().objectives before it calls this.
        UiMsgValue value{index};
        FrameBroadcastMessage(msg, &value, nullptr);
        FrameUpdatePositions();
    }
    static u32 Fill(u32 entry) {
        // The fill sits two levels down, inside the entry's bar. It counts in whole units of a
        // 2048 scale, so a fraction of 0.25 reads as 512.
        const u32 fill = FrameGetChild(FrameGetChild(entry, MISSION_PROGRESS_ENTRY_CHILD_BAR),
                                       MISSION_PROGRESS_BAR_CHILD_FILL);
        u32 current = 0;
        FrameSendMessage(fill, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    static std::u16string Caption(u32 entry) {
        TArray<wchar> text;
        // Compares the coded text, not the decoded one, so the expected captions are simply
        // Coded(id). An empty array is turned into an empty string before its pointer is used.
        CtlTextGetCodedText(FrameGetChild(entry, MISSION_PROGRESS_ENTRY_CHILD_CAPTION), &text);
        return text.Count() ? std::u16string(text.Ptr()) : u"";
    }
    u32 m_host_ = 0;
};

TEST_F(MissionProgressTest, AnAddedBarFadesInOnceAndARemovedOneFadesOutAndGoes) {
    State().objectives[3] = {Coded(743), u"", 0, 0, 0.25f};
    Send(UI_MSG_MISSION_OBJECTIVE_ADDED, 3);
    // An entry's child code is its objective's index.
    const u32 entry = FrameGetChild(m_host_, 3);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(Fill(entry), 512u);
    Send(UI_MSG_MISSION_OBJECTIVE_ADDED, 3); // only restarts the fade
    EXPECT_EQ(FrameGetChild(m_host_, 3), entry);
    Step(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1);

    // Removed, then added again before the fade ends: the old entry fades back in.
    Send(UI_MSG_OBJECTIVE_REMOVED, 3);
    Step(0.1f);
    Send(UI_MSG_MISSION_OBJECTIVE_ADDED, 3);
    EXPECT_EQ(FrameGetChild(m_host_, 3), entry);
    // This ends 0.6 s after the removal, as long as the loop below gives a removed entry to
    // disappear. An entry still there at full opacity proves that adding it again cancelled the
    // removal.
    Step(0.5f);
    ASSERT_TRUE(FrameIsValid(entry));
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1);

    Send(UI_MSG_OBJECTIVE_REMOVED, 3);
    for (int i = 0; i < 6; ++i) Step(0.1f);
    EXPECT_EQ(FrameGetChild(m_host_, 3), 0u);
}

TEST_F(MissionProgressTest, ChangesFollowTheRecordAndIgnoreDroppedOrCaptionlessObjectives) {
    State().objectives[1] = {Coded(743), Coded(744), 0, 0, 0.5f};
    Send(UI_MSG_MISSION_OBJECTIVE_ADDED, 1);
    const u32 entry = FrameGetChild(m_host_, 1);
    ASSERT_NE(entry, 0u);
    struct Case {
        std::u16string caption;
        f32 position;
        bool known;
        u32 fill;
        std::u16string shown;
    };
    // The cases build on each other, so their order matters: the last two expect the fill and
    // caption left by the second. Both offer a fraction of 1, which would read 2048 if it were
    // taken over. The negative fraction must stop at 0 and not wrap round in the unsigned fill.
    const Case cases[] = {
        {Coded(745), 0.75f, true, 1536, Coded(745)}, // followed
        {Coded(746), -0.5f, true, 0, Coded(746)},    // a negative fraction: empty
        {u"", 1.0f, true, 0, Coded(746)},            // no caption: nothing changes
        {Coded(747), 1.0f, false, 0, Coded(746)},    // the client dropped it: nothing changes
    };
    for (const Case &c : cases) {
        if (c.known)
            State().objectives[1] = {c.caption, u"", 0, 0, c.position};
        else
            State().objectives.erase(1);
        Send(UI_MSG_OBJECTIVE_UPDATED, 1);
        // Objective 2 has neither a record nor an entry, so its update must leave entry 1
        // untouched.
        Send(UI_MSG_OBJECTIVE_UPDATED, 2); // another objective's change
        EXPECT_EQ(Fill(entry), c.fill) << c.position;
        EXPECT_EQ(Caption(entry), c.shown) << c.position;
    }
}

TEST_F(MissionProgressTest, OnTheSpringMapTheBarFollowsItsTargetOverTicks) {
    State().mapId = MISSION_PROGRESS_SPRING_MAP;
    State().objectives[0] = {Coded(743), u"", 0, 0, 1.0f};
    Send(UI_MSG_MISSION_OBJECTIVE_ADDED, 0);
    const u32 entry = FrameGetChild(m_host_, 0);
    ASSERT_NE(entry, 0u);
    // On other maps a new bar shows its fraction at once; here it starts empty although the target
    // is already 1.
    EXPECT_EQ(Fill(entry), 0u);
    // The same 30 steps of 1/60 s as in the spring's own test, so the fill must reach the same
    // 0.594 of its maximum.
    for (int i = 0; i < 30; ++i) Step(1.0f / 60);
    const u32 fill = Fill(entry);
    EXPECT_NEAR((f32)fill / MISSION_PROGRESS_FILL_MAX, 0.594f, 0.01f);
}

TEST_F(MissionProgressTest, AWideHostInTheUpperRightStacksEntriesDownFromTheTopRight) {
    for (u32 i = 0; i < 2; ++i) {
        State().objectives[i] = {Coded(743), u"", 0, 0, 0.5f};
        Send(UI_MSG_MISSION_OBJECTIVE_ADDED, i);
    }
    // The second pair is a size, not a corner: the host grows from 300 to 400 wide and keeps its
    // height of 200.
    FrameSetPosition(m_host_, {700, 500}, {400, 200});
    FrameUpdatePositions();
    // The entries are placed again after the host's new rectangle is known, so positions are
    // updated both before and after the tick.
    Tick(0);
    FrameUpdatePositions();
    const FrameRect host = FrameGetFrameRect(m_host_);
    const FrameRect first = FrameGetFrameRect(FrameGetChild(m_host_, 0));
    const FrameRect second = FrameGetFrameRect(FrameGetChild(m_host_, 1));
    EXPECT_FLOAT_EQ(first.y1, host.y1);
    EXPECT_FLOAT_EQ(first.x1, host.x1);
    // With y pointing up, the second entry's top lies 3 below the first one's bottom.
    EXPECT_FLOAT_EQ(second.y1, first.y0 - 3);
}

} // namespace gmmissionprogress_test

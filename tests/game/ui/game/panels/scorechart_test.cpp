// The score chart on the HUD bench's stand-in of the game view, over the character client's score table:
// the remembered score type, the scroll range and its following of new samples, the curves' vertices per
// team and as the device receives them, a disabled team, and the time labels.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grdyn.h"
#include "game/char/cli/chclimorale.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/panels/score.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace scorechart_test {

class ScoreChartTest : public HudTest {
protected:
    void TearDown() override {
        if (m_chart && FrameIsValid(m_chart)) FrameDestroy(m_chart);
        ScoreTableReset(0, 0, 0, nullptr);
        HudTest::TearDown();
    }
    // A table of the given columns, each slice's three values from the slice's number.
    static void Fill(u32 slices, u32 columnMask) {
        std::vector<u32> values;
        for (u32 c = 0; c < 32; ++c)
            if (columnMask >> c & 1)
                for (u32 s = 0; s < slices; ++s)
                    values.insert(values.end(), {s % 256, (s * 2) % 256, (s * 3) % 256});
        ASSERT_TRUE(ScoreTableReset(slices, columnMask, (u32)values.size(), values.data()));
        FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_REPLACED, nullptr, nullptr);
    }
    static void Append(u32 columnMask) {
        const u32 slice = ScoreTableGetSliceCount();
        std::vector<u32> values;
        for (u32 c = 0; c < 32; ++c)
            if (columnMask >> c & 1) values.insert(values.end(), {1, 2, 3});
        ASSERT_TRUE(ScoreTableAppend(slice, columnMask, (u32)values.size(), values.data()));
        u32 count = slice + 1;
        FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_SLICE_ADDED, &count, nullptr);
    }
    void OpenChart() {
        if (m_chart && FrameIsValid(m_chart)) FrameDestroy(m_chart);
        m_chart = m_host.OpenDialog(DLG_SCORE_CHART, ScoreChartProc, u"ScoreChart", nullptr);
        FrameSetPosition(m_chart, {0, 0}, {400, 300});
        FrameUpdatePositions();
    }
    u32 Child(u32 code) const { return FrameGetChild(m_chart, code); }
    ScoreHistoryState History() const {
        ScoreHistoryState state{};
        FrameSendMessage(Child(SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_QUERY, nullptr, &state);
        return state;
    }
    CtlScrollRange Range() const {
        CtlScrollRange range{-1, -1};
        FrameSendMessage(Child(SCORE_CHART_CHILD_SCROLLBAR), CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
        return range;
    }
    i32 Position() const {
        i32 pos = -1;
        FrameSendMessage(Child(SCORE_CHART_CHILD_SCROLLBAR), CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
        return pos;
    }
    u32 HistoryWidth() const {
        const FrameRect r = FrameGetClientRect(Child(SCORE_CHART_CHILD_HISTORY));
        return (u32)(r.x1 - r.x0);
    }
    u32 m_chart = 0;
};

TEST_F(ScoreChartTest, TheFirstChartShowsTypeTwoThenTheLastChosen) {
    ASSERT_EQ(ScoreChartLastType(), 2u);
    OpenChart();
    EXPECT_EQ(History().scoreType, 2u);
    EXPECT_EQ(CtlDropListGetSelection(Child(SCORE_CHART_CHILD_DROPLIST)), 0);
    // The second entry is type 0.
    FrameNotifyParent(Child(SCORE_CHART_CHILD_DROPLIST), CTL_DROPLIST_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(History().scoreType, 0u);
    OpenChart();
    EXPECT_EQ(History().scoreType, 0u);
    EXPECT_EQ(CtlDropListGetSelection(Child(SCORE_CHART_CHILD_DROPLIST)), 1);
    // Back to the first for the tests after this one.
    FrameNotifyParent(Child(SCORE_CHART_CHILD_DROPLIST), CTL_DROPLIST_NOTIFY_SELECT, 0, 0);
    EXPECT_EQ(ScoreChartLastType(), 2u);
}

TEST_F(ScoreChartTest, TheRangeFollowsNewSamplesOnlyFromTheEnd) {
    Fill(10, 0x2);
    OpenChart();
    // Few samples: the range is [0, 32] and nothing scrolls.
    EXPECT_EQ(Range().min, 0);
    EXPECT_EQ(Range().max, 32);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(History().offset, 0u);
    // Many: the thumb at the end follows to the newest samples.
    const u32 width = HistoryWidth();
    ASSERT_GT(width, 100u);
    Fill(width, 0x2); // 2 units a sample: one view's width beyond the view
    EXPECT_EQ(Range().max, (i32)width + 32);
    EXPECT_EQ(Position(), (i32)width + 32);
    EXPECT_EQ(History().offset, (width + 32) & ~1u);
    // The newest samples stay in view until the content passes the thumb; then it follows again.
    Append(0x2);
    EXPECT_EQ(Range().max, (i32)width + 34);
    EXPECT_EQ(Position(), (i32)width + 32);
    for (u32 i = 0; i < 16; ++i) Append(0x2);
    EXPECT_EQ(Range().max, (i32)width + 66);
    EXPECT_EQ(Position(), (i32)width + 66);
    EXPECT_EQ(History().offset, (width + 66) & ~1u);
    // Scrolled back by the user, the view stays where it is.
    FrameNotifyParent(Child(SCORE_CHART_CHILD_SCROLLBAR), CTL_SCROLL_NOTIFY_POSITION, 100, 0);
    EXPECT_EQ(Position(), 100);
    EXPECT_EQ(History().offset, 100u);
    Append(0x2);
    Append(0x2);
    EXPECT_EQ(Range().max, (i32)width + 70);
    EXPECT_EQ(Position(), 100);
    EXPECT_EQ(History().offset, 100u);
    // Steps of 32 and pages of 128, clamped to the range.
    struct Case {
        u32 notify;
        i32 position;
    };
    const Case steps[] = {{CTL_SCROLL_NOTIFY_STEP_FORWARD, 132},
                          {CTL_SCROLL_NOTIFY_PAGE_BACK, 4},
                          {CTL_SCROLL_NOTIFY_STEP_BACK, 0},
                          {CTL_SCROLL_NOTIFY_PAGE_FORWARD, 128}};
    for (const Case &c : steps) {
        FrameNotifyParent(Child(SCORE_CHART_CHILD_SCROLLBAR), c.notify, 0, 0);
        EXPECT_EQ(Position(), c.position) << c.notify;
        EXPECT_EQ(History().offset, (u32)c.position & ~1u) << c.notify;
    }
}

TEST_F(ScoreChartTest, ColumnZeroIsNoTeam) {
    // Team indices start at 1 (their colours do): a history in column 0 is passed over, the others listed.
    struct Case {
        u32 mask;
        std::vector<u32> teams;
    };
    const Case cases[] = {{0x1, {}}, {0x5, {2}}, {0xB, {1, 3}}};
    for (const Case &c : cases) {
        Fill(4, c.mask);
        OpenChart();
        const ScoreHistoryState state = History();
        EXPECT_EQ(std::vector<u32>(state.teams, state.teams + state.teamCount), c.teams) << c.mask;
    }
}

TEST_F(ScoreChartTest, OneCurvePerTeamAndADisabledTeamKeepsItsPlace) {
    Fill(10, 0x6); // teams 1 and 2
    OpenChart();
    ScoreHistoryState state = History();
    ASSERT_EQ(state.teamCount, 2u);
    EXPECT_EQ(state.teams[0], 1u);
    EXPECT_EQ(state.teams[1], 2u);
    // Ten samples: nine segments, two triangles each.
    EXPECT_EQ(state.vertices[0], 54u);
    EXPECT_EQ(state.vertices[1], 54u);
    const u32 disable[2] = {1, 0};
    FrameSendMessage(m_chart, SCORE_CHART_MSG_ENABLE_TEAM, (void *)disable, nullptr);
    state = History();
    EXPECT_EQ(state.teamCount, 2u);
    EXPECT_EQ(state.enabled[0], 1u);
    EXPECT_EQ(state.enabled[1], 0u);
    // A new sample draws at the next build.
    Append(0x6);
    EXPECT_EQ(History().vertices[0], 60u);
    // Scrolled past all but one sample, no curve is built.
    FrameSendMessage(Child(SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SET_OFFSET, (void *)(unsigned_ptr)20,
                     nullptr);
    EXPECT_EQ(History().vertices[0], 0u);
}

TEST_F(ScoreChartTest, TimeLabels) {
    struct Case {
        u32 seconds;
        const char *text;
    };
    const Case cases[] = {{0, "00:00"},      {30, "00:30"},     {60, "01:00"},      {3599, "59:59"},
                          {3600, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"}};
    for (const Case &c : cases) {
        char text[16];
        ScoreChartFormatTime(c.seconds, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    // The view's labels: one every 30 seconds from the offset, past the right edge.
    OpenChart();
    const ScoreHistoryState state = History();
    ASSERT_GE(state.labelCount, 3u);
    EXPECT_EQ(state.labelSeconds[0], 0u);
    EXPECT_EQ(state.labelSeconds[1], 30u);
    EXPECT_EQ(state.labelSeconds[2], 60u);
}

// The curves on the software device: two teams of flat scores, each line in its team's colour over the dark
// background. TN_UI_PICTURES=folder keeps the picture.
TEST_F(ScoreChartTest, ThePictureOfTwoTeamsCurves) {
    constexpr u32 SLICES = 100, LOW = 32, HIGH = 224;
    std::vector<u32> values;
    for (u32 team : {1u, 2u})
        for (u32 s = 0; s < SLICES; ++s) {
            const u32 v = team == 1 ? LOW : HIGH;
            values.insert(values.end(), {v, v, v});
        }
    ASSERT_TRUE(ScoreTableReset(SLICES, 0x6, (u32)values.size(), values.data()));
    FrameBroadcastMessage(UI_MSG_SCORE_HISTORY_REPLACED, nullptr, nullptr);
    OpenChart();
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "score_chart");
    const FrameRect r = FrameGetClientRect(Child(SCORE_CHART_CHILD_HISTORY));
    ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 400 && r.y1 <= 300);
    const float span = (r.y1 - r.y0) - 12;
    auto at = [&](u32 value, float above) {
        return PixelAt(px, (u32)(r.x0 + 60), (u32)(r.y0 + 12 + span * value / 255 + above));
    };
    auto distance = [](u32 a, u32 b) {
        u32 d = 0;
        for (u32 shift : {0u, 8u, 16u})
            d += (u32)std::abs((i32)(a >> shift & 0xFF) - (i32)(b >> shift & 0xFF));
        return d;
    };
    const u32 colour1 = ConstColorGetTeamArgb(1), colour2 = ConstColorGetTeamArgb(2);
    const u32 line1 = at(LOW, 0), line2 = at(HIGH, 0), between = at((LOW + HIGH) / 2, 0);
    // The background darkens what lies under the graph; a grid line is grey.
    EXPECT_LT(distance(between, 0xFF000000), 3u * 0x60) << std::hex << between;
    // The dashes of the quarter line: 4 units of grey every 8 units.
    // The line is one unit thick about its height: the brighter of the rows at and below it.
    auto onLine = [&](u32 x) {
        const u32 y = (u32)(r.y0 + 12 + span / 4), a = PixelAt(px, x, y), b = PixelAt(px, x, y - 1);
        return (a & 0xFF) >= (b & 0xFF) ? a : b;
    };
    const u32 dash = onLine((u32)(r.x0 + 66)), gap = onLine((u32)(r.x0 + 70));
    const u32 grey = dash & 0xFF;
    EXPECT_TRUE(grey && (dash >> 8 & 0xFF) == grey && (dash >> 16 & 0xFF) == grey) << std::hex << dash;
    EXPECT_GT(distance(dash, 0xFF000000), distance(gap, 0xFF000000)) << std::hex << dash << " " << gap;
    EXPECT_FALSE(Near(line1, between)) << std::hex << line1 << " " << between;
    EXPECT_FALSE(Near(line2, between)) << std::hex << line2 << " " << between;
    EXPECT_LT(distance(line1, colour1), distance(line1, colour2)) << std::hex << line1;
    EXPECT_LT(distance(line2, colour2), distance(line2, colour1)) << std::hex << line2;
    // The time labels' glyphs in the strip below the grid, in their warm colour: "00:30" about 32 units in.
    bool warm = false;
    for (u32 y = (u32)r.y0; y < (u32)r.y0 + 12; ++y)
        for (u32 x = (u32)r.x0 + 16; x < (u32)r.x0 + 48; ++x) {
            const u32 c = PixelAt(px, x, y);
            const int red = (c >> 16) & 0xFF, blue = c & 0xFF;
            warm = warm || (red > 160 && red - blue > 40);
        }
    EXPECT_TRUE(warm);
}

} // namespace scorechart_test

namespace scorechart_test {

// The curves as the device receives them: the recording back end sees one dynamic draw per enabled team,
// each of its band's vertices (two triangles a segment).
TEST_F(ScoreChartTest, TheDeviceDrawsOneBandPerEnabledTeam) {
    Fill(10, 0x6); // teams 1 and 2: ten samples, nine segments, 54 vertices each
    OpenChart();
    Render();
    auto drawnBands = [&](u32 vertices) {
        RecordingBackEnd backEnd;
        std::vector<u32> counts;
        backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
            if (cmd->type != DDI_CMD_DRAW_BATCH) return;
            const auto *header = (const DdiCmdDrawBatch *)cmd;
            for (u32 at = header->size; at < header->batchBytes;) {
                const auto *item = (const DdiCommand *)((const u8 *)cmd + at);
                if (item->type == DDI_CMD_DRAW_DYNAMIC)
                    counts.push_back(IGrDynGetVertexCount(((const DdiCmdDrawGeometry *)item)->geometryId));
                at += item->size;
            }
        };
        Render();
        return (u32)std::count(counts.begin(), counts.end(), vertices);
    };
    const u32 both = drawnBands(54);
    EXPECT_EQ(both, 2u);
    const u32 disable[2] = {0, 0};
    FrameSendMessage(m_chart, SCORE_CHART_MSG_ENABLE_TEAM, (void *)disable, nullptr);
    EXPECT_EQ(drawnBands(54), both - 1) << "the disabled team's band is not drawn";
    // A new sample reaches the enabled team's band at the next frame.
    Append(0x6);
    EXPECT_EQ(drawnBands(60), 1u);
}

} // namespace scorechart_test

namespace scorechart_test {

// The chart's parts overlap: the background under the grid and the labels, one team's curve over another.
// They draw in that order whatever the process made and freed before (the graphics core hands freed ids out
// again, most recent first): a chart opened again after a closed one and an item image draws as the first.
TEST_F(ScoreChartTest, ThePictureDoesNotDependOnWhatWasMadeAndFreedBefore) {
    Fill(100, 0x6);
    auto picture = [&] {
        OpenChart();
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> px = ReadPixels();
        FrameDestroy(m_chart);
        m_chart = 0;
        return px;
    };
    const std::vector<u32> first = picture();
    GmCtlItemImageCreate create{0, 0, 0, 0};
    const u32 image = Make(0, GmCtlItemImageProc, {10, 10, 62, 74}, 0, &create);
    ASSERT_NE(image, 0u);
    Render();
    FrameDestroy(image);
    const std::vector<u32> again = picture();
    Keep(again, "score_chart_again");
    u32 differ = 0, at = 0;
    for (u32 i = 0; i < first.size(); ++i)
        if (!Near(first[i] | 0xFF000000, again[i] | 0xFF000000) && !differ++) at = i;
    EXPECT_EQ(differ, 0u) << "first at (" << at % WIDTH << ", " << at / WIDTH
                          << " from the top): " << std::hex << first[at] << " then " << again[at];
}

} // namespace scorechart_test

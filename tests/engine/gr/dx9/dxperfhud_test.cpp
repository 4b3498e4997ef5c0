/*
 * Drives the performance HUD through driver commands and window messages, then reads the result
 * back from its query functions and from the pixels. The fake core holds the graph definitions;
 * the first values sent for an id make the HUD's own graph from them, and the end of a frame lays
 * out the chart and draws it. Most tests therefore define a graph, switch the HUD on, send values
 * and end a frame, in that order.
 */
#include "engine/gr/dx9/dxperfhud.h"
#include "tests/engine/gr/dx9/dxdevtest.h"

#include <gtest/gtest.h>

namespace dxperfhud_test {

namespace {

class DxPerfHudTest : public DxDeviceFixture {
protected:
    // Only defines the graph in the fake core, and has to come before the first Values for the id,
    // which looks the definition up.
    void AddGraph(u32 id, u32 minimum = 0, u32 maximum = 100) {
        FakeCore::Graph graph;
        graph.title = u"Frame";
        graph.names = {u"ms", u"draws"};
        graph.colors = {0xFFFF0000, 0xFF00FF00};
        graph.range[0] = minimum;
        graph.range[1] = maximum;
        graph.toggleNames = {u"Pause", u"Detail"};
        graph.toggles = 0;
        m_core.graphs[id] = graph;
    }
    u32 Hud(bool on) {
        auto cmd = Cmd<DdiCmdPerfHud>(DDI_CMD_PERF_HUD);
        cmd.show = on;
        return Run(cmd);
    }
    // One value for each of the two series. The command points at a local array, which is valid
    // only until Run returns.
    u32 Values(u32 id, f32 first, f32 second) {
        const f32 values[2] = {first, second};
        auto cmd = Cmd<DdiCmdPerfGraph>(DDI_CMD_PERF_GRAPH);
        cmd.graphId = id;
        cmd.values = values;
        return Run(cmd);
    }
    u32 Release(u32 id) {
        auto cmd = Cmd<DdiCmdReleaseId>(DDI_CMD_RELEASE_ID);
        cmd.idType = DDI_ID_PERF_GRAPH;
        cmd.id = id;
        return Run(cmd);
    }
    u32 Toggles(u32 id) {
        u32 toggles = 0, cursor, length;
        f32 chart[4];
        DxPerfHudGetGraph(Context(), id, &toggles, &cursor, chart, &length);
        return toggles;
    }
    // Rows follow each other without padding, so (400, 154) at width 1024 is index 154 * 1024 +
    // 400. The mask drops alpha.
    u32 Pixel(i32 x, i32 y) { return BackBufferPixels()[(size_t)y * BackBuffer().Width + x] & 0xFFFFFF; }
};

TEST_F(DxPerfHudTest, LaysTheChartOutForTheBackBufferAndDrawsIt) {
    CreateWindowed(1024, 768);
    AddGraph(3);
    ASSERT_EQ(Hud(true), DDI_OK);
    ASSERT_EQ(Values(3, 50, 50), DDI_OK); // before the first layout: not kept
    EXPECT_EQ(m_core.addedIds, std::vector<std::vector<u32>>({{DDI_ID_PERF_GRAPH, 3}}));
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 3u);
    u32 toggles, cursor, length;
    f32 chart[4];
    ASSERT_TRUE(DxPerfHudGetGraph(Context(), 3, &toggles, &cursor, chart, &length));
    // The chart is left, bottom, right, top, with y growing downwards. Its width of 836 - 4 = 832
    // holds 416 points, two pixels apart.
    EXPECT_EQ(chart[0], 4);
    EXPECT_EQ(chart[1], 614);
    EXPECT_EQ(chart[2], 836);
    EXPECT_EQ(chart[3], 154);
    EXPECT_EQ(length, 416u);
    EXPECT_EQ(cursor, 0u);
    // The outline is white, the grid grey, and the empty histories lie on the bottom line.
    EXPECT_EQ(Pixel(400, 154), 0xFFFFFFu);
    // The height of 614 - 154 = 460 is split into ten steps of 46, and this is the first line
    // below the top.
    EXPECT_EQ(Pixel(400, 154 + 46), 0x7F7F7Fu);
    EXPECT_EQ(Pixel(836, 300), 0xFFFFFFu);
    EXPECT_EQ(Pixel(400, 300), 0u);

    // Values clamp to the range: below the minimum at the bottom, above the maximum at the top.
    ASSERT_EQ(Values(3, -20, 250), DDI_OK);
    // These fill points 1 to 5, after the clamped pair at point 0. In the range 0 to 100, 50 lies
    // at 614 - 230 = 384 and 25 at 614 - 115 = 499.
    for (u32 i = 0; i < 5; ++i) ASSERT_EQ(Values(3, 50, 25), DDI_OK);
    EXPECT_EQ(DxPerfHudGetPointY(Context(), 3, 0, 0), 614.0f);
    EXPECT_EQ(DxPerfHudGetPointY(Context(), 3, 1, 0), 154.0f);
    EXPECT_EQ(DxPerfHudGetPointY(Context(), 3, 0, 1), 384.0f);
    EXPECT_EQ(DxPerfHudGetPointY(Context(), 3, 1, 1), 499.0f);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // x = 10 is point 3, on the flat part of both lines. 384 is also a grid line, so the series
    // has to be drawn over the grid.
    EXPECT_EQ(Pixel(10, 384), 0xFF0000u); // the first series' line in its colour
    EXPECT_EQ(Pixel(10, 499), 0x00FF00u);

    // Switched off, nothing more is drawn.
    ASSERT_EQ(Hud(false), DDI_OK);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_EQ(Pixel(400, 154), 0u);
}

TEST_F(DxPerfHudTest, AltWithALetterOrDigitFlipsAToggle) {
    CreateWindowed(1024, 768);
    AddGraph(3);
    ASSERT_EQ(Hud(true), DDI_OK);
    ASSERT_EQ(Values(3, 1, 1), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // The results fit digits at bits 0 to 9 and small letters from 10 on: 'b' is 11, and 'w' would
    // be 32, which comes round to bit 0.
    PwSendMessage(Window(), PW_MSG_SYSCHAR, 'w', (intptr_t)PW_KEY_ALT);
    EXPECT_EQ(Toggles(3), 1u);
    PwSendMessage(Window(), PW_MSG_SYSCHAR, '0', (intptr_t)PW_KEY_ALT);
    EXPECT_EQ(Toggles(3), 0u);
    PwSendMessage(Window(), PW_MSG_SYSCHAR, 'b', (intptr_t)PW_KEY_ALT);
    EXPECT_EQ(Toggles(3), 1u << 11);
    PwSendMessage(Window(), PW_MSG_SYSCHAR, 'W', (intptr_t)PW_KEY_ALT);
    PwSendMessage(Window(), PW_MSG_SYSCHAR, '!', (intptr_t)PW_KEY_ALT);
    EXPECT_EQ(Toggles(3), 1u << 11);
    // The core is told the new mask after each flip, and nothing for the two ignored keys.
    EXPECT_EQ(m_core.toggles, std::vector<u32>({1, 0, 1u << 11}));
}

TEST_F(DxPerfHudTest, TabCyclesThroughTheGraphsThatExist) {
    CreateWindowed(1024, 768);
    AddGraph(3);
    AddGraph(5);
    ASSERT_EQ(Hud(true), DDI_OK);
    // Nothing is drawn without a graph.
    ASSERT_EQ(EndFrame(), DDI_OK);
    // Both graphs are defined in the core, but the HUD has none until values arrive.
    EXPECT_EQ(DxPerfHudGetShown(Context()), 0u);
    ASSERT_EQ(Values(3, 1, 1), DDI_OK);
    PwSendMessage(Window(), PW_MSG_CHAR, PW_VK_TAB, 0);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 3u);
    PwSendMessage(Window(), PW_MSG_CHAR, PW_VK_TAB, 0);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 3u); // the only one
    ASSERT_EQ(Values(5, 1, 1), DDI_OK);
    PwSendMessage(Window(), PW_MSG_CHAR, PW_VK_TAB, 0);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 5u);
    PwSendMessage(Window(), PW_MSG_CHAR, PW_VK_TAB, 0);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 3u);
    // Releasing the graph shown selects the next; releasing the last leaves the empty entry.
    ASSERT_EQ(Release(3), DDI_OK);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 5u);
    ASSERT_EQ(Release(5), DDI_OK);
    // The id stays although its graph is gone, so a shown id does not prove that the graph exists.
    EXPECT_EQ(DxPerfHudGetShown(Context()), 5u);
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_EQ(DxPerfHudGetShown(Context()), 5u);
    // A graph the core no longer has is not made.
    m_core.graphs.erase(5);
    ASSERT_EQ(Values(5, 1, 1), DDI_OK);
    u32 toggles, cursor, length;
    f32 chart[4];
    EXPECT_FALSE(DxPerfHudGetGraph(Context(), 5, &toggles, &cursor, chart, &length));
}

TEST_F(DxPerfHudTest, AShorterBackBufferRestartsTheSweep) {
    CreateWindowed(1024, 768);
    AddGraph(3);
    ASSERT_EQ(Hud(true), DDI_OK);
    ASSERT_EQ(Values(3, 1, 1), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // 300 points fit the old length of 416 but lie past the new one of 224, so a cursor left alone
    // would be out of range.
    for (u32 i = 0; i < 300; ++i) ASSERT_EQ(Values(3, 1, 1), DDI_OK);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    ASSERT_EQ(Apply(0x2000), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    u32 toggles, cursor, length;
    f32 chart[4];
    ASSERT_TRUE(DxPerfHudGetGraph(Context(), 3, &toggles, &cursor, chart, &length));
    EXPECT_EQ(length, 224u);
    EXPECT_EQ(cursor, 0u);
    // The maximum lands at the top of point 0, which shows that writing really starts over there.
    ASSERT_EQ(Values(3, 100, 100), DDI_OK);
    EXPECT_EQ(DxPerfHudGetPointY(Context(), 3, 0, 0), chart[3]);
}

// Label k is minimum + span * k / 10, so 5 to 25 at k = 5 gives 5 + 10 = 15. A span of 1 needs two
// decimals, or its steps of 0.1 would look alike.
TEST(DxPerfHudLabels, ScaleLabelsHaveDecimalsOnlyWhenTheSpanNeedsThem) {
    const struct {
        f32 minimum, maximum;
        u32 k;
        const char *text;
    } cases[] = {
        {0, 100, 1, "10"}, {0, 100, 10, "100"}, {0, 1, 1, "0.10"}, {0, 1, 10, "1.00"}, {5, 25, 5, "15"}};
    for (const auto &c : cases) {
        char text[17];
        DxPerfHudFormatLabel(c.minimum, c.maximum, c.k, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.minimum << ".." << c.maximum << " k " << c.k;
    }
}

} // namespace

} // namespace dxperfhud_test

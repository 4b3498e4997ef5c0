// The row and column layout over the frame core: children answer FRAME_MSG_MEASURE with fixed sizes.
#include "engine/controls/ctllayout.h"
#include "engine/frame/frint.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <map>

namespace ctllayout_test {

using Ui::CLayout;

namespace {

// Checks CLayout's measured sizes and arranged rectangles against numbers worked out by hand.
// Child frames are created under one 200 by 100 parent and their sizes are recorded here by frame
// id; SizedProc returns them when the layout asks for a measurement. Tests build a node tree
// between a Begin call and its End, then call Measure for the total or Arrange to place the
// frames, whose rectangles are read back through Arranged. Y grows upward, so y1 is a frame's top
// edge and a column starts at y = 100.
std::map<u32, FrameVec2> g_natural;

i32 SizedProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto it = g_natural.find(hdr.frameId);
        // A frame without an entry leaves the caller's size untouched; find is used because
        // operator[] would insert a zero size for it.
        if (it != g_natural.end()) *((FrameMsgMeasure *)data)->size = it->second;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

class LayoutTest : public testing::Test {
protected:
    void SetUp() override {
        // The map outlives each fixture, so sizes left under a previous test's frame ids must go
        // before new frames are created.
        g_natural.clear();
        FrameCoreStartup(800, 600, 1);
        m_parent = FrameCreate(0, 0, 1, SizedProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {200, 100});
        m_layout.SetFrame(m_parent);
    }
    void TearDown() override {
        m_layout.ClearNodes();
        FrameCoreShutdown();
    }
    // The code is what AddFrame later uses to name the child, while the size is keyed by the
    // returned id, so it can be recorded only after creation.
    u32 Child(u32 code, FrameVec2 natural) {
        u32 child = FrameCreate(m_parent, 0, code, SizedProc, nullptr, nullptr);
        g_natural[child] = natural;
        return child;
    }
    // Positions are updated before the read, so a test can call this straight after Arrange.
    FrameRect Arranged(u32 frame) {
        FrameUpdatePositions();
        return FrameGetFrameRect(frame);
    }

    u32 m_parent = 0;
    CLayout m_layout;
};

TEST_F(LayoutTest, LayoutFlagsTable) {
    // For either axis 0 is the near edge (left or top), 1 the centre, 2 the far edge and 3 fill.
    // Consume adds its flag only on axes placed 2 or 3 here: {3, 1, true} gains CONSUME_H but not
    // CONSUME_V.
    struct Case {
        u32 h, v;
        bool consume;
        u32 flags;
    } cases[] = {
        {0, 0, false, CLayout::LEFT | CLayout::TOP},
        {1, 1, true, CLayout::CENTER},
        {2, 2, true, CLayout::RIGHT | CLayout::BOTTOM | CLayout::CONSUME_H | CLayout::CONSUME_V},
        {3, 1, true, CLayout::FILL_H | CLayout::CENTER | CLayout::CONSUME_H},
        {1, 3, true, CLayout::CENTER | CLayout::FILL_V | CLayout::CONSUME_V},
    };
    for (const Case &c : cases) EXPECT_EQ(CLayout::LayoutFlags(c.h, c.v, c.consume), c.flags) << c.h << c.v;
    CLayout gaps;
    // A gap keeps only the placement on the axis it consumes: with CONSUME_V, LEFT is dropped and
    // TOP stays.
    EXPECT_EQ(gaps.FilterGapFlags(CLayout::LEFT | CLayout::TOP | CLayout::CONSUME_V),
              (u32)CLayout::TOP | CLayout::CONSUME_V);
    EXPECT_EQ(gaps.FilterGapFlags(CLayout::LEFT | CLayout::TOP | CLayout::CONSUME_H),
              (u32)CLayout::LEFT | CLayout::CONSUME_H);
}

TEST_F(LayoutTest, ColumnStacksFromTheTop) {
    u32 a = Child(1, {40, 20});
    u32 b = Child(2, {60, 30});
    m_layout.BeginColumn(3, 3, false);
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    // Across a column the widest child counts, max(40, 60) = 60; along it the heights add up, 20 +
    // 30 = 50.
    FrameVec2 size = m_layout.Measure({200, 100});
    EXPECT_EQ(size.x, 60);
    EXPECT_EQ(size.y, 50);
    m_layout.Arrange({0, 0, 200, 100});
    FrameRect ra = Arranged(a), rb = Arranged(b);
    EXPECT_EQ(ra.y1, 100);
    EXPECT_EQ(ra.y0, 80);
    EXPECT_EQ(ra.x0, 0);
    EXPECT_EQ(rb.y1, 80);
    EXPECT_EQ(rb.y0, 50);
    // Measuring with nothing available is measuring without bounds.
    size = m_layout.Measure({0, 0});
    EXPECT_EQ(size.y, 50);
}

TEST_F(LayoutTest, HiddenChildrenAndKeepSpace) {
    u32 a = Child(1, {40, 20});
    u32 b = Child(2, {60, 30});
    FrameShow(a, 0);
    m_layout.BeginColumn(3, 3, false);
    CLayout::SizeNode *first = m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    // The hidden first child takes no room, leaving only the second's 30.
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 30);
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(b).y1, 100);
    // The node returned by AddFrame can still be changed after End. The hidden child now counts
    // again, 20 + 30 = 50, and a new Arrange moves the second child's top from 100 to 80.
    first->SetKeepSpace(true);
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 50);
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(b).y1, 80);
    // A node whose child does not exist is absent.
    m_layout.ClearNodes();
    m_layout.BeginColumn(3, 3, false);
    m_layout.AddFrame(9, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(b).y1, 100);
}

TEST_F(LayoutTest, GapsMoveTheFollowingNodes) {
    u32 a = Child(1, {40, 20});
    u32 b = Child(2, {60, 30});
    m_layout.BeginRow(3, 3, false);
    m_layout.AddFrame(1, 0, 0, true);
    // The same call spaces along whichever group is open: here b starts at 40 + 10 = 50, in the
    // column below its top is 100 - 20 - 10 = 70.
    m_layout.AddSpace(10, 0, 0);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(a).x0, 0);
    EXPECT_EQ(Arranged(b).x0, 50);
    EXPECT_EQ(m_layout.Measure({200, 100}).x, 110);

    m_layout.ClearNodes();
    m_layout.BeginColumn(3, 3, false);
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddSpace(10, 0, 0);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(b).y1, 70);
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 60);
}

TEST_F(LayoutTest, DimsAndMargins) {
    u32 a = Child(1, {40, 20});
    u32 b = Child(2, {60, 30});
    m_layout.BeginColumn(3, 3, false);
    // A zero dimension leaves that axis to the child: the width is fixed at 100, the height stays
    // the natural 20.
    m_layout.AddFrame(1, 0, 0, true)->SetDims({100, 0}, CLayout::DIMS_FIXED);
    CLayout::SizeNode *second = m_layout.AddFrame(2, 2, 0, true);
    // Margins follow the order of a rectangle, x0, y0, x1, y1: the right edge is 200 - 7 = 193 and
    // the top 100 - 20 - 4 = 76. Bottom and top together add 3 + 4 = 7 to the measured height.
    second->SetMargins({5, 3, 7, 4});
    m_layout.End();
    m_layout.Arrange({0, 0, 200, 100});
    FrameRect ra = Arranged(a);
    EXPECT_EQ(ra.x1 - ra.x0, 100);
    EXPECT_EQ(ra.y1 - ra.y0, 20);
    FrameRect rb = Arranged(b);
    // Right-aligned inside its right margin, below the first and its own top margin.
    EXPECT_EQ(rb.x1, 193);
    EXPECT_EQ(rb.y1, 76);
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 20 + 30 + 7);
    // A minimum raises the measured size.
    second->SetDims({0, 50}, CLayout::DIMS_MINIMUM);
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 20 + 50 + 7);
}

TEST_F(LayoutTest, NestedRowInAColumn) {
    u32 a = Child(1, {40, 20});
    u32 b = Child(2, {60, 30});
    u32 c = Child(3, {10, 10});
    m_layout.BeginColumn(3, 3, false);
    // Beginning a row while the column is open nests it, and the first End closes only the row.
    // The row measures 40 + 60 = 100 by max(20, 30) = 30, so the column is 30 + 10 = 40 high.
    m_layout.BeginRow(0, 0, true);
    m_layout.AddFrame(1, 0, 0, true);
    m_layout.AddFrame(2, 0, 0, true);
    m_layout.End();
    m_layout.AddFrame(3, 2, 0, true);
    m_layout.End();
    EXPECT_EQ(m_layout.Measure({200, 100}).x, 100);
    EXPECT_EQ(m_layout.Measure({200, 100}).y, 40);
    m_layout.Arrange({0, 0, 200, 100});
    EXPECT_EQ(Arranged(a).x0, 0);
    EXPECT_EQ(Arranged(b).x0, 40);
    EXPECT_EQ(Arranged(b).y1, 100);
    // The row took the height of its tallest child from the column.
    EXPECT_EQ(Arranged(c).y1, 70);
    EXPECT_EQ(Arranged(c).x1, 200);
}

TEST_F(LayoutTest, MisuseIsFatal) {
    // Placements run from 0 to 3, so 4 is the first value refused.
    TestExpectAssertion([] { CLayout::LayoutFlags(4, 0, false); },
                        "No valid case for switch variable 'hPlace'");
    TestExpectAssertion(
        [] {
            CLayout layout;
            layout.AddFrame(1, 0, 0, false);
        },
        "m_nodes.Count() != 0");
    TestExpectAssertion(
        [] {
            CLayout layout;
            layout.End();
        },
        "m_nodes.Count()");
    TestExpectAssertion(
        [] {
            // This layout never gets SetFrame, so building the tree works and the assertion comes
            // only from Arrange.
            CLayout layout;
            layout.BeginColumn(0, 0, false);
            layout.AddFrame(1, 0, 0, false);
            layout.End();
            layout.Arrange({0, 0, 10, 10});
        },
        "m_frameId");
    TestExpectAssertion(
        [] {
            CLayout::SizeNode node;
            node.SetDims({1, 1}, 3);
        },
        "No valid case for switch variable 'dimsType'");
}

} // namespace

} // namespace ctllayout_test

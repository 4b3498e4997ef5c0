// The scroll view on the whole frame system: bars that come only when the page does not fit, page
// placement, paging through the bar's glide, showing a rectangle, notifications passed on, and class
// messages reaching a frame-list page.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

#include <cmath>
#include <map>

namespace ctlview_test {

namespace {

// A page of the size given as create parameter.
std::map<u32, FrameVec2> g_pageSizes;
i32 PageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) g_pageSizes[hdr.frameId] = **(const FrameVec2 **)data;
    if (hdr.msgId == FRAME_MSG_MEASURE) *((const FrameMsgMeasure *)data)->size = g_pageSizes[hdr.frameId];
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    return FrameDefProc(hdr, data, out);
}

class CtlViewTest : public CtlFrameTest {
protected:
    u32 View(FrameRect rect, u32 styles, FrameVec2 page) {
        m_parent = Parent();
        RecordNotes(m_parent);
        CtlViewFrameDesc desc{0, PageProc, &page};
        u32 view = Make(m_parent, CtlViewProc, rect, styles, &desc);
        FrameUpdatePositions();
        return view;
    }
    static FrameVec2 PageOffset(u32 view) {
        FrameVec2 pos{0, 0};
        FrameGetLayout(CtlViewGetPage(view), &pos, nullptr, nullptr, nullptr);
        return pos;
    }
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    u32 m_parent = 0;
};

TEST_F(CtlViewTest, BarsOnlyWhenThePageDoesNotFit) {
    struct Case {
        u32 styles;
        FrameVec2 page;
        bool vbar, hbar;
        FrameVec2 offset; // of the page in the client
    } cases[] = {
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 50}, false, false, {0, 50}},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_PAGE_BOTTOM | CTL_VIEW_STYLE_PAGE_RIGHT, {100, 50}, false,
         false, {100, 0}},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 100.05f}, false, false, {0, -0.05f}}, // within the tolerance
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 100.2f}, true, false, {0, -0.2f}},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS, {100, 50}, true, false, {0, 50}},
        {CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, {300, 50}, false, true, {0, 34}},
    };
    for (const Case &c : cases) {
        u32 view = View({10, 10, 210, 110}, c.styles, c.page);
        CtlViewScrollData v, h;
        CtlViewGetVScrollData(view, &v);
        CtlViewGetHScrollData(view, &h);
        EXPECT_EQ(v.pageSize != 0, c.vbar) << c.page.y;
        EXPECT_EQ(h.pageSize != 0, c.hbar) << c.page.x;
        FrameVec2 offset = PageOffset(view);
        EXPECT_NEAR(offset.x, c.offset.x, 0.01) << c.page.y;
        EXPECT_NEAR(offset.y, c.offset.y, 0.01) << c.page.y;
        if (c.vbar) {
            // The bar (12 wide by default) and a gap of 4 come off the right edge.
            EXPECT_EQ(v.pageSize, 100u);
            EXPECT_EQ(v.rangeMax, (i32)std::ceil(c.page.y));
            FrameVec2 client;
            FrameGetLayout(FrameGetChild(view, 0), nullptr, &client, nullptr, nullptr);
            EXPECT_EQ(client.x, 184);
        }
        if (c.hbar) {
            EXPECT_EQ(h.pageSize, 200u);
            EXPECT_EQ(h.rangeMax, 300);
        }
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlViewTest, APageThatGrowsLaterKeepsItsTopAtTheViewsTop) {
    // The page's content comes after the first layout (an empty list filled later): the view's own size
    // stays, yet it lays out again at the next frame time, so the page does not sit outside the client.
    struct Case {
        u32 styles;
        FrameVec2 grown;
        FrameVec2 offset;
        bool vbar;
    } cases[] = {
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 60}, {0, 40}, false},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_PAGE_BOTTOM, {100, 60}, {0, 0}, false},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 300}, {0, -200}, true},
    };
    for (const Case &c : cases) {
        u32 view = View({10, 10, 210, 110}, c.styles, {100, 0});
        const u32 page = CtlViewGetPage(view);
        g_pageSizes[page] = c.grown;
        FrameInvalidatePosition(page);
        FrameUpdatePositions();
        FrameTimerAdvanceAll(0);
        FrameUpdatePositions();
        const FrameVec2 offset = PageOffset(view);
        EXPECT_NEAR(offset.x, c.offset.x, 0.01) << c.grown.y;
        EXPECT_NEAR(offset.y, c.offset.y, 0.01) << c.grown.y;
        CtlViewScrollData v;
        CtlViewGetVScrollData(view, &v);
        EXPECT_EQ(v.pageSize != 0, c.vbar) << c.grown.y;
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlViewTest, PageForwardGlidesByPageLessStep) {
    u32 view = View({10, 10, 210, 110}, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 400});
    Render();
    // The bar's track below the thumb: page forward, a glide of 100 - 32.
    Move(204, 40);
    Down(204, 40);
    Up(204, 40);
    for (int i = 0; i < 16; ++i) Tick(1.0f / 64);
    CtlViewScrollData v;
    CtlViewGetVScrollData(view, &v);
    EXPECT_NEAR(v.pos, 68, 2);
    // The page moved up by the position.
    FrameUpdatePositions();
    FrameVec2 onScreen = FrameMapPoint(CtlViewGetPage(view), {0, 0}, 0);
    EXPECT_NEAR(onScreen.y, 10 + (100 - 400) + v.pos, 0.01);

    // A rectangle near the page's bottom is brought into view (its lower edge at the view's bottom).
    CtlViewShowRect(view, {0, 50, 10, 60});
    CtlViewGetVScrollData(view, &v);
    EXPECT_EQ(v.pos, 400 - 50 - 100);
    CtlViewSetVScrollPos(view, 3);
    CtlViewGetVScrollData(view, &v);
    EXPECT_EQ(v.pos, 3);
}

TEST_F(CtlViewTest, WheelGlidesTheVerticalBarElseTheHorizontalOne) {
    struct Case {
        u32 styles;
        i32 delta;
        i32 vpos, hpos;
    } cases[] = {
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, -120, 32, 0},
        {CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, -120, 0, 32},
        {CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, 120, 0, 0}, // back, clamped at 0
    };
    for (const Case &c : cases) {
        u32 view = View({10, 10, 210, 110}, c.styles, {400, 400});
        Render();
        FrameMouseEvent wheel{(u32)c.delta, 0, 100.0f / WIDTH, 50.0f / HEIGHT, 0, 0};
        FrameMouseOnWheel(wheel);
        for (int i = 0; i < 16; ++i) Tick(1.0f / 64);
        CtlViewScrollData v, h;
        CtlViewGetVScrollData(view, &v);
        CtlViewGetHScrollData(view, &h);
        EXPECT_EQ(v.pos, c.vpos) << c.styles;
        EXPECT_EQ(h.pos, c.hpos) << c.styles;
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlViewTest, ClassMessagesReachAFrameListPage) {
    m_parent = Parent();
    RecordNotes(m_parent);
    CtlViewFrameDesc desc{0, CtlFrameListProc, nullptr};
    u32 view = Make(m_parent, CtlViewProc, {10, 10, 210, 110}, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, &desc);
    FrameVec2 itemSize{50, 10};
    u32 item = CtlFrameListAddItem(view, 0, 5, PageProc, &itemSize);
    EXPECT_NE(item, 0u);
    EXPECT_EQ(FrameGetParent(item), CtlViewGetPage(view));
    EXPECT_EQ(CtlFrameListIsItemShown(view, 5), 1u);
    CtlFrameListShowItem(view, 5, 0);
    EXPECT_FALSE(FrameIsShown(item));
    EXPECT_EQ(CtlFrameListIsItemShown(view, 5), 0u);

    // The page's notifications reach the view's parent unchanged.
    s_notes.clear();
    FrameNotifyParent(CtlViewGetPage(view), 9, 44, 0);
    EXPECT_EQ(Notes(view), (std::vector<std::pair<u32, u32>>{{9, 44}}));
}

TEST_F(CtlViewTest, HeaderAndPageSizeNotification) {
    FrameVec2 small{100, 50}, large{100, 300};
    u32 view = View({10, 10, 210, 110}, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, small);
    static CtlViewLayoutChange s_change;
    s_change = {};
    frinput::g_behaviour[m_parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((FrameNotifyData *)data)->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            s_change = *(const CtlViewLayoutChange *)((FrameNotifyData *)data)->value2;
        return 0;
    };
    // The page grows: the layout reports the sizes and bars before and after.
    g_pageSizes[CtlViewGetPage(view)] = large;
    FrameInvalidatePosition(view);
    FrameUpdatePositions();
    EXPECT_EQ(s_change.before.pageHeight, 50);
    EXPECT_EQ(s_change.before.vert.pageSize, 0u);
    EXPECT_EQ(s_change.after.pageHeight, 300);
    EXPECT_EQ(s_change.after.vert.pageSize, 100u);
    // A header of 20 takes the top of the view; the bar runs the full height.
    FrameVec2 headerSize{100, 20};
    CtlViewCreateHeader(view, 0, PageProc, &headerSize);
    FrameUpdatePositions();
    CtlViewScrollData v;
    CtlViewGetVScrollData(view, &v);
    EXPECT_EQ(v.pageSize, 80u);
    FrameVec2 headerPos;
    FrameGetLayout(CtlViewGetHeader(view), &headerPos, nullptr, nullptr, nullptr);
    EXPECT_EQ(headerPos.y, 80);
    CtlViewShowHeader(view, 0);
    FrameUpdatePositions();
    CtlViewGetVScrollData(view, &v);
    EXPECT_EQ(v.pageSize, 100u);
    // A new page replaces the old one.
    CtlViewCreatePage(view, 0, PageProc, &small);
    FrameUpdatePositions();
    CtlViewGetVScrollData(view, &v);
    EXPECT_EQ(v.pageSize, 0u);
    EXPECT_EQ(FrameGetParent(CtlViewGetPage(view)), FrameGetChild(view, 0));
}

} // namespace

} // namespace ctlview_test

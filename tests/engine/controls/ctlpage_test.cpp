// The page control on the whole frame system: tab widths and rows with the default and the game tab
// metrics, selection by tab clicks, the single-tab mode and the forwarding of the pages' notifications.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "tests/engine/controls/ctltestutil.h"

#include <map>

namespace ctlpage_test {

namespace {

using Notes_t = std::vector<std::pair<u32, u32>>;

// Tabs whose natural width is given per page code, without insets.
std::map<i32, float> g_tabWidths;
i32 FixedTabProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {g_tabWidths[~(i32)FrameGetChildCode(hdr.frameId)], 20};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A page skin answering the metrics: the default column with the fixed tabs, or the game's values.
bool g_gameMetrics = false;
i32 SkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlPageProc;
        return 0;
    }
    if (hdr.msgId == CTL_PAGE_MSG_METRICS) {
        const bool single = data != nullptr;
        CtlPageMetrics &m = *(CtlPageMetrics *)out;
        if (!g_gameMetrics)
            m = {nullptr, FixedTabProc, 0, 1, 0, 20, 0};
        else if (single)
            m = {nullptr, nullptr, 0, 0, 0, 0, 0};
        else
            m = {nullptr, FixedTabProc, 8, 0, -2, 26, 0};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A page that tells its parent 6 with value 42 when it gets its message TALKING_PAGE_MSG_TALK.
constexpr u32 TALKING_PAGE_MSG_TALK = FRAME_MSG_EX;
i32 TalkingPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == TALKING_PAGE_MSG_TALK) FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, 42, 0);
    return FrameCallBaseProc(hdr, data, out);
}

class CtlPageTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        g_gameMetrics = false;
        g_tabWidths.clear();
        Strings({u"one", u"two", u"three"});
    }
    u32 Pages(u32 parent, FrameRect rect, u32 styles = 0, FrameProc proc = SkinProc) {
        return Make(parent, proc, rect, styles);
    }
    static u32 Add(u32 control, i32 code, FrameProc proc = TalkingPageProc) {
        CtlPageItem item{Coded((u32)code % 3), 0, code, proc, nullptr};
        return CtlPageAddPage(control, item);
    }
    static FrameRect Rect(u32 frame) {
        FrameVec2 position{}, size{};
        FrameGetLayout(frame, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    static u32 Tab(u32 control, i32 code) { return FrameGetChild(control, (u32)~code); }
};

TEST_F(CtlPageTest, TabsNarrowedToFit) {
    struct Case {
        const char *name;
        std::vector<float> widths;
        float controlWidth;
        std::vector<float> x, w;
    };
    const Case cases[] = {
        // 203, 203 and 163 do not fit 150: the cap goes 100, 60, then the average 50.
        {"three tabs", {100, 60, 40}, 150, {0, 51, 102}, {50, 50, 40}},
        {"all fit", {30, 40}, 150, {0, 31}, {30, 40}},
        {"equal tabs", {80, 80}, 100, {0, 51}, {50, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 parent = Parent();
        u32 control = Pages(parent, {10, 10, 10 + c.controlWidth, 210});
        for (u32 i = 0; i < c.widths.size(); ++i) {
            g_tabWidths[(i32)i] = c.widths[i];
            Add(control, (i32)i);
        }
        FrameUpdatePositions();
        for (u32 i = 0; i < c.widths.size(); ++i) {
            const FrameRect rect = Rect(Tab(control, (i32)i));
            EXPECT_FLOAT_EQ(rect.x0, c.x[i]) << i;
            EXPECT_FLOAT_EQ(rect.x1 - rect.x0, c.w[i]) << i;
            EXPECT_FLOAT_EQ(rect.y0, 180) << i;
            EXPECT_FLOAT_EQ(rect.y1, 200) << i;
        }
        // The pages fill the rest below the tab row.
        const FrameRect page = Rect(FrameGetChild(control, 0));
        EXPECT_FLOAT_EQ(page.y1, 180);
        EXPECT_FLOAT_EQ(page.x1, c.controlWidth);
        FrameDestroy(parent);
    }
}

TEST_F(CtlPageTest, GameMetricsAndWrappedRows) {
    g_gameMetrics = true;
    u32 parent = Parent();
    u32 control = Pages(parent, {10, 10, 110, 210}, CTL_PAGE_STYLE_WRAP_TABS);
    for (i32 i = 0; i < 3; ++i) {
        g_tabWidths[i] = 40;
        Add(control, i);
    }
    FrameUpdatePositions();
    // Two tabs in the first row from x 8, the third wraps into a second row 26 lower.
    EXPECT_FLOAT_EQ(Rect(Tab(control, 0)).x0, 8);
    EXPECT_FLOAT_EQ(Rect(Tab(control, 1)).x0, 48);
    EXPECT_FLOAT_EQ(Rect(Tab(control, 0)).y0, 174);
    EXPECT_FLOAT_EQ(Rect(Tab(control, 2)).x0, 8);
    EXPECT_FLOAT_EQ(Rect(Tab(control, 2)).y0, 148);
    // The page gap of -2 lets the pages reach 2 over the lowest row.
    EXPECT_FLOAT_EQ(Rect(FrameGetChild(control, 0)).y1, 150);
}

TEST_F(CtlPageTest, SelectionNotificationsAndForwarding) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 control = Pages(parent, {0, 0, 300, 200});
    for (i32 i = 0; i < 3; ++i) {
        g_tabWidths[i] = 50;
        Add(control, i);
    }
    FrameUpdatePositions();
    EXPECT_EQ(CtlPageGetCurrent(control), 0);
    EXPECT_TRUE(FrameIsShown(CtlPageGetPageFrame(control, 0)));
    EXPECT_EQ(CtlBtnIsChecked(Tab(control, 0)), 1u);
    Click(25, 190); // the current tab: nothing told
    EXPECT_TRUE(Notes(control).empty());
    Click(75, 190);
    EXPECT_EQ(Notes(control), (Notes_t{{CTL_PAGE_NOTIFY_SELECT, 1}}));
    EXPECT_EQ(CtlPageGetCurrent(control), 1);
    EXPECT_FALSE(FrameIsShown(CtlPageGetPageFrame(control, 0)));
    EXPECT_EQ(CtlBtnIsChecked(Tab(control, 0)), 0u);
    // Selecting by message tells nothing; a disabled tab's page can still be selected that way.
    s_notes.clear();
    CtlPageDisablePage(control, 2);
    EXPECT_FALSE(CtlPageIsPageEnabled(control, 2));
    Click(125, 190);
    EXPECT_EQ(CtlPageGetCurrent(control), 1);
    CtlPageSelect(control, 2);
    EXPECT_EQ(CtlPageGetCurrent(control), 2);
    EXPECT_TRUE(Notes(control).empty());
    CtlPageEnablePage(control, 2);
    EXPECT_TRUE(CtlPageIsPageEnabled(control, 2));
    EXPECT_EQ(CtlPageGetPageCode(control, ~1), 1);
    // A page's own 6 reaches the parent as 7 {page code, 6, value1}.
    static CtlPageForward forwarded;
    frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == CTL_PAGE_NOTIFY_FORWARD) forwarded = *(const CtlPageForward *)n.value2;
        return 0;
    };
    FrameSendMessage(CtlPageGetPageFrame(control, 1), TALKING_PAGE_MSG_TALK, nullptr, nullptr);
    EXPECT_EQ(forwarded.pageCode, 1);
    EXPECT_EQ(forwarded.notifyCode, 6u);
    EXPECT_EQ(forwarded.value1, 42u);
}

TEST_F(CtlPageTest, SingleTabModeAndMeasure) {
    g_gameMetrics = true;
    u32 parent = Parent();
    u32 control = Pages(parent, {0, 0, 200, 150}, CTL_PAGE_STYLE_HIDE_SINGLE_TAB);
    g_tabWidths[0] = g_tabWidths[1] = 40;
    u32 first = Add(control, 0);
    FrameUpdatePositions();
    EXPECT_FALSE(FrameIsShown(Tab(control, 0)));
    const FrameRect full = Rect(first);
    EXPECT_FLOAT_EQ(full.y1, 150);
    EXPECT_FLOAT_EQ(full.x1, 200);
    // A measured single page adds no tab row.
    EXPECT_FLOAT_EQ(FrameMeasure(control, {0, 0}).y, FrameMeasure(first, {0, 0}).y);
    Add(control, 1);
    FrameUpdatePositions();
    EXPECT_TRUE(FrameIsShown(Tab(control, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(control, 1)));
    EXPECT_FLOAT_EQ(Rect(first).y1, 126); // below the game's 26-unit row, with the -2 page gap
    EXPECT_FLOAT_EQ(FrameMeasure(control, {0, 0}).y, FrameMeasure(first, {0, 0}).y + 26);
}

} // namespace

} // namespace ctlpage_test

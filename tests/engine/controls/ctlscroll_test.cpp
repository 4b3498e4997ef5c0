// The scroll bar on the whole frame system: geometry read back as pictures of its default colours, presses
// with auto-repeat on the frame timers, drags, keys, the reverse style, glides on FRAME_MSG_TICK and the
// clamping of positions, pages and ranges.
#include "engine/controls/ctlscroll.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

#include <climits>

namespace ctlscroll_test {

namespace {

constexpr u32 ARROW = 0xFF606060, TRACK = 0xFFC8C8C8, THUMB = 0xFF808080;

// A skin with the game's metrics: 16 thick, arrows 16 long.
i32 SkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_SCROLL_MSG_METRICS) *(CtlScrollMetrics *)data = {16, 16};
    return FrameCallBaseProc(hdr, data, out);
}

class CtlScrollTest : public CtlFrameTest {
protected:
    // A bar whose parent records the notifications and, when apply is set, applies every position.
    u32 Bar(FrameRect rect, u32 styles = 0, bool skin = true) {
        m_parent = Parent();
        s_notes.clear();
        frinput::g_behaviour[m_parent] = [this](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            s_notes.push_back({n.childId, n.notifyId, n.value1, n.value2});
            if (m_apply && n.notifyId == CTL_SCROLL_NOTIFY_POSITION) CtlScrollSetPos(n.childId, (i32)n.value1);
            return 0;
        };
        u32 bar = FrameCreate(m_parent, styles, 0, CtlScrollProc, nullptr, nullptr);
        if (skin) FrameSubclass(bar, SkinProc, 0);
        FrameSetPosition(bar, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return bar;
    }
    static void Setup(u32 bar, CtlScrollRange range, u32 page, i32 pos) {
        CtlScrollSetRange(bar, range);
        CtlScrollSetPageSize(bar, page);
        CtlScrollSetPos(bar, pos);
    }
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    using NoteList = std::vector<std::pair<u32, u32>>;
    u32 m_parent = 0;
    bool m_apply = false;
};

TEST_F(CtlScrollTest, DefaultColoursAtArrowsTrackAndThumb) {
    // 132 high with arrows of 16: a track of 100 from y 16 to 116. Range {0, 99} and page 10: the
    // proportional thumb (10) is below 32, so it is 32 long and a position is 68 / 90 of track.
    u32 bar = Bar({100, 100, 116, 232});
    Setup(bar, {0, 99}, 10, 45); // thumb from 116 - 34 = 82 down to 50
    Render();
    std::vector<u32> pixels = ReadPixels();
    struct Case {
        float y;
        u32 color;
    } cases[] = {{2, ARROW}, {14, ARROW}, {17, TRACK}, {48, TRACK}, {51, THUMB}, {81, THUMB},
                 {84, TRACK}, {114, TRACK}, {118, ARROW}, {130, ARROW}};
    for (const Case &c : cases) EXPECT_PRED2(Near, PixelAt(pixels, 108, 100 + (u32)c.y), c.color) << c.y;
    EXPECT_EQ(PixelAt(pixels, 120, 150), 0xFF000000u);

    // Horizontal, 132 wide: position 0 puts the thumb at the left of the track.
    u32 horz = Bar({100, 20, 232, 36}, CTL_SCROLL_STYLE_HORIZONTAL);
    Setup(horz, {0, 99}, 10, 0);
    Render();
    pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 108, 28), ARROW);
    EXPECT_PRED2(Near, PixelAt(pixels, 118, 28), THUMB);
    EXPECT_PRED2(Near, PixelAt(pixels, 146, 28), THUMB);
    EXPECT_PRED2(Near, PixelAt(pixels, 150, 28), TRACK);
    EXPECT_PRED2(Near, PixelAt(pixels, 224, 28), ARROW);
}

TEST_F(CtlScrollTest, SettersClampAndPageZeroIsOne) {
    u32 bar = Bar({100, 100, 116, 232});
    struct Case {
        CtlScrollRange range;
        u32 page;
        i32 pos, expected;
        bool needed;
    } cases[] = {
        {{0, 99}, 10, 95, 90, true},         // the last page starts at max - page + 1
        {{0, 99}, 10, -5, 0, true},          // below min
        {{10, 10}, 1, 7, 10, false},         // one position: always min
        {{0, 9}, 10, 5, 0, false},           // page as large as the range
        {{0, 99}, 0, 99, 99, true},          // page 0 stored as 1
        {{INT_MIN, INT_MAX}, 10, INT_MAX, INT_MAX - 9, true}, // the full range does not wrap
    };
    for (const Case &c : cases) {
        Setup(bar, c.range, c.page, c.pos);
        EXPECT_EQ(CtlScrollGetPos(bar), c.expected) << c.range.min << " " << c.range.max;
        EXPECT_EQ(CtlScrollGetPageSize(bar), std::max(c.page, 1u));
        EXPECT_EQ(CtlScrollIsNeeded(bar), c.needed);
    }
    EXPECT_TRUE(Notes(bar).empty()); // setters never notify
    TestExpectAssertion([&] { CtlScrollSetRange(bar, {5, 4}); }, "range.max >= range.min");
}

TEST_F(CtlScrollTest, HeldArrowRepeatsAfterHalfASecondEveryTenth) {
    u32 bar = Bar({100, 100, 116, 232});
    Setup(bar, {0, 99}, 10, 45);
    Render();
    Move(108, 225);
    Down(108, 225); // the back arrow (top)
    EXPECT_EQ(CtlScrollGetElement(bar), (u32)CTL_SCROLL_ELEMENT_ARROW_BACK);
    EXPECT_EQ(Notes(bar), (NoteList{{CTL_SCROLL_NOTIFY_STEP_BACK, 0}}));
    FrameTimerAdvanceAll(0.25f);
    EXPECT_EQ(Notes(bar).size(), 1u);
    FrameTimerAdvanceAll(0.25f);
    EXPECT_EQ(Notes(bar).size(), 2u);
    FrameTimerAdvanceAll(0.1f);
    FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(Notes(bar).size(), 4u);
    Move(108, 150, 1); // off the arrow: the timer runs, nothing is sent
    FrameTimerAdvanceAll(0.1f);
    FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(Notes(bar).size(), 4u);
    Move(108, 225, 1); // back over it
    FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(Notes(bar).size(), 5u);
    Up(108, 225);
    EXPECT_EQ(CtlScrollGetElement(bar), (u32)CTL_SCROLL_ELEMENT_NONE);
    FrameTimerAdvanceAll(1);
    EXPECT_EQ(Notes(bar).size(), 5u);

    // The track below the thumb pages forward; the forward arrow steps forward.
    s_notes.clear();
    Click(108, 130);
    Click(108, 105);
    EXPECT_EQ(Notes(bar), (NoteList{{CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0}, {CTL_SCROLL_NOTIFY_STEP_FORWARD, 0}}));
}

TEST_F(CtlScrollTest, ThumbDragNotifiesPositions) {
    m_apply = true;
    u32 bar = Bar({100, 100, 116, 232});
    Setup(bar, {0, 99}, 10, 0); // thumb from 116 down to 84
    Render();
    Move(108, 200);
    Down(108, 200); // grabbed 16 below the thumb's top
    EXPECT_EQ(CtlScrollGetElement(bar), (u32)CTL_SCROLL_ELEMENT_THUMB);
    EXPECT_TRUE(Notes(bar).empty());
    Move(108, 166, 1); // 34 down: 45 positions
    EXPECT_EQ(Notes(bar), (NoteList{{CTL_SCROLL_NOTIFY_POSITION, 45}}));
    Move(108, 0, 1); // far below: the last page
    EXPECT_EQ(Notes(bar).back(), (std::pair<u32, u32>{CTL_SCROLL_NOTIFY_POSITION, 90}));
    Up(108, 0);
    EXPECT_EQ(CtlScrollGetPos(bar), 90);
}

TEST_F(CtlScrollTest, KeysAndTheReverseStyle) {
    u32 bar = Bar({100, 100, 116, 232}, CTL_STYLE_TAB_STOP);
    Setup(bar, {0, 99}, 10, 0);
    FrameSetKeyFocus(bar);
    for (u32 key : {(u32)CTL_KEY_DOWN, (u32)CTL_KEY_RIGHT, (u32)CTL_KEY_UP, (u32)CTL_KEY_LEFT, 26u, 27u}) Key(key);
    EXPECT_EQ(Notes(bar), (NoteList{{6, 0}, {6, 0}, {7, 0}, {7, 0}, {8, 0}, {9, 0}}));

    // Reverse: position min draws the thumb at the forward end (the bottom), and Up asks to step forward.
    u32 reverse = Bar({200, 100, 216, 232}, CTL_STYLE_TAB_STOP | CTL_SCROLL_STYLE_REVERSE);
    Setup(reverse, {0, 99}, 10, 0);
    FrameSetKeyFocus(reverse);
    Key(CTL_KEY_UP);
    Key(26);
    EXPECT_EQ(Notes(reverse), (NoteList{{6, 0}, {9, 0}}));
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 208, 118), THUMB);
    EXPECT_PRED2(Near, PixelAt(pixels, 208, 214), TRACK);
    // A click on the track above the thumb is page back, reported as forward.
    s_notes.clear();
    Click(208, 200);
    EXPECT_EQ(Notes(reverse), (NoteList{{8, 0}}));
}

TEST_F(CtlScrollTest, GlideEasesOutOverAQuarterSecond) {
    m_apply = true;
    u32 bar = Bar({100, 100, 116, 232});
    Setup(bar, {0, 999}, 100, 100);
    CtlScrollGlide(bar, 68);
    for (int i = 0; i < 16; ++i) Tick(1.0f / 64);
    // 16 ticks of 1/64 s reach 0.25 s: one notification each, ending within rounding of the amount.
    EXPECT_EQ(Notes(bar).size(), 16u);
    EXPECT_NEAR(CtlScrollGetPos(bar), 168, 2);
    // The first share is the largest (ease-out).
    EXPECT_GT(Notes(bar)[0].second - 100, Notes(bar)[15].second - Notes(bar)[14].second);
    Tick(1.0f / 64); // unregisters
    Tick(1.0f / 64);
    EXPECT_EQ(Notes(bar).size(), 16u);

    // A press cancels a glide.
    s_notes.clear();
    Render();
    CtlScrollGlide(bar, -50);
    Tick(0.05f);
    Move(108, 110);
    Down(108, 110);
    Up(108, 110);
    const size_t before = Notes(bar).size();
    Tick(0.05f);
    EXPECT_EQ(Notes(bar).size(), before);
}

TEST_F(CtlScrollTest, ShowRangeAsksOnlyWhenOutsideThePage) {
    u32 bar = Bar({100, 100, 116, 232});
    Setup(bar, {0, 99}, 10, 40);
    struct Case {
        CtlScrollRange range;
        i32 target; // -1: silent
    } cases[] = {
        {{42, 45}, -1},  // inside the page
        {{30, 60}, -1},  // larger than the page on both sides
        {{35, 38}, 35},  // above, fits: its first line on top
        {{55, 58}, 48},  // below, fits: its last line at the bottom
        {{20, 45}, 35},  // above, larger than the page: its last part
        {{95, 120}, 90}, // clamped
    };
    for (const Case &c : cases) {
        s_notes.clear();
        CtlScrollShowRange(bar, c.range);
        if (c.target < 0)
            EXPECT_TRUE(Notes(bar).empty()) << c.range.min;
        else
            EXPECT_EQ(Notes(bar), (NoteList{{CTL_SCROLL_NOTIFY_POSITION, (u32)c.target}})) << c.range.min;
        EXPECT_EQ(CtlScrollGetPos(bar), 40);
    }
}

TEST_F(CtlScrollTest, MeasureAndShortBars) {
    u32 bar = Bar({100, 100, 116, 232}, 0, false);
    FrameVec2 size = FrameMeasure(bar, {50, 300});
    EXPECT_EQ(size.x, 12);
    EXPECT_EQ(size.y, 300);
    u32 arrows = Bar({100, 100, 116, 232}, CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORIZONTAL);
    size = FrameMeasure(arrows, {300, 50});
    EXPECT_EQ(size.x, 32);
    EXPECT_EQ(size.y, 16);
    // A bar shorter than two arrows: each arrow takes half, no track.
    u32 shortBar = Bar({300, 100, 316, 120});
    Setup(shortBar, {0, 99}, 10, 0);
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 308, 102), ARROW);
    EXPECT_PRED2(Near, PixelAt(pixels, 308, 118), ARROW);
}

} // namespace

} // namespace ctlscroll_test

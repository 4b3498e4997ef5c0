// The progress bar: fills read back as pictures, the automatic texts (formed in 64 bits), the text's
// height threshold, and counting on FRAME_MSG_TICK with its end notification.
#include "engine/controls/ctlprogress.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

#include <string>

namespace ctlprogress_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

// A skin that records the text of each bar drawing and whether the text hook came.
std::u16string g_text;
// SkinProc only ever sets this flag, so a test must clear it before the Render it wants to judge.
bool g_textDrawn;
i32 SkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_PROGRESS_MSG_DRAW_BAR) {
        const CtlProgressDrawData &draw = *(const CtlProgressDrawData *)data;
        // A null text is stored as an empty string, because a std::u16string cannot be assigned
        // from a null pointer.
        g_text = draw.text ? draw.text : u"";
    }
    if (hdr.msgId == CTL_PROGRESS_MSG_DRAW_TEXT) g_textDrawn = true;
    // Both messages still go on to the base procedure, so recording them does not replace the
    // bar's own handling.
    return FrameCallBaseProc(hdr, data, out);
}

class CtlProgressTest : public CtlFrameTest {
protected:
    // Each call makes a new parent, and RecordNotes clears the shared note list, so notes of an
    // earlier bar are lost once a second one is made.
    u32 Bar(FrameRect rect, u32 styles = 0) {
        m_parent = Parent();
        RecordNotes(m_parent);
        u32 bar = Make(m_parent, CtlProgressProc, rect, styles);
        FrameSubclass(bar, SkinProc, 0);
        return bar;
    }
    // The maximum travels as the pointer's own value; it is not the address of a colour.
    static void SetMax(u32 bar, u32 max) { CtlTextSetColor(bar, (const u32 *)(unsigned_ptr)max); }
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    u32 m_parent = 0;
};

TEST_F(CtlProgressTest, FillsFromTheLeftOrFromTheBottom) {
    u32 horizontal = Bar({100, 100, 200, 120});
    u32 vertical = Bar({300, 100, 310, 200});
    // With the maximum left at 100, a value of 30 fills 30 of the 100 units: up to x 130 here and
    // y 130 on the vertical bar. The samples at 128 and 132 lie on either side of that edge.
    CtlSendMsg72Value(horizontal, 30);
    CtlSendMsg72Value(vertical, 30);
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 101, 110), 0xFF808080u);
    EXPECT_PRED2(Near, PixelAt(pixels, 128, 110), 0xFF808080u);
    EXPECT_EQ(PixelAt(pixels, 132, 110), 0xFF000000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 305, 101), 0xFF808080u);
    EXPECT_PRED2(Near, PixelAt(pixels, 305, 128), 0xFF808080u);
    EXPECT_EQ(PixelAt(pixels, 305, 132), 0xFF000000u);
    // Max 0: an empty fill.
    SetMax(horizontal, 0);
    Render();
    EXPECT_EQ(PixelAt(ReadPixels(), 101, 110), 0xFF000000u);
}

TEST_F(CtlProgressTest, AutomaticTextsInSixtyFourBits) {
    u32 bar = Bar({100, 100, 200, 120}, CTL_PROGRESS_STYLE_PERCENT_TEXT);
    struct Case {
        u32 current, max;
        const char16_t *text;
    } cases[] = {
        {30, 100, u"30%"},
        {5, 0, u"0%"},                              // no division by a zero maximum
        {3000000000u, 4000000000u, u"75%"},         // current x 100 needs 64 bits
        {50000000, 50000000, u"100%"},
    };
    for (const Case &c : cases) {
        SetMax(bar, c.max);
        CtlSendMsg72Value(bar, c.current);
        Render();
        EXPECT_EQ(g_text, c.text);
    }
    // The maximum is still 50000000 from the last case, so 50 percent gives 25000000.
    CtlSendMsg75(bar, (const void *)(unsigned_ptr)50);
    EXPECT_EQ(CtlQueryMsg70(bar), 25000000u);
    SetMax(bar, 4000000000u);
    // 4000000000 x 50 does not fit in 32 bits, so a narrower product would give a wrong value
    // here.
    CtlSendMsg75(bar, (const void *)(unsigned_ptr)50);
    EXPECT_EQ(CtlQueryMsg70(bar), 2000000000u);

    u32 values = Bar({100, 200, 200, 220}, CTL_PROGRESS_STYLE_VALUE_TEXT);
    CtlSendMsg72Value(values, 7);
    Render();
    EXPECT_EQ(g_text, u"7 / 100");
}

TEST_F(CtlProgressTest, TextOnlyOnHighEnoughHorizontalBars) {
    const float line = FrameTextStyleGetHeight(0);
    struct Case {
        FrameRect rect;
        bool drawn;
    } cases[] = {
        {{100, 100, 200, 100 + 0.85f * line}, true},
        {{100, 100, 200, 100 + 0.85f * line - 0.5f}, false},
        {{100, 100, 110, 200}, false}, // vertical
    };
    for (const Case &c : cases) {
        u32 bar = Bar(c.rect, CTL_PROGRESS_STYLE_PERCENT_TEXT);
        // Cleared for each case, or a drawn text from the case before would count for this one.
        g_textDrawn = false;
        Render();
        EXPECT_EQ(g_textDrawn, c.drawn) << c.rect.y1;
        // The bar has to go with its parent, or it would draw its text again in the next case's
        // Render.
        FrameDestroy(m_parent);
        (void)bar;
    }
}

TEST_F(CtlProgressTest, CountingNotifiesOnceAtTheEnd) {
    u32 bar = Bar({100, 100, 200, 120});
    SetMax(bar, 5);
    CtlSendMsg72Value(bar, 0);
    CtlProgressSetIncrementsPerSecond(bar, 10);
    // 10 per second over 0.25 s is 2.5: the bar reads 2, and the half left over must be kept for
    // the next tick to reach 5 instead of 4.
    Tick(0.25f);
    EXPECT_EQ(CtlQueryMsg70(bar), 2u);
    EXPECT_TRUE(Notes(bar).empty());
    Tick(0.25f);
    EXPECT_EQ(CtlQueryMsg70(bar), 5u);
    Tick(0.25f);
    EXPECT_EQ(Notes(bar), (NoteList{{6, 0}}));

    s_notes.clear();
    CtlSendMsg72Value(bar, 3);
    CtlProgressSetIncrementsPerSecond(bar, -4);
    // Each tick takes off 0.5, so 3 reaches 0 after six ticks. The last two show that the value
    // does not wrap below zero and that no second notification comes.
    for (int i = 0; i < 8; ++i) Tick(0.125f);
    EXPECT_EQ(CtlQueryMsg70(bar), 0u);
    EXPECT_EQ(Notes(bar), (NoteList{{6, 0}}));

    // Above the maximum: the next tick stops at once.
    s_notes.clear();
    SetMax(bar, 40);
    // Setting a value does not clamp it to the maximum: 50 stays 50 over a maximum of 40, even
    // after the tick.
    CtlSendMsg72Value(bar, 50);
    CtlProgressSetIncrementsPerSecond(bar, 1);
    Tick(0.01f);
    EXPECT_EQ(Notes(bar), (NoteList{{6, 0}}));
    EXPECT_EQ(CtlQueryMsg70(bar), 50u);
}

} // namespace

} // namespace ctlprogress_test

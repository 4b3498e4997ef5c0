// The multi-line edit: its view of whole lines, the scroll bar's range and requests, Page Up and Down,
// Up and Down keeping their horizontal position, the wheel, Enter and clicks below the text.
#include "engine/controls/ctlscroll.h"
#include "tests/engine/controls/ctledittest.h"

namespace ctleditml_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

class CtlEditMlTest : public CtlEditFixture {
protected:
    // A multi-line edit whose text area holds exactly shown lines (the last one's bottom on the edge).
    u32 MakeMl(u32 shown, u32 styles = 0, u32 parent = 0) {
        u32 edit = MakeEdit(CTL_EDIT_STYLE_MULTILINE | styles, parent);
        const float h = FrameGetTextHeight(edit);
        const float height = (float)shown * h + (float)(shown - 1) * 2 * FrameGetPixelSize();
        FrameSetPosition(edit, {10, 40}, {300, height + 8});
        FrameUpdatePositions();
        RecordTextHook(edit);
        return edit;
    }
    static std::u16string Lines(u32 count) {
        std::u16string text;
        for (u32 i = 0; i < count; ++i) {
            if (i) text += u'\n';
            text += u"line";
            text += (char16_t)(u'0' + i);
        }
        return text;
    }
    // The text the last paint drew.
    std::u16string Shown() {
        Render();
        return s_texts.empty() ? std::u16string() : s_texts.back();
    }
    static void Wheel(u32 edit, i32 delta) {
        const FrameRect c = ClientRect(edit);
        const float x = (c.x0 + c.x1) / 2 - 20, y = (c.y0 + c.y1) / 2;
        Move(x, y);
        FrameMouseEvent wheel{(u32)delta, 0, x / (float)WIDTH, y / (float)HEIGHT, 0, 0};
        FrameMouseOnWheel(wheel);
    }
};

TEST_F(CtlEditMlTest, TenLinesFourShownScrollByTheBar) {
    u32 edit = MakeMl(4);
    CtlEditSetText(edit, Lines(10).c_str());
    EXPECT_EQ(Shown(), u"line0\nline1\nline2\nline3\n");
    const u32 bar = FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL);
    ASSERT_NE(bar, 0u);
    CtlScrollRange range{-1, -1};
    CtlScrollGetRange(&range, bar);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 6);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 1u);
    // The bar asks for line 9: the view stops at the last page.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POSITION, 9, 0);
    EXPECT_EQ(Shown(), u"line6\nline7\nline8\nline9");
    EXPECT_EQ(CtlScrollGetPos(bar), 6);
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    EXPECT_EQ(Shown(), u"line5\nline6\nline7\nline8\n");
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 0);
    EXPECT_EQ(Shown(), u"line1\nline2\nline3\nline4\n");
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0, 0);
    EXPECT_EQ(Shown(), u"line5\nline6\nline7\nline8\n");
    // The wheel: down a line, up a line.
    Wheel(edit, -120);
    EXPECT_EQ(Shown(), u"line6\nline7\nline8\nline9");
    Wheel(edit, 120);
    EXPECT_EQ(Shown(), u"line5\nline6\nline7\nline8\n");
}

TEST_F(CtlEditMlTest, PageDownAndUpMoveTheViewAndTheCaret) {
    u32 edit = MakeMl(4);
    FrameSetKeyFocus(edit);
    CtlEditSetText(edit, Lines(10).c_str()); // the caret at 0, the first line shown
    EXPECT_EQ(Shown(), u"line0\nline1\nline2\nline3\n");
    Key(26);
    EXPECT_EQ(Shown(), u"line4\nline5\nline6\nline7\n");
    Key(27);
    EXPECT_EQ(Shown(), u"line0\nline1\nline2\nline3\n");
    Key(26);
    Shown();
    Type(u"|");
    EXPECT_EQ(Text(edit).substr(24, 7), u"|line4\n");
}

TEST_F(CtlEditMlTest, UpAndDownKeepTheDesiredX) {
    u32 edit = MakeMl(4);
    FrameSetKeyFocus(edit);
    CtlEditSetText(edit, u"abcdefgh\nab\nabcdefgh");
    Shown();
    for (u32 i = 0; i < 6; ++i) Key(CTL_KEY_RIGHT);
    Shown();
    Key(CTL_KEY_DOWN); // into the short line: its end
    Shown();
    Type(u"1");
    EXPECT_EQ(Text(edit), u"abcdefgh\nab1\nabcdefgh");
    Key(18);
    Shown();
    Key(CTL_KEY_DOWN); // typing refreshed the desired x: column 2
    Shown();
    Type(u"2");
    EXPECT_EQ(Text(edit), u"abcdefgh\nab\nab2cdefgh");
    // From the first line's column 6 through the short line to the third line's column 6.
    CtlEditSetText(edit, u"abcdefgh\nab\nabcdefgh");
    Shown();
    for (u32 i = 0; i < 6; ++i) Key(CTL_KEY_RIGHT);
    Shown();
    Key(CTL_KEY_DOWN);
    Shown();
    Key(CTL_KEY_DOWN);
    Shown();
    Type(u"|");
    EXPECT_EQ(Text(edit), u"abcdefgh\nab\nabcdef|gh");
    // Up back through the short line, and Home resets the desired x.
    Shown();
    Key(CTL_KEY_UP);
    Shown();
    Key(CTL_KEY_UP);
    Shown();
    Type(u"^");
    EXPECT_EQ(Text(edit), u"abcdef^gh\nab\nabcdef|gh");
    Key(24);
    Shown();
    Key(CTL_KEY_DOWN);
    Shown();
    Type(u"<");
    EXPECT_EQ(Text(edit), u"abcdef^gh\n<ab\nabcdef|gh");
}

TEST_F(CtlEditMlTest, EnterTypesALineFeedUnlessRefused) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 edit = MakeMl(4, 0, parent);
    u32 single = MakeMl(4, CTL_EDIT_STYLE_NO_NEWLINE, parent);
    FrameSetKeyFocus(edit);
    Type(u"ab");
    Key(CTL_KEY_ENTER);
    Type(u"c");
    EXPECT_EQ(Text(edit), u"ab\nc");
    FrameSetKeyFocus(single);
    Type(u"ab");
    Key(CTL_KEY_ENTER);
    Type(u"c");
    EXPECT_EQ(Text(single), u"abc");
    EXPECT_EQ(Notes(single), (NoteList{{7, 0}, {6, 0}, {6, 0}, {9, 0}, {6, 0}}));
}

TEST_F(CtlEditMlTest, TextThatFitsDoesNotScroll) {
    u32 edit = MakeMl(4);
    FrameSetKeyFocus(edit);
    CtlEditSetText(edit, u"one\ntwo");
    EXPECT_EQ(Shown(), u"one\ntwo");
    const u32 bar = FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL);
    CtlScrollRange range{-1, -1};
    CtlScrollGetRange(&range, bar);
    EXPECT_EQ(range.max, 1);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 2u);
    Key(26);
    Wheel(edit, -120);
    EXPECT_EQ(Shown(), u"one\ntwo");
    // A click below the last line leaves the caret where it was (the start after Page Down).
    const FrameRect c = ClientRect(edit);
    Click(c.x0 + 5, c.y0 + 2);
    Type(u"|");
    EXPECT_EQ(Text(edit), u"|one\ntwo");
    // A click on the second line's end.
    Shown();
    const float h = FrameGetTextHeight(edit);
    Click(c.x0 + 100, c.y1 - h - 2 - h / 2);
    Type(u"!");
    EXPECT_EQ(Text(edit), u"|one\ntwo!");
}

TEST_F(CtlEditMlTest, TypingPastTheViewBringsTheCaretsLineIn) {
    u32 edit = MakeMl(2, CTL_EDIT_STYLE_NO_SCROLLBAR);
    FrameSetKeyFocus(edit);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL)));
    CtlEditSetText(edit, Lines(3).c_str());
    EXPECT_EQ(Shown(), u"line0\nline1\n");
    Key(23, FRAME_MODIFIER_CTRL); // the end of the text: the view follows
    EXPECT_EQ(Shown(), u"line1\nline2");
    Key(24, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Shown(), u"line0\nline1\n");
    Key(CTL_KEY_DOWN);
    Shown();
    Key(CTL_KEY_DOWN); // one line below the view: the view steps down
    EXPECT_EQ(Shown(), u"line1\nline2");
    Key(23);
    Shown();
    Key(CTL_KEY_ENTER);
    Type(u"x");
    EXPECT_EQ(Shown(), u"line2\nx");
}

} // namespace

} // namespace ctleditml_test

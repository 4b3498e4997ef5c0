// The edit control on the whole frame system: typing, pasting and the character filter, keys, the mouse,
// the clipboard, hint, focus and Caps Lock warning, the horizontal scroll, and the pictures of the caret,
// the selection and a password read back from the software device.
#include "engine/controls/ctledit.h"
#include "platform/clipboard/pctest.h"
#include "platform/window/pwtest.h"
#include "tests/engine/controls/ctledittest.h"
#include "tests/testutil.h"

#include <string>

namespace ctledit_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

class CtlEditTest : public CtlEditFixture {};

// A filtering case: the styles, the maximum count, and the text typed or pasted into an empty edit.
TEST_F(CtlEditTest, FilterMaximumAndCaseTable) {
    struct Case {
        u32 styles, maxChars;
        bool paste;
        std::u16string input, expected;
    } cases[] = {
        {0, 5, false, u"abcdef", u"abcd"},
        {0, 5, true, u"abcdefgh", u"abcd"},
        {CTL_EDIT_STYLE_NUMERIC, 0, true, u"a1b2", u"12"},
        {CTL_EDIT_STYLE_NUMERIC, 0, false, u"a1b2", u"12"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, 0, true, u"ab  cd", u"ab cd"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, 0, false, u" ab  c", u"ab c"},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, 0, false, u"hELLO wORLD", u"Hello World"},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, 0, true, u"hELLO wORLD", u"Hello World"},
        {CTL_EDIT_STYLE_LOWERCASE, 0, false, u"AbC1", u"abc1"},
        {CTL_EDIT_STYLE_UPPERCASE, 0, false, u"aBc\u00e9", u"ABC\u00e9"}, // only ASCII letters change case
        {CTL_EDIT_STYLE_ALPHA, 0, true, u"\u00e9\u0416a1,.", u"\u00e9\u0416a"},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, 0, true, u"a-1 b", u"a1b"},
        {CTL_EDIT_STYLE_NO_WHITESPACE, 0, true, u"a b\tc", u"abc"},
        {0, 0, true, u"a\nb\tc", u"a b c"}, // control characters become spaces on one line
        {CTL_EDIT_STYLE_MULTILINE, 0, true, u"a\nb", u"a\nb"},
        {CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, 0, true, u"a\nb", u"ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.input.c_str()));
        u32 edit = MakeEdit(c.styles);
        if (c.maxChars) FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)c.maxChars, nullptr);
        FrameSetKeyFocus(edit);
        if (c.paste) {
            Paste(c.input.c_str());
        } else {
            Type(c.input.c_str());
        }
        EXPECT_EQ(Text(edit), c.expected);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, TypingIntoAFullEditReplacesTheSelection) {
    u32 edit = MakeEdit();
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)5, nullptr);
    CtlEditSetText(edit, u"abcd");
    FrameSetKeyFocus(edit);
    Type(u"x");
    EXPECT_EQ(Text(edit), u"x"); // the focus selected all
    CtlEditSetText(edit, u"abcd");
    CtlEditSetSelection(edit, 3, 1);
    Type(u"xy");
    EXPECT_EQ(Text(edit), u"axyd");
    Type(u"z"); // full: nothing selected, no room
    EXPECT_EQ(Text(edit), u"axyd");
}

TEST_F(CtlEditTest, MultiwordReadsBackWithoutTheTrailingBlank) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    FrameSetKeyFocus(edit);
    Type(u"ab ");
    EXPECT_EQ(Text(edit), u"ab");
    EXPECT_EQ(CtlEditGetTextLength(edit), 2u);
    wchar small[2];
    CtlEditGetText(edit, 2, small); // cut to the buffer and terminated
    EXPECT_EQ(std::u16string(small), u"a");
}

TEST_F(CtlEditTest, CapitalisedWordsAreFilteredAgainAfterAnInsertion) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE);
    CtlEditSetText(edit, u"ello");
    EXPECT_EQ(Text(edit), u"Ello");
    FrameSetKeyFocus(edit);
    CtlEditSetSelection(edit, 0, 0);
    Type(u"h");
    EXPECT_EQ(Text(edit), u"Hello");
}

// Keys from a caret place: the caret shows where a typed '|' lands.
TEST_F(CtlEditTest, CaretKeysTable) {
    constexpr u32 CTRL = FRAME_MODIFIER_CTRL, SHIFT = FRAME_MODIFIER_SHIFT;
    struct Case {
        u32 cursor, selectionEnd;
        std::vector<std::pair<u32, u32>> keys;
        std::u16string expected;
    } cases[] = {
        {11, 11, {{CTL_KEY_LEFT, CTRL}}, u"hello |world"},
        {11, 11, {{CTL_KEY_LEFT, CTRL}, {CTL_KEY_LEFT, CTRL}}, u"|hello world"},
        {0, 0, {{CTL_KEY_RIGHT, CTRL}}, u"hello |world"},
        {0, 0, {{CTL_KEY_RIGHT, CTRL}, {CTL_KEY_RIGHT, CTRL}}, u"hello world|"},
        {3, 3, {{CTL_KEY_LEFT, 0}}, u"he|llo world"},
        {0, 0, {{CTL_KEY_LEFT, 0}}, u"|hello world"},
        {11, 11, {{CTL_KEY_RIGHT, 0}}, u"hello world|"},
        {2, 5, {{CTL_KEY_LEFT, 0}}, u"he|llo world"},  // collapses to the lower end
        {2, 5, {{CTL_KEY_RIGHT, 0}}, u"hello| world"}, // to the upper end
        {2, 2, {{CTL_KEY_RIGHT, SHIFT}, {CTL_KEY_RIGHT, SHIFT}}, u"he|o world"},
        {4, 4, {{24, 0}}, u"|hello world"},
        {4, 4, {{23, 0}}, u"hello world|"},
        {0, 0, {{18, 0}}, u"|hello world"},  // Backspace at 0
        {11, 11, {{19, 0}}, u"hello world|"}, // Delete at the end
        {5, 5, {{18, 0}}, u"hell| world"},
        {5, 5, {{19, 0}}, u"hello|world"},
        {1, 4, {{19, 0}}, u"h|o world"},
        {4, 4, {{65, CTRL}}, u"|"},                              // select all
        {4, 4, {{CTL_KEY_LEFT, FRAME_MODIFIER_ALT}}, u"hell|o world"}, // Alt: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.expected.c_str()));
        u32 edit = MakeEdit();
        CtlEditSetText(edit, u"hello world");
        FrameSetKeyFocus(edit);
        CtlEditSetSelection(edit, c.cursor, c.selectionEnd);
        for (const auto &key : c.keys) Key(key.first, key.second);
        Type(u"|");
        EXPECT_EQ(Text(edit), c.expected);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, NotificationsOfKeysAndFocus) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 edit = MakeEdit(0, parent);
    FrameSetKeyFocus(edit);
    Type(u"a");
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    Key(CTL_KEY_ESCAPE);
    Key(CTL_KEY_TAB);
    Key(18);
    Key(18); // nothing left to delete: no change
    CtlEditSetText(edit, u"set");
    FrameSetKeyFocus(0);
    EXPECT_EQ(Notes(edit), (NoteList{{7, 0}, {6, 0}, {9, 0}, {9, 0}, {10, 0}, {11, 0}, {6, 0}, {8, 0}}));
    // A parent that destroys the edit on Enter: the edit touches nothing afterwards.
    FrameSetKeyFocus(edit);
    frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == CTL_EDIT_NOTIFY_ENTER) FrameDestroy(n.childId);
        return 0;
    };
    Key(CTL_KEY_ENTER);
    EXPECT_FALSE(FrameIsValid(edit));
}

TEST_F(CtlEditTest, SetTextAndMaximumDoNotNotify) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 edit = MakeEdit(CTL_EDIT_STYLE_NUMERIC, parent);
    CtlEditSetText(edit, u"12a34567");
    EXPECT_EQ(Text(edit), u"1234567"); // filtered whole
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)4, nullptr);
    EXPECT_EQ(Text(edit), u"123");
    EXPECT_TRUE(Notes(edit).empty());
    // Single-line: the caret goes to the end.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)100, nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)0, nullptr);
    FrameSetKeyFocus(edit);
    Key(CTL_KEY_RIGHT); // collapses the focus selection at the end
    Type(u"9");
    EXPECT_EQ(Text(edit), u"1239");
}

TEST_F(CtlEditTest, FocusSelectsAllUnlessKeptOrReadOnly) {
    struct Case {
        u32 styles, readOnly;
        std::u16string expected;
    } cases[] = {
        {0, 0, u"x"},
        {CTL_EDIT_STYLE_KEEP_SELECTION, 0, u"abxcd"},
    };
    for (const Case &c : cases) {
        u32 edit = MakeEdit(c.styles);
        CtlEditSetText(edit, u"abcd");
        CtlEditSetSelection(edit, 2, 2);
        FrameSetKeyFocus(edit);
        Type(u"x");
        EXPECT_EQ(Text(edit), c.expected);
        FrameDestroy(edit);
    }
    // Read-only: typing and deleting do nothing, and the focus selects nothing.
    u32 edit = MakeEdit();
    CtlEditSetText(edit, u"abcd");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
    EXPECT_EQ(CtlQueryMsg70(edit), 1u);
    FrameSetKeyFocus(edit);
    Type(u"x");
    Key(18);
    Paste(u"zz");
    EXPECT_EQ(Text(edit), u"abcd");
    // Losing the focus collapses the selection to the caret (the end), which the next typing shows.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)0, nullptr);
    FrameSetKeyFocus(edit);
    FrameSetKeyFocus(0);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
    FrameSetKeyFocus(edit);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)0, nullptr);
    Type(u"x");
    EXPECT_EQ(Text(edit), u"abcdx");
}

TEST_F(CtlEditTest, DoubleClickSelectsTheWordAndItsBlank) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(edit, u"hello world");
    FrameSetKeyFocus(edit);
    CtlEditSetSelection(edit, 5, 5);
    MouseDown(edit, 1);
    Type(u"X");
    EXPECT_EQ(Text(edit), u"Xworld");
}

TEST_F(CtlEditTest, ClickAndDragPlaceTheCaretByTheHitTest) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(edit, u"abcdef");
    Render();
    const float w2 = TextWidth(edit, u"ab");
    const FrameRect client = ClientRect(edit);
    // A click just right of the second character's boundary, then a drag to the end.
    Click(client.x0 + w2 + 0.4f, client.y0 + 5);
    Type(u"|");
    EXPECT_EQ(Text(edit), u"ab|cdef");
    Down(client.x0 + 1, client.y0 + 5);
    Move(client.x1 + 5, client.y0 + 5, 1);
    Up(client.x1 + 5, client.y0 + 5);
    Type(u"Z");
    EXPECT_EQ(Text(edit), u"Z");
}

TEST_F(CtlEditTest, ClipboardCopyCutPasteAndPasswords) {
    u32 edit = MakeEdit();
    CtlEditSetText(edit, u"hello world");
    FrameSetKeyFocus(edit);
    CtlEditSetSelection(edit, 0, 5);
    Key(67, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"hello");
    Key(88, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u" world");
    Key(24);
    Key(86, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"hello world");
    // Empty selection: copy puts nothing.
    const u32 placed = PcTestSetCount();
    Key(67, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(PcTestSetCount(), placed);
    // No paste with the style.
    u32 noPaste = MakeEdit(CTL_EDIT_STYLE_NO_PASTE);
    FrameSetKeyFocus(noPaste);
    Key(86, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Text(noPaste), u"");

    // A password is never copied or cut.
    u32 password = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(password, u"secret");
    FrameSetKeyFocus(password); // selects all
    Key(67, FRAME_MODIFIER_CTRL);
    Key(88, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(PcTestSetCount(), placed);
    EXPECT_EQ(Clipboard(), u"hello");
    EXPECT_EQ(Text(password), u"secret");
}

TEST_F(CtlEditTest, HintIsShownCopiedAndFollowsTheLanguage) {
    Strings({u"Your name"});
    u32 edit = MakeEdit();
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (void *)Coded(0), nullptr);
    Decode();
    FrameSetKeyFocus(edit);
    Key(67, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"Your name");
    EXPECT_EQ(Text(edit), u""); // the hint is not the text
    // The hint measures in place of the empty text.
    EXPECT_EQ(FrameMeasureUnbounded(edit).x, TextWidth(edit, u"Your name") + 8);
    FrameSetLanguage(0, 0);
    Decode();
    Key(67, FRAME_MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"Your name");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, nullptr, nullptr);
    const float h = FrameGetTextHeight(edit);
    EXPECT_EQ(FrameMeasureUnbounded(edit).x, h + 8);
}

// A skin that answers the Caps Lock hook with a coded text.
i32 CapsSkin(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_EDIT_MSG_CAPS_WARNING) {
        ((CtlEditCapsWarning *)out)->codedText = TextEncodeId(0);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

TEST_F(CtlEditTest, CapsLockWarningOfPasswordFields) {
    Strings({u"Caps Lock is on"});
    u32 password = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
    FrameSubclass(password, CapsSkin, 0);
    u32 plain = MakeEdit();
    FrameSubclass(plain, CapsSkin, 0);
    PwTestKey(0x3A, false, true); // Caps Lock on
    PwTestKey(0x3A, false, false);
    FrameSetKeyFocus(plain);
    EXPECT_EQ(FrameGetChild(plain, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    FrameSetKeyFocus(password);
    const u32 warning = FrameGetChild(password, CTL_EDIT_CHILD_CAPS_WARNING);
    ASSERT_NE(warning, 0u);
    Decode();
    FrameUpdatePositions();
    // In the top right corner of the field.
    const FrameVec2 size = FrameMeasure(warning, {200, 0});
    FrameVec2 position{0, 0};
    FrameGetLayout(warning, &position, nullptr, nullptr, nullptr);
    const FrameRect client = ClientRect(password);
    EXPECT_EQ(position.x, client.x1 - client.x0 - size.x - 16);
    EXPECT_EQ(position.y, client.y1 - client.y0 - size.y);
    // Typing fades it out; it goes at the end of the fade.
    Type(u"a");
    AdvanceFades(1);
    EXPECT_EQ(FrameGetChild(password, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    // The Caps Lock key brings it back while on; off, it fades.
    FrameKeyOnDown(5, 0, 0);
    FrameKeyOnUp(5, 0, 0);
    EXPECT_NE(FrameGetChild(password, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    PwTestKey(0x3A, false, true); // off
    PwTestKey(0x3A, false, false);
    FrameKeyOnDown(5, 0, 0);
    FrameKeyOnUp(5, 0, 0);
    AdvanceFades(1);
    EXPECT_EQ(FrameGetChild(password, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
}

// The text hook's rectangle is where the text's left edge lies.
TEST_F(CtlEditTest, HorizontalScrollKeepsTheCaretInView) {
    // Characters of the built-in font: as many as make 300 units.
    std::u16string text;
    u32 edit = MakeEdit(0, 0, {10, 100, 10 + 100 + 8, 130});
    while (TextWidth(edit, text.c_str()) < 300) text += u'W';
    const float T = TextWidth(edit, text.c_str());
    RecordTextHook(edit);
    CtlEditSetText(edit, text.c_str());
    FrameSetKeyFocus(edit);
    Key(CTL_KEY_RIGHT);
    Render();
    ASSERT_FALSE(s_textRects.empty());
    EXPECT_EQ(s_textRects.back().x0, 100 - T); // -200 when the text is 300 wide
    Key(24); // Home: back to the start
    Render();
    EXPECT_EQ(s_textRects.back().x0, 0);
    // A short text starts at the left whatever the caret.
    CtlEditSetText(edit, u"ab");
    Render();
    EXPECT_EQ(s_textRects.back().x0, 0);
}

TEST_F(CtlEditTest, CaretSelectionAndPasswordPictures) {
    u32 edit = MakeEdit(0, 0, {20, 100, 220, 130});
    CtlEditSetText(edit, u"abc");
    FrameSetKeyFocus(edit);
    Key(CTL_KEY_RIGHT);
    Render();
    const FrameRect c = ClientRect(edit);
    const float x = c.x0 + TextWidth(edit, u"abc");
    std::vector<u32> pixels = ReadPixels();
    const u32 y = (u32)(c.y0 + 2);
    // The caret: two pixels wide around its x, in the caret colour.
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x - 1, y), 0xFFF0F0F0u);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x, y), 0xFFF0F0F0u);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x + 1, y), 0xFF555555u);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x - 2, y), 0xFF555555u);
    // The selection band over the focused background, and no caret.
    CtlEditSetSelection(edit, 3, 0);
    Render();
    pixels = ReadPixels();
    const u32 band = Blend(0x60a096dc, 0xFF555555);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)c.x0 + 1, y), band);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x - 1, y), band);
    EXPECT_PRED2(Near, PixelAt(pixels, (u32)x + 2, y), 0xFF555555u);
    // Unfocused: the darker background.
    FrameSetKeyFocus(0);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), (u32)c.x1 - 2, y), 0xFF464646u);

    // A password draws and measures as many asterisks as it has characters.
    u32 password = MakeEdit(CTL_EDIT_STYLE_PASSWORD, 0, {20, 200, 220, 230});
    u32 stars = MakeEdit(0, 0, {20, 150, 220, 180});
    CtlEditSetText(password, u"pass");
    CtlEditSetText(stars, u"****");
    EXPECT_EQ(FrameMeasureUnbounded(password).x, FrameMeasureUnbounded(stars).x);
    Render();
    pixels = ReadPixels();
    u32 differing = 0, lit = 0;
    for (u32 yy = 0; yy < 30; ++yy) {
        for (u32 xx = 0; xx < 200; ++xx) {
            const u32 a = PixelAt(pixels, 20 + xx, 200 + yy), b = PixelAt(pixels, 20 + xx, 150 + yy);
            differing += a != b;
            lit += a != 0xFF464646u && a != 0xFF000000u;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 0u);
    // The hit test counts asterisks too.
    CtlEditSetText(password, u"pa");
    FrameSetKeyFocus(password);
    const FrameRect p = ClientRect(password);
    Click(p.x0 + TextWidth(password, u"*") + 0.2f, p.y0 + 5);
    Type(u"|");
    EXPECT_EQ(Text(password), u"p|a");
}

} // namespace

namespace {

// Style combinations that cannot work are the programmer's error, reported when the class chain is built.
TEST_F(CtlEditTest, ContradictoryStylesAreAssertions) {
    struct Case {
        u32 styles;
        const char *expression;
    } cases[] = {
        {CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD,
         "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_ALPHA,
         "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )"},
    };
    for (const Case &c : cases) {
        TestExpectAssertion([&] { MakeEdit(c.styles); }, c.expression);
    }
}

} // namespace

} // namespace ctledit_test

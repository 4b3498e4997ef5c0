// The message dialog on the whole frame system: its button sets and their keys, the check box, links,
// keeping open, the parent closing it first, its measure, its layout read back from the software device,
// and the icon of the shared image list.
#include "engine/dialog/dlgmsg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evint.h"
#include "engine/gr/grtex.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

#include <map>

namespace dlgmsg_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

class DlgMsgTest : public CtlFrameTest {
protected:
    // A dialog of the styles under a recording parent, at a size of the frame system's choosing (measured
    // and centred on the screen as every modal popup).
    u32 Dialog(u32 styles, const wchar *coded = nullptr) {
        m_parent = Parent();
        RecordNotes(m_parent);
        const u32 dialog = FrameCreate(m_parent, styles, 9, DlgMsgProc, (void *)coded, nullptr);
        FrameUpdatePositions();
        return dialog;
    }
    static u32 Child(u32 dialog, u32 code) { return FrameGetChild(dialog, code); }
    static FrameVec2 Centre(u32 frameId) {
        const FrameRect r = FrameGetFrameRect(frameId);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    static void ClickFrame(u32 frameId) {
        const FrameVec2 c = Centre(frameId);
        Click(c.x, c.y);
    }
    NoteList DialogNotes(u32 dialog) { return CtlFrameTest::Notes(dialog); }

    u32 m_parent = 0;
};

// The click keys of a button: its default and cancel style bits.
constexpr u32 KEYS = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_CANCEL;

TEST_F(DlgMsgTest, ButtonSetsAndTheirKeys) {
    struct Case {
        u32 styles;
        std::map<u32, u32> buttons; // child code: its default and cancel bits
        u32 enterNote, escapeNote;
    };
    const Case cases[] = {
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2,
         {{5, CTL_BTN_STYLE_DEFAULT}, {2, CTL_BTN_STYLE_CANCEL}},
         DLG_MSG_NOTIFY_BTN_5,
         DLG_MSG_NOTIFY_BTN_2},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4,
         {{6, CTL_BTN_STYLE_DEFAULT}, {4, CTL_BTN_STYLE_CANCEL}},
         DLG_MSG_NOTIFY_BTN_6,
         DLG_MSG_NOTIFY_BTN_4},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_2,
         {{6, CTL_BTN_STYLE_DEFAULT}, {4, 0}, {2, CTL_BTN_STYLE_CANCEL}},
         DLG_MSG_NOTIFY_BTN_6,
         DLG_MSG_NOTIFY_BTN_2},
        {DLG_MSG_STYLE_BTN_5, {{5, KEYS}}, DLG_MSG_NOTIFY_BTN_5, DLG_MSG_NOTIFY_BTN_5},
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_4, {{5, KEYS}}, DLG_MSG_NOTIFY_BTN_5, DLG_MSG_NOTIFY_BTN_5},
        // Button 4 or 6 alone names no set: the single button 2.
        {DLG_MSG_STYLE_BTN_4, {{2, KEYS}}, DLG_MSG_NOTIFY_BTN_2, DLG_MSG_NOTIFY_BTN_2},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_2, {{2, KEYS}}, DLG_MSG_NOTIFY_BTN_2, DLG_MSG_NOTIFY_BTN_2},
        {0, {{2, KEYS}}, DLG_MSG_NOTIFY_BTN_2, DLG_MSG_NOTIFY_BTN_2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "styles 0x" << std::hex << c.styles);
        for (u32 key : {CTL_KEY_ENTER, CTL_KEY_ESCAPE}) {
            const u32 dialog = Dialog(c.styles);
            for (u32 code = 2; code <= 6; ++code) {
                const u32 button = Child(dialog, code);
                if (code == DLG_MSG_CHILD_CHECK) continue;
                auto it = c.buttons.find(code);
                ASSERT_EQ(button != 0, it != c.buttons.end()) << "button " << code;
                if (!button) continue;
                EXPECT_EQ(FrameTestStyles(button, 0xFFFFF000u),
                          it->second | CTL_BTN_STYLE_NO_MARK | CTL_BTN_STYLE_MIN_WIDTH_4_5)
                    << "button " << code;
            }
            EXPECT_EQ(Child(dialog, DLG_MSG_CHILD_CHECK), 0u);
            EXPECT_EQ(Child(dialog, DLG_MSG_CHILD_ICON), 0u);
            EXPECT_TRUE(FrameHasClass(Child(dialog, DLG_MSG_CHILD_VIEW), CtlViewProc));
            Key(key);
            EXPECT_EQ(DialogNotes(dialog),
                      (NoteList{{key == CTL_KEY_ENTER ? c.enterNote : c.escapeNote, 0}}));
            EXPECT_FALSE(FrameIsValid(dialog)); // closed after telling the parent
            FrameDestroy(m_parent);
        }
    }
}

// A game skin: a class above the dialog answering the skin query with its button and view procedures.
i32 ButtonSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameCallBaseProc(hdr, data, out);
}
i32 ViewSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameCallBaseProc(hdr, data, out);
}
i32 DialogSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = DlgMsgProc;
        return 0;
    }
    if (hdr.msgId == DLG_MSG_QUERY_SKIN) {
        DlgMsgSkin &skin = *(DlgMsgSkin *)out;
        EXPECT_EQ(skin.buttonProc, nullptr); // zero-filled by the dialog
        skin = {ButtonSkinProc, ViewSkinProc};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

TEST_F(DlgMsgTest, SkinProceduresGoOnTheButtonsTheCheckBoxAndTheView) {
    m_parent = Parent();
    const u32 dialog =
        Make(m_parent, DialogSkinProc, {0, 0, 360, 200},
             DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_BTN_CHECK);
    EXPECT_TRUE(FrameHasClass(dialog, CtlDefDlgProc));
    EXPECT_EQ(FrameTestStyles(dialog, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP),
              FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    for (u32 code : {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_CHECK, DLG_MSG_CHILD_BTN_4, DLG_MSG_CHILD_BTN_6}) {
        EXPECT_TRUE(FrameHasClass(Child(dialog, code), ButtonSkinProc)) << code;
        EXPECT_TRUE(FrameHasClass(Child(dialog, code), CtlBtnProc)) << code;
    }
    EXPECT_TRUE(FrameHasClass(Child(dialog, DLG_MSG_CHILD_VIEW), ViewSkinProc));
    EXPECT_FALSE(FrameHasClass(Child(dialog, DLG_MSG_CHILD_VIEW), ButtonSkinProc));
    // Without a skin nothing is pushed.
    const u32 plain = Make(m_parent, DlgMsgProc, {0, 0, 360, 200}, DLG_MSG_STYLE_BTN_5);
    EXPECT_FALSE(FrameHasClass(Child(plain, DLG_MSG_CHILD_BTN_5), ButtonSkinProc));
}

TEST_F(DlgMsgTest, CheckBoxNotifiesWithoutClosingAndIsReadableWhenAButtonCloses) {
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2);
    const u32 check = Child(dialog, DLG_MSG_CHILD_CHECK);
    ASSERT_NE(check, 0u);
    EXPECT_EQ(FrameTestStyles(check, 0xFFFFF000u), CTL_BTN_STYLE_CHECK);
    EXPECT_EQ(DlgMsgIsChecked(dialog), 0u);
    ClickFrame(check);
    EXPECT_EQ(DialogNotes(dialog), (NoteList{{DLG_MSG_NOTIFY_CHECK, 1}}));
    EXPECT_EQ(DlgMsgIsChecked(dialog), 1u);
    ClickFrame(check);
    ClickFrame(check);
    EXPECT_EQ(DialogNotes(dialog),
              (NoteList{{DLG_MSG_NOTIFY_CHECK, 1}, {DLG_MSG_NOTIFY_CHECK, 0}, {DLG_MSG_NOTIFY_CHECK, 1}}));
    ASSERT_TRUE(FrameIsValid(dialog));
    // Setting it tells nobody.
    DlgMsgSetChecked(dialog, 0);
    EXPECT_EQ(DlgMsgIsChecked(dialog), 0u);
    DlgMsgSetChecked(dialog, 1);
    EXPECT_EQ(DialogNotes(dialog).size(), 3u);
    // The parent reads the check box while it hears of the button; then the dialog goes.
    static u32 s_checkedSeen;
    s_checkedSeen = 99;
    frinput::g_behaviour[m_parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_5) s_checkedSeen = DlgMsgIsChecked(n.childId);
        return 0;
    };
    ClickFrame(Child(dialog, DLG_MSG_CHILD_BTN_5));
    EXPECT_EQ(s_checkedSeen, 1u);
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(DlgMsgTest, KeepOpenAndAParentThatClosesItFirst) {
    const u32 kept = Dialog(DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2);
    ClickFrame(Child(kept, DLG_MSG_CHILD_BTN_2));
    ClickFrame(Child(kept, DLG_MSG_CHILD_BTN_5));
    EXPECT_EQ(DialogNotes(kept), (NoteList{{DLG_MSG_NOTIFY_BTN_2, 0}, {DLG_MSG_NOTIFY_BTN_5, 0}}));
    EXPECT_TRUE(FrameIsValid(kept));
    FrameDestroy(m_parent);

    // The parent destroys the dialog in its handler and puts another frame in its place: the dialog does
    // not destroy anything again.
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_5);
    static u32 s_replacement;
    s_replacement = 0;
    frinput::g_behaviour[m_parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_5) {
            FrameDestroy(n.childId);
            s_replacement = FrameCreate(hdr.frameId, 0, 3, frinput::Proc, nullptr, nullptr);
        }
        return 0;
    };
    Key(CTL_KEY_ENTER);
    EXPECT_FALSE(FrameIsValid(dialog) && FrameHasClass(dialog, DlgMsgProc));
    ASSERT_NE(s_replacement, 0u);
    EXPECT_TRUE(FrameIsValid(s_replacement));
}

TEST_F(DlgMsgTest, LinkInTheTextNotifiesItsValueAndCloses) {
    Strings({u"Read <a=42>the rules</a> first."});
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_5, Coded(0));
    Decode();
    FrameUpdatePositions();
    const u32 text = CtlViewGetPage(Child(dialog, DLG_MSG_CHILD_VIEW));
    ASSERT_TRUE(FrameHasClass(text, CtlTextMlProc));
    const u32 anchor = FrameGetChild(text, 2);
    ASSERT_NE(anchor, 0u);
    Render();
    ClickFrame(anchor);
    EXPECT_EQ(DialogNotes(dialog), (NoteList{{DLG_MSG_NOTIFY_LINK, 42}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(DlgMsgTest, TextAndCaptionsGoToTheirChildren) {
    Strings({u"first", u"second", u"Yes", u"Remember"});
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_CHECK, Coded(0));
    Decode();
    const u32 view = Child(dialog, DLG_MSG_CHILD_VIEW);
    TArray<wchar> decoded;
    CtlTextMlGetDecodedText(view, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"first");
    DlgMsgSetText(dialog, Coded(1));
    Decode();
    CtlTextMlGetDecodedText(view, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"second");
    // A caption for a button the set does not have does nothing; the others reach their buttons, whose
    // measured width grows with the caption.
    const float before = FrameMeasure(Child(dialog, DLG_MSG_CHILD_CHECK), {0, 0}).x;
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_2, Coded(2));
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_5, Coded(2));
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_CHECK, Coded(3));
    Decode();
    EXPECT_EQ(Child(dialog, DLG_MSG_CHILD_BTN_2), 0u);
    EXPECT_GT(FrameMeasure(Child(dialog, DLG_MSG_CHILD_CHECK), {0, 0}).x, before);
}

TEST_F(DlgMsgTest, MeasureHasAFloorAndFollowsTheWidthStyle) {
    Strings({u"Hello", std::u16string(400, u'w')});
    struct Case {
        u32 styles;
        u32 text;
        float width;
    };
    // One word: the floor. A long text wraps in the content width: 360, 560 wide, 40 more with an icon
    // (of which the icon and its gap take 66 and the inset beyond the text 20).
    const Case cases[] = {
        {0, 0, 330},
        {0, 1, 360},
        {DLG_MSG_STYLE_WIDE, 1, 560},
        {DLG_MSG_STYLE_ICON_0, 1, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "styles 0x" << std::hex << c.styles << " text " << c.text);
        const u32 dialog = Dialog(c.styles | DLG_MSG_STYLE_BTN_5, Coded(c.text));
        Decode();
        const FrameVec2 size = FrameMeasure(dialog, {0, 0});
        // A wrapped line ends at the last whole character: less than one (8 units) short of the width.
        EXPECT_LE(size.x, c.width);
        EXPECT_GT(size.x, c.width - 8);
        if (c.text == 0)
            EXPECT_FLOAT_EQ(size.y, 130);
        else
            EXPECT_GT(size.y, 130);
        FrameDestroy(m_parent);
    }
}

TEST_F(DlgMsgTest, LayoutPutsTheButtonsAtTheBottomRightAndTheTextAtTheTop) {
    Strings({u"A question"});
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_BTN_CHECK, Coded(0));
    Decode();
    FrameSetPosition(dialog, {0, 0}, {360, 200}); // centred by the frame system: x 20 .. 380, y 50 .. 250
    FrameUpdatePositions();
    const FrameRect d = FrameGetFrameRect(dialog);
    ASSERT_EQ(d.x0, 20);
    ASSERT_EQ(d.y0, 50);
    const FrameRect b2 = FrameGetFrameRect(Child(dialog, DLG_MSG_CHILD_BTN_2));
    const FrameRect b5 = FrameGetFrameRect(Child(dialog, DLG_MSG_CHILD_BTN_5));
    const FrameRect check = FrameGetFrameRect(Child(dialog, DLG_MSG_CHILD_CHECK));
    const FrameRect view = FrameGetFrameRect(Child(dialog, DLG_MSG_CHILD_VIEW));
    // Buttons 120 wide from the right along the bottom: 2, then 5.
    EXPECT_EQ(b2.x1, 380);
    EXPECT_EQ(b2.x0, 260);
    EXPECT_EQ(b5.x1, 260);
    EXPECT_EQ(b5.x0, 140);
    EXPECT_EQ(b2.y0, 50);
    EXPECT_EQ(b5.y0, 50);
    const float row = b2.y1 - b2.y0;
    EXPECT_GT(row, 0);
    // The check box 10 above the row at the left; the text at the top left, 10 below the top edge.
    EXPECT_EQ(check.x0, 20);
    EXPECT_EQ(check.y0, 50 + row + 10);
    EXPECT_EQ(view.x0, 20);
    EXPECT_EQ(view.y1, 240);
    EXPECT_GE(view.y0, check.y1 + 16);

    // The picture: each button's quad inset by 1 in the default colour, nothing between them, nothing
    // above the row at the right.
    Move(1, 1);
    Render();
    const std::vector<u32> pixels = ReadPixels();
    const u32 midRow = 50 + (u32)(row / 2);
    EXPECT_PRED2(Near, PixelAt(pixels, 378, midRow), 0xFF404040u);
    EXPECT_PRED2(Near, PixelAt(pixels, 261, midRow), 0xFF404040u);
    EXPECT_EQ(PixelAt(pixels, 260, midRow), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 259, midRow), 0xFF000000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 258, midRow), 0xFF404040u);
    EXPECT_PRED2(Near, PixelAt(pixels, 141, midRow), 0xFF404040u);
    EXPECT_EQ(PixelAt(pixels, 139, midRow), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 379, midRow), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 300, 50), 0xFF000000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 300, 51), 0xFF404040u);
    EXPECT_EQ(PixelAt(pixels, 300, 50 + (u32)row + 4), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 370, 230), 0xFF000000u);
}

// ---- The shared image list, released when the event context shuts down (the test thread's context:
// its shutdown event is dispatched to it directly).

TEST_F(DlgMsgTest, IconShowsTheChosenImageUntilTheContextShutsDown) {
    // Three 16 x 16 images in red, green and blue.
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16}, 0);
    for (u32 colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        std::vector<u32> pixels(16 * 16, colour);
        const void *bits = pixels.data();
        HGrTexture solid = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {16, 16}, 1, GR_TEXTURE_BLIT_SOURCE);
        FrameImageListDrawTexture(list, FrameImageListAllocImage(list), solid, {0, 0}, 0, 0);
        HandleClose(solid);
    }
    DlgMsgSetImageList(list);
    DlgMsgSetImageList(list); // a second setting replaces the first
    HandleClose(list);        // the dialogs keep a reference of their own

    struct Case {
        u32 styles;
        u32 colour;
    };
    const Case cases[] = {
        {DLG_MSG_STYLE_ICON_0, 0xFFFF0000},
        {DLG_MSG_STYLE_ICON_1, 0xFF00FF00},
        {DLG_MSG_STYLE_ICON_2, 0xFF0000FF},
        {DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1, 0xFFFF0000},
        {DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_0, 0xFF0000FF},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_ICON_1, 0xFF00FF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "styles 0x" << std::hex << c.styles);
        const u32 dialog = Dialog(c.styles);
        FrameSetPosition(dialog, {0, 0}, {360, 200}); // x 20 .. 380, y 50 .. 250
        FrameUpdatePositions();
        const FrameRect icon = FrameGetFrameRect(Child(dialog, DLG_MSG_CHILD_ICON));
        EXPECT_EQ(icon.x0, 20); // 56 x 56 at the top left
        EXPECT_EQ(icon.y1, 250);
        EXPECT_EQ(icon.x1 - icon.x0, 56);
        EXPECT_EQ(icon.y1 - icon.y0, 56);
        Move(1, 1);
        Render();
        EXPECT_PRED2(Near, PixelAt(ReadPixels(), 48, 222), c.colour);
        FrameDestroy(m_parent);
    }

    // The context's shutdown releases the list: a new dialog's icon stays empty.
    EventDispatch(EventContextGetActive(), 0, EVENT_QUIT, 0, nullptr, nullptr);
    const u32 dialog = Dialog(DLG_MSG_STYLE_ICON_0);
    FrameSetPosition(dialog, {0, 0}, {360, 200});
    Render();
    EXPECT_EQ(PixelAt(ReadPixels(), 48, 222), 0xFF000000u);
}

TEST_F(DlgMsgTest, MisuseIsAnAssertion) {
    const u32 dialog = Dialog(DLG_MSG_STYLE_BTN_5);
    // The check box's messages on a dialog without one.
    TestExpectAssertion([&] { DlgMsgSetChecked(dialog, 1); },
                        "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
    TestExpectAssertion([] { DlgMsgSetImageList(nullptr); }, "imageList");
}

} // namespace

} // namespace dlgmsg_test

// The skins of the engine controls: their metrics, child procedures and insets, the edit box's content by
// focus and input method, and the picture of a game drop list closed and open.
#include "base/os/ime/ime.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlskin_test {

namespace {

using UiCtlSkinTest = UiTest;

// Each control is made with its game procedure and then asked for its look by message, with an
// answer structure that starts zeroed, so a field the procedure does not fill reads as 0 or null.
// The numbers are compared as whole vectors, so one failure prints the full set, in the order
// listed in the braces.
TEST_F(UiCtlSkinTest, MetricsAndChildProcedures) {
    const u32 list = Make(0, UiCtlListProc, {10, 10, 110, 110});
    CtlListMetrics lm{};
    FrameSendMessage(list, CTL_LIST_MSG_METRICS, nullptr, &lm);
    EXPECT_EQ(lm.scrollProc, UiCtlScrollProc);
    EXPECT_EQ((std::vector<float>{lm.leftBorder, lm.bottomBorder, lm.rightBorder, lm.topBorder, lm.rowGap,
                                  lm.columnGap}),
              (std::vector<float>{4, 2, 4, 2, 2, 2}));

    const u32 drop = Make(0, UiCtlDropListProc, {120, 10, 220, 40});
    CtlDropListMetrics dm{};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_METRICS, nullptr, &dm);
    EXPECT_EQ(dm.listProc, UiCtlDropListListProc);
    EXPECT_EQ((std::vector<float>{dm.listOffsetX, dm.listWidthAdd, dm.listOffsetBelow, dm.listOffsetAbove}),
              (std::vector<float>{4, -4, 5, -5}));

    const u32 slider = Make(0, UiCtlSliderProc, {10, 120, 110, 150});
    CtlSliderMetrics sm{};
    FrameSendMessage(slider, CTL_SLIDER_MSG_METRICS, nullptr, &sm);
    EXPECT_EQ((std::vector<float>{sm.trackThickness, sm.thumbHeight, sm.thumbWidth}),
              (std::vector<float>{16, 32, 32}));

    const u32 scroll = Make(0, UiCtlScrollProc, {230, 10, 246, 110});
    CtlScrollMetrics bm{};
    // Here the structure goes in the third argument and the fourth is null, the reverse of the
    // other metrics queries in this test.
    FrameSendMessage(scroll, CTL_SCROLL_MSG_METRICS, &bm, nullptr);
    EXPECT_EQ(bm.thickness, 16);
    EXPECT_EQ(bm.arrowLength, 16);

    const u32 view = Make(0, UiCtlViewProc, {250, 10, 350, 110});
    // The answer is a bare procedure pointer, not a structure; starting from null, it matches only
    // if the view wrote it.
    FrameProc bar = nullptr;
    FrameSendMessage(view, CTL_VIEW_MSG_BAR_PROC, nullptr, &bar);
    EXPECT_EQ(bar, UiCtlScrollProc);

    // The page control's metrics: the game's look for a data of 0, all zeros (the engine's look) else.
    const u32 page = Make(0, UiCtlPageProc, {10, 160, 210, 260});
    CtlPageMetrics pm{};
    FrameSendMessage(page, CTL_PAGE_MSG_METRICS, nullptr, &pm);
    EXPECT_EQ(pm.pageProc, UiCtlPageBodyProc);
    EXPECT_EQ(pm.tabProc, UiCtlTabProc);
    EXPECT_EQ((std::vector<float>{pm.tabInset, pm.tabGap, pm.pageGap, pm.tabHeight, pm.tabMinWidth}),
              (std::vector<float>{8, 0, -2, 26, 0}));
    // The 1 is the message data itself, not an address. pm still holds the game's values from the
    // query above, so the nulls and zeros expected below show that this answer overwrites each
    // checked field instead of leaving it alone.
    FrameSendMessage(page, CTL_PAGE_MSG_METRICS, (void *)1, &pm);
    EXPECT_EQ(pm.pageProc, nullptr);
    EXPECT_EQ(pm.tabProc, nullptr);
    EXPECT_EQ((std::vector<float>{pm.tabInset, pm.tabGap, pm.pageGap, pm.tabHeight, pm.tabMinWidth}),
              (std::vector<float>{0, 0, 0, 0, 0}));

    const u32 edit = Make(0, UiCtlEditProc, {10, 270, 210, 294});
    // The edit procedure brings the box class with it at creation; nothing here adds it. The
    // auto-complete edit below is held to the same rule.
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    CtlEditChildProcs ep{};
    FrameSendMessage(edit, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &ep);
    EXPECT_EQ(ep.candidateProc, UiCtlImeCandProc);
    EXPECT_EQ(ep.readingProc, UiCtlImeReadingProc);
    EXPECT_EQ(ep.scrollProc, UiCtlScrollProc);
    CtlEditCapsWarning tip{};
    FrameSendMessage(edit, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &tip);
    EXPECT_EQ(tip.proc, UiCtlTipProc);
    // The warning carries coded text, so it has to be decoded before it can be compared with plain
    // characters.
    EXPECT_EQ(DecodeNow(tip.codedText), u"Input method");

    const u32 ac = Make(0, UiCtlEditAutoCompleteProc, {220, 270, 390, 294});
    EXPECT_TRUE(FrameHasClass(ac, UiCtlEditBoxProc));
    CtlEditAutoCompleteHook hook{};
    FrameSendMessage(ac, CTL_EDIT_AUTOCOMPLETE_MSG_HOOK, nullptr, &hook);
    EXPECT_EQ(hook.itemProc, UiCtlTextSelectableProc);
    EXPECT_EQ(hook.listProc, UiCtlEditAutoCompleteListProc);
    EXPECT_EQ((std::vector<float>{hook.xOffset, hook.extraWidth, hook.yOffsetAbove, hook.yOffsetBelow,
                                  hook.maxListHeight}),
              (std::vector<float>{1, -1, 0, 0, 100}));

    const u32 cand = Make(0, UiCtlImeCandProc, {250, 120, 390, 250});
    EXPECT_TRUE(FrameHasClass(cand, UiCtlHighlightProc));
    CtlImeCandMetrics cm{};
    FrameSendMessage(cand, CTL_IME_CAND_MSG_METRICS, nullptr, &cm);
    EXPECT_EQ(
        (std::vector<FrameProc>{cm.nextProc, cm.prevProc, cm.candidateProc, cm.scrollProc, cm.labelProc}),
        (std::vector<FrameProc>{UiCtlImePageNextBtnProc, UiCtlImePagePrevBtnProc, UiCtlImeCandEntryProc,
                                UiCtlScrollProc, UiCtlImeCandTextProc}));
    EXPECT_EQ((std::vector<float>{cm.prevGap, cm.scrollGap, cm.labelGap, cm.numberWidth, cm.minListWidth,
                                  cm.listNumberWidth}),
              (std::vector<float>{2, 3, 6, 16, 60, 24}));

    // The game message box: game buttons and the game scroll view on its children.
    const u32 box = Make(0, UiCtlDlgMsgProc, {10, 10, 300, 200}, 0, (void *)TextEncodeId(25));
    DlgMsgSkin skin{};
    FrameSendMessage(box, DLG_MSG_QUERY_SKIN, nullptr, &skin);
    EXPECT_EQ(skin.buttonProc, UiCtlBtnProc);
    EXPECT_EQ(skin.viewProc, UiCtlViewProc);
}

// Each case is made in the same 200 x 100 rectangle, read and destroyed before the next.
TEST_F(UiCtlSkinTest, Insets) {
    struct Case {
        FrameProc proc;
        u32 styles;
        // Order is left, bottom, right, top, with y growing upwards. The drop list's {14, 9, 36,
        // 11} therefore leaves a client of 200 - 50 = 150 by 100 - 20 = 80, and the titled panel's
        // 20 is taken from the top.
        FrameInsets insets;
    } cases[] = {
        {UiCtlTitleProc, 0, {12, 8, 12, 8}},        {UiCtlTextProc, 0, {0, 0, 0, 0}},
        {UiCtlTextProc, 0x20000, {0, 7, 0, 7}}, // half of the 14-unit line
        {UiCtlDropListProc, 0, {14, 9, 36, 11}},    {UiCtlDropListListProc, 0, {4, 4, 4, 2}},
        {UiCtlTextSelectableProc, 0, {1, 0, 1, 2}}, {UiCtlEditProc, 0, {6, 3, 6, 3}},
        {UiCtlPageProc, 0, {0, 0, 0, 0}},           {UiCtlHighlightProc, 0, {6, 4, 6, 4}},
        {UiCtlTitledPanelProc, 0, {0, 0, 0, 20}},
    };
    for (const Case &c : cases) {
        const u32 id = Make(0, c.proc, {10, 10, 210, 110}, c.styles);
        const FrameInsets in = FrameGetInsets(id);
        EXPECT_EQ((std::vector<float>{in.x0, in.y0, in.x1, in.y1}),
                  (std::vector<float>{c.insets.x0, c.insets.y0, c.insets.x1, c.insets.y1}))
            << (void *)c.proc << " " << c.styles;
        FrameDestroy(id);
    }
    const u32 pushed = Make(0, UiCtlTextProc, {10, 10, 210, 110});
    // The text procedure alone gives 0 and the highlight made without data gives 4 below and
    // above, so the 9 and 10 expected here come from the art passed as the subclass data.
    FrameSubclass(pushed, UiCtlHighlightProc, UI_HIGHLIGHT_ART_8);
    EXPECT_EQ(FrameGetInsets(pushed).y0, 9);
    EXPECT_EQ(FrameGetInsets(pushed).y1, 10);
}

// The edit box: the focused background only with the focus and not read-only; the input-method indicator
// only with the focus and a language other than 0 and 5, its image by the conversion state.
TEST_F(UiCtlSkinTest, EditBoxBackgroundAndInputMethodIndicator) {
    const u32 edit = Make(0, UiCtlEditProc, {100, 100, 300, 130}, CTL_EDIT_STYLE_ENABLE_IME);
    // Sets the event system's record and sends the edit the same conversion and language, so the
    // two agree. The message goes straight to the edit whether or not it has the focus, so a
    // missing indicator in the unfocused step is not due to a missing message.
    auto imeState = [&](u32 conversion, u32 language) {
        const u32 record[3] = {0, conversion, language};
        EventSetImeState(record);
        FrameImeStateMsg msg{conversion, language};
        FrameMsgSend(FrameFromId(edit), FRAME_MSG_IME_STATE, &msg, nullptr);
    };
    // The indicator images lie seven to a row, 17 pixels apart, and are sampled 8 pixels into
    // their cell. Image 6 gives (110, 8), the end of the first row; image 16 gives column 2, row
    // 2, so (42, 42).
    auto indicator = [&](u32 image) { return ArtColor(8959, 17 * (image % 7) + 8, 17 * (image / 7) + 8); };
    // Focused, with the traditional Chinese input method converting: the focused art and image 2.
    FrameSetKeyFocus(edit);
    imeState(1, IME_LANG_CHT);
    Render();
    std::vector<u32> px = ReadPixels();
    Keep(px, "edit-focused");
    // (200, 108) lies in the middle cell of the background, clear of the indicator, while (109,
    // 115) is where the indicator covers the left column. One point tells the background, the
    // other the image.
    EXPECT_TRUE(Near(PixelAt(px, 200, 108), GridColor(134717, 1, 1)));
    EXPECT_TRUE(Near(PixelAt(px, 109, 115), indicator(IME_LANG_CHT)));
    // Without the focus: neither the focused background nor the indicator (x 100..110 is the art's left
    // column).
    FrameSetKeyFocus(0);
    imeState(1, IME_LANG_CHT);
    Render();
    px = ReadPixels();
    Keep(px, "edit-unfocused");
    EXPECT_TRUE(Near(PixelAt(px, 200, 108), GridColor(134716, 1, 1)));
    EXPECT_TRUE(Near(PixelAt(px, 109, 115), GridColor(134716, 0, 1)));
    // The cases below need the focus back, since without it no image would be drawn for any of
    // them.
    FrameSetKeyFocus(edit);

    struct Case {
        u32 conversion, language;
        i32 image; // -1: none
    } cases[] = {
        {0, IME_LANG_CHT, 0},
        {3, IME_LANG_KOR, IME_LANG_KOR},
        {0x20000, IME_LANG_CHT, 6},
        {0x10000, IME_LANG_CHS, 16},
        {1, 5, -1},
    };
    // The image depends on both values: the same language gives image 0 for conversion 0 and image
    // 6 for 0x20000. Language 5 shows the left column of the focused art, because the edit still
    // has the focus.
    for (const Case &c : cases) {
        imeState(c.conversion, c.language);
        Render();
        px = ReadPixels();
        if (c.image >= 0)
            EXPECT_TRUE(Near(PixelAt(px, 109, 115), indicator((u32)c.image)))
                << c.conversion << " " << c.language;
        else
            EXPECT_TRUE(Near(PixelAt(px, 109, 115), GridColor(134717, 0, 1))) << c.language;
    }
    imeState(0, 0);
}

// A game drop list closed (enabled and hovered art) and open (the opened list's art and the selected row).
TEST_F(UiCtlSkinTest, PictureOfADropList) {
    const u32 drop = Make(0, UiCtlDropListProc, {100, 200, 260, 232});
    for (u32 id : {23u, 24u, 25u}) CtlDropListAddItem(drop, TextEncodeId(id), id);
    CtlDropListSetSelection(drop, 1);
    Decode();
    Render();
    std::vector<u32> px = ReadPixels();
    Keep(px, "droplist-closed");
    // Grid cells are column then row, with rows counted from the top, while pixel y grows upwards.
    // The point 3 in from the lower left corner is thus cell (0, 2), and the one near the upper
    // right is (2, 0).
    EXPECT_TRUE(Near(PixelAt(px, 103, 203), GridColor(134713, 0, 2)));
    EXPECT_TRUE(Near(PixelAt(px, 257, 229), GridColor(134713, 2, 0)));
    EXPECT_TRUE(Near(PixelAt(px, 180, 216), GridColor(134713, 1, 1)) ||
                PixelAt(px, 180, 216) != 0xFF000000u); // the middle (or the caption over it)

    // Disabling swaps the art, seen at the same corner; the list is enabled again before it is
    // opened.
    FrameEnable(drop, 0);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 103, 203), GridColor(300838, 0, 2)));
    FrameEnable(drop, 1);

    CtlDropListOpen(drop);
    Decode();
    Render();
    px = ReadPixels();
    Keep(px, "droplist-open");
    // Stops the test here if the list did not open, as the checks below need its child frame.
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    // The box itself also changes art while its list is open.
    EXPECT_TRUE(Near(PixelAt(px, 103, 203), GridColor(134715, 0, 2)));
    const u32 list = FrameGetChild(drop, CTL_LIST);
    ASSERT_NE(list, 0u);
    // The list's place is read from its frame, so the samples follow it wherever it opens.
    const FrameRect r = FrameGetFrameRect(list);
    EXPECT_TRUE(Near(PixelAt(px, (u32)r.x0 + 2, (u32)r.y0 + 2), GridColor(134714, 0, 2)));
    // x1 and y1 are the first pixels outside, so -3 here and +2 above both land on the third pixel
    // from the edge.
    EXPECT_TRUE(Near(PixelAt(px, (u32)r.x1 - 3, (u32)r.y1 - 3), GridColor(134714, 2, 0)));
}

} // namespace

} // namespace uictlskin_test

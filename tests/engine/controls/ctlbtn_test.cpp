// The button and the pictures on the whole frame system: clicks, check boxes, radio groups and hot keys
// through the input handlers, and the background quads and pictures read back from the software device.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

namespace ctlbtn_test {

namespace {

class CtlBtnTest : public CtlFrameTest {
protected:
    // The rectangle is left, top, right, bottom, with right and bottom just outside: {100, 100,
    // 200, 140} ends at pixel (199, 139).
    u32 Button(u32 parent, FrameRect rect, u32 styles = 0) { return Make(parent, CtlBtnProc, rect, styles); }
};

TEST_F(CtlBtnTest, BackgroundQuadInsetByOneInItsStateColour) {
    u32 parent = Parent();
    u32 check = Button(parent, {100, 100, 200, 140}, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_NO_MARK);
    (void)check;
    // The pointer is parked off the button first, because the quad has another colour while the
    // pointer is over it.
    Move(10, 10);
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 101, 101), 0xFF404040u);
    EXPECT_PRED2(Near, PixelAt(pixels, 198, 138), 0xFF404040u);
    EXPECT_EQ(PixelAt(pixels, 100, 100), 0xFF000000u); // the inset row and column stay the parent's
    EXPECT_EQ(PixelAt(pixels, 199, 139), 0xFF000000u);
    Move(150, 120);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), 150, 120), 0xFF808080u);
    Down(150, 120);
    Up(150, 120);
    // The click has checked the box; moving away again leaves the checked state alone to decide
    // the colour.
    Move(10, 10);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), 150, 120), 0xFF8080FFu);
}

TEST_F(CtlBtnTest, ReleaseOutsideDoesNotClick) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 button = Button(parent, {100, 100, 200, 140});
    Move(150, 120);
    Down(150, 120);
    EXPECT_EQ(CtlBtnIsPushed(button), 1u);
    // The last argument is passed only between a press and its release, for moves made with the
    // button held. Leaving the button drops its pushed state but does not end the press, so coming
    // back can still click.
    Move(300, 250, 1);
    EXPECT_EQ(CtlBtnIsPushed(button), 0u);
    Up(300, 250);
    EXPECT_TRUE(Notes(button).empty());
    // Back over it before the release clicks.
    Move(150, 120);
    Down(150, 120);
    Move(300, 250, 1);
    Move(150, 120, 1);
    Up(150, 120);
    EXPECT_EQ(Notes(button), (std::vector<std::pair<u32, u32>>{{6, 0}}));
    // A press by message (CTL_BTN_MSG_PRESS) while held does nothing.
    s_notes.clear();
    Down(150, 120);
    // The mouse press is still open here, and the message neither clicks nor cuts it short.
    CtlSendMsg70(button);
    EXPECT_TRUE(Notes(button).empty());
    Up(150, 120);
}

TEST_F(CtlBtnTest, CheckBoxAndRadioGroups) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 check = Button(parent, {10, 10, 50, 30}, CTL_BTN_STYLE_CHECK);
    Click(20, 20);
    Click(20, 20);
    // Each click sends the change of state first, 7 for checked or 8 for unchecked, and then 6 for
    // the click itself.
    EXPECT_EQ(Notes(check), (std::vector<std::pair<u32, u32>>{{7, 0}, {6, 0}, {8, 0}, {6, 0}}));

    // Six radio buttons, the third and the sixth starting groups.
    std::vector<u32> radios;
    for (u32 i = 0; i < 6; ++i) {
        // A group runs from its starting button up to the next one that starts a group, which
        // gives indices 0-1, 2-4 and 5. The first two need no flag.
        u32 styles = CTL_BTN_STYLE_RADIO | (i == 2 || i == 5 ? CTL_BTN_STYLE_GROUP : 0);
        radios.push_back(Button(parent, {10.0f + 40 * i, 100, 40.0f + 40 * i, 120}, styles));
    }
    // Checking by call does not clear the others of the group, so all six are checked at once, a
    // state in which any clearing by the click shows.
    for (u32 r : radios) CtlBtnSetChecked(r, 1);
    s_notes.clear();
    Click(135, 110); // the fourth
    std::vector<u32> checked;
    for (u32 r : radios) checked.push_back(CtlBtnIsChecked(r));
    // The click on index 3 clears 2 and 4, the rest of its group, and leaves 0, 1 and 5 as they
    // were.
    EXPECT_EQ(checked, (std::vector<u32>{1, 1, 0, 1, 0, 1}));
    // Already checked: only 6.
    EXPECT_EQ(Notes(radios[3]), (std::vector<std::pair<u32, u32>>{{6, 0}}));
    // Unchecked by call, the same button has a change to report on the next click, so 7 comes
    // before 6.
    CtlBtnSetChecked(radios[3], 0);
    s_notes.clear();
    Click(135, 110);
    EXPECT_EQ(Notes(radios[3]), (std::vector<std::pair<u32, u32>>{{7, 0}, {6, 0}}));
}

TEST_F(CtlBtnTest, HotKeyFollowsTheCaption) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 button = Button(parent, {10, 10, 100, 40});
    CtlBtnSetText(button, u"_save");
    // The letter after the underscore is the hot key, and it works both bare and with Alt: one
    // note for each of the two presses.
    Key('S');
    Key('S', FRAME_MODIFIER_ALT);
    EXPECT_EQ(Notes(button).size(), 2u);
    CtlBtnSetText(button, u"E_xit");
    s_notes.clear();
    // The new caption replaces the key instead of adding one, so the old letter has to be dead
    // before the new one is tried.
    Key('S');
    Key('S', FRAME_MODIFIER_ALT);
    EXPECT_TRUE(Notes(button).empty());
    Key('X');
    Key('X', FRAME_MODIFIER_ALT);
    EXPECT_EQ(Notes(button).size(), 2u);
}

TEST_F(CtlBtnTest, DisabledButtonDoesNotClickAndMeasuresALineSquare) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 button = Button(parent, {10, 10, 100, 40}, FRAME_STYLE_DISABLED);
    Click(20, 20);
    // The press by message respects the disabled state just as the mouse click does.
    CtlSendMsg70(button);
    EXPECT_TRUE(Notes(button).empty());
    // Without a caption the button still measures one text line in each direction.
    u32 empty = Button(parent, {200, 10, 300, 40});
    FrameVec2 size = FrameMeasure(empty, {0, 0});
    const float line = FrameGetTextHeight(empty);
    EXPECT_EQ(size.x, line + 8); // the insets, 4 a side
    EXPECT_EQ(size.y, line + 8);
    u32 wide = Button(parent, {200, 100, 300, 140}, CTL_BTN_STYLE_MIN_WIDTH_3);
    // The minimum width counts in line heights, before the insets: a line of 20 would give 3 * 20
    // + 8 = 68.
    EXPECT_EQ(FrameMeasure(wide, {0, 0}).x, 3 * line + 8);
}

TEST_F(CtlBtnTest, FlashHidesTheCaptionEveryOtherPeriod) {
    u32 parent = Parent();
    u32 button = Button(parent, {100, 100, 300, 140});
    CtlBtnSetText(button, u"Flash");
    // Renders a frame and looks for one pixel whose green byte is above 0x80. The pointer is moved
    // off first to keep the dark background, and the scan starts 5 pixels in from the button's
    // edges.
    auto captionShown = [&] {
        Move(10, 10);
        Render();
        std::vector<u32> pixels = ReadPixels();
        // The caption is light grey over the dark background.
        for (u32 y = 105; y < 135; ++y)
            for (u32 x = 105; x < 295; ++x)
                if (((PixelAt(pixels, x, y) >> 8) & 0xFF) > 0x80) return true;
        return false;
    };
    EXPECT_TRUE(captionShown());
    const float period = 0.5f;
    CtlSendMsg77(button, &period);
    // Flashing starts with the hidden half, before any time has passed.
    EXPECT_FALSE(captionShown());
    // Each step of 0.6 s passes one period end: 0.5 s is reached at 0.6, and 1.0 s at 1.2. The
    // caption therefore flips once per step.
    FrameTimerAdvanceAll(0.6f);
    EXPECT_TRUE(captionShown());
    FrameTimerAdvanceAll(0.6f);
    EXPECT_FALSE(captionShown());
    // Stopped while hidden: the caption shows again.
    CtlSendMsg77(button, nullptr);
    EXPECT_TRUE(captionShown());
    // With the flashing stopped, a further period must not hide the caption again.
    FrameTimerAdvanceAll(0.6f);
    EXPECT_TRUE(captionShown());
}

TEST_F(CtlBtnTest, PictureFitAndCrop) {
    u32 parent = Parent();
    HGrMaterial red = GrMaterialCreateSolidColorFlags(0xFFFF0000, 0x3E0, 0);
    // The last pair is the picture's size, 200 by 100: twice as wide as the two square frames it
    // goes into, so fitting and cropping give different results.
    CtlImgSetImageData image{red, {1, 1}, {0, 0}, {200, 100}};
    u32 fit = Make(parent, CtlImgProc, {0, 0, 100, 100}, CTL_IMG_STYLE_FIT, &image);
    u32 crop = Make(parent, CtlImgProc, {200, 0, 300, 100}, CTL_IMG_STYLE_CROP_CENTER, &image);
    // The test's handle is closed before anything is drawn; the red pixels below show that the
    // pictures hold the material themselves.
    HandleClose(red);
    FrameVec2 point;
    CtlImgPointData toImage{10, 10, &point};
    FrameSendMessage(crop, CTL_IMG_MSG_FRAME_TO_IMAGE, &toImage,
                     nullptr); // never painted: no image rectangle yet
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    Render();
    std::vector<u32> pixels = ReadPixels();
    // Fitted, the scale is 100 / 200 = 0.5, so the picture is 100 by 50 and centred: rows 25 to 74
    // are red, and the rows just outside keep the parent's black.
    EXPECT_EQ(PixelAt(pixels, 50, 24), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 50, 25), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 50, 74), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 50, 75), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 0, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 99, 50), 0xFFFF0000u);
    // Cropped: the whole frame is covered.
    EXPECT_EQ(PixelAt(pixels, 200, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 299, 99), 0xFFFF0000u);
    CtlImgPointData toFrame{0, 0, &point};
    FrameSendMessage(crop, CTL_IMG_MSG_IMAGE_TO_FRAME, &toFrame, nullptr);
    // Cropping keeps scale 1, since the height already fits, and cuts (200 - 100) / 2 = 50 from
    // each side, so image x 0 lies at -50. Image y 0 lands at frame y 100: the two y axes run in
    // opposite directions.
    EXPECT_EQ(point.x, -50);
    EXPECT_EQ(point.y, 100);
    (void)fit;
    // Measured within 100 of width.
    CtlImgSetImageData wide{nullptr, {1, 1}, {0, 0}, {300, 150}};
    u32 measured = Make(parent, CtlImgProc, {0, 200, 10, 210}, 0, &wide);
    // A zero limit leaves that axis free, so only the width binds: 300 by 150 scales by 1/3 to 100
    // by 50.
    FrameVec2 size = FrameMeasure(measured, {100, 0});
    EXPECT_EQ(size.x, 100);
    EXPECT_EQ(size.y, 50);
}

// A picture with hit tests on hands its parent the press message's data whole, in the pointer-wide value.
TEST_F(CtlBtnTest, PicturePressNotifiesWithTheMessageData) {
    u32 parent = Parent();
    RecordNotes(parent);
    CtlImgSetImageData image{nullptr, {1, 1}, {0, 0}, {100, 100}};
    u32 picture = Make(parent, CtlImgProc, {0, 0, 100, 100}, 0, &image);
    FrameSetMouseFlags(picture, 0xFFFFFFFF, 0);
    Click(20, 20);
    bool pressed = false;
    for (const NoteRecord &n : s_notes) {
        // The parent hears other notes too, so they are filtered by child and code. The flag makes
        // the test fail if none matches, as the checks inside the loop would then never run.
        if (n.childId != picture || n.code != 7) continue;
        pressed = true;
        EXPECT_EQ(n.value1, 0u);
        EXPECT_NE(n.value2, 0u);
    }
    EXPECT_TRUE(pressed);
}

TEST_F(CtlBtnTest, ImageListPicture) {
    u32 parent = Parent();
    u32 picture = Make(parent, CtlImageListProc, {10, 10, 50, 50});
    // Nothing until an image is set.
    EXPECT_EQ(FrameMeasure(picture, {0, 0}).x, 0);
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {24, 16}, 0);
    ASSERT_NE(list, nullptr);
    u32 index = FrameImageListAllocImage(list);
    CtlImageListSetImage(picture, list, index);
    FrameVec2 size = FrameMeasure(picture, {0, 0});
    EXPECT_EQ(size.x, 24);
    EXPECT_EQ(size.y, 16);
    HFrameImageList got = nullptr;
    // Starts at a value the list is not expected to hand out, so an index that was never written
    // shows.
    u32 gotIndex = 99;
    CtlImageListGetImage(picture, &got, &gotIndex);
    ASSERT_NE(got, nullptr); // a reference of the caller's own on the same list
    EXPECT_EQ(FrameImageListGetImageDims(got).x, 24u);
    EXPECT_EQ(gotIndex, index);
    HandleClose(got);
    u32 second = FrameImageListAllocImage(list);
    // Changes only the index; the list set before stays in use.
    CtlSendMsg72Value(picture, second);
    EXPECT_EQ(CtlQueryMsg71(picture), second);
    HandleClose(list); // the picture keeps its own reference
    Render();
}

TEST_F(CtlBtnTest, FocusMarkerIsAPicture) {
    // The frame system makes its gamepad focus marker of the registered picture control.
    FrameSetGamepadFocusArt(u"marker.tga", {16, 16}, {0, 0});
    u32 marker = 0;
    // Walks the root's children until FrameGetRelative answers 0, keeping the last one whose class
    // chain contains the picture control.
    for (u32 child = FrameGetRelative(FrameGetRootId(), 1, 0); child;
         child = FrameGetRelative(FrameGetRootId(), 5, child)) {
        if (FrameHasClass(child, CtlImgProc)) marker = child;
    }
    EXPECT_NE(marker, 0u);
    FrameSetGamepadFocusArt(nullptr, {0, 0}, {0, 0});
}

} // namespace

} // namespace ctlbtn_test

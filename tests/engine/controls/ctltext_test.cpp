// The text label and the text button on the whole frame system, with coded texts decoded by the text
// engine from string files held in memory.
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

namespace ctltext_test {

namespace {

class CtlTextTest : public CtlFrameTest {
protected:
    static std::u16string DecodedOf(u32 label) {
        TArray<wchar> text;
        CtlTextGetDecodedText(label, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string CodedOf(u32 label) {
        TArray<wchar> text;
        CtlTextGetCodedText(label, &text);
        return text.Count() ? std::u16string(text.Ptr(), text.Count()) : std::u16string();
    }
    // Whether any pixel of the rect is not black.
    bool Drawn(const std::vector<u32> &pixels, FrameRect rect) {
        for (u32 y = (u32)rect.y0; y < (u32)rect.y1; ++y)
            for (u32 x = (u32)rect.x0; x < (u32)rect.x1; ++x)
                if (PixelAt(pixels, x, y) != 0xFF000000) return true;
        return false;
    }
};

TEST_F(CtlTextTest, EmptyLabel) {
    u32 parent = Parent();
    u32 label = Make(parent, CtlTextProc, {10, 10, 200, 40});
    u32 single = Make(parent, CtlTextProc, {10, 100, 200, 140}, CTLTEXT_STYLE_SINGLE_LINE);
    EXPECT_EQ(FrameMeasure(label, {0, 0}).y, 0);
    EXPECT_EQ(FrameMeasure(single, {0, 0}).y, FrameGetTextHeight(single));
    Render();
    EXPECT_FALSE(Drawn(ReadPixels(), {0, 0, (float)WIDTH, (float)HEIGHT}));
    EXPECT_EQ(CodedOf(label), u"");
}

TEST_F(CtlTextTest, CodedTextIsDecodedAndFollowsTheLanguage) {
    Strings({u"Hello", u"World"});
    m_files.files[FileName(0, 0)].ready = false;
    u32 parent = Parent();
    RecordNotes(parent);
    u32 label = Make(parent, CtlTextProc, {10, 10, 200, 40}, 0, (void *)Coded(1));
    EXPECT_EQ(DecodedOf(label), u"");
    const TextCoded *coded = Coded(1);
    EXPECT_EQ(CodedOf(label), std::u16string(coded, StrLen(coded) + 1));
    m_files.files[FileName(0, 0)].ready = true;
    Decode();
    EXPECT_EQ(DecodedOf(label), u"World");
    EXPECT_EQ(Notes(label), (std::vector<std::pair<u32, u32>>{{6, 0}}));
    // Only the coded text is decoded again after a language change; the request carries the message's
    // second value.
    u32 plain = Make(parent, CtlTextProc, {10, 100, 200, 140});
    CtlTextSetText(plain, u"plain");
    s_notes.clear();
    FrameSetLanguage(0, 2);
    Decode();
    EXPECT_EQ(Notes(label), (std::vector<std::pair<u32, u32>>{{6, 1}}));
    EXPECT_TRUE(Notes(plain).empty());
    EXPECT_EQ(DecodedOf(label), u"World");
    EXPECT_EQ(DecodedOf(plain), u"plain");
    EXPECT_EQ(CodedOf(plain), std::u16string(u"plain", 6));
    // The text is drawn in the label's rectangle.
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_TRUE(Drawn(pixels, {10, 10, 200, 40}));
    EXPECT_TRUE(Drawn(pixels, {10, 100, 200, 140}));
    EXPECT_FALSE(Drawn(pixels, {10, 50, 200, 90}));
    // It measures what it shows.
    FrameVec2 size = FrameMeasure(label, {0, 0});
    EXPECT_GT(size.x, 0);
    EXPECT_EQ(size.y, FrameGetTextHeight(label));
}

TEST_F(CtlTextTest, ColoursAndModels) {
    u32 parent = Parent();
    u32 label = Make(parent, CtlTextProc, {10, 10, 200, 40});
    const u32 red = 0xFFFF0000;
    CtlTextSetColor(label, &red);
    EXPECT_EQ(CtlQueryMsg71(label), red);
    TestExpectAssertion([&] { CtlSendMsg73(label, 0); }, "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
    u32 model = Make(parent, CtlTextProc, {10, 100, 200, 140}, CTLTEXT_STYLE_MODEL);
    CtlTextSetText(model, u"models");
    Render();
    const u32 blue = 0xFF0000FF;
    FrameSendMessage(model, CTLTEXT_MSG_SET_MODEL_COLOR, (void *)&blue, nullptr);
    Render();
    std::vector<u32> pixels = ReadPixels();
    bool blueSeen = false;
    for (u32 y = 100; y < 140; ++y)
        for (u32 x = 10; x < 200; ++x)
            blueSeen |= (PixelAt(pixels, x, y) & 0xFFFFFF) && !(PixelAt(pixels, x, y) & 0xFFFF00);
    EXPECT_TRUE(blueSeen);
}

TEST_F(CtlTextTest, TextButton) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 button = Make(parent, CtlTextBtnProc, {10, 10, 200, 40});
    CtlTextBtnSetText(button, u"Hello", 3);
    wchar text[16];
    CtlTextBtnGetText(button, text, 16);
    EXPECT_EQ(std::u16string(text), u"Hel");
    u32 length = 0;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 3u);
    // Press, off, release: no click; back on before the release: a click.
    Move(20, 20);
    Down(20, 20);
    Move(300, 250, 1);
    Up(300, 250);
    // Entering notified 7 with 1; the hover stays while the button is held.
    EXPECT_EQ(Notes(button), (std::vector<std::pair<u32, u32>>{{7, 1}}));
    s_notes.clear();
    Move(20, 20);
    Down(20, 20);
    Move(300, 250, 1);
    Move(20, 20, 1);
    Up(20, 20);
    EXPECT_EQ(Notes(button), (std::vector<std::pair<u32, u32>>{{6, 0}}));
    // Held: CTL_TEXTBTN_MSG_CLICK does not click.
    s_notes.clear();
    Down(20, 20);
    CtlSendMsg70(button);
    Up(300, 250);
    EXPECT_TRUE(Notes(button).empty());

    // Clicks on press: the press reports, the release does not.
    u32 press = Make(parent, CtlTextBtnProc, {10, 100, 200, 140}, CTL_TEXTBTN_STYLE_CLICK_ON_PRESS);
    CtlTextBtnSetText(press, u"now", 10);
    s_notes.clear();
    Move(20, 120);
    Down(20, 120);
    Up(20, 120);
    std::vector<std::pair<u32, u32>> notes = Notes(press);
    EXPECT_EQ(notes.back(), (std::pair<u32, u32>{6, 0}));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), std::pair<u32, u32>{6, 0}), 1);

    // Keep-models: repainted many times, only the latest models are held.
    u32 kept = Make(parent, CtlTextBtnProc, {10, 200, 200, 240}, CTL_TEXTBTN_STYLE_KEEP_MODELS);
    CtlTextBtnSetText(kept, u"kept", 10);
    for (int i = 0; i < 5; ++i) {
        FrameInvalidate(kept);
        Render();
    }
    EXPECT_TRUE(Drawn(ReadPixels(), {10, 200, 200, 240}));
}

TEST_F(CtlTextTest, TextButtonWaitsForItsDecodedCaption) {
    Strings({u"Link"});
    m_files.files[FileName(0, 0)].ready = false;
    u32 parent = Parent();
    RecordNotes(parent);
    u32 button = Make(parent, CtlTextBtnProc, {10, 10, 200, 40}, 0, (void *)Coded(0));
    Render();
    EXPECT_FALSE(Drawn(ReadPixels(), {10, 10, 200, 40}));
    m_files.files[FileName(0, 0)].ready = true;
    Decode();
    EXPECT_EQ(Notes(button), (std::vector<std::pair<u32, u32>>{{8, 0}}));
    Render();
    EXPECT_TRUE(Drawn(ReadPixels(), {10, 10, 200, 40}));
}

} // namespace

} // namespace ctltext_test

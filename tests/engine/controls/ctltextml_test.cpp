// The marked-up text control on the whole frame system: anchors made into text buttons, the link list,
// the parent's filter and the coded and decoded texts, with texts decoded from string files in memory.
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextml.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

namespace ctltextml_test {

namespace {

class CtlTextMlTest : public CtlFrameTest {
protected:
    // A marked-up text of the coded string, decoded and then placed at the rect.
    u32 TextMl(u32 parent, u32 stringId, FrameRect rect, u32 styles = 0) {
        u32 id = FrameCreate(parent, styles, 5, CtlTextMlProc, (void *)Coded(stringId), nullptr);
        Decode();
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return id;
    }
    static std::vector<u32> ChildrenWithCode(u32 frame, u32 code) {
        std::vector<u32> out;
        for (u32 child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
            if (FrameGetChildCode(child) == code) out.push_back(child);
        return out;
    }
    static std::u16string Decoded(u32 frame) {
        TArray<wchar> text;
        CtlTextMlGetDecodedText(frame, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
};

TEST_F(CtlTextMlTest, WithoutTextNothingIsThere) {
    u32 parent = Parent();
    u32 id = Make(parent, CtlTextMlProc, {10, 10, 200, 100});
    FrameVec2 size = FrameMeasure(id, {0, 0});
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
    EXPECT_EQ(FrameGetRelative(id, 1, 0), 0u);
    Render();
    std::vector<u32> pixels = ReadPixels();
    for (u32 x = 10; x < 200; x += 7) EXPECT_EQ(PixelAt(pixels, x, 50), 0xFF000000u);
}

TEST_F(CtlTextMlTest, AnchorOverTwoLinesMakesTwoButtons) {
    Strings({u"Go <a=7>somewhere far away</a> now"});
    u32 parent = Parent();
    RecordNotes(parent);
    const float width = 8 * FrameGetTextHeight(parent);
    u32 id = TextMl(parent, 0, {10, 10, 10 + width, 200});
    std::vector<u32> buttons = ChildrenWithCode(id, 2);
    ASSERT_GE(buttons.size(), 2u);
    std::u16string joined;
    for (u32 button : buttons) {
        wchar caption[64];
        CtlTextBtnGetText(button, caption, 64);
        joined += caption;
    }
    wchar text[128];
    u32 chars = CtlTextMlGetAnchorText(id, 7, text, 128);
    EXPECT_EQ(std::u16string(text, chars), joined);
    EXPECT_EQ(CtlTextMlGetAnchorText(id, 8, text, 128), 0u);
    // Clicking either line reports the anchor's value.
    for (u32 button : {buttons.front(), buttons.back()}) {
        s_notes.clear();
        FrameRect r = FrameGetFrameRect(button);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        EXPECT_EQ(Notes(id), (std::vector<std::pair<u32, u32>>{{7, 7}}));
    }
    // The text around the anchor is drawn by the control, the anchor by its buttons.
    Render();
    std::vector<u32> pixels = ReadPixels();
    bool drawn = false;
    for (u32 y = 150; y < 200; ++y)
        for (u32 x = 10; x < 10 + (u32)width; ++x) drawn |= PixelAt(pixels, x, y) != 0xFF000000;
    EXPECT_TRUE(drawn);
}

TEST_F(CtlTextMlTest, LinkListReportsItsAnchorsAfterTheLayout) {
    Strings({u"a<a=3>x</a>b<a=4>yy</a>c", u"abc"});
    u32 parent = Parent();
    static std::vector<std::pair<u32, std::u16string>> s_anchors;
    static std::vector<u32> s_codes;
    s_anchors.clear();
    s_codes.clear();
    frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId < FRAME_NOTIFY_EX) return 0;
        s_codes.push_back(n.notifyId);
        if (n.notifyId == 6) {
            const auto &list = *(const CtlTextMlAnchorList *)n.value2;
            for (u32 i = 0; i < list.count; ++i)
                s_anchors.push_back({list.anchors[i].value, list.anchors[i].text});
        }
        return 0;
    };
    u32 id = TextMl(parent, 0, {10, 10, 300, 100}, CTLTEXTML_STYLE_LINK_LIST);
    EXPECT_EQ(s_codes, (std::vector<u32>{9, 6}));
    EXPECT_EQ(s_anchors, (std::vector<std::pair<u32, std::u16string>>{{3, u"x"}, {4, u"yy"}}));
    // No anchor buttons, and the anchor text takes no room.
    EXPECT_TRUE(ChildrenWithCode(id, 2).empty());
    u32 plain = TextMl(parent, 1, {10, 150, 300, 250}, CTLTEXTML_STYLE_LINK_LIST);
    // (Runs laid out one after the other start on whole pixels, so the widths may differ by one.)
    EXPECT_NEAR(FrameMeasure(id, {0, 0}).x, FrameMeasure(plain, {0, 0}).x, 1);
}

TEST_F(CtlTextMlTest, FilterEditsTheDecodedText) {
    Strings({u"original"});
    u32 parent = Parent();
    static u32 s_filtered;
    s_filtered = 0;
    frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId != 8) return 0;
        ++s_filtered;
        auto *text = (TArray<wchar> *)n.value2;
        text->Copy(u"replaced", 9);
        return 0;
    };
    u32 id = FrameCreate(parent, 0, 5, CtlTextMlProc, nullptr, nullptr);
    CtlSendMsg79(id, (const void *)1);
    CtlTextMlSetCodedText(id, Coded(0));
    Decode();
    EXPECT_EQ(s_filtered, 1u);
    EXPECT_EQ(Decoded(id), u"replaced");
    CtlSendMsg70(id);
    Decode();
    EXPECT_EQ(s_filtered, 2u);
    EXPECT_EQ(Decoded(id), u"replaced");
    // The coded text alone.
    TArray<wchar> coded;
    CtlTextMlGetCodedText(id, &coded);
    const TextCoded *expected = Coded(0);
    EXPECT_EQ(std::u16string(coded.Ptr(), coded.Count()), std::u16string(expected, StrLen(expected) + 1));
}

TEST_F(CtlTextMlTest, ImageInsideAnAnchorClicksLikeItsText) {
    Strings({u"<a=9><img=0 size=(16,16)>link</a>"});
    u32 parent = Parent();
    RecordNotes(parent);
    const wchar *names[1] = {u"picture.tga"};
    u32 id = FrameCreate(parent, 0, 5, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlImageTextData data{Coded(0), 1, names};
    FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES, &data, nullptr);
    Decode();
    FrameSetPosition(id, {10, 10}, {300, 100});
    FrameUpdatePositions();
    std::vector<u32> pictures = ChildrenWithCode(id, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(FrameHasClass(pictures[0], CtlImgProc));
    FrameRect r = FrameGetFrameRect(pictures[0]);
    EXPECT_EQ(r.x1 - r.x0, 16);
    EXPECT_EQ(r.y1, 110); // at the top of the control
    s_notes.clear();
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Notes(id), (std::vector<std::pair<u32, u32>>{{7, 9}}));
}

// Runs start on whole pixels while the text flows on from where the last run ended: a text laid out at the
// width it measured keeps the lines it measured (a struck price with the sale price after it, and texts of
// other widths of that shape).
TEST_F(CtlTextMlTest, ATextAtItsMeasuredWidthKeepsItsLines) {
    const char16_t *words[] = {u"was", u"$9.99", u"now", u"$4.99", u"Il", u"W.", u"x,", u"\u20ac8,99"};
    std::vector<std::u16string> texts;
    for (const char16_t *a : words)
        for (const char16_t *b : words)
            for (const char16_t *c : words)
                texts.push_back(std::u16string(a) + u" <s>" + b + u"</s>, " + c + u" " + a);
    Strings(texts);
    const u32 parent = Parent();
    for (u32 s = 0; s < texts.size(); ++s) {
        const u32 id = TextMl(parent, s, {10, 10, 600, 100});
        const FrameVec2 free = FrameMeasure(id, {0, 0});
        const FrameVec2 own = FrameMeasure(id, {free.x, 0});
        ASSERT_EQ(own.y, free.y) << std::string(texts[s].begin(), texts[s].end()) << " at " << free.x;
        ASSERT_EQ(own.x, free.x) << std::string(texts[s].begin(), texts[s].end());
        FrameDestroy(id);
    }
}

} // namespace

} // namespace ctltextml_test

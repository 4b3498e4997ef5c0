// Tooltip content frames: the width rule of the text tip and the custom tip's content object.
#include "engine/controls/ctltextml.h"
#include "engine/frame/frint.h"
#include "game/ui/uitip.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uitip_test {

// The content acts on MSG_A and declines MSG_B, so the pair tells a message that was merely
// offered from one that changed the text.
constexpr u32 MSG_A = 0x10000300, MSG_B = 0x10000301;

// Kept outside the content object so that the counts can still be read after the tip has destroyed
// it. Tests of the custom tip clear it first, since it outlives each of them.
struct Recorder {
    std::vector<u32> offered;
    u32 destroyed = 0;
    u32 version = 0;
};
Recorder s_recorder;

class CountingContent : public UiTipContent {
public:
    explicit CountingContent(bool listens) : m_listens(listens) {}
    ~CountingContent() override { ++s_recorder.destroyed; }
    // Version 0 gives text 23, which the tests read as "OK"; once MSG_A has set version to 1, text
    // 25 reads "Yes".
    const TextCoded *GetText() override { return TextEncodeId(s_recorder.version ? 25 : 23); }
    u32 OnMessage(const FrameMsgHdr &hdr, void *, void *) override {
        // Recorded before the id is tested, so a declined message counts as offered too.
        s_recorder.offered.push_back(hdr.msgId);
        if (hdr.msgId != MSG_A) return 0;
        s_recorder.version = 1;
        return 1;
    }
    void GetMessages(TArray<u32> *messages) override {
        // The list stays as it came, and the tip then has no message to pass on to this content.
        if (!m_listens) return;
        messages->Add(MSG_A);
        messages->Add(MSG_B);
    }
    bool m_listens;
};

// The base must stay the first member: the tip procedure takes the pointer as its own create
// parameter, and Factory casts the same pointer back to Param to reach listens.
struct Param {
    UiTipCustomCreateParam base;
    bool listens;
};
UiTipContent *Factory(const void *param) {
    return NEW(CountingContent)(((const Param *)param)->listens);
}

class UiTipTest : public UiTest {
protected:
    static std::string Text(u32 tip) {
        Decode();
        TArray<wchar> text;
        CtlTextMlGetDecodedText(FrameGetChild(tip, 0), &text);
        std::string out;
        // The count includes the terminator, which is left out. Adding to i rather than
        // subtracting from the unsigned count keeps an empty array from wrapping. The cast suits
        // plain ASCII wording only.
        for (u32 i = 0; i + 1 < text.Count(); ++i) out += (char)text[i];
        return out;
    }
};

TEST_F(UiTipTest, TextTipWidthByStyle) {
    // A long text wraps at the style's width, never wider than offered.
    const TextCoded *coded = TextEncodeId(1272);
    struct Case {
        u32 styles;
        // The smaller of offer and style width wins: the wide style caps an offer of 1000 at 600,
        // but an offer of 300 stays 300.
        float offered, most;
    } cases[] = {{0, 1000, 400}, {UI_TIP_STYLE_WIDE, 1000, 600}, {UI_TIP_STYLE_NARROW, 1000, 200},
                 {UI_TIP_STYLE_WIDE, 300, 300}};
    for (const Case &c : cases) {
        const u32 tip = FrameCreate(0, c.styles, 0, UiTipTextProc, (void *)coded, nullptr);
        Decode();
        const FrameVec2 size = FrameMeasure(tip, {c.offered, 500});
        const FrameVec2 child = FrameMeasure(FrameGetChild(tip, 0), {c.most, 500});
        // The tip's size is its text's, measured within the style's width, plus the tip frame's insets.
        const FrameInsets in = FrameGetInsets(tip);
        EXPECT_LE(child.x, c.most) << c.styles;
        EXPECT_FLOAT_EQ(size.x, child.x + in.x0 + in.x1) << c.styles;
        EXPECT_FLOAT_EQ(size.y, child.y + in.y0 + in.y1) << c.styles;
        EXPECT_EQ(Text(tip), "An unknown error occurred.");
        FrameDestroy(tip);
    }
    // Narrow enough to wrap: a 100-unit offer gives more than one line.
    const u32 tip = FrameCreate(0, 0, 0, UiTipTextProc, (void *)coded, nullptr);
    Decode();
    // Comparing two heights of one tip keeps the check free of the font's line height.
    EXPECT_GT(FrameMeasure(tip, {100, 500}).y, FrameMeasure(tip, {1000, 500}).y);
    FrameDestroy(tip);
}

TEST_F(UiTipTest, CustomTipFollowsItsMessagesAndFreesItsContent) {
    s_recorder = {};
    Param param{{Factory}, true};
    const u32 tip = FrameCreate(0, 0, 0, UiTipCustomProc, &param, nullptr);
    EXPECT_EQ(Text(tip), "OK");
    FrameBroadcastMessage(MSG_B, nullptr, nullptr);
    EXPECT_EQ(Text(tip), "OK");
    FrameBroadcastMessage(MSG_A, nullptr, nullptr);
    EXPECT_EQ(Text(tip), "Yes");
    // The unchanged text alone would also fit a message that never arrived; this shows MSG_B did
    // reach the content.
    EXPECT_NE(std::find(s_recorder.offered.begin(), s_recorder.offered.end(), MSG_B), s_recorder.offered.end());
    FrameDestroy(tip);
    // Exactly one: 0 would be a leak, 2 a double delete.
    EXPECT_EQ(s_recorder.destroyed, 1u);
}

TEST_F(UiTipTest, CustomTipWithoutMessagesNeverChanges) {
    s_recorder = {};
    Param param{{Factory}, false};
    const u32 tip = FrameCreate(0, 0, 0, UiTipCustomProc, &param, nullptr);
    // Had this reached the content, version would be 1 and the text "Yes".
    FrameBroadcastMessage(MSG_A, nullptr, nullptr);
    EXPECT_EQ(Text(tip), "OK");
    EXPECT_TRUE(std::find(s_recorder.offered.begin(), s_recorder.offered.end(), MSG_A) == s_recorder.offered.end());
    FrameDestroy(tip);
    EXPECT_EQ(s_recorder.destroyed, 1u);
    Param none{{nullptr}, false};
    // A custom tip needs a factory; creating one with null must stop at the assertion naming that
    // field.
    TestExpectAssertion([&] { FrameCreate(0, 0, 0, UiTipCustomProc, &none, nullptr); }, "createParam.factory");
}

} // namespace uitip_test

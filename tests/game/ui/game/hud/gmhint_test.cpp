// Hints and notices in the bench's frame queues: how long a text keeps them (a 40-character hint of 0 ms, a
// 10-character notice), the icon a hint takes (a skill of the skill bar, a picture, none), and a hint taken
// out while it shows.
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/uiframequeue.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmhint_test {

// Frames of 1/50 s for that many seconds.
void Advance(f32 seconds) {
    for (; seconds > 0.001f; seconds -= 0.02f) HudHost::Step(seconds < 0.02f ? seconds : 0.02f);
}

class HintTest : public HudTest {
protected:
    static const TextCoded *Literal(const char16_t *text) { return TextEncode(8, {TextParamText(7, text)}); }
    u32 Queue(u32 code) const { return FrameGetChild(m_host.View(), code); }
    u32 Hint(u32 hintId, const char16_t *text, u32 ms, u32 image = 0, u32 icon = 18) {
        const GameMsgHint hint{hintId, text ? Literal(text) : nullptr, image, ms, icon};
        return UiFrameQueueEnqueue(Queue(HUD_CODE_HINT), 0, hintId, GmHintProc, (void *)&hint);
    }
    u32 Notice(const char16_t *text) {
        const UiMsgTextPointer notice{Literal(text)};
        return UiFrameQueueEnqueue(Queue(HUD_CODE_NOTIFY_TEXT), 0, 0, GmNotifyTextProc, (void *)&notice);
    }
    // Steps until the frame is gone; the seconds it took.
    static f32 Life(u32 frame, f32 *fullFrom, f32 *fadeFrom) {
        f32 t = 0;
        *fullFrom = *fadeFrom = -1;
        f32 last = 0;
        while (FrameIsValid(frame) && t < 30) {
            Advance(0.05f);
            t += 0.05f;
            if (!FrameIsValid(frame)) break;
            const f32 opacity = FrameGetOpacity(frame);
            if (opacity >= 0.999f && *fullFrom < 0) *fullFrom = t;
            if (opacity < last - 0.001f && *fadeFrom < 0) *fadeFrom = t;
            last = opacity;
        }
        return t;
    }
};

TEST_F(HintTest, AHintOfZeroMsStaysAsLongAsItsTextAndANoticeAtLeastFourSeconds) {
    // 40 characters: 1 + 3 seconds of text, shown after a 1-second fade in.
    const u32 hint = Hint(0x10000001, u"0123456789012345678901234567890123456789", 0);
    ASSERT_NE(hint, 0u);
    f32 full, fade;
    const f32 life = Life(hint, &full, &fade);
    EXPECT_NEAR(full, 1.0f, 0.11f);
    EXPECT_NEAR(fade, 5.0f, 0.11f);
    EXPECT_NEAR(life, 6.0f, 0.16f);
    // The queue hears the hint is done, so a notice after it starts at once; 10 characters make 1.75 s,
    // which becomes 4.
    const u32 notice = Notice(u"0123456789");
    ASSERT_NE(notice, 0u);
    EXPECT_EQ(UiFrameQueueGetActive(), notice);
    Life(notice, &full, &fade);
    EXPECT_NEAR(fade, 4.0f, 0.11f);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(HintTest, AGivenDurationCountsAndTheNextHintWaitsItsTurn) {
    const u32 first = Hint(0x10000002, u"short", 2500);
    const u32 second = Hint(0x10000003, u"later", 500);
    EXPECT_FALSE(FrameIsShown(second));
    f32 full, fade;
    Life(first, &full, &fade);
    EXPECT_NEAR(fade, 3.5f, 0.11f); // 2.5 s of text after its 1-second fade in
    EXPECT_TRUE(FrameIsShown(second));
    EXPECT_EQ(UiFrameQueueGetActive(), second);
}

TEST_F(HintTest, TheIconIsTheSkillOfTheBarSlotOrThePictureOrNothing) {
    State().controlled = 7;
    State().bars[7][3].skillId = 12;
    struct Case {
        u32 icon, image;
        u32 child; // 0: none
    };
    const u32 art = UiContentArtTable()[0].fileId;
    const Case cases[] = {
        {9, 0, GM_HINT_CHILD_SKILL}, // slot 3 holds skill 12
        {10, art, 0},                // slot 4 is empty; the picture is not used for skill kinds
        {2, art, GM_HINT_CHILD_IMAGE},
        {2, 0, 0},
    };
    u32 id = 0x10000010;
    for (const Case &c : cases) {
        const u32 hint = Hint(++id, u"text", 0, c.image, c.icon);
        ASSERT_NE(hint, 0u);
        EXPECT_EQ(FrameGetChild(hint, GM_HINT_CHILD_SKILL) != 0, c.child == GM_HINT_CHILD_SKILL) << c.icon;
        EXPECT_EQ(FrameGetChild(hint, GM_HINT_CHILD_IMAGE) != 0, c.child == GM_HINT_CHILD_IMAGE) << c.icon;
        EXPECT_NE(FrameGetChild(hint, GM_HINT_CHILD_TEXT), 0u);
        FrameDestroy(hint);
    }
}

TEST_F(HintTest, AHintTakenOutWhileItShowsFadesAndTheNextStarts) {
    const u32 first = Hint(0x10000020, u"first", 9000);
    const u32 second = Hint(0x10000021, u"second", 9000);
    Advance(2);
    EXPECT_NEAR(FrameGetOpacity(first), 1.0f, 0.01f);
    u32 hintId = 0x10000020;
    FrameSendMessage(Queue(HUD_CODE_HINT), UI_FRAME_QUEUE_MSG_DEQUEUE, &hintId, nullptr);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
    Advance(0.5f);
    ASSERT_TRUE(FrameIsValid(first));
    EXPECT_LT(FrameGetOpacity(first), 0.9f);
    Advance(0.6f);
    EXPECT_FALSE(FrameIsValid(first));
    // A waiting hint taken out goes at once.
    const u32 third = Hint(0x10000022, u"third", 9000);
    hintId = 0x10000022;
    FrameSendMessage(Queue(HUD_CODE_HINT), UI_FRAME_QUEUE_MSG_DEQUEUE, &hintId, nullptr);
    EXPECT_FALSE(FrameIsValid(third));
}

TEST_F(HintTest, PictureAHintWithItsImageAndText) {
    // An opaque art of whole cells, as a hint's picture.
    const UiContentArt *art = nullptr;
    for (const UiContentArt &a : UiContentArtTable())
        if (!a.ring && !a.cellRing && a.cellWidth * 4 <= a.width && a.cellHeight * 4 <= a.height) {
            art = &a;
            break;
        }
    ASSERT_NE(art, nullptr);
    const u32 hint = Hint(0x10000030, u"A hint beside its picture", 0, art->fileId, 2);
    Advance(1.5f);
    for (int i = 0; i < 2; ++i) {
        Advance(1.0f / 50);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "hud_hint");
    EXPECT_NEAR(FrameGetOpacity(hint), 1.0f, 0.01f);
    const FrameRect image = FrameGetFrameRect(FrameGetChild(hint, GM_HINT_CHILD_IMAGE));
    ASSERT_NEAR(image.x1 - image.x0, GM_HINT_IMAGE_SIZE, 0.01f);
    // The picture's cell a quarter in from its top left corner.
    const u32 ax = art->cellWidth / 2, ay = art->cellHeight / 2;
    const f32 x = image.x0 + (f32)ax * GM_HINT_IMAGE_SIZE / (f32)art->width;
    const f32 y = image.y1 - (f32)ay * GM_HINT_IMAGE_SIZE / (f32)art->height;
    EXPECT_TRUE(Near(PixelAt(px, (u32)x, (u32)y), ArtColor(art->fileId, ax, ay)))
        << std::hex << PixelAt(px, (u32)x, (u32)y) << " " << ArtColor(art->fileId, ax, ay);
    // The text lies beside the picture, on the side away from the screen's edge.
    const FrameRect text = FrameGetFrameRect(FrameGetChild(hint, GM_HINT_CHILD_TEXT));
    EXPECT_TRUE(text.x0 >= image.x1 || text.x1 <= image.x0);
}

} // namespace gmhint_test

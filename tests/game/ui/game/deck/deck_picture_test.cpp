// The deck builder on the software device with the sample art: in the list view the skill bar draws its
// art and the list its skills; the bar view draws the strip of the bar's skills where the list stood, and
// the view toggle paints its face from its art. TN_UI_PICTURES=folder keeps the pictures to look at.
#include "engine/controls/ctlview.h"
#include "game/pref/prapi.h"
#include "tests/game/ui/game/deck/decktestutil.h"

#include <gtest/gtest.h>

namespace deck_test {

class DeckPictureTest : public DeckTest {
protected:
    std::vector<u32> Draw(const char *name) {
        FrameUpdatePositions();
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    static u32 Count(const std::vector<u32> &px, FrameRect rect, bool (*test)(u32)) {
        u32 count = 0;
        for (u32 y = (u32)std::max(rect.y0, 0.0f); y < (u32)rect.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)std::max(rect.x0, 0.0f); x < (u32)rect.x1 && x < WIDTH; ++x)
                if (test(PixelAt(px, x, y))) ++count;
        return count;
    }
    static u32 Differing(const std::vector<u32> &a, const std::vector<u32> &b, FrameRect rect) {
        u32 count = 0;
        for (u32 y = (u32)std::max(rect.y0, 0.0f); y < (u32)rect.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)std::max(rect.x0, 0.0f); x < (u32)rect.x1 && x < WIDTH; ++x)
                if (PixelAt(a, x, y) != PixelAt(b, x, y)) ++count;
        return count;
    }
    static bool Drawn(u32 c) { return (c & 0xFFFFFF) != 0; }
};

TEST_F(DeckPictureTest, TheListViewAndTheBarView) {
    PrefSetFlag(12, 1);
    const u32 skill = UiContentSkillImageSkill();
    State().copies = {{skill, 1}};
    Hotkey(7, 0).skillId = skill;
    u32 agent = 7;
    const u32 deck = Open(DLG_DECK_BUILDER, GmDeckBuilderProc, u"DeckBuilder", &agent, {0, 0, 400, 300});
    ASSERT_NE(deck, 0u);
    const u32 page = FrameGetChild(deck, DECK_CHILD_SKILLS_PAGE);
    const u32 bar = FrameGetChild(page, DECK_PAGE_CHILD_SKILL_BAR);
    const u32 toggle = FrameGetChild(page, DECK_PAGE_CHILD_TOGGLE);
    const std::vector<u32> list = Draw("deck_list_view");
    const FrameRect barRect = FrameGetFrameRect(bar);
    const FrameRect pageRect = FrameGetFrameRect(page);
    ASSERT_GT(barRect.x1 - barRect.x0, 10.0f);
    ASSERT_GT(pageRect.y1 - pageRect.y0, 40.0f);
    const u32 barDrawn = Count(list, barRect, Drawn);
    EXPECT_GT(barDrawn, (u32)((barRect.x1 - barRect.x0) * (barRect.y1 - barRect.y0) / 4)) << "the bar's art";
    // The toggle paints one of its art's four faces over itself, lifted towards its top.
    EXPECT_GT(Count(list, FrameGetFrameRect(toggle), Drawn), 50u);

    PrefSetFlag(12, 0);
    const std::vector<u32> strip = Draw("deck_bar_view");
    EXPECT_FALSE(FrameIsShown(bar));
    const u32 view = FrameGetChild(page, DECK_PAGE_CHILD_STRIP_VIEW);
    ASSERT_TRUE(FrameIsShown(view));
    const u32 firstImage = FrameGetChild(CtlViewGetPage(view), 0);
    ASSERT_NE(firstImage, 0u);
    // The strip's first row shows the skill's icon where nothing stood before.
    const FrameRect icon = FrameGetFrameRect(firstImage);
    EXPECT_GT(icon.x1 - icon.x0, 10.0f);
    EXPECT_GT(Count(strip, icon, Drawn), (u32)((icon.x1 - icon.x0) * (icon.y1 - icon.y0) / 2));
    EXPECT_GT(Differing(list, strip, pageRect), 500u);
}

TEST_F(DeckPictureTest, ASlotGrowsUnderTheMouse) {
    const u32 skill = UiContentSkillImageSkill();
    for (u32 hotkey = 0; hotkey < 8; ++hotkey) Hotkey(7, hotkey).skillId = skill;
    GameMsgWords words{{skill, 7, 1}};
    const u32 dialog = Open(DLG_SKILL_PLACE, GmSkillPlaceProc, u"DlgSkillPlace", &words, {0, 0, 400, 300});
    ASSERT_NE(dialog, 0u);
    const u32 slot = FrameGetChild(dialog, PLACE_CHILD_SLOT_FIRST + 2);
    const std::vector<u32> still = Draw("place_still");
    const FrameRect rect = FrameGetFrameRect(slot);
    ASSERT_GT(rect.x1 - rect.x0, 10.0f);
    // The ring a tenth of the slot wide around it.
    const float dx = (rect.x1 - rect.x0) / 10, dy = (rect.y1 - rect.y0) / 10;
    const FrameRect left{rect.x0 - dx + 1, rect.y0 + dy, rect.x0 - 1, rect.y1 - dy};
    // The mouse over the slot's middle.
    const FrameVec2 middle =
        FrameMapPoint(slot, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRootId());
    const FrameVec2 screen = FrameGetScreenSize();
    FrameMouseEvent move{5, 0, middle.x / screen.x, middle.y / screen.y, 0, 0};
    FrameMouseOnMove(move);
    FrameMouseOnUpdate();
    FrameInvalidate(slot);
    const std::vector<u32> hovered = Draw("place_hovered");
    ASSERT_TRUE(FrameIsMouseOver(slot));
    EXPECT_GT(Differing(still, hovered, left), (u32)((left.x1 - left.x0) * (left.y1 - left.y0) / 2));
}

} // namespace deck_test

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/options/dlgoptgeneral.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/options/dlgoptsound.h"
#include "tests/game/ui/options/optionstestutil.h"

namespace optionstest {
namespace dlgoptions_test {
namespace {

constexpr u32 GAME = 0x20, CUSTOMIZE = 0x2020, PREGAME = 0x1020;

class DlgOptionsTest : public OptionsTest {
protected:
    // The user clicks the tab of a page.
    static void ClickTab(u32 window, u32 page) {
        Notify(FrameGetChild(Pages(window), ~page), CTL_PAGE_NOTIFY_SELECT);
    }
    static std::vector<Broadcast> Modes() {
        std::vector<Broadcast> out;
        for (const Broadcast &b : s_broadcasts)
            if (b.msg == UI_MSG_CUSTOMIZE_MODE) out.push_back(b);
        return out;
    }
    static i32 Current(u32 window) { return CtlPageGetCurrent(Pages(window)); }
};

TEST_F(DlgOptionsTest, PagesOfBothVariants) {
    for (u32 styles : {GAME, PREGAME}) {
        const u32 window = Open(styles);
        const bool pregame = styles == PREGAME;
        for (u32 page = 0; page < DLG_OPTIONS_PAGES; ++page) {
            SCOPED_TRACE(testing::Message() << "styles " << styles << " page " << page);
            const bool absent = pregame && page >= DLG_OPTIONS_PAGE_KEYS;
            EXPECT_EQ(CtlPageIsPageEnabled(Pages(window), (i32)page), !absent);
            EXPECT_EQ(DlgOptionsGetPageContent(window, page) != 0, !absent);
        }
        EXPECT_TRUE(
            FrameHasClass(DlgOptionsGetPageContent(window, DLG_OPTIONS_PAGE_GENERAL), DlgOptGeneralProc));
        EXPECT_TRUE(FrameHasClass(DlgOptionsGetPageContent(window, DLG_OPTIONS_PAGE_SOUND), DlgOptSoundProc));
        EXPECT_EQ(Current(window), 0);
        FrameDestroy(window);
    }
}

// The remembered page: kept across openings, unless the pregame variant has it disabled, and left alone by
// the window opened on Customize.
TEST_F(DlgOptionsTest, RememberedPageAndCustomizeMode) {
    u32 window = Open(GAME);
    EXPECT_EQ(Modes(), (std::vector<Broadcast>{{UI_MSG_CUSTOMIZE_MODE, 0, 0}}));
    s_broadcasts.clear();
    ClickTab(window, DLG_OPTIONS_PAGE_KEYS);
    EXPECT_EQ(Current(window), 3);
    ClickTab(window, DLG_OPTIONS_PAGE_CUSTOMIZE);
    ClickTab(window, DLG_OPTIONS_PAGE_KEYS);
    EXPECT_EQ(Modes(), (std::vector<Broadcast>{{UI_MSG_CUSTOMIZE_MODE, 0, 0},
                                               {UI_MSG_CUSTOMIZE_MODE, 1, 0},
                                               {UI_MSG_CUSTOMIZE_MODE, 0, 0}}));
    FrameDestroy(window);

    // The pregame variant after Keys: the page control's own first page and no broadcast.
    s_broadcasts.clear();
    window = Open(PREGAME);
    EXPECT_EQ(Current(window), 0);
    EXPECT_TRUE(Modes().empty());
    FrameDestroy(window);

    // Opened on Customize: page 4 at once; switching tabs does not change the remembered page (Keys).
    window = Open(CUSTOMIZE);
    EXPECT_EQ(Current(window), 4);
    EXPECT_EQ(Modes(), (std::vector<Broadcast>{{UI_MSG_CUSTOMIZE_MODE, 1, 0}}));
    ClickTab(window, DLG_OPTIONS_PAGE_SOUND);
    EXPECT_EQ(Current(window), 2);
    FrameDestroy(window);
    s_broadcasts.clear();
    window = Open(GAME);
    EXPECT_EQ(Current(window), 3);
    EXPECT_EQ(Modes(), (std::vector<Broadcast>{{UI_MSG_CUSTOMIZE_MODE, 0, 0}}));
    FrameDestroy(window);
}

// The window's place: the form's while the preference is default; the stored one after a move, in the
// preference of the variant.
TEST_F(DlgOptionsTest, WindowPreference) {
    PrefWindow stored;
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_GAME, &stored);
    ASSERT_EQ(stored.flags & ~PREF_WINDOW_SHOWN, (u32)PREF_WINDOW_DEFAULT_PLACEMENT);
    u32 window = Open(GAME);
    FrameRect rect = FrameGetFrameRect(window);
    EXPECT_EQ(rect.x0, 212);
    EXPECT_EQ(rect.y1, 768 - 84);

    FrameMoveTo(window, {100, 50});
    FrameUpdatePositions();
    FrameMsgSend(FrameFromId(window), FRAME_MSG_MOVE_END, nullptr, nullptr);
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_GAME, &stored);
    EXPECT_EQ(stored.flags, (u32)(PREF_WINDOW_ANCHOR_X1 | PREF_WINDOW_ANCHOR_Y1));
    EXPECT_EQ(stored.x1, 100);
    EXPECT_EQ(stored.y1, 50);
    EXPECT_EQ(stored.x2, 700);
    EXPECT_EQ(stored.y2, 650);
    PrefGetWindow(DLG_OPTIONS_PREF_WINDOW_PREGAME, &stored);
    EXPECT_EQ(stored.flags & ~PREF_WINDOW_SHOWN, (u32)PREF_WINDOW_DEFAULT_PLACEMENT);
    FrameDestroy(window);

    window = Open(GAME);
    rect = FrameGetFrameRect(window);
    EXPECT_EQ(rect.x0, 100);
    EXPECT_EQ(rect.y0, 50);
    EXPECT_EQ(rect.x1, 700);
    EXPECT_EQ(rect.y1, 650);
    FrameDestroy(window);
}

// The window on its General and Sound tabs: the version line at the top left, the tabs below it, the
// page's controls in the scroll view, and the master volume slider's thumb at its value.
TEST_F(DlgOptionsTest, Pictures) {
    PrefSetValue(PrefValue::VolMaster, 100);
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.0f); // the music slider at its left end
    const u32 window = Open(GAME);
    FrameSubclass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y | UI_DLG_TITLE);
    Settle();
    std::vector<u32> general = Picture("options_general");
    const FrameRect version = FrameGetFrameRect(FrameGetChild(window, DLG_OPTIONS_CHILD_VERSION));
    const FrameRect pages = FrameGetFrameRect(Pages(window));
    const FrameRect client = FrameGetClientRect(window);
    EXPECT_EQ(version.y1, client.y1);
    EXPECT_EQ(version.x0, client.x0);
    EXPECT_EQ(pages.y1, version.y0);
    EXPECT_EQ(pages.y0, client.y0);
    ClickTab(window, DLG_OPTIONS_PAGE_SOUND);
    Settle();
    std::vector<u32> sound = Picture("options_sound");
    EXPECT_NE(general, sound);
    const u32 page = DlgOptionsGetPageContent(window, DLG_OPTIONS_PAGE_SOUND);
    const u32 thumb = ArtColor(134730, 16, 16);
    for (const auto &[code, atRight] :
         {std::pair{DLG_SOUND_CHILD_MASTER, true}, {DLG_SOUND_CHILD_MUSIC, false}}) {
        SCOPED_TRACE(code);
        const FrameRect slider = FrameGetFrameRect(FrameGetChild(page, code));
        ASSERT_GT(slider.x1 - slider.x0, 64);
        const u32 y = (u32)((slider.y0 + slider.y1) / 2);
        const u32 nearEnd = atRight ? (u32)slider.x1 - 8 : (u32)slider.x0 + 8;
        const u32 farEnd = atRight ? (u32)slider.x0 + 8 : (u32)slider.x1 - 8;
        EXPECT_TRUE(Near(ScreenPixel(sound, nearEnd, y), thumb));
        EXPECT_FALSE(Near(ScreenPixel(sound, farEnd, y), thumb));
    }
    FrameDestroy(window);
}

} // namespace
} // namespace dlgoptions_test
} // namespace optionstest

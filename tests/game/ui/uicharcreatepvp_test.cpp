// The character type page: which card is focused for the account's access, the restriction notices,
// and Back, Next and the carousel's choice.
#include "game/ui/uicardselect.h"
#include "game/ui/uigame.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uisoundtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace uicharcreatepvp_test {

// Drives the character type page with faked account masks and hand-sent card and button
// notifications, then checks the selected card, the child frames, the notes the page sends its
// parent and the sounds. The masks and the sound list sit at namespace scope, where captureless
// hook lambdas can reach them. SetUp clears the sounds but not the masks, so each test sets those
// through Page.
std::vector<u32> g_sounds;
u32 g_roleplayMask, g_pvpMask;

class CharTypePageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_sounds.clear();
        m_hooks = UiSeamFakes();
        m_hooks.mission.missionCliGetChapterAccessMask = [] { return g_roleplayMask; };
        m_hooks.mission.missionCliGetChapterAccessMaskPvp = [] { return g_pvpMask; };
        m_hooks.Register();
        m_sound.Start([](u32 fileId, u32) { g_sounds.push_back(fileId); });
    }
    void TearDown() override {
        m_sound.Stop();
        UiSeamFakes::Reset();
        UiTest::TearDown();
    }
    // The masks are stored before the page is made, since tests read the selection straight after
    // creation. Recording starts on the parent first too, so a note sent during creation would
    // count.
    u32 Page(u32 roleplay, u32 pvp) {
        g_roleplayMask = roleplay;
        g_pvpMask = pvp;
        m_parent = Parent();
        RecordNotes(m_parent);
        m_page = Make(m_parent, UiCharCreatePvpPvmProc, {0, 0, (float)WIDTH, (float)HEIGHT});
        return m_page;
    }
    u32 Cards() const { return FrameGetChild(m_page, 2); }
    i32 Selected() const {
        // -2 is neither a card index nor the -1 of no selection, so an unanswered message cannot
        // pass for a result.
        i32 selected = -2;
        FrameSendMessage(Cards(), UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    std::vector<std::pair<u32, u32>> PageNotes() const { return Notes(m_page); }
    void FromCards(u32 code, u32 value1, unsigned_ptr value2) { FrameNotifyParent(Cards(), code, value1, value2); }

    UiSeamFakes m_hooks{};
    UiSoundRecorder m_sound;
    u32 m_parent = 0, m_page = 0;
};

TEST_F(CharTypePageTest, FocusFollowsAccess) {
    struct Case {
        u32 roleplay, pvp;
        i32 focused;
    };
    // Card 0 is roleplaying and wins when both are open; with only the second mask set, focus
    // moves to card 1.
    for (const Case &c : {Case{1, 1, 0}, Case{0, 1, 1}, Case{1, 0, 0}, Case{0, 0, -1}}) {
        Page(c.roleplay, c.pvp);
        EXPECT_EQ(Selected(), c.focused) << c.roleplay << c.pvp;
        for (const wchar *name : {u"Back", u"Next", u"Title", u"Cards"}) EXPECT_TRUE(FrameGetChildByName(m_page, name));
        FrameDestroy(m_parent);
    }
}

// Only player-versus-player access: focusing the roleplaying card fades in its notice, leaving fades it
// out; the notice of an available card never appears.
TEST_F(CharTypePageTest, RestrictionNotice) {
    Page(0, 1);
    // The notice frame does not exist until its card is first highlighted.
    EXPECT_FALSE(FrameGetChild(m_page, 5));
    FromCards(UI_CARD_NOTIFY_HIGHLIGHT, 1, 0);
    const u32 notice = FrameGetChild(m_page, 5);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(FrameGetChildByName(m_page, u"TxtPvmRestrict"));
    FromCards(UI_CARD_NOTIFY_HIGHLIGHT, 0, 0);
    // Leaving the card keeps the same frame; no time has passed for a fade to finish.
    EXPECT_EQ(FrameGetChild(m_page, 5), notice);
    FromCards(UI_CARD_NOTIFY_HIGHLIGHT, 1, 1);
    EXPECT_FALSE(FrameGetChild(m_page, 6));
}

TEST_F(CharTypePageTest, BackNextAndChoice) {
    Page(1, 0);
    // Choosing the unavailable card does nothing; choosing the available one is Next.
    UiCardSelectChosen unavailable{0, 1};
    FromCards(UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&unavailable);
    EXPECT_TRUE(PageNotes().empty());
    UiCardSelectChosen available{0, 0};
    FromCards(UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&available);
    EXPECT_EQ(PageNotes(), (std::vector<std::pair<u32, u32>>{{7, 0}}));
    // Child 4 is Next and child 3 is Back. Notes accumulate, so this click adds a second {7, 0} to
    // the one from the card.
    FrameNotifyParent(FrameGetChild(m_page, 4), 6, 0, 0);
    EXPECT_EQ(PageNotes(), (std::vector<std::pair<u32, u32>>{{7, 0}, {7, 0}}));
    FrameNotifyParent(FrameGetChild(m_page, 3), 6, 0, 0);
    EXPECT_EQ(PageNotes().back(), (std::pair<u32, u32>{6, 0}));
    EXPECT_FALSE(FrameIsEnabled(m_page));
    // One sound for each of the three accepted actions; the unavailable card made none.
    EXPECT_EQ(g_sounds, (std::vector<u32>{175328, 175328, 175328}));
}

TEST_F(CharTypePageTest, NextWithoutAnyCardTellsNothing) {
    // With both masks zero the selection is -1, so Next has no card to act on.
    Page(0, 0);
    FrameNotifyParent(FrameGetChild(m_page, 4), 6, 0, 0);
    EXPECT_TRUE(PageNotes().empty());
}

} // namespace uicharcreatepvp_test

// The book window: the pager alone (turns, fall-backs, sounds, far jumps), the window's opening, closing and
// requests to the item client, the page-turning book's contents halves, the tome's refusals and page swap,
// and the album's grid and drops, on the HUD bench's stand-in with recording clients.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/panels/bk.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace bk_test {

// The books of the table this suite opens: a page-turning book, a note, an album and a tome.
constexpr u32 BOOK_TURNING = 0, BOOK_NOTE = 1, BOOK_ALBUM = 2, BOOK_TOME = 3;
constexpr u32 ITEM_TURNING = 9, ITEM_NOTE = 10, ITEM_ALBUM = 11, ITEM_TOME = 12, ITEM_OTHER_TURNING = 13;
constexpr u32 NOT_A_BOOK = 99;

u32 PageDef(u32 book, u32 page) {
    return ConstItemGetBook(book)->pageStart[page - 1].itemDef;
}

class BookTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        HudFakeState::Book &b = State().book;
        b.books = {{ITEM_TURNING, BOOK_TURNING},
                   {ITEM_NOTE, BOOK_NOTE},
                   {ITEM_ALBUM, BOOK_ALBUM},
                   {ITEM_TOME, BOOK_TOME},
                   {ITEM_OTHER_TURNING, 7}};
        State().controlled = 5;
        Calls();
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        HudTest::TearDown();
    }
    // A loose page item of a book's page that the player carries.
    void Carry(u32 item, u32 book, u32 page) {
        State().book.defs[item] = PageDef(book, page);
        State().book.carried.insert(item);
    }
    u32 Window() {
        if (!m_window || !FrameIsValid(m_window)) {
            m_window = FrameCreate(m_host.View(), 32, 10, BkMainProc, nullptr, u"Book");
            FrameSetPosition(m_window, {100, 50}, {600, 520});
        }
        return m_window;
    }
    void OpenBook(u32 item, u32 sound = 0) {
        u32 words[2] = {item, sound};
        FrameSendMessage(Window(), BK_MSG_OPEN, words, nullptr);
        FrameUpdatePositions();
    }
    // A fresh window showing the book.
    void Reopen(u32 item) {
        if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        OpenBook(item);
    }
    u32 View() { return FrameGetChild(m_window, BK_CHILD_VIEW); }
    void Broadcast(u32 msg, std::vector<u32> words) { FrameBroadcastMessage(msg, words.data(), nullptr); }
    static bool Heard(const std::vector<std::string> &calls, const std::string &call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    static u32 SoundsOf(const std::vector<std::string> &calls, u32 file) {
        return (u32)std::count_if(calls.begin(), calls.end(), [&](const std::string &c) {
            return c.rfind("SndPlay " + std::to_string(file) + " ", 0) == 0;
        });
    }
    static u32 Entries(u32 list) {
        u32 count = 0, item = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            ++count;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return count;
    }
    static i32 Drag(u32 frame, u32 msg, u32 item) {
        i32 accept = -1;
        FrameDragTargetMsg drag{10, 10, BK_DRAG_KIND_ITEM, &item, &accept, 0, 0};
        FrameMsgSend(FrameFromId(frame), msg, &drag, nullptr);
        return accept;
    }

    u32 m_window = 0;
};

// ---- The pager alone.

BkPager Opened(u32 pages, i32 front) {
    BkPager pager;
    BkPagerOpen(&pager, pages);
    if (front) BkPagerGoTo(&pager, front, false);
    return pager;
}

void Settle(BkPager *pager, u32 *steps = nullptr) {
    for (u32 i = 0; i < 2000 && (pager->angle != pager->target || pager->m_pageFront != pager->m_pageTarget);
         ++i) {
        BkPagerTick(pager, 1.0f / 60);
        if (steps) ++*steps;
    }
}

TEST_F(BookTest, ReleasesTurnOrFallBackBySideAndCorner) {
    struct Case {
        FrameVec2 press, release;
        u32 heldMs;
        i32 front, target;
        u32 sound;
    };
    const Case cases[] = {
        // From the right half: released at 340 the page falls back, at 330 it turns (65 % of 512 = 332.8).
        {{400, 200}, {340, 200}, 300, 4, 4, BK_SOUND_TURN_SLOW},
        {{400, 200}, {330, 200}, 300, 4, 5, BK_SOUND_TURN},
        // A quick click on the lower right corner turns forward; a slow completed drag sounds the other turn.
        {{480, 30}, {480, 30}, 200, 4, 5, BK_SOUND_TURN},
        {{400, 200}, {100, 200}, 1500, 4, 5, BK_SOUND_TURN_SLOW},
        // Back from the left half: past 179.2 it turns, short of it it falls back.
        {{100, 200}, {180, 200}, 300, 4, 3, BK_SOUND_TURN},
        {{100, 200}, {170, 200}, 300, 4, 4, BK_SOUND_TURN_SLOW},
        // A corner press released elsewhere in its half still needs the distance.
        {{20, 420}, {30, 300}, 300, 4, 4, BK_SOUND_TURN_SLOW},
    };
    for (const Case &c : cases) {
        BkPager pager = Opened(10, 4);
        Calls();
        BkPagerPress(&pager, c.press, 1000);
        ASSERT_NE(pager.dragZone, BK_DRAG_NONE);
        BkPagerMove(&pager, c.release);
        BkPagerRelease(&pager, c.release, 1000 + c.heldMs);
        EXPECT_EQ(pager.m_pageTarget, c.target) << c.release.x;
        EXPECT_EQ(SoundsOf(Calls(), c.sound), 1u) << c.release.x;
        Settle(&pager);
        EXPECT_EQ(pager.m_pageFront, c.target);
        EXPECT_EQ(pager.backPage, c.target == c.front ? pager.backPage : -1);
    }
}

TEST_F(BookTest, PressesPastEitherEndOrDuringATurnAreIgnored) {
    BkPager first = Opened(5, 0);
    BkPagerPress(&first, {100, 200}, 0); // back from the contents
    EXPECT_EQ(first.dragZone, BK_DRAG_NONE);
    BkPager last = Opened(5, 4);
    BkPagerPress(&last, {400, 200}, 0); // forward from the last page
    EXPECT_EQ(last.dragZone, BK_DRAG_NONE);
    BkPager turning = Opened(5, 1);
    BkPagerGoTo(&turning, 3, true);
    BkPagerPress(&turning, {400, 200}, 0);
    EXPECT_EQ(turning.dragZone, BK_DRAG_NONE);
    EXPECT_EQ(BkPagerHotZone({300, 460}), BK_DRAG_NONE);
}

TEST_F(BookTest, TheContentsTabSnapsNearAndRifflesTheLastPages) {
    struct Case {
        i32 from;
        i32 snap; // the page lying open right after the jump
        u32 turns, sound;
        bool everyPage;
    };
    const Case cases[] = {{1, 1, 1, BK_SOUND_TURN, true},
                          {9, 3, 3, BK_SOUND_RIFFLE, false},
                          {3, 3, 3, BK_SOUND_RIFFLE, false},
                          {2, 2, 2, BK_SOUND_TURN, true}};
    for (const Case &c : cases) {
        BkPager pager = Opened(13, c.from);
        Calls();
        BkPagerFarJump(&pager, PAGE_INDEX_TOC);
        EXPECT_EQ(pager.m_pageFront, c.snap) << c.from;
        EXPECT_EQ(pager.m_pageTarget, 0);
        EXPECT_EQ(SoundsOf(Calls(), c.sound), 1u) << c.from;
        // Each page that lies open on the way counts one turn.
        u32 turns = 0;
        i32 front = pager.m_pageFront;
        for (u32 i = 0; i < 2000 && pager.m_pageFront != 0; ++i) {
            BkPagerTick(&pager, 1.0f / 60);
            if (pager.m_pageFront != front) {
                ++turns;
                front = pager.m_pageFront;
            }
        }
        EXPECT_EQ(turns, c.turns) << c.from;
        EXPECT_EQ(pager.backPage, -1);
        // A riffle sounds once; a near jump sounds every page it turns.
        EXPECT_EQ(SoundsOf(Calls(), BK_SOUND_TURN), c.everyPage ? c.turns - 1 : 0u) << c.from;
    }
}

TEST_F(BookTest, TheFoldSpringSettlesOnItsTarget) {
    BkPager pager = Opened(5, 1);
    BkPagerGoTo(&pager, 2, true);
    EXPECT_EQ(pager.angle, BK_BOOK_WIDTH);
    float last = pager.angle;
    u32 steps = 0;
    Settle(&pager, &steps);
    EXPECT_EQ(pager.m_pageFront, 2);
    EXPECT_EQ(pager.angle, 0.0f);
    EXPECT_GT(steps, 3u);
    EXPECT_LT(steps, 120u); // critically damped: no endless ringing
    EXPECT_LE(pager.angle, last);
}

// ---- The window.

TEST_F(BookTest, OpeningTheOpenBookClosesAndAnotherTypeReplacesTheView) {
    OpenBook(ITEM_TURNING);
    const u32 view = View();
    ASSERT_TRUE(FrameHasClass(view, BkBookProc));
    EXPECT_EQ(BkContextGet()->bookDef.pageCount, 13u);
    // Another book of the same type keeps the view, one of another type replaces it.
    OpenBook(ITEM_OTHER_TURNING);
    EXPECT_EQ(View(), view);
    EXPECT_EQ(BkContextGet()->book, 7u);
    OpenBook(ITEM_ALBUM);
    EXPECT_TRUE(FrameHasClass(View(), BkAlbumProc));
    OpenBook(ITEM_TOME);
    EXPECT_TRUE(FrameHasClass(View(), BkTomeProc));
    OpenBook(ITEM_NOTE);
    EXPECT_TRUE(FrameHasClass(View(), BkNoteProc));
    // The same item again closes the window.
    OpenBook(ITEM_NOTE);
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_FALSE(BkContextExists());
}

TEST_F(BookTest, OutsideBookDataIsCheckedNotTrusted) {
    // An item that is no book opens nothing.
    OpenBook(NOT_A_BOOK);
    ASSERT_TRUE(FrameIsValid(m_window));
    EXPECT_EQ(View(), 0u);
    EXPECT_EQ(BkContextGet()->book, BK_NO_BOOK);
    // Bits past the book's pages are dropped.
    State().book.masks[ITEM_TURNING] = 0xFFFFFFFF;
    OpenBook(ITEM_TURNING);
    EXPECT_EQ(BkContextGet()->bookDef.pageMask, 0xFFFu);
}

TEST_F(BookTest, RequestsReachTheItemClientForRealPagesOnly) {
    Carry(31, BOOK_TURNING, 3);
    OpenBook(ITEM_TURNING);
    struct Case {
        u32 notify, value;
        std::string call; // empty: nothing is sent
    };
    const Case cases[] = {
        {BK_NOTIFY_ACTION, 0, "ItemCliBookAction 9"},
        {BK_NOTIFY_BIND_PAGE, 3, "ItemCliBookInsertPage 9 31 2"},
        {BK_NOTIFY_BIND_PAGE, 4, ""}, // no loose item of page 4
        {BK_NOTIFY_TAKE_PAGE, 5, "ItemCliBookRemovePage 9 4 -1 -1"},
    };
    for (const Case &c : cases) {
        FrameNotifyParent(View(), c.notify, c.value, 0);
        const std::vector<std::string> calls = Calls();
        if (c.call.empty())
            EXPECT_TRUE(calls.empty()) << c.notify;
        else
            EXPECT_TRUE(Heard(calls, c.call)) << c.call;
    }
    EXPECT_DEATH(FrameNotifyParent(View(), BK_NOTIFY_TAKE_PAGE, 0, 0), "");
    FrameNotifyParent(View(), BK_NOTIFY_CLOSE, 0, 0);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(BookTest, TheWindowClosesOnItsBooksChangesAndKeepsTheCloseKeyRule) {
    struct Case {
        u32 msg;
        std::vector<u32> data;
        bool closes;
        std::string sound;
    };
    const Case cases[] = {
        {UI_MSG_BOOK_CHANGED, {0}, true, ""},
        {UI_MSG_BOOK_CHANGED, {4321}, true, "AvPlayCharSound 5 4321 4"},
        {UI_MSG_ITEM_MOVED, {1, ITEM_TURNING, 0, 3}, true, ""},
        {UI_MSG_ITEM_MOVED, {1, 44, 0, 3}, false, ""},
        {UI_MSG_BAG_CHANGED, {1, ITEM_TURNING, 0, 3}, false, ""},
    };
    for (const Case &c : cases) {
        Reopen(ITEM_TURNING);
        Calls();
        Broadcast(c.msg, c.data);
        EXPECT_EQ(FrameIsValid(m_window), !c.closes) << c.msg;
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(Heard(calls, c.sound), !c.sound.empty()) << c.msg;
        if (c.sound.empty())
            for (const std::string &call : calls)
                EXPECT_EQ(call.rfind("AvPlayCharSound", 0), std::string::npos);
    }
    // Escape closes the window unless flag preference 69 is set.
    for (u32 flag : {1u, 0u}) {
        Reopen(ITEM_TURNING);
        PrefSetFlag(UI_PREF_FLAG_ESCAPE_NO_CLOSE, flag);
        Press(9);
        EXPECT_EQ(FrameIsValid(m_window), flag == 1) << flag;
    }
}

TEST_F(BookTest, TheContentsHalvesSplitThePagesAtTen) {
    OpenBook(ITEM_TURNING);
    const u32 book = View();
    const u32 sheet =
        FrameGetChild(book, BK_BOOK_SHEET0) && BkSheetGetPage(FrameGetChild(book, BK_BOOK_SHEET0)) == 0
            ? FrameGetChild(book, BK_BOOK_SHEET0)
            : FrameGetChild(book, BK_BOOK_SHEET1);
    ASSERT_EQ(BkSheetGetPage(sheet), 0);
    struct Case {
        u32 pageCount, left, right;
    };
    // 12 pages: 1-9 and 10-12; 5 pages: 1-5 and an empty right half (6 ... 6).
    for (const Case &c : {Case{13, 9, 3}, Case{6, 5, 0}}) {
        BkContextGet()->bookDef.pageCount = c.pageCount;
        FrameSendMessage(book, BK_MSG_RELOAD, nullptr, nullptr);
        for (u32 code : {BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT}) {
            const u32 half = FrameGetChild(FrameGetChild(sheet, code), 0);
            ASSERT_NE(half, 0u);
            const u32 view = FrameGetChild(half, 2);
            EXPECT_EQ(Entries(CtlViewGetPage(view)), code == BK_SHEET_TOC_LEFT ? c.left : c.right);
            EXPECT_EQ(FrameIsShown(view), (code == BK_SHEET_TOC_LEFT ? c.left : c.right) != 0);
        }
    }
}

TEST_F(BookTest, ATurnMovesThePagesBetweenTheSheets) {
    State().book.masks[ITEM_TURNING] = 0x3;
    OpenBook(ITEM_TURNING);
    BkPager *pager = BkBookGetPager(View());
    ASSERT_NE(pager, nullptr);
    BkPagerGoTo(pager, 2, true);
    for (u32 i = 0; i < 600 && pager->m_pageFront != 2; ++i) Step(1.0f / 60);
    Step(1.0f / 60);
    EXPECT_EQ(pager->m_pageFront, 2);
    const i32 pages[2] = {BkSheetGetPage(FrameGetChild(View(), 0)), BkSheetGetPage(FrameGetChild(View(), 1))};
    EXPECT_TRUE(pages[0] == 2 || pages[1] == 2);
}

// ---- The tome.

TEST_F(BookTest, TheTomeShowsItsHighestBoundPage) {
    State().book.masks[ITEM_TOME] = 0x5; // pages 1 and 3
    OpenBook(ITEM_TOME);
    BkTomeState s{};
    ASSERT_TRUE(BkTomeGetState(View(), &s));
    EXPECT_EQ(s.shownPage, 3u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(View(), BK_TOME_BOUND)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(View(), BK_TOME_ASSIGN)));
}

TEST_F(BookTest, TheTomeRefusesDropsItCannotBind) {
    Carry(41, BOOK_TOME, 2);
    Carry(42, BOOK_TURNING, 2);  // a page of another book
    State().book.defs[43] = 555; // an item no page is
    OpenBook(ITEM_TOME);
    const u32 tome = View();
    EXPECT_EQ(Drag(tome, FRAME_MSG_DRAG_OVER, 42), 0);
    EXPECT_EQ(Drag(tome, FRAME_MSG_DRAG_OVER, 43), 0);
    EXPECT_EQ(Drag(tome, FRAME_MSG_DRAG_OVER, 41), 3);
    // Nothing dropped: no entries, text 72194.
    const u32 assign = FrameGetChild(FrameGetChild(tome, BK_TOME_ASSIGN), 0);
    const u32 list = CtlViewGetPage(FrameGetChild(assign, 3));
    EXPECT_EQ(Entries(list), 0u);
    Drag(tome, FRAME_MSG_DROP, 41);
    BkTomeState s{};
    ASSERT_TRUE(BkTomeGetState(tome, &s));
    EXPECT_EQ(s.droppedItem, 41);
    EXPECT_EQ(Entries(list), 1u); // exactly the page the item can be
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 2), 0u);
    // The item dropped already, and a tome holding a page, refuse.
    EXPECT_EQ(Drag(tome, FRAME_MSG_DRAG_OVER, 41), 0);
    State().book.masks[ITEM_TOME] = 0x1;
    Broadcast(UI_MSG_ITEM_CHANGED, {ITEM_TOME});
    Carry(44, BOOK_TOME, 4);
    EXPECT_EQ(Drag(tome, FRAME_MSG_DRAG_OVER, 44), 0);
}

TEST_F(BookTest, BindingAndTakingOutSwapThePageArea) {
    Carry(41, BOOK_TOME, 2);
    OpenBook(ITEM_TOME);
    const u32 tome = View();
    Drag(tome, FRAME_MSG_DROP, 41);
    // The player picks page 2 on the assignment page: the area closes and the bind request goes out.
    FrameNotifyParent(FrameGetChild(tome, BK_TOME_ASSIGN), 7, 2, 0);
    EXPECT_TRUE(Heard(Calls(), "ItemCliBookInsertPage 12 41 1"));
    BkTomeState s{};
    ASSERT_TRUE(BkTomeGetState(tome, &s));
    EXPECT_EQ(s.open, 0u);
    EXPECT_EQ(s.shownPage, 2u);
    // It stays closed until the book holds the page.
    for (u32 i = 0; i < 240; ++i) Step(1.0f / 60);
    ASSERT_TRUE(BkTomeGetState(tome, &s));
    EXPECT_EQ(s.open, 0u);
    State().book.masks[ITEM_TOME] = 0x2;
    Broadcast(UI_MSG_ITEM_CHANGED, {ITEM_TOME});
    for (u32 i = 0; i < 60; ++i) Step(1.0f / 60);
    ASSERT_TRUE(BkTomeGetState(tome, &s));
    EXPECT_EQ(s.open, 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tome, BK_TOME_BOUND)));
    // Taking it out returns to the assignment page and forgets the dropped item.
    FrameNotifyParent(FrameGetChild(tome, BK_TOME_BOUND), 9, 0, 0);
    EXPECT_TRUE(Heard(Calls(), "ItemCliBookRemovePage 12 1 -1 -1"));
    ASSERT_TRUE(BkTomeGetState(tome, &s));
    EXPECT_EQ(s.shownPage, 0u);
    EXPECT_EQ(s.droppedItem, -1);
}

// ---- The album and the note.

TEST_F(BookTest, TheAlbumLaysSevenPagesInRowsOfThree) {
    OpenBook(ITEM_ALBUM);
    FrameUpdatePositions();
    const u32 album = View();
    const u32 list = FrameGetChild(FrameGetChild(album, 1), 0);
    ASSERT_EQ(Entries(list), 7u);
    auto rowOf = [&](u32 page) { return (i32)FrameGetFrameRect(CtlFrameListGetItemFrameId(list, page)).y0; };
    std::map<i32, u32> rows; // edge -> slots
    for (u32 p = 1; p <= 7; ++p) ++rows[rowOf(p)];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[rowOf(1)], 3u);
    EXPECT_EQ(rows[rowOf(4)], 3u);
    EXPECT_EQ(rows[rowOf(7)], 1u);
    // In page order, the middle row between the first and the last.
    EXPECT_TRUE((rowOf(1) < rowOf(4)) == (rowOf(4) < rowOf(7)));
    EXPECT_LT(FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 1)).x0,
              FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 2)).x0);
}

TEST_F(BookTest, TheAlbumBindsDroppedPagesAndClosesTheWindow) {
    State().book.masks[ITEM_ALBUM] = 0x1;
    Carry(51, BOOK_ALBUM, 1);
    Carry(52, BOOK_ALBUM, 3);
    OpenBook(ITEM_ALBUM);
    const u32 album = View();
    EXPECT_EQ(Drag(album, FRAME_MSG_DRAG_OVER, 51), 0); // page 1 is bound
    EXPECT_EQ(Drag(album, FRAME_MSG_DRAG_OVER, 52), 3);
    Drag(album, FRAME_MSG_DROP, 52);
    EXPECT_TRUE(Heard(Calls(), "ItemCliBookInsertPage 11 52 2"));
    i32 veto = 0;
    FrameMsgSend(FrameFromId(album), FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    EXPECT_EQ(veto, 1);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(BookTest, ANoteWithoutABodyShowsAnEmptySheet) {
    for (bool body : {true, false}) {
        if (!body) State().book.noBody.insert(1);
        OpenBook(ITEM_NOTE);
        const u32 page = FrameGetChild(View(), 1);
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, 1)), body);
        FrameDestroy(m_window);
    }
}

} // namespace bk_test

namespace bk_test {

// The open book on the software device over the kit's art, on a screen large enough for it: page 1 lies
// open (its large picture on the left, the styled paper on the right) while page 2 turns over it with the
// fold at 300, its halves under the two fold shadows. TN_UI_PICTURES=folder keeps it.
class BookPictureTest : public BookTest {
protected:
    static constexpr u32 SCREEN_W = 1024, SCREEN_H = 768;
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, SCREEN_W);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, SCREEN_H);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        FrameCoreShutdown();
        FrameCoreStartup((float)SCREEN_W, (float)SCREEN_H, 1);
        FrameFormRegisterPart();
        LoadForms();
        m_host.Start();
        State().book.books = {{ITEM_TURNING, BOOK_TURNING}};
        State().book.masks[ITEM_TURNING] = 0x1;
    }
    static u32 At(const std::vector<u32> &px, float x, float y) {
        return px[(SCREEN_H - 1 - (u32)y) * SCREEN_W + (u32)x] | 0xFF000000;
    }
    // Whether a pixel is one of the cell colours of a kit art file.
    static bool OfArt(u32 pixel, u32 fileId) {
        const UiContentArt *art = UiContentArtFind(fileId);
        if (!art) return false;
        const u32 cells = ((art->width + art->cellWidth - 1) / art->cellWidth) *
                          ((art->height + art->cellHeight - 1) / art->cellHeight);
        for (u32 cell = 0; cell < cells; ++cell)
            if (Near(pixel, UiContentArtColor(fileId, cell))) return true;
        return false;
    }
};

TEST_F(BookPictureTest, AnOpenBookWithAPageTurningAt300) {
    m_window = FrameCreate(m_host.View(), 32, 10, BkMainProc, nullptr, u"Book");
    FrameSetPosition(m_window, {200, 150}, {512, 450});
    u32 open[2] = {ITEM_TURNING, 0};
    FrameSendMessage(m_window, BK_MSG_OPEN, open, nullptr);
    BkPager *pager = BkBookGetPager(View());
    ASSERT_NE(pager, nullptr);
    BkPagerGoTo(pager, 1, false);
    pager->direction = BK_DIR_FORWARD;
    pager->backPage = 2;
    pager->angle = pager->target = 300;
    for (int i = 0; i < 3; ++i) {
        Step(1.0f / 60);
        FrameUpdatePositions();
        Render();
    }
    const std::vector<u32> px = ReadPixels(SCREEN_W, SCREEN_H);
    Keep(px, "book_turning", SCREEN_W, SCREEN_H);
    const FrameRect book = FrameGetFrameRect(View());
    auto at = [&](float x, float y) { return At(px, book.x0 + x, book.y0 + y); };
    const ConstItemPageDef &page1 = ConstItemGetBook(BOOK_TURNING)->pageStart[0];
    ASSERT_EQ(page1.flags & CONST_PAGE_FLAG_COMPOSITE, 0u);
    // Page 1's picture in the middle of the left half, its right half's styled paper beside the fold.
    EXPECT_TRUE(OfArt(at(128, 225), page1.fileId)) << std::hex << at(128, 225);
    EXPECT_TRUE(OfArt(at(280, 100), BkArtGetInfo(6).fileId)) << std::hex << at(280, 100);
    // The turning page: its halves from 300 to 406 and 406 to 512, each under its fold shadow.
    EXPECT_TRUE(OfArt(at(350, 100), BkArtGetInfo(8).fileId)) << std::hex << at(350, 100);
    EXPECT_TRUE(OfArt(at(460, 100), BkArtGetInfo(9).fileId)) << std::hex << at(460, 100);
    // Nothing of the book left of it, and nothing of the turning page's left half (page 2's paper) past the
    // book's right edge: a half ends where its rectangle does.
    EXPECT_FALSE(OfArt(At(px, book.x0 - 80, book.y0 + 100), BkArtGetInfo(3).fileId));
    EXPECT_FALSE(OfArt(at(530, 100), BkArtGetInfo(4).fileId)) << std::hex << at(530, 100);
}

// Turning back to page 1 with the fold at 100: the turning page's halves fill 0 to 100 under their shadows,
// and the resting page 2 shows beside the fold, over the turning page's cut-off left half.
TEST_F(BookPictureTest, APageTurningBackIsCutAtTheFold) {
    m_window = FrameCreate(m_host.View(), 32, 10, BkMainProc, nullptr, u"Book");
    FrameSetPosition(m_window, {200, 150}, {512, 450});
    u32 open[2] = {ITEM_TURNING, 0};
    FrameSendMessage(m_window, BK_MSG_OPEN, open, nullptr);
    BkPager *pager = BkBookGetPager(View());
    ASSERT_NE(pager, nullptr);
    // Page 1 first, so that its sheet turns back over page 2 in the other sheet.
    BkPagerGoTo(pager, 1, false);
    Step(1.0f / 60);
    BkPagerGoTo(pager, 2, false);
    pager->direction = BK_DIR_BACK;
    pager->backPage = 1;
    pager->angle = pager->target = 100;
    for (int i = 0; i < 3; ++i) {
        Step(1.0f / 60);
        FrameUpdatePositions();
        Render();
    }
    const std::vector<u32> px = ReadPixels(SCREEN_W, SCREEN_H);
    Keep(px, "book_turning_back", SCREEN_W, SCREEN_H);
    const FrameRect book = FrameGetFrameRect(View());
    auto at = [&](float x, float y) { return At(px, book.x0 + x, book.y0 + y); };
    const u32 picture1 = ConstItemGetBook(BOOK_TURNING)->pageStart[0].fileId;
    // The shadows over the turning halves (0 to 50 and 50 to 100).
    EXPECT_TRUE(OfArt(at(12, 100), BkArtGetInfo(9).fileId) || OfArt(at(12, 100), BkArtGetInfo(8).fileId))
        << std::hex << at(12, 100);
    // Past the fold: page 2's left paper (an unbound page's), none of page 1's picture.
    for (float x : {150.0f, 200.0f}) {
        EXPECT_FALSE(OfArt(at(x, 225), picture1)) << x << " " << std::hex << at(x, 225);
        EXPECT_TRUE(OfArt(at(x, 225), BkArtGetInfo(4).fileId)) << x << " " << std::hex << at(x, 225);
    }
    // Page 2's right half, styled paper.
    EXPECT_TRUE(OfArt(at(400, 100), BkArtGetInfo(6).fileId)) << std::hex << at(400, 100);
}

// The tome with pages 1 and 3 bound, opened all the way: the spine's art beside the model and page 3 on the
// tome's paper right of it.
TEST_F(BookPictureTest, AnOpenTomeShowsItsSpineAndItsHighestPage) {
    State().book.books = {{ITEM_TOME, BOOK_TOME}};
    State().book.masks[ITEM_TOME] = 0x5;
    m_window = FrameCreate(m_host.View(), 32, 10, BkMainProc, nullptr, u"Book");
    FrameSetPosition(m_window, {200, 150}, {512, 490});
    u32 open[2] = {ITEM_TOME, 0};
    FrameSendMessage(m_window, BK_MSG_OPEN, open, nullptr);
    BkTomeState state{};
    for (int i = 0; i < 240; ++i) {
        Step(1.0f / 60);
        ASSERT_TRUE(BkTomeGetState(View(), &state));
        if (state.open && state.openness > 0.999f) break;
    }
    EXPECT_EQ(state.shownPage, 3u);
    ASSERT_GT(state.openness, 0.999f);
    for (int i = 0; i < 3; ++i) {
        Step(1.0f / 60);
        FrameUpdatePositions();
        Render();
    }
    const std::vector<u32> px = ReadPixels(SCREEN_W, SCREEN_H);
    Keep(px, "tome_open", SCREEN_W, SCREEN_H);
    const FrameRect tome = FrameGetFrameRect(View());
    auto at = [&](float x, float y) { return At(px, tome.x0 + x, tome.y0 + y); };
    // The spine from a quarter of the width, 128 wide; the page's paper right of it.
    EXPECT_TRUE(OfArt(at(160, 240), BkArtGetInfo(1).fileId)) << std::hex << at(160, 240);
    const FrameRect page = FrameGetFrameRect(FrameGetChild(View(), BK_TOME_BOUND));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(View(), BK_TOME_BOUND)));
    EXPECT_NEAR(page.x0 - tome.x0, 255.5f, 1);
    EXPECT_TRUE(OfArt(At(px, page.x0 + 100, page.y0 + 200), BkArtGetInfo(0).fileId))
        << std::hex << At(px, page.x0 + 100, page.y0 + 200);
}

} // namespace bk_test
